#pragma once

// The main window: dock panels "Meters" (tabs "Supported" and "Scanned"),
// "Meter Info", "Commands", "Results" and "Output window", the main menu, the
// "File" and "Tools" toolbars and the status bar. It owns the two meter lists
// on which every command works, starts the operations on the operation
// thread (TOperationRunner) and shows what they report.
//
// Operations never touch the meters the window shows: each works on a copy
// and hands it back (after every telegram of a readout, and at its end), so
// the GUI thread never reads a meter while the operation thread writes it.

#include "operations/un_commands.h"
#include "operations/un_unsaved_results.h"
#include "transport/un_cmm.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QAction;
class QDockWidget;
class QProgressBar;
class THistoryCommandsGui;
class QLabel;
class QMenu;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TFormCommunication;
class TFormHelp;
class TFormJournal;
class TJournal;
class TFormCommunicationView;
class TFrameCommands;
class TFrameOutput;
class TFrameResults;
class TGuiInteraction;
class TMeter;
class TOperationRunner;
class TRegCurrentUser;

// Which meter list a row belongs to.
enum class TMeterList { Supported, Scanned };

// What a technician has in the window and keeps over a change of language,
// when the window is built anew: both meter lists with their readouts, the
// active list and its selected rows, and the log of the output window.
struct TBrowseSession {
    std::vector<std::unique_ptr<TMeter>> Supported;
    std::vector<std::unique_ptr<TMeter>> Scanned;
    int MeterTab = 0;
    int SupportedRow = -1;
    int ScannedRow = -1;
    std::vector<std::pair<QString, TLogColour>> Log;
};

// Where a window of the given frame goes on a screen with the given available
// area: moved inside it, and made smaller first where it is larger (a window
// stored on another monitor, or at another scale factor).
QRect FitOntoScreen(const QRect &frame, const QRect &available);
// The first-start placement, centred: about two thirds of the available area,
// but at least what the panels need side by side (1100 × 660) and the
// minimum size, never beyond the available area.
QRect FirstStartGeometry(const QRect &available, const QSize &minimum);

class TFormBrowse : public QMainWindow {
    Q_OBJECT
public:
    // driver, runner and interaction belong to the start-up object and outlive
    // the window; busCredit is the "SetBusCredit" flag read at start.
    TFormBrowse(TFormCommunication &driver, TOperationRunner &runner, TGuiInteraction &interaction,
                TRegCurrentUser &store, TBusCreditCommand busCredit, QWidget *parent = nullptr);
    ~TFormBrowse() override;

    // The meter selected in the list of the active tab; null when none.
    TMeter *SelectedMeter(int *row = nullptr, TMeterList *list = nullptr) const;
    // After a command or readout: maps a report code to result names.
    void ReportValue(int code, const QString &value);
    // Updates the selected meter and the occurrence-th "Readings" row of name.
    void ReportNamedValue(const QString &name, int occurrence, const QString &value);
    // "Value" of the n-th (from 1) "Readings" row named name; empty when none.
    QString FindReadingValue(const QString &name, int n) const;
    // Post-read processing of the selected meter; throws on a type mismatch.
    void RefreshAfterReadout();

    // True when no operation runs and the line is not busy.
    bool IsIdle() const;
    // Starts the bus scan / the readout of the selected meter (as the actions do).
    void StartScan();
    void StartReadout();
    // "Device configuration" (or, for the modules that keep it, "Select
    // readout telegrams") of the selected meter.
    void StartDeviceConfiguration();
    // Moves the panels back to the designed layout.
    void RestorePanels();
    // Closes the window to hand its work over to the next one (a change of
    // language): nothing is lost, so nothing is asked. False while busy.
    bool CloseForHandOver();
    // The results in both meter lists now (what a scan or quitting could lose).
    TResultsState ResultsOnHand() const;

    // Hands the meters, the selection and the log over to the next window
    // (a change of language); the window is empty afterwards.
    TBrowseSession TakeSession();
    // Takes over what an earlier window handed over; call before showing.
    void RestoreSession(TBrowseSession session);

