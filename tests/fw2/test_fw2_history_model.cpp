// The history grids' models: the daily consumption rows, and the logger
// columns' captions, formats and hidden columns for each meter layout, with
// the error-track columns.

#include "devices/fw2/un_fw2_history_model.h"

#include "meters/Unit_GridExport.h"
#include "meters/Unit_Meter.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Makes US English the default locale as long as the object lives, because the expected texts hold
// digit groups and decimal points such as 1,234.500. The destructor puts the old default back, so
// later tests in the same process are not affected.
struct TLocaleScope {
    // Initialized before the constructor's body runs, so it holds the default that was in force
    // until then.
    QLocale previous;
    TLocaleScope() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~TLocaleScope() { QLocale::setDefault(previous); }
};

// A meter with just the fields that the tests here vary or expect in captions: type, variant, the
// units and the hourly logger settings.
TMeter MeterWith(uint8_t type, uint8_t variant, uint8_t hourlyFlags)
{
    TMeter m(type);
    m.Fw2Variant = variant;
    m.IndexUnit = QStringLiteral("kWh");
    m.Counter1Unit = QStringLiteral("m3");
    m.Counter2Unit = QStringLiteral("-");
    m.LoggerParams.HourlyFlags = hourlyFlags;
    // The highest of the four low flag bits decides the package: 0x09 has bits 0 and 3 and gives
    // 4, 0x02 gives 2, and no bit gives 0.
    m.LoggerParams.HourlyPackage = hourlyFlags & 8 ? 4 : hourlyFlags & 4 ? 3 : hourlyFlags & 2 ? 2 : hourlyFlags & 1 ? 1 : 0;
    return m;
}

// Value columns are counted without the two leading columns, the row number and the date, so value
// column 0 is model column 2. The tests below add the same 2 wherever they address the model
// directly.
QString Header(const TLoggerModel &m, int valueColumn)
{
    return m.headerData(valueColumn + 2, Qt::Horizontal, Qt::DisplayRole).toString();
}

}  // namespace

