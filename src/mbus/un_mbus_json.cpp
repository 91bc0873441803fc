#include "mbus/un_mbus_json.h"

#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_vife.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Room for n more characters at the end of out, to be written in place;
// trimTo() drops what was not used. Texts are written straight into the
// output: one put together in a local buffer and then copied would have its
// copy wait for the buffer's byte-sized writes to land. Making room clears
// it, so a record makes room once for all its fields (the put* writers below
// take and return the write position).
char *room(std::string &out, size_t n)
{
    const size_t start = out.size();
    out.resize(start + n);
    return out.data() + start;
}

void trimTo(std::string &out, const char *end) { out.resize(size_t(end - out.data())); }

// The most any put* writer below needs, beside the strings (6 a character).
constexpr size_t kIntRoom = 24;
constexpr size_t kNumberRoom = 32;
constexpr size_t kIsoRoom = 32;

size_t stringRoom(const QString &text) { return 6 * size_t(text.size()) + 2; }

char *putInt(char *p, qint64 value)
{
    if (value >= 0 && value < 10) {  // most fields: function, storage number, tariff, ...
        *p = char('0' + value);
        return p + 1;
    }
    return std::to_chars(p, p + kIntRoom, value).ptr;
}

void appendInt(std::string &out, qint64 value) { trimTo(out, putInt(room(out, kIntRoom), value)); }

// ,"key": (without the comma for the first key of an object)
template <size_t N>
char *putKey(char *p, const char (&key)[N], bool first = false)
{
    if (!first)
        *p++ = ',';
    *p++ = '"';
    std::memcpy(p, key, N - 1);
    p += N - 1;
    *p++ = '"';
    *p++ = ':';
    return p;
}

template <size_t N>
void appendKey(std::string &out, const char (&key)[N], bool first = false)
{
    trimTo(out, putKey(room(out, N + 3), key, first));
}

template <size_t N>
char *putLiteral(char *p, const char (&text)[N])
{
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// The bytes as a string of hexadecimal digits (room: 2 a byte and 2).
char *putHex(char *p, QByteArrayView bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    *p++ = '"';
    for (const char c : bytes) {
        const auto b = uint8_t(c);
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0x0F];
    }
    *p++ = '"';
    return p;
}

// Two or four digits with leading zeros.
char *putDigits(char *p, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        p[i] = char('0' + value % 10);
    return p + width;
}

// The ISO 8601 text of a time, date or date-time record (value kinds 3 to 5)
// as a JSON string, written like Qt's ISO date ("yyyy-MM-dd", nothing for
// years outside 0..9999) and time ("HH:mm:ss") texts; null when there is none.
char *putIso(char *p, int kind, double serial)
{
    const QDate date = SerialToDate(serial);
    if (!std::isfinite(serial) || !date.isValid())
        return putLiteral(p, "null");
    const QTime time = SerialToTime(serial);
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    const bool dateShown = year >= 0 && year <= 9999;
    if (kind == 4 && !dateShown)
        return putLiteral(p, "null");
    *p++ = '"';
    if (kind != 3 && dateShown) {
        p = putDigits(p, year, 4);
        *p++ = '-';
        p = putDigits(p, month, 2);
        *p++ = '-';
        p = putDigits(p, day, 2);
    }
    if (kind == 5)
        *p++ = 'T';
    if (kind != 4) {
        p = putDigits(p, time.hour(), 2);
        *p++ = ':';
        p = putDigits(p, time.minute(), 2);
        *p++ = ':';
        p = putDigits(p, time.second(), 2);
    }
    *p++ = '"';
    return p;
}

// One byte of a JSON string, escaped where JSON needs it (at most 6 characters).
char *putAsciiEscaped(char *p, char ch)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto b = uint8_t(ch);
    if (b == '"' || b == '\\') {
        *p++ = '\\';
        *p++ = char(b);
    } else if (b < 0x20) {
        *p++ = '\\';
        switch (b) {
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default:
            p = putLiteral(p, "u00");
            *p++ = kHex[b >> 4];
            *p++ = kHex[b & 0x0F];
        }
    } else {
        *p++ = char(b);
    }
    return p;
}

