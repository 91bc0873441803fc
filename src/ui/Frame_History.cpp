/*
 * Builds two views of reading history: a filterable, sortable table with a row counter, and a bar
 * chart with one bar per day. In the table, rows pass from the caller's model through a filtering
 * proxy, and optionally through a month-grouping proxy, to the view; the footer follows the
 * filtering proxy's signals. The chart turns a list of daily values, newest first, into outline
 * points spread over a fixed set of coloured area series. Those points are its only store of the
 * bars: scaling the axes and reading the bars back both work from them, so the four-points-per-bar
 * layout must stay the same throughout.
 */
#include "ui/Frame_History.h"

#include "files/un_safe_file.h"
#include "mbus/un_mbustypes.h"
#include "meters/Unit_GridExport.h"
#include "ui/view_month_groups.h"
#include "ui/view_readings_model.h"

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QEvent>
#include <QBuffer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QMessageBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <array>
#include <cmath>

// The widgets and the proxy are children of this grid and go with it; the source model is only
// referenced, so its owner must keep it alive.
THistoryGrid::THistoryGrid(QAbstractItemModel *model, const QString &gridName, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("edFilter"));
    m_filter->setClearButtonEnabled(true);
    layout->addWidget(m_filter);
    m_proxy = new TReadingsProxy(this);
    m_proxy->setSourceModel(model);
    m_view = new QTableView(this);
    m_view->setObjectName(gridName);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_view->horizontalHeader()->setDefaultSectionSize(95);
    m_view->setModel(m_proxy);
    // Makes a further click on a sorted header return to the unsorted source order.
    m_view->horizontalHeader()->setSortIndicatorClearable(true);
    m_view->setSortingEnabled(true);
    layout->addWidget(m_view, 1);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("laFooter"));
    m_footer->setFrameShape(QFrame::StyledPanel);
    m_footer->setContentsMargins(4, 1, 4, 1);
    layout->addWidget(m_footer);

    // The typed text is matched literally, so characters such as "." or "*" have no pattern
    // meaning.
    connect(m_filter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &THistoryGrid::updateFooter);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &THistoryGrid::updateFooter);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &THistoryGrid::updateFooter);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &THistoryGrid::updateFooter);
    m_filter->setPlaceholderText(tr("Filter"));
    // Rows already in the model send no signal, so the first count is taken here.
    updateFooter();
}

// Sorts through whichever model the view holds at the time: the filtering proxy at first, the
// month groups after GroupByMonth.
void THistoryGrid::SortNewestFirst(int column) { m_view->sortByColumn(column, Qt::DescendingOrder); }

// Slips the group proxy between the filtering proxy and the view, so the filter keeps working
// underneath. Only the first call has an effect; a later one with another column is ignored.
// Setting a new model gives the view a new selection model, so connections to the earlier one must
// be made again.
void THistoryGrid::GroupByMonth(int dateColumn)
{
    if (m_groups)
        return;
    m_groups = new TMonthGroupProxy(dateColumn, ExportValueRole, this);
    m_groups->setSourceModel(m_proxy);
    m_view->setModel(m_groups);
    TMonthGroupProxy::Attach(m_view, m_groups);
}

QString THistoryGrid::FooterText() const { return m_footer->text(); }

// Counts the rows of the filtering proxy and not those of the month groups, so grouping does not
// alter the number.
void THistoryGrid::updateFooter() { m_footer->setText(tr("Count: %1").arg(m_proxy->rowCount())); }

void THistoryGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_filter->setPlaceholderText(tr("Filter"));
        updateFooter();
        // Makes attached views ask for the column titles again. Five columns give the range 0 to
        // 4; the lower bound of 0 keeps a model without columns from giving -1.
        emit m_proxy->headerDataChanged(Qt::Horizontal, 0, std::max(0, m_proxy->columnCount() - 1));
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------

