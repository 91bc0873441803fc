#include "devices/modules/un_module_command.h"

#include "devices/service/un_nimbra_command.h"
#include "meters/Unit_BrennUtils.h"

#include <QCoreApplication>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_module_command {
    Q_DECLARE_TR_FUNCTIONS(un_module_command)
};

// "Use always the following password" of the meter parameters.
constexpr uint8_t kStoredPasswordOption = 2;

[[noreturn]] void NotSupported()
{
    throw EQuillonActionException(un_module_command::tr("Command is not supported for this meter type."));
}

}  // namespace

std::optional<uint32_t> AskModulePassword(const TMeter &meter, TModuleDialogs &dialogs)
{
    switch (meter.CommParams.OperatorPasswordOption) {
    case 0:
        return 0u;
    case kStoredPasswordOption:
        return meter.CommParams.OperatorPasswordValue;
    default:
        return dialogs.AskPassword(meter);
    }
}

TTavikLumeConfig StartingModuleRecord(const TMeter &meter)
{
    TTavikLumeConfig c;
    const TTelegramHeader &h = meter.SecondaryAddress;
    for (int i = 0; i < 4; ++i)
        c.Id[std::size_t(i)] = uint8_t((h.Id >> (8 * i)) & 0xFF);
    c.Manufacturer = {uint8_t(h.Manufacturer & 0xFF), uint8_t(h.Manufacturer >> 8)};
    c.Version = h.Version;
    c.Medium = h.Medium;
    c.RegisterValue = meter.IndexValue;
    return c;
}

namespace {

TTavikLumeConfig ReadConfig(TFormCommunication &form, TMeter &meter, uint32_t password)
{
    TModuleProtocol protocol(form);
    TTavikLumeConfig c = StartingModuleRecord(meter);
    if (modules::IsSecondGeneration(meter.MeterType))
        protocol.ReadModuleConfigB(meter, c);
    else
        protocol.ReadModuleConfigA(meter, password, c);
    return c;
}

// The green line, once the read-back has shown every written value.
void ReportSuccess(TFormCommunication &form)
{
    const QString text = un_module_command::tr("Command executed successfully.");
    form.Communicator().Log(text, TLogColour::Success);
    form.Interaction().ShowInformation(text);
}

// The read-back that did not show what was written: each field, then the failure.
void LogDifferences(TFormCommunication &form, const QStringList &differences)
{
    for (const QString &d : differences)
        form.Communicator().Log(d);
    form.Communicator().Log(un_module_command::tr("Error during configuration.") + QLatin1Char(' ') +
                            un_module_command::tr("The module does not show the values written."));
}

}  // namespace

TTavikLumeConfig ReadModuleConfig(TFormCommunication &form, TMeter &meter, uint32_t password)
{
    TTavikLumeConfig c = ReadConfig(form, meter, password);
    form.Communicator().Log(un_module_command::tr("Command executed successfully."), TLogColour::Success);
    return c;
}

TConfigureOutcome ConfigureModule(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs)
{
    if (!modules::IsModuleType(meter.MeterType))
        NotSupported();
    TConfigureOutcome outcome;
    std::optional<uint32_t> password = AskModulePassword(meter, dialogs);
    if (!password)
        return outcome;
    // Nothing is read with a module's layout, or written, unless the module
    // that answers is the one chosen.
    form.VerifyChosenMeter(meter);
    // Whether the password of the last write is the one stored with "Use
    // always the following password": a module acknowledges the writes of
    // a wrong one and ignores them, so it is the likely cause of a difference.
    bool storedPassword = meter.CommParams.OperatorPasswordOption == kStoredPasswordOption;
    TModuleProtocol protocol(form);
    // What the module holds, and what the technician wants (the dialog
    // starts there again after a read-back that differs).
    TTavikLumeConfig current = ReadConfig(form, meter, *password);
    TTavikLumeConfig wanted = current;
    for (;;) {
        TTavikLumeConfig edit = wanted;
        if (!dialogs.EditModuleConfig(meter, edit)) {
            // A retry given up leaves the module as the last read-back showed it.
            if (outcome.Result != TConfigureResult::Differs)
                outcome.Result = TConfigureResult::Cancelled;
            outcome.Read = current;
            return outcome;
        }
        wanted = edit;
        // Only what the module does not hold yet is written.
        protocol.WriteModuleConfig(meter, *password, wanted, current);
        form.CheckCancel();
        current = ReadConfig(form, meter, *password);
        outcome.Read = current;
        outcome.Wanted = wanted;
        outcome.Differences = modules::ModuleConfigDifferences(meter.MeterType, current, wanted);
        if (outcome.Differences.isEmpty()) {
            outcome.Result = TConfigureResult::Done;
            ReportSuccess(form);
            return outcome;
        }
        outcome.Result = TConfigureResult::Differs;
        LogDifferences(form, outcome.Differences);
        QString text = un_module_command::tr("Error during configuration.") + QLatin1Char(' ') +
                       un_module_command::tr("Please check the operator password.");
        if (storedPassword)
            text += QLatin1Char(' ') +
                    un_module_command::tr("The operator password stored in the meter parameters (\"Use always the "
                                          "following password\") was used; the module has most likely not taken it.");
        text += QLatin1Char(' ') + un_module_command::tr("Do you want to run the configuration again?") +
                QLatin1Char(' ') + un_module_command::tr("The operator password will be asked for.");
        if (form.Interaction().Ask(TAskKind::Warning, {}, text, TAskButtons::YesNo) != TAskAnswer::Yes)
            return outcome;
        // The retry asks for the password whatever the stored option says,
        // so the right one can be given.
        password = dialogs.AskPassword(meter);
        if (!password)
            return outcome;
        storedPassword = false;
    }
}

