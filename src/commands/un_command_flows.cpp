#include "commands/un_command_flows.h"

#include "commands/un_set_commands.h"
#include "devices/fw2/un_fw2.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"
#include "mbus/un_mbustypes.h"
#include "operations/un_communication.h"

#include <QCoreApplication>

#include <array>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_command_flows {
    Q_DECLARE_TR_FUNCTIONS(un_command_flows)
};

using setcmd::TTypeGroup;

constexpr std::array<int, 17> kFlows = {1, 3, 4, 6, 7, 8, 9, 12, 14, 15, 16, 17, 29, 34, 35, 41, 42};
constexpr uint32_t kIdPreset = 0x12345678;
constexpr uint32_t kNoId = 0xFFFFFFFFu;
// Bit of the FW2 system flags that marks a hydraulic system with external circulation.
constexpr uint8_t kHydraulicSystemFlag = 0x04;

enum class TConfirm { None, ReadAgain, Display, Done };

[[noreturn]] void NotForType() { throw EQuillonActionException(un_command_flows::tr("Command is not supported for this meter type.")); }
[[noreturn]] void NotForFirmware()
{
    throw EQuillonActionException(un_command_flows::tr("Command is not supported for this firmware version."));
}
[[noreturn]] void UseDeviceConfiguration()
{
    throw EQuillonActionException(un_command_flows::tr("Command is not supported for this firmware version.") + QLatin1Char(' ')
                                  + un_command_flows::tr("Please use the following command :") + QLatin1Char(' ')
                                  + CommandCaption(CommandNo::MeterConfiguration));
}

class TFlow {
public:
    TFlow(TCommandFlowContext &c, TMeter &meter) : c(c), m(meter), set(c.Form), group(setcmd::GroupOf(meter.MeterType)) {}

    void Run(int number);

private:
    void CheckReading()
    {
        CheckReadingRecommended(m, [this] { return c.AskReading(m); }, [this] { c.ReadFirst(m); });
    }
    // (D) The second-generation identification.
    void Identify()
    {
        TFw2Protocol(c.Form).IdentifyFw2(m, SndNkeOf(m));
    }
    // (D) and (C): the identification, and a meter in compatibility mode
    // switched out of it with the user's consent.
    void IdentifyAndCheck()
    {
        TFw2Protocol(c.Form).IdentifyOutOfCompatibility(m, [this] { c.Report(ReportCode::Compatibility, QStringLiteral("255")); });
    }
    void Confirm(TConfirm confirm)
    {
        switch (confirm) {
        case TConfirm::ReadAgain:
            c.Form.Interaction().ShowInformation(
                un_command_flows::tr("Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that "
                   "required changes were made please read the meter again."));
            break;
        case TConfirm::Display:
            c.Form.Interaction().ShowInformation(
                un_command_flows::tr("Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that "
                   "required changes were made please check the display of the meter."));
            break;
        case TConfirm::Done:
            c.Form.Interaction().ShowInformation(un_command_flows::tr("Command executed successfully."));
            break;
        case TConfirm::None:
            break;
        }
    }
    // An acknowledge proves little on a bus where a late E5h of an earlier
    // request can arrive in its place: after a change of the link identity
    // the meter must answer a readout with its new address and ID.
    void VerifyIdentity()
    {
        TMeter probe = m;
        c.Form.ReadoutMeter(probe, TSndNke::Skip, TReadLog::Silent, 1, TClearFirst::Clear);
        if (m.SecondaryAddress.Id != kNoId && probe.SecondaryAddress.Id != m.SecondaryAddress.Id)
            throw EQuillonActionException(un_command_flows::tr("The meter acknowledged the change, but a readout afterwards does not "
                                             "show it."));
    }

    void SetAddress();
    void SetId();
    void SetLocation();
    void SetDateTime();
    void SetAveraging();
    void SetStorageDate();
    void SetBusCredit();
    void SelectReadoutTelegrams();
    void SetPassword();
    void SetFlowThreshold();
    void SetBaud(int number, int rate);

    TCommandFlowContext &c;
    TMeter &m;
    TSetCommands set;
    TTypeGroup group;
};