// The text as a JSON string in UTF-8 (room: stringRoom).
char *putJsonString(char *p, const QString &text)
{
    // Most texts are plain ASCII: written in one go.
    char *const start = p;
    *p++ = '"';
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u < 0x20 || u == '"' || u == '\\') {
            plain = false;
            break;
        }
        *p++ = char(u);
    }
    if (plain) {
        *p++ = '"';
        return p;
    }
    p = start + 1;
    // Characters of the basic plane written as UTF-8 straight away; texts
    // with surrogate pairs (rare) go through Qt's converter.
    bool surrogates = false;
    for (const QChar c : text)
        surrogates = surrogates || c.isSurrogate();
    if (!surrogates) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x800) {
                *p++ = char(0xE0 | (u >> 12));
                *p++ = char(0x80 | ((u >> 6) & 0x3F));
                *p++ = char(0x80 | (u & 0x3F));
            } else if (u >= 0x80) {
                *p++ = char(0xC0 | (u >> 6));
                *p++ = char(0x80 | (u & 0x3F));
            } else {
                p = putAsciiEscaped(p, char(u));
            }
        }
    } else {
        // A pair becomes 4 bytes, a lone surrogate 3: within 6 a character.
        const QByteArray utf8 = text.toUtf8();
        for (const char ch : utf8)
            p = putAsciiEscaped(p, ch);
    }
    *p++ = '"';
    return p;
}

// A number as JSON, null when not finite (room: kNumberRoom).
char *putJsonNumber(char *p, double value)
{
    if (!std::isfinite(value))
        return putLiteral(p, "null");
    // Whole numbers (most readings) without the shortest-digits search, in
    // the form the library picks: fixed, or d.ddde+XX when that is shorter.
    char *const start = p;
    if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) {
        const auto whole = int64_t(value);
        const auto magnitude = uint64_t(whole < 0 ? -whole : whole);
        const int length = DecimalDigitCount(magnitude);
        int significant = length;
        uint64_t mantissa = magnitude;  // the significant digits
        for (; significant > 1 && mantissa % 10 == 0; mantissa /= 10)
            --significant;
        const int exponent = length - 1;
        const int scientificLength = significant + (significant > 1 ? 1 : 0) + 2 + (exponent >= 100 ? 3 : 2);
        if (whole < 0 || std::signbit(value))
            *p++ = '-';
        if (scientificLength < length) {
            // The digits written one place on; the first then moves before the point.
            char *const end = std::to_chars(p + 1, start + kNumberRoom, mantissa).ptr;
            p[0] = p[1];
            if (significant > 1) {
                p[1] = '.';
                p = end;
            } else {
                p += 1;
            }
            *p++ = 'e';
            *p++ = '+';
            *p++ = char('0' + exponent / 10);
            *p++ = char('0' + exponent % 10);
        } else {
            p = std::to_chars(p, start + kNumberRoom, magnitude).ptr;
        }
        return p;
    }
    return std::to_chars(p, start + kNumberRoom, value).ptr;
}

}  // namespace

void AppendJsonString(std::string &out, const QString &text)
{
    trimTo(out, putJsonString(room(out, stringRoom(text)), text));
}

void AppendJsonNumber(std::string &out, double value) { trimTo(out, putJsonNumber(room(out, kNumberRoom), value)); }

void AppendHeaderJson(std::string &out, const TTelegramHeader &header)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "{\"id\":\"";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += kDigits[(header.Id >> shift) & 0x0F];
    out += '"';
    appendKey(out, "manufacturer");
    AppendJsonString(out, header.ManufacturerText);
    appendKey(out, "manufacturer_code");
    appendInt(out, header.Manufacturer);
    appendKey(out, "version");
    appendInt(out, header.Version);
    appendKey(out, "medium");
    appendInt(out, header.Medium);
    appendKey(out, "medium_text");
    AppendJsonString(out, MediumText(header.Medium));
    appendKey(out, "status");
    appendInt(out, header.Status);
    out += '}';
}

