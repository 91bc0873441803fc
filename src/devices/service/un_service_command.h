#pragma once

// The "Device configuration" command of the service-protocol devices: the
// Tavik-C0 (type 17) and the Sorrel (type 26). Each checks that the meter
// answering is the chosen one before anything is written, lets the user
// edit the settings, writes them and reads the meter again: only a read-back
// that shows what was written counts as done.
//
// The user takes part through TServiceDialogs (the window's dialogs, the
// command-line tool's file, a test's script) and the driver's TInteraction.

#include "devices/service/Unit_Sorrel.h"
#include "devices/service/Unit_Tavik_C0.h"

#include <QStringList>
#include <optional>
#include <vector>

class TServiceDialogs {
public:
    virtual ~TServiceDialogs() = default;
    // "Tavik-C0 Configuration" opened on config; true with the edited record on OK.
    virtual bool EditTavikC0Config(const TMeter &meter, TConfigTavikC0 &config) = 0;
    // "Sorrel - Configuration" opened on config; true with the edited record on OK.
    virtual bool EditSorrelConfig(const TMeter &meter, TSorrelConfig &config) = 0;
};

// How a service configuration ended. Done: the read-back shows every value
// written. Unconfirmed: written and acknowledged, but the read-back could not
// show it. Cancelled: nothing written (a dialog cancelled), or a cancel
// during the writes (what was written so far stays, and the log says so).
enum class TServiceResult { Done, Unconfirmed, Cancelled };

// A value for the window's readings rows: the n-th row (from 1) named Name.
struct TNamedReport {
    QString Name;
    int Occurrence = 1;
    QString Value;
};

struct TServiceOutcome {
    TServiceResult Result = TServiceResult::Cancelled;
    // The configuration as the meter showed it before the edit and after the
    // write (the JSON of the command-line tool).
    QJsonObject Read;
    QJsonObject Written;
    std::vector<TNamedReport> Reports;
};

namespace service {
// Whether a meter type has its device configuration here.
bool HasServiceConfiguration(int type);
}  // namespace service

// Reads the module (identity checked) and returns its configuration record.
TConfigTavikC0 ReadTavikC0Config(TFormCommunication &form, TMeter &meter);
// The Tavik-C0 configuration command.
TServiceOutcome ConfigureTavikC0Command(TFormCommunication &form, TMeter &meter, TServiceDialogs &dialogs);
// The Sorrel configuration command.
TServiceOutcome ConfigureSorrelCommand(TFormCommunication &form, TMeter &meter, TServiceDialogs &dialogs);
// The command of the meter's type; "Command is not supported for this meter
// type." for a type without one.
TServiceOutcome RunServiceConfiguration(TFormCommunication &form, TMeter &meter, TServiceDialogs &dialogs);

// What a Tavik-C0 read-back shows that differs from the record written
// (identification, unit, register); empty when it shows the record.
QStringList TavikC0Differences(const TConfigTavikC0 &written, const TMeter &readBack);
// The same for a Sorrel read-back (address, date and time, storage dates);
// `unconfirmed` gets what the readout does not hold.
QStringList SorrelDifferences(const TSorrelConfig &written, const TMeter &readBack, QStringList &unconfirmed);
