/*
 * Turns a scenario file into bus options and a list of meters, refusing whatever does not fit the
 * format. Loading reads the file with a size limit, parsing walks the JSON from the top level down
 * to single records, and each level passes a prefix along so that an error names the exact field.
 * The first problem ends the work with an ESimScenarioError; no partly read scenario is returned.
 * A meter's telegrams are parsed before its identity, because a first hex telegram can supply the
 * identity, and device settings are checked last, against the finished meter.
 */
#include "sim_scenario.h"

#include "files/un_safe_file.h"

#include "sim_device.h"
#include "sim_service.h"
#include "sim_module.h"
#include "sim_telegram.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// Baud rates a meter may use: the rates the tool's serial line knows.
constexpr std::array<int, 15> kBaudRates = {110, 300, 600, 1200, 2400, 4800, 9600, 14400,
                                            19200, 38400, 56000, 57600, 115200, 128000, 256000};

// A failure inside one object of the file; `where` names the object
// ("bus", "meter 3 (address 12)") and field the offending key.
[[noreturn]] void Fail(const QString &file, const QString &where, const QString &field, const QString &what)
{
    // The parts join to a text such as: house.json: meter 3 (address 12): field "baud": 2401 is
    // not a supported baud rate. An empty field leaves its part out, for errors about a whole
    // object.
    QString text = file + QStringLiteral(": ") + where;
    if (!field.isEmpty())
        text += QStringLiteral(": ") + QCoreApplication::translate("sim_scenario", "field \"%1\"").arg(field);
    text += QStringLiteral(": ") + what;
    throw ESimScenarioError(text.toStdString());
}

// Reads typed values out of JSON objects and reports errors with the file and place it was made
// for. The value readers share one rule: a missing key gives nullopt, so the caller chooses
// between a default and an error, while a key of the wrong kind, null included, always fails. The
// prefix is used only for messages, to show where in the meter the object lies.
class TReader {
public:
    TReader(QString file, QString where) : m_file(std::move(file)), m_where(std::move(where)) {}

    // Marked noreturn because callers such as ParseParity end with it and return no value after
    // it.
    [[noreturn]] void Fail(const QString &field, const QString &what) const
    {
        ::Fail(m_file, m_where, field, what);
    }
    const QString &Where() const { return m_where; }
    // ParseMeter uses this once the address is known, so that later errors name the address
    // besides the index.
    void SetWhere(QString where) { m_where = std::move(where); }

