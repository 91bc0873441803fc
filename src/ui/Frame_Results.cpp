/*
 * Builds the results panel: a tab widget whose first page is a filterable, sortable grid of
 * readings with a row count and a detail view, and whose other pages hold history grids and a
 * chart. Readings run from a meter through BuildReadingRows into m_readings, then through m_proxy,
 * which filters and sorts them for the grid; the details are looked up from the proxy row back to
 * the source row. History data goes straight into one model per tab. ShowResultTabs decides which
 * tabs can be seen and which is current, and m_updatingTabs keeps such changes from being
 * announced as user clicks. The pages must exist before createHistoryViews fills them.
 */
#include "ui/Frame_Results.h"

#include "ui/view_fit.h"

#include "meters/Unit_Meter.h"
#include "meters/Unit_Registry.h"
#include "ui/Frame_History.h"
#include "ui/view_readings_model.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Tab captions and object names, in tab order.
struct TTabInfo {
    // Kept untranslated: retranslateUi passes it through tr(), in the same TFrameResults context
    // the table marks it with, while TabName returns it as it stands.
    const char *Caption;
    const char *ObjectName;
    const char *GridName;  // the object name of the tab's grid
};
// A tab is found here by casting TResultTab or a tab index to an array index, so the entries must
// keep the order of the enum, of m_pages and of the visible array in ShowResultTabs.
constexpr std::array<TTabInfo, kResultTabCount> kTabs = {{
    {QT_TRANSLATE_NOOP("TFrameResults", "Readings"), "tabReadings", "gridReadout"},
    {QT_TRANSLATE_NOOP("TFrameResults", "Daily Consumption"), "tabDailyCns", "GridDailyCns"},
    {QT_TRANSLATE_NOOP("TFrameResults", "Daily Consumption - Chart"), "tabDailyCnsChart", ""},
    {QT_TRANSLATE_NOOP("TFrameResults", "Data logger"), "tabDataLogger", "gridLogger"},
    {QT_TRANSLATE_NOOP("TFrameResults", "Hourly Logger"), "tabHourlyLogger", "GridHourlyLogger"},
    {QT_TRANSLATE_NOOP("TFrameResults", "Daily Logger"), "tabDailyLogger", "GridDailyLogger"},
}};

// Designed column widths of the "Readings" view and of its detail view.
constexpr std::array<int, static_cast<size_t>(TReadingColumn::Count)> kReadingWidths = {25, 180, 70, 125, 45,
                                                                                        110, 45, 45, 45};
// Wider than the grid this replaces had them, so that "Bit 7 = 1" and the
// longest bit texts show uncut.
constexpr std::array<int, static_cast<size_t>(TReadingDetailColumn::Count)> kDetailWidths = {80, 160};

// These names locate the saved layout in the user's store. SaveLayout and LoadLayout share them;
// renaming one makes a layout saved earlier go unfound.
const QString kViewReading = QStringLiteral("ViewReading");
const QString kViewReadDetail = QStringLiteral("ViewReadDetail");
const QString kHeaderValue = QStringLiteral("Header");
const QString kFilterValue = QStringLiteral("Filter");