namespace {

// Opaque ARGB values, one per series. The array would accept fewer entries and fill the rest with
// zero, which is fully transparent, so extend it together with kPaletteSize.
constexpr std::array<QRgb, TDailyChart::kPaletteSize> kPalette = {
    0xFF4682B4, 0xFFCD5C5C, 0xFF3CB371, 0xFFDAA520, 0xFF9370DB, 0xFF20B2AA, 0xFFF4A460, 0xFF778899};
// With this day length a bar's half width is 34,560,000 ms or 9.6 hours, so a bar runs from 02:24
// to 21:36.
constexpr qint64 kDayMs = 86400000;
// A bar covers most of its day, centred on noon.
constexpr qint64 kBarHalf = kDayMs * 4 / 10;

}  // namespace

TDailyChart::TDailyChart(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tbChart"));
    layout->addWidget(m_toolBar);

    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    // Dates and numbers of the axes in the interface language (a chart
    // otherwise takes the system's locale).
    m_chart->setLocale(QLocale());
    m_chart->setLocalizeNumbers(true);
    m_axisX = new QDateTimeAxis(m_chart);
    m_axisX->setFormat(QLocale().dateFormat(QLocale::ShortFormat));
    m_axisY = new QValueAxis(m_chart);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    // An area series has a single colour, so each palette entry gets its own. SetConsumption, fit
    // and Bars cast every series of the chart to QAreaSeries, so no other kind may be added.
    for (int c = 0; c < kPaletteSize; ++c) {
        auto *upper = new QLineSeries(m_chart);
        auto *series = new QAreaSeries(upper);
        series->setColor(QColor(kPalette[size_t(c)]));
        series->setBorderColor(QColor(kPalette[size_t(c)]).darker(130));
        m_chart->addSeries(series);
        // An axis can be attached only once both it and the series belong to the chart.
        series->attachAxis(m_axisX);
        series->attachAxis(m_axisY);
    }
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("ChartDailyCns"));
    m_view->setRenderHint(QPainter::Antialiasing, false);
    // Dragging zooms the date range only; the energy scale stays.
    m_view->setRubberBand(QChartView::HorizontalRubberBand);
    layout->addWidget(m_view, 1);

    m_acZoomIn = m_toolBar->addAction(QString(), this, [this] { m_chart->zoomIn(); });
    m_acZoomOut = m_toolBar->addAction(QString(), this, [this] { m_chart->zoomOut(); });
    m_acFit = m_toolBar->addAction(QString(), this, [this] { fit(); });
    m_toolBar->addSeparator();
    m_acCopy = m_toolBar->addAction(QString(), this, [this] { QApplication::clipboard()->setPixmap(m_view->grab()); });
    m_acSave = m_toolBar->addAction(QString(), this, [this] {
        const QString file =
            QFileDialog::getSaveFileName(this, m_acSave->text(), QString(), tr("PNG image (*.png)"));
        QString error;
        if (!file.isEmpty() && !SaveImage(file, &error))
            QMessageBox::critical(this, QApplication::applicationDisplayName(),
                                  tr("The image could not be saved.") + QLatin1Char('\n') + error);
    });
    m_acZoomIn->setObjectName(QStringLiteral("acChartZoomIn"));
    m_acZoomOut->setObjectName(QStringLiteral("acChartZoomOut"));
    m_acFit->setObjectName(QStringLiteral("acChartFit"));
    m_acCopy->setObjectName(QStringLiteral("acChartCopy"));
    m_acSave->setObjectName(QStringLiteral("acChartSave"));
    // Needs the axes and actions made above, as it writes their texts.
    retranslateUi();
}

void TDailyChart::retranslateUi()
{
    m_acZoomIn->setText(tr("Zoom in"));
    m_acZoomOut->setText(tr("Zoom out"));
    m_acFit->setText(tr("Fit"));
    m_acCopy->setText(tr("Copy"));
    m_acSave->setText(tr("Save as PNG..."));
    m_axisX->setTitleText(tr("Date"));
    m_axisY->setTitleText(tr("Energy") + QStringLiteral(" (") + m_unit + QLatin1Char(')'));
    // The chart's own title stays hidden; its text names the chart when copied.
    m_chart->setTitle(QString());
}

void TDailyChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void TDailyChart::Clear() { SetConsumption({}, QString()); }

