/*
 * Simulates the non-M-Bus service interfaces of two meters, a text line protocol and a binary
 * register protocol, set up from JSON objects in a meter's device data. CheckSimServiceDevice
 * parses a part only to reject a bad one, and MakeSimServiceDevice parses it again to build the
 * device. A device then takes the line one byte at a time through RawByte, which returns nullopt
 * until a request is recognised and an answer with the request's length once it is. Accepted
 * writes change the device's own state, and later readings and telegrams are built from that
 * state.
 */
#include "sim_service.h"

#include "sim_telegram.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("sim_service", text); }

const QString kTavik = QStringLiteral("tavik_c0");
const QString kSorrel = QStringLiteral("sorrel");

// Refuses a misspelt field, which would otherwise be ignored and leave its default in force. Each
// parser lists "comment" as known, so a scenario can carry notes.
void CheckKeys(const QJsonObject &o, const QStringList &known)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw ESimFieldError(it.key(), tr("unknown field"));
}

// Returns the fallback only when the key is absent. A present value of another type, such as 1 or
// null, is an error and is not converted.
bool BoolField(const QJsonObject &o, const char *key, bool fallback)
{
    const QString k = QLatin1String(key);
    if (!o.contains(k))
        return fallback;
    if (!o.value(k).isBool())
        throw ESimFieldError(k, tr("must be true or false"));
    return o.value(k).toBool();
}

// ---------------------------------------------------------------------------
// Tavik-C0 service interface

struct TTavikSetup {
    uint32_t Id = 0x12345678;
    qint64 Index = 0;
    int Multiplier = 0;
    int Unit = 0;
    bool ModuleAnswers = true;
};

// Absent fields keep their defaults. The pattern for the id runs before toUInt, so the conversion
// never sees a wrong length or a non-hex digit.
TTavikSetup ParseTavik(const QJsonObject &o)
{
    CheckKeys(o, {"id", "index", "multiplier", "unit", "module_answers", "comment"});
    TTavikSetup s;
    if (o.contains(QStringLiteral("id"))) {
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{8}$"));
        const QJsonValue v = o.value(QStringLiteral("id"));
        if (!v.isString() || !hex.match(v.toString()).hasMatch())
            throw ESimFieldError(QStringLiteral("id"), tr("must be eight hexadecimal digits"));
        s.Id = v.toString().toUInt(nullptr, 16);
    }
    s.Index = int(SimDeviceWhole(o, "index", 0, 999999999, 0));
    s.Multiplier = int(SimDeviceWhole(o, "multiplier", 0, 9, 0));
    s.Unit = int(SimDeviceWhole(o, "unit", 0, 10, 0));
    s.ModuleAnswers = BoolField(o, "module_answers", true);
    return s;
}

class TSimTavikC0Device : public TSimDevice {
public:
    explicit TSimTavikC0Device(const TTavikSetup &s) : m_s(s) {}

    // The interface speaks no M-Bus.
    std::optional<QByteArray> SndUd(uint8_t, const QByteArray &) override { return std::nullopt; }
    std::optional<QByteArray> ReqUd2(const TSimMeterConfig &, uint8_t, uint8_t) override { return std::nullopt; }
    void Reset() override {}

    // Collects bytes up to a carriage return and takes the request from the last "SW" before it,
    // so wake-up characters or noise in front do no harm. For "xxSW*r\r" at is 2, the request is
    // "SW*r" and the length is 5, the carriage return included. A line without "SW" is dropped.
    std::optional<TSimRawAnswer> RawByte(uint8_t byte) override
    {
        m_line.append(char(byte));
        // Drops the oldest bytes, so endless input without a carriage return cannot grow the
        // buffer. The longest request that Answer accepts has 31 bytes with its carriage return
        // and fits easily.
        if (m_line.size() > kMaxLine)
            m_line.remove(0, m_line.size() - kMaxLine);
        if (byte != '\r')
            return std::nullopt;
        const QByteArray heard = m_line;
        m_line.clear();
        const qsizetype at = heard.lastIndexOf("SW");
        if (at < 0)
            return std::nullopt;
        const QByteArray request = heard.mid(at, heard.size() - at - 1);
        return TSimRawAnswer{Answer(request), int(heard.size() - at)};
    }

private:
    static constexpr int kMaxLine = 128;

