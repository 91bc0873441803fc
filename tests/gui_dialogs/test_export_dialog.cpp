// The export dialog and the window's export of a grid: the first export's
// defaults, the choices remembered per grid, cancelling (the dialog or the
// file choice) changes no setting, the file holds the grid as shown (visible
// columns in their order, sorted and filtered rows, all or the selected
// ones), opening the file after export, and a failed write shown while the
// saved settings stay.

#include "ui/Dialog_cxGrid_WysiwygExport.h"
#include "ui/view_month_groups.h"

#include "csv_reader.h"
#include "meters_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace {

// The export with the user's answers scripted.
class TScriptedExport : public TGridExport {
public:
    using TGridExport::TGridExport;

    std::function<bool(TDialogcxGridWysiwygExport &)> OnDialog = [](TDialogcxGridWysiwygExport &) { return true; };
    QString File;  // the save dialog's answer; empty cancels it
    int FileAsks = 0;
    QString AskedFolder;
    TExportFormat AskedFormat = TExportFormat::Html;
    QStringList Opened;
    QStringList Errors;

protected:
    bool ShowDialog(TDialogcxGridWysiwygExport &dialog) override { return OnDialog(dialog); }
    QString ChooseFile(const QString &folder, TExportFormat format) override
    {
        ++FileAsks;
        AskedFolder = folder;
        AskedFormat = format;
        return File;
    }
    bool OpenFile(const QString &fileName) override
    {
        Opened << fileName;
        return true;
    }
    void ShowError(const QString &message) override { Errors << message; }
};

// The stored choices of a grid, in one comparable text.
QString storedChoices(TRegCurrentUser &store, const QString &grid)
{
    const TOptions o(store);
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(o.ExportGroupType(grid))
        .arg(o.ExportGroupSaveAll(grid))
        .arg(o.ExportExpand(grid) ? "true" : "false")
        .arg(o.ExportOpen(grid) ? "true" : "false")
        .arg(o.ExportDelimiter(grid))
        .arg(o.ExportLastDir(grid));
}

class ExportDialogTest : public TempStoreTest {
protected:
    void SetUp() override
    {
        TempStoreTest::SetUp();
        ASSERT_TRUE(out.isValid());
        // Name, Value (a number the grid formats), Unit.
        model.setHorizontalHeaderLabels({"Name", "Value", "Unit"});
        const struct {
            const char *name;
            double value;
            const char *unit;
        } rows[] = {{"Volume", 12.5, "m3"}, {"Energy", 7, "kWh"}, {"Flow, max", 0.25, "m3/h"}, {"Power", 3, "kW"}};
        for (const auto &r : rows) {
            auto *value = new QStandardItem;
            value->setData(r.value, Qt::DisplayRole);
            model.appendRow({new QStandardItem(r.name), value, new QStandardItem(r.unit)});
        }
        proxy.setSourceModel(&model);
        view.setModel(&proxy);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

    // The grid as a user arranged it: "Unit" hidden, "Value" moved first,
    // sorted by value descending, "Power" filtered out.
    void Arrange()
    {
        view.horizontalHeader()->hideSection(2);
        view.horizontalHeader()->moveSection(1, 0);
        proxy.setFilterKeyColumn(0);
        proxy.setFilterRegularExpression(QStringLiteral("^(?!Power)"));
        view.sortByColumn(1, Qt::DescendingOrder);
    }

    QList<QStringList> ReadBack(const QString &file, QChar delimiter = QLatin1Char(','))
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return ReadCsv(QString::fromUtf8(f.readAll()), delimiter);
    }

    QTemporaryDir out;
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    QTableView view;
};

}  // namespace

TEST_F(ExportDialogTest, FirstExportOffersTheDefaults)
{
    TDialogcxGridWysiwygExport d(m_store.get(), "gridReadout");
    EXPECT_EQ(d.windowTitle(), "WYSIWYG Export");
    EXPECT_EQ(d.Format(), TExportFormat::Html);
    EXPECT_EQ(d.Rows(), TExportRows::All);
    EXPECT_TRUE(d.ExpandGroups());
    EXPECT_TRUE(d.OpenAfterExport());
    EXPECT_EQ(d.Delimiter(), TTextDelimiter::Comma);
    EXPECT_TRUE(d.LastFolder().isEmpty());
    EXPECT_EQ(d.ExportButton()->text(), "Export");
    EXPECT_EQ(d.CancelButton()->text(), "Cancel");
    EXPECT_EQ(d.FormatButton(TExportFormat::Excel)->text(), "Excel");
    EXPECT_EQ(d.DelimiterButton(TTextDelimiter::None)->text(), "None (fixed width text file)");
    // The delimiter group is for text only.
    EXPECT_FALSE(d.DelimiterGroup()->isEnabled());
    d.FormatButton(TExportFormat::Text)->click();
    EXPECT_TRUE(d.DelimiterGroup()->isEnabled());
    d.FormatButton(TExportFormat::Xml)->click();
    EXPECT_FALSE(d.DelimiterGroup()->isEnabled());
    EXPECT_EQ(TGridExport::FileFilters(TExportFormat::Excel),
              (QStringList{"Microsoft Excel files (*.xlsx)", "All Files (*.*)"}));
}

