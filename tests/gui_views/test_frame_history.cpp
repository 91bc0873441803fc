// The history views of the result panel under the offscreen platform: the
// daily consumption grid newest first with its footer, the chart's bars from
// a known ring, the logger grids' columns and hidden columns per meter, the
// grid left alone when shown again, and the dialogs of the logger commands.
#include "devices/fw2/Dialog_Logger_Read.h"
#include "devices/fw2/un_fw2_history_model.h"
#include "meters/Unit_Meter.h"
#include "ui/Frame_History.h"
#include "ui/Frame_Results.h"
#include "ui/view_month_groups.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QCheckBox>
#include <QLegend>
#include <QRadioButton>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TMeter MeterWithHistory()
{
    TMeter m(5);
    m.Address = 5;
    m.IndexUnit = QStringLiteral("MWh");
    m.DailyConsumption = {DateToSerial(QDate(2026, 3, 10)), {3, 2, 1}};
    m.LoggerParams.HourlyFlags = 0x01;
    m.LoggerParams.HourlyPackage = 1;
    for (int i = 0; i < 4; ++i) {
        TFw2LoggerEntry e;
        e.DateTime = DateTimeToSerial(QDateTime(QDate(2026, 3, 10), QTime(10 - i, 0)));
        e.Energy = 100 - i;
        m.Loggers[1].Values.append(e);
    }
    return m;
}

// The cells of a column, the month groups' rows left out.
QStringList Column(QTableView *view, int column)
{
    const auto *groups = qobject_cast<const TMonthGroupProxy *>(view->model());
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (!groups || !groups->IsGroupRow(r))
            out << view->model()->index(r, column).data().toString();
    return out;
}

// The rows as the grid lists them: a month group as "[caption]", a day as its "#".
QStringList Rows(QTableView *view)
{
    const auto *groups = qobject_cast<const TMonthGroupProxy *>(view->model());
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QModelIndex first = view->model()->index(r, 0);
        out << (groups && groups->IsGroupRow(r) ? QLatin1Char('[') + first.data(Qt::ToolTipRole).toString() + QLatin1Char(']')
                                                : first.data().toString());
    }
    return out;
}

}  // namespace

TEST(FrameHistory, DailyConsumptionNewestFirstWithFooterAndFilter)
{
    TFrameResults frame;
    const TMeter meter = MeterWithHistory();
    frame.ShowDailyConsumption(meter);
    EXPECT_EQ(frame.ActiveTab(), TResultTab::DailyConsumption);
    EXPECT_TRUE(frame.IsTabVisible(TResultTab::DailyConsumptionChart));
    EXPECT_TRUE(frame.IsTabVisible(TResultTab::HourlyLogger));
    EXPECT_FALSE(frame.IsTabVisible(TResultTab::DataLogger));
    QTableView *grid = frame.ResultGrid(TResultTab::DailyConsumption);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(Column(grid, 0), (QStringList{"1", "2", "3"})) << "counted from 1, as the loggers";
    EXPECT_EQ(Column(grid, 3), (QStringList{"MWh", "MWh", "MWh"}));
    THistoryGrid *h = frame.HistoryGrid(TResultTab::DailyConsumption);
    EXPECT_EQ(h->FooterText(), QStringLiteral("Count: 3"));
    // Sorting by value, then filtering.
    grid->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(Column(grid, 0), (QStringList{"3", "2", "1"}));
    h->FilterEdit()->setText(QStringLiteral("3.000"));
    EXPECT_EQ(h->FooterText(), QStringLiteral("Count: 1"));
}

