/*
 * Reads and configures a pulse module through a service device that exchanges ASCII lines.
 * Exchange carries both operations: it prepares and wakes the line, switches it to text form
 * without parity for the duration of a scope object, and returns the reply. ReadTavikC0 passes
 * that reply to ParseReadReply and stores the result as one record, while ConfigureTavikC0 looks
 * for the written ID in it. The functions in the namespace do no communication. They convert
 * between replies, the configuration record, the dialog field and JSON, and ConfigRefusal decides
 * whether a record may be sent.
 */
#include "devices/service/Unit_Tavik_C0.h"

#include "mbus/un_mbusp.h"
#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QRegularExpression>

namespace {

struct Unit_Tavik_C0 {
    Q_DECLARE_TR_FUNCTIONS(Unit_Tavik_C0)
};

constexpr char kCr = '\r';
constexpr int kListenMs = 650;
constexpr int kReplyBudgetMs = 10000;
// A read reply of this many bytes or fewer cannot hold the fields.
constexpr int kShortestReadReply = 21;
// A configure reply below this size is refused before its ID is compared.
constexpr int kShortestConfigureReply = 21;

// The position in kUnits is the code itself, so entries must keep their order: 0 is m3, 8 is l, 10
// is kWh.
struct TUnitCode {
    const char *Text;
    uint8_t Quantity;  // 2 volume, 1 energy
};
// The unit codes of the read reply, by code.
constexpr TUnitCode kUnits[] = {{"m3", 2},     {"feet3", 2},  {"inch3", 2},    {"yard3", 2},
                                {"US gal", 2}, {"IM gal", 2}, {"acrefeet", 2}, {"kl", 2},
                                {"l", 2},      {"Wh", 1},     {"kWh", 1}};

// Cuts the line end so that the reply fits into an error message. Latin-1 maps every byte to one
// character, so damaged replies can be shown too.
QString ReplyText(const QByteArray &reply)
{
    QByteArray shown = reply;
    while (shown.endsWith('\n') || shown.endsWith('\r'))
        shown.chop(1);
    return QString::fromLatin1(shown);
}

// Being noreturn, it lets ParseReadReply refuse a reply at any point without returning a
// half-filled reading.
[[noreturn]] void DecodeError(const QByteArray &reply)
{
    throw EQuillonProtocolException(Unit_Tavik_C0::tr("Error decoding Varda protocol.") + QLatin1Char(' ') +
                                    ReplyText(reply));
}

[[noreturn]] void NoAnswer()
{
    throw EQuillonProtocolException(Unit_Tavik_C0::tr("No answer from the meter! (Message from Vettle device.)"));
}

// The text form of the frame log and no parity while a Tavik-C0 exchange
// runs; both as before afterwards, whatever happens.
class TAsciiLineScope {
public:
    // The initialiser list saves the old log settings before the body overwrites them.
    explicit TAsciiLineScope(TSerialCommunicator &com)
        : m_com(com), m_textLog(com.TextLog), m_sentEnd(com.SentLineEnd), m_receivedEnd(com.ReceivedLineEnd)
    {
        // The parity to put back is the first letter of the setting, not a value asked from the
        // line; an empty setting counts as E, the even parity usual on M-Bus.
        const QString parity = com.GetSetting(QStringLiteral("Parity")).left(1);
        m_parity = parity.isEmpty() ? QLatin1Char('E') : parity.at(0);
        com.TextLog = true;
        com.SentLineEnd = QByteArrayLiteral("\r\n");
        com.ReceivedLineEnd = QByteArrayLiteral("\r\n");
        com.SetParity(QLatin1Char('N'));
    }
    ~TAsciiLineScope()
    {
        m_com.TextLog = m_textLog;
        m_com.SentLineEnd = m_sentEnd;
        m_com.ReceivedLineEnd = m_receivedEnd;
        // An exception leaving a destructor would end the program, so it is held here. Parity
        // comes last, so the log settings are already back if it fails.
        try {
            m_com.SetParity(m_parity);
        } catch (...) {
            // A line that cannot take the parity back reports it at its next use.
        }
    }
    // A copy would restore the line a second time, possibly in the middle of another exchange.
    TAsciiLineScope(const TAsciiLineScope &) = delete;
    TAsciiLineScope &operator=(const TAsciiLineScope &) = delete;

private:
    TSerialCommunicator &m_com;
    bool m_textLog;
    QByteArray m_sentEnd;
    QByteArray m_receivedEnd;
    QChar m_parity;
};

// Compares with 0 to 9 directly because QChar::isDigit() also accepts digits of other scripts,
// which the Latin-1 request line could not carry.
bool IsDigits(const QString &text, int count)
{
    if (text.size() != count)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

}  // namespace

namespace tavikc0 {

// Tells Transmit when to stop waiting. The five-byte case lets the no-answer line, which has no
// LF, end the wait at once; a longer line ending in CR alone is still incomplete.
bool IsAsciiReplyComplete(const QByteArray &received)
{
    if (received.size() == 5)
        return received.endsWith(kCr);
    return received.size() > 5 && received.endsWith("\r\n");
}

// The explicit length is needed because the line contains a zero byte; without it the array would
// end after three bytes and never equal the reply.
QByteArray NoAnswerReply() { return QByteArray("SR\x05\x00\r", 5); }

// ID 12345678 and consumption 000123456 give SW"V;IR12345678;RB000123456,0 in cubic metres and the
// same line ending in X,8 in litres. The texts go in unchecked, so ConfigRefusal must have passed.
QByteArray ConfigureRequest(const TConfigTavikC0 &config)
{
    QByteArray line = QByteArrayLiteral("SW\"V;IR") + config.MeterIdText.toLatin1() + QByteArrayLiteral(";RB") +
                      config.ConsumptionText.toLatin1();
    line += config.Resolution == kResolutionLitres ? QByteArrayLiteral("X,8") : QByteArrayLiteral(",0");
    line += kCr;
    return line;
}

// IR12345678;RB123456,1,8; gives the ID 0x12345678, index 123456, multiplier 1 and, from code 8,
// the unit l. ID and index are required; when the later fields are missing the reading keeps its
// defaults, m3 and volume.
TTavikC0Reading ParseReadReply(const QByteArray &reply, QStringList *fieldLog)
{
    if (reply.size() < kShortestReadReply)
        DecodeError(reply);
    TTavikC0Reading reading;
    const qsizetype ir = reply.indexOf("IR");
    if (ir < 0 || reply.size() < ir + 10)
        DecodeError(reply);
    bool ok = false;
    const QByteArray idText = reply.mid(ir + 2, 8);
    reading.Id = idText.toUInt(&ok, 16);
    // toUInt() with base 16 would also take a prefix such as 0x, so each of the eight characters
    // must be a hex digit itself.
    if (!ok || !std::all_of(idText.begin(), idText.end(), [](char c) { return std::isxdigit(uint8_t(c)) != 0; }))
        DecodeError(reply);

    const qsizetype rb = reply.indexOf("RB");
    if (rb < 0)
        DecodeError(reply);
    const QByteArray rest = reply.mid(rb + 2);
    // A semicolon ends the index only if no comma follows anywhere in the rest.
    qsizetype end = rest.indexOf(',');
    if (end < 0)
        end = rest.indexOf(';');
    if (end < 0)
        DecodeError(reply);
    const QByteArray index = rest.left(end);
    if (index.isEmpty() || !std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }))
        DecodeError(reply);
    // The characters are known to be digits by now, so this fails only for a number too large for
    // 64 bits.
    reading.Index = index.toLongLong(&ok);
    if (!ok)
        DecodeError(reply);
    if (fieldLog)
        *fieldLog << QStringLiteral(" Index parsed : ") + QString::fromLatin1(index);

