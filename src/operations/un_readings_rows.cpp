#include "operations/un_readings_rows.h"

#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_vife.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_readings_rows {
    Q_DECLARE_TR_FUNCTIONS(un_readings_rows)
};

// The header rows in grid order.
constexpr std::array<const char *, kReadingHeaderRows> kHeaderNames = {
    QT_TRANSLATE_NOOP("un_readings_rows", "Meter ID"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Address"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Manufacturer"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Generation"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Measured Medium"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Status"),
};

// Meaning of the bits of the status byte (EN 13757-3).
constexpr std::array<const char *, 8> kStatusBitTexts = {
    QT_TRANSLATE_NOOP("un_readings_rows", "---"),
    QT_TRANSLATE_NOOP("un_readings_rows", "---"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Power low"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Permanent error"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Temporary error"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Specific to manufacturer"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Specific to manufacturer"),
    QT_TRANSLATE_NOOP("un_readings_rows", "Specific to manufacturer"),
};

// Error flags of the pulse-interface modules, by bit. They are the firmware's
// own flag names and stay as they are in every language.
constexpr std::array<const char *, 16> kModuleErrorFlags = {
    "Alarm_Return_Flow", "Alarm_Leak_Flow",  "Alarm_Break_Flow", "Alarm_System_Halt",
    "Alarm_Remove",      "Alarm_Low_Power",  "Alarm_Warm_Boot",  "Alarm_Firmware",
    "Status_Operator",   "Status_NoInit",    "Status_Admin",     "Alarm_Magnet",
    "Error_Tamper_Coil", "Error_Pickup_Coil", "Error_Storage",   "Error_Hardware",
};

// The module types whose "Error flags (binary)" record is split into flags:
// Tavik-Lume (2008), Tavik-Lume (2011), Quenby-M V2, Quenby-M V2.1.
constexpr std::array<uint8_t, 4> kErrorFlagTypes = {15, 16, 18, 19};
// The Tavik-C0 service device reports neither an address nor a status byte.
constexpr uint8_t kTypeTavikC0 = 17;
// Quantity code of a record named by its extension text, and the extension
// text "Error flags (binary)".
constexpr uint8_t kQuantityExtension = 21;
constexpr int32_t kExtensionErrorFlags = 17;

QString hexText(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString hexRemark(unsigned value, int digits) { return hexText(value, digits) + QStringLiteral(" hex"); }

TReadingRow headerRow(int index, const QString &value, const QString &remark)
{
    TReadingRow row;
    row.Key = QString::fromLatin1(kHeaderNames[static_cast<size_t>(index)]);
    row.Name = un_readings_rows::tr(kHeaderNames[static_cast<size_t>(index)]);
    row.Value = value;
    row.Remark = remark;
    row.ValueType = un_readings_rows::tr("Header");
    return row;
}

// The number, date or time behind a record's shown value: numbers and counts
// as the grid shows them (read back from that text, so the export keeps
// exactly the digits shown), dates and times from their day number. Records
// that failed to decode, texts and codes have none.
QVariant typedValue(const TCounterResult &record, const QString &shown)
{
    if (!record.ErrorText.isEmpty())
        return {};
    double number = 0;
    switch (record.ValueKind) {
    case 0:
    case 1:
        return TextToFloat(shown, number) ? QVariant(number) : QVariant();
    case 3:
    case 4:
    case 5: {
        if (!TextToFloat(record.ValueText, number))
            return {};
        const QDate date = SerialToDate(number);
        if (!date.isValid())
            return {};
        if (record.ValueKind == 3)
            return SerialToTime(number);
        if (record.ValueKind == 4)
            return date;
        return QDateTime(date, SerialToTime(number));
    }
    default:
        return {};
    }
}

}  // namespace

void SetReadingValue(TReadingRow &row, const QString &value)
{
    double number = 0;
    const bool numeric = row.TypedValue.typeId() == QMetaType::Double && TextToFloat(value, number);
    row.Value = value;
    row.TypedValue = numeric ? QVariant(number) : QVariant();
}

QString ReadingHeaderName(int headerRow)
{
    if (headerRow < 0 || headerRow >= kReadingHeaderRows)
        return {};
    return un_readings_rows::tr(kHeaderNames[static_cast<size_t>(headerRow)]);
}

QVector<TReadingDetail> ErrorFlagDetails(uint8_t meterType, const TCounterResult &record)
{
    QVector<TReadingDetail> details;
    if (std::find(kErrorFlagTypes.begin(), kErrorFlagTypes.end(), meterType) == kErrorFlagTypes.end())
        return details;
    if (record.Quantity != kQuantityExtension || record.ExtensionText != kExtensionErrorFlags)
        return details;
    // A record that failed to decode has no raw value; a huge one has no
    // meaningful low bits. Neither gives flags.
    if (!std::isfinite(record.RawValue) || std::fabs(record.RawValue) >= 9.0e18 || record.RawValue == 0)
        return details;
    const auto bits = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(record.RawValue)) & 0xFFFF);
    for (unsigned bit = 0; bit < kModuleErrorFlags.size(); ++bit) {
        if (bits & (1u << bit))
            details.append({hexText(1u << bit, 8), QString::fromLatin1(kModuleErrorFlags[bit])});
    }
    return details;
}

