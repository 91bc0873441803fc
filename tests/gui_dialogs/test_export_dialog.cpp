// The export dialog and the window's export of a grid: the first export's
// defaults, the choices remembered per grid, cancelling (the dialog or the
// file choice) changes no setting, the file holds the grid as shown (visible
// columns in their order, sorted and filtered rows, all or the selected
// ones), opening the file after export, and a failed write shown while the
// saved settings stay.

#include "ui/Dialog_cxGrid_WysiwygExport.h"
#include "ui/view_accelerators.h"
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
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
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
    QString AskedName;
    bool Viewer = true;  // whether a program opens the file
    QStringList Notes;
    TExportFormat AskedFormat = TExportFormat::Html;
    QStringList Opened;
    QStringList Errors;

protected:
    bool ShowDialog(TDialogcxGridWysiwygExport &dialog) override { return OnDialog(dialog); }
    QString ChooseFile(const QString &folder, const QString &proposedName, TExportFormat format) override
    {
        ++FileAsks;
        AskedFolder = folder;
        AskedName = proposedName;
        AskedFormat = format;
        return File;
    }
    bool OpenFile(const QString &fileName) override
    {
        Opened << fileName;
        return Viewer;
    }
    void ShowError(const QString &message) override { Errors << message; }
    void ShowNote(const QString &message) override { Notes << message; }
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
    // Not every desktop has a viewer for every type: opening is asked for.
    EXPECT_FALSE(d.OpenAfterExport());
    EXPECT_EQ(d.MetaLines(), TMetaLines::Off);
    EXPECT_EQ(d.Delimiter(), TTextDelimiter::Comma);
    EXPECT_TRUE(d.LastFolder().isEmpty());
    EXPECT_EQ(d.ExportButton()->text(), "&Export");
    EXPECT_EQ(d.CancelButton()->text(), "Ca&ncel");
    EXPECT_EQ(d.FormatButton(TExportFormat::Excel)->text(), "Exce&l");
    EXPECT_EQ(d.DelimiterButton(TTextDelimiter::None)->text(), "None (&fixed width text file)");
    // The delimiter group and the "#" lines are for text only.
    EXPECT_FALSE(d.DelimiterGroup()->isEnabled());
    EXPECT_FALSE(d.MetaBox()->isEnabled());
    d.FormatButton(TExportFormat::Text)->click();
    EXPECT_TRUE(d.DelimiterGroup()->isEnabled());
    EXPECT_TRUE(d.MetaBox()->isEnabled());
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
    EXPECT_EQ(run.Opened, QStringList{run.File});
    EXPECT_TRUE(QFile::exists(run.File));

    // The next export of this grid starts with these choices and in that folder.
    OpenStore();
    TDialogcxGridWysiwygExport again(m_store.get(), "gridReadout");
    EXPECT_EQ(again.Format(), TExportFormat::Text);
    EXPECT_EQ(again.Rows(), TExportRows::Selected);
    EXPECT_TRUE(again.OpenAfterExport());
    EXPECT_FALSE(again.ExpandGroups());
    EXPECT_EQ(again.Delimiter(), TTextDelimiter::Semicolon);
    EXPECT_TRUE(again.DelimiterGroup()->isEnabled());
    EXPECT_EQ(again.LastFolder(), QDir(out.path()).absolutePath());
    TScriptedExport second(m_store.get());
    second.Run(view, "gridReadout", "Readings");
    EXPECT_EQ(second.AskedFolder, QDir(out.path()).absolutePath());
    // Stored as the groups' item indexes.
    EXPECT_EQ(storedChoices(*m_store, "gridReadout"),
              QStringLiteral("3 0 false true 2 ") + QDir(out.path()).absolutePath());

    // Another grid keeps its own choices, but starts in the folder of the
    // last export of any grid.
    TDialogcxGridWysiwygExport other(m_store.get(), "GridDailyCns");
    EXPECT_EQ(other.Format(), TExportFormat::Html);
    EXPECT_EQ(other.Rows(), TExportRows::All);
    EXPECT_FALSE(other.OpenAfterExport());
    EXPECT_EQ(other.LastFolder(), QDir(out.path()).absolutePath());
}

// A stored choice stays as it was: the new default changes only a first export.
TEST_F(ExportDialogTest, AStoredOpenChoiceStays)
{
    TOptions(*m_store).SetExportOpen("gridReadout", true);
    TDialogcxGridWysiwygExport d(m_store.get(), "gridReadout");
    EXPECT_TRUE(d.OpenAfterExport());
}

// No program for the file's type: the file was written, which is what the
// user asked for, so a note says so instead of an error box.
TEST_F(ExportDialogTest, AMissingViewerIsANoteNotAnError)
{
    TOptions(*m_store).SetExportOpen("gridReadout", true);
    TScriptedExport run(m_store.get());
    run.Viewer = false;
    run.File = out.filePath("readings.html");
    EXPECT_EQ(run.Run(view, "gridReadout", "Readings"), run.File);
    EXPECT_TRUE(QFile::exists(run.File));
    EXPECT_EQ(run.Opened, QStringList{run.File});
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join(' ').toStdString();
    EXPECT_EQ(run.Notes, QStringList{"The file was written; no program to open it was found."});
}