    // The multiplier: the next field, up to "," or ";" (only logged).
    const QByteArray afterIndex = rest.mid(end + 1);
    qsizetype multiplierEnd = -1;
    for (qsizetype i = 0; i < afterIndex.size(); ++i)
        if (afterIndex.at(i) == ',' || afterIndex.at(i) == ';') {
            multiplierEnd = i;
            break;
        }
    if (multiplierEnd < 0)
        return reading;
    reading.Multiplier = QString::fromLatin1(afterIndex.left(multiplierEnd));
    if (fieldLog)
        *fieldLog << QStringLiteral(" Multiplier parsed : ") + reading.Multiplier;

    // The unit code, up to the next ";".
    const QByteArray afterMultiplier = afterIndex.mid(multiplierEnd + 1);
    const qsizetype unitEnd = afterMultiplier.indexOf(';');
    if (unitEnd < 0)
        return reading;
    const QByteArray unitText = afterMultiplier.left(unitEnd);
    if (fieldLog)
        *fieldLog << QStringLiteral(" Unit parsed : ") + QString::fromLatin1(unitText);
    const int code = unitText.toInt(&ok);
    // The range test guards the table access; an unknown code leaves unit and quantity at their
    // defaults.
    if (ok && code >= 0 && code < int(std::size(kUnits))) {
        reading.Unit = QString::fromLatin1(kUnits[code].Text);
        reading.Quantity = kUnits[code].Quantity;
    }
    return reading;
}

