// The flow of "Set tariff parameters": the tariff read (from the
// configuration of a configured second-generation meter), the dialog, the
// entries the meter cannot hold refused before anything is sent, the writes
// (each after the fabrication number was read again and found unchanged),
// the read-back that decides success, and the change protocol on request.

#include "commands/un_flow.h"

#include "devices/fw2/un_tariff.h"
#include "files/un_safe_file.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"

#include <QCoreApplication>

namespace {

struct un_tariff_flow {
    Q_DECLARE_TR_FUNCTIONS(un_tariff_flow)
};

using setcmd::TTypeGroup;

// Why the chosen tariff cannot be written; empty when it can.
QString Refusal(bool second, const TTariffChoice &choice, uint8_t decimals)
{
    // In a first-generation meter the threshold matters only while a tariff is switched on, so a
    // setup that is off passes unchecked. Otherwise the test needs the chosen setup and the
    // decimals that came with the reading.
    if (!second)
        return tariff::IsTariffOff(choice.Setup) ? QString()
                                                 : tariff::FirstGenerationThresholdRefusal(choice.Threshold, choice.Setup, decimals);
    // The first condition that matches decides which entry is tested. A bonus/malus choice returns
    // here with the verdict on its temperature limit, and the threshold test at the end is reached
    // only when neither condition is chosen.
    if (choice.BonusMalus)
        return tariff::TemperatureLimitRefusal(choice.TemperatureLimit);
    if (choice.TimeCondition)
        return tariff::TariffTimeRefusal(choice.StartHour, choice.StartMinute, choice.DurationMinutes);
    return tariff::IsTariffOff(choice.Setup) ? QString() : tariff::SecondGenerationThresholdRefusal(choice.Threshold);
}

}  // namespace

namespace flows {

// The first reading is kept in old for the whole flow: it fills the dialog, supplies the decimals
// for the refusal, the write and the read-back, gives each write the fabrication number to compare
// with, and provides the old half of the protocol.
void TFlow::SetTariff()
{
    TTariffProtocol tariff(c.Form);
    const bool second = group == TTypeGroup::SecondGeneration;
    TTariffReading old;
    if (group == TTypeGroup::FirstGeneration) {
        old = tariff.ReadTariffFirstGeneration(m);
    } else if (second) {
        IdentifyAndCheck();
        // IdentifyAndCheck has to come first, because this line relies on the state of m. With a
        // valid configuration the tariff is taken from there, and ReadTariffSecondGeneration is
        // not called.
        old = m.Fw2ConfigValid ? TariffFromConfig(m) : tariff.ReadTariffSecondGeneration(m);
    } else {
        NotForType();
    }
    const QDateTime readAt = QDateTime::currentDateTime();
    // The time is stored before the dialog opens, so it stays set when the user cancels or the
    // entries are refused.
    m.TariffReadTime = DateTimeToSerial(readAt);

    TTariffChoice start;
    start.Setup = old.Setup;
    start.Threshold = old.Threshold;
    // For a first-generation meter these fields keep the defaults of TTariffChoice.
    if (second) {
        start.TimeCondition = old.Extras.TimeCondition != 0;
        start.StartHour = old.Extras.StartHour;
        start.StartMinute = old.Extras.StartMinute;
        start.DurationMinutes = old.Extras.Duration;
        start.BonusMalus = old.Extras.BonusMalus != 0;
        start.TemperatureLimit = old.Extras.TemperatureLimit;
    }
    const std::optional<TTariffChoice> choice = Fw2Dialogs().AskTariff(m, start, second);
    if (!choice)
        return Cancel();
    // The refusal is thrown ahead of Write, so a rejected entry leaves the meter's tariff as it
    // was.
    if (const QString refusal = Refusal(second, *choice, old.Decimals); !refusal.isEmpty())
        throw EQuillonActionException(refusal);

    // Both lambdas below capture these extras by reference, so the read-back is compared with the
    // same narrowed values that the writes used.
    TTariffExtras extras;
    extras.TimeCondition = choice->TimeCondition ? 1 : 0;
    extras.StartHour = uint8_t(choice->StartHour);
    extras.StartMinute = uint8_t(choice->StartMinute);
    extras.Duration = uint16_t(choice->DurationMinutes);
    extras.BonusMalus = choice->BonusMalus ? 1 : 0;
    extras.TemperatureLimit = choice->TemperatureLimit;
    extras.Password = choice->Password;
    Write(
        [&] {
            if (!second) {
                // One write carries threshold and setup here. LeftToCaller keeps the success line
                // out of the write itself, since the read-back has yet to decide.
                tariff.WriteTariffFirstGeneration(m, old.FabricationNumber, choice->Threshold, old.Decimals, choice->Setup,
                                                  TSuccessLine::LeftToCaller);
                return;
            }
            // With a time condition two writes follow in this order: first start and duration,
            // then the tariff with its third argument false. Without one, only the second write
            // runs, with that argument true.
            if (choice->TimeCondition)
                tariff.WriteTariffTime(m, old.FabricationNumber, extras.StartHour, extras.StartMinute, extras.Duration,
                                       TSuccessLine::LeftToCaller);
            tariff.WriteTariffSecondGeneration(m, old.FabricationNumber, !choice->TimeCondition, extras, choice->Threshold,
                                               choice->Setup, old.Setup, TSuccessLine::LeftToCaller);
        },
        [&] {
            return tariff.ReadBackShows(m, choice->Setup, choice->Threshold, old.Decimals, extras) ? TReadBack::Shows
                                                                                                 : TReadBack::DoesNotShow;
        });
    // This is taken once Write has returned and replaces the earlier read time in m, while readAt
    // keeps the first moment for the protocol.
    const QDateTime programmedAt = QDateTime::currentDateTime();
    m.TariffReadTime = DateTimeToSerial(programmedAt);

    if (choice->SaveProtocol) {
        TTariffProtocolData data;
        data.TypeName = DisplayName(m.MeterType);
        data.FabricationNumber = old.FabricationNumber;
        data.OldSetup = old.Setup;
        data.OldThreshold = old.Threshold;
        data.CurrentEnergy = old.CurrentEnergy;
        data.EnergyUnit = old.EnergyUnit;
        data.ReadAt = readAt;
        data.NewSetup = choice->Setup;
        data.NewThreshold = choice->Threshold;
        data.StartHour = extras.StartHour;
        data.StartMinute = extras.StartMinute;
        data.Duration = extras.Duration;
        data.ProgrammedAt = programmedAt;
        // The meter's write stands whatever happens to its protocol.
        try {
            const QString folder = c.ProtocolFolder.isEmpty() ? ApplicationInfo().CommonDataFolder : c.ProtocolFolder;
            const QString path = WriteTariffProtocol(folder, data);
            Log(un_tariff_flow::tr("The tariff protocol was written to %1.").arg(files::DisplayPath(path)));
        } catch (const EFileException &e) {
            // A file failure is logged and shown but not passed on, so the flow still reaches
            // Confirm. Exceptions of other types are not caught here.
            Log(e.Message());
            c.Form.Interaction().ShowError(un_tariff_flow::tr("The tariff protocol could not be written: %1").arg(e.Message()));
        }
    }
    Confirm(TConfirm::ReadAgain);
}

}  // namespace flows