    // Refuses keys that are not part of the format, so a misspelt field is
    // found rather than silently ignored.
    void CheckKeys(const QJsonObject &obj, const QString &prefix, std::initializer_list<const char *> known) const
    {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            // A "comment" key is allowed in each object checked here, with a value of any kind,
            // since JSON has no comments of its own.
            if (it.key() == QLatin1String("comment"))
                continue;
            bool ok = std::any_of(known.begin(), known.end(),
                                  [&](const char *k) { return it.key() == QLatin1String(k); });
            if (!ok)
                Fail(prefix + it.key(), QCoreApplication::translate("sim_scenario", "unknown field"));
        }
    }

    std::optional<bool> Bool(const QJsonObject &obj, const QString &key, const QString &prefix = {}) const
    {
        if (!obj.contains(key))
            return std::nullopt;
        if (!obj[key].isBool())
            Fail(prefix + key, QCoreApplication::translate("sim_scenario", "must be true or false"));
        return obj[key].toBool();
    }

    std::optional<double> Number(const QJsonObject &obj, const QString &key, double min, double max,
                                 const QString &prefix = {}) const
    {
        if (!obj.contains(key))
            return std::nullopt;
        const QJsonValue v = obj[key];
        if (!v.isDouble())
            Fail(prefix + key, QCoreApplication::translate("sim_scenario", "must be a number"));
        const double d = v.toDouble();
        // Written as a negated range test, so a value that compares false with everything would be
        // refused as well.
        if (!(d >= min && d <= max))
            Fail(prefix + key, QCoreApplication::translate("sim_scenario", "%1 is outside %2 to %3").arg(d).arg(min).arg(max));
        return d;
    }

    std::optional<int> Int(const QJsonObject &obj, const QString &key, int min, int max,
                           const QString &prefix = {}) const
    {
        const auto d = Number(obj, key, min, max, prefix);
        if (!d)
            return std::nullopt;
        // The range was checked before, and its bounds are ints, so the cast below cannot
        // overflow. 2.0 passes as 2, while 2.5 is refused.
        if (std::floor(*d) != *d)
            Fail(prefix + key, QCoreApplication::translate("sim_scenario", "must be a whole number"));
        return static_cast<int>(*d);
    }

    // A whole number too large for an int (a 32-bit seed).
    std::optional<double> Whole(const QJsonObject &obj, const QString &key, double min, double max,
                                const QString &prefix = {}) const
    {
        // The value stays a double, which holds whole numbers up to 2^53 exactly and so the full
        // 32-bit range.
        const auto d = Number(obj, key, min, max, prefix);
        if (d && std::floor(*d) != *d)
            Fail(prefix + key, QCoreApplication::translate("sim_scenario", "must be a whole number"));
        return d;
    }

    // A text field.
    std::optional<QString> Text(const QJsonObject &obj, const QString &key, const QString &prefix = {}) const
    {
        if (!obj.contains(key))
            return std::nullopt;
        if (!obj[key].isString())
            Fail(prefix + key, QCoreApplication::translate("sim_scenario", "must be a text"));
        return obj[key].toString();
    }

    // A byte given as a number (0..255) or as two hexadecimal digits.
    std::optional<int> Byte(const QJsonObject &obj, const QString &key, const QString &prefix = {}) const
    {
        // The kind of the JSON value decides the base: the text "10" is 16, the number 10 is ten.
        // A missing key goes on to Int, which returns nullopt for it.
        if (obj.contains(key) && obj[key].isString()) {
            const QByteArray b = Hex(obj, key, prefix).value_or(QByteArray());
            if (b.size() != 1)
                Fail(prefix + key, QCoreApplication::translate("sim_scenario", "must be one byte"));
            return static_cast<uint8_t>(b.at(0));
        }
        return Int(obj, key, 0, 255, prefix);
    }

    // Hexadecimal bytes; blanks, "|" and ":" between bytes are allowed.
    std::optional<QByteArray> Hex(const QJsonObject &obj, const QString &key, const QString &prefix = {}) const
    {
        if (!obj.contains(key))
            return std::nullopt;
        if (!obj[key].isString())
            Fail(prefix + key, QCoreApplication::translate("sim_scenario", "must be a text of hexadecimal bytes"));
        QString text = obj[key].toString();
        // Separators are removed before the check, so "68 | 0A:0A" is read as 680A0A.
        text.remove(QRegularExpression(QStringLiteral("[\\s|:]")));
        // Needed because QByteArray::fromHex skips characters that are not hexadecimal instead of
        // reporting them. The pattern also refuses an odd number of digits but takes an empty
        // text, so a caller that needs bytes has to test for emptiness itself.
        static const QRegularExpression hexOnly(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        if (!hexOnly.match(text).hasMatch())
            Fail(prefix + key, QCoreApplication::translate("sim_scenario", "is no sequence of hexadecimal bytes"));
        return QByteArray::fromHex(text.toLatin1());
    }

private:
    QString m_file;
    QString m_where;
};

TSimParity ParseParity(const TReader &r, const QJsonObject &obj)
{
    if (!obj.contains(QStringLiteral("parity")))
        return TSimParity::Even;
    // A value that is no text becomes an empty string, which matches none of the letters and ends
    // in the same error as a wrong letter.
    const QString p = obj[QStringLiteral("parity")].isString() ? obj[QStringLiteral("parity")].toString() : QString();
    if (p == QLatin1String("E"))
        return TSimParity::Even;
    if (p == QLatin1String("N"))
        return TSimParity::None;
    if (p == QLatin1String("O"))
        return TSimParity::Odd;
    r.Fail(QStringLiteral("parity"), QCoreApplication::translate("sim_scenario", "must be \"E\", \"N\" or \"O\""));
}

