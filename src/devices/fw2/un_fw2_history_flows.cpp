/*
 * Runs the history commands of a meter: reading daily consumption, reading the data logger and
 * changing the logger's settings. Each command first checks the meter type and identifies or
 * verifies the meter, and only then hands the work to the reader. The remaining functions keep the
 * dialogs' last choices in the settings store, from which the setup command also takes values when
 * the meter does not work in block mode.
 */
#include "devices/fw2/un_fw2_history_flows.h"

#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"
#include "meters/Unit_Registry.h"
#include "operations/un_commands.h"

#include <QCoreApplication>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_fw2_history_flows {
    Q_DECLARE_TR_FUNCTIONS(un_fw2_history_flows)
};

const QString kSelSection = QStringLiteral("DialogLoggerSel");
const QString kConfigSection = QStringLiteral("DialogLoggerConfig");

// Check B for the lifetime of a read, when there is a panel.
struct TBusy {
    explicit TBusy(TCommandCatalogue *c) : catalogue(c)
    {
        if (catalogue)
            catalogue->SetBusy(true);
    }
    // Runs on exceptions too, so a failed or canceled read does not leave the panel marked busy.
    ~TBusy()
    {
        if (catalogue)
            catalogue->SetBusy(false);
    }
    // A copy would clear the busy mark when it is destroyed, while the read is still running.
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;
    TCommandCatalogue *catalogue;
};

}  // namespace

TLoggerSelCounts LoadLoggerSelCounts(TRegCurrentUser &store)
{
    // The braces fill the struct by position, so this order must match its declaration.
    return {store.ReadIntegerInRange(kSelSection, QStringLiteral("seHourly"), 10, 1, 65535),
            store.ReadIntegerInRange(kSelSection, QStringLiteral("seDaily"), 10, 1, 65535)};
}

void SaveLoggerSelCounts(TRegCurrentUser &store, const TLoggerSelCounts &counts)
{
    store.WriteInteger(kSelSection, QStringLiteral("seHourly"), counts.Hourly);
    store.WriteInteger(kSelSection, QStringLiteral("seDaily"), counts.Daily);
}

TLoggerSettings LoadMemoryLoggerSettings(TRegCurrentUser &store)
{
    TLoggerSettings s;
    s.IntervalMinutes = store.ReadIntegerInRange(kConfigSection, QStringLiteral("seInterval"), 3, 1, 0x7FFF);
    s.Averaged = store.ReadIntegerInRange(kConfigSection, QStringLiteral("rgAveraging"), 1, 0, 1) == 1;
    return s;
}

// Only interval and averaging are remembered; the kind and flags of the settings are not stored.
void SaveMemoryLoggerSettings(TRegCurrentUser &store, const TLoggerSettings &s)
{
    store.WriteInteger(kConfigSection, QStringLiteral("seInterval"), s.IntervalMinutes);
    store.WriteInteger(kConfigSection, QStringLiteral("rgAveraging"), s.Averaged ? 1 : 0);
}

THistoryCommands::THistoryCommands(TFormCommunication &form, TCommandCatalogue *catalogue)
    : m_form(form), m_catalogue(catalogue), m_reader(form), m_fw2(form)
{
}

// Called before Identify, so an unsupported type is refused before the command addresses the
// meter.
void THistoryCommands::RequireSecondGeneration(const TMeter &meter) const
{
    if (!IsSecondGenerationType(meter.MeterType))
        throw EQuillonActionException(un_fw2_history_flows::tr("Command is not supported for this meter type."));
}

void THistoryCommands::Identify(TMeter &meter)
{
    // The identification reads and checks types 2, 4 and 5 itself.
    if (meter.MeterType != 2 && meter.MeterType != 4 && meter.MeterType != 5)
        m_form.VerifyChosenMeter(meter);
    // The callback runs only if the user agrees to switch compatibility mode off; Report may be
    // unset, hence the test.
    m_fw2.IdentifyOutOfCompatibility(meter, [this] {
        if (Report)
            Report(1001, QStringLiteral("255"));
    });
}

