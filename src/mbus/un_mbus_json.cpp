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
// copy wait for the buffer's byte-sized writes to land.
char *room(std::string &out, size_t n)
{
    const size_t start = out.size();
    out.resize(start + n);
    return out.data() + start;
}

void trimTo(std::string &out, const char *end) { out.resize(size_t(end - out.data())); }

void appendInt(std::string &out, qint64 value)
{
    if (value >= 0 && value < 10) {  // most fields: function, storage number, tariff, ...
        out += char('0' + value);
        return;
    }
    char *p = room(out, 24);
    trimTo(out, std::to_chars(p, p + 24, value).ptr);
}

// ,"key": (without the comma for the first key of an object)
template <size_t N>
void appendKey(std::string &out, const char (&key)[N], bool first = false)
{
    char *p = room(out, N + (first ? 2 : 3));
    if (!first)
        *p++ = ',';
    *p++ = '"';
    std::memcpy(p, key, N - 1);
    p += N - 1;
    *p++ = '"';
    *p = ':';
}

void appendHex(std::string &out, QByteArrayView bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const size_t start = out.size();
    out.resize(start + 2 * size_t(bytes.size()) + 2);
    char *p = out.data() + start;
    *p++ = '"';
    for (const char c : bytes) {
        const auto b = uint8_t(c);
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0x0F];
    }
    *p = '"';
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
// years outside 0..9999) and time ("HH:mm:ss") texts; "null" when there is none.
void appendIso(std::string &out, int kind, double serial)
{
    const QDate date = SerialToDate(serial);
    if (!date.isValid()) {
        out += "null";
        return;
    }
    const QTime time = SerialToTime(serial);
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    const bool dateShown = year >= 0 && year <= 9999;
    if (kind == 4 && !dateShown) {
        out += "null";
        return;
    }
    char *p = room(out, 32);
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
    trimTo(out, p);
}

// One byte of a JSON string, escaped where JSON needs it.
void appendAsciiEscaped(std::string &out, char ch)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto b = uint8_t(ch);
    if (b == '"' || b == '\\') {
        out += '\\';
        out += char(b);
    } else if (b < 0x20) {
        switch (b) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    } else {
        out += char(b);
    }
}

}  // namespace

void AppendJsonString(std::string &out, const QString &text)
{
    // Most texts are plain ASCII: write them in one go.
    const size_t start = out.size();
    out.resize(start + size_t(text.size()) + 2);
    char *p = out.data() + start;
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
        *p = '"';
        return;
    }
    out.resize(start);
    out += '"';
    // Characters of the basic plane written as UTF-8 straight away; texts
    // with surrogate pairs (rare) go through Qt's converter.
    bool surrogates = false;
    for (const QChar c : text)
        surrogates = surrogates || c.isSurrogate();
    if (!surrogates) {
        out.reserve(out.size() + 3 * size_t(text.size()) + 1);
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x800) {
                out += char(0xE0 | (u >> 12));
                out += char(0x80 | ((u >> 6) & 0x3F));
                out += char(0x80 | (u & 0x3F));
            } else if (u >= 0x80) {
                out += char(0xC0 | (u >> 6));
                out += char(0x80 | (u & 0x3F));
            } else {
                appendAsciiEscaped(out, char(u));
            }
        }
        out += '"';
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8)
        appendAsciiEscaped(out, ch);
    out += '"';
}

void AppendJsonNumber(std::string &out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Whole numbers (most readings) without the shortest-digits search, in
    // the form the library picks: fixed, or d.ddde+XX when that is shorter.
    char *const start = room(out, 32);
    char *p = start;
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
            char *const end = std::to_chars(p + 1, start + 32, mantissa).ptr;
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
            p = std::to_chars(p, start + 32, magnitude).ptr;
        }
        trimTo(out, p);
        return;
    }
    trimTo(out, std::to_chars(p, start + 32, value).ptr);
}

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
    out += '{';
    appendKey(out, "index", true);
    appendInt(out, index);
    appendKey(out, "dib");
    appendHex(out, r.DIB.view());
    appendKey(out, "vib");
    appendHex(out, r.VIB.view());
    appendKey(out, "data_type");
    AppendJsonString(out, DataTypeName(r.DataField));
    appendKey(out, "function");
    AppendJsonString(out, FunctionText(r.FunctionField));
    appendKey(out, "function_field");
    appendInt(out, r.FunctionField);
    appendKey(out, "storage_number");
    appendInt(out, r.StorageNumber);
    appendKey(out, "tariff");
    appendInt(out, r.Tariff);
    appendKey(out, "subunit");
    appendInt(out, r.SubUnit);
    appendKey(out, "name");
    AppendJsonString(out, RecordName(r));
    appendKey(out, "quantity");
    appendInt(out, r.Quantity);
    appendKey(out, "value_kind");
    appendInt(out, r.ValueKind);
    appendKey(out, "value");
    const bool dated = r.ValueKind >= 3 && r.ValueKind <= 5;
    double serial = std::nan("");
    if (dated && !TextToFloat(r.ValueText, serial))
        serial = std::nan("");
    AppendJsonNumber(out, dated ? serial : r.Value);
    if (dated) {
        appendKey(out, "iso");
        if (std::isfinite(serial))
            appendIso(out, r.ValueKind, serial);
        else
            out += "null";
    }
    appendKey(out, "raw_value");
    AppendJsonNumber(out, r.RawValue);
    appendKey(out, "value_text");
    QString formatted;
    AppendJsonString(out, RecordValue(r, formatted));
    appendKey(out, "unit");
    AppendJsonString(out, r.UnitText);
    appendKey(out, "remark");
    AppendJsonString(out, r.Remark);
    appendKey(out, "error");
    AppendJsonString(out, r.ErrorText);
    out += '}';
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
