// The result panel: the "Readings" grid as the user sees it (rows, colours,
// detail rows, sorting, filtering, incremental search, footer), reported
// values, the result tabs and the stored grid layouts.
#include "contrast.h"
#include "ui/Frame_Results.h"
#include "ui/view_readings_model.h"
#include "readings_fixture.h"

#include "meters/Unit_Registry.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Turns the enum into the model's column number. Qt keeps that number when a title is dragged
// elsewhere, so lookups by column still hit the right data after a move.
int col(TReadingColumn c) { return static_cast<int>(c); }

// Reads through the view's model, so the row counts after sorting and filtering.
// `ReadingsModel()->Row()` in other tests counts in the unsorted list instead, and the two agree
// while no sort or filter is on.
QString cell(const TFrameResults &frame, int viewRow, TReadingColumn c)
{
    return frame.ReadingsView()->model()->index(viewRow, col(c)).data().toString();
}

// Column of view rows, top to bottom.
QStringList viewColumn(const TFrameResults &frame, TReadingColumn c)
{
    // The result is a copy of the texts at this moment. After a further sort or filter it has to
    // be fetched again.
    QStringList out;
    for (int r = 0; r < frame.ReadingsView()->model()->rowCount(); ++r)
        out << cell(frame, r, c);
    return out;
}