void THistoryCommands::ReadDailyConsumption(TMeter &meter, const std::function<void(int, int)> &progress)
{
    if (IsSecondGenerationType(meter.MeterType))
        Identify(meter);
    else if (IsFirstGenerationType(meter.MeterType))
        m_form.VerifyChosenMeter(meter);  // the second generation's identification checks it too
    else
        throw EQuillonActionException(un_fw2_history_flows::tr("Command is not supported for this meter type."));
    // Set after identification, so the panel is not marked busy while the user may still be
    // answering its question.
    TBusy busy(m_catalogue);
    m_reader.ReadDailyConsumption(meter, progress);
}

void THistoryCommands::ReadDataLogger(TMeter &meter, const TChooser &choose, const TLoggerReadSink &sink)
{
    RequireSecondGeneration(meter);
    Identify(meter);
    TBusy busy(m_catalogue);
    m_reader.ReadDataLogger(meter, choose, sink);
}

// The settings pass from the meter through the editor back to the meter. What follows the write
// depends on the mode: in block mode the settings are read back and compared, otherwise the
// acknowledgement alone has to do.
void THistoryCommands::SetupLogger(TMeter &meter, const TSetupEditor &edit)
{
    RequireSecondGeneration(meter);
    Identify(meter);
    TLoggerSettings current = m_reader.CurrentLoggerSettings(meter);
    // Outside block mode the interval and averaging shown to the user come from the last setup
    // stored on this computer, not from the meter.
    if (!current.BlockMode) {
        const TLoggerSettings remembered = LoadMemoryLoggerSettings(m_form.Store());
        current.IntervalMinutes = remembered.IntervalMinutes;
        current.Averaged = remembered.Averaged;
    }
    const std::optional<TLoggerSettings> chosen = edit(current, meter.LoggerParams);
    // An editor closed without a choice ends the command with nothing stored or written.
    if (!chosen)
        return;
    TLoggerSettings s = *chosen;
    // The mode is a property of the meter, so whatever the editor returned for it is overwritten.
    s.BlockMode = current.BlockMode;
    // Stored before the write, so the choice is offered again even if the write fails.
    if (!s.BlockMode)
        SaveMemoryLoggerSettings(m_form.Store(), s);
    m_reader.WriteLoggerSettings(meter, s);
    m_form.CheckCancel();
    if (s.BlockMode) {
        // The meter shows its interval in its configuration and its flags in
        // its logger parameters: both are read again.
        m_fw2.IdentifyFw2(meter, SndNkeOf(meter));
        const TLoggerSettings now = m_reader.CurrentLoggerSettings(meter);
        // Only the flags of the kind just written are compared: for the daily kind DailyFlags,
        // otherwise HourlyFlags.
        const uint8_t flags = s.Kind == fw2::kDailyKind ? meter.LoggerParams.DailyFlags : meter.LoggerParams.HourlyFlags;
        if (!now.BlockMode || now.IntervalMinutes != s.IntervalMinutes || now.Averaged != s.Averaged || flags != s.Flags)
            throw EQuillonActionException(un_fw2_history_flows::tr("The meter does not show the new data logger settings: it "
                                                                   "did not take the change."));
    } else if (m_form.Protocol().AckMayBeLate()) {
        // With the acknowledgement in doubt and no settings read back, the user gets a warning,
        // and the return keeps the success message from appearing.
        const QString text = TMbusProtocol::AckMayBeLateText();
        m_form.Communicator().Log(text);
        m_form.Interaction().ShowWarning(text);
        return;
    }
    m_form.Communicator().Log(un_fw2_history_flows::tr("Command executed successfully."), TLogColour::Success);
    m_form.Interaction().ShowInformation(
        un_fw2_history_flows::tr("Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required "
           "changes were made please read the meter again."));
}