TEST(FrameHistory, DailyConsumptionGroupedByMonthNewestFirst)
{
    QLocale::setDefault(QLocale::c());
    TFrameResults frame;
    TMeter meter = MeterWithHistory();
    // 2 March back to 26 February 2026, and one day of January after a gap.
    meter.DailyConsumption = {DateToSerial(QDate(2026, 3, 2)), {1, 2, 3, 4, 5}};
    for (int i = 5; i < 33; ++i)
        meter.DailyConsumption.Values.append(0.5);
    frame.ShowDailyConsumption(meter);
    QTableView *grid = frame.ResultGrid(TResultTab::DailyConsumption);
    THistoryGrid *h = frame.HistoryGrid(TResultTab::DailyConsumption);
    ASSERT_NE(h->Groups(), nullptr);
    const QStringList rows = Rows(grid);
    ASSERT_EQ(rows.size(), 33 + 3);
    EXPECT_EQ(rows.mid(0, 4), (QStringList{"[Date: March 2026 (2)]", "1", "2", "[Date: February 2026 (28)]"}));
    EXPECT_EQ(rows.at(4), QStringLiteral("3"));
    EXPECT_EQ(rows.at(32), QStringLiteral("[Date: January 2026 (3)]"));
    EXPECT_EQ(h->FooterText(), QStringLiteral("Count: 33")) << "the footer counts days, not groups";
    // A group row spans the grid and shows whether its days are shown.
    EXPECT_EQ(grid->columnSpan(0, 0), grid->model()->columnCount());
    EXPECT_EQ(grid->model()->headerData(TDailyConsumptionModel::Value, Qt::Horizontal).toString(), QStringLiteral("Value"));
    EXPECT_TRUE(h->Groups()->IsExpanded(0));
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("Date: March 2026 (2)"));

    // Sorting by value sorts inside each month; the newest month stays first.
    grid->sortByColumn(TDailyConsumptionModel::Value, Qt::DescendingOrder);
    EXPECT_EQ(Rows(grid).mid(0, 3), (QStringList{"[Date: March 2026 (2)]", "2", "1"}));
    // Sorting by date ascending puts the oldest month first.
    grid->sortByColumn(TDailyConsumptionModel::Date, Qt::AscendingOrder);
    EXPECT_EQ(Rows(grid).mid(0, 2), (QStringList{"[Date: January 2026 (3)]", "33"}));
    grid->sortByColumn(TDailyConsumptionModel::Date, Qt::DescendingOrder);

    // Enter on a month collapses it, again expands it; the filter keeps only
    // the months with a day that passes.
    const int rowsBefore = grid->model()->rowCount();
    emit grid->activated(grid->model()->index(3, 0));
    EXPECT_EQ(grid->model()->rowCount(), rowsBefore - 28);
    EXPECT_FALSE(h->Groups()->IsExpanded(3));
    EXPECT_EQ(grid->currentIndex().row(), 3);
    h->FilterEdit()->setText(QStringLiteral("5.000"));
    EXPECT_EQ(Rows(grid), (QStringList{"[Date: February 2026 (1)]"})) << "collapsed stays collapsed";
    h->FilterEdit()->clear();
    emit grid->activated(grid->model()->index(3, 0));
    EXPECT_EQ(grid->model()->rowCount(), rowsBefore);
    QLocale::setDefault(QLocale::system());
}

// Month names, dates and numbers follow the interface language's locale (the
// program sets it as the default when the language is chosen).
TEST(FrameHistory, DatesAndNumbersInTheInterfaceLanguage)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    TFrameResults frame;
    TMeter meter = MeterWithHistory();
    meter.DailyConsumption = {DateToSerial(QDate(2026, 12, 17)), {1234.5, 2}};
    frame.ShowDailyConsumption(meter);
    frame.ShowDailyConsumptionChart(meter);
    QTableView *grid = frame.ResultGrid(TResultTab::DailyConsumption);
    ASSERT_NE(grid, nullptr);
    const QStringList rows = Rows(grid);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.front(), QStringLiteral("[Date: Dezember 2026 (2)]"));
    EXPECT_EQ(Column(grid, TDailyConsumptionModel::Date).value(0), QStringLiteral("17.12.26"));
    EXPECT_EQ(Column(grid, TDailyConsumptionModel::Value).value(0), QStringLiteral("1.234,500"));
    // The chart's axes: the German short date, German numbers.
    QChart *chart = frame.DailyChart()->Chart();
    EXPECT_EQ(chart->locale(), german);
    EXPECT_TRUE(chart->localizeNumbers());
    const auto axes = chart->axes(Qt::Horizontal);
    ASSERT_FALSE(axes.isEmpty());
    auto *dates = qobject_cast<QDateTimeAxis *>(axes.front());
    ASSERT_NE(dates, nullptr);
    EXPECT_EQ(dates->format(), german.dateFormat(QLocale::ShortFormat));
    QLocale::setDefault(QLocale::system());
}