TSimBusOptions ParseBus(const TReader &r, const QJsonObject &bus)
{
    r.CheckKeys(bus, {}, {"echo", "reply_delay_ms", "noise_rate", "drop_rate", "late_rate", "late_ms", "seed", "tcp_baud"});
    // The struct's own initial values are the defaults: each field is handed to value_or and comes
    // back unchanged when the key is missing.
    TSimBusOptions o;
    o.Echo = r.Bool(bus, QStringLiteral("echo")).value_or(o.Echo);
    o.ReplyDelayMs = r.Int(bus, QStringLiteral("reply_delay_ms"), 0, 60000).value_or(o.ReplyDelayMs);
    o.NoiseRate = r.Number(bus, QStringLiteral("noise_rate"), 0, 1).value_or(o.NoiseRate);
    o.DropRate = r.Number(bus, QStringLiteral("drop_rate"), 0, 1).value_or(o.DropRate);
    o.LateRate = r.Number(bus, QStringLiteral("late_rate"), 0, 1).value_or(o.LateRate);
    o.LateMs = r.Int(bus, QStringLiteral("late_ms"), 0, 600000).value_or(o.LateMs);
    // Read with Whole, as a seed up to 4294967295 does not fit the int that Int returns.
    o.Seed = static_cast<uint32_t>(r.Whole(bus, QStringLiteral("seed"), 0, 4294967295.0).value_or(o.Seed));
    o.TcpBaud = r.Int(bus, QStringLiteral("tcp_baud"), 0, 256000).value_or(o.TcpBaud);
    return o;
}

std::optional<TSimMeterFaults> ParseFaults(const TReader &r, const QJsonValue &v)
{
    // No faults and an empty faults object are different results: the first gives nullopt, the
    // second a set of faults with default values.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        r.Fail(QStringLiteral("faults"), QCoreApplication::translate("sim_scenario", "must be an object"));
    const QJsonObject o = v.toObject();
    // Put before each key in messages, so an error reads "faults.late_ms" and cannot be taken for
    // the bus field of the same name.
    const QString p = QStringLiteral("faults.");
    r.CheckKeys(o, p, {"answers", "noise_rate", "drop_rate", "late_rate", "late_ms"});
    TSimMeterFaults f;
    const QString answers = r.Text(o, QStringLiteral("answers"), p).value_or(QStringLiteral("all"));
    if (answers == QLatin1String("all"))
        f.Answers = TSimMeterFaults::TAnswers::All;
    else if (answers == QLatin1String("telegrams"))
        f.Answers = TSimMeterFaults::TAnswers::Telegrams;
    else if (answers == QLatin1String("acks"))
        f.Answers = TSimMeterFaults::TAnswers::Acks;
    else
        r.Fail(p + QStringLiteral("answers"),
               QCoreApplication::translate("sim_scenario", "must be \"all\", \"telegrams\" or \"acks\""));
    f.NoiseRate = r.Number(o, QStringLiteral("noise_rate"), 0, 1, p).value_or(f.NoiseRate);
    f.DropRate = r.Number(o, QStringLiteral("drop_rate"), 0, 1, p).value_or(f.DropRate);
    f.LateRate = r.Number(o, QStringLiteral("late_rate"), 0, 1, p).value_or(f.LateRate);
    f.LateMs = r.Int(o, QStringLiteral("late_ms"), 0, 600000, p).value_or(f.LateMs);
    return f;
}

TSimWakeup ParseWakeup(const TReader &r, const QJsonValue &v)
{
    TSimWakeup w;
    if (v.isUndefined() || v.isNull())
        return w;
    // The short form sets only whether a wakeup is needed; byte, count and time keep their
    // defaults.
    if (v.isBool()) {
        w.Required = v.toBool();
        return w;
    }
    if (!v.isObject())
        r.Fail(QStringLiteral("wakeup"), QCoreApplication::translate("sim_scenario", "must be true, false or an object"));
    const QJsonObject o = v.toObject();
    const QString p = QStringLiteral("wakeup.");
    r.CheckKeys(o, p, {"byte", "min_count", "awake_ms"});
    // Giving an object at all means that the wakeup is required, even an empty one.
    w.Required = true;
    // The byte may be written as 85 or as "55", both meaning 55h.
    w.Byte = static_cast<uint8_t>(r.Byte(o, QStringLiteral("byte"), p).value_or(w.Byte));
    w.MinCount = r.Int(o, QStringLiteral("min_count"), 1, 100000, p).value_or(w.MinCount);
    w.AwakeMs = r.Int(o, QStringLiteral("awake_ms"), 1, 86400000, p).value_or(w.AwakeMs);
    return w;
}