std::optional<TTavikConfiguration> ConfigureTavik(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs)
{
    if (meter.MeterType != 13 && meter.MeterType != 14)
        NotSupported();
    form.VerifyChosenMeter(meter);
    const TWithMedium withMedium = meter.MeterType == 14 ? TWithMedium::Yes : TWithMedium::No;
    TTavikProtocol protocol(form);
    uint8_t medium = 0;
    TTavikConfiguration config = protocol.ReadTavikConfiguration(meter, withMedium, &medium);
    if (!dialogs.EditTavikConfig(meter, config, medium))
        return std::nullopt;
    protocol.WriteTavikConfiguration(meter, config, medium, withMedium);
    form.CheckCancel();
    // The acknowledges prove little: the image read again decides.
    uint8_t readMedium = 0;
    const TTavikConfiguration read = protocol.ReadTavikConfiguration(meter, withMedium, &readMedium);
    const QStringList differences = tavik::ConfigurationDifferences(withMedium, config, medium, read, readMedium);
    if (!differences.isEmpty()) {
        LogDifferences(form, differences);
        throw EQuillonActionException(un_module_command::tr("Error during configuration.") + QLatin1Char(' ') +
                                      un_module_command::tr("The module does not show the values written.") +
                                      QStringLiteral(" (") + differences.join(QStringLiteral("; ")) + QLatin1Char(')'));
    }
    ReportSuccess(form);
    return config;
}

bool HasDeviceConfiguration(int type)
{
    return type == 13 || type == 14 || modules::IsModuleType(type) || type == nimbra::kMeterType;
}

void RunDeviceConfiguration(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs)
{
    if (meter.MeterType == 13 || meter.MeterType == 14)
        ConfigureTavik(form, meter, dialogs);
    else if (modules::IsModuleType(meter.MeterType))
        ConfigureModule(form, meter, dialogs);
    else if (meter.MeterType == nimbra::kMeterType) {
        // The Nimbra's dialog comes from the same front end's dialogs object.
        auto *nimbraDialogs = dynamic_cast<TNimbraDialogs *>(&dialogs);
        if (!nimbraDialogs)
            NotSupported();
        RunNimbraConfiguration(form, meter, *nimbraDialogs);
    }
}

namespace {

// Runs one step of a module command; a timeout names the step that got no
// answer, as the module's telegrams look alike in the log.
template <typename Step>
auto NamedStep(const char *name, Step step)
{
    try {
        return step();
    } catch (const EComException &e) {
        if (!e.IsTimeout)
            throw;
        throw EComException(un_module_command::tr("No answer at the step \"%1\":").arg(un_module_command::tr(name)) +
                                QLatin1Char(' ') + e.Message(),
                            EComException::TKind::Timeout);
    }
}

}  // namespace

bool RunModuleTelegramSelection(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs,
                                const std::function<void(int held, int chosen)> &beforeWrite)
{
    if (meter.MeterType == 16 || meter.MeterType == 19)
        throw EQuillonActionException(un_module_command::tr("Command is not supported for this firmware version.") + QLatin1Char(' ') +
                                      un_module_command::tr("Please use the following command :") + QLatin1Char(' ') +
                                      QCoreApplication::translate("un_commands", "Device configuration"));
    if (meter.MeterType != 15 && meter.MeterType != 18)
        NotSupported();
    TModuleProtocol protocol(form);
    const int preset = NamedStep(QT_TRANSLATE_NOOP("un_module_command", "reading the telegram selection"),
                                 [&] { return protocol.ReadModuleTelegramSelection(meter); });
    const auto chosen = dialogs.ChooseTelegramSelection(meter, preset);
    if (!chosen)
        return false;
    if (beforeWrite)
        beforeWrite(preset, *chosen);
    NamedStep(QT_TRANSLATE_NOOP("un_module_command", "writing the telegram selection"),
              [&] { protocol.WriteModuleTelegramSelection(meter, *chosen); });
    // A module acknowledges what it then ignores: the selection it holds now decides.
    form.CheckCancel();
    const int held = NamedStep(QT_TRANSLATE_NOOP("un_module_command", "reading the telegram selection back"),
                               [&] { return protocol.ReadModuleTelegramSelection(meter); });
    if (held != *chosen)
        throw EQuillonActionException(un_module_command::tr("The module does not show the new telegram selection: it "
                                                            "did not take the change."));
    form.Communicator().Log(un_module_command::tr("Command executed successfully."), TLogColour::Success);
    return true;
}