// The index goes in as it was sent, without the multiplier. PresetConfig later reads ValueText and
// UnitText back from this record.
TCounterResult ReadingRecord(const TTavikC0Reading &reading)
{
    TCounterResult r;
    r.Value = double(reading.Index);
    r.RawValue = double(reading.Index);
    r.ValueText = FloatToText(double(reading.Index));
    r.UnitText = reading.Unit;
    r.Quantity = reading.Quantity;
    return r;
}

TConfigTavikC0 PresetConfig(const TMeter &meter)
{
    TConfigTavikC0 c;
    // The ID holds its decimal digits as BCD, so printing it in hex gives them back: 0x00123456
    // becomes 00123456.
    c.MeterIdText = QStringLiteral("%1").arg(meter.SecondaryAddress.Id, 8, 16, QLatin1Char('0')).toUpper();
    if (c.MeterIdText == QLatin1String("FFFFFFFF"))
        c.MeterIdText = QStringLiteral("12345678");
    c.ConsumptionText = QStringLiteral("000000");
    c.Resolution = kResolutionCubicMetres;
    if (!meter.Readout.isEmpty()) {
        const TCounterResult &first = meter.Readout.first();
        c.ConsumptionText = first.ValueText;
        c.Resolution = first.UnitText == QLatin1String("l") ? kResolutionLitres : kResolutionCubicMetres;
    }
    return c;
}

// A preset of 1234 shows as 001234.000 in cubic metres and as 000001.234 in litres. Text that is
// no whole number counts as 0. ConsumptionFromField turns the ten characters into the nine digits
// ConfigRefusal asks for.
QString ConsumptionFieldText(const TConfigTavikC0 &config, QChar decimalPoint)
{
    bool ok = false;
    double n = double(config.ConsumptionText.toLongLong(&ok));
    if (!ok)
        n = 0;
    if (config.Resolution == kResolutionLitres)
        n /= 1000.0;
    // asprintf writes a point whatever the locale, so the point can be replaced afterwards.
    QString text = QString::asprintf("%.3f", n).rightJustified(10, QLatin1Char('0'));
    return text.replace(QLatin1Char('.'), decimalPoint);
}

QString ConsumptionFromField(const QString &text, QChar decimalPoint)
{
    QString out = text;
    // Any further separator stays in the text, and ConfigRefusal then refuses it as a non-digit.
    const qsizetype at = out.indexOf(decimalPoint);
    if (at >= 0)
        out.remove(at, 1);
    return out;
}

QString ConfigRefusal(const TConfigTavikC0 &config)
{
    if (!IsDigits(config.MeterIdText, 8))
        return Unit_Tavik_C0::tr("The meter ID must be eight decimal digits.");
    if (!IsDigits(config.ConsumptionText, 9))
        return Unit_Tavik_C0::tr("The consumption must be nine digits (six of cubic metres, three of litres).");
    if (config.Resolution != kResolutionCubicMetres && config.Resolution != kResolutionLitres)
        return Unit_Tavik_C0::tr("The resolution must be 0 (m3) or 8 (liter).");
    return {};
}

QJsonObject ConfigToJson(const TConfigTavikC0 &config)
{
    return {{QStringLiteral("MeterIdText"), config.MeterIdText},
            {QStringLiteral("ConsumptionText"), config.ConsumptionText},
            {QStringLiteral("Resolution"), int(config.Resolution)}};
}