    // The defaults give "SR;IR12345678;RB000000,0,0;". Six digits is a minimum width, so a larger
    // index is printed in full.
    QByteArray Reading() const
    {
        return QStringLiteral("SR;IR%1;RB%2,%3,%4;\r\n")
            .arg(m_s.Id, 8, 16, QLatin1Char('0'))
            .arg(m_s.Index, 6, 10, QLatin1Char('0'))
            .arg(m_s.Multiplier)
            .arg(m_s.Unit)
            .toUpper()
            .toLatin1();
    }

    // Expects the request without its carriage return. The version query is answered even when
    // module_answers is false; all other requests then get the same fixed bytes. A configuration
    // request changes m_s and is answered with the new reading, so the sender sees what was
    // stored.
    QByteArray Answer(const QByteArray &request)
    {
        if (request == "SW?vers")
            return QByteArrayLiteral("SR;VERS;TAVIK-C0 SIM 1.0\r\n");
        // The explicit length is needed because the answer contains a zero byte, at which a plain
        // C string would end.
        if (!m_s.ModuleAnswers)
            return QByteArray("SR\x05\x00\r", 5);
        if (request == "SW*r")
            return Reading();
        static const QRegularExpression configure(QStringLiteral("^SW\"V;IR([0-9A-Fa-f]{8});RB([0-9]{9})(X,8|,0)$"));
        const auto m = configure.match(QString::fromLatin1(request));
        if (!m.hasMatch())
            return QByteArrayLiteral("SR;ERROR\r\n");
        // The nine digits are kept as they are with "X,8" and divided by 1000 with ",0". So
        // 000012345 becomes index 12345 with unit 8, or index 12 with unit 0, the remainder being
        // lost. The multiplier stays unchanged.
        const qint64 litres = m.captured(2).toLongLong();
        m_s.Id = m.captured(1).toUInt(nullptr, 16);
        m_s.Unit = m.captured(3) == QLatin1String("X,8") ? 8 : 0;
        m_s.Index = m_s.Unit == 8 ? litres : litres / 1000;
        return Reading();
    }

    TTavikSetup m_s;
    QByteArray m_line;
};

// ---------------------------------------------------------------------------
// Sorrel heat meter

struct TSorrelSetup {
    QDateTime Clock;             // invalid: the host's clock
    int Day1 = 30, Month1 = 6;   // storage dates
    int Day2 = 31, Month2 = 12;
    bool ProgrammingMode = true;
    int AcknowledgeLimit = -1;   // -1: every valid frame; else only the first n
    int StorageCode = 0x35;
};

// 2001 is a common year, so 29 February is refused. Packet relies on this when it puts the storage
// dates into the current year, whichever that is.
bool IsDayOfMonth(int day, int month) { return QDate::isValid(2001, month, day); }