TSimTelegram ParseHexTelegram(const TReader &r, const QByteArray &frame, const QString &field)
{
    // This comes first because the code below reads fixed positions, which a frame that is too
    // short would not have.
    try {
        CheckLongFrame(frame);
    } catch (const EMBusException &e) {
        r.Fail(field, QCoreApplication::translate("sim_scenario", "is no valid long frame (%1)").arg(e.Message()));
    }
    // L counts the bytes from C to the last user data byte. Around them stand four bytes in front
    // (68 L L 68) and two behind (checksum, 16), hence the 6.
    if (frame.size() != static_cast<uint8_t>(frame.at(1)) + 6)
        r.Fail(field, QCoreApplication::translate("sim_scenario", "its L field does not match its length"));
    TSimTelegram t;
    t.C = static_cast<uint8_t>(frame.at(4));
    t.CI = static_cast<uint8_t>(frame.at(6));
    // Seven bytes precede the user data (68 L L 68 C A CI) and two follow it, hence the 9. With L
    // = 0Fh the frame has 21 bytes and 12 of user data. The address byte is not kept, and
    // CountAccess stays at its default, by which ParseMeter tells this telegram from a built one.
    t.UserData = frame.mid(7, frame.size() - 9);
    return t;
}

QVector<TSimRecord> ParseRecords(const TReader &r, const QJsonValue &v, const QString &prefix)
{
    if (!v.isArray())
        r.Fail(prefix + QStringLiteral("records"), QCoreApplication::translate("sim_scenario", "must be a list"));
    QVector<TSimRecord> records;
    const QJsonArray arr = v.toArray();
    for (int i = 0; i < arr.size(); ++i) {
        // The prefix ends in a dot for the field names that follow; chopped(1) takes it off when
        // the list entry itself is at fault, as in "telegrams[0].records[2]".
        const QString p = prefix + QStringLiteral("records[%1].").arg(i);
        if (!arr[i].isObject())
            r.Fail(p.chopped(1), QCoreApplication::translate("sim_scenario", "must be an object"));
        const QJsonObject o = arr[i].toObject();
        r.CheckKeys(o, p, {"dib", "vib", "value", "data"});
        TSimRecord rec;
        rec.DIB = r.Hex(o, QStringLiteral("dib"), p).value_or(QByteArray());
        rec.VIB = r.Hex(o, QStringLiteral("vib"), p).value_or(QByteArray());
        // Has to come before the test of the extension bits, which uses end() - 1 and back() and
        // so needs at least one byte.
        if (rec.DIB.isEmpty())
            r.Fail(p + QStringLiteral("dib"), QCoreApplication::translate("sim_scenario", "is missing"));
        // A DIB is one DIF and up to ten DIFEs, 11 bytes in all. Bit 7 must be set in each byte
        // but the last: 84 10 passes, 04 10 is refused since 04h says that nothing follows, and 84
        // alone is refused since it promises another byte.
        if (rec.DIB.size() > 11 || std::any_of(rec.DIB.begin(), rec.DIB.end() - 1, [](char c) { return !(c & 0x80); })
            || (rec.DIB.back() & 0x80))
            r.Fail(p + QStringLiteral("dib"), QCoreApplication::translate("sim_scenario", "extension bits (bit 7) do not match the DIB length"));
        if (rec.VIB.isEmpty())
            r.Fail(p + QStringLiteral("vib"), QCoreApplication::translate("sim_scenario", "is missing"));
        rec.Value = o.value(QStringLiteral("value"));
        if (o.contains(QStringLiteral("data")))
            rec.Data = r.Hex(o, QStringLiteral("data"), p).value_or(QByteArray(""));
        records.append(rec);
    }
    return records;
}

