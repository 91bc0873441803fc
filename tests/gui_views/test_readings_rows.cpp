// The rows of the "Readings" grid, built without a window.
#include "operations/un_readings_rows.h"
#include "readings_fixture.h"

#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_vife.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

QStringList names(const QVector<TReadingRow> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.Name;
    return out;
}

}  // namespace

TEST(ReadingRows, HeaderRowsThenOneRowPerRecord)
{
    const TMeter meter = MakeMeter(2, 0, 3);
    const QVector<TReadingRow> rows = BuildReadingRows(meter);
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(names(rows).mid(0, 6), (QStringList{"Meter ID", "Address", "Manufacturer", "Generation",
                                                  "Measured Medium", "Status"}));
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(rows[i].Number.has_value()) << i;
        EXPECT_EQ(rows[i].ValueType, "Header") << i;
    }
    EXPECT_EQ(rows[0].Value, "12345678");
    EXPECT_EQ(rows[1].Value, "5");
    EXPECT_EQ(rows[2].Value, "KAM");
    EXPECT_EQ(rows[2].Remark, "2C2D hex");
    EXPECT_EQ(rows[3].Value, "26");
    EXPECT_EQ(rows[3].Remark, "1A hex");
    EXPECT_EQ(rows[4].Value, "4");
    EXPECT_EQ(rows[4].Remark, "04 hex");
    for (int k = 0; k < 3; ++k) {
        const TReadingRow &row = rows[6 + k];
        const TCounterResult &record = meter.Readout[k];
        EXPECT_EQ(row.Number, k + 1);
        EXPECT_EQ(row.Name, RecordName(record));
        EXPECT_EQ(row.Value, RecordValueText(record).Value);
        EXPECT_EQ(row.Unit, "kWh");
        EXPECT_EQ(row.ValueType, FunctionText(record.FunctionField));
        EXPECT_EQ(row.Tariff, record.Tariff);
        EXPECT_EQ(row.StorageNumber, record.StorageNumber);
        EXPECT_EQ(row.Device, record.SubUnit);
        EXPECT_TRUE(row.Details.isEmpty());
    }
}

TEST(ReadingRows, MeterWithoutRecordsGivesNoRows)
{
    EXPECT_TRUE(BuildReadingRows(MakeMeter(2, 0x14, 0)).isEmpty());
}

TEST(ReadingRows, StatusBitsAsDetailRows)
{
    const QVector<TReadingRow> rows = BuildReadingRows(MakeMeter(2, 0x14, 1));
    const TReadingRow &status = rows[kReadingStatusRow];
    EXPECT_EQ(status.Value, "20");
    EXPECT_EQ(status.Remark, "14 hex");
    EXPECT_TRUE(IsHighlightedReading(status));
    const QStringList infos = {"---", "---", "Power low", "Permanent error", "Temporary error",
                               "Specific to manufacturer", "Specific to manufacturer", "Specific to manufacturer"};
    ASSERT_EQ(status.Details.size(), 8);
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = bit == 2 || bit == 4;
        EXPECT_EQ(status.Details[bit].Value, QStringLiteral("Bit %1 = %2").arg(bit).arg(set ? 1 : 0));
        EXPECT_EQ(status.Details[bit].Info, infos[bit]);
        EXPECT_EQ(IsHighlightedDetail(status.Details[bit]), set) << bit;
    }
    // Other rows are never highlighted.
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(IsHighlightedReading(rows[i]), i == kReadingStatusRow) << i;
}

TEST(ReadingRows, StatusHighlightFollowsTheValue)
{
    TReadingRow row = BuildReadingRows(MakeMeter(2, 0, 1))[kReadingStatusRow];
    struct {
        const char *value;
        bool highlighted;
    } cases[] = {{"0", false}, {" 0 ", false}, {"", false}, {"  ", false}, {"1", true}, {"20", true}};
    for (const auto &c : cases) {
        row.Value = QString::fromLatin1(c.value);
        EXPECT_EQ(IsHighlightedReading(row), c.highlighted) << c.value;
    }
}

TEST(ReadingRows, TavikC0HasNoAddressStatusOrBits)
{
    const QVector<TReadingRow> rows = BuildReadingRows(MakeMeter(17, 0x14, 2));
    EXPECT_EQ(rows[1].Value, "");
    EXPECT_EQ(rows[kReadingStatusRow].Value, "");
    EXPECT_TRUE(rows[kReadingStatusRow].Details.isEmpty());
    EXPECT_FALSE(IsHighlightedReading(rows[kReadingStatusRow]));
}

TEST(ReadingRows, FixedStructureLeavesIdentificationAndRecordFieldsEmpty)
{
    const QVector<TReadingRow> rows = BuildReadingRows(MakeMeter(1, 0, 3, true));
    for (int i : {2, 3, 4}) {
        EXPECT_EQ(rows[i].Value, "") << i;
        EXPECT_EQ(rows[i].Remark, "") << i;
    }
    EXPECT_EQ(rows[0].Value, "12345678");
    for (int i = 6; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Tariff, 0);
        EXPECT_EQ(rows[i].StorageNumber, 0);
        EXPECT_EQ(rows[i].Device, 0);
    }
}