TEST(FrameHistory, ChartBarsFromAKnownRing)
{
    TDailyChart chart;
    TDailyConsumption ring{DateToSerial(QDate(2026, 3, 10)), {}};
    for (int i = 0; i < 20; ++i)
        ring.Values.append(i * 1.5);
    chart.SetConsumption(ring, QStringLiteral("kWh"));
    auto bars = chart.Bars();
    ASSERT_EQ(bars.size(), 20);
    std::sort(bars.begin(), bars.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(bars[i].first.date(), QDate(2026, 3, 10).addDays(-i)) << i;
        EXPECT_DOUBLE_EQ(bars[i].second, i * 1.5) << i;
    }
    // One colour per bar in turn: neighbouring days in different series.
    EXPECT_EQ(chart.Chart()->series().size(), TDailyChart::kPaletteSize);
    EXPECT_FALSE(chart.Chart()->legend()->isVisible());
    QTemporaryDir dir;
    EXPECT_TRUE(chart.SaveImage(dir.filePath(QStringLiteral("chart.png"))));
    // A pipe in the file's place is refused and stays a pipe.
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString error;
    EXPECT_FALSE(chart.SaveImage(fifo, &error));
    EXPECT_TRUE(error.contains(QLatin1String("is not a regular file"))) << error.toStdString();
    chart.Clear();
    EXPECT_TRUE(chart.Bars().isEmpty());
}

TEST(FrameHistory, LoggerGridHidesColumnsAndIsNotRebuiltWhenShownAgain)
{
    TFrameResults frame;
    TMeter meter = MeterWithHistory();
    frame.ShowLogger(meter, 1);
    EXPECT_EQ(frame.ActiveTab(), TResultTab::HourlyLogger);
    QTableView *grid = frame.ResultGrid(TResultTab::HourlyLogger);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    // Package 1: value columns 13 to 17 hidden.
    for (int c = 0; c < 36; ++c)
        EXPECT_EQ(grid->horizontalHeader()->isSectionHidden(2 + c), c >= 13 && c <= 17) << c;
    // Newest first by "DT".
    EXPECT_EQ(Column(grid, 0).first(), QStringLiteral("1"));
    QSignalSpy reset(frame.LoggerModel(1), &QAbstractItemModel::modelReset);
    frame.ShowLogger(meter, 1);
    EXPECT_EQ(reset.count(), 0);
    // Another entry: the grid is filled anew.
    meter.Loggers[1].Values.append(meter.Loggers[1].Values.first());
    frame.ShowLogger(meter, 1);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    // A heat meter's layout hides 14 to 17 only.
    meter.MeterType = 2;
    meter.Loggers[2] = meter.Loggers[1];
    frame.ShowLogger(meter, 2);
    QTableView *daily = frame.ResultGrid(TResultTab::DailyLogger);
    EXPECT_FALSE(daily->horizontalHeader()->isSectionHidden(2 + 13));
    EXPECT_TRUE(daily->horizontalHeader()->isSectionHidden(2 + 14));
    EXPECT_EQ(daily->model()->headerData(2 + 13, Qt::Horizontal).toString(), QStringLiteral("Error Mask [-]"));
}

