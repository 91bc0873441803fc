#include "mbus/un_mbus_json.h"

#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_vife.h"

#include <charconv>
#include <cmath>

namespace {

void appendInt(std::string &out, qint64 value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, size_t(res.ptr - buf));
}

// ,"key": (without the comma for the first key of an object)
template <size_t N>
void appendKey(std::string &out, const char (&key)[N], bool first = false)
{
    if (!first)
        out += ',';
    out += '"';
    out.append(key, N - 1);
    out += "\":";
}

void appendHex(std::string &out, const QByteArray &bytes)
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

// The ISO 8601 text of a time, date or date-time record (value kinds 3 to 5).
QString isoText(int kind, double serial)
{
    const QDate date = SerialToDate(serial);
    if (!date.isValid())
        return {};
    const QTime time = SerialToTime(serial);
    switch (kind) {
    case 3:
        return time.toString(Qt::ISODate);
    case 4:
        return date.toString(Qt::ISODate);
    default:
        return date.toString(Qt::ISODate) + QLatin1Char('T') + time.toString(Qt::ISODate);
    }
}

}  // namespace

void AppendJsonString(std::string &out, const QString &text)
{
    static constexpr char kHex[] = "0123456789abcdef";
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
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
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
    out += '"';
}

void AppendJsonNumber(std::string &out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, size_t(res.ptr - buf));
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
    appendHex(out, r.DIB);
    appendKey(out, "vib");
    appendHex(out, r.VIB);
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
        const QString iso = std::isfinite(serial) ? isoText(r.ValueKind, serial) : QString();
        if (iso.isEmpty())
            out += "null";
        else
            AppendJsonString(out, iso);
    }
    appendKey(out, "raw_value");
    AppendJsonNumber(out, r.RawValue);
    appendKey(out, "value_text");
    AppendJsonString(out, RecordValueText(r).Value);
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
