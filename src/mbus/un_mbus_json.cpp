#include "mbus/un_mbus_json.h"

#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_vife.h"

#include <charconv>
#include <cmath>

namespace {

void appendInt(QByteArray &out, qint64 value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr - buf);
}

void appendKey(QByteArray &out, const char *key, bool first = false)
{
    if (!first)
        out.append(',');
    out.append('"').append(key).append("\":");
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

void AppendJsonString(QByteArray &out, const QString &text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.append('"');
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u < 0x20 || u == '"' || u == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        for (const QChar c : text)
            out.append(char(c.unicode()));
    } else {
        const QByteArray utf8 = text.toUtf8();
        for (const char ch : utf8) {
            const auto b = uint8_t(ch);
            if (b == '"' || b == '\\') {
                out.append('\\').append(char(b));
            } else if (b < 0x20) {
                switch (b) {
                case '\n': out.append("\\n"); break;
                case '\r': out.append("\\r"); break;
                case '\t': out.append("\\t"); break;
                default:
                    out.append("\\u00").append(kHex[b >> 4]).append(kHex[b & 0x0F]);
                }
            } else {
                out.append(char(b));
            }
        }
    }
    out.append('"');
}

void AppendJsonNumber(QByteArray &out, double value)
{
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr - buf);
}

void AppendHeaderJson(QByteArray &out, const TTelegramHeader &header)
{
    char id[16];
    std::snprintf(id, sizeof id, "%08X", unsigned(header.Id));
    out.append("{\"id\":\"").append(id).append('"');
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
    out.append('}');
}

void AppendRecordJson(QByteArray &out, const TCounterResult &r, qsizetype index)
{
    out.append('{');
    appendKey(out, "index", true);
    appendInt(out, index);
    appendKey(out, "dib");
    out.append('"').append(r.DIB.toHex().toUpper()).append('"');
    appendKey(out, "vib");
    out.append('"').append(r.VIB.toHex().toUpper()).append('"');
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
            out.append("null");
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
    out.append('}');
}

void AppendTelegramJson(QByteArray &out, const TDecodedTelegram &t)
{
    out.append('{');
    appendKey(out, "address", true);
    if (t.FrameValid)
        appendInt(out, t.Frame.Address);
    else
        out.append("null");
    appendKey(out, "ci");
    if (t.FrameValid)
        appendInt(out, t.Frame.CI);
    else
        out.append("null");
    appendKey(out, "fixed");
    out.append(t.FrameValid && t.Frame.FixedStructure ? "true" : "false");
    appendKey(out, "mode2");
    out.append(t.FrameValid && t.Frame.Mode2 ? "true" : "false");
    appendKey(out, "more_records_follow");
    out.append(t.MoreRecordsFollow ? "true" : "false");
    appendKey(out, "header");
    if (t.HeaderValid)
        AppendHeaderJson(out, t.Header);
    else
        out.append("null");
    appendKey(out, "records");
    out.append('[');
    for (qsizetype i = 0; i < t.Records.size(); ++i) {
        if (i)
            out.append(',');
        AppendRecordJson(out, t.Records.at(i), i);
    }
    out.append(']');
    appendKey(out, "error");
    if (t.Error.isEmpty())
        out.append("null");
    else
        AppendJsonString(out, t.Error);
    out.append('}');
}

QByteArray TelegramsJson(const QList<TDecodedTelegram> &telegrams)
{
    QByteArray out;
    out.reserve(4096 * telegrams.size());
    out.append("{\"telegrams\":[");
    for (qsizetype i = 0; i < telegrams.size(); ++i) {
        if (i)
            out.append(',');
        AppendTelegramJson(out, telegrams.at(i));
    }
    out.append("]}\n");
    return out;
}
