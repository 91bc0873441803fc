#include "devices/modules/un_module_command.h"

#include "meters/Unit_BrennUtils.h"

#include <QCoreApplication>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_module_command {
    Q_DECLARE_TR_FUNCTIONS(un_module_command)
};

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
    case 2:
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

TTavikLumeConfig ReadModuleConfig(TFormCommunication &form, TMeter &meter, uint32_t password)
{
    TModuleProtocol protocol(form);
    TTavikLumeConfig c = StartingModuleRecord(meter);
    if (modules::IsSecondGeneration(meter.MeterType))
        protocol.ReadModuleConfigB(meter, c);
    else
        protocol.ReadModuleConfigA(meter, password, c);
    return c;
}

TConfigureOutcome ConfigureModule(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs)
{
    if (!modules::IsModuleType(meter.MeterType))
        NotSupported();
    TConfigureOutcome outcome;
    const auto password = AskModulePassword(meter, dialogs);
    if (!password)
        return outcome;
    TModuleProtocol protocol(form);
    TTavikLumeConfig current = ReadModuleConfig(form, meter, *password);
    for (;;) {
        TTavikLumeConfig edit = current;
        if (!dialogs.EditModuleConfig(meter, edit)) {
            outcome.Result = TConfigureResult::Cancelled;
            outcome.Read = current;
            return outcome;
        }
        protocol.WriteModuleConfig(meter, *password, edit, current);
        current = ReadModuleConfig(form, meter, *password);
        outcome.Read = current;
        outcome.Wanted = edit;
        outcome.Differences = modules::ModuleConfigDifferences(meter.MeterType, current, edit);
        if (outcome.Differences.isEmpty()) {
            outcome.Result = TConfigureResult::Done;
            form.Interaction().ShowInformation(un_module_command::tr("Command executed successfully."));
            return outcome;
        }
        for (const QString &d : std::as_const(outcome.Differences))
            form.Communicator().Log(d);
        outcome.Result = TConfigureResult::Differs;
        const QString text = un_module_command::tr("Error during configuration.") + QLatin1Char(' ') +
                             un_module_command::tr("Please check the operator password.") + QLatin1Char(' ') +
                             un_module_command::tr("Do you want to run the configuration again?");
        if (form.Interaction().Ask(TAskKind::Warning, {}, text, TAskButtons::YesNo) != TAskAnswer::Yes)
            return outcome;
    }
}

std::optional<TTavikConfiguration> ConfigureTavik(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs)
{
    if (meter.MeterType != 13 && meter.MeterType != 14)
        NotSupported();
    const TWithMedium withMedium = meter.MeterType == 14 ? TWithMedium::Yes : TWithMedium::No;
    TTavikProtocol protocol(form);
    uint8_t medium = 0;
    TTavikConfiguration config = protocol.ReadTavikConfiguration(meter, withMedium, &medium);
    if (!dialogs.EditTavikConfig(meter, config, medium))
        return std::nullopt;
    protocol.WriteTavikConfiguration(meter, config, medium, withMedium);
    form.Interaction().ShowInformation(un_module_command::tr("Command executed successfully."));
    return config;
}

bool HasDeviceConfiguration(int type) { return type == 13 || type == 14 || modules::IsModuleType(type); }

void RunDeviceConfiguration(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs)
{
    if (meter.MeterType == 13 || meter.MeterType == 14)
        ConfigureTavik(form, meter, dialogs);
    else if (modules::IsModuleType(meter.MeterType))
        ConfigureModule(form, meter, dialogs);
}

void RunModuleTelegramSelection(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs)
{
    if (meter.MeterType == 16 || meter.MeterType == 19)
        throw EQuillonActionException(un_module_command::tr("Command is not supported for this firmware version.") + QLatin1Char(' ') +
                                      un_module_command::tr("Please use the following command :") + QLatin1Char(' ') +
                                      QCoreApplication::translate("un_commands", "Device configuration"));
    if (meter.MeterType != 15 && meter.MeterType != 18)
        NotSupported();
    TModuleProtocol protocol(form);
    const int preset = protocol.ReadModuleTelegramSelection(meter);
    const auto chosen = dialogs.ChooseTelegramSelection(meter, preset);
    if (!chosen)
        return;
    protocol.WriteModuleTelegramSelection(meter, *chosen);
}