QVector<TSimFixedBlock> ParseBlocks(const TReader &r, const QJsonValue &v, const QString &prefix)
{
    if (!v.isArray())
        r.Fail(prefix + QStringLiteral("fixed"), QCoreApplication::translate("sim_scenario", "must be a list of blocks"));
    QVector<TSimFixedBlock> blocks;
    const QJsonArray arr = v.toArray();
    for (int i = 0; i < arr.size(); ++i) {
        const QString p = prefix + QStringLiteral("fixed[%1].").arg(i);
        if (!arr[i].isObject())
            r.Fail(p.chopped(1), QCoreApplication::translate("sim_scenario", "must be an object"));
        const QJsonObject o = arr[i].toObject();
        r.CheckKeys(o, p, {"medium", "units", "values"});
        TSimFixedBlock b;
        b.Medium = r.Int(o, QStringLiteral("medium"), 0, 15, p).value_or(0);
        // A missing or wrongly typed list becomes an empty array, so the size tests below report
        // it too.
        const QJsonArray units = o[QStringLiteral("units")].toArray();
        const QJsonArray values = o[QStringLiteral("values")].toArray();
        auto unitCode = [](const QJsonValue &u) { return u.isDouble() && u.toDouble() == std::floor(u.toDouble()); };
        if (units.size() != 2 || !unitCode(units[0]) || !unitCode(units[1]))
            r.Fail(p + QStringLiteral("units"), QCoreApplication::translate("sim_scenario", "must be two unit codes"));
        if (values.size() != 2 || !values[0].isDouble() || !values[1].isDouble())
            r.Fail(p + QStringLiteral("values"), QCoreApplication::translate("sim_scenario", "must be two numbers"));
        // Only wholeness was checked above. A whole number that does not fit an int becomes -1
        // here.
        b.Unit1 = units[0].toInt(-1);
        b.Unit2 = units[1].toInt(-1);
        b.Counter1 = values[0].toDouble();
        b.Counter2 = values[1].toDouble();
        blocks.append(b);
    }
    return blocks;
}

QVector<TSimTelegram> ParseTelegrams(const TReader &r, const QJsonValue &v)
{
    if (!v.isArray() || v.toArray().isEmpty())
        r.Fail(QStringLiteral("telegrams"), QCoreApplication::translate("sim_scenario", "must be a list of at least one telegram"));
    const QJsonArray arr = v.toArray();
    QVector<TSimTelegram> out;
    for (int i = 0; i < arr.size(); ++i) {
        const QString p = QStringLiteral("telegrams[%1].").arg(i);
        if (!arr[i].isObject())
            r.Fail(p.chopped(1), QCoreApplication::translate("sim_scenario", "must be an object"));
        const QJsonObject o = arr[i].toObject();
        r.CheckKeys(o, p, {"hex", "records", "fixed", "status", "mode2", "more", "mfr_data", "c"});
        // Each contains() counts as 0 or 1, so the sum finds both a telegram with no content and
        // one with two kinds of it.
        const int kinds = o.contains(QStringLiteral("hex")) + o.contains(QStringLiteral("records"))
                          + o.contains(QStringLiteral("fixed"));
        if (kinds != 1)
            r.Fail(p.chopped(1), QCoreApplication::translate("sim_scenario", "needs exactly one of \"hex\", \"records\" or \"fixed\""));
        if (o.contains(QStringLiteral("hex"))) {
            // The frame brings its own C, CI and header, so fields such as status or mode2 are not
            // read for it. The dereference needs no test, because the key exists and Hex either
            // returns a value for it or throws.
            out.append(ParseHexTelegram(r, *r.Hex(o, QStringLiteral("hex"), p), p + QStringLiteral("hex")));
            continue;
        }
        const uint8_t status = static_cast<uint8_t>(r.Byte(o, QStringLiteral("status"), p).value_or(0));
        const bool mode2 = r.Bool(o, QStringLiteral("mode2"), p).value_or(false);
        const auto order = mode2 ? TSimByteOrder::MsbFirst : TSimByteOrder::LsbFirst;
        TSimTelegram t;
        t.C = static_cast<uint8_t>(r.Byte(o, QStringLiteral("c"), p).value_or(0x08));
        // Marks the telegram as built here rather than given as a full frame. ParseMeter relies on
        // this when it decides whether the first telegram carries an identity.
        t.CountAccess = true;
        try {
            if (o.contains(QStringLiteral("records"))) {
                const QVector<TSimRecord> recs = ParseRecords(r, o[QStringLiteral("records")], p);
                // Every records telegram but the meter's last says that more records follow.
                const bool more = r.Bool(o, QStringLiteral("more"), p).value_or(i + 1 < arr.size());
                const QByteArray mfr = r.Hex(o, QStringLiteral("mfr_data"), p).value_or(QByteArray());
                // Mode 2 adds 4 to the CI field: 72h becomes 76h here, and 73h becomes 77h for the
                // fixed structure below. It must agree with the byte order passed to the builder,
                // since the master decodes by the CI.
                t.CI = mode2 ? 0x76 : 0x72;
                t.UserData = BuildVariableUserData(recs, status, order,
                                                   more ? TSimMore::MoreFollows : TSimMore::LastTelegram, mfr);
            } else {
                const QVector<TSimFixedBlock> blocks = ParseBlocks(r, o[QStringLiteral("fixed")], p);
                t.CI = mode2 ? 0x77 : 0x73;
                t.UserData = BuildFixedUserData(blocks, status, order);
            }
        } catch (const ESimFieldError &e) {
            // The builders know only their own field names; the prefix puts the telegram's place
            // in front.
            r.Fail(p + e.Field(), QString::fromStdString(e.what()));
        } catch (const EQuillonException &e) {
            r.Fail(p.chopped(1), e.Message());
        }
        // The L field is one byte and also counts C, A and CI, which leaves 255 - 3 = 252 bytes.
        if (t.UserData.size() > mbus::kMaxUserData)
            r.Fail(p.chopped(1), QCoreApplication::translate("sim_scenario", "user data of %1 bytes exceed the 252 of a long frame").arg(t.UserData.size()));
        out.append(t);
    }
    return out;
}