// The save dialog proposes the meter's ID, the grid and the day, and the
// file carries the meter's identity: always in HTML, as "#" lines in text
// only when asked for.
TEST_F(ExportDialogTest, TheMetersIdentityNamesAndHeadsTheFile)
{
    TExportMeter meter;
    meter.Id = "12345678";
    meter.Manufacturer = "QXA";
    meter.Type = 7;
    meter.TypeName = "Heat meter";
    meter.Address = 5;
    meter.ReadTime = QDateTime(QDate(2026, 12, 18), QTime(10, 30));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const struct {
        TExportFormat format;
        bool metaLines;
        const char *file;
        const char *proposed;
        bool identityInFile;
    } cases[] = {
        {TExportFormat::Html, false, "a.html", "12345678_Daily_Consumption_%1.html", true},
        {TExportFormat::Text, false, "b.txt", "12345678_Daily_Consumption_%1.txt", false},
        {TExportFormat::Text, true, "c.txt", "12345678_Daily_Consumption_%1.txt", true},
    };
    for (const auto &c : cases) {
        TScriptedExport run(m_store.get());
        run.OnDialog = [&](TDialogcxGridWysiwygExport &d) {
            d.FormatButton(c.format)->click();
            if ((d.MetaLines() == TMetaLines::On) != c.metaLines)
                d.MetaBox()->click();
            return true;
        };
        run.File = out.filePath(c.file);
        ASSERT_EQ(run.Run(view, "GridDailyCns", "Daily Consumption", meter), run.File);
        EXPECT_EQ(run.AskedName, QString::fromLatin1(c.proposed).arg(today));
        QFile f(run.File);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_EQ(text.contains("12345678"), c.identityInFile) << c.file;
        EXPECT_EQ(text.contains("2026-12-18"), c.identityInFile) << c.file;
        if (c.format == TExportFormat::Text && c.metaLines) {
            EXPECT_TRUE(text.contains("# meter_id: 12345678\r\n# manufacturer: QXA\r\n")) << text.toStdString();
        }
    }
}

// Every button, check box and labelled control of the dialog has its own
// Alt key (German keys: checked in the translations by hand).
TEST_F(ExportDialogTest, EveryControlHasItsOwnAltKey)
{
    TDialogcxGridWysiwygExport d(m_store.get(), "gridReadout");
    // As the program does whenever one of its dialogs is shown.
    AssignAccelerators(&d);
    QStringList texts;
    for (QAbstractButton *b : d.findChildren<QAbstractButton *>())
        texts << b->text();
    for (QLabel *l : d.findChildren<QLabel *>())
        if (l->buddy())
            texts << l->text();
    for (QGroupBox *g : d.findChildren<QGroupBox *>())
        if (g->title().contains('&'))
            texts << g->title();
    ASSERT_GE(texts.size(), 15);
    QMap<QChar, QString> owner;
    for (const QString &text : texts) {
        const QRegularExpressionMatch m = QRegularExpression("&([^&])").match(text);
        ASSERT_TRUE(m.hasMatch()) << "no Alt key: " << text.toStdString();
        const QChar key = m.captured(1).at(0).toLower();
        EXPECT_FALSE(owner.contains(key)) << text.toStdString() << " and " << owner.value(key).toStdString();
        owner.insert(key, text);
    }
    // The keys the issue names: Alt+E exports, Alt+O is "Open the file after export".
    EXPECT_EQ(owner.value('e'), d.ExportButton()->text());
    EXPECT_EQ(owner.value('o'), d.OpenBox()->text());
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
        // "Open the file after export" is off by default.
        EXPECT_TRUE(run.Opened.isEmpty());
    }
}

TEST_F(ExportDialogTest, AGroupedGridExportsItsDataRowsAndOnRequestTheRowsOfCollapsedGroups)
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
        // The month rows are no data: a data file never holds them.
        {"collapsed left out", false, {{"Date", "Value"}, {"2026-03-01", "1"}}},
        {"expanded first", true, {{"Date", "Value"}, {"2026-03-01", "1"}, {"2026-02-28", "28"}, {"2026-02-27", "27"}}},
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
    // HTML shows the grid as it looks: each month a heading before its days.
    TScriptedExport html(m_store.get());
    html.OnDialog = [](TDialogcxGridWysiwygExport &d) {
        d.FormatButton(TExportFormat::Html)->click();
        return true;
    };
    html.File = out.filePath("grouped.html");
    ASSERT_EQ(html.Run(grid, "GridDailyCns", "Daily Consumption"), html.File);
    QFile f(html.File);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(f.readAll());
    const qsizetype march = page.indexOf("<tr class=\"group\"><th colspan=\"2\">Date: March 2026 (1)</th></tr>");
    const qsizetype february = page.indexOf("Date: February 2026 (2)</th>");
    ASSERT_GE(march, 0) << page.toStdString();
    EXPECT_LT(march, page.indexOf("2026-03-01"));
    EXPECT_LT(page.indexOf("2026-03-01"), february);
    EXPECT_LT(february, page.indexOf("2026-02-28"));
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
        QString ChooseFile(const QString &, const QString &, TExportFormat) override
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
