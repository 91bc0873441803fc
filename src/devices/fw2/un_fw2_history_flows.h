#pragma once

// The command flows of the meter history: "Read data logger values" (13),
// "Data Logger Setup" (28) and "Read daily consumption" (30), with their
// checks: FW2 identification (D), the compatibility check (C) and the
// commands panel's busy flag (B). The window and quillon-cli run the same
// flows; what needs the user (the read selection, the setup values, the
// compatibility question) comes in through the interaction and the callbacks.

#include "devices/fw2/un_fw2_logger.h"

#include <functional>
#include <optional>

class TCommandCatalogue;
class TRegCurrentUser;

namespace CommandNo {
inline constexpr int DataLoggerRead = 13;
inline constexpr int DataLoggerSetup = 28;
inline constexpr int DailyConsumptionRead = 30;
}  // namespace CommandNo

// The remembered counts of the read selection (section "DialogLoggerSel",
// values "seHourly" and "seDaily", default 10 each).
struct TLoggerSelCounts {
    int Hourly = 10;
    int Daily = 10;
};
TLoggerSelCounts LoadLoggerSelCounts(TRegCurrentUser &store);
void SaveLoggerSelCounts(TRegCurrentUser &store, const TLoggerSelCounts &counts);
// The remembered memory-mode setup (section "DialogLoggerConfig", values
// "seInterval" default 3 and "rgAveraging" default 1, the averaged item).
TLoggerSettings LoadMemoryLoggerSettings(TRegCurrentUser &store);
void SaveMemoryLoggerSettings(TRegCurrentUser &store, const TLoggerSettings &settings);

class THistoryCommands {
public:
    // catalogue: the panel whose busy flag check B sets (none in the CLI).
    THistoryCommands(TFormCommunication &form, TCommandCatalogue *catalogue = nullptr);

    // Checks D and C: identifies a second-generation meter; while it is in
    // compatibility mode asks to switch it off (No ends the command with
    // "Communication canceled") and identifies it again.
    void Identify(TMeter &meter);

    // Command 30; progress: reads done of reads needed.
    void ReadDailyConsumption(TMeter &meter, const std::function<void(int, int)> &progress = {});
    // Command 13.
    using TChooser = std::function<std::optional<TLoggerChoice>(const TLoggerOffer &)>;
    void ReadDataLogger(TMeter &meter, const TChooser &choose, const TLoggerReadSink &sink = {});
    // Command 28: edit gets the settings read from the meter (block mode) or
    // the remembered ones (memory mode) and returns the ones to write, or
    // nothing to stop without sending. Ends with the "read again" box.
    using TSetupEditor = std::function<std::optional<TLoggerSettings>(const TLoggerSettings &current,
                                                                      const TLoggerParams &params)>;
    void SetupLogger(TMeter &meter, const TSetupEditor &edit);

    // Reports of the flows to the main window (code and text; 1001 "255"
    // after the compatibility mode was switched off).
    std::function<void(int code, const QString &text)> Report;

private:
    void RequireSecondGeneration(const TMeter &meter) const;

    TFormCommunication &m_form;
    TCommandCatalogue *m_catalogue;
    THistoryReader m_reader;
    TFw2Protocol m_fw2;
};