void AppendRecordJson(std::string &out, const TCounterResult &r, qsizetype index)
{
    const QString &dataType = DataTypeName(r.DataField);
    const QString &function = FunctionText(r.FunctionField);
    const QString &name = RecordName(r);
    QString formatted;
    const QString &valueText = RecordValue(r, formatted);
    const bool dated = r.ValueKind >= 3 && r.ValueKind <= 5;
    double serial = std::nan("");
    if (dated && !TextToFloat(r.ValueText, serial))
        serial = std::nan("");

    // Room for the whole record at once: the keys and punctuation (under
    // 256), seven integers, two hexadecimal byte strings of at most 11 bytes,
    // two numbers, the ISO text and seven strings.
    const size_t bound = 256 + 7 * kIntRoom + 2 * (2 * TBlockBytes::Capacity + 2) + 2 * kNumberRoom + kIsoRoom +
                         stringRoom(dataType) + stringRoom(function) + stringRoom(name) + stringRoom(valueText) +
                         stringRoom(r.UnitText) + stringRoom(r.Remark) + stringRoom(r.ErrorText);
    char *p = room(out, bound);
    *p++ = '{';
    p = putKey(p, "index", true);
    p = putInt(p, index);
    p = putKey(p, "dib");
    p = putHex(p, r.DIB.view());
    p = putKey(p, "vib");
    p = putHex(p, r.VIB.view());
    p = putKey(p, "data_type");
    p = putJsonString(p, dataType);
    p = putKey(p, "function");
    p = putJsonString(p, function);
    p = putKey(p, "function_field");
    p = putInt(p, r.FunctionField);
    p = putKey(p, "storage_number");
    p = putInt(p, r.StorageNumber);
    p = putKey(p, "tariff");
    p = putInt(p, r.Tariff);
    p = putKey(p, "subunit");
    p = putInt(p, r.SubUnit);
    p = putKey(p, "name");
    p = putJsonString(p, name);
    p = putKey(p, "quantity");
    p = putInt(p, r.Quantity);
    p = putKey(p, "value_kind");
    p = putInt(p, r.ValueKind);
    p = putKey(p, "value");
    p = putJsonNumber(p, dated ? serial : r.Value);
    if (dated) {
        p = putKey(p, "iso");
        p = putIso(p, r.ValueKind, serial);
    }
    p = putKey(p, "raw_value");
    p = putJsonNumber(p, r.RawValue);
    p = putKey(p, "value_text");
    p = putJsonString(p, valueText);
    p = putKey(p, "unit");
    p = putJsonString(p, r.UnitText);
    p = putKey(p, "remark");
    p = putJsonString(p, r.Remark);
    p = putKey(p, "error");
    p = putJsonString(p, r.ErrorText);
    *p++ = '}';
    trimTo(out, p);
}

void AppendTelegramJson(std::string &out, const TDecodedTelegram &t)
{
    out += '{';
    appendKey(out, "address", true);
    if (t.FrameValid)
        appendInt(out, t.Frame.Address);
    else
        out += "null";
    appendKey(out, "ci");
    if (t.FrameValid)
        appendInt(out, t.Frame.CI);
    else
        out += "null";
    appendKey(out, "fixed");
    out += t.FrameValid && t.Frame.FixedStructure ? "true" : "false";
    appendKey(out, "mode2");
    out += t.FrameValid && t.Frame.Mode2 ? "true" : "false";
    appendKey(out, "more_records_follow");
    out += t.MoreRecordsFollow ? "true" : "false";
    appendKey(out, "header");
    if (t.HeaderValid)
        AppendHeaderJson(out, t.Header);
    else
        out += "null";
    appendKey(out, "records");
    out += '[';
    for (qsizetype i = 0; i < t.Records.size(); ++i) {
        if (i)
            out += ',';
        AppendRecordJson(out, t.Records.at(i), i);
    }
    out += ']';
    appendKey(out, "error");
    if (t.Error.isEmpty())
        out += "null";
    else
        AppendJsonString(out, t.Error);
    out += '}';
}

void AppendTelegramsJson(std::string &out, const QList<TDecodedTelegram> &telegrams)
{
    out += "{\"telegrams\":[";
    for (qsizetype i = 0; i < telegrams.size(); ++i) {
        if (i)
            out += ',';
        AppendTelegramJson(out, telegrams.at(i));
    }
    out += "]}\n";
}

QByteArray TelegramsJson(const QList<TDecodedTelegram> &telegrams)
{
    std::string out;
    AppendTelegramsJson(out, telegrams);
    return QByteArray(out.data(), qsizetype(out.size()));
}