TEST(FrameHistory, LoggerRowsArriveOneByOne)
{
    TFrameResults frame;
    const TMeter meter = MeterWithHistory();
    frame.BeginLogger(meter, 1);
    EXPECT_EQ(frame.LoggerModel(1)->rowCount(), 0);
    frame.AppendLoggerEntry(1, meter.Loggers[1].Values[0]);
    frame.AppendLoggerEntry(1, meter.Loggers[1].Values[1]);
    TFw2LoggerEntry tracked = meter.Loggers[1].Values[1];
    tracked.ErrorTrack[0] = {meter.Loggers[1].Values[1].DateTime, 4};
    frame.UpdateLoggerEntry(1, 1, tracked);
    EXPECT_EQ(frame.HistoryGrid(TResultTab::HourlyLogger)->FooterText(), QStringLiteral("Count: 2"));
    EXPECT_EQ(frame.LoggerModel(1)->CellText(1, 2 + 19), QStringLiteral("0x0004"));
}

TEST(LoggerDialogs, ReadSelectionReturnsTheChosenLoggerAndCounts)
{
    TLoggerOffer offer{true, true, 300, 40};
    TDialogLoggerSel dialog(offer, TLoggerSelCounts{500, 12});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Read data logger values"));
    EXPECT_EQ(dialog.HourlyCount()->maximum(), 300);
    EXPECT_EQ(dialog.HourlyCount()->value(), 300);  // the remembered 500 is more than there is
    EXPECT_EQ(dialog.DailyCount()->value(), 12);
    dialog.BaudSwitch()->setChecked(true);
    dialog.DailyRead()->click();
    ASSERT_TRUE(dialog.Choice());
    EXPECT_EQ(dialog.Choice()->Logger, TLoggerKind::Daily);
    EXPECT_EQ(dialog.Choice()->Count, 12);
    EXPECT_TRUE(dialog.Choice()->SwitchBaud);
    EXPECT_EQ(dialog.Counts().Hourly, 300);

    // A meter with one logger: no daily group, the hourly group without a caption.
    TDialogLoggerSel single(TLoggerOffer{true, false, 1269, 1269}, TLoggerSelCounts{});
    EXPECT_TRUE(single.DailyGroup()->isHidden());
    EXPECT_TRUE(single.HourlyGroup()->title().isEmpty());
    single.reject();
    EXPECT_FALSE(single.Choice());
}

TEST(LoggerDialogs, BlockSetupSetsErrorTrackingOfTheChosenLogger)
{
    TLoggerSettings current;
    current.BlockMode = true;
    current.IntervalMinutes = 5000;  // outside 3 to 1440: not shown
    TLoggerParams params;
    params.HourlyFlags = 0x01;
    params.DailyFlags = 0x0A;
    TDialogLoggerConfig dialog(current, params);
    EXPECT_EQ(dialog.Interval()->value(), 0);
    EXPECT_FALSE(dialog.Validate().isEmpty());
    dialog.Interval()->setValue(60);
    dialog.Averaged()->setChecked(true);
    EXPECT_TRUE(dialog.DailyErrorTracking()->isChecked());
    dialog.DailyErrorTracking()->setChecked(false);
    dialog.DailyOk()->click();
    ASSERT_TRUE(dialog.Result());
    EXPECT_EQ(dialog.Result()->Kind, 0xFF);
    EXPECT_EQ(dialog.Result()->Flags, 0x02);
    EXPECT_EQ(dialog.Result()->IntervalMinutes, 60);
    EXPECT_TRUE(dialog.Result()->Averaged);

    TDialogLoggerConfig hourly(current, params);
    hourly.Interval()->setValue(15);
    hourly.HourlyErrorTracking()->setChecked(true);
    hourly.HourlyOk()->click();
    ASSERT_TRUE(hourly.Result());
    EXPECT_EQ(hourly.Result()->Kind, 0x00);
    EXPECT_EQ(hourly.Result()->Flags, 0x09);
}
