#pragma once

// The history views of the result panel: the "Daily Consumption" grid, its
// bar chart with its toolbar (zoom, fit, copy, save as PNG) and the three
// logger grids. Each grid has a filter line, sorting by column and a footer
// that counts the rows shown, as the "Readings" grid has.

#include "devices/fw2/un_fw2_history_model.h"

#include <QWidget>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineEdit;
class QTableView;
class QToolBar;
class QValueAxis;
class TReadingsProxy;
class TMonthGroupProxy;

// One history grid: filter, table and footer.
class THistoryGrid : public QWidget {
    Q_OBJECT
public:
    // gridName: the table's object name (the export finds the grid by it).
    THistoryGrid(QAbstractItemModel *model, const QString &gridName, QWidget *parent = nullptr);
    QTableView *View() const { return m_view; }
    TReadingsProxy *Proxy() const { return m_proxy; }
    QLineEdit *FilterEdit() const { return m_filter; }
    QString FooterText() const;
    // Sorted newest first by the given column.
    void SortNewestFirst(int column);
    // Shows the rows grouped by the month of a date column (its export
    // value is the date), the newest month first.
    void GroupByMonth(int dateColumn);
    // The month groups, when the grid is grouped.
    TMonthGroupProxy *Groups() const { return m_groups; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateFooter();
    QLineEdit *m_filter;
    QTableView *m_view;
    QLabel *m_footer;
    TReadingsProxy *m_proxy;
    TMonthGroupProxy *m_groups = nullptr;
};

// The bar chart of the daily consumption: one bar a day over a date axis,
// the bars coloured from a palette in turn.
class TDailyChart : public QWidget {
    Q_OBJECT
public:
    explicit TDailyChart(QWidget *parent = nullptr);
    void SetConsumption(const TDailyConsumption &consumption, const QString &unit);
    void Clear();
    QChart *Chart() const { return m_chart; }
    QChartView *ChartView() const { return m_view; }
    QToolBar *ToolBar() const { return m_toolBar; }
    // The bars drawn: (day at midnight, height), in no particular order.
    QVector<QPair<QDateTime, double>> Bars() const;
    // Writes the chart as a PNG file, whole or not at all; false with error
    // set (when given) otherwise.
    bool SaveImage(const QString &fileName, QString *error = nullptr) const;
    // The colours the bars take in turn.
    static constexpr int kPaletteSize = 8;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();
    void fit();
    QToolBar *m_toolBar;
    QChartView *m_view;
    QChart *m_chart;
    QDateTimeAxis *m_axisX;
    QValueAxis *m_axisY;
    QString m_unit;
    QAction *m_acZoomIn, *m_acZoomOut, *m_acFit, *m_acCopy, *m_acSave;
};
