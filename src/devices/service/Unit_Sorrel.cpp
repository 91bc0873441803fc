/*
 * Reads a heat meter in two M-Bus passes and writes its clock, storage dates and address as
 * acknowledged register frames. The free functions never touch the line: they build frames, form
 * check values and turn a TSorrelConfig into presets, a refusal text or JSON. ReadSorrel fills the
 * meter's readout, PresetConfig takes its time points from there, and ConfigureSorrel sends a
 * finished record. ConfigureSorrel tests no ranges itself, so ConfigRefusal has to pass first.
 */
#include "devices/service/Unit_Sorrel.h"

#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbusp.h"
#include "transport/un_restore.h"

#include <QCoreApplication>
#include <QJsonValue>

namespace {

struct Unit_Sorrel {
    Q_DECLARE_TR_FUNCTIONS(Unit_Sorrel)
};

constexpr uint8_t kAcknowledge = 0x06;
// Waiting in short steps lets ReadSorrel show progress and test for a cancel every half second
// instead of once after the whole break.
constexpr int kBreakSteps = 12;
constexpr int kBreakStepMs = 500;
constexpr uint8_t kCmdClock = 0x10;
constexpr uint8_t kCmdSettings = 0x11;

// Adding 100 before the second modulo keeps a negative value in range, since its first remainder
// is negative: -1 becomes 99. 37 gives 0x37, and 100 would wrap to 0x00.
uint8_t Bcd(int value)
{
    const int v = ((value % 100) + 100) % 100;
    return uint8_t(((v / 10) << 4) | (v % 10));
}

}  // namespace

namespace sorrel {

QDateTime TimePointValue(const TCounterList &records, int n)
{
    // The name searched for is the translated one, so a changed context or source text here would
    // look for a different record.
    const TCounterResult *r =
        FindRecord(records, QCoreApplication::translate("un_mbus_vife", "Time Point (date-time)"), n);
    double serial = 0;
    if (!r || !r->ErrorText.isEmpty() || r->ValueKind < 3 || r->ValueKind > 5 || !TextToFloat(r->ValueText, serial))
        return {};
    return SerialToDateTime(serial);
}

// Address 42 for register 100 gives 10 11 64 42 B7 16, because 0x11 + 0x64 + 0x42 = 0xB7. The sum
// takes the BCD byte, not the plain value.
QByteArray RegisterFrame(uint8_t command, uint8_t reg, int value)
{
    const uint8_t d = Bcd(value);
    const uint8_t s = uint8_t(command + reg + d);
    QByteArray frame;
    frame.append(char(0x10)).append(char(command)).append(char(reg)).append(char(d)).append(char(s)).append(char(0x16));
    return frame;
}

// Minute 30, hour 12, day 24, month 6 and year 25 have nibble sums 15, 12, 9, 6 and 10. With the
// starting 5 that makes 57, and 57 modulo 16 is 9.
int SorrelCheck(std::initializer_list<int> values)
{
    int sum = 5;
    for (int x : values)
        sum += (x % 16) + ((x / 16) % 16);
    return sum % 16;
}

// Laid out like a register frame: command 21h, register 66h (102), data 00h, sum 87h.
// ConfigureSorrel later writes its check value to the same register number.
QByteArray StorageCodeRequest() { return QByteArray::fromHex("102166008716"); }

// 2001 stands for any common year, so 29 February is refused although kStorageDateYear has that
// day.
bool IsValidStorageDay(int day, int month) { return QDate::isValid(2001, month, day); }

TSorrelConfig PresetConfig(const TMeter &meter, const QDateTime &now)
{
    TSorrelConfig c;
    c.Address = meter.Address;
    c.DateTime = now;
    c.Date1 = QDate(kStorageDateYear, 6, 30);
    c.Date2 = QDate(kStorageDateYear, 12, 31);
    const QDateTime d = TimePointValue(meter.Readout, 1);
    const QDateTime t = TimePointValue(meter.Readout, 2);
    // Record 1 supplies the date and record 2 the time of day. Unless both are valid the clock
    // preset stays at now.
    if (d.isValid() && t.isValid())
        c.DateTime = QDateTime(d.date(), QTime(t.time().hour(), t.time().minute()));
    // Only day and month are taken over: 2019-06-30 becomes 2000-06-30. A missing record or 29
    // February leaves the default set above.
    auto storage = [&](int n, QDate &out) {
        const QDate d = TimePointValue(meter.Readout, n).date();
        if (d.isValid() && IsValidStorageDay(d.day(), d.month()))
            out = QDate(kStorageDateYear, d.month(), d.day());
    };
    storage(3, c.Date1);
    storage(4, c.Date2);
    return c;
}

QString ConfigRefusal(const TSorrelConfig &config)
{
    if (config.Address < 0 || config.Address > kHighestWritableAddress)
        return Unit_Sorrel::tr("The Sorrel meter takes primary addresses 0 to %1 only.").arg(kHighestWritableAddress);
    if (!config.DateTime.isValid())
        return Unit_Sorrel::tr("The date and time are not valid.");
    for (const QDate &d : {config.Date1, config.Date2})
        if (!d.isValid() || !IsValidStorageDay(d.day(), d.month()))
            return Unit_Sorrel::tr("Please enter valid storage dates (day and month of a year that is not a leap year).");
    return {};
}

QJsonObject ConfigToJson(const TSorrelConfig &config)
{
    auto dayMonth = [](const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("MM-dd")) : QString(); };
    return {{QStringLiteral("Address"), config.Address},
            {QStringLiteral("DateTime"), config.DateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm"))},
            {QStringLiteral("Date1"), dayMonth(config.Date1)},
            {QStringLiteral("Date2"), dayMonth(config.Date2)}};
}

// Fills a local record and copies it out at the very end, so config keeps its old content after
// any refusal.
QString ConfigFromJson(const QJsonObject &o, TSorrelConfig &config)
{
    for (const QString &key : o.keys())
        if (key != QLatin1String("Address") && key != QLatin1String("DateTime") && key != QLatin1String("Date1") &&
            key != QLatin1String("Date2"))
            return QStringLiteral("unknown field \"%1\"").arg(key);
    TSorrelConfig c;
    const QJsonValue address = o.value(QStringLiteral("Address"));
    // toInt() falls back to 0 for a fraction or a number outside the int range, so 12.5 is
    // compared with 0 and refused. A missing key already fails isDouble().
    if (!address.isDouble() || address.toDouble() != double(address.toInt()))
        return QStringLiteral("Address must be a whole number");
    c.Address = address.toInt();
    const QString dt = o.value(QStringLiteral("DateTime")).toString();
    if (dt == QLatin1String("now"))
        c.DateTime = QDateTime::currentDateTime();
    else
        c.DateTime = QDateTime::fromString(dt, QStringLiteral("yyyy-MM-ddTHH:mm"));
    if (!c.DateTime.isValid())
        return QStringLiteral("DateTime must be YYYY-MM-DDTHH:MM or \"now\"");
    // The current time brings seconds along; cutting them makes "now" equal to the same minute
    // given as text.
    c.DateTime.setTime(QTime(c.DateTime.time().hour(), c.DateTime.time().minute()));
    for (const auto &[key, target] : {std::pair{QStringLiteral("Date1"), &c.Date1}, std::pair{QStringLiteral("Date2"), &c.Date2}}) {
        const QString text = o.value(key).toString();
        const QStringList parts = text.split(QLatin1Char('-'));
        bool okMonth = false, okDay = false;
        // Without exactly two parts the flags stay false, so a missing key, an empty text and
        // 2024-06-30 all end in the MM-DD message.
        const int month = parts.size() == 2 ? parts[0].toInt(&okMonth) : 0;
        const int day = parts.size() == 2 ? parts[1].toInt(&okDay) : 0;
        if (!okMonth || !okDay)
            return QStringLiteral("%1 must be MM-DD").arg(key);
        *target = QDate(kStorageDateYear, month, day);
        // 02-30 stops here, while 02-29 exists in 2000 and is left for ConfigRefusal to stop.
        if (!target->isValid())
            return QStringLiteral("%1 is no date").arg(key);
    }
    const QString refusal = ConfigRefusal(c);
    if (!refusal.isEmpty())
        return refusal;
    config = c;
    return {};
}

}  // namespace sorrel