// Values[0] belongs to NewestDate and each following value to the day before. Every series is
// replaced, even with an empty list, so no bar of the previous data remains.
void TDailyChart::SetConsumption(const TDailyConsumption &consumption, const QString &unit)
{
    m_unit = unit;
    std::array<QList<QPointF>, kPaletteSize> points;
    const QDate newest = SerialToDate(consumption.NewestDate);
    // Four points per bar, rounded up: 30 values reserve 4 bars, or 16 points, per colour.
    for (auto &p : points)
        p.reserve(4 * (consumption.Values.size() / kPaletteSize + 1));
    // Days back from the newest noon; a summer-time hour moves no bar off its day.
    const qint64 newestNoon = QDateTime(newest, QTime(12, 0)).toMSecsSinceEpoch();
    for (qsizetype i = 0; i < consumption.Values.size(); ++i) {
        const qint64 noon = newestNoon - i * kDayMs;
        const double v = consumption.Values[i];
        // Days 0 and 8 share the first colour. Each outline starts and ends at height 0, so the
        // line joining two bars of a series encloses no area.
        QList<QPointF> &p = points[size_t(i % kPaletteSize)];
        // Up, across and down again: the area under the line is the bar.
        p << QPointF(noon - kBarHalf, 0) << QPointF(noon - kBarHalf, v) << QPointF(noon + kBarHalf, v)
          << QPointF(noon + kBarHalf, 0);
    }
    const QList<QAbstractSeries *> series = m_chart->series();
    for (int c = 0; c < kPaletteSize; ++c)
        static_cast<QAreaSeries *>(series.at(c))->upperSeries()->replace(points[size_t(c)]);
    // The axis title contains the unit, which may have changed.
    retranslateUi();
    fit();
}

// Resets the zoom first, so that the reset cannot undo the ranges set afterwards.
void TDailyChart::fit()
{
    m_chart->zoomReset();
    double top = 0;
    qint64 first = 0, last = 0;
    bool any = false;
    for (QAbstractSeries *s : m_chart->series())
        for (const QPointF &p : static_cast<QAreaSeries *>(s)->upperSeries()->points()) {
            top = std::max(top, p.y());
            // The first point sets both ends; starting from 0 would stretch the axis back to 1970.
            first = any ? std::min(first, qint64(p.x())) : qint64(p.x());
            last = any ? std::max(last, qint64(p.x())) : qint64(p.x());
            any = true;
        }
    if (!any) {
        const QDateTime now = QDateTime::currentDateTime();
        m_axisX->setRange(now.addDays(-7), now);
        m_axisY->setRange(0, 1);
        return;
    }
    // The ends are bar edges, so half a day is added on each side: a single bar gives an axis from
    // 14:24 the day before to 09:36 the day after.
    m_axisX->setRange(QDateTime::fromMSecsSinceEpoch(first - kDayMs / 2), QDateTime::fromMSecsSinceEpoch(last + kDayMs / 2));
    // Leaves 5 percent above the highest bar; if all values are zero, 1 keeps the axis from having
    // no height.
    m_axisY->setRange(0, top > 0 ? top * 1.05 : 1);
    m_axisY->applyNiceNumbers();
}

// Reverses the layout made by SetConsumption: the middle of points 0 and 3 is noon, and point 1
// carries the height. Bars come out colour by colour, so ten days appear as 0, 8, 1, 9, 2 and so
// on.
QVector<QPair<QDateTime, double>> TDailyChart::Bars() const
{
    QVector<QPair<QDateTime, double>> bars;
    for (QAbstractSeries *s : m_chart->series()) {
        const QList<QPointF> p = static_cast<QAreaSeries *>(s)->upperSeries()->points();
        for (qsizetype i = 0; i + 3 < p.size(); i += 4) {
            const qint64 noon = qint64(std::llround((p[i].x() + p[i + 3].x()) / 2));
            QDateTime day = QDateTime::fromMSecsSinceEpoch(noon);
            day.setTime(QTime(0, 0));
            bars.append({day, p[i + 1].y()});
        }
    }
    return bars;
}

bool TDailyChart::SaveImage(const QString &fileName, QString *error) const
{
    // Encodes the view as currently shown, zoom included, in memory first, so a failed encoding
    // never touches the target file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!m_view->grab().save(&buffer, "PNG"))
        return false;
    try {
        files::WriteFileWhole(fileName, png);
        return true;
    } catch (const EFileException &e) {
        if (error)
            *error = e.Message();
        return false;
    }
}