TSorrelSetup ParseSorrel(const QJsonObject &o)
{
    CheckKeys(o, {"clock", "storage_dates", "programming_mode", "acknowledge_limit", "storage_code", "comment"});
    TSorrelSetup s;
    if (o.contains(QStringLiteral("clock"))) {
        // A value that is not a string reads as an empty one, fails to parse and is refused below.
        s.Clock = QDateTime::fromString(o.value(QStringLiteral("clock")).toString(), QStringLiteral("yyyy-MM-ddTHH:mm"));
        if (!s.Clock.isValid())
            throw ESimFieldError(QStringLiteral("clock"), tr("must be a date and time YYYY-MM-DDTHH:MM"));
    }
    if (o.contains(QStringLiteral("storage_dates"))) {
        const QJsonArray a = o.value(QStringLiteral("storage_dates")).toArray();
        if (!o.value(QStringLiteral("storage_dates")).isArray() || a.size() != 2)
            throw ESimFieldError(QStringLiteral("storage_dates"), tr("must be two dates MM-DD"));
        // Month comes before day in each row, to match the capture order of MM-DD.
        int *fields[2][2] = {{&s.Month1, &s.Day1}, {&s.Month2, &s.Day2}};
        for (int i = 0; i < 2; ++i) {
            static const QRegularExpression mmdd(QStringLiteral("^([0-9]{2})-([0-9]{2})$"));
            const auto m = mmdd.match(a[i].toString());
            if (!a[i].isString() || !m.hasMatch() || !IsDayOfMonth(m.captured(2).toInt(), m.captured(1).toInt()))
                throw ESimFieldError(QStringLiteral("storage_dates[%1]").arg(i), tr("must be a date MM-DD of a common year"));
            *fields[i][0] = m.captured(1).toInt();
            *fields[i][1] = m.captured(2).toInt();
        }
    }
    s.ProgrammingMode = BoolField(o, "programming_mode", true);
    // The fallback -1 lies outside the range given for the field and stands for no limit; 0 means
    // that no write is acknowledged.
    s.AcknowledgeLimit = int(SimDeviceWhole(o, "acknowledge_limit", 0, 1000, -1));
    s.StorageCode = int(SimDeviceWhole(o, "storage_code", 0, 255, 0x35));
    return s;
}

// Only ever clears ok, so one flag can serve several calls, but the caller must set it to true
// first. 0x59 gives 59; 0x5A clears ok.
int FromBcd(uint8_t b, bool &ok)
{
    const int hi = b >> 4, lo = b & 0x0F;
    ok = ok && hi < 10 && lo < 10;
    return hi * 10 + lo;
}

// Adds the two hex digits of each value to 5 and keeps the remainder by 16. The values are the
// decoded numbers, not their BCD bytes: 30 is 0x1E and adds 1 + 14 = 15.
int Check(std::initializer_list<int> values)
{
    int sum = 5;
    for (int v : values)
        sum += (v & 0x0F) + ((v >> 4) & 0x0F);
    return sum % 16;
}

class TSimSorrelDevice : public TSimDevice {
public:
    TSimSorrelDevice(const TSorrelSetup &s, const TSimMeterConfig &config) : m_s(s), m_address(config.Address)
    {
        // Keeps the distance to the host's clock instead of a fixed time, so the simulated clock
        // goes on running from the given start.
        if (s.Clock.isValid())
            m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(s.Clock);
    }

    std::optional<QByteArray> SndUd(uint8_t, const QByteArray &) override { return std::nullopt; }
    std::optional<QByteArray> ReqUd2(const TSimMeterConfig &, uint8_t, uint8_t) override { return std::nullopt; }
    // Clock, address, storage dates and the count of acknowledged frames all outlast a reset.
    void Reset() override {}

    // Carries an address set over the service interface into the config and builds both telegrams
    // anew, so each call picks up the current clock and storage dates.
    void ApplyTo(TSimMeterConfig &config) override
    {
        config.Address = m_address;
        config.Telegrams = {Packet(1), Packet(2)};
    }