TEST(ReadingRows, ErrorFlagsOfPulseModules)
{
    struct {
        uint8_t type;
        double raw;
        QStringList expected;  // "value info" per detail row
    } cases[] = {
        {16, 0x8001, {"00000001 Alarm_Return_Flow", "00008000 Error_Hardware"}},
        {15, 0x0A00, {"00000200 Status_NoInit", "00000800 Alarm_Magnet"}},
        {18, 0x10000 + 0x4, {"00000004 Alarm_Break_Flow"}},  // only the low 16 bits count
        {19, 0x8001, {"00000001 Alarm_Return_Flow", "00008000 Error_Hardware"}},
        {16, 0, {}},
        {16, std::nan(""), {}},  // a record that did not decode
        {2, 0x8001, {}},         // not a module type
        {17, 0x8001, {}},
    };
    for (const auto &c : cases) {
        TMeter meter = MakeMeter(c.type, 0, 1);
        meter.Readout.append(MakeErrorFlags(c.raw));
        const QVector<TReadingRow> rows = BuildReadingRows(meter);
        ASSERT_EQ(rows.size(), 8);
        QStringList got;
        for (const auto &d : rows[7].Details)
            got << d.Value + " " + d.Info;
        EXPECT_EQ(got, c.expected) << int(c.type) << " " << c.raw;
        EXPECT_TRUE(rows[6].Details.isEmpty());
    }
}

TEST(ReadingRows, FindRowByNameAndOccurrence)
{
    TMeter meter = MakeMeter(2, 0, 0);
    meter.Readout.append(MakeRecord(0, "1", "kWh"));
    meter.Readout.append(MakeRecord(1, "2", "m3"));
    meter.Readout.append(MakeRecord(0, "3", "kWh"));
    const QVector<TReadingRow> rows = BuildReadingRows(meter);
    const QString energy = rows[6].Name;
    EXPECT_EQ(FindReadingRow(rows, energy, 1), 6);
    EXPECT_EQ(FindReadingRow(rows, energy, 2), 8);
    EXPECT_EQ(FindReadingRow(rows, energy, 3), -1);
    EXPECT_EQ(FindReadingRow(rows, energy, 0), -1);
    EXPECT_EQ(FindReadingRow(rows, "Address", 1), 1);
    EXPECT_EQ(FindReadingRow(rows, "No such name", 1), -1);
}

TEST(ReadingRows, ReportedMeterIdIsShownInHexadecimal)
{
    EXPECT_EQ(ReportedReadingText("Meter ID", "305419896"), "12345678");
    EXPECT_EQ(ReportedReadingText("Meter ID", "255"), "FF");
    EXPECT_EQ(ReportedReadingText("Meter ID", "abc"), "abc");
    EXPECT_EQ(ReportedReadingText("Address", "17"), "17");
}

// In another interface language the rows show translated names; a report
// still finds its row by the untranslated one.
TEST(ReadingRows, ReportsFindRecordRowsByTheirUntranslatedName)
{
    class TPrefixTranslator : public QTranslator {
    public:
        bool isEmpty() const override { return false; }
        QString translate(const char *context, const char *source, const char *, int) const override
        {
            return qstrcmp(context, "un_mbus_vife") == 0 ? QStringLiteral("xx ") + QString::fromUtf8(source) : QString();
        }
    } translator;
    QCoreApplication::installTranslator(&translator);
    TMeter meter = MakeMeter(1, 0, 0);
    meter.Readout.append(MakeRecord(1, "2", "kWh"));
    meter.Readout.append(MakeRecord(20, "5", ""));  // the bus address
    TCounterResult baud = MakeRecord(21, "2400", "");
    baud.ExtensionText = 21;                        // "Baudrate [Baud]"
    meter.Readout.append(baud);
    const QVector<TReadingRow> rows = BuildReadingRows(meter);
    QCoreApplication::removeTranslator(&translator);

    ASSERT_EQ(rows.size(), kReadingHeaderRows + 3);
    EXPECT_EQ(rows[7].Name, QStringLiteral("xx Bus Address"));
    EXPECT_EQ(rows[7].Key, QStringLiteral("Bus Address"));
    EXPECT_EQ(FindReadingRow(rows, QStringLiteral("Bus Address"), 1), 7);
    EXPECT_EQ(FindReadingRow(rows, QStringLiteral("xx Bus Address"), 1), 7);
    EXPECT_EQ(FindReadingRow(rows, QStringLiteral("Baudrate [Baud]"), 1), 8);
    EXPECT_EQ(FindReadingRow(rows, QStringLiteral("Energy"), 1), 6);
}
