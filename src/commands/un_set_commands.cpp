/*
 * Builds the user data of each setting command and sends it to a meter. The setcmd functions only
 * turn values into bytes, choosing the form by GroupOf and mostly returning an empty array where a
 * type has no such command. The TSetCommands methods put such data into a step that Run executes
 * inside the communication frame; an exception from the step ends the command before any closing
 * line. Modules take a route of their own through TModuleProtocol, and since they acknowledge even
 * ignored writes, their date and clock are read back. Sends that carry a password go through
 * helpers that mask it in the log.
 */
#include "commands/un_set_commands.h"

#include "devices/fw2/un_fw2.h"
#include "devices/modules/Unit_Tavik_Lume.h"
#include "mbus/un_mbus.h"
#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbusp.h"
#include "mbus/un_mbustypes.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_MeterType.h"
#include "operations/un_communication.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_set_commands {
    Q_DECLARE_TR_FUNCTIONS(un_set_commands)
};

// QByteArray stores char, so the cast is made once here and the tables below can be written as
// plain byte values.
QByteArray Bytes(std::initializer_list<uint8_t> bytes)
{
    QByteArray out;
    out.reserve(int(bytes.size()));
    for (uint8_t b : bytes)
        out.append(char(b));
    return out;
}

// The password record that precedes the date-time of the second generation
// and carries a new password.
const QByteArray kPasswordRecord = Bytes({0x04, 0xFD, 0x16});
// Manufacturer commands of the second generation (after 0F 01 1F 20).
constexpr uint8_t kCmdAveraging = 0x8A;
constexpr uint8_t kCmdResetMinMax = 0x10;
constexpr uint8_t kCmdClearErrors = 0x18;
constexpr uint8_t kCmdSelectTelegrams = 0x5A;
constexpr uint8_t kCmdBusCreditOn = 0x95;
constexpr uint8_t kCmdBusCreditOff = 0x9A;
constexpr uint8_t kCmdBattery = 0x9C;
// Module commands without the bracket.
constexpr uint8_t kModuleResetMinMax = 0x15;
constexpr uint8_t kModuleClearErrors = 0x10;
// The status word of type 20 and the bus-credit bit of its first byte.
constexpr uint8_t kType20StatusWord = 26;
constexpr uint8_t kType20BusCreditBit = 0x20;
// The bus-credit flag of the second generation: RAM byte 611, bit 0.
constexpr uint16_t kFw2BusCreditAddress = 0x0263;
constexpr int kMaxAveragingMinutes = 1440;
// One byte holds at most 255 steps of three minutes, which is 765 minutes.
constexpr int kMaxFirstGenerationMinutes = 255 * 3;

QByteArray Fw2Command(uint8_t code) { return Bytes({0x0F, 0x01, 0x1F, 0x20, code}); }

// The records a Nimbra (type 24) answers after it was asked for the codes of
// its volume and flow values: the second holds the code its reset takes.
constexpr int kNimbraSelectionRecords = 2;
// The value kind of a date-time record.
constexpr uint8_t kValueKindDateTime = 5;

}  // namespace

// ---------------------------------------------------------------------------
// User data

setcmd::TTypeGroup setcmd::GroupOf(int type)
{
    // The range is checked before the casts below: without it a type of 258 would wrap to 2 and be
    // taken for another meter.
    if (type < 0 || type > 255)
        return TTypeGroup::Other;
    if (IsFirstGenerationType(uint8_t(type)))
        return TTypeGroup::FirstGeneration;
    if (IsSecondGenerationType(uint8_t(type)))
        return TTypeGroup::SecondGeneration;
    if (type == 15 || type == 16 || type == 18 || type == 19)
        return TTypeGroup::Module;
    return TTypeGroup::Other;
}

QByteArray setcmd::PrimaryAddressData(uint8_t newAddress) { return Bytes({0x01, 0x7A, newAddress}); }

// PasswordBytes is used only for its byte order: ID 0x12345678 goes out as 0C 79 78 56 34 12.
QByteArray setcmd::MeterIdData(uint32_t bcdId) { return Bytes({0x0C, 0x79}) + PasswordBytes(bcdId); }