uint32_t ParseId(const TReader &r, const QJsonValue &v)
{
    // Eight decimal digits; given as text so that leading zeros stay visible
    // (a whole number is taken too).
    const bool whole = v.isDouble() && v.toDouble() == std::floor(v.toDouble()) && std::fabs(v.toDouble()) < 1e15;
    // The bound of 1e15 above keeps the cast within a qint64. A value of any other kind gives an
    // empty text, and a negative number keeps its sign, so the pattern refuses both.
    const QString text = whole ? QString::number(static_cast<qint64>(v.toDouble())) : v.toString();
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    if (!digits.match(text).hasMatch())
        r.Fail(QStringLiteral("id"), QCoreApplication::translate("sim_scenario", "must be up to eight decimal digits"));
    // Reading decimal digits in base 16 puts each into its own nibble, the form in which the
    // header carries them: "12345678" becomes 12345678h, and the number 1234 gives the same ID as
    // "00001234".
    return text.toUInt(nullptr, 16);
}

TSimMeterConfig ParseMeter(TReader &r, const QJsonObject &o, int index)
{
    TSimMeterConfig m;
    // Read before the check of the keys, so that a message about an unknown field can already name
    // the address.
    const auto address = r.Int(o, QStringLiteral("address"), 0, 250);
    if (!address)
        r.Fail(QStringLiteral("address"), QCoreApplication::translate("sim_scenario", "is missing"));
    m.Address = *address;
    r.SetWhere(QCoreApplication::translate("sim_scenario", "meter %1 (address %2)").arg(index).arg(m.Address));
    r.CheckKeys(o, {}, {"name", "type", "address", "id", "manufacturer", "version", "medium", "baud",
                        "parity", "stop_bits", "wakeup", "reply_delay_ms", "faults", "telegrams", "device"});
    m.Name = r.Text(o, QStringLiteral("name")).value_or(QString());
    m.Type = r.Int(o, QStringLiteral("type"), 0, 26).value_or(0);
    m.Baud = r.Int(o, QStringLiteral("baud"), 1, 256000).value_or(2400);
    // The range test above only guards the conversion; the rate must also be one of the list, so
    // 2401 is refused here.
    if (std::find(kBaudRates.begin(), kBaudRates.end(), m.Baud) == kBaudRates.end())
        r.Fail(QStringLiteral("baud"), QCoreApplication::translate("sim_scenario", "%1 is not a supported baud rate").arg(m.Baud));
    m.Parity = ParseParity(r, o);
    m.StopBits = r.Int(o, QStringLiteral("stop_bits"), 1, 2).value_or(1);
    // -1 marks a meter without a delay of its own. The field cannot produce it, because its lowest
    // value is 0.
    m.ReplyDelayMs = r.Int(o, QStringLiteral("reply_delay_ms"), 0, 60000).value_or(-1);
    m.Wakeup = ParseWakeup(r, o.value(QStringLiteral("wakeup")));
    m.Faults = ParseFaults(r, o.value(QStringLiteral("faults")));
    // A pulse module makes its telegrams from its own state (filled in below,
    // once its device part is checked).
    const bool moduleTelegrams =
        !o.contains(QStringLiteral("telegrams")) && o.value(QStringLiteral("device")).toObject().contains(QStringLiteral("module"));
    if (moduleTelegrams)
        m.Telegrams = {TSimTelegram{0x08, 0x72, QByteArray(12, '\0'), true}};
    else
        m.Telegrams = ParseTelegrams(r, o.value(QStringLiteral("telegrams")));
    if (o.contains(QStringLiteral("device")) && !o[QStringLiteral("device")].isObject())
        r.Fail(QStringLiteral("device"), QCoreApplication::translate("sim_scenario", "must be an object"));
    m.Device = o[QStringLiteral("device")].toObject();

    // The identity defaults to the header of a first hex telegram of the
    // variable structure; records and fixed telegrams take it from here.
    const TSimTelegram &first = m.Telegrams.first();
    // Twelve bytes are the full header of the variable structure; a shorter hex telegram gives no
    // identity, and the meter must then state its own.
    const bool headerInFirst = !first.CountAccess && (first.CI == 0x72 || first.CI == 0x76) && first.UserData.size() >= 12;
    if (headerInFirst) {
        QByteArray h = first.UserData.left(8);
        // Mode 2 sends numbers with the high byte first. ID and manufacturer are turned round
        // separately, so 12 34 56 78 becomes 78 56 34 12; version and medium are single bytes and
        // stay.
        if (first.CI == 0x76) {
            std::reverse(h.begin(), h.begin() + 4);
            std::reverse(h.begin() + 4, h.begin() + 6);
        }
        const TTelegramHeader id = SecondaryAddressFromBytes(h);
        m.Id = id.Id;
        m.Manufacturer = id.Manufacturer;
        m.Version = id.Version;
        m.Medium = id.Medium;
    }
    // Bit 0 of the CI separates the structures: 72h and 76h are variable, 73h and 77h fixed. A
    // meter with fixed telegrams only may leave out manufacturer, version and medium, but not the
    // ID.
    const bool variable = std::any_of(m.Telegrams.begin(), m.Telegrams.end(),
                                      [](const TSimTelegram &t) { return (t.CI & 0x01) == 0; });
    // A field in the file wins over the header of the hex telegram, here and for the other
    // identity fields below.
    if (o.contains(QStringLiteral("id")))
        m.Id = ParseId(r, o[QStringLiteral("id")]);
    else if (!headerInFirst)
        r.Fail(QStringLiteral("id"), QCoreApplication::translate("sim_scenario", "is missing"));
    if (o.contains(QStringLiteral("manufacturer"))) {
        const QJsonValue v = o[QStringLiteral("manufacturer")];
        // Three letters at five bits each make 15 bits, which is why a code given as a number ends
        // at 7FFFh.
        static const QRegularExpression letters(QStringLiteral("^[A-Z]{3}$"));
        if (v.isString() && letters.match(v.toString()).hasMatch())
            m.Manufacturer = TextToManufacturer(v.toString());
        else if (const auto code = r.Int(o, QStringLiteral("manufacturer"), 0, 0x7FFF); code && v.isDouble())
            m.Manufacturer = static_cast<uint16_t>(*code);
        else
            r.Fail(QStringLiteral("manufacturer"), QCoreApplication::translate("sim_scenario", "must be three letters A to Z or a code up to 7FFFh"));
    } else if (!headerInFirst && variable) {
        r.Fail(QStringLiteral("manufacturer"), QCoreApplication::translate("sim_scenario", "is missing"));
    }
    for (const char *key : {"version", "medium"}) {
        const auto b = r.Byte(o, QString::fromLatin1(key));
        if (!b && !headerInFirst && variable)
            r.Fail(QString::fromLatin1(key), QCoreApplication::translate("sim_scenario", "is missing"));
        // The key chooses the member that is written. Without a value, the one from the header or
        // the initial value stays.
        if (b)
            (QLatin1String(key) == QLatin1String("version") ? m.Version : m.Medium) = static_cast<uint8_t>(*b);
    }
    // Must stay after the identity, because the checks and the module's telegram take the whole
    // meter. The module's telegram comes after both checks, so it is built only from settings that
    // passed them.
    try {
        CheckSimDevice(m);
        CheckSimServiceDevice(m);
        if (moduleTelegrams)
            m.Telegrams = {SimModuleTelegram(m)};
    } catch (const ESimFieldError &e) {
        r.Fail(QStringLiteral("device.") + e.Field(), QString::fromStdString(e.what()));
    }
    return m;
}