TEST_F(ExportDialogTest, ChoicesAreRememberedPerGrid)
{
    TScriptedExport run(m_store.get());
    run.OnDialog = [](TDialogcxGridWysiwygExport &d) {
        d.FormatButton(TExportFormat::Text)->click();
        d.RowsButton(TExportRows::Selected)->click();
        d.OpenBox()->click();
        d.ExpandBox()->click();
        d.DelimiterButton(TTextDelimiter::Semicolon)->click();
        return true;
    };
    run.File = out.filePath("readings.txt");
    EXPECT_EQ(run.Run(view, "gridReadout", "Readings"), run.File);
    EXPECT_EQ(run.AskedFormat, TExportFormat::Text);
    EXPECT_TRUE(run.Opened.isEmpty());
    EXPECT_TRUE(QFile::exists(run.File));

    // The next export of this grid starts with these choices and in that folder.
    OpenStore();
    TDialogcxGridWysiwygExport again(m_store.get(), "gridReadout");
    EXPECT_EQ(again.Format(), TExportFormat::Text);
    EXPECT_EQ(again.Rows(), TExportRows::Selected);
    EXPECT_FALSE(again.OpenAfterExport());
    EXPECT_FALSE(again.ExpandGroups());
    EXPECT_EQ(again.Delimiter(), TTextDelimiter::Semicolon);
    EXPECT_TRUE(again.DelimiterGroup()->isEnabled());
    EXPECT_EQ(again.LastFolder(), QDir(out.path()).absolutePath());
    TScriptedExport second(m_store.get());
    second.Run(view, "gridReadout", "Readings");
    EXPECT_EQ(second.AskedFolder, QDir(out.path()).absolutePath());
    // Stored as the groups' item indexes.
    EXPECT_EQ(storedChoices(*m_store, "gridReadout"),
              QStringLiteral("3 0 false false 2 ") + QDir(out.path()).absolutePath());

    // Another grid keeps its own.
    TDialogcxGridWysiwygExport other(m_store.get(), "GridDailyCns");
    EXPECT_EQ(other.Format(), TExportFormat::Html);
    EXPECT_EQ(other.Rows(), TExportRows::All);
    EXPECT_TRUE(other.OpenAfterExport());
    EXPECT_TRUE(other.LastFolder().isEmpty());
}

TEST_F(ExportDialogTest, CancelLeavesTheSettingsUnchanged)
{
    // Nothing stored before a first export that is cancelled.
    {
        TScriptedExport run(m_store.get());
        run.OnDialog = [](TDialogcxGridWysiwygExport &d) {
            d.FormatButton(TExportFormat::Excel)->click();
            return false;
        };
        EXPECT_TRUE(run.Run(view, "gridReadout", "Readings").isEmpty());
        EXPECT_EQ(run.FileAsks, 0);
        EXPECT_FALSE(m_store->SectionExists(TOptions::ExportGridSection("gridReadout")));
    }
    {
        TScriptedExport first(m_store.get());
        first.OnDialog = [](TDialogcxGridWysiwygExport &d) {
            d.FormatButton(TExportFormat::Xml)->click();
            return true;
        };
        first.File = out.filePath("first.xml");
        ASSERT_FALSE(first.Run(view, "gridReadout", "Readings").isEmpty());
    }
    const QString before = storedChoices(*m_store, "gridReadout");
    const struct {
        const char *what;
        bool dialogAccepted;
    } cases[] = {{"dialog cancelled", false}, {"file choice cancelled", true}};
    for (const auto &c : cases) {
        TScriptedExport run(m_store.get());
        run.OnDialog = [&](TDialogcxGridWysiwygExport &d) {
            d.FormatButton(TExportFormat::Text)->click();
            d.RowsButton(TExportRows::Selected)->click();
            d.OpenBox()->click();
            d.DelimiterButton(TTextDelimiter::Tab)->click();
            return c.dialogAccepted;
        };
        EXPECT_TRUE(run.Run(view, "gridReadout", "Readings").isEmpty()) << c.what;
        EXPECT_EQ(run.FileAsks, c.dialogAccepted ? 1 : 0) << c.what;
        EXPECT_EQ(storedChoices(*m_store, "gridReadout"), before) << c.what;
        EXPECT_TRUE(run.Opened.isEmpty());
        EXPECT_TRUE(run.Errors.isEmpty());
    }
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"first.xml"});
}