void TSorrelProtocol::SendAcknowledged(const QByteArray &frame)
{
    TSerialCommunicator &com = m_form.Communicator();
    com.SourceName = MbusSlaveName();
    // Set anew for every frame, for its own length and a reply of one byte.
    com.TotalTimeout = com.ReplyTime(int(frame.size()), 1);
    QByteArray bytes = frame;
    com.TransmitUntilAnyOf(bytes, MakeByteSet({kAcknowledge}));
}

void TSorrelProtocol::SorrelWrite(uint8_t command, uint8_t reg, int value)
{
    SendAcknowledged(sorrel::RegisterFrame(command, reg, value));
}

bool TSorrelProtocol::ReadSorrel(TMeter &meter)
{
    TSerialCommunicator &com = m_form.Communicator();
    TProtocolQuillon &protocol = m_form.Protocol();
    try {
        m_form.PrepareLine(meter);
        com.SourceName = MbusSlaveName();
        meter.Readout.clear();
        m_form.SendWakeupSequence(meter);
        m_form.CheckCancel();

        com.Log(Unit_Sorrel::tr("Sorrel - Reading meter, 1. packet"));
        // One state serves both packets, so the header and structure left by the first are what
        // the second starts from.
        TReadState state;
        state.Address = meter.Address;
        state.Header = meter.SecondaryAddress;
        state.FixedStructure = meter.FixedStructure;
        state.Mode2 = meter.Mode2;
        // One packet: its records appended; the identification and structure
        // of the packet decoded last stay with the meter, also after a failure.
        const auto readPacket = [&](TReadLog log, TFcb fcb) {
            state.Address = meter.Address;
            const int retriesBefore = protocol.RetryCount;
            // The value 3 is meant for this packet only; the guard below gets the earlier count to
            // put back, also when the read throws.
            protocol.RetryCount = 3;
            const TRestore<int> restore(protocol.RetryCount, retriesBefore);
            auto keep = [&] {
                meter.SecondaryAddress = state.Header;
                meter.FixedStructure = state.FixedStructure;
                meter.Mode2 = state.Mode2;
            };
            try {
                protocol.ReadMeterPrimary(state, meter.Readout, -1, log, fcb);
            } catch (...) {
                keep();
                throw;
            }
            keep();
        };
        // In the M-Bus link layer a changed frame count bit asks for the next telegram and an
        // unchanged one for a repeat, hence Clear here and Set for the second packet.
        readPacket(TReadLog::Silent, TFcb::Clear);
        meter.Address = state.Address;
        meter.LastAddress = state.Address;

        // The meter needs a pause before it gives its second packet.
        for (int i = 0; i < kBreakSteps; ++i) {
            com.Log(Unit_Sorrel::tr("Sorrel - Break between packets..."));
            com.ShowStatus(Unit_Sorrel::tr("Sorrel - Break between packets...") +
                           QStringLiteral(" %1/%2").arg(i + 1).arg(kBreakSteps));
            com.Delay(kBreakStepMs);
            m_form.CheckCancel();
        }

        com.Log(Unit_Sorrel::tr("Sorrel - Reading meter, 2. packet"));
        m_form.SendWakeupSequence(meter);
        m_form.CheckCancel();
        readPacket(TReadLog::Logged, TFcb::Set);
        meter.LastReadTime = DateTimeToSerial(QDateTime::currentDateTime());
        return true;
    } catch (const EComException &) {
        // A cancel ends the readout quietly with what was read.
        if (Cancelled())
            return false;
        throw;
    }
}