void TFlow::Run(int number)
{
    CheckSelection(&m);
    switch (number) {
    case 1: SetAddress(); break;
    case 3: SetId(); break;
    case 4: SetLocation(); break;
    case 6: SetDateTime(); break;
    case 7: SetAveraging(); break;
    case 8:
        CheckAddressing(m);
        if (m.MeterType == 2)
            IdentifyAndCheck();
        set.ResetMinMax(m);
        Confirm(TConfirm::ReadAgain);
        break;
    case 9:
        if (m.MeterType == 2)
            IdentifyAndCheck();
        set.ClearErrors(m);
        break;
    case 12: SetStorageDate(); break;
    case 14: SetBusCredit(); break;
    case 15: SelectReadoutTelegrams(); break;
    case 16: {
        if (group != TTypeGroup::SecondGeneration)
            NotForType();
        if (m.MeterType == 2) {
            Identify();
            if (m.Fw2Variant != 1)
                NotForFirmware();
        }
        const std::optional<bool> enabled = c.Dialogs.AskCollisionDetection(true);
        if (!enabled)
            return;
        set.SelectTelegrams(m, *enabled ? 0x80 : 0x40);
        break;
    }
    case 17: SetPassword(); break;
    case 29: {
        if (m.MeterType != 2)
            NotForType();
        Identify();
        if (m.Fw2Variant != 1)
            NotForFirmware();
        const std::optional<int> battery = c.Dialogs.AskBatteryType(0);
        if (!battery)
            return;
        set.SetBatteryType(m, *battery);
        Confirm(TConfirm::Done);
        break;
    }
    case 34: {
        if (m.MeterType != 5)
            NotForType();
        const auto answer = c.Dialogs.AskSimulatedTemperatures(TSimulatedTemperaturesAnswer{});
        if (!answer)
            return;
        set.SetSimulatedTemperatures(m, answer->Password, answer->ReturnTemperature, answer->Difference);
        Confirm(TConfirm::ReadAgain);
        break;
    }
    case 35: SetFlowThreshold(); break;
    case 41: SetBaud(number, 300); break;
    case 42: SetBaud(number, 2400); break;
    default: NotForType();
    }
}