    // Parts for the start-up object and the tests.
    QTreeWidget *MeterListView(TMeterList list) const;
    int MeterCount(TMeterList list) const;
    TMeter &MeterAt(TMeterList list, int row) const;
    TFrameOutput *Output() const { return m_output; }
    TFrameResults *Results() const { return m_results; }
    TFrameCommands *Commands() const { return m_commands; }
    TFormCommunicationView *CommunicationView() const { return m_commView; }
    QTabWidget *MeterTabs() const { return m_meterTabs; }
    QLabel *StatusText() const { return m_statusText; }
    QTextBrowser *MeterDescription() const { return m_description; }
    // The help window once F1 opened it (null before).
    TFormHelp *HelpWindow() const;
    // Every action by its object name ("AcRead", "acLanguage", ...).
    QAction *Action(const QString &name) const;

signals:
    // An operation started by the window ended (error empty on success);
    // tests wait on it.
    void OperationFinished(const QString &error);
    // The selection timer has shown the selected meter.
    void SelectionShown();
    // The user chose another interface language (its code, "en" for English).
    void LanguageChosen(const QString &code);
    // The window was closed for good.
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateActions();
    void CreateMenusAndToolbars();
    void CreateDocks();
    void CreateStatusBar();
    void RetranslateUi();
    void FillSupportedList();
    void AddRow(TMeterList list, const TMeter &meter);
    void UpdateRow(TMeterList list, int row);
    // Widens the list's columns to their titles and rows (after rows change).
    void FitListColumns(TMeterList list);
    // Keeps the output window low enough that the panels above it and the
    // status bar keep their room, however its separator was dragged.
    void ClampOutputHeight();
    static QString AddressText(const TMeter &meter);
    void OnStartTimer();
    void OnSelectionTimer();
    void ShowMeterInfo(const TMeter *meter);
    void UpdateActions();
    void SetIndicator();
    void OnIndicatorDoubleClick();
    void OnMeterParams();
    void OnSetPort();
    void OnOptions();
    void OnLanguage();
    void OnHelp();
    void OnAbout();
    // "Change journal": the changes written to meters, in a window of its own.
    void OnJournal();
    // Opens the change journal of this computer (and the team's server of
    // the options); on failure the window works on and the log says why.
    void OpenJournal();
    // "Export": the grid of the active result tab through the export dialog.
    void OnExport();
    QTableView *ExportableGrid() const;
    void OnCommand(int number);
    // A standard set-command (primary address, meter ID, ...) on the selected
    // meter through its command flow.
    void StartSetCommand(int number);
    // Check S: true when a meter is selected, else the error box.
    bool IsMeterSelected(const TMeter *meter);
    // A report of a command for meter (at row of list): its record and, when
    // it is the meter shown, its "Readings" rows.
    void ApplyReport(TMeter &meter, TMeterList list, int row, int code, const QString &value);
    void ApplyNamedValue(TMeter &meter, TMeterList list, int row, const QString &name, int occurrence,
                         const QString &value);
    void ShowMetersContextMenu(TMeterList list, const QPoint &pos);
    void AppendLog(const QString &text, TLogColour colour);
    void ShowFailure(const QString &error);
    // "Communication canceled" in the log and the status bar.
    void ShowCancelled();
    void SaveLayouts();
    void ApplyDesignedSizes();
    // Places the window: the stored geometry fitted onto the current screen,
    // or the first-start placement when none is stored.
    void PlaceOnScreen();
    void LoadLayouts();
    bool IsSupportedMeter(const TMeter *meter) const;

    TFormCommunication &m_driver;
    TOperationRunner &m_runner;
    TGuiInteraction &m_interaction;
    TRegCurrentUser &m_store;
    TBusCreditCommand m_busCredit;
    std::shared_ptr<TJournal> m_journal;  // null when it could not be opened
    QPointer<TFormJournal> m_journalWindow;

    std::vector<std::unique_ptr<TMeter>> m_supported;
    std::vector<std::unique_ptr<TMeter>> m_scanned;
    bool m_lineBusy = false;
    bool m_closing = false;
    bool m_layoutRestored = false;  // a stored panel layout was applied
    bool m_sessionRestored = false;  // built again after a change of language
    bool m_cancelAsked = false;      // the user stopped the running operation
    bool m_handingOver = false;      // closing for a change of language
    TKeptResults m_keptResults;      // results exported or saved, or left once on quitting

    QTimer m_startTimer;
    QTimer m_selectionTimer;
    QByteArray m_designedState;

    QTabWidget *m_meterTabs = nullptr;
    QTreeWidget *lvMetersSupported = nullptr;
    QTreeWidget *lvMetersScanned = nullptr;
    QLabel *m_picture = nullptr;
    QTextBrowser *m_description = nullptr;
    TFrameCommands *m_commands = nullptr;
    TFrameResults *m_results = nullptr;
    TFrameOutput *m_output = nullptr;
    TFormCommunicationView *m_commView = nullptr;
    QPointer<TFormHelp> m_help;
    QDockWidget *dpMeters = nullptr;
    QDockWidget *dpMeterInfo = nullptr;
    QDockWidget *dpCommands = nullptr;
    QDockWidget *dpResults = nullptr;
    QDockWidget *dpOutput = nullptr;
    QMenu *m_menuFile = nullptr;
    QMenu *m_menuView = nullptr;
    QMenu *m_menuCommands = nullptr;
    QMenu *m_menuTools = nullptr;
    QMenu *m_menuHelp = nullptr;
    QToolBar *m_tbFile = nullptr;
    QToolBar *m_tbTools = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_indicator = nullptr;
    // Long reads of the history commands (records read of the total).
    QProgressBar *m_progress = nullptr;
    THistoryCommandsGui *m_history = nullptr;
    void StartHistoryCommand(int number);

    QAction *AcRead = nullptr;
    QAction *AcScan = nullptr;
    QAction *AcAbort = nullptr;
    QAction *AcExit = nullptr;
    QAction *AcSaveLog = nullptr;
    QAction *AcStatusBar = nullptr;
    QAction *acMeters = nullptr;
    QAction *acCommands = nullptr;
    QAction *acMeterInfo = nullptr;
    QAction *AcResults = nullptr;
    QAction *AcDetails = nullptr;
    QAction *AcDetailsClear = nullptr;
    QAction *AcRestorePanels = nullptr;
    QAction *acMeterParams = nullptr;
    QAction *acSetPort = nullptr;
    QAction *acOptions = nullptr;
    QAction *acLanguage = nullptr;
    QAction *acDebugMode = nullptr;
    QAction *acJournal = nullptr;
    QAction *AcExportResults = nullptr;
    QAction *acHelpContents = nullptr;
    QAction *AcAbout = nullptr;
};