    // Slides a six-byte window over the line until it holds a frame: 0x10, c, r, d, the sum of
    // these three modulo 256, 0x16. For example 10 10 14 30 54 16 writes 30 to register 20. Since
    // the window moves by one byte, a frame is found at any offset. A recognised frame that is
    // refused gives an empty answer of length 6, unlike nullopt for no frame.
    std::optional<TSimRawAnswer> RawByte(uint8_t byte) override
    {
        m_window.append(char(byte));
        if (m_window.size() > 6)
            m_window.remove(0, 1);
        if (m_window.size() < 6)
            return std::nullopt;
        auto at = [this](int i) { return uint8_t(m_window.at(i)); };
        if (at(0) != 0x10 || at(5) != 0x16 || uint8_t(at(1) + at(2) + at(3)) != at(4))
            return std::nullopt;
        const uint8_t c = at(1), r = at(2), d = at(3);
        if (c != 0x10 && c != 0x11 && c != 0x21 && c != 0x31)
            return std::nullopt;
        // Cleared so that no byte of this frame can count towards the next one.
        m_window.clear();
        if (!m_s.ProgrammingMode)
            return TSimRawAnswer{{}, 6};
        if (c == 0x21)
            return TSimRawAnswer{r == 0x66 && d == 0 ? StorageCodeAnswer() : QByteArray(), 6};
        // Checked before Register, so a frame beyond the limit changes nothing. Refused frames and
        // reads of the storage code do not use up the limit.
        if (m_s.AcknowledgeLimit >= 0 && m_acknowledged >= m_s.AcknowledgeLimit)
            return TSimRawAnswer{{}, 6};
        // Frames with c 0x31 are acknowledged for these three registers without storing anything.
        const bool taken = c == 0x31 ? (r == 0x5C || r == 0x60 || r == 0x64) : Register(c, r, d);
        if (!taken)
            return TSimRawAnswer{{}, 6};
        ++m_acknowledged;
        return TSimRawAnswer{QByteArray(1, '\x06'), 6};
    }

private:
    QDateTime Clock() const { return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs); }

    // Command, code and the low byte of their sum: the default code gives 21 35 56.
    QByteArray StorageCodeAnswer() const
    {
        QByteArray a;
        a.append(char(0x21)).append(char(m_s.StorageCode)).append(char(uint8_t(0x21 + m_s.StorageCode)));
        return a;
    }

    // A register write: true when it is acknowledged.
    bool Register(uint8_t c, uint8_t r, uint8_t d)
    {
        bool ok = true;
        const int v = FromBcd(d, ok);
        if (!ok)
            return false;
        // Even registers 20 to 28 map to indexes 0 to 4. Values are only parked here; the clock
        // moves when register 30 arrives with a matching check value.
        if (c == 0x10 && r >= 20 && r <= 28 && r % 2 == 0) {
            m_clock[(r - 20) / 2] = v;
            return true;
        }
        if (c == 0x10 && r == 30) {
            const int minute = m_clock[0], hour = m_clock[1], day = m_clock[2], month = m_clock[3], year = m_clock[4];
            // For 12:30 on 15 June 2024 the digit sums are 15 + 12 + 15 + 6 + 9, plus 5 makes 62,
            // so the check value is 14, sent as BCD 0x14.
            if (v != Check({minute, hour, day, month, year}))
                return false;
            const QDateTime set(QDate(2000 + year, month, day), QTime(hour, minute));
            if (!set.isValid())
                return false;
            m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(set);
            return true;
        }
        if (c == 0x11 && r >= 92 && r <= 100 && r % 2 == 0) {
            m_settings[(r - 92) / 2] = v;
            return true;
        }
        if (c == 0x11 && r == 102) {
            const int s = m_s.StorageCode % 16;
            const int d1 = m_settings[0], m1 = m_settings[1], d2 = m_settings[2], m2 = m_settings[3], a = m_settings[4];
            // With days and months 30, 6, 31, 12, address 0 and code 0x35, s is 5 and Check gives
            // 11. Then 11 * 16 + 5 = 181, and the last two decimal digits, 81, are expected. The
            // remainder by 100 is needed because one BCD byte holds no more.
            if (v != (Check({d1, m1, d2, m2, a, s}) * 16 + s) % 100)
                return false;
            // Both dates are tested before anything is assigned, so a refused write leaves the old
            // dates and address in force.
            if (!IsDayOfMonth(d1, m1) || !IsDayOfMonth(d2, m2))
                return false;
            m_s.Day1 = d1, m_s.Month1 = m1, m_s.Day2 = d2, m_s.Month2 = m2;
            m_address = a;
            return true;
        }
        return false;
    }

    // A date of the fixed structure (unit 1): BCD bytes day, month, year from the lowest.
    static double DayMonthYear(const QDate &d) { return (d.year() % 100) * 10000 + d.month() * 100 + d.day(); }

    // Packet 1 carries the current date and time, with 14:05:09 written as 140509; the other
    // packet carries the two storage dates in the current year. The remaining values are
    // constants.
    TSimTelegram Packet(int n) const
    {
        const QDateTime now = Clock();
        QVector<TSimFixedBlock> blocks;
        if (n == 1) {
            const double time = now.time().hour() * 10000 + now.time().minute() * 100 + now.time().second();
            blocks = {{4, 5, 62, 28342, 27011},  {4, 41, 62, 1022410, 990312}, {4, 23, 50, 14, 912},
                      {4, 56, 56, 70400, 45100}, {4, 1, 0, DayMonthYear(now.date()), time},
                      {4, 57, 63, 12, 0},        {4, 5, 62, 28342, 25577}};
        } else {
            const QDate d1(now.date().year(), m_s.Month1, m_s.Day1);
            const QDate d2(now.date().year(), m_s.Month2, m_s.Day2);
            blocks = {{4, 5, 62, 26120, 25577},  {4, 41, 62, 981200, 940100}, {4, 23, 50, 12, 880},
                      {4, 1, 1, DayMonthYear(d1), DayMonthYear(d2)},             {4, 56, 56, 69800, 44900},
                      {4, 57, 63, 11, 0},        {4, 5, 62, 24410, 23013}};
        }
        TSimTelegram t;
        t.C = 0x08;
        t.CI = 0x73;
        t.UserData = BuildFixedUserData(blocks, 0x00, TSimByteOrder::LsbFirst);
        t.CountAccess = true;
        return t;
    }

    TSorrelSetup m_s;
    int m_address = 0;
    qint64 m_clockOffsetSecs = 0;
    // Starts as a valid date, since registers not yet written still enter the check and the new
    // clock. Values stay after a commit, so a later one may rewrite only some of them.
    int m_clock[5] = {0, 0, 1, 1, 0};     // minute, hour, day, month, year as written
    int m_settings[5] = {1, 1, 1, 1, 0};  // day 1, month 1, day 2, month 2, address as written
    int m_acknowledged = 0;
    QByteArray m_window;
};