QByteArray setcmd::CustomerLocationData(uint32_t number)
{
    // Four BCD bytes hold eight digits, so the remainder drops whatever lies above: 100000042
    // would be sent as 42.
    return Bytes({0x0C, 0xFD, 0x10}) + FloatToBcd(double(number % 100000000u), 4);
}

// Lowest byte first: 0x12345678 gives 78 56 34 12.
QByteArray setcmd::PasswordBytes(uint32_t password)
{
    return Bytes({uint8_t(password), uint8_t(password >> 8), uint8_t(password >> 16), uint8_t(password >> 24)});
}

QByteArray setcmd::DateTimeRecord(const QDateTime &dateTime)
{
    return Bytes({0x04, 0x6D}) + DateTimeToDateTimeF(dateTime, TSummerTime::Standard);
}

// The password goes into the data for the second generation alone. For a module SetDateTime uses
// it to open the module instead, and for the remaining types it has no effect. An empty result
// means the type has no such command, which SetDateTime turns into a refusal.
QByteArray setcmd::DateTimeData(int type, const QDateTime &dateTime, uint32_t password)
{
    switch (GroupOf(type)) {
    case TTypeGroup::FirstGeneration:
    case TTypeGroup::Module:
        return DateTimeRecord(dateTime);
    case TTypeGroup::SecondGeneration:
        return kPasswordRecord + PasswordBytes(password) + DateTimeRecord(dateTime);
    case TTypeGroup::Other:
        break;
    }
    if (type == 20 || type == 21)
        return Bytes({0x0F, 0x05, 0x57, 0x04, 0xED, 0x00}) + DateTimeToDateTimeF(dateTime, TSummerTime::Standard);
    return {};
}

// There is no empty result here: whatever is not second generation gets the general form. Modules
// do not come this way, since SetStorageDate writes their date through the module protocol.
QByteArray setcmd::StorageDateData(int type, const QDate &date)
{
    if (GroupOf(type) == TTypeGroup::SecondGeneration)
        return Bytes({0x42, 0xEC, 0x7F}) + DateToDateG(date);
    return Bytes({0x02, 0xEC, 0x00}) + DateToDateG(date);
}

QByteArray setcmd::AveragingData(int type, int minutes)
{
    switch (GroupOf(type)) {
    case TTypeGroup::SecondGeneration: {
        // Values outside the range become a full day and are not refused: 2000 is sent as 1440,
        // bytes A0 05. An hour is 3C 00.
        const int m = minutes < 0 || minutes > kMaxAveragingMinutes ? kMaxAveragingMinutes : minutes;
        return Fw2Command(kCmdAveraging) + Bytes({uint8_t(m), uint8_t(m >> 8)});
    }
    // The division rounds down to a whole step: 61 minutes gives 20 steps, one hour. Above 765 the
    // cast would wrap, 768 minutes giving 0, so SetAveragingDuration refuses such values first.
    case TTypeGroup::FirstGeneration:
        // One byte of three-minute steps; the flow keeps the value within it.
        return Bytes({0x0F, 0x1F, 0x00, 0x65, 0x09, 0x02, 0xC2, 0x81, uint8_t(std::max(minutes, 0) / 3)});
    default:
        return {};
    }
}

// Modules and type 24 have their own way of resetting in ResetMinMax, so an empty result is a
// refusal only for the other types.
QByteArray setcmd::ResetMinMaxData(int type)
{
    switch (GroupOf(type)) {
    case TTypeGroup::FirstGeneration:
        return Bytes({0x0F, 0x1F, 0x00, 0x65, 0x09, 0x01, 0xB2});
    case TTypeGroup::SecondGeneration:
        return Fw2Command(kCmdResetMinMax);
    default:
        break;
    }
    if (type == 20)
        return Bytes({0x0F, 0x05, 0x45});
    if (type == 21 || type == 25)
        return Bytes({0x0F, 0x07, 0x45});
    return {};
}