TEST(DailyConsumptionModel, RowsNumberedFromOneBackwardsInDays)
{
    TLocaleScope locale;
    TDailyConsumptionModel model;
    // The date belongs to the first value and each further row lies one day earlier, so row 2 is 8
    // March.
    model.SetConsumption({DateToSerial(QDate(2026, 3, 10)), {1.5, 2, 1234567.25}}, QStringLiteral("kWh"));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(model.index(2, 0).data().toString(), QStringLiteral("3"));
    // The export role returns a real date and not the text of the cell, so the comparison does not
    // depend on the locale.
    EXPECT_EQ(model.index(0, 1).data(ExportValueRole).toDate(), QDate(2026, 3, 10));
    EXPECT_EQ(model.index(2, 1).data(ExportValueRole).toDate(), QDate(2026, 3, 8));
    EXPECT_EQ(model.index(2, 2).data().toString(), QStringLiteral("1,234,567.250"));
    EXPECT_EQ(model.index(1, 3).data().toString(), QStringLiteral("kWh"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Date"));
}

TEST(LoggerModel, DataLoggerColumns)
{
    TLocaleScope locale;
    TLoggerModel model;
    model.SetLayout(MeterWith(7, 0, 0), 0);
    // The number, the date and 14 value columns; this layout has no error-track columns.
    ASSERT_EQ(model.columnCount(), 2 + 14);
    EXPECT_EQ(Header(model, 0), QStringLiteral("Energy [kWh]"));
    EXPECT_EQ(Header(model, 4), QStringLiteral("Counter 1 [m3]"));
    EXPECT_EQ(Header(model, 13), QStringLiteral("Power Failure Time [h]"));
    TFw2LoggerEntry e;
    e.DateTime = DateTimeToSerial(QDateTime(QDate(2026, 3, 10), QTime(14, 30)));
    e.Energy = 1234.5;
    e.T1 = 65.55;
    e.ErrorMask = 0x1A;
    e.FailureTime = 12345;
    model.Append(e);
    EXPECT_EQ(model.CellText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(model.CellText(0, 2), QStringLiteral("1,234.500"));
    // 65.55 has no exact binary form, so its rounding to one decimal is left to the same formatter
    // and not written out as a literal.
    EXPECT_EQ(model.CellText(0, 2 + 6), QLocale().toString(65.55, 'f', 1));
    // The mask is shown with four lowercase hex digits: 0x1A becomes 0x001a.
    EXPECT_EQ(model.CellText(0, 2 + 11), QStringLiteral("0x001a"));
    EXPECT_EQ(model.CellText(0, 2 + 12), QStringLiteral("12,345"));
    EXPECT_EQ(model.index(0, 1).data(ExportValueRole).toDateTime(), QDateTime(QDate(2026, 3, 10), QTime(14, 30)));
    for (int c = 0; c < model.columnCount(); ++c)
        EXPECT_FALSE(model.IsColumnHidden(c));
}

// One meter layout and what it has to produce. The col fields are the captions of value columns 2,
// 8, 12 and 13, the ones that differ between the layouts; hidden has to be in ascending order
// because the test collects the columns that way.
struct TLayoutCase {
    const char *name;
    uint8_t type, variant, flags;
    int grid;  // 1 hourly, 2 daily
    const char *col02, *col08, *col12, *col13;
    std::vector<int> hidden;  // value columns
};

class LoggerLayouts : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(LoggerLayouts, CaptionsAndHiddenColumns)
{
    const TLayoutCase &c = GetParam();
    TLoggerModel model;
    model.SetLayout(MeterWith(c.type, c.variant, c.flags), c.grid);
    // 18 columns of values and nine error-track pairs of a time and a mask, besides the two
    // leading columns.
    ASSERT_EQ(model.columnCount(), 2 + 36);
    EXPECT_EQ(Header(model, 0), QStringLiteral("Energy [kWh]"));
    EXPECT_EQ(Header(model, 1), QStringLiteral("Volume [m3]"));
    EXPECT_EQ(Header(model, 2), QLatin1String(c.col02));
    EXPECT_EQ(Header(model, 8), QLatin1String(c.col08));
    EXPECT_EQ(Header(model, 12), QLatin1String(c.col12));
    // The caption of a hidden column is not compared. Package1 hides column 13 and leaves its
    // expected text empty.
    if (!model.IsColumnHidden(2 + 13)) {
        EXPECT_EQ(Header(model, 13), QLatin1String(c.col13));
    }
    std::vector<int> hidden;
    for (int i = 0; i < 36; ++i)
        if (model.IsColumnHidden(2 + i))
            hidden.push_back(i);
    // The whole list is compared, so a column hidden by mistake fails just as one shown by mistake
    // does.
    EXPECT_EQ(hidden, c.hidden);
    // The pairs start at value column 18: pair n has its time at 18 + 2(n - 1) and its mask one
    // further, which puts the ninth mask at 35. The first pair's time caption carries the longer
    // text.
    EXPECT_EQ(Header(model, 18), QStringLiteral("01 Error Track DT"));
    EXPECT_EQ(Header(model, 19), QStringLiteral("01 Error Mask"));
    EXPECT_EQ(Header(model, 20), QStringLiteral("02 DT"));
    EXPECT_EQ(Header(model, 35), QStringLiteral("09 Error Mask"));
}

// Type 4 appears twice: with variant 7 it takes the heat meter captions, with variant 6 the
// package captions. The names of the package cases follow from the flags through MeterWith, so
// 0x09 is package 4.
INSTANTIATE_TEST_SUITE_P(
    PerMeter, LoggerLayouts,
    ::testing::Values(
        TLayoutCase{"HeatMeterType2", 2, 2, 0x02, 1, "E Tarrif [kWh]", "T1 [C]", "Power Failure Time [h]", "Error Mask",
                    {14, 15, 16, 17}},
        TLayoutCase{"HeatMeterDailyGrid", 4, 7, 0x01, 2, "E Tarrif [kWh]", "T1 [C]", "Power Failure Time [h]",
                    "Error Mask [-]", {14, 15, 16, 17}},
        TLayoutCase{"Package1", 5, 0, 0x01, 1, "Mass [t]", "Td [K]", "Error Mask", "", {13, 14, 15, 16, 17}},
        TLayoutCase{"Package2", 5, 0, 0x02, 2, "Mass [t]", "Failure Time [h]", "Volume Control [m3]", "Mass Control [t]",
                    {17}},
        TLayoutCase{"Package3", 5, 0, 0x04, 1, "Mass [t]", "Failure Time [h]", "Volume Flow Circuit In [m3/h]",
                    "Volume Flow Circuit Out [m3/h]", {17}},
        TLayoutCase{"Package4ErrorTracking", 4, 7 - 1, 0x09, 1, "Mass [t]", "Failure Time [h]",
                    "Volume Flow Circuit In [m3/h]", "Volume Flow Circuit Out [m3/h]", {17}},
        TLayoutCase{"Package0", 5, 0, 0x00, 1, "Mass [t]", "", "", "", {17}}),
    [](const auto &info) { return std::string(info.param.name); });

// The entry holds nine pairs, but the heat meter layout fills the columns of the first eight and
// leaves the ninth pair's empty.
TEST(LoggerModel, ErrorTrackColumnsOfAHeatMeter)
{
    TLocaleScope locale;
    TLoggerModel model;
    model.SetLayout(MeterWith(2, 2, 0x09), 1);
    TFw2LoggerEntry e;
    // Each pair gets its own day and its own number as the mask, so a cell tells which pair it
    // came from: 0x0008 in column 33 is the eighth.
    for (int j = 0; j < 9; ++j)
        e.ErrorTrack[size_t(j)] = {DateTimeToSerial(QDateTime(QDate(2026, 3, 1 + j), QTime(1, 0))), uint16_t(j + 1)};
    model.Append(e);
    TFw2LoggerEntry plain;
    plain.ErrorTrack[1] = e.ErrorTrack[1];  // no first pair: no error-track values
    model.Append(plain);
    for (int col = 18; col <= 33; ++col)
        EXPECT_FALSE(model.CellText(0, 2 + col).isEmpty()) << col;
    EXPECT_EQ(model.CellText(0, 2 + 19), QStringLiteral("0x0001"));
    EXPECT_EQ(model.CellText(0, 2 + 33), QStringLiteral("0x0008"));
    EXPECT_TRUE(model.CellText(0, 2 + 34).isEmpty());
    EXPECT_TRUE(model.CellText(0, 2 + 35).isEmpty());
    // The second row has a valid second pair, yet all its cells stay empty because the first pair
    // decides whether the track is shown.
    for (int col = 18; col <= 35; ++col)
        EXPECT_TRUE(model.CellText(1, 2 + col).isEmpty()) << col;
    // A package layout shows the ninth pair too.
    model.SetLayout(MeterWith(5, 0, 0x02), 1);
    model.Append(e);
    // Row 0 is the same entry as before; the different layout alone makes the ninth pair appear.
    EXPECT_EQ(model.CellText(0, 2 + 35), QStringLiteral("0x0009"));
    // The error mask exports as its text, the values as numbers.
    EXPECT_EQ(model.index(0, 2 + 35).data(ExportValueRole).toString(), QStringLiteral("0x0009"));
}