QString ConfigFromJson(const QJsonObject &o, TConfigTavikC0 &config)
{
    for (const QString &key : o.keys())
        if (key != QLatin1String("MeterIdText") && key != QLatin1String("ConsumptionText") &&
            key != QLatin1String("Resolution"))
            return QStringLiteral("unknown field \"%1\"").arg(key);
    const QJsonValue id = o.value(QStringLiteral("MeterIdText"));
    const QJsonValue consumption = o.value(QStringLiteral("ConsumptionText"));
    const QJsonValue resolution = o.value(QStringLiteral("Resolution"));
    // ID and consumption must be texts because a JSON number would lose leading zeros, and the
    // digit count matters.
    if (!id.isString())
        return QStringLiteral("MeterIdText must be a text of eight digits");
    if (!consumption.isString())
        return QStringLiteral("ConsumptionText must be a text of nine digits");
    if (!resolution.isDouble() || (resolution.toDouble() != 0 && resolution.toDouble() != 8))
        return QStringLiteral("Resolution must be 0 or 8");
    TConfigTavikC0 c;
    c.MeterIdText = id.toString();
    c.ConsumptionText = consumption.toString();
    c.Resolution = uint8_t(resolution.toInt());
    // The types are right by now; digits and lengths are judged by the same rules as elsewhere,
    // and config is written only if they pass.
    const QString refusal = ConfigRefusal(c);
    if (!refusal.isEmpty())
        return refusal;
    config = c;
    return {};
}

}  // namespace tavikc0

QByteArray TTavikC0Protocol::Exchange(const TMeter &meter, QByteArray request)
{
    TSerialCommunicator &com = m_form.Communicator();
    m_form.PrepareLine(meter);
    m_form.SendWakeupSequence(meter);
    m_form.CheckCancel();
    // Created after the wake-up, which therefore still runs with the line's usual settings. The
    // object needs its name: an unnamed one would restore the line at once.
    const TAsciiLineScope scope(com);
    // The version question wakes the service device; its answer is not used.
    QByteArray version = QByteArrayLiteral("SW?vers\r");
    com.Listen(version, kListenMs);
    m_form.CheckCancel();
    com.TotalTimeout = kReplyBudgetMs;
    com.Transmit(request, &tavikc0::IsAsciiReplyComplete);
    // Transmit puts the reply into the buffer that held the request, so from here on request is
    // the answer.
    if (request == tavikc0::NoAnswerReply())
        NoAnswer();
    return request;
}

void TTavikC0Protocol::ReadTavikC0(TMeter &meter)
{
    // Old values are cleared before the exchange, so a failed read leaves an empty readout and ID
    // 0 rather than data of an earlier meter. LastReadTime changes only on success.
    meter.Readout.clear();
    TTelegramHeader &h = meter.SecondaryAddress;
    h.Id = 0;
    h.Manufacturer = 0;
    h.Version = 0;
    h.Medium = 0;
    h.ManufacturerText = QStringLiteral("N/A");
    h.Status = 0;
    meter.FixedStructure = true;

    const QByteArray reply = Exchange(meter, QByteArrayLiteral("SW*r\r"));
    QStringList fields;
    const tavikc0::TTavikC0Reading reading = tavikc0::ParseReadReply(reply, &fields);
    if (m_form.DebugMode())
        for (const QString &f : std::as_const(fields))
            m_form.Communicator().Log(f);
    h.Id = reading.Id;
    meter.Readout.append(tavikc0::ReadingRecord(reading));
    meter.LastReadTime = DateTimeToSerial(QDateTime::currentDateTime());
}

// Does not change meter: after a new ID is written, its SecondaryAddress still holds the earlier
// one.
QByteArray TTavikC0Protocol::ConfigureTavikC0(TMeter &meter, const TConfigTavikC0 &config)
{
    const QByteArray reply = Exchange(meter, tavikc0::ConfigureRequest(config));
    // A missing IR or a reply cut inside the ID fails the comparison, since mid() then returns
    // fewer than eight characters.
    const qsizetype ir = reply.indexOf("IR");
    if (reply.size() < kShortestConfigureReply || ir < 0 ||
        reply.mid(ir + 2, 8) != config.MeterIdText.toLatin1())
        throw EQuillonProtocolException(Unit_Tavik_C0::tr("Error during configuration.") + QLatin1Char(' ') +
                                        ReplyText(reply));
    return reply;
}