QByteArray setcmd::NimbraSelectVifData() { return Bytes({0x88, 0x07, 0xFD, 0x3A, 0xC8, 0x07, 0xFD, 0x3A}); }

// Two records for the same value code: the minimum is set to eight nines and the maximum to zero,
// so the next measured value replaces both.
QByteArray setcmd::NimbraResetData(uint8_t vif)
{
    return Bytes({0x2C, vif, 0x99, 0x99, 0x99, 0x99, 0x1C, vif, 0x00, 0x00, 0x00, 0x00});
}

QByteArray setcmd::SelectTelegramsData(uint8_t code) { return Fw2Command(kCmdSelectTelegrams) + char(code); }

// An empty result does not settle the matter for type 20, whose status word SetBusCredit writes by
// itself.
QByteArray setcmd::BusCreditData(int type, bool on)
{
    switch (GroupOf(type)) {
    case TTypeGroup::FirstGeneration:
        return on ? Bytes({0x0F, 0x1F, 0x00, 0x65, 0x09, 0x02, 0x9A, 0x00})
                  : Bytes({0x0F, 0x1F, 0x00, 0x65, 0x09, 0x02, 0x95, 0xFF});
    case TTypeGroup::SecondGeneration:
        return Fw2Command(on ? kCmdBusCreditOn : kCmdBusCreditOff);
    default:
        return {};
    }
}

QByteArray setcmd::BatteryTypeData(uint8_t index) { return Fw2Command(kCmdBattery) + char(index); }

// The password follows directly after the five command bytes, and SendWithPasswordAt relies on
// that fixed place when it masks the log. Both temperatures go out as two bytes, low byte first:
// 2500 is C4 09.
QByteArray setcmd::SimulatedTemperaturesData(uint32_t password, int returnTemperature, int difference)
{
    return Bytes({0x0F, 0x04, 0x1F, 0x20, 0x43}) + PasswordBytes(password)
           + Bytes({uint8_t(returnTemperature), uint8_t(returnTemperature >> 8), uint8_t(difference),
                    uint8_t(difference >> 8)});
}

// The password stands at the same place as in SimulatedTemperaturesData, for the same masking.
QByteArray setcmd::FlowThresholdData(uint32_t password, double rawThreshold)
{
    return Bytes({0x0F, 0x04, 0x1F, 0x20, 0x41}) + PasswordBytes(password) + FloatToInt32Bytes(rawThreshold);
}