// An absent part is fine; a present one must sit on a meter of the right type. The parser's result
// is discarded, as only its errors matter. They are thrown again with the part's name in front, so
// "storage_dates[1]" becomes "sorrel.storage_dates[1]".
template <typename Parse>
void CheckPart(const TSimMeterConfig &config, const QString &key, int type, Parse parse)
{
    if (!config.Device.contains(key))
        return;
    const QJsonValue v = config.Device.value(key);
    if (config.Type != type)
        throw ESimFieldError(key, tr("needs a meter of type %1").arg(type));
    if (!v.isObject())
        throw ESimFieldError(key, tr("must be an object"));
    try {
        parse(v.toObject());
    } catch (const ESimFieldError &e) {
        throw ESimFieldError(key + QStringLiteral(".") + e.Field(), QString::fromStdString(e.what()));
    }
}

}  // namespace

void CheckSimServiceDevice(const TSimMeterConfig &config)
{
    CheckPart(config, kTavik, 17, ParseTavik);
    CheckPart(config, kSorrel, 26, ParseSorrel);
}

// Returns nullptr when the meter has neither part. The meter type is not looked at here, and field
// errors come without the part's name, so CheckSimServiceDevice should run first. It also rules
// out a meter with both parts, since they need different types.
std::unique_ptr<TSimDevice> MakeSimServiceDevice(const TSimMeterConfig &config)
{
    if (config.Device.value(kTavik).isObject())
        return std::make_unique<TSimTavikC0Device>(ParseTavik(config.Device.value(kTavik).toObject()));
    if (config.Device.value(kSorrel).isObject())
        return std::make_unique<TSimSorrelDevice>(ParseSorrel(config.Device.value(kSorrel).toObject()), config);
    return nullptr;
}