TEST_F(ExportDialogTest, TheFileHoldsTheGridAsShown)
{
    Arrange();
    const struct {
        const char *what;
        TExportRows rows;
        QList<QStringList> lines;
    } cases[] = {
        {"all rows", TExportRows::All, {{"Value", "Name"}, {"12.5", "Volume"}, {"7", "Energy"}, {"0.25", "Flow, max"}}},
        {"selected rows", TExportRows::Selected, {{"Value", "Name"}, {"12.5", "Volume"}, {"0.25", "Flow, max"}}},
    };
    // The first and the last row shown are selected, in the reverse order.
    view.selectionModel()->select(proxy.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(proxy.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    int n = 0;
    for (const auto &c : cases) {
        TScriptedExport run(m_store.get());
        run.OnDialog = [&](TDialogcxGridWysiwygExport &d) {
            d.FormatButton(TExportFormat::Text)->click();
            d.RowsButton(c.rows)->click();
            return true;
        };
        run.File = out.filePath(QStringLiteral("grid%1.csv").arg(++n));
        ASSERT_EQ(run.Run(view, "gridReadout", "Readings"), run.File) << run.Errors.join(' ').toStdString();
        EXPECT_EQ(ReadBack(run.File), c.lines) << c.what;
        // "Open the file after export" is on by default.
        EXPECT_EQ(run.Opened, QStringList{run.File});
    }
}

TEST_F(ExportDialogTest, AGroupedGridExportsItsGroupRowsAndOnRequestTheRowsOfCollapsedGroups)
{
    QLocale::setDefault(QLocale::c());
    // Days of two months, grouped by month, February collapsed.
    QStandardItemModel days;
    days.setHorizontalHeaderLabels({"Date", "Value"});
    for (const QDate date : {QDate(2026, 3, 1), QDate(2026, 2, 28), QDate(2026, 2, 27)}) {
        auto *day = new QStandardItem(date.toString(Qt::ISODate));
        day->setData(date, ExportValueRole);
        auto *value = new QStandardItem;
        value->setData(date.day(), Qt::DisplayRole);
        days.appendRow({day, value});
    }
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&days);
    TMonthGroupProxy groups(0, ExportValueRole);
    groups.setSourceModel(&sorted);
    QTableView grid;
    grid.setModel(&groups);
    TMonthGroupProxy::Attach(&grid, &groups);
    ASSERT_TRUE(groups.IsGroupRow(2));
    groups.ToggleGroup(2);
    const struct {
        const char *what;
        bool expand;
        QList<QStringList> lines;
    } cases[] = {
        {"collapsed left out", false,
         {{"Date", "Value"}, {"Date: March 2026 (1)", ""}, {"2026-03-01", "1"}, {"Date: February 2026 (2)", ""}}},
        {"expanded first", true,
         {{"Date", "Value"}, {"Date: March 2026 (1)", ""}, {"2026-03-01", "1"},
          {"Date: February 2026 (2)", ""}, {"2026-02-28", "28"}, {"2026-02-27", "27"}}},
    };
    int n = 0;
    for (const auto &c : cases) {
        TScriptedExport run(m_store.get());
        run.OnDialog = [&](TDialogcxGridWysiwygExport &d) {
            d.FormatButton(TExportFormat::Text)->click();
            d.RowsButton(TExportRows::All)->click();
            if (d.ExpandGroups() != c.expand)
                d.ExpandBox()->click();
            return true;
        };
        run.File = out.filePath(QStringLiteral("grouped%1.csv").arg(++n));
        ASSERT_EQ(run.Run(grid, "GridDailyCns", "Daily Consumption"), run.File) << c.what;
        EXPECT_EQ(ReadBack(run.File), c.lines) << c.what;
    }
    QLocale::setDefault(QLocale::system());
}

TEST_F(ExportDialogTest, AFailedWriteIsShownAndTheSavedSettingsStay)
{
    TScriptedExport run(m_store.get());
    run.OnDialog = [](TDialogcxGridWysiwygExport &d) {
        d.FormatButton(TExportFormat::Excel)->click();
        return true;
    };
    run.File = out.filePath("gone/readings.xlsx");
    EXPECT_TRUE(run.Run(view, "gridReadout", "Readings").isEmpty());
    ASSERT_EQ(run.Errors.size(), 1);
    EXPECT_TRUE(run.Errors[0].contains("does not exist")) << run.Errors[0].toStdString();
    EXPECT_TRUE(run.Opened.isEmpty());
    EXPECT_FALSE(QFile::exists(run.File));
    EXPECT_EQ(TOptions(*m_store).ExportGroupType("gridReadout"), 2);
    EXPECT_EQ(TOptions(*m_store).ExportLastDir("gridReadout"), out.filePath("gone"));
}

TEST_F(ExportDialogTest, TheDialogsButtonsExportOrCancel)
{
    // The real dialog, answered by clicking its buttons once it is shown.
    class TFileCounter : public TGridExport {
    public:
        using TGridExport::TGridExport;
        int Asks = 0;

    protected:
        QString ChooseFile(const QString &, TExportFormat) override
        {
            ++Asks;
            return {};
        }
    };
    for (const bool exportClicked : {true, false}) {
        TFileCounter run(m_store.get());
        QTimer::singleShot(0, [exportClicked] {
            auto *d = qobject_cast<TDialogcxGridWysiwygExport *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            (exportClicked ? d->ExportButton() : d->CancelButton())->click();
        });
        run.Run(view, "gridReadout", "Readings");
        EXPECT_EQ(run.Asks, exportClicked ? 1 : 0);
    }
}
