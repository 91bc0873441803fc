#pragma once

// The result panel of the main window: the result tabs (tabs at the bottom)
// with the "Readings" grid of a meter's last readout: header rows, status
// bits, one row per readout record, detail rows of the current row below it,
// sorting, filtering, incremental search and a row-count footer. The
// daily-consumption and logger tabs exist and stay hidden until the selected
// meter has such data.

#include "operations/un_readings_rows.h"

#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QSplitter;
class TMeter;
class TReadingDetailsModel;
class TReadingsModel;
class TReadingsProxy;
class TRegCurrentUser;
class TDailyChart;
class TDailyConsumptionModel;
class THistoryGrid;
class TLoggerModel;
struct TFw2LoggerEntry;

// The result tabs in their order.
enum class TResultTab { Readings, DailyConsumption, DailyConsumptionChart, DataLogger, HourlyLogger, DailyLogger };
constexpr int kResultTabCount = 6;

// Which result tabs besides "Readings" are visible.
struct TResultTabFlags {
    bool DailyConsumption = false;  // "Daily Consumption" and its chart
    bool DataLogger = false;
    bool HourlyLogger = false;
    bool DailyLogger = false;
    // The flags of a meter: its daily consumption and its three loggers.
    static TResultTabFlags ForMeter(const TMeter &meter);
};

class TFrameResults : public QWidget {
    Q_OBJECT
public:
    explicit TFrameResults(QWidget *parent = nullptr);
    ~TFrameResults() override;

    // Fills the "Readings" grid from the meter's readout (nothing for a null
    // meter). With TKeepRows::Clear the grid and its detail rows are emptied
    // first; with Keep the rows are written by index and later rows stay.
    void ShowReadout(const TMeter *meter, TKeepRows keep);
    // "Readings" always visible; the other tabs follow the flags; the active
    // tab is made visible and current (without ResultTabActivated: that
    // signal is for the user's own tab changes).
    void ShowResultTabs(TResultTab active, const TResultTabFlags &flags);
    // Empties every grid and leaves only "Readings" visible (no meter selected).
    void Clear();

    // The history views. ShowDailyConsumption fills the "Daily Consumption"
    // grid (newest first) and makes its tab active; the chart is filled by
    // ShowDailyConsumptionChart. ShowLogger (n = 0 data logger, 1 hourly, 2
    // daily) does nothing while its grid already holds as many rows as the
    // logger has entries; otherwise it sets up the meter's columns, makes the
    // tab active and fills the grid.
    void ShowDailyConsumption(const TMeter &meter);
    void ShowDailyConsumptionChart(const TMeter &meter);
    void ShowLogger(const TMeter &meter, int n);
    // A logger read in progress: the grid set up and emptied, then each entry
    // as it arrives, and the rows whose error track arrived later.
    void BeginLogger(const TMeter &meter, int n);
    void AppendLoggerEntry(int n, const TFw2LoggerEntry &entry);
    void UpdateLoggerEntry(int n, int row, const TFw2LoggerEntry &entry);
    TDailyConsumptionModel *DailyModel() const { return m_dailyModel; }
    TLoggerModel *LoggerModel(int n) const { return m_loggerModels[n]; }
    THistoryGrid *HistoryGrid(TResultTab tab) const;
    TDailyChart *DailyChart() const { return m_chart; }

    // Writes a value into the "Value" cell of the occurrence-th "Readings" row
    // (from 1, in grid order) of that name, as given: the caller passes the
    // text to show (for "Meter ID" the hexadecimal form, ReportedReadingText).
    // Header rows are found by their untranslated names too. False when there
    // are fewer such rows.
    bool ReportNamedValueInGrid(const QString &name, int occurrence, const QString &value);
    // The "Value" cell of the n-th row (from 1) named `name`; empty when none.
    QString FindReadingValue(const QString &name, int n) const;

    // The current tab.
    TResultTab ActiveTab() const;
    // The current tab's untranslated name ("Readings", "Daily Consumption",
    // "Daily Consumption - Chart", "Data logger", "Hourly Logger", "Daily Logger").
    QString ActiveTabName() const;
    static QString TabName(TResultTab tab);
    bool IsTabVisible(TResultTab tab) const;
    // The page of a tab, where the daily-consumption and logger views go.
    QWidget *TabPage(TResultTab tab) const;
    // The name of a tab's grid, under which its export choices are kept
    // ("gridReadout", "GridDailyCns", "gridLogger", "GridHourlyLogger",
    // "GridDailyLogger"); empty for the chart tab.
    static QString GridName(TResultTab tab);
    // The grid of a tab: the table view of that name on the tab's page; null
    // for the chart tab and while a page has no such grid. The export takes
    // whichever grid this finds, so a new grid needs only its name.
    QTableView *ResultGrid(TResultTab tab) const;
    // A tab's caption in the current language.
    QString TabCaption(TResultTab tab) const;

    // Grid view layouts (columns, widths, order, sorting; the readings filter)
    // under "Views\ViewReading" and "Views\ViewReadDetail". A missing or
    // damaged layout keeps the designed one.
    void SaveLayout(TRegCurrentUser &store) const;
    void LoadLayout(TRegCurrentUser &store);
    // Back to the designed columns, no sorting, no filter.
    void RestoreDesignedLayout();

    // The parts, for the main window's export and for tests.
    TReadingsModel *ReadingsModel() const { return m_readings; }
    TReadingDetailsModel *DetailsModel() const { return m_details; }
    TReadingsProxy *ReadingsProxy() const { return m_proxy; }
    QTableView *ReadingsView() const { return m_viewReading; }
    QTableView *DetailView() const { return m_viewDetail; }
    QLineEdit *FilterEdit() const { return m_filter; }
    // The footer text ("Count: n", the rows shown after filtering).
    QString FooterText() const;
    // The selected rows of the "Readings" view as shown (visible columns in
    // their order, cells separated by tabs, one row a line); empty without a
    // selection. Ctrl+C and the context menu's "Copy" put it on the clipboard.
    QString SelectedRowsText() const;
    QAction *CopyAction() const { return m_acCopy; }

signals:
    // The user made another tab current (the main window then fills it for
    // the selected meter).
    void ResultTabActivated(TResultTab tab);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslateUi();
    void updateDetails();
    void updateFooter();
    void applyDesignedWidths();

    QTabWidget *m_tabs = nullptr;
    QSplitter *m_splitter = nullptr;
    QLineEdit *m_filter = nullptr;
    QTableView *m_viewReading = nullptr;
    QTableView *m_viewDetail = nullptr;
    QLabel *m_footer = nullptr;
    QLabel *m_detailCaption = nullptr;
    QAction *m_acCopy = nullptr;
    TReadingsModel *m_readings = nullptr;
    TReadingsProxy *m_proxy = nullptr;
    TReadingDetailsModel *m_details = nullptr;
    QWidget *m_pages[kResultTabCount] = {};
    int m_detailSourceRow = -1;
    bool m_updatingTabs = false;
    void createHistoryViews();
    void setUpLogger(const TMeter &meter, int n);
    TDailyConsumptionModel *m_dailyModel = nullptr;
    THistoryGrid *m_dailyGrid = nullptr;
    TDailyChart *m_chart = nullptr;
    TLoggerModel *m_loggerModels[3] = {};
    THistoryGrid *m_loggerGrids[3] = {};
    QString m_loggerOwner[3];  // the meter whose entries a logger grid shows
};