// Works in a fixed order: clock, storage code, storage dates, address with check, closing frames.
// A cancel between two frames returns false but does not take back what was already sent.
bool TSorrelProtocol::ConfigureSorrel(TMeter &meter, const TSorrelConfig &config)
{
    TSerialCommunicator &com = m_form.Communicator();
    try {
        m_form.PrepareLine(meter);
        m_form.CheckCancel();
        com.Log(Unit_Sorrel::tr("Sorrel - Setting current date and time ..."));
        const QDate date = config.DateTime.date();
        const QTime time = config.DateTime.time();
        // The register and the check both use the two-digit year, 25 for 2025.
        const int year = date.year() % 100;
        const int minute = time.minute(), hour = time.hour(), day = date.day(), month = date.month();
        // Each register in turn, the user's cancel tested after each.
        const auto write = [this](uint8_t command, std::initializer_list<std::pair<uint8_t, int>> registers) {
            for (const auto &[reg, value] : registers) {
                SorrelWrite(command, reg, value);
                m_form.CheckCancel();
            }
        };
        write(kCmdClock, {{20, minute}, {22, hour}, {24, day}, {26, month}, {28, year},
                          {30, sorrel::SorrelCheck({minute, hour, day, month, year})}});

        com.Log(Unit_Sorrel::tr("Sorrel - Setting storage dates ..."));
        QByteArray code = sorrel::StorageCodeRequest();
        com.SourceName = MbusSlaveName();
        com.TotalTimeout = com.ReplyTime(int(code.size()), 3);
        com.TransmitUntilLength(code, 3);
        // The buffer went in as the request and now holds the reply. Only the low nibble of this
        // byte is used below.
        const int s = uint8_t(code.at(1));
        m_form.CheckCancel();
        const int day1 = config.Date1.day(), month1 = config.Date1.month();
        const int day2 = config.Date2.day(), month2 = config.Date2.month();
        write(kCmdSettings, {{92, day1}, {94, month1}, {96, day2}, {98, month2}});

        com.Log(Unit_Sorrel::tr("Sorrel - Setting address to %1 ...").arg(config.Address));
        // This check has to wait until here: it covers both storage dates, the address and the low
        // nibble of the code the meter just sent.
        write(kCmdSettings, {{100, config.Address},
                             {102, sorrel::SorrelCheck({day1, month1, day2, month2, config.Address, s % 16}) * 16 + s % 16}});

        // The three closing frames that store the settings.
        SendAcknowledged(QByteArray::fromHex("10315C19A616"));
        m_form.CheckCancel();
        // Spelled out because the data byte 1Ah is no BCD pair, so RegisterFrame could not build
        // it. The sum rule still holds: 31h + 60h + 1Ah = ABh.
        SendAcknowledged(QByteArray::fromHex("1031601AAB16"));
        m_form.CheckCancel();
        // No cancel test follows, since after this acknowledge nothing is left to send.
        SendAcknowledged(QByteArray::fromHex("1031641BB016"));
        return true;
    } catch (const EComException &) {
        if (Cancelled())
            return false;
        throw;
    }
}
