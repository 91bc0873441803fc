// The "Readings" model's cells as the exports take them: readings and counts
// as numbers with the digits shown, dates and times as dates, codes, texts,
// failed records and the header rows (the hexadecimal meter ID among them)
// as texts; a reported value keeps a number a number and turns a date into
// text.

#include "meters/Unit_GridExport.h"
#include "operations/un_readings_model.h"

#include "mbus/un_mbustypes.h"

#include <gtest/gtest.h>

namespace {

TCounterResult record(uint8_t kind, const QString &text, const QString &error = {})
{
    TCounterResult r;
    r.Quantity = 3;
    r.ValueKind = kind;
    r.ValueText = text;
    r.UnitText = QStringLiteral("m3");
    r.ErrorText = error;
    return r;
}

const QDate kDay(2026, 12, 16);

TMeter meterWithRecords()
{
    TMeter meter(0);
    meter.LastAddress = 5;
    meter.SecondaryAddress.Id = 0x12345678;
    meter.SecondaryAddress.ManufacturerText = QStringLiteral("QXA");
    const double day = DateToSerial(kDay);
    meter.Readout = {
        record(0, QStringLiteral("12.345")),
        record(1, QStringLiteral("42")),
        record(2, QStringLiteral("0012")),
        record(4, FloatToText(day)),
        record(5, FloatToText(day + 0.5)),
        record(3, FloatToText(day + 0.25)),
        record(0, QString(), QStringLiteral("Unknown VIF")),
    };
    return meter;
}

int col(TReadingColumn c) { return static_cast<int>(c); }

}  // namespace

TEST(ReadingsExport, ValuesKeepTheirKinds)
{
    TReadingsModel model;
    model.SetRows(BuildReadingRows(meterWithRecords()), TKeepRows::Clear);
    const TExportTable table = ExportTableFromModel(model);
    ASSERT_EQ(table.Columns.size(), col(TReadingColumn::Count));
    EXPECT_EQ(table.Columns[col(TReadingColumn::Value)].Title, "Value");
    ASSERT_EQ(table.Rows.size(), kReadingHeaderRows + 7);

    const int value = col(TReadingColumn::Value);
    auto cellOf = [&](int row) { return table.Rows[row][value]; };
    // Header rows: the meter ID is hexadecimal digits, the others codes; all texts.
    EXPECT_EQ(cellOf(0).Text, "12345678");
    for (int row = 0; row < kReadingHeaderRows; ++row) {
        EXPECT_NE(cellOf(row).Kind, TExportCellKind::Number) << row;
        EXPECT_EQ(table.Rows[row][col(TReadingColumn::Number)].Kind, TExportCellKind::Empty) << row;
    }
    const int first = kReadingHeaderRows;
    EXPECT_EQ(cellOf(first).Kind, TExportCellKind::Number);
    EXPECT_DOUBLE_EQ(cellOf(first).Number, 12.345);
    EXPECT_EQ(cellOf(first).Decimals, 3);
    EXPECT_EQ(cellOf(first + 1).Kind, TExportCellKind::Number);
    EXPECT_EQ(cellOf(first + 2).Kind, TExportCellKind::Text);  // a text record keeps its leading zeros
    EXPECT_EQ(cellOf(first + 2).Text, "0012");
    EXPECT_EQ(cellOf(first + 3).Kind, TExportCellKind::Date);
    EXPECT_EQ(cellOf(first + 3).Date, kDay);
    EXPECT_EQ(cellOf(first + 3).Text, model.index(first + 3, value).data().toString());
    EXPECT_EQ(cellOf(first + 4).Kind, TExportCellKind::DateTime);
    EXPECT_EQ(cellOf(first + 4).Time, QTime(12, 0));
    EXPECT_EQ(cellOf(first + 5).Kind, TExportCellKind::Time);
    EXPECT_EQ(cellOf(first + 5).Time, QTime(6, 0));
    EXPECT_EQ(cellOf(first + 6).Kind, TExportCellKind::Text);
    EXPECT_EQ(cellOf(first + 6).Text, "Unknown VIF");
    // The record number and the other integer columns are numbers.
    EXPECT_EQ(table.Rows[first][col(TReadingColumn::Number)].Kind, TExportCellKind::Number);
    EXPECT_EQ(table.Rows[first][col(TReadingColumn::Tariff)].Kind, TExportCellKind::Number);
}

TEST(ReadingsExport, AReportedValueChangesTheKindWithTheText)
{
    TReadingsModel model;
    model.SetRows(BuildReadingRows(meterWithRecords()), TKeepRows::Clear);
    const int first = kReadingHeaderRows;
    const int value = col(TReadingColumn::Value);
    const struct {
        int row;
        const char *text;
        TExportCellKind kind;
    } cases[] = {
        {first, "4", TExportCellKind::Number},
        {first + 1, "n/a", TExportCellKind::Text},
        {first + 3, "17.12.2026", TExportCellKind::Text},  // a date written as text is no date
        {1, "17", TExportCellKind::Text},                  // the "Address" header row
    };
    for (const auto &c : cases) {
        model.SetValue(c.row, QString::fromUtf8(c.text));
        const TExportCell cell = ExportCellOf(model.index(c.row, value));
        EXPECT_EQ(cell.Text, c.text);
        EXPECT_EQ(cell.Kind, c.kind) << c.text;
    }
    EXPECT_DOUBLE_EQ(ExportCellOf(model.index(first, value)).Number, 4);
}