int LineOf(const QByteArray &json, int offset)
{
    return 1 + static_cast<int>(std::count(json.begin(), json.begin() + std::min<qsizetype>(offset, json.size()), '\n'));
}

}  // namespace

// The length of one character on the line, start bit included: 8 data bits with even parity and
// one stop bit make 11, without parity 10. At 2400 baud, 11 bits take about 4.6 ms.
int SimBitsPerChar(TSimParity parity, int stopBits, int dataBits)
{
    return 1 + dataBits + (parity == TSimParity::None ? 0 : 1) + stopBits;
}

// Checks in the order of syntax, top-level keys, bus, meters, and stops at the first error. The
// bus may be missing and then keeps its defaults; the meters list must be there but may be empty.
// Meters are numbered from 0 in messages, as in the JSON array.
TSimScenario ParseScenario(const QByteArray &json, const QString &fileName)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        Fail(fileName, QCoreApplication::translate("sim_scenario", "line %1").arg(LineOf(json, err.offset)), {}, err.errorString());
    if (!doc.isObject())
        Fail(fileName, QCoreApplication::translate("sim_scenario", "top level"), {}, QCoreApplication::translate("sim_scenario", "must be an object with \"bus\" and \"meters\""));
    const QJsonObject root = doc.object();
    TReader top(fileName, QCoreApplication::translate("sim_scenario", "top level"));
    top.CheckKeys(root, {}, {"bus", "meters"});

    TSimScenario s;
    s.FileName = fileName;
    // The field's name, never a translation of it: it is the file's key.
    const QString bus = QStringLiteral("bus");
    if (root.contains(bus)) {
        if (!root[bus].isObject())
            top.Fail(bus, QCoreApplication::translate("sim_scenario", "must be an object"));
        s.Bus = ParseBus(TReader(fileName, bus), root[bus].toObject());
    }
    if (!root[QStringLiteral("meters")].isArray())
        top.Fail(QStringLiteral("meters"), QCoreApplication::translate("sim_scenario", "must be a list"));
    const QJsonArray meters = root[QStringLiteral("meters")].toArray();
    for (int i = 0; i < meters.size(); ++i) {
        TReader r(fileName, QCoreApplication::translate("sim_scenario", "meter %1").arg(i));
        if (!meters[i].isObject())
            r.Fail({}, QCoreApplication::translate("sim_scenario", "must be an object"));
        s.Meters.append(ParseMeter(r, meters[i].toObject(), i));
    }
    return s;
}

TSimScenario LoadScenario(const QString &fileName)
{
    QByteArray bytes;
    try {
        // A file that is missing or too large is turned into the same exception as a format error,
        // so the caller has one kind to handle. The parsing stays outside the try block, as its
        // errors already carry the file name.
        bytes = files::ReadFileBounded(fileName, kMaxScenarioBytes);
    } catch (const EFileException &e) {
        Fail(fileName, QCoreApplication::translate("sim_scenario", "file"), {}, e.Message());
    }
    return ParseScenario(bytes, fileName);
}
