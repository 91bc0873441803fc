#include "mbus/un_mbus_display_utils.h"

#include "mbus/un_mbus_vife.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("un_mbus_display_utils", text); }

constexpr const char *kDataTypeNames[16] = {"NO DATA", "INT-8",  "INT-16",    "INT-24", "INT-32",   "REAL-32",
                                            "INT-48",  "INT-64", "SELECTION", "BCD-2",  "BCD-4",    "BCD-6",
                                            "BCD-8",   "VARIABLE", "BCD-12",  "SPECIAL"};

// Blanks appended on the right up to width; a longer text stays whole.
QString padded(const QString &text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }

QString label(const char *text, const char *separator = ": ")
{
    return padded(tr(text) + QLatin1String(separator), 25);
}

QString hex2(int value) { return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

// "%.2d": at least two digits.
QString twoDigits(qint64 value)
{
    return value < 0 ? QStringLiteral("-%1").arg(-value, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The locale's long time format without its time-zone part: the times of a
// meter carry no zone, and showing the PC's would be wrong.
QString longTimeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

}  // namespace

QString DataTypeName(int dataField)
{
    return QLatin1String(kDataTypeNames[dataField & 0x0F]);
}

QString RecordName(const TCounterResult &record)
{
    return record.Quantity == 21 ? ExtensionTextOf(record.ExtensionText) : QuantityText(record.Quantity);
}

TRecordValue RecordValueText(const TCounterResult &record)
{
    if (!record.ErrorText.isEmpty())
        return {record.ErrorText, QString()};
    if (record.ValueKind >= 3 && record.ValueKind <= 5) {
        double serial = 0;
        const QDate date = TextToFloat(record.ValueText, serial) ? SerialToDate(serial) : QDate();
        if (!date.isValid())
            return {record.ValueText, QString()};
        const QTime time = SerialToTime(serial);
        const QLocale locale;
        switch (record.ValueKind) {
        case 3:
            return {locale.toString(time, longTimeFormat(locale)), QString()};
        case 4:
            return {locale.toString(date, QLocale::ShortFormat), QString()};
        default: {
            QString text = locale.toString(date, QLocale::ShortFormat);
            if (time != QTime(0, 0))
                text += QLatin1Char(' ') + locale.toString(time, longTimeFormat(locale));
            return {text, QString()};
        }
        }
    }
    return {record.ValueText, record.UnitText};
}

QString FindRecordValue(const TCounterList &list, const QString &name, int n)
{
    int seen = 0;
    for (const auto &r : list) {
        if (RecordName(r) != name || ++seen != n)
            continue;
        const TRecordValue v = RecordValueText(r);
        return v.Unit.isEmpty() ? v.Value : v.Value + QLatin1Char(' ') + v.Unit;
    }
    return QString();
}

QStringList HeaderDumpLines(const TTelegramHeader &header, TDataStructure structure, int address)
{
    QStringList lines;
    lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Meter ID")) +
                 QStringLiteral("%1").arg(header.Id, 8, 16, QLatin1Char('0')).toUpper();
    if (address != 254)
        lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Primary m-bus address")) + hex2(address) +
                     QStringLiteral(" hex = ") + QString::number(address);
    if (structure == TDataStructure::Variable) {
        lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Manufacturer")) +
                     QStringLiteral("%1").arg(header.Manufacturer, 4, 16, QLatin1Char('0')).toUpper() +
                     QStringLiteral(" hex = ") + header.ManufacturerText;
        lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Generation")) + hex2(header.Version) +
                     QStringLiteral(" hex");
        lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Measured Medium"), ":") + hex2(header.Medium) +
                     QStringLiteral(" hex = ") + MediumText(header.Medium);
    }
    lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Status")) + hex2(header.Status) + QStringLiteral(" hex");
    return lines;
}

QStringList RecordDumpLines(const TCounterList &list, TDataStructure structure, qsizetype from, TDumpHeading heading)
{
    QStringList lines;
    if (heading == TDumpHeading::With)
        lines << tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Counters")) + QStringLiteral(": ");
    const QString device = tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Device #")) + QStringLiteral(": ");
    const QString tariff = tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Tariff #")) + QStringLiteral(": ");
    const QString storage = tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Storage #")) + QStringLiteral(": ");
    const QString medium = tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Measured Medium")) + QStringLiteral(": ");
    for (qsizetype i = qMax<qsizetype>(from, 0); i < list.size(); ++i) {
        const TCounterResult &r = list.at(i);
        QString fields = QStringLiteral("%1:").arg(i + 1, 3, 10, QLatin1Char('0'));
        if (structure == TDataStructure::Variable) {
            fields += padded(QStringLiteral("DIB = ") + BytesToHex(r.DIB), 15) + padded(DataTypeName(r.DataField), 11) +
                      padded(FunctionText(r.FunctionField), 25) + padded(QStringLiteral("VIB = ") + BytesToHex(r.VIB), 25) +
                      padded(device + twoDigits(r.SubUnit), 15) + padded(tariff + twoDigits(r.Tariff), 15) +
                      padded(storage + twoDigits(r.StorageNumber), 15);
        } else {
            fields += padded(DataTypeName(r.DataField), 11) + padded(FunctionText(r.FunctionField), 25) + medium +
                      MediumText(r.Medium);
        }
        lines << fields;
        const TRecordValue v = RecordValueText(r);
        QString value = QStringLiteral("  ") + RecordName(r) + QStringLiteral(" = ") + v.Value;
        if (!v.Unit.isEmpty())
            value += QStringLiteral(" [") + v.Unit + QLatin1Char(']');
        if (!r.Remark.isEmpty())
            value += QStringLiteral(" (") + r.Remark + QLatin1Char(')');
        lines << value;
    }
    return lines;
}

QString BytesToHex(const QByteArray &bytes)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString out(bytes.size() * 2, Qt::Uninitialized);
    QChar *p = out.data();
    for (const char c : bytes) {
        const auto b = uint8_t(c);
        *p++ = QChar(kDigits[b >> 4]);
        *p++ = QChar(kDigits[b & 0x0F]);
    }
    return out;
}

bool HexToBytes(QStringView text, QByteArray &bytes)
{
    bytes.clear();
    bytes.reserve(text.size() / 2);
    int high = -1;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int nibble;
        if (u >= u'0' && u <= u'9')
            nibble = u - u'0';
        else if (u >= u'a' && u <= u'f')
            nibble = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            nibble = u - u'A' + 10;
        else if (c.isSpace() && high < 0)
            continue;
        else
            return false;
        if (high < 0) {
            high = nibble;
        } else {
            bytes.append(char((high << 4) | nibble));
            high = -1;
        }
    }
    return high < 0;
}