QVector<TReadingRow> BuildReadingRows(const TMeter &meter)
{
    QVector<TReadingRow> rows;
    if (meter.Readout.isEmpty())
        return rows;
    const TTelegramHeader &id = meter.SecondaryAddress;
    const bool fixed = meter.FixedStructure;
    const bool tavikC0 = meter.MeterType == kTypeTavikC0;
    rows.reserve(kReadingHeaderRows + meter.Readout.size());

    rows.append(headerRow(0, QString::number(id.Id, 16).toUpper(), {}));
    rows.append(headerRow(1, tavikC0 ? QString() : QString::number(meter.LastAddress), {}));
    rows.append(headerRow(2, fixed ? QString() : id.ManufacturerText, fixed ? QString() : hexRemark(id.Manufacturer, 4)));
    rows.append(headerRow(3, fixed ? QString() : QString::number(id.Version), fixed ? QString() : hexRemark(id.Version, 2)));
    rows.append(headerRow(4, fixed ? QString() : QString::number(id.Medium), fixed ? QString() : hexRemark(id.Medium, 2)));
    TReadingRow status = headerRow(5, tavikC0 ? QString() : QString::number(id.Status), hexRemark(id.Status, 2));
    if (!tavikC0) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool set = (id.Status >> bit) & 1;
            status.Details.append({QStringLiteral("Bit %1 = %2").arg(bit).arg(set ? 1 : 0),
                                   un_readings_rows::tr(kStatusBitTexts[static_cast<size_t>(bit)])});
        }
    }
    rows.append(std::move(status));

    for (qsizetype k = 0; k < meter.Readout.size(); ++k) {
        const TCounterResult &record = meter.Readout.at(k);
        const TRecordValue value = RecordValueText(record);
        TReadingRow row;
        row.Number = static_cast<int>(k + 1);
        row.Name = RecordName(record);
        row.Key = RecordKey(record);
        row.Remark = record.Remark;
        row.Value = value.Value;
        row.TypedValue = typedValue(record, row.Value);
        row.Unit = value.Unit;
        row.ValueType = FunctionText(record.FunctionField);
        row.Tariff = fixed ? 0 : record.Tariff;
        row.StorageNumber = fixed ? 0 : record.StorageNumber;
        row.Device = fixed ? 0 : record.SubUnit;
        row.Details = ErrorFlagDetails(meter.MeterType, record);
        rows.append(std::move(row));
    }
    return rows;
}

bool IsHighlightedReading(const TReadingRow &row)
{
    if (row.Name != ReadingHeaderName(kReadingStatusRow))
        return false;
    const QString value = row.Value.trimmed();
    return !value.isEmpty() && value != QLatin1String("0");
}

bool IsHighlightedDetail(const TReadingDetail &detail) { return detail.Value.contains(QLatin1String(" = 1")); }

QString ReportedReadingText(const QString &name, const QString &value)
{
    if (name != QLatin1String(kHeaderNames[0]) && name != ReadingHeaderName(0))
        return value;
    bool ok = false;
    const qlonglong number = value.trimmed().toLongLong(&ok);
    if (!ok)
        return value;
    return QString::number(static_cast<qulonglong>(number), 16).toUpper();
}

int FindReadingRow(const QVector<TReadingRow> &rows, const QString &name, int occurrence)
{
    if (occurrence < 1)
        return -1;
    int seen = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TReadingRow &row = rows.at(i);
        if (row.Name == name || (!row.Key.isEmpty() && row.Key == name)) {
            if (++seen == occurrence)
                return static_cast<int>(i);
        }
    }
    return -1;
}