// Zero means the rate cannot be set and has to be checked by the caller. That includes rates
// usable elsewhere on the M-Bus, such as 4800.
uint8_t setcmd::BaudRateCI(int rate)
{
    switch (rate) {
    case 300: return 0xB8;
    case 2400: return 0xBB;
    case 9600: return 0xBD;
    case 19200: return 0xBE;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Operations

TSetCommands::TSetCommands(TFormCommunication &form, TSuccessLine successLine) : m_form(form), m_successLine(successLine) {}

// Shared course of the commands: RunOperation supplies the address to use, step does the sending,
// and a closing line follows only when step returns. A step therefore reports failure by throwing,
// never by returning early, since a plain return counts as success.
template <typename Step>
void TSetCommands::Run(TMeter &meter, bool retries, Step step, TOutcome outcome)
{
    // The closing line is written inside the frame, before a selected meter is deselected.
    RunOperation(m_form, meter, retries ? TRetries::On : TRetries::Off, [&](uint8_t a) {
        step(a);
        // Here the caller writes the closing line, for instance after its own read-back, so none
        // may appear before that.
        if (m_successLine == TSuccessLine::LeftToCaller)
            return;
        // A module's acknowledge of a new password proves nothing, so the caution takes the place
        // of the success line.
        if (outcome == TOutcome::Unconfirmed)
            m_form.Communicator().Log(ModulePasswordUnconfirmedText(), TLogColour::WindowText);
        else
            m_form.Communicator().Log(un_set_commands::tr("Command executed successfully."), TLogColour::Success);
    });
}

QString TSetCommands::ModulePasswordUnconfirmedText()
{
    return un_set_commands::tr("The module acknowledged the new password. A module acknowledges an old password that "
                               "is wrong as well and then keeps its password, so the change cannot be confirmed: "
                               "please check the new password with a command whose value is read back, such as the "
                               "fixed date.");
}

void TSetCommands::VerifyModuleDate(uint8_t a, int type, uint32_t password, const QDate &date)
{
    // A module acknowledges the writes of a wrong password and ignores
    // them: what it holds now is read back.
    TModuleProtocol module(m_form);
    const uint8_t cb = modules::CommandByte(type);
    m_form.CheckCancel();
    QByteArray b;
    // Second-generation modules answer a read request without being opened. The others have to be
    // opened with the password around the direct read.
    if (modules::IsSecondGeneration(type)) {
        b = module.ModuleReadByRequest(a, cb, 2, modules::kFixedDateAddress);
    } else {
        module.WithModuleOpen(a, cb, TModuleMode::Normal, password, [&] {
            Log(un_set_commands::tr("Reading") + QStringLiteral(" ") + un_set_commands::tr("fixed date") + QStringLiteral("..."));
            b = module.ModuleReadDirect(a, cb, 2, modules::kFixedDateAddress);
        });
    }
    // The length is checked first because the next line takes both bytes by position.
    if (b.size() < 2)
        throw EQuillonProtocolException(un_set_commands::tr("Invalid memory image."));
    // Day and month are plain binary in the order SetStorageDate writes them: 31 December is 1F
    // 0C. No year is sent, so none is compared.
    const int day = uint8_t(b.at(0)), month = uint8_t(b.at(1));
    if (day != date.day() || month != date.month())
        throw EQuillonActionException(
            un_set_commands::tr("The module acknowledged the new fixed date but did not take it: it holds %1.%2. "
                                "Please check the operator password.")
                .arg(day, 2, 10, QLatin1Char('0'))
                .arg(month, 2, 10, QLatin1Char('0')));
}

void TSetCommands::VerifyModuleDateTime(uint8_t a, const QDateTime &dateTime)
{
    // The module's clock shows in its readout: the next telegram must carry
    // the time just set (it has run on by the seconds since).
    constexpr qint64 kToleranceSecs = 3 * 60;
    m_form.CheckCancel();
    const TCounterList records = ReadFirstTelegram(a);
    // The first date-time record decides: it either ends the check as passed or throws, and later
    // ones are not looked at.
    for (const TCounterResult &r : std::as_const(records)) {
        if (r.ValueKind != kValueKindDateTime)
            continue;
        bool ok = false;
        const double serial = r.ValueText.toDouble(&ok);
        // A text that is no number leaves the time invalid. That counts as not taken, and the
        // message then shows the raw text.
        const QDateTime shown = ok ? SerialToDateTime(serial) : QDateTime();
        // The difference counts in both directions: a clock two minutes off passes, one four
        // minutes off does not.
        if (shown.isValid() && std::abs(dateTime.secsTo(shown)) <= kToleranceSecs)
            return;
        throw EQuillonActionException(
            un_set_commands::tr("The module acknowledged the new date and time but did not take them: it shows %1. "
                                "Please check the operator password.")
                .arg(shown.isValid() ? QLocale().toString(shown, QLocale::ShortFormat) : r.ValueText));
    }
    // A telegram without a clock cannot show it; the acknowledge is all there is.
    Log(un_set_commands::tr("The readout of the module holds no date and time to check the new value against."));
}

// The state is new for each call and carries only the address, so nothing from an earlier readout
// flows into this one.
TCounterList TSetCommands::ReadFirstTelegram(uint8_t a)
{
    TReadState state;
    state.Address = a;
    TCounterList records;
    m_form.Protocol().ReadMeter(state, records, 1, TReadLog::Silent, TFcb::Set);
    return records;
}

void TSetCommands::Log(const QString &text) { m_form.Communicator().Log(text, TLogColour::WindowText); }

void TSetCommands::Send(uint8_t a, const QByteArray &data)
{
    SendAcknowledged(a, mbus::CI_DATA_SEND, data);
}

void TSetCommands::SendAcknowledged(uint8_t a, uint8_t ci, const QByteArray &data, const TLogMask &mask)
{
    m_form.Protocol().SendUserDataAck(a, ci, data, mask);
    // Once set, the flag stays: a command may send several frames, and a later one with a prompt
    // acknowledge must not hide that an earlier one may have come late.
    m_ackMayBeLate = m_ackMayBeLate || m_form.Protocol().AckMayBeLate();
}

void TSetCommands::SendWithPasswordRecord(uint8_t a, const QByteArray &data)
{
    // This frame serves only to find where the password lies, so that the log can mask it; the
    // sending below starts again from data.
    const QByteArray frame = BuildSndUD(a, mbus::CI_DATA_SEND, data);
    SendAcknowledged(a, mbus::CI_DATA_SEND, data, TLogMask{PasswordRecordSpan(frame), {}});
}

// Only for data that holds the password at kManufacturerPasswordAt, as the simulated temperatures
// and the flow threshold do. With another layout the mask would cover the wrong four bytes and the
// password would show in the log.
void TSetCommands::SendWithPasswordAt(uint8_t a, const QByteArray &data)
{
    // The frame: start, two lengths, start, C, A, CI, then the user data.
    constexpr int kUserDataAt = 7;
    SendAcknowledged(a, mbus::CI_DATA_SEND, data,
                     TLogMask{TSecretSpan{kUserDataAt + setcmd::kManufacturerPasswordAt, 4}, {}});
}

void TSetCommands::Refuse() { throw EQuillonActionException(un_set_commands::tr("Command is not supported for this meter type.")); }

void TSetCommands::SetPrimaryAddress(TMeter &meter, int newAddress)
{
    // The check stands before the cast to one byte, where 260 would turn into address 4.
    if (newAddress < 0 || newAddress > 250)
        throw EQuillonActionException(un_set_commands::tr("Invalid primary address %1.").arg(newAddress));
    Run(meter, false, [&](uint8_t a) {
        Log(un_set_commands::tr("Setting address to %1...").arg(newAddress));
        Send(a, setcmd::PrimaryAddressData(uint8_t(newAddress)));
        // Both fields follow after the send, so an exception from it leaves the meter object at
        // the old address, where the meter is still to be found.
        meter.Address = uint8_t(newAddress);
        meter.LastAddress = uint8_t(newAddress);
    });
}

void TSetCommands::SetMeterId(TMeter &meter, uint32_t bcdId)
{
    Run(meter, false, [&](uint8_t a) {
        // The ID is held as BCD, so printing it in base 16 shows its decimal digits: 0x12345678
        // reads 12345678.
        Log(un_set_commands::tr("Setting ID to %1...").arg(bcdId, 8, 16, QLatin1Char('0')));
        Send(a, setcmd::MeterIdData(bcdId));
        meter.SecondaryAddress.Id = bcdId;
    });
}

void TSetCommands::SetCustomerLocation(TMeter &meter, uint32_t number)
{
    Run(meter, false, [&](uint8_t a) {
        Log(un_set_commands::tr("Setting customer location to %1...").arg(number));
        Send(a, setcmd::CustomerLocationData(number));
    });
}

void TSetCommands::SetDateTime(TMeter &meter, const QDateTime &dateTime, uint32_t password)
{
    const int type = meter.MeterType;
    const QByteArray data = setcmd::DateTimeData(type, dateTime, password);
    Run(meter, true, [&](uint8_t a) {
        // The refusal is thrown inside the frame, so an unsupported type ends like any other
        // failed command, without a success line.
        if (data.isEmpty())
            Refuse();
        Log(un_set_commands::tr("Setting date and time to %1...").arg(QLocale().toString(dateTime, QLocale::ShortFormat)));
        if (setcmd::GroupOf(type) == setcmd::TTypeGroup::Module) {
            TModuleProtocol module(m_form);
            module.WithModuleOpen(a, modules::CommandByte(type), TModuleMode::Normal, password,
                                  [&] { Send(a, data); });
            // The check runs after the module was closed again. With a wrong password the write
            // above is acknowledged too, and only the readout tells the difference.
            VerifyModuleDateTime(a, dateTime);
        } else {
            // The second generation's data begins with the password record, which this send keeps
            // out of the log.
            SendWithPasswordRecord(a, data);
        }
    });
}

void TSetCommands::SetStorageDate(TMeter &meter, const QDate &date, uint32_t modulePassword)
{
    const int type = meter.MeterType;
    Run(meter, false, [&](uint8_t a) {
        Log(un_set_commands::tr("Setting fixed date..."));
        if (setcmd::GroupOf(type) == setcmd::TTypeGroup::Module) {
            TModuleProtocol module(m_form);
            const uint8_t cb = modules::CommandByte(type);
            module.WithModuleOpen(a, cb, TModuleMode::Normal, modulePassword, [&] {
                module.ModuleWrite(a, cb, modules::mcKeyDate, Bytes({uint8_t(date.day()), uint8_t(date.month())}));
            });
            // This has to follow the closing of the module, since VerifyModuleDate opens an older
            // module itself for its read.
            VerifyModuleDate(a, type, modulePassword, date);
        } else {
            Send(a, setcmd::StorageDateData(type, date));
        }
    });
}

void TSetCommands::SetAveragingDuration(TMeter &meter, int minutes)
{
    // The first generation carries three-minute steps in one byte (0 stands
    // for a day on type 3): a longer duration would arrive cut short.
    if (setcmd::GroupOf(meter.MeterType) == setcmd::TTypeGroup::FirstGeneration
        && (minutes < 0 || minutes > kMaxFirstGenerationMinutes))
        throw EQuillonActionException(un_set_commands::tr("Valid range is from %1 to %2 with step of %3 minutes")
                                          .arg(3)
                                          .arg(kMaxFirstGenerationMinutes)
                                          .arg(3));
    // The data is built once, before the frame, and an empty result is judged within it.
    const QByteArray data = setcmd::AveragingData(meter.MeterType, minutes);
    Run(meter, false, [&](uint8_t a) {
        // A type without the setting is told so rather than shown a success
        // for a write that never happened.
        if (data.isEmpty())
            Refuse();
        Log(un_set_commands::tr("Setting averaging duration to %1 min...").arg(minutes));
        Send(a, data);
    });
}

void TSetCommands::ResetMinMax(TMeter &meter)
{
    const int type = meter.MeterType;
    const bool module = setcmd::GroupOf(type) == setcmd::TTypeGroup::Module;
    const QByteArray data = setcmd::ResetMinMaxData(type);
    Run(meter, false, [&](uint8_t a) {
        // Type 24 comes first because it needs an exchange of several frames and not one fixed
        // command.
        if (type == 24) {
            ResetNimbraMinMax(a);
            return;
        }
        // Modules have no data here either, yet they do support the reset, hence the exception for
        // them.
        if (!module && data.isEmpty())
            Refuse();
        Log(un_set_commands::tr("Clearing max values..."));
        if (module)
            TModuleProtocol(m_form).ModuleWrite(a, modules::CommandByte(type), kModuleResetMinMax);
        else
            Send(a, data);
    });
}

void TSetCommands::ResetNimbraMinMax(uint8_t a)
{
    // The Nimbra resets a minimum and maximum by the code of its value: it is
    // asked to report the codes of volume and flow, read once, and the code in
    // its second record goes into the reset.
    Log(un_set_commands::tr("Nimbra - Select Volume-VIF and Flow-VIF"));
    Send(a, setcmd::NimbraSelectVifData());
    // A cancel here ends the command as cancelled, never as a success.
    m_form.CheckCancel();
    const TCounterList records = ReadFirstTelegram(a);
    // Exactly two records are expected. The check also covers the access to the second one below.
    if (records.size() != kNimbraSelectionRecords)
        throw EQuillonProtocolException(un_set_commands::tr("Read error"));
    bool ok = false;
    // The code arrives as decimal text: "59" becomes the byte 0x3B in the reset.
    const int vif = RecordValueText(records.at(1)).Value.trimmed().toInt(&ok, 10);
    // A code that is no byte cannot be sent: the reply was not what the meter gives.
    if (!ok || vif < 0 || vif > 255)
        throw EQuillonProtocolException(un_set_commands::tr("Read error"));
    Log(un_set_commands::tr("Nimbra - Reset min/max values"));
    Send(a, setcmd::NimbraResetData(uint8_t(vif)));
}

void TSetCommands::ClearErrors(TMeter &meter)
{
    const int type = meter.MeterType;
    const setcmd::TTypeGroup group = setcmd::GroupOf(type);
    Run(meter, false, [&](uint8_t a) {
        // The first generation is refused here too, although it has a command for resetting
        // minimum and maximum.
        if (group != setcmd::TTypeGroup::SecondGeneration && group != setcmd::TTypeGroup::Module)
            Refuse();
        Log(un_set_commands::tr("Reseting error word/time..."));
        if (group == setcmd::TTypeGroup::Module)
            TModuleProtocol(m_form).ModuleWrite(a, modules::CommandByte(type), kModuleClearErrors);
        else
            Send(a, Fw2Command(kCmdClearErrors));
    });
}

void TSetCommands::SelectTelegrams(TMeter &meter, uint8_t code)
{
    Run(meter, true, [&](uint8_t a) {
        // The other groups have no such command, and SelectTelegramsData does not check the type
        // itself, so the test has to stand here.
        if (setcmd::GroupOf(meter.MeterType) != setcmd::TTypeGroup::SecondGeneration)
            Refuse();
        Log(un_set_commands::tr("Selecting readout telegrams..."));
        Send(a, setcmd::SelectTelegramsData(code));
    });
}

// For type 20 the whole status word is kept in m_busCreditStatus, so that a later SetBusCredit on
// the same object can change one bit and send the rest back as it was read.
bool TSetCommands::GetBusCredit(TMeter &meter)
{
    const int type = meter.MeterType;
    bool on = false;
    Run(meter, true, [&](uint8_t a) {
        Log(un_set_commands::tr("Getting bus credit..."));
        TFw2Protocol fw2(m_form);
        if (type == 20) {
            m_busCreditStatus = fw2.ReadWords(a, kType20StatusWord, 1);
            on = (uint8_t(m_busCreditStatus.at(0)) & kType20BusCreditBit) != 0;
        } else if (setcmd::GroupOf(type) == setcmd::TTypeGroup::SecondGeneration) {
            on = (uint8_t(fw2.ReadMemory(a, 0x00, kFw2BusCreditAddress, 1).at(0)) & 0x01) != 0;
        }
    });
    return on;
}

void TSetCommands::SetBusCredit(TMeter &meter, bool on)
{
    const int type = meter.MeterType;
    Run(meter, false, [&](uint8_t a) {
        const QByteArray data = setcmd::BusCreditData(type, on);
        // Type 20 is let through without data because its command is put together further down.
        if (data.isEmpty() && type != 20)
            Refuse();
        Log(on ? un_set_commands::tr("Turning bus credit on...") : un_set_commands::tr("Turning bus credit off..."));
        if (type != 20) {
            Send(a, data);
            return;
        }
        // The word read by GetBusCredit is the base when there is one and the address is at most
        // 253; otherwise a fixed word stands in. Calling GetBusCredit first therefore preserves
        // the meter's other status bits.
        QByteArray status = m_busCreditStatus.size() == 2 && meter.Address <= 253 ? m_busCreditStatus
                                                                                   : Bytes({0x76, 0xEC});
        // Only the bus-credit bit changes: a first byte of 0x76 stays 0x76 for on and becomes 0x56
        // for off.
        status[0] = char(on ? (uint8_t(status.at(0)) | kType20BusCreditBit)
                            : (uint8_t(status.at(0)) & ~kType20BusCreditBit));
        Send(a, Bytes({0x0F, 0x05, 0x49}) + status);
        // A cancel between the frames leaves the command as cancelled, with the sequence not
        // carried to its end.
        m_form.CheckCancel();
        Send(a, Bytes({0x0F, 0x05, 0x54}));
        m_form.CheckCancel();
        // The meter takes the new status with the next readout; its answer is not needed.
        TProtocolQuillon &p = m_form.Protocol();
        p.Request = BuildReqUD2(a, false);
        p.Communicator->TotalTimeout = p.Communicator->ReplyTime(int(p.Request.size()), 255);
        p.ReqUD2Exchange();
    });
}

// Only the new password travels, in the same record that otherwise precedes the date and time, so
// the log mask finds it in the same way.
void TSetCommands::SetPassword(TMeter &meter, uint32_t newPassword)
{
    Run(meter, false, [&](uint8_t a) {
        if (setcmd::GroupOf(meter.MeterType) != setcmd::TTypeGroup::SecondGeneration)
            Refuse();
        Log(un_set_commands::tr("Setting password"));
        SendWithPasswordRecord(a, kPasswordRecord + setcmd::PasswordBytes(newPassword));
    });
}

void TSetCommands::SetModulePassword(TMeter &meter, uint32_t oldPassword, uint32_t newPassword)
{
    const int type = meter.MeterType;
    Run(meter, false, [&](uint8_t a) {
        if (setcmd::GroupOf(type) != setcmd::TTypeGroup::Module)
            Refuse();
        Log(un_set_commands::tr("Writing password..."));
        TModuleProtocol module(m_form);
        // The old password opens the module and the new one is written while it is open. Whether
        // the old one was right does not show in the acknowledge, which is why the outcome is
        // Unconfirmed.
        module.WithModuleOpen(a, modules::CommandByte(type), TModuleMode::Normal, oldPassword, [&] {
            SendWithPasswordRecord(a, kPasswordRecord + setcmd::PasswordBytes(newPassword));
        });
    }, TOutcome::Unconfirmed);
}

void TSetCommands::SetBatteryType(TMeter &meter, int index)
{
    // Checked before the frame is opened, and before the cast to a byte could turn 256 into a
    // valid 0.
    if (index != 0 && index != 1)
        throw EQuillonActionException(un_set_commands::tr("Invalid battery type %1.").arg(index));
    Run(meter, true, [&](uint8_t a) {
        Log(un_set_commands::tr("Writing battery type ..."));
        Send(a, setcmd::BatteryTypeData(uint8_t(index)));
    });
}

void TSetCommands::SetSimulatedTemperatures(TMeter &meter, uint32_t password, int returnTemperature, int difference)
{
    Run(meter, true, [&](uint8_t a) {
        Log(un_set_commands::tr("Writing simulated temperatures ..."));
        SendWithPasswordAt(a, setcmd::SimulatedTemperaturesData(password, returnTemperature, difference));
    });
}

void TSetCommands::SetFlowThreshold(TMeter &meter, uint32_t password)
{
    Run(meter, true, [&](uint8_t a) {
        Log(un_set_commands::tr("Writing flow treshold ..."));
        // The threshold is no parameter but comes from the meter's configuration, so the caller
        // has to have the wanted raw value there before the call.
        SendWithPasswordAt(a, setcmd::FlowThresholdData(password, meter.Fw2Config.u32_flow_treshold));
    });
}

void TSetCommands::SetBaudRate(TMeter &meter, int rate)
{
    const uint8_t ci = setcmd::BaudRateCI(rate);
    // An unsupported rate ends here, before anything is sent, because 0 is the table's mark for
    // "none" and no command to transmit.
    if (ci == 0)
        throw EQuillonProtocolException(un_set_commands::tr("Baud rate not supported by Quillon. ") + QString::number(rate));
    // The new rate lies wholly in the CI byte, so the frame carries no user data.
    Run(meter, false, [&](uint8_t a) {
        Log(un_set_commands::tr("Setting baud rate..."));
        // The meter acknowledges at the old rate and listens at the new one after.
        SendAcknowledged(a, ci, {});
    });
}