// Common look of the readings and detail grids: read-only, whole rows selected, all rows one fixed
// height taken from the font. The height is set once, so a later font change does not alter it.
void setupGrid(QTableView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    // The user may drag columns, so the visual order can differ from the model's. SelectedRowsText
    // and RestoreDesignedLayout therefore translate between visual and logical indexes.
    view->horizontalHeader()->setSectionsMovable(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setMinimumSectionSize(16);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

// The values are given by position, so their order must match the members of TResultTabFlags.
// Logger numbers 0, 1 and 2 are the ones LoggerTab maps to the data, hourly and daily logger tabs.
TResultTabFlags TResultTabFlags::ForMeter(const TMeter &meter)
{
    return {meter.HasDailyConsumption(), meter.HasLoggerData(0), meter.HasLoggerData(1), meter.HasLoggerData(2)};
}

TFrameResults::TFrameResults(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameResults"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pcResults"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs);

    // "Readings": filter, grid with footer, and the detail rows of the current row.
    auto *readingsPage = new QWidget(m_tabs);
    auto *pageLayout = new QVBoxLayout(readingsPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(2);
    m_filter = new QLineEdit(readingsPage);
    m_filter->setObjectName(QStringLiteral("edFilter"));
    m_filter->setClearButtonEnabled(true);
    pageLayout->addWidget(m_filter);

    m_splitter = new QSplitter(Qt::Vertical, readingsPage);
    m_splitter->setChildrenCollapsible(false);
    pageLayout->addWidget(m_splitter, 1);

    auto *masterBox = new QWidget(m_splitter);
    auto *masterLayout = new QVBoxLayout(masterBox);
    masterLayout->setContentsMargins(0, 0, 0, 0);
    masterLayout->setSpacing(0);
    m_readings = new TReadingsViewModel(this);
    m_proxy = new TReadingsProxy(this);
    m_proxy->setSourceModel(m_readings);
    m_viewReading = new QTableView(masterBox);
    m_viewReading->setObjectName(GridName(TResultTab::Readings));
    setupGrid(m_viewReading);
    m_viewReading->setModel(m_proxy);
    // No sorting until the user clicks a column title: rows in grid order.
    // A third click on the title goes back to that order.
    m_viewReading->horizontalHeader()->setSortIndicatorClearable(true);
    // Must come before setSortingEnabled(true), which sorts at once by whatever column the
    // indicator names; -1 names none.
    m_viewReading->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_viewReading->setSortingEnabled(true);
    masterLayout->addWidget(m_viewReading, 1);
    m_footer = new QLabel(masterBox);
    m_footer->setObjectName(QStringLiteral("laFooter"));
    m_footer->setFrameShape(QFrame::StyledPanel);
    m_footer->setContentsMargins(4, 1, 4, 1);
    masterLayout->addWidget(m_footer);

    auto *detailBox = new QWidget(m_splitter);
    auto *detailLayout = new QVBoxLayout(detailBox);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_detailCaption = new QLabel(detailBox);
    m_detailCaption->setContentsMargins(4, 1, 4, 1);
    detailLayout->addWidget(m_detailCaption);
    m_details = new TReadingDetailsModel(this);
    m_viewDetail = new QTableView(detailBox);
    m_viewDetail->setObjectName(QStringLiteral("gridReadDetail"));
    setupGrid(m_viewDetail);
    m_viewDetail->setModel(m_details);
    m_viewDetail->horizontalHeader()->setStretchLastSection(true);
    detailLayout->addWidget(m_viewDetail, 1);
    // Room for the eight status bits under a grid of a dozen rows.
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    m_splitter->setSizes({300, 200});

    m_acCopy = new QAction(this);
    m_acCopy->setObjectName(QStringLiteral("acCopyRows"));
    m_acCopy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the grid itself has the focus, so Ctrl+C in the filter box
    // still copies the filter text.
    m_acCopy->setShortcutContext(Qt::WidgetShortcut);
    connect(m_acCopy, &QAction::triggered, this, [this] {
        const QString text = SelectedRowsText();
        // With no row selected the text is empty, and the clipboard keeps what it had.
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
    });
    m_viewReading->addAction(m_acCopy);
    m_viewReading->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_viewReading->installEventFilter(this);

    // Page 0 is complete already; the others are empty widgets here and get their content from
    // createHistoryViews.
    m_pages[0] = readingsPage;
    for (int i = 1; i < kResultTabCount; ++i)
        m_pages[i] = new QWidget(m_tabs);
    for (int i = 0; i < kResultTabCount; ++i) {
        m_pages[i]->setObjectName(QString::fromLatin1(kTabs[static_cast<size_t>(i)].ObjectName));
        m_tabs->addTab(m_pages[i], QString());
        // Only "Readings" shows at the start; ShowResultTabs reveals the others according to the
        // meter.
        m_tabs->setTabVisible(i, i == 0);
    }
    // Reads the column titles from the models, so both views must have their model by now.
    applyDesignedWidths();
    createHistoryViews();

    // The filter is matched as plain text: characters such as "." or "*" have no special meaning.
    connect(m_filter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    // setModel gives a view a new selection model, so this connection has to follow it and would
    // be lost if the grid were given another model later.
    connect(m_viewReading->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFrameResults::updateDetails);
    // The detail rows follow their master row through sorting, filtering and
    // refills; the footer follows the rows shown.
    auto modelChanged = [this] {
        updateDetails();
        updateFooter();
        // Values, units and titles shown whole, whatever the language.
        FitColumnsToContents(m_viewReading, m_viewReading->horizontalHeader());
    };
    // A reset clears the current row without currentRowChanged being emitted, so the details of a
    // vanished row would stay without this.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, modelChanged);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, modelChanged);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, modelChanged);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, modelChanged);
    connect(m_readings, &QAbstractItemModel::dataChanged, this, &TFrameResults::updateDetails);
    // Only a tab change made by the user is reported. ShowResultTabs sets m_updatingTabs around
    // its own changes, and an index of -1, meaning no current tab, is dropped.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_updatingTabs && index >= 0)
            emit ResultTabActivated(static_cast<TResultTab>(index));
    });

    // Comes last because it sets texts on the tabs, labels, action and models created above.
    retranslateUi();
}

TFrameResults::~TFrameResults() = default;

void TFrameResults::applyDesignedWidths()
{
    // The designed width, or more where the column title would be cut off
    // ("Storage number" in 45 pixels).
    auto apply = [](QTableView *view, int column, int designed) {
        const QString title = view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // Takes the title's width in the header font plus 14 pixels. A title 70 pixels wide needs
        // 84, so a column designed for 45 becomes 84, while one designed for 125 keeps 125.
        const int needed = view->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 14;
        view->setColumnWidth(column, std::max(designed, needed));
    };
    for (size_t i = 0; i < kReadingWidths.size(); ++i)
        apply(m_viewReading, static_cast<int>(i), kReadingWidths[i]);
    for (size_t i = 0; i < kDetailWidths.size(); ++i)
        apply(m_viewDetail, static_cast<int>(i), kDetailWidths[i]);
}

// Runs at the end of the constructor and again on each language change, so every text set here
// must be one that can be set repeatedly.
void TFrameResults::retranslateUi()
{
    for (int i = 0; i < kResultTabCount; ++i)
        m_tabs->setTabText(i, tr(kTabs[static_cast<size_t>(i)].Caption));
    m_filter->setPlaceholderText(tr("Filter"));
    m_detailCaption->setText(tr("Details"));
    m_acCopy->setText(tr("Copy"));
    // The column titles are translated when asked for; make the headers ask again.
    emit m_readings->headerDataChanged(Qt::Horizontal, 0, m_readings->columnCount() - 1);
    // Both section numbers are inclusive, hence the column count less one.
    emit m_details->headerDataChanged(Qt::Horizontal, 0, m_details->columnCount() - 1);
    updateFooter();
}

bool TFrameResults::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+C copies the selected rows, not only the current cell as the
    // table view would on its own.
    if (watched == m_viewReading && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        // Accepting the ShortcutOverride stops Qt from treating Ctrl+C as a shortcut, and the key
        // then arrives as a KeyPress. Triggering on the KeyPress alone makes one keystroke copy
        // once.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            m_acCopy->trigger();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Builds tab-separated text of what the user sees: the columns in their dragged order without
// hidden ones, the rows in their sorted order. Two selected rows give three lines, the titles
// being the first; no selection gives an empty string.
QString TFrameResults::SelectedRowsText() const
{
    const QHeaderView *header = m_viewReading->horizontalHeader();
    // selectedRows lists rows selected across all columns, which SelectRows behaviour ensures, but
    // in no promised order; hence the sort by proxy row, which is the order on screen.
    QModelIndexList rows = m_viewReading->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    // The column titles first, so the pasted rows say what each column is.
    if (!rows.isEmpty()) {
        QStringList titles;
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (!header->isSectionHidden(column))
                titles << m_proxy->headerData(column, Qt::Horizontal).toString();
        }
        lines << titles.join(QLatin1Char('\t'));
    }
    for (const QModelIndex &row : rows) {
        QStringList cells;
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (!header->isSectionHidden(column))
                cells << m_proxy->index(row.row(), column).data().toString();
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void TFrameResults::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// With TKeepRows::Clear the old rows go first, so the grid ends up empty even when there is no
// meter or it yields no rows. With another value those two cases leave the grid untouched.
void TFrameResults::ShowReadout(const TMeter *meter, TKeepRows keep)
{
    if (keep == TKeepRows::Clear)
        m_readings->Clear();
    if (!meter)
        return;
    QVector<TReadingRow> rows = BuildReadingRows(*meter);
    if (rows.isEmpty())
        return;
    m_readings->SetRows(std::move(rows), keep);
}

// The active tab is shown even if its flag is false, so a page being filled can always be reached.
// One flag, DailyConsumption, governs both the grid and the chart tab.
void TFrameResults::ShowResultTabs(TResultTab active, const TResultTabFlags &flags)
{
    const std::array<bool, kResultTabCount> visible = {
        true, flags.DailyConsumption, flags.DailyConsumption, flags.DataLogger, flags.HourlyLogger, flags.DailyLogger,
    };
    const int activeIndex = static_cast<int>(active);
    // Hiding the current tab makes QTabWidget choose another one and emit currentChanged, and
    // setCurrentIndex may emit it again. The flag keeps both from reaching ResultTabActivated.
    m_updatingTabs = true;
    for (int i = 0; i < kResultTabCount; ++i)
        m_tabs->setTabVisible(i, visible[static_cast<size_t>(i)] || i == activeIndex);
    // Follows the loop because the tab has to be visible before it can be made current.
    m_tabs->setCurrentIndex(activeIndex);
    m_updatingTabs = false;
}

// Empties the data of all tabs and returns to "Readings". The filter text and the column layout
// are kept.
void TFrameResults::Clear()
{
    m_readings->Clear();
    m_dailyModel->Clear();
    m_chart->Clear();
    for (TLoggerModel *m : m_loggerModels)
        m->SetEntries({});
    m_details->SetDetails({});
    ShowResultTabs(TResultTab::Readings, TResultTabFlags{});
}

// Searches the source rows, so a row hidden by the filter is found as well and sorting has no
// effect on which occurrence is meant. False means no such row, with nothing changed.
bool TFrameResults::ReportNamedValueInGrid(const QString &name, int occurrence, const QString &value)
{
    const int row = FindReadingRow(m_readings->Rows(), name, occurrence);
    if (row < 0)
        return false;
    m_readings->SetValue(row, value);
    return true;
}

// An empty result can mean either that no row matches or that the matching row has an empty value.
QString TFrameResults::FindReadingValue(const QString &name, int n) const
{
    const int row = FindReadingRow(m_readings->Rows(), name, n);
    return row < 0 ? QString() : m_readings->Row(row).Value;
}

// With no current tab the index is -1, which is reported as tab 0, "Readings".
TResultTab TFrameResults::ActiveTab() const { return static_cast<TResultTab>(std::max(0, m_tabs->currentIndex())); }

// Gives the untranslated caption, the same in every language; TabCaption gives the text as
// displayed.
QString TFrameResults::TabName(TResultTab tab)
{
    return QString::fromLatin1(kTabs[static_cast<size_t>(tab)].Caption);
}

QString TFrameResults::ActiveTabName() const { return TabName(ActiveTab()); }

bool TFrameResults::IsTabVisible(TResultTab tab) const { return m_tabs->isTabVisible(static_cast<int>(tab)); }

QWidget *TFrameResults::TabPage(TResultTab tab) const { return m_pages[static_cast<int>(tab)]; }

QString TFrameResults::GridName(TResultTab tab)
{
    return QString::fromLatin1(kTabs[static_cast<size_t>(tab)].GridName);
}

// Null for a tab whose GridName is empty, as the chart's is. Otherwise the grid is looked up by
// object name among all descendants of the page, so the names in kTabs must match those given to
// the grids.
QTableView *TFrameResults::ResultGrid(TResultTab tab) const
{
    const QString name = GridName(tab);
    if (name.isEmpty())
        return nullptr;
    return TabPage(tab)->findChild<QTableView *>(name);
}

QString TFrameResults::TabCaption(TResultTab tab) const { return m_tabs->tabText(static_cast<int>(tab)); }

QString TFrameResults::FooterText() const { return m_footer->text(); }

// Counts the proxy's rows, so the filter matters: of 12 readings with 3 matching, it shows 3.
void TFrameResults::updateFooter() { m_footer->setText(tr("Count: %1").arg(m_proxy->rowCount())); }

void TFrameResults::updateDetails()
{
    // The current index belongs to the proxy. Its row must be mapped to the source before it is
    // used with m_readings, or a sorted or filtered grid would show another reading's details.
    const QModelIndex current = m_viewReading->selectionModel()->currentIndex();
    const QModelIndex source = current.isValid() ? m_proxy->mapToSource(current) : QModelIndex();
    const int row = source.isValid() ? source.row() : -1;
    QVector<TReadingDetail> details;
    if (row >= 0 && row < m_readings->rowCount())
        details = m_readings->Row(row).Details;
    // Rebuilding the detail model drops its selection, so only do it when
    // something changed.
    if (row == m_detailSourceRow && details.size() == m_details->Details().size()) {
        bool same = true;
        // Only Value and Info are compared, and the loop ends at the first difference. The sizes
        // are known to be equal here, so the index fits both lists.
        for (qsizetype i = 0; same && i < details.size(); ++i)
            same = details[i].Value == m_details->Details()[i].Value && details[i].Info == m_details->Details()[i].Info;
        if (same)
            return;
    }
    // Remembered with the details so that moving from row 3 to row 4 refreshes the view even if
    // both have equal details.
    m_detailSourceRow = row;
    m_details->SetDetails(std::move(details));
}

void TFrameResults::SaveLayout(TRegCurrentUser &store) const
{
    const QString reading = TOptions::ViewSection(kViewReading);
    // The header state holds column order, widths, hidden columns and the sort indicator in one
    // block, so the sorting is saved along with the layout.
    store.WriteBinaryStream(reading, kHeaderValue, m_viewReading->horizontalHeader()->saveState());
    store.WriteString(reading, kFilterValue, m_filter->text());
    // The detail view keeps its columns only: it has no filter and no footer.
    store.WriteBinaryStream(TOptions::ViewSection(kViewReadDetail), kHeaderValue,
                            m_viewDetail->horizontalHeader()->saveState());
}

void TFrameResults::LoadLayout(TRegCurrentUser &store)
{
    // Starts from the designed layout, so whatever the store lacks or cannot supply falls back to
    // it and not to the layout in use before.
    RestoreDesignedLayout();
    auto restore = [&store](const QString &view, QTableView *grid, int columns) {
        QByteArray state;
        if (store.ReadBinaryStream(TOptions::ViewSection(view), kHeaderValue, state) <= 0)
            return;
        QHeaderView *header = grid->horizontalHeader();
        // Taken before restoreState, because a state with another number of columns may already
        // have changed the header by the time the count is checked.
        const QByteArray designed = header->saveState();
        // A state from another column set or a damaged one keeps the designed layout.
        if (!header->restoreState(state) || header->count() != columns)
            header->restoreState(designed);
    };
    restore(kViewReading, m_viewReading, static_cast<int>(TReadingColumn::Count));
    restore(kViewReadDetail, m_viewDetail, static_cast<int>(TReadingDetailColumn::Count));
    // Setting the text also applies the filter, through textChanged. Without a stored value the
    // filter is empty.
    m_filter->setText(store.ReadString(TOptions::ViewSection(kViewReading), kFilterValue, QString()));
}

void TFrameResults::RestoreDesignedLayout()
{
    for (QTableView *grid : {m_viewReading, m_viewDetail}) {
        QHeaderView *header = grid->horizontalHeader();
        for (int i = 0; i < header->count(); ++i) {
            // Puts column i at position i from left to right; later moves start further right and
            // leave placed columns alone. From the order 2, 0, 1 the first step gives 0, 2, 1 and
            // the second 0, 1, 2.
            header->moveSection(header->visualIndex(i), i);
            header->setSectionHidden(i, false);
        }
    }
    m_viewReading->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Column -1 returns the proxy to the order of the source model.
    m_proxy->sort(-1);
    m_filter->clear();
    // Done last: clearing the filter can bring rows back, and rowsInserted then fits the columns
    // to their contents, which would override the designed widths.
    applyDesignedWidths();
}

// ---------------------------------------------------------------------------
// History views

namespace {

// Any number other than 0 and 1 gives the daily logger; callers in this class use 0 to 2.
TResultTab LoggerTab(int n) { return n == 0 ? TResultTab::DataLogger : n == 1 ? TResultTab::HourlyLogger : TResultTab::DailyLogger; }

// Adding the content to the layout makes it a child of the page, which then owns it. The page must
// not have a layout yet.
void Fill(QWidget *page, QWidget *content)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

}  // namespace

// Needs m_pages to be filled already. The grids and the chart are created without a parent and get
// one from Fill, while the models belong to this frame.
void TFrameResults::createHistoryViews()
{
    m_dailyModel = new TDailyConsumptionModel(this);
    m_dailyGrid = new THistoryGrid(m_dailyModel, GridName(TResultTab::DailyConsumption));
    m_dailyGrid->GroupByMonth(TDailyConsumptionModel::Date);
    Fill(TabPage(TResultTab::DailyConsumption), m_dailyGrid);
    m_chart = new TDailyChart;
    Fill(TabPage(TResultTab::DailyConsumptionChart), m_chart);
    // The number n is the same index in m_loggerModels, m_loggerGrids, m_loggerOwner and the
    // meter's Loggers.
    for (int n = 0; n < 3; ++n) {
        m_loggerModels[n] = new TLoggerModel(this);
        m_loggerGrids[n] = new THistoryGrid(m_loggerModels[n], GridName(LoggerTab(n)));
        Fill(TabPage(LoggerTab(n)), m_loggerGrids[n]);
    }
}

// Null for "Readings" and the chart, which have no THistoryGrid. The logger cases must agree with
// LoggerTab.
THistoryGrid *TFrameResults::HistoryGrid(TResultTab tab) const
{
    switch (tab) {
    case TResultTab::DailyConsumption: return m_dailyGrid;
    case TResultTab::DataLogger: return m_loggerGrids[0];
    case TResultTab::HourlyLogger: return m_loggerGrids[1];
    case TResultTab::DailyLogger: return m_loggerGrids[2];
    default: return nullptr;
    }
}

// Fills and opens the grid only. The chart tab becomes visible with it, but its data comes from
// ShowDailyConsumptionChart.
void TFrameResults::ShowDailyConsumption(const TMeter &meter)
{
    m_dailyModel->SetConsumption(meter.DailyConsumption, meter.IndexUnit);
    m_dailyGrid->SortNewestFirst(TDailyConsumptionModel::Date);
    ShowResultTabs(TResultTab::DailyConsumption, TResultTabFlags::ForMeter(meter));
}

// Hands the chart its data without changing which tab is open.
void TFrameResults::ShowDailyConsumptionChart(const TMeter &meter)
{
    m_chart->SetConsumption(meter.DailyConsumption, meter.IndexUnit);
}

namespace {

// Key that tells whether a logger grid already belongs to this meter. The slashes keep the parts
// apart: 1 and 23 do not give the same key as 12 and 3.
QString OwnerOf(const TMeter &m)
{
    return QStringLiteral("%1/%2/%3").arg(m.MeterType).arg(m.Address).arg(m.SecondaryAddress.Id);
}

}  // namespace

// Prepares a logger tab for a meter and opens it; the entries are supplied by the callers
// afterwards.
void TFrameResults::setUpLogger(const TMeter &meter, int n)
{
    m_loggerOwner[n] = OwnerOf(meter);
    TLoggerModel *model = m_loggerModels[n];
    // Comes before the loop below, which asks the model for its columns and for those to hide in
    // this layout.
    model->SetLayout(meter, n);
    QHeaderView *header = m_loggerGrids[n]->View()->horizontalHeader();
    // Sets every column both ways, so one hidden for the previous meter reappears when this meter
    // uses it.
    for (int c = 0; c < model->columnCount(); ++c)
        header->setSectionHidden(c, model->IsColumnHidden(c));
    m_loggerGrids[n]->SortNewestFirst(1);
    TResultTabFlags flags = TResultTabFlags::ForMeter(meter);
    ShowResultTabs(LoggerTab(n), flags);
}

void TFrameResults::ShowLogger(const TMeter &meter, int n)
{
    const auto &entries = meter.Loggers[size_t(n)].Values;
    // The same meter's grid with as many rows as entries is left as it is.
    if (m_loggerModels[n]->rowCount() == entries.size() && m_loggerModels[n]->columnCount() > 2 &&
        m_loggerOwner[n] == OwnerOf(meter)) {
        // Just brings the tab forward. For the same meter, 96 rows against 96 entries end here; 96
        // against 97 go on to a full rebuild.
        ShowResultTabs(LoggerTab(n), TResultTabFlags::ForMeter(meter));
        return;
    }
    // The layout has to be in place before the entries are set.
    setUpLogger(meter, n);
    m_loggerModels[n]->SetEntries(entries);
}

// Opens the tab for entries that arrive one at a time through AppendLoggerEntry; ShowLogger is for
// a list that is already there.
void TFrameResults::BeginLogger(const TMeter &meter, int n) { setUpLogger(meter, n); }

void TFrameResults::AppendLoggerEntry(int n, const TFw2LoggerEntry &entry) { m_loggerModels[n]->Append(entry); }

// The row is passed to the model as given, without translation from the grid's sorted order.
// Neither n nor row is checked here.
void TFrameResults::UpdateLoggerEntry(int n, int row, const TFw2LoggerEntry &entry)
{
    m_loggerModels[n]->Update(row, entry);
}