// Selects the whole row and makes its first cell current. The change of current row is what fills
// or empties the detail view, so tests of the details go through here.
void makeCurrent(TFrameResults &frame, int viewRow)
{
    // The row is a view row. Passing a model row such as `kReadingStatusRow` works as long as the
    // grid is unsorted and unfiltered.
    QTableView *view = frame.ReadingsView();
    view->selectionModel()->setCurrentIndex(view->model()->index(viewRow, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace

TEST(FrameResults, ReadoutFillsTheGridWithColouredStatus)
{
    TFrameResults frame;
    // Three records below six header rows make the nine rows expected next. The status 0x14 is 16
    // + 4, so it shows as "20" and has bits 2 and 4 set.
    const TMeter meter = MakeMeter(2, 0x14, 3);
    frame.ShowReadout(&meter, TKeepRows::Clear);
    ASSERT_EQ(frame.ReadingsView()->model()->rowCount(), 9);
    // The six header rows have a blank number, and the records count from 1 after them.
    EXPECT_EQ(viewColumn(frame, TReadingColumn::Number), (QStringList{"", "", "", "", "", "", "1", "2", "3"}));
    EXPECT_EQ(frame.FooterText(), "Count: 9");

    const QModelIndex status = frame.ReadingsView()->model()->index(kReadingStatusRow, col(TReadingColumn::Value));
    EXPECT_EQ(status.data().toString(), "20");
    // A highlight brings its own background, so it reads the same in light and dark palettes.
    const QColor background = status.data(Qt::BackgroundRole).value<QBrush>().color();
    const QColor text = status.data(Qt::ForegroundRole).value<QBrush>().color();
    EXPECT_GE(ContrastRatio(text, background), 4.5);
    // Lightness runs from 0 to 255, so above 200 means a pale background.
    EXPECT_GT(background.lightness(), 200);  // a yellow marker, still
    EXPECT_GT(text.red(), 2 * text.green());  // in red
    // Row 6 is the first record, right after header rows 0 to 5. An invalid background leaves the
    // cell to the view's own colours.
    const QModelIndex other = frame.ReadingsView()->model()->index(6, col(TReadingColumn::Value));
    EXPECT_FALSE(other.data(Qt::BackgroundRole).isValid());
    // The mask drops the vertical part of the alignment, so the check holds with or without
    // vertical centring.
    EXPECT_EQ(other.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);

    // The detail rows of the current row appear in the detail view.
    EXPECT_EQ(frame.DetailView()->model()->rowCount(), 0);
    makeCurrent(frame, kReadingStatusRow);
    // The pointer is kept for the rest of the test, which relies on the detail view holding on to
    // one model while its rows change.
    QAbstractItemModel *details = frame.DetailView()->model();
    ASSERT_EQ(details->rowCount(), 8);
    // The detail rows are in bit order, row 0 for bit 0. With 0x14, rows 2 and 4 must end in " =
    // 1" and be marked, and the other six must be neither.
    for (int bit = 0; bit < 8; ++bit) {
        const QModelIndex value = details->index(bit, 0);
        const bool set = bit == 2 || bit == 4;
        EXPECT_EQ(value.data().toString().endsWith(" = 1"), set) << bit;
        EXPECT_EQ(value.data(Qt::BackgroundRole).isValid(), set) << bit;
    }
    EXPECT_EQ(details->index(2, 1).data().toString(), "Power low");
    // A record row has no details here, so the eight status rows must go instead of staying from
    // the previous row.
    makeCurrent(frame, 6);
    EXPECT_EQ(details->rowCount(), 0);
}

TEST(FrameResults, KeepRowsExtendsClearEmpties)
{
    TFrameResults frame;
    // Six header rows and five records give eleven rows.
    const TMeter first = MakeMeter(2, 0, 5);
    frame.ShowReadout(&first, TKeepRows::Clear);
    ASSERT_EQ(frame.ReadingsModel()->rowCount(), 11);

    // A refresh with fewer rows overwrites by index and keeps the rest.
    TMeter second = MakeMeter(2, 0, 2);
    // The first record lands in grid row 6, which is where "99" is looked up below. The second
    // meter fills 8 rows, so rows 8 to 10 still come from the first.
    second.Readout[0].ValueText = "99";
    frame.ShowReadout(&second, TKeepRows::Keep);
    EXPECT_EQ(frame.ReadingsModel()->rowCount(), 11);
    EXPECT_EQ(frame.ReadingsModel()->Row(6).Value, "99");

    // More rows extend the grid.
    const TMeter third = MakeMeter(2, 0, 7);
    // Six header rows and seven records: 13 rows, two more than the grid had.
    frame.ShowReadout(&third, TKeepRows::Keep);
    EXPECT_EQ(frame.ReadingsModel()->rowCount(), 13);
    EXPECT_EQ(frame.FooterText(), "Count: 13");

    // A meter without records leaves the grid empty after a clear; no meter too.
    const TMeter empty = MakeMeter(2, 0, 0);
    // Without records the header rows are left out as well, so the count is 0 and not 6.
    frame.ShowReadout(&empty, TKeepRows::Clear);
    EXPECT_EQ(frame.ReadingsModel()->rowCount(), 0);
    // Fills the grid again first, so that the call without a meter has rows to remove.
    frame.ShowReadout(&third, TKeepRows::Clear);
    frame.ShowReadout(nullptr, TKeepRows::Clear);
    EXPECT_EQ(frame.ReadingsModel()->rowCount(), 0);
    EXPECT_EQ(frame.FooterText(), "Count: 0");
}

TEST(FrameResults, SortsIntegerColumnsAsNumbers)
{
    TFrameResults frame;
    const TMeter meter = MakeMeter(2, 0, 12);
    frame.ShowReadout(&meter, TKeepRows::Clear);
    // Designed order first: no sorting until the user asks.
    EXPECT_EQ(cell(frame, 0, TReadingColumn::Name), "Meter ID");
    // Compared as text, "9" would come first in descending order. As numbers the order is 12, 11,
    // 10, 9.
    frame.ReadingsView()->sortByColumn(col(TReadingColumn::Number), Qt::DescendingOrder);
    QStringList numbers = viewColumn(frame, TReadingColumn::Number);
    EXPECT_EQ(numbers.mid(0, 4), (QStringList{"12", "11", "10", "9"}));
    EXPECT_EQ(numbers.last(), "");  // header rows have no number
    // The status is 0 here and so the smallest value. As text, "10.5" would sort before "2.5".
    frame.ReadingsView()->sortByColumn(col(TReadingColumn::Value), Qt::AscendingOrder);
    // Numbers in numeric order (2.5 before 10.5), texts after them.
    const QStringList values = viewColumn(frame, TReadingColumn::Value);
    EXPECT_EQ(values.first(), "0");  // the status
    EXPECT_LT(values.indexOf("2.5"), values.indexOf("10.5"));
    EXPECT_EQ(values.last(), "KAM");
}

TEST(FrameResults, ThirdClickOnATitleRestoresTheGridOrder)
{
    TFrameResults frame;
    // A size and a shown window give the header real section positions, which the mouse clicks
    // below depend on.
    frame.resize(900, 400);
    frame.show();
    const TMeter meter = MakeMeter(2, 0, 12);
    frame.ShowReadout(&meter, TKeepRows::Clear);
    QHeaderView *header = frame.ReadingsView()->horizontalHeader();
    auto clickTitle = [&] {
        // Five pixels in from the section's left edge is inside the 25 pixel wide number column.
        // The position is worked out anew for each click.
        const QPoint at(header->sectionViewportPosition(col(TReadingColumn::Number)) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickTitle();
    clickTitle();
    QStringList numbers = viewColumn(frame, TReadingColumn::Number);
    // Either sort direction is accepted after two clicks, so the test does not depend on which one
    // the first click picks.
    EXPECT_TRUE(numbers.first() == "12" || numbers.last() == "12") << numbers.join(',').toStdString();
    clickTitle();
    // Section -1 is Qt's way of saying that no column is sorted. The rows then fall back to the
    // model's order: header rows first, then 1 to 12.
    EXPECT_EQ(header->sortIndicatorSection(), -1);
    EXPECT_EQ(cell(frame, 0, TReadingColumn::Name), "Meter ID");
    EXPECT_EQ(viewColumn(frame, TReadingColumn::Number).last(), "12");
}

TEST(FrameResults, FilterAndIncrementalSearch)
{
    TFrameResults frame;
    // Six header rows and four records, hence the ten rows counted once the filter is empty again.
    const TMeter meter = MakeMeter(2, 0, 4);
    frame.ShowReadout(&meter, TKeepRows::Clear);
    // The row count is read straight after this, so the filter has to act at once and not after a
    // delay. The footer counts the rows that pass the filter, 4 of 10.
    frame.FilterEdit()->setText("hex");  // the remarks of four header rows
    EXPECT_EQ(frame.ReadingsView()->model()->rowCount(), 4);
    EXPECT_EQ(frame.FooterText(), "Count: 4");
    frame.FilterEdit()->clear();
    EXPECT_EQ(frame.FooterText(), "Count: 10");

    // Typing in the grid jumps to the first row of the current column starting with it.
    QTableView *view = frame.ReadingsView();
    // The search looks in the column of the current cell, so a cell under "Name" must be current
    // before any typing.
    view->setCurrentIndex(view->model()->index(0, col(TReadingColumn::Name)));
    view->keyboardSearch("Meas");
    EXPECT_EQ(cell(frame, view->currentIndex().row(), TReadingColumn::Name), "Measured Medium");
}

TEST(FrameResults, CtrlCCopiesTheSelectedRows)
{
    TFrameResults frame;
    frame.show();
    const TMeter meter = MakeMeter(2, 0, 2);
    frame.ShowReadout(&meter, TKeepRows::Clear);
    QTableView *view = frame.ReadingsView();
    // The clipboard is shared by the whole program. A known text in it shows whether the key press
    // wrote anything.
    QApplication::clipboard()->setText("untouched");
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");  // nothing selected

    view->horizontalHeader()->hideSection(col(TReadingColumn::Remark));
    // Rows 6 and 7 are records 1 and 2. The `Rows` flag widens the selection from the first column
    // to the full rows.
    view->selectionModel()->select(QItemSelection(view->model()->index(6, 0), view->model()->index(7, 0)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    // The column titles come first, as shown: "Remark" is hidden.
    ASSERT_EQ(lines.size(), 3);
    // Cells are separated by tabs. Eight are left once "Remark" is hidden, in the title line and
    // in the data lines alike.
    const QStringList titles = lines[0].split('\t');
    ASSERT_EQ(titles.size(), 8);
    EXPECT_EQ(titles[1], "Name");
    EXPECT_EQ(titles[2], "Value");
    EXPECT_EQ(titles[3], "Unit");
    const QStringList cells = lines[2].split('\t');
    ASSERT_EQ(cells.size(), 8);
    EXPECT_EQ(cells[0], "2");
    EXPECT_EQ(cells[2], "2.5");  // "Value" follows "Name" with "Remark" hidden
    EXPECT_EQ(cells[3], "kWh");
}

TEST(FrameResults, ReportedValuesAndLookups)
{
    TFrameResults frame;
    TMeter meter = MakeMeter(2, 0, 0);
    // Both records get the same name, so a lookup needs the name and the occurrence, counted from
    // 1: the first holds "1", the second "3".
    meter.Readout.append(MakeRecord(0, "1", "kWh"));
    meter.Readout.append(MakeRecord(0, "3", "kWh"));
    frame.ShowReadout(&meter, TKeepRows::Clear);
    const QString energy = frame.ReadingsModel()->Row(6).Name;

    EXPECT_EQ(frame.FindReadingValue(energy, 2), "3");
    // An occurrence that does not exist gives an empty text, not the last match.
    EXPECT_EQ(frame.FindReadingValue(energy, 3), "");
    // The meter ID arrives in decimal and is shown in hex: 305419896 is 0x12345678. The grid
    // stores the text it is given, so the conversion comes before the call.
    EXPECT_TRUE(frame.ReportNamedValueInGrid("Meter ID", 1, ReportedReadingText("Meter ID", "305419896")));
    EXPECT_EQ(frame.FindReadingValue("Meter ID", 1), "12345678");
    EXPECT_TRUE(frame.ReportNamedValueInGrid("Address", 1, "17"));
    EXPECT_EQ(frame.FindReadingValue("Address", 1), "17");
    // Reporting changes rows that exist and never adds one. A second "Address" and an unknown name
    // are both refused with false.
    EXPECT_FALSE(frame.ReportNamedValueInGrid("Address", 2, "18"));
    EXPECT_FALSE(frame.ReportNamedValueInGrid("Bus Address", 1, "18"));
    // Changes the second row of that name; the first must still read "1" afterwards.
    EXPECT_TRUE(frame.ReportNamedValueInGrid(energy, 2, "4"));
    EXPECT_EQ(frame.FindReadingValue(energy, 1), "1");
    EXPECT_EQ(frame.FindReadingValue(energy, 2), "4");
    // A reported status turns the row's highlight on.
    EXPECT_TRUE(frame.ReportNamedValueInGrid("Status", 1, "4"));
    // Asks for the background of column 0, so the highlight is checked outside the value cell too.
    EXPECT_TRUE(frame.ReadingsModel()->index(kReadingStatusRow, 0).data(Qt::BackgroundRole).isValid());
}

TEST(FrameResults, ResultTabsFollowTheFlags)
{
    TFrameResults frame;
    const TResultTab all[] = {TResultTab::Readings,   TResultTab::DailyConsumption, TResultTab::DailyConsumptionChart,
                              TResultTab::DataLogger, TResultTab::HourlyLogger,     TResultTab::DailyLogger};
    // Reads the tabs in the order of `all`, which is the order of the true and false values in the
    // expectations below.
    auto visible = [&] {
        QVector<bool> v;
        for (TResultTab t : all)
            v << frame.IsTabVisible(t);
        return v;
    };
    EXPECT_EQ(visible(), (QVector<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(frame.ActiveTabName(), "Readings");

    QVector<TResultTab> activated;
    QObject::connect(&frame, &TFrameResults::ResultTabActivated, [&](TResultTab t) { activated << t; });
    // The first flag shows two tabs, the daily consumption and its chart. The third shows the
    // hourly logger.
    frame.ShowResultTabs(TResultTab::Readings, {true, false, true, false});
    EXPECT_EQ(visible(), (QVector<bool>{true, true, true, false, true, false}));
    // Each call replaces the previous set of tabs. The tab to activate is shown even though no
    // flag asks for it.
    frame.ShowResultTabs(TResultTab::DailyLogger, {});
    EXPECT_EQ(visible(), (QVector<bool>{true, false, false, false, false, true}));
    EXPECT_EQ(frame.ActiveTab(), TResultTab::DailyLogger);
    EXPECT_EQ(frame.ActiveTabName(), "Daily Logger");
    EXPECT_TRUE(activated.isEmpty());  // only the user's own tab changes are signalled

    const TMeter meter = MakeMeter(2, 0, 3);
    frame.ShowReadout(&meter, TKeepRows::Clear);
    frame.Clear();
    EXPECT_EQ(frame.ReadingsModel()->rowCount(), 0);
    EXPECT_EQ(visible(), (QVector<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(frame.ActiveTab(), TResultTab::Readings);
}

// Gives each layout test its own settings file in a temporary folder. Calling `Open` again stands
// for a program restart.
class FrameResultsLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here makes GoogleTest skip the test body, so no test runs without a
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        Open();
    }
    void Open()
    {
        // The old store is destroyed before the new one opens the same file. Assigning alone would
        // create the new store while the old one still existed.
        m_store.reset();
        m_store = std::make_unique<TRegCurrentUser>(
            TSettingsLocation{m_dir.filePath("store.conf"), QSettings::IniFormat}, nullptr);
    }
    // Declared before the store and so destroyed after it: the store is closed before the folder
    // is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<TRegCurrentUser> m_store;
};

TEST_F(FrameResultsLayout, SurvivesARestart)
{
    {
        TFrameResults frame;
        const TMeter meter = MakeMeter(2, 0, 5);
        frame.ShowReadout(&meter, TKeepRows::Clear);
        frame.ReadingsView()->setColumnWidth(col(TReadingColumn::Name), 222);
        // `moveSection` takes visual positions. The column number fits here because no column has
        // been moved yet.
        frame.ReadingsView()->horizontalHeader()->moveSection(col(TReadingColumn::Unit), 0);
        frame.ReadingsView()->sortByColumn(col(TReadingColumn::Number), Qt::DescendingOrder);
        frame.DetailView()->setColumnWidth(0, 99);
        frame.FilterEdit()->setText("kWh");
        frame.SaveLayout(*m_store);
    }
    Open();
    TFrameResults frame;
    // The layout is loaded before there are rows, so the stored sort and filter must also take
    // hold on rows that arrive later.
    frame.LoadLayout(*m_store);
    const TMeter meter = MakeMeter(2, 0, 5);
    frame.ShowReadout(&meter, TKeepRows::Clear);
    EXPECT_EQ(frame.ReadingsView()->columnWidth(col(TReadingColumn::Name)), 222);
    EXPECT_EQ(frame.ReadingsView()->horizontalHeader()->visualIndex(col(TReadingColumn::Unit)), 0);
    EXPECT_EQ(frame.DetailView()->columnWidth(0), 99);
    EXPECT_EQ(frame.FilterEdit()->text(), "kWh");
    // Record 5 on top shows that the descending sort came back with the widths.
    EXPECT_EQ(cell(frame, 0, TReadingColumn::Number), "5");

    frame.RestoreDesignedLayout();
    EXPECT_EQ(frame.ReadingsView()->columnWidth(col(TReadingColumn::Name)), 180);
    // The visual position equals the column number again, so the column is back in its designed
    // place.
    EXPECT_EQ(frame.ReadingsView()->horizontalHeader()->visualIndex(col(TReadingColumn::Unit)), col(TReadingColumn::Unit));
    EXPECT_EQ(cell(frame, 0, TReadingColumn::Name), "Meter ID");
}

TEST_F(FrameResultsLayout, DamagedLayoutKeepsTheDesignedOne)
{
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: 2 bytes and 7 letters make 9.
    m_store->WriteBinaryStream("Views\\ViewReading", "Header", QByteArray("\x00\x01garbage", 9));
    m_store->WriteBinaryStream("Views\\ViewReadDetail", "Header", QByteArray(3, 'x'));
    TFrameResults frame;
    frame.LoadLayout(*m_store);
    // These are the designed widths. A header state that cannot be read must leave them all as
    // they were, in both views.
    EXPECT_EQ(frame.ReadingsView()->columnWidth(col(TReadingColumn::Number)), 25);
    EXPECT_EQ(frame.ReadingsView()->columnWidth(col(TReadingColumn::Name)), 180);
    EXPECT_EQ(frame.ReadingsView()->columnWidth(col(TReadingColumn::Value)), 125);
    EXPECT_EQ(frame.DetailView()->columnWidth(0), 80);
}