void TFlow::SetAddress()
{
    CheckAddressing(m);
    const std::optional<int> address = c.Dialogs.AskPrimaryAddress(m, m.Address);
    if (!address)
        return;
    if (*address == m.Address) {
        c.Form.Interaction().ShowInformation(un_command_flows::tr("You have not changed the address. No action will be taken."));
        return;
    }
    set.SetPrimaryAddress(m, *address);
    c.Report(ReportCode::Address, QString::number(*address));
    VerifyIdentity();
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SetId()
{
    CheckAddressing(m);
    CheckReading();
    const uint32_t preset = m.SecondaryAddress.Id == kNoId ? kIdPreset : m.SecondaryAddress.Id;
    const std::optional<uint32_t> id =
        c.Dialogs.AskInteger(un_command_flows::tr("Set meter ID"), un_command_flows::tr("Meter ID"), TIntegerBase::Hexadecimal, preset);
    if (!id)
        return;
    for (int shift = 0; shift < 32; shift += 4)
        if (((*id >> shift) & 0x0F) > 9)
            throw EQuillonActionException(un_command_flows::tr("Invalid entry") + QStringLiteral(" (")
                                          + QStringLiteral("%1").arg(*id, 8, 16, QLatin1Char('0')).toUpper()
                                          + QLatin1Char(')'));
    set.SetMeterId(m, *id);
    // The window's readings row takes the ID as the decimal value of its 32 bits.
    c.Report(ReportCode::MeterId, QString::number(*id));
    VerifyIdentity();
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SetLocation()
{
    CheckReading();
    bool ok = false;
    const qlonglong shown = m.CommandValueText(4).Text.toLongLong(&ok);
    const uint32_t preset = ok && shown >= 0 && shown <= 99999999 ? uint32_t(shown) : 0;
    const std::optional<uint32_t> location =
        c.Dialogs.AskInteger(un_command_flows::tr("Set customer location"), un_command_flows::tr("Customer location"), TIntegerBase::Decimal, preset);
    if (!location)
        return;
    set.SetCustomerLocation(m, *location);
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SetDateTime()
{
    CheckAddressing(m);
    CheckReading();
    const TCommandValue current = m.CommandValueText(6);
    bool ok = false;
    const double serial = current.Text.toDouble(&ok);
    QDateTime now = QDateTime::currentDateTime();
    const QDateTime currentValue = ok ? SerialToDateTime(serial) : now;
    const auto answer = c.Dialogs.AskDateTime(m, currentValue.isValid() ? currentValue : now,
                                              group == TTypeGroup::SecondGeneration);
    if (!answer)
        return;
    uint32_t password = answer->Password;
    if (group == TTypeGroup::FirstGeneration && ok && answer->Value < currentValue) {
        c.Form.Interaction().ShowInformation(un_command_flows::tr("The date can be set only forward for this type of the meter."));
        return;
    }
    if (group == TTypeGroup::SecondGeneration) {
        Identify();
        TFw2Protocol(c.Form).VerifyPassword(m, password);
    } else if (group == TTypeGroup::Module) {
        const std::optional<uint32_t> modulePassword = AskModulePassword(m, c.ModuleDialogs);
        if (!modulePassword)
            return;
        password = *modulePassword;
    }
    set.SetDateTime(m, answer->Value, password);
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SetAveraging()
{
    CheckReading();
    bool ok = false;
    int preset = m.CommandValueText(7).Text.toInt(&ok);
    if (!ok)
        preset = 15;
    if (group == TTypeGroup::SecondGeneration) {
        IdentifyAndCheck();
        if (m.Fw2ConfigValid || m.MeterType == 4 || m.MeterType == 5)
            preset = m.Fw2Config.u16_avg_sample;
    }
    const bool dayAsZero = m.MeterType == 3
                           || (group == TTypeGroup::SecondGeneration && !m.Fw2ConfigValid && m.MeterType != 4
                               && m.MeterType != 5);
    const int maximum = group == TTypeGroup::FirstGeneration && m.MeterType != 3 ? 765 : 1440;
    const std::optional<int> minutes = c.Dialogs.AskAveragingDuration(m, preset, maximum, dayAsZero);
    if (!minutes)
        return;
    set.SetAveragingDuration(m, *minutes);
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SetStorageDate()
{
    CheckAddressing(m);
    const int type = m.MeterType;
    QDate preset(QDate::currentDate().year(), 12, 31);
    uint32_t password = 0;
    if (group == TTypeGroup::SecondGeneration) {
        Identify();
        preset = m.Fw2ConfigValid ? SerialToDate(m.Fw2Config.u16_due_date) : QDate::currentDate();
    } else if (type == 20 || type == 21) {
        CheckReading();
        bool ok = false;
        const double serial = m.CommandValueText(12).Text.toDouble(&ok);
        preset = ok ? SerialToDate(serial) : QDate::currentDate();
    } else if (group == TTypeGroup::Module) {
        if (type == 16 || type == 19)
            UseDeviceConfiguration();
        const std::optional<uint32_t> modulePassword = AskModulePassword(m, c.ModuleDialogs);
        if (!modulePassword)
            return;
        password = *modulePassword;
        preset = TModuleProtocol(c.Form).ReadModuleFixedDate(m, password);
    }
    if (!preset.isValid())
        preset = QDate::currentDate();
    const std::optional<QDate> date = c.Dialogs.AskDate(CommandCaption(12), preset);
    if (!date)
        return;
    set.SetStorageDate(m, *date, password);
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SetBusCredit()
{
    CheckAddressing(m);
    if (m.MeterType == 2)
        IdentifyAndCheck();
    bool preset = true;
    if (m.MeterType == 20 && m.Address < 254)
        preset = set.GetBusCredit(m);
    m.BusCreditTime = DateTimeToSerial(QDateTime::currentDateTime());
    const std::optional<bool> on = c.Dialogs.AskBusCredit(preset);
    if (!on)
        return;
    set.SetBusCredit(m, *on);
    m.BusCreditTime = DateTimeToSerial(QDateTime::currentDateTime());
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SelectReadoutTelegrams()
{
    // The modules have a telegram selection of their own (types 16 and 19
    // are told to use the device configuration).
    if (group == TTypeGroup::Module) {
        RunModuleTelegramSelection(c.Form, m, c.ModuleDialogs);
        return;
    }
    if (group != TTypeGroup::SecondGeneration)
        NotForType();
    int preset = kAllTelegrams;
    switch (m.MeterType) {
    case 2:
        IdentifyAndCheck();
        // A meter without configuration blocks has no code to show: the
        // record may still hold another meter's or nothing at all.
        if (m.Fw2ConfigValid)
            preset = ReadoutTelegramCodeOf(m.Fw2Config.u8_req_ud2_type);
        break;
    case 4:
        Identify();
        if (m.Fw2Variant == 6)
            preset = ReadoutTelegramCodeOf(m.Fw2Config.u8_req_ud2_type);
        break;
    case 5:
        Identify();
        preset = ReadoutTelegramCodeOf(m.Fw2Config.u8_req_ud2_type);
        break;
    default:
        break;
    }
    const std::optional<int> code = c.Dialogs.AskReadoutTelegrams(m, preset);
    if (!code)
        return;
    // The dialog keeps itself open on a code the meter cannot take; a code
    // from elsewhere (a script) is refused here before anything is sent.
    const QString refusal = ReadoutTelegramCodeRefusal(m, *code);
    if (!refusal.isEmpty())
        throw EQuillonActionException(refusal);
    set.SelectTelegrams(m, uint8_t(*code));
    if (m.MeterType == 2)
        c.Report(ReportCode::Compatibility, QStringLiteral("255"));
}

void TFlow::SetPassword()
{
    if (group == TTypeGroup::SecondGeneration) {
        IdentifyAndCheck();
        if (TFw2Protocol(c.Form).ReadPassword(m) != 0)
            throw EQuillonActionException(un_command_flows::tr("Password is already set. It is not possible to change it."));
        const std::optional<uint32_t> password = c.Dialogs.AskNewPassword();
        if (!password)
            return;
        set.SetPassword(m, *password);
    } else if (group == TTypeGroup::Module) {
        // The module's own dialog asks the old password beside the new one,
        // both as a module reads them (most significant pair first).
        const std::optional<TModulePasswordChange> change = c.ModuleDialogs.AskPasswordChange(m);
        if (!change)
            return;
        set.SetModulePassword(m, change->Old, change->New);
        // The module acknowledges a wrong old password too: no success is claimed.
        c.Form.Interaction().ShowInformation(TSetCommands::ModulePasswordUnconfirmedText());
        return;
    } else {
        NotForType();
    }
    Confirm(TConfirm::Done);
}

void TFlow::SetFlowThreshold()
{
    if (m.MeterType != 5)
        NotForType();
    TFw2Protocol fw2(c.Form);
    TFormCommunication &form = c.Form;
    int read = 0;
    {
        const TOperationScope operation(form, m, TRetries::Off);
        read = fw2.ReadConfiguration(operation.Address(), m, false);
    }
    if (read != 0 || !(m.Fw2Config.u8_system_flags & kHydraulicSystemFlag)) {
        form.Interaction().ShowInformation(un_command_flows::tr("Command is not supported for this meter type.") + QLatin1Char(' ')
                                           + un_command_flows::tr("Command requires") + QStringLiteral(": ")
                                           + un_command_flows::tr("Open System, primary Circulation") + QLatin1Char(' ')
                                           + un_command_flows::tr("Closed System, Czech Feature"));
        return;
    }
    const auto answer = c.Dialogs.AskFlowThreshold(m.Fw2Config.u32_flow_treshold, std::min<int>(m.Fw2Config.u8_scaling, 3));
    if (!answer)
        return;
    m.Fw2Config.u32_flow_treshold = answer->RawThreshold;
    set.SetFlowThreshold(m, answer->Password);
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SetBaud(int number, int rate)
{
    if (group == TTypeGroup::SecondGeneration) {
        Identify();
        if (!m.Fw2ConfigValid && m.MeterType != 4 && m.MeterType != 5)
            NotForFirmware();
    }
    set.SetBaudRate(m, rate);
    c.Report(number, QString::number(rate));
    Confirm(TConfirm::ReadAgain);
}

}  // namespace

QString ReadoutTelegramCodeRefusal(const TMeter &meter, int code)
{
    if (code < kOneTelegram || code > kOneTelegramAr)
        return un_command_flows::tr("Command is not supported for this meter type.");
    if (code != kOneTelegramAr)
        return {};
    // Only an Ardentia with the firmware for it offers the telegram with AR compatibility.
    if (meter.MeterType != 2)
        return un_command_flows::tr("Command is not supported for this meter type.");
    if (meter.Fw2Variant != 2 && meter.Fw2Variant != 3)
        return un_command_flows::tr("Command is not supported for this firmware version.");
    return {};
}

bool HasSetCommandFlow(int number) { return std::find(kFlows.begin(), kFlows.end(), number) != kFlows.end(); }

void RunSetCommandFlow(TCommandFlowContext &context, TMeter &meter, int number)
{
    TFlow(context, meter).Run(number);
}

std::optional<uint32_t> Fw2PasswordFromHex(const QString &text)
{
    if (text.size() > 8)
        return std::nullopt;
    const QString padded = text.leftJustified(8, QLatin1Char('0'));
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const int digit = QStringView(padded).mid(i, 1).toString().toInt(nullptr, 16);
        const QChar ch = padded.at(i);
        const bool hex = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))
                         || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'));
        if (!hex)
            return std::nullopt;
        // Byte i / 2 from the pair in the order written, the first pair the least significant.
        value |= uint32_t(digit) << (8 * (i / 2) + (i % 2 == 0 ? 4 : 0));
    }
    return value;
}
