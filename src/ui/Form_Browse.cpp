/*
 * Runs the main window, which lists supported and scanned meters and starts readouts, scans and
 * commands for them. Readouts and set commands follow one path: check that the line is idle, copy
 * the selected meter, hand a lambda to m_runner for the operation thread, and apply the outcome in
 * a completion on the GUI thread that emits OperationFinished. Row n of a list view belongs to
 * entry n of m_supported or m_scanned, so view and vector have to change together. UpdateActions()
 * derives the action states from the current state, and closing stores the layouts for the next
 * start.
 */
#include "ui/Form_Browse.h"

#include "ui/ui_blocking_call.h"
#include "ui/ui_command_dialogs.h"
#include "ui/ui_module_dialogs.h"
#include "ui/ui_service_dialogs.h"
#include "ui/ui_fw2_dialogs.h"

#include "ui/ui_interaction.h"
#include "ui/ui_operation_runner.h"
#include "ui/Dialog_About.h"
#include "ui/Dialog_cxGrid_WysiwygExport.h"
#include "ui/Form_Help.h"
#include "ui/Form_Journal.h"
#include "ui/view_accelerators.h"
#include "ui/view_commands_menu.h"
#include "ui/view_fit.h"
#include "ui/view_lost_work.h"
#include "ui/Frame_Output.h"
#include "ui/Frame_Results.h"
#include "ui/ui_history_commands.h"

#include "commands/un_command_flows.h"
#include "commands/un_command_table.h"
#include "commands/un_device_dispatch.h"
#include "commands/un_flow_journal.h"
#include "journal/un_journal.h"
#include "mbus/un_mbus.h"
#include "mbus/un_mbus_identity.h"
#include "meters/Dialog_Meter_Params.h"
#include "meters/Dialog_Options.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"
#include "meters/Unit_Registry.h"
#include "operations/Form_Communication.h"
#include "operations/Frame_Commands.h"
#include "operations/un_communication.h"
#include "operations/un_scanned_meters.h"


#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTableView>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Version tags of the stored layouts; a blob of another version is ignored.
constexpr int kDockStateVersion = 1;
// saveState() writes this number into the blob and restoreState() returns false for any other, so
// a change that makes stored layouts unfit needs a new number.
constexpr int kBarStateVersion = 3;
// The same value name is used in separate sections for the toolbar, dock and designed layouts, so
// they do not overwrite each other.
const QString kLayoutValue = QStringLiteral("State");
const QString kGeometryValue = QStringLiteral("Geometry");
const QString kFormBrowse = QStringLiteral("FormBrowse");
const QString kFormStorage = QStringLiteral("TFormBrowse");

// Designed column widths of the meter lists (the least they get; wider where
// the titles or the rows need it).
constexpr int kColumnCount = 5;
// Also the default LoadLayouts() passes when it asks for a stored width; the entries follow the
// order of TColumn.
constexpr int kColumnWidths[kColumnCount] = {150, 60, 60, 80, 80};

// The columns of the meter lists: the type, address and baud rate, then what
// tells meters of one type apart, the ID and the manufacturer.
enum TColumn { ColType = 0, ColAddress = 1, ColBaud = 2, ColId = 3, ColManufacturer = 4 };

// The output window never takes more than this share of the window's height.
constexpr int kOutputMaxPercent = 45;

// Adding and refreshing a row both go through here, so they fill the same columns. The address
// text is passed in because it depends on the meter's addressing mode, see
// TFormBrowse::AddressText().
void SetRowTexts(QTreeWidgetItem *item, const TMeter &meter, const QString &address)
{
    item->setText(ColType, DisplayName(meter.MeterType));
    item->setText(ColAddress, address);
    item->setText(ColBaud, QString::number(meter.CommParams.Baud));
    item->setText(ColId, IdentificationIdText(meter.SecondaryAddress));
    item->setText(ColManufacturer, IdentificationManufacturerText(meter.SecondaryAddress));
}

// Folders that may hold the meter pictures and descriptions: beside the
// executable, then the source tree's resources (a build run in place).
QStringList ImageFolders()
{
    QStringList folders;
    // Folder and "images" are joined without a separator, so an entry has to end in one: "app/"
    // gives "app/images".
    for (const QString &folder : DataFolders())
        folders << folder + QStringLiteral("images");
#ifdef QUILLON_RESOURCES_DIR
    folders << QStringLiteral(QUILLON_RESOURCES_DIR "/images");
#endif
    return folders;
}

// Returns the first match in the order of ImageFolders(), so a picture in a data folder wins over
// one in the source tree; empty when no folder has it. The name may carry a subfolder, such as
// "de/" for a translated description.
QString FindImageFile(const QString &name)
{
    for (const QString &folder : ImageFolders()) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QPixmap IndicatorPixmap(const QColor &colour)
{
    QPixmap pix(14, 14);
    // A new pixmap has undefined contents, so without the fill the corners around the circle could
    // show anything. The circle starts at 1 and is 12 wide, which leaves room for its outline
    // within the 14 pixels.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawEllipse(1, 1, 12, 12);
    return pix;
}

}  // namespace

TFormBrowse::TFormBrowse(TFormCommunication &driver, TOperationRunner &runner, TGuiInteraction &interaction,
                         TRegCurrentUser &store, TBusCreditCommand busCredit, QWidget *parent)
    : QMainWindow(parent),
      m_driver(driver),
      m_runner(runner),
      m_interaction(interaction),
      m_store(store),
      m_busCredit(busCredit)
{
    setObjectName(QStringLiteral("FormBrowse"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(600, 400);
    resize(790, 564);
    setDockNestingEnabled(true);
    // Gives both lower corners to the bottom dock area, so the output window spans the full width
    // below the side panels.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);

    // The order matters. The docks' signals lead to UpdateActions(), which needs the actions; the
    // menus are filled from m_commands, which CreateDocks() makes; RetranslateUi() writes texts on
    // all of these controls; and OpenJournal() reports a failure to the output window.
    CreateActions();
    CreateDocks();
    CreateMenusAndToolbars();
    CreateStatusBar();
    RetranslateUi();
    OpenJournal();

    m_commView = new TFormCommunicationView(m_driver, this);
    // The cancel wish is kept in the window as well, because ShowFailure() uses it to tell a stop
    // by the user from a real error.
    connect(m_commView, &TFormCommunicationView::CancelRequested, this, [this] { m_cancelAsked = true; });

    // Log, status and busy changes of the line reach the window queued.
    m_runner.OnLog = [this](const QString &text, TLogColour colour) { AppendLog(text, colour); };
    m_runner.OnStatus = [this](const QString &text, TLogColour) { m_statusText->setText(text); };
    // m_lineBusy mirrors the line's busy state and is one half of IsIdle(); the other half is the
    // runner's own running state. A change of either refreshes the actions.
    m_runner.OnBusyChange = [this](bool busy) {
        m_lineBusy = busy;
        SetIndicator();
        UpdateActions();
    };
    m_runner.OnRunningChange = [this](bool) { UpdateActions(); };
    m_runner.Attach(m_driver.Communicator());
    m_interaction.SetDialogParent(this);

    FillSupportedList();
    m_meterTabs->setCurrentIndex(0);

    TOptions options(m_store);
    dpOutput->setVisible(options.ShowDetails());
    if (options.AppendLogFile()) {
        // A log file that cannot be opened is reported in the output window; it does not stop the
        // start of the program.
        QString error;
        if (!m_output->SetSessionLogFile(SessionLogFilePath(), &error))
            m_output->AppendLine(error, TLogColour::WindowText);
    }

    // The designed layout first, then the stored one over it.
    m_designedState = saveState(kDockStateVersion);
    // Taken before any stored layout is applied, so RestorePanels() has the arrangement of
    // CreateDocks() to go back to.
    m_store.WriteBinaryStream(TOptions::DockOriginalSection(), kLayoutValue, m_designedState);
    PlaceOnScreen();
    QByteArray blob;
    // Both blobs come from saveState(), which covers toolbars and docks together, so the dock
    // layout applied second has the last word. Neither blob is accepted under the other's version
    // number.
    if (m_store.ReadBinaryStream(TOptions::BarStorageSection(), kLayoutValue, blob) > 0)
        restoreState(blob, kBarStateVersion);
    blob.clear();
    if (m_store.ReadBinaryStream(TOptions::DockStorageSection(), kLayoutValue, blob) > 0) {
        // A layout that was taken over also tells OnStartTimer() to leave the panel sizes alone;
        // otherwise the designed sizes are set once the window is shown.
        m_layoutRestored = restoreState(blob, kDockStateVersion);
        if (!m_layoutRestored)
            restoreState(m_designedState, kDockStateVersion);
    }
    // A damaged or hand-made layout must not hide the meter list or leave the window unusable.
    if (!dpMeters->isVisible() && !dpMeters->isFloating())
        dpMeters->show();

    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(200);
    connect(&m_startTimer, &QTimer::timeout, this, &TFormBrowse::OnStartTimer);
    // Each change of selection restarts this timer, so quick moves are collected: five arrow keys
    // pressed 100 ms apart lead to one refresh, 200 ms after the last.
    m_selectionTimer.setSingleShot(true);
    m_selectionTimer.setInterval(200);
    connect(&m_selectionTimer, &QTimer::timeout, this, &TFormBrowse::OnSelectionTimer);

    SetIndicator();
    UpdateActions();
}

TFormBrowse::~TFormBrowse()
{
    // The panels hide while the base classes are torn down; their signals
    // must not reach this half-destroyed window.
    for (QDockWidget *d : findChildren<QDockWidget *>())
        d->disconnect(this);
    // The tab widget's currentChanged would start the selection timer and call UpdateActions()
    // while the members are going away.
    m_meterTabs->disconnect(this);
    m_selectionTimer.stop();
    // The runner is held by reference and outlives the window, and these callbacks capture this.
    // They are cleared without asking who set them, so a window that follows has to be constructed
    // after this destructor has run.
    m_runner.OnLog = nullptr;
    m_runner.OnStatus = nullptr;
    m_runner.OnBusyChange = nullptr;
    m_runner.OnRunningChange = nullptr;
    // Cleared only while it still points here, so a parent set by somebody else in the meantime
    // stays.
    if (m_interaction.DialogParent() == this)
        m_interaction.SetDialogParent(nullptr);
}

// ---------------------------------------------------------------------------
// Building the window

void TFormBrowse::CreateActions()
{
    // The object name is what Action() searches for, so it has to be unique among the window's
    // actions.
    auto make = [this](const char *name, QKeySequence key = {}) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    AcRead = make("AcRead", Qt::Key_F5);
    AcScan = make("AcScan", Qt::Key_F6);
    AcAbort = make("AcAbort", Qt::Key_F7);
    AcExit = make("AcExit", QKeySequence(Qt::CTRL | Qt::Key_Q));
    AcSaveLog = make("AcSaveLog", QKeySequence(Qt::CTRL | Qt::Key_S));
    AcStatusBar = make("AcStatusBar");
    acMeters = make("acMeters");
    acCommands = make("acCommands");
    acMeterInfo = make("acMeterInfo");
    AcResults = make("AcResults");
    AcDetails = make("AcDetails");
    AcDetailsClear = make("AcDetailsClear", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    AcRestorePanels = make("AcRestorePanels");
    acMeterParams = make("acMeterParams");
    acSetPort = make("acSetPort");
    acOptions = make("acOptions");
    acLanguage = make("acLanguage");
    acDebugMode = make("acDebugMode");
    acJournal = make("acJournal");
    AcExportResults = make("AcExportResults");
    acHelpContents = make("acHelpContents", Qt::Key_F1);
    AcAbout = make("AcAbout", QKeySequence(Qt::CTRL | Qt::Key_F1));

    QStyle *s = style();
    AcRead->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
    AcScan->setIcon(s->standardIcon(QStyle::SP_FileDialogContentsView));
    AcAbort->setIcon(s->standardIcon(QStyle::SP_BrowserStop));
    acMeterParams->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    acSetPort->setIcon(s->standardIcon(QStyle::SP_DriveNetIcon));
    acOptions->setIcon(s->standardIcon(QStyle::SP_FileDialogListView));
    acLanguage->setIcon(s->standardIcon(QStyle::SP_MessageBoxQuestion));
    AcExportResults->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    acHelpContents->setIcon(s->standardIcon(QStyle::SP_DialogHelpButton));

    // The handlers below listen to triggered and not to toggled: setChecked() from UpdateActions()
    // then does not run them, and a refresh neither moves a panel nor writes a setting.
    for (QAction *a : {AcStatusBar, acMeters, acCommands, acMeterInfo, AcResults, AcDetails, acDebugMode})
        a->setCheckable(true);

    connect(AcRead, &QAction::triggered, this, &TFormBrowse::StartReadout);
    connect(AcScan, &QAction::triggered, this, &TFormBrowse::StartScan);
    // The flag is set before the driver is asked, so a completion that follows at once already
    // sees the stop as the user's own.
    connect(AcAbort, &QAction::triggered, this, [this] {
        m_cancelAsked = true;
        m_driver.RequestCancel();
    });

    // close() goes through closeEvent(), so leaving by the menu meets the same questions and
    // refusals as the title bar button.
    connect(AcExit, &QAction::triggered, this, &QWidget::close);
    // A saved log holds every readout's dump: what is on hand counts as kept.
    connect(AcSaveLog, &QAction::triggered, this, [this] {
        if (m_output->SaveLogAs())
            m_keptResults.MarkKept(ResultsOnHand());
    });
    connect(AcStatusBar, &QAction::triggered, this, [this](bool on) {
        statusBar()->setVisible(on);
        TOptions(m_store).SetShowStatusBar(on);
    });
    // The meter and command panels have no setting of their own; their visibility is kept with the
    // dock layout stored on closing. The other three panels also write an option.
    connect(acMeters, &QAction::triggered, this, [this](bool on) { dpMeters->setVisible(on); });
    connect(acCommands, &QAction::triggered, this, [this](bool on) { dpCommands->setVisible(on); });
    connect(acMeterInfo, &QAction::triggered, this, [this](bool on) {
        dpMeterInfo->setVisible(on);
        TOptions(m_store).SetShowMeterInfo(on);
    });
    connect(AcResults, &QAction::triggered, this, [this](bool on) {
        dpResults->setVisible(on);
        TOptions(m_store).SetShowResults(on);
    });
    connect(AcDetails, &QAction::triggered, this, [this](bool on) {
        dpOutput->setVisible(on);
        TOptions(m_store).SetShowDetails(on);
    });
    connect(AcDetailsClear, &QAction::triggered, this, [this] { m_output->Clear(); });
    connect(AcRestorePanels, &QAction::triggered, this, &TFormBrowse::RestorePanels);
    connect(acMeterParams, &QAction::triggered, this, &TFormBrowse::OnMeterParams);
    connect(acSetPort, &QAction::triggered, this, &TFormBrowse::OnSetPort);
    connect(acOptions, &QAction::triggered, this, &TFormBrowse::OnOptions);
    connect(acLanguage, &QAction::triggered, this, &TFormBrowse::OnLanguage);
    // Debug mode: the frames sent and received go to the output window from
    // the next exchange on, and the choice is kept for the next start.
    connect(acDebugMode, &QAction::triggered, this, [this](bool on) {
        // A checkable action has already flipped its mark when this runs, so a refused switch has
        // to set it back to what the driver uses.
        if (!IsIdle()) {
            acDebugMode->setChecked(m_driver.DebugMode());
            return;
        }
        m_driver.SetDebugMode(on);
        // Where and how the start-up reads it (the base key, "0"/"1").
        const TOptionKeyRow &key = OptionKeyRow(TOptionKey::DebugMode);
        m_store.WriteBool(QString::fromLatin1(key.Section), QString::fromLatin1(key.Name), on);
        m_store.Sync();
    });
    connect(acJournal, &QAction::triggered, this, &TFormBrowse::OnJournal);
    connect(acHelpContents, &QAction::triggered, this, &TFormBrowse::OnHelp);
    connect(AcAbout, &QAction::triggered, this, &TFormBrowse::OnAbout);
    connect(AcExportResults, &QAction::triggered, this, &TFormBrowse::OnExport);
}

void TFormBrowse::CreateDocks()
{
    auto dock = [this](const char *name, QWidget *content) {
        auto *d = new QDockWidget(this);
        // saveState() and restoreState() recognise a dock by its object name; renaming one makes
        // stored layouts lose its place.
        d->setObjectName(QLatin1String(name));
        d->setWidget(content);
        d->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                       QDockWidget::DockWidgetFloatable);
        return d;
    };

    // Meters: the two lists on tabs.
    m_meterTabs = new QTabWidget;
    m_meterTabs->setObjectName(QStringLiteral("pcMeters"));
    // Both lists are built alike; which is captured so the context menu knows the list it was
    // opened on.
    auto makeList = [this](const char *name, TMeterList which) {
        auto *lv = new QTreeWidget;
        lv->setObjectName(QLatin1String(name));
        lv->setColumnCount(kColumnCount);
        lv->setRootIsDecorated(false);
        lv->setUniformRowHeights(true);
        lv->setSelectionMode(QAbstractItemView::SingleSelection);
        lv->setSelectionBehavior(QAbstractItemView::SelectRows);
        lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Sorting stays off because the row number is the index into the meter vector; a sorted
        // view would pair rows with the wrong meters.
        lv->setSortingEnabled(false);
        lv->setAllColumnsShowFocus(true);
        lv->setContextMenuPolicy(Qt::CustomContextMenu);
        for (int c = 0; c < kColumnCount; ++c)
            lv->setColumnWidth(c, kColumnWidths[c]);
        lv->header()->setStretchLastSection(true);
        // The panels are not refreshed here but in OnSelectionTimer(), once the selection has come
        // to rest.
        connect(lv, &QTreeWidget::itemSelectionChanged, this, [this] { m_selectionTimer.start(); });
        connect(lv, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (SelectedMeter() && acMeterParams->isEnabled())
                OnMeterParams();
        });
        connect(lv, &QWidget::customContextMenuRequested, this,
                [this, which](const QPoint &pos) { ShowMetersContextMenu(which, pos); });
        return lv;
    };
    lvMetersSupported = makeList("lvMetersSupported", TMeterList::Supported);
    lvMetersScanned = makeList("lvMetersScanned", TMeterList::Scanned);
    // Stores the row a user clicks, not one set from code or reached by keyboard, for
    // OnStartTimer() to select at the next start.
    connect(lvMetersSupported, &QTreeWidget::itemClicked, this, [this] {
        const QModelIndex i = lvMetersSupported->currentIndex();
        if (i.isValid())
            TOptions(m_store).SetSelectedItem(i.row());
    });
    m_meterTabs->addTab(lvMetersSupported, QString());
    m_meterTabs->addTab(lvMetersScanned, QString());
    // The active tab decides which list SelectedMeter() looks at, so changing it changes the
    // selected meter too. The actions are updated at once, the panels after the timer.
    connect(m_meterTabs, &QTabWidget::currentChanged, this, [this] {
        m_selectionTimer.start();
        UpdateActions();
    });
    dpMeters = dock("dpMeters", m_meterTabs);

    // Meter Info: the picture above the description.
    auto *info = new QWidget;
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(2, 2, 2, 2);
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("imMeter"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumHeight(0);
    m_description = new QTextBrowser;
    m_description->setObjectName(QStringLiteral("reDescription"));
    m_description->setOpenExternalLinks(true);
    infoLayout->addWidget(m_picture);
    infoLayout->addWidget(m_description, 1);
    dpMeterInfo = dock("dpMeterInfo", info);

    // Created without a parent; the dock takes ownership through setWidget().
    m_commands = new TFrameCommands(nullptr, m_busCredit);
    connect(m_commands, &TFrameCommands::CommandTriggered, this, &TFormBrowse::OnCommand);
    // The "Commands" menu follows the panel (another meter type, another language).
    connect(m_commands, &TFrameCommands::CommandsChanged, this, [this] {
        // The panel exists before the menu does, so a change in between finds no menu;
        // CreateMenusAndToolbars() fills it for the first time.
        if (m_menuCommands)
            FillCommandsMenu(m_menuCommands, *m_commands);
    });
    dpCommands = dock("dpCommands", m_commands);

    m_results = new TFrameResults;
    dpResults = dock("dpResults", m_results);
    // The user's own tab change: "Readings" shows the selected meter again.
    connect(m_results, &TFrameResults::ResultTabActivated, this, [this](TResultTab tab) {
        if (tab == TResultTab::Readings)
            m_results->ShowReadout(SelectedMeter(), TKeepRows::Clear);
        else if (const TMeter *meter = SelectedMeter()) {
            // A logger tab is turned into an index by its distance from TResultTab::DataLogger,
            // which gives 0 for that tab and 1 for the next. The logger tabs therefore have to be
            // consecutive in the enum, with DataLogger first.
            if (tab == TResultTab::DailyConsumption)
                m_results->ShowDailyConsumption(*meter);
            else if (tab == TResultTab::DailyConsumptionChart)
                m_results->ShowDailyConsumptionChart(*meter);
            else
                m_results->ShowLogger(*meter, int(tab) - int(TResultTab::DataLogger));
        }
        // Whether "Export" is possible depends on the grid of the active tab.
        UpdateActions();
    });

    m_output = new TFrameOutput;
    dpOutput = dock("dpOutput", m_output);

    addDockWidget(Qt::LeftDockWidgetArea, dpMeters);
    // Splitting needs a dock that is already placed: the meter info goes below the meters, and
    // further down the results go to the right of the commands.
    splitDockWidget(dpMeters, dpMeterInfo, Qt::Vertical);
    addDockWidget(Qt::RightDockWidgetArea, dpCommands);
    splitDockWidget(dpCommands, dpResults, Qt::Horizontal);
    addDockWidget(Qt::BottomDockWidgetArea, dpOutput);
    for (QDockWidget *d : {dpMeters, dpMeterInfo, dpCommands, dpResults})
        d->setMinimumSize(200, 200);
    dpOutput->setMinimumHeight(50);

    // The View toggles follow the panels, however they were closed.
    connect(dpMeters, &QDockWidget::visibilityChanged, this, [this] { UpdateActions(); });
    connect(dpCommands, &QDockWidget::visibilityChanged, this, [this] { UpdateActions(); });
    connect(dpMeterInfo, &QDockWidget::visibilityChanged, this, [this] { UpdateActions(); });
    connect(dpResults, &QDockWidget::visibilityChanged, this, [this] { UpdateActions(); });
    connect(dpOutput, &QDockWidget::visibilityChanged, this, [this] { UpdateActions(); });
    // Closing the output window with its own button is remembered.
    dpOutput->installEventFilter(this);
}

void TFormBrowse::CreateMenusAndToolbars()
{
    // Menus and toolbars are created without titles; RetranslateUi() sets them, so a change of
    // language runs the same code as the start.
    m_menuFile = menuBar()->addMenu(QString());
    m_menuFile->addAction(AcRead);
    m_menuFile->addAction(AcScan);
    m_menuFile->addAction(AcAbort);
    m_menuFile->addSeparator();
    m_menuFile->addAction(AcSaveLog);
    m_menuFile->addSeparator();
    m_menuFile->addAction(AcExit);
    m_menuView = menuBar()->addMenu(QString());
    m_menuView->addAction(AcStatusBar);
    m_menuView->addAction(acMeters);
    m_menuView->addAction(acCommands);
    m_menuView->addAction(acMeterInfo);
    m_menuView->addAction(AcResults);
    m_menuView->addAction(AcDetails);
    m_menuView->addSeparator();
    m_menuView->addAction(AcDetailsClear);
    m_menuView->addSeparator();
    m_menuView->addAction(AcRestorePanels);
    m_menuCommands = menuBar()->addMenu(QString());
    m_menuCommands->setObjectName(QStringLiteral("mnCommands"));
    FillCommandsMenu(m_menuCommands, *m_commands);
    m_menuTools = menuBar()->addMenu(QString());
    m_menuTools->addAction(acMeterParams);
    m_menuTools->addAction(acSetPort);
    m_menuTools->addSeparator();
    m_menuTools->addAction(acOptions);
    m_menuTools->addAction(acLanguage);
    m_menuTools->addAction(acDebugMode);
    m_menuTools->addAction(acJournal);
    m_menuTools->addSeparator();
    m_menuTools->addAction(AcExportResults);
    m_menuHelp = menuBar()->addMenu(QString());
    m_menuHelp->addAction(acHelpContents);
    m_menuHelp->addSeparator();
    m_menuHelp->addAction(AcAbout);

    m_tbFile = addToolBar(QString());
    // Toolbars too are recognised by their object name when a stored layout is restored.
    m_tbFile->setObjectName(QStringLiteral("tbFile"));
    m_tbFile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_tbFile->addAction(AcRead);
    m_tbFile->addAction(AcScan);
    m_tbFile->addAction(AcAbort);
    m_tbTools = addToolBar(QString());
    m_tbTools->setObjectName(QStringLiteral("tbTools"));
    m_tbTools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_tbTools->addAction(acMeterParams);
    m_tbTools->addAction(acSetPort);
    m_tbTools->addAction(acOptions);
    m_tbTools->addAction(acLanguage);
    m_tbTools->addAction(AcExportResults);
    // Captions beside the pictures for the four main actions only; the others
    // show their picture (and their hint), so both toolbars fit in one row
    // at 1280 pixels in every language and nothing drops into the overflow.
    for (QAction *a : {AcAbort, acOptions, acLanguage, AcExportResults}) {
        // widgetForAction() finds a button only on the bar that holds the action; of these four,
        // AcAbort sits on the file bar and the rest on the tools bar.
        QToolBar *bar = a == AcAbort ? m_tbFile : m_tbTools;
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

void TFormBrowse::CreateStatusBar()
{
    m_hint = new QLabel;
    m_hint->setObjectName(QStringLiteral("sbHint"));
    m_hint->setMinimumWidth(350);
    m_statusText = new QLabel;
    m_statusText->setObjectName(QStringLiteral("sbStatus"));
    m_statusText->setMinimumWidth(200);
    // The label has no double click signal of its own; eventFilter() turns the double click into
    // the port dialog, and the one on the indicator into connecting or disconnecting.
    m_statusText->installEventFilter(this);
    m_indicator = new QLabel;
    m_indicator->setObjectName(QStringLiteral("sbConnection"));
    m_indicator->setFixedWidth(27);
    m_indicator->setAlignment(Qt::AlignCenter);
    m_indicator->installEventFilter(this);
    // Takes the free width on the left, while the permanent widgets added below stay at the right
    // end.
    statusBar()->addWidget(m_hint, 1);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("sbProgress"));
    m_progress->setMaximumWidth(160);
    m_progress->setVisible(false);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_statusText);
    statusBar()->addPermanentWidget(m_indicator);
    // The hint of the control under the mouse goes into the first panel.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &text) { m_hint->setText(text); });
}

// Sets every text the window itself owns, once from the constructor and again on a LanguageChange
// event. It expects the controls to exist; a new action needs a row in the table below or it stays
// without a caption.
void TFormBrowse::RetranslateUi()
{
    setWindowTitle(ApplicationInfo().ProductName);
    struct TText {
        QAction *Action;
        QString Caption;
        QString Hint;
    };
    const TText texts[] = {
        {AcRead, tr("Readout Start"), tr("Start meter reading")},
        {AcScan, tr("Meter scan"), tr("Start meter scan")},
        {AcAbort, tr("Abort communication"), tr("Abort communication")},
        {AcExit, tr("Exit"), tr("Exit")},
        {AcSaveLog, tr("Save log as..."), tr("Save the output window to a text file")},
        {AcStatusBar, tr("Status bar"), tr("Show/hide status bar")},
        {acMeters, tr("Meters"), tr("Show/hide meters")},
        {acCommands, tr("Commands"), tr("Show/hide commands")},
        {acMeterInfo, tr("Meter Info"), tr("Show/hide meter info")},
        {AcResults, tr("Results"), tr("Show/hide results")},
        {AcDetails, tr("Output window"), tr("Show/hide output window")},
        {AcDetailsClear, tr("Clear output window"), tr("Clear output window")},
        {AcRestorePanels, tr("Restore panels"), tr("Move panels to their original position")},
        {acMeterParams, tr("Meter params..."), tr("Set meter communication parameters")},
        {acSetPort, tr("COM number..."), tr("Set COM port")},
        {acOptions, tr("Options..."), tr("Options")},
        {acLanguage, tr("Language..."), tr("Select language")},
        {acDebugMode, tr("Debug mode"), tr("Show the frames sent and received in the output window")},
        {acJournal, tr("Change &journal..."), tr("The changes written to meters: who, when, what and how it ended")},
        {AcExportResults, tr("Export"), tr("Export results")},
        {acHelpContents, tr("Contents"), tr("Help Contents")},
        {AcAbout, tr("About..."), tr("About")},
    };
    for (const TText &t : texts) {
        t.Action->setText(t.Caption);
        // The status tip goes to the status bar while the mouse is over the action, and from there
        // into the hint label.
        t.Action->setStatusTip(t.Hint);
        t.Action->setToolTip(t.Hint);
    }
    m_menuFile->setTitle(tr("&File"));
    m_menuView->setTitle(tr("&View"));
    m_menuCommands->setTitle(tr("&Commands"));
    m_menuTools->setTitle(tr("&Tools"));
    m_menuHelp->setTitle(tr("&Help"));
    // The "Commands" menu is left out of this loop, as its entries come from FillCommandsMenu().
    for (QMenu *menu : {m_menuFile, m_menuView, m_menuTools, m_menuHelp})
        AssignMenuAccelerators(menu);
    m_tbFile->setWindowTitle(tr("File"));
    m_tbTools->setWindowTitle(tr("Tools"));
    dpMeters->setWindowTitle(tr("Meters"));
    dpMeterInfo->setWindowTitle(tr("Meter Info"));
    dpCommands->setWindowTitle(tr("Commands"));
    dpResults->setWindowTitle(tr("Results"));
    dpOutput->setWindowTitle(tr("Output window"));
    m_meterTabs->setTabText(0, tr("Supported"));
    m_meterTabs->setTabText(1, tr("Scanned"));
    // Names for screen readers where a control shows no text of its own.
    lvMetersSupported->setAccessibleName(tr("Supported meters"));
    lvMetersScanned->setAccessibleName(tr("Scanned meters"));
    m_meterTabs->setAccessibleName(tr("Meters"));
    m_picture->setAccessibleName(tr("Picture of the meter type"));
    m_description->setAccessibleName(tr("Description of the meter type"));
    m_output->setAccessibleName(tr("Output window"));
    m_hint->setAccessibleName(tr("Hint"));
    m_statusText->setAccessibleName(tr("Line status"));
    m_indicator->setAccessibleName(tr("Connection"));
    m_tbFile->setAccessibleName(tr("File"));
    m_tbTools->setAccessibleName(tr("Tools"));
    const QStringList headers{tr("Meter type"), tr("Address"), tr("Baudrate"), tr("Meter ID"), tr("Manufacturer")};
    lvMetersSupported->setHeaderLabels(headers);
    lvMetersScanned->setHeaderLabels(headers);
    // Type names are translated texts of the type table.
    for (TMeterList list : {TMeterList::Supported, TMeterList::Scanned}) {
        // On the first call, from the constructor, both lists are still empty and the loop does
        // nothing; after a change of language it renews the type names.
        for (int row = 0; row < MeterCount(list); ++row)
            UpdateRow(list, row);
        FitListColumns(list);
    }
}

// ---------------------------------------------------------------------------
// Meter lists

void TFormBrowse::FillSupportedList()
{
    // Without this option a start begins with the default parameters of each type, although they
    // are still saved during work.
    const bool load = TOptions(m_store).MeterParamsLoadOnStartup();
    for (uint8_t id : SupportedMeterTypeIds()) {
        auto meter = std::make_unique<TMeter>(id);
        if (load)
            meter->LoadParams(m_store);
        // Row and vector entry are added in the same pass, which makes the row number the index in
        // m_supported. The selected row kept in the options relies on the order of the type ids in
        // the same way.
        AddRow(TMeterList::Supported, *meter);
        m_supported.push_back(std::move(meter));
    }
    m_scanned.clear();
    lvMetersScanned->clear();
}

QString TFormBrowse::AddressText(const TMeter &meter)
{
    // The secondary address is shown in its formatted form, the primary one as a plain number,
    // according to which of the two the meter is addressed by.
    return meter.UseSecondaryAddress ? FormatSecondaryAddress(meter.SecondaryAddress) : QString::number(meter.Address);
}

void TFormBrowse::AddRow(TMeterList list, const TMeter &meter)
{
    QTreeWidget *lv = MeterListView(list);
    // The item's constructor appends it to the view, which then owns it. The caller has to put the
    // meter at the same position of the vector.
    SetRowTexts(new QTreeWidgetItem(lv), meter, AddressText(meter));
    FitListColumns(list);
}

void TFormBrowse::UpdateRow(TMeterList list, int row)
{
    // topLevelItem() returns null for a row that does not exist, -1 included, so a row remembered
    // from before a change of the list does no harm here.
    QTreeWidgetItem *item = MeterListView(list)->topLevelItem(row);
    if (!item || row >= MeterCount(list))
        return;
    const TMeter &meter = MeterAt(list, row);
    SetRowTexts(item, meter, AddressText(meter));
    FitListColumns(list);
}

void TFormBrowse::FitListColumns(TMeterList list)
{
    QTreeWidget *lv = MeterListView(list);
    FitColumnsToContents(lv, lv->header());
}

QTreeWidget *TFormBrowse::MeterListView(TMeterList list) const
{
    return list == TMeterList::Supported ? lvMetersSupported : lvMetersScanned;
}

int TFormBrowse::MeterCount(TMeterList list) const
{
    return int(list == TMeterList::Supported ? m_supported.size() : m_scanned.size());
}

TMeter &TFormBrowse::MeterAt(TMeterList list, int row) const
{
    // at() throws std::out_of_range for a row beyond the vector, so callers compare with
    // MeterCount() first. The reference is not const even from this const method, because a const
    // unique_ptr still gives access to its object.
    return list == TMeterList::Supported ? *m_supported.at(size_t(row)) : *m_scanned.at(size_t(row));
}

TMeter *TFormBrowse::SelectedMeter(int *row, TMeterList *list) const
{
    // Each list keeps its own selection; the one on the active tab counts.
    const TMeterList which = m_meterTabs->currentIndex() == 1 ? TMeterList::Scanned : TMeterList::Supported;
    QTreeWidget *lv = MeterListView(which);
    const QList<QTreeWidgetItem *> selected = lv->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int r = lv->indexOfTopLevelItem(selected.first());
    // The view can briefly have one row more than the vector, since a scanned meter gets its row
    // before its entry; such a row counts as no selection.
    if (r < 0 || r >= MeterCount(which))
        return nullptr;
    // The two outputs are written on success and keep the caller's values otherwise.
    if (row)
        *row = r;
    if (list)
        *list = which;
    return &MeterAt(which, r);
}

bool TFormBrowse::IsSupportedMeter(const TMeter *meter) const
{
    // Compares addresses and not contents: a scanned meter equal to a supported one is still not
    // supported. Callers use this to decide whether the parameters are saved, and a copy of a
    // meter would fail the test.
    for (const auto &m : m_supported)
        if (m.get() == meter)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Start timer, selection, meter info

void TFormBrowse::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns. The property marks the start work as begun, so hiding and showing the window does
    // not repeat it.
    if (!event->spontaneous() && !m_startTimer.property("done").toBool()) {
        m_startTimer.setProperty("done", true);
        m_startTimer.start();
    }
}

void TFormBrowse::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    ClampOutputHeight();
}

// A window 564 pixels high allows the output window 564 * 45 / 100 = 253. Taking the larger of
// this and the minimum height keeps the maximum from falling below the minimum in a very low
// window.
void TFormBrowse::ClampOutputHeight()
{
    // The output window may grow to a share of the window, never over the
    // panels' and the status bar's room; its separator can always be dragged
    // back.
    dpOutput->setMaximumHeight(std::max(dpOutput->minimumHeight(), height() * kOutputMaxPercent / 100));
}

void TFormBrowse::OnStartTimer()
{
    // Waits for the shown window because dock sizes are shared out from its real size; a restored
    // layout brings its own sizes.
    if (!m_layoutRestored)
        ApplyDesignedSizes();
    TOptions options(m_store);
    const int selected = options.SelectedItem();
    // After a hand-over RestoreSession() has already set the selection and the lists, so neither
    // the stored row nor the question about a scan applies.
    if (m_sessionRestored) {
        // The selection and the scan of the session go on in the new window.
        LoadLayouts();
        return;
    }
    // The stored row may come from a list of another length; one out of range selects nothing.
    if (selected >= 0 && selected < lvMetersSupported->topLevelItemCount()) {
        lvMetersSupported->setCurrentItem(lvMetersSupported->topLevelItem(selected));
        if (lvMetersSupported->isVisible())
            lvMetersSupported->setFocus();
    }
    LoadLayouts();
    if (options.ScanOnStartup()) {
        QMessageBox box(QMessageBox::Question, tr("Confirmation"), tr("Do you want to start meter scan?"),
                        QMessageBox::NoButton, this);
        QPushButton *yes = box.addButton(tr("&Yes"), QMessageBox::YesRole);
        box.addButton(tr("&No"), QMessageBox::NoRole);
        auto *check = new QCheckBox(tr("Do not show this message again"));
        box.setCheckBox(check);
        box.setDefaultButton(yes);
        box.exec();
        // Written after either answer: the check mark decides about later starts, the button about
        // this one. Ticking the box and pressing "Yes" scans now and does not ask again.
        options.SetScanOnStartup(!check->isChecked());
        if (box.clickedButton() == static_cast<QAbstractButton *>(yes))
            StartScan();
    }
}

// Brings all panels in line with the selected meter, or empties them when none is selected, and
// goes back to the "Readings" tab. SelectionShown is emitted last, so a listener finds the panels
// already updated.
void TFormBrowse::OnSelectionTimer()
{
    m_selectionTimer.stop();
    TMeter *meter = SelectedMeter();
    if (meter) {
        m_commands->UpdateForMeter(meter);
        // The rows of the previous meter must go, in contrast to RefreshAfterReadout(), which
        // keeps them for the same meter.
        m_results->ShowReadout(meter, TKeepRows::Clear);
        ShowMeterInfo(meter);
        m_results->ShowResultTabs(TResultTab::Readings, TResultTabFlags::ForMeter(*meter));
    } else {
        m_commands->UpdateForMeter(nullptr);
        m_results->Clear();
        ShowMeterInfo(nullptr);
        m_results->ShowResultTabs(TResultTab::Readings, TResultTabFlags{});
    }
    UpdateActions();
    emit SelectionShown();
}

void TFormBrowse::ShowMeterInfo(const TMeter *meter)
{
    // Cleared first, so the early return for no meter leaves an empty panel and a missing picture
    // does not leave the old one in place.
    m_picture->clear();
    m_picture->hide();
    m_description->clear();
    if (!meter)
        return;
    const QString name = MeterTypeParams(meter->MeterType).InternalName;
    QString picture = FindImageFile(name + QStringLiteral(".jpg"));
    if (picture.isEmpty())
        picture = FindImageFile(QStringLiteral("Unknown.jpg"));
    if (!picture.isEmpty()) {
        QPixmap pix(picture);
        if (!pix.isNull()) {
            // Fits the picture into 160 by 120 without distortion: 800 by 400 becomes 160 by 80,
            // and 300 by 600 becomes 60 by 120.
            m_picture->setPixmap(pix.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            m_picture->show();
        }
    }
    QString text = tr("Short description for this meter type is not available.");
    // The description in the interface language (images/<code>/), else the English one.
    const QString language = property("language").toString();
    QString path;
    // For "de" this looks for "de/<name>.txt"; when there is none, path stays empty and the next
    // step takes the description without a language folder.
    if (!language.isEmpty() && language != QLatin1String("en"))
        path = FindImageFile(language + QLatin1Char('/') + name + QStringLiteral(".txt"));
    if (path.isEmpty())
        path = FindImageFile(name + QStringLiteral(".txt"));
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    // The description files may hold HTML or plain text; the content decides which, as the file
    // name is the same for both.
    if (Qt::mightBeRichText(text))
        m_description->setHtml(text);
    else
        m_description->setPlainText(text);
}

void TFormBrowse::ShowMetersContextMenu(TMeterList list, const QPoint &pos)
{
    TMeterList which;
    // The selection belongs to the active tab. which is set only when a meter was found, so meter
    // has to be tested first.
    TMeter *meter = SelectedMeter(nullptr, &which);
    if (!meter || which != list)
        return;
    QMenu menu(this);
    menu.addAction(acMeterParams);
    menu.addSeparator();
    // These are the command panel's own actions, so their enabled states match the panel; data()
    // holds the command number. addAction() does not take ownership, and the actions survive the
    // temporary menu.
    for (QAction *a : m_commands->Actions())
        if (meter->SupportsCommand(a->data().toInt()) && a->isVisible())
            menu.addAction(a);
    // For an item view the position of the context menu signal is relative to the viewport;
    // mapping it from the view itself would be off by the height of the header.
    menu.exec(MeterListView(list)->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------
// Action states, status bar

bool TFormBrowse::IsIdle() const { return !m_runner.IsRunning() && !m_lineBusy; }

// Works out all states anew from the window, the runner and the driver, so it may be called at any
// time and in any number. Code that changes one of these sources has to call it afterwards.
void TFormBrowse::UpdateActions()
{
    const bool idle = IsIdle();
    const bool selected = SelectedMeter() != nullptr;
    AcScan->setEnabled(idle);
    AcRead->setEnabled(idle && selected);
    AcAbort->setEnabled(!idle);
    acMeterParams->setEnabled(idle && selected);
    acSetPort->setEnabled(idle);
    acLanguage->setEnabled(idle);
    acOptions->setEnabled(idle);
    // Switched between operations only: the running one reads it.
    acDebugMode->setEnabled(idle);
    acDebugMode->setChecked(m_driver.DebugMode());
    // Before the window is shown the status bar is not visible either; the second test makes it
    // count as switched on until then.
    AcStatusBar->setChecked(statusBar()->isVisible() || !isVisible());
    // isHidden() is used since isVisible() would also be false while the window itself is not on
    // screen.
    acMeters->setChecked(!dpMeters->isHidden());
    acCommands->setChecked(!dpCommands->isHidden());
    acMeterInfo->setChecked(!dpMeterInfo->isHidden());
    AcResults->setChecked(!dpResults->isHidden());
    AcDetails->setChecked(!dpOutput->isHidden());
    AcDetailsClear->setEnabled(AcDetails->isChecked());
    AcExportResults->setEnabled(ExportableGrid() != nullptr);
    m_commands->SetIdle(idle);
}

void TFormBrowse::SetIndicator()
{
    // The busy test comes first, so an open port with an operation running shows red and not
    // green; grey remains for a closed port at rest.
    QColor colour = Qt::lightGray;
    QString tip = tr("Not connected");
    if (m_lineBusy || m_runner.IsRunning()) {
        colour = QColor(220, 0, 0);
        tip = m_driver.GetDescription();
    } else if (m_driver.IsConnected()) {
        colour = QColor(0, 170, 0);
        tip = m_driver.GetDescription();
    }
    m_indicator->setPixmap(IndicatorPixmap(colour));
    m_indicator->setToolTip(tip);
}

bool TFormBrowse::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_indicator) {
            OnIndicatorDoubleClick();
            // Returning true ends the double click here. The status text below does the same even
            // when the line is busy and no dialog opens.
            return true;
        }
        if (watched == m_statusText) {
            if (IsIdle())
                OnSetPort();
            return true;
        }
    }
    // Only a close event of the panel itself is stored. m_closing is set when the whole window
    // closes, so a panel closed along with it stays switched on for the next start.
    if (watched == dpOutput && event->type() == QEvent::Close && !m_closing)
        TOptions(m_store).SetShowDetails(false);
    return QMainWindow::eventFilter(watched, event);
}

void TFormBrowse::OnIndicatorDoubleClick()
{
    if (!IsIdle())
        return;
    // Read once, before the question, so the question and the operation agree on the direction
    // even if the port's state changes while the box is open.
    const bool open = m_driver.IsConnected();
    const QString text = open ? tr("Do you want to disconnect from %1?") : tr("Do you want to connect to %1?");
    if (QMessageBox::question(this, tr("Confirmation"), text.arg(m_driver.GetDescription())) != QMessageBox::Yes)
        return;
    // The operation gets the driver by pointer and not this, so its code cannot touch the window's
    // widgets from the other thread.
    TFormCommunication *driver = &m_driver;
    const bool started = m_runner.Start(
        [driver, open] {
            if (open)
                driver->ClosePort();
            else
                driver->EnsurePortOpen();
        },
        [this](const QString &error) {
            SetIndicator();
            ShowFailure(error);
        });
    // Shows the started operation at once; the completion sets the colour again when it has ended.
    if (started)
        SetIndicator();
}

void TFormBrowse::AppendLog(const QString &text, TLogColour colour)
{
    m_output->AppendLine(text, colour);
}

void TFormBrowse::ShowCancelled()
{
    // Goes to the log and to the status text, without a box that would have to be answered.
    const QString text = tr("Communication canceled");
    m_output->AppendLine(text, TLogColour::WindowText);
    m_statusText->setText(text);
}

// The common end of the operations, for success as well: an empty error shows no message, but
// still updates the actions and the indicator and emits OperationFinished.
void TFormBrowse::ShowFailure(const QString &error)
{
    UpdateActions();
    SetIndicator();
    // exchange() stands on the left so the flag is reset in any case; behind the || it would be
    // skipped when the driver reports the cancel, and the next failure would be taken for a stop
    // by the user.
    const bool cancelled = std::exchange(m_cancelAsked, false) || m_driver.IsCancelRequested();
    if (!error.isEmpty() && cancelled) {
        // The user stopped it: no failure to report, only that it stopped.
        ShowCancelled();
    } else if (!error.isEmpty()) {
        QMessageBox::critical(this, ApplicationInfo().ProductName, error);
    }
    emit OperationFinished(error);
}

// ---------------------------------------------------------------------------
// Scan and readout

void TFormBrowse::StartScan()
{
    if (!IsIdle())
        return;
    // Cancelling the options dialog cancels the scan as well, before anything has been cleared.
    if (TOptions(m_store).ScanStartWithOptions() && !ShowOptions(this, TOptionsPage::Scan))
        return;
    // The scanned list is emptied below, and results that exist just there go with it, so the user
    // is asked first.
    if (!ConfirmScanLosesResults(this, m_store, ResultsOnHand()))
        return;
    m_cancelAsked = false;
    // The vector and its view are emptied together to keep rows and entries paired.
    m_scanned.clear();
    lvMetersScanned->clear();
    m_meterTabs->setCurrentIndex(1);

    // The scan fills a list of its own; each meter found is handed over as a
    // copy, so the window's list is only ever touched on the GUI thread.
    QPointer<TFormBrowse> self(this);
    TFormCommunication *driver = &m_driver;
    m_runner.Start(
        [self, driver] {
            // Lives on the operation thread for the length of the scan. The callbacks may hold it
            // by reference because they are called while ScanMeters() runs.
            TScannedMeters found;
            found.OnAdded = [self, &found](int index) {
                // The copy is made on the operation thread before posting; found may already have
                // changed when the window gets to it.
                auto copy = std::make_shared<TMeter>(found.At(index));
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, copy] {
                        if (!self)
                            return;
                        // The row is filled from the copy and the entry appended right after it,
                        // both in one call on the GUI thread, so the position in found and in
                        // m_scanned stays the same.
                        self->AddRow(TMeterList::Scanned, *copy);
                        self->m_scanned.push_back(std::make_unique<TMeter>(*copy));
                    },
                    Qt::QueuedConnection);
            };
            found.OnChanged = [self, &found](int index) {
                // Just the baud rate is carried over, by value, as the meter itself must not be
                // read from the other thread.
                const int baud = found.At(index).CommParams.Baud;
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, index, baud] {
                        // Adds and changes are queued from the same thread and arrive in order, so
                        // the entry normally exists; the test covers a list that was emptied
                        // meanwhile.
                        if (!self || index >= int(self->m_scanned.size()))
                            return;
                        self->m_scanned[size_t(index)]->CommParams.Baud = baud;
                        self->UpdateRow(TMeterList::Scanned, index);
                    },
                    Qt::QueuedConnection);
            };
            driver->ScanMeters(found);
        },
        [this](const QString &error) {
            // ShowFailure() also deals with a cancel that ended in an error; the test below
            // catches one after which the scan returned normally.
            if (!error.isEmpty()) {
                ShowFailure(error);
                return;
            }
            UpdateActions();
            SetIndicator();
            if (std::exchange(m_cancelAsked, false) || m_driver.IsCancelRequested()) {
                // Stopped by the user: the meters found so far stay, no summary box.
                if (!m_scanned.empty())
                    lvMetersScanned->setCurrentItem(lvMetersScanned->topLevelItem(0));
                ShowCancelled();
                emit OperationFinished(QString());
                return;
            }
            // An empty list after an undisturbed scan is reported as an error, since the scan
            // worked but nothing answered.
            if (m_scanned.empty()) {
                QMessageBox::critical(this, ApplicationInfo().ProductName, tr("No meter was detected."));
            } else {
                // Selecting the first meter starts the selection timer, so its panels fill soon
                // after.
                lvMetersScanned->setCurrentItem(lvMetersScanned->topLevelItem(0));
                QMessageBox::information(this, ApplicationInfo().ProductName,
                                         tr("Number of detected meters :") + QLatin1Char(' ') +
                                             QString::number(m_scanned.size()));
            }
            emit OperationFinished(QString());
        });
}

// Commands from the panel, the menu and the context menu meet here and are sent on by kind; a
// number without a route is ignored.
void TFormBrowse::OnCommand(int number)
{
    const std::optional<TCommandRoute> route = CommandRoute(number);
    if (!route)
        return;
    switch (*route) {
    case TCommandRoute::Readout: StartReadout(); break;
    case TCommandRoute::SetCommand: StartSetCommand(number); break;
    case TCommandRoute::DeviceConfiguration: StartDeviceConfiguration(); break;
    case TCommandRoute::History: StartHistoryCommand(number); break;
    }
}

bool TFormBrowse::IsMeterSelected(const TMeter *meter)
{
    // Turns the exception of CheckSelection() into a message box and false. Callers use the meter
    // pointer right after this, so they have to return on false.
    try {
        CheckSelection(meter);
    } catch (const EQuillonException &e) {
        QMessageBox::critical(this, ApplicationInfo().ProductName, e.Message());
        return false;
    }
    return true;
}

// The operation thread works on a copy and asks the window for everything visible, while the list
// entry is written on the GUI thread. Row, list and address of the meter are remembered at the
// start, so results go to the meter the command began with, not to the one selected at the end.
void TFormBrowse::StartSetCommand(int number)
{
    if (!IsIdle())
        return;
    int row = -1;
    TMeterList list = TMeterList::Supported;
    TMeter *meter = SelectedMeter(&row, &list);
    // A cancel left over from an earlier operation would turn a failure of this one into
    // "Communication canceled".
    m_cancelAsked = false;
    if (!IsMeterSelected(meter))
        return;

    // The flow works on a copy of the meter; its dialogs and questions come
    // up on this thread while the operation thread waits for the answer.
    auto work = std::make_shared<TMeter>(*meter);
    // Created here because Qt dialogs belong to the GUI thread; the operation calls them through
    // the raw pointers taken below.
    auto dialogs = std::make_shared<TGuiCommandDialogs>(this);
    auto moduleDialogs = std::make_shared<TGuiModuleDialogs>(this, m_store);
    auto fw2Dialogs = std::make_shared<TGuiFw2Dialogs>(this);
    // The reports of the flow, applied to the meter and its readings when it ends.
    auto reports = std::make_shared<std::vector<std::pair<int, QString>>>();
    QPointer<TFormBrowse> self(this);
    TMeter *target = meter;
    // Whether the meter the command started on is still at its place in the list.
    auto targetAt = [self, list, row, target]() -> TMeter * {
        // The row alone is not enough, as after a new scan another meter could stand at the same
        // place. The bound is tested before MeterAt(), which throws, and the old pointer is
        // compared but not followed until it has matched.
        if (!self || row >= self->MeterCount(list) || &self->MeterAt(list, row) != target)
            return nullptr;
        return target;
    };
    // Runs the function in the window's thread and gives its result back to the operation, which
    // waits for it.
    auto onGui = [self](auto f) { return CallInThreadOf(self.data(), std::move(f)); };
    TFormCommunication *driver = &m_driver;
    // The completion owns the dialogs, so they end on this thread; the
    // operation, which ends before it, uses them through these.
    TGuiCommandDialogs *commandDialogs = dialogs.get();
    TGuiModuleDialogs *passwordDialogs = moduleDialogs.get();
    TGuiFw2Dialogs *settingsDialogs = fw2Dialogs.get();
    // A shared copy keeps the journal alive for this command even if m_journal is reset meanwhile.
    // The technician's name is likewise read now, on the GUI thread.
    std::shared_ptr<TJournal> journal = m_journal;
    const QString technician = m_store.ReadString(QStringLiteral("Options"), QStringLiteral("Technician"), {});

    m_runner.Start(
        [=] {
            // The members are set by position, so the order of these entries has to match the
            // declaration of TCommandFlowContext.
            TCommandFlowContext context{
                *driver,
                *commandDialogs,
                *passwordDialogs,
                [=](const TMeter &) {
                    return onGui([self] {
                        return self ? TFrameCommands::AskReadingRecommended(self) : TReadAdvice::Ignore;
                    });
                },
                [=](TMeter &m) {
                    // The read command and the window's post-read processing,
                    // before the command goes on.
                    ReadMeterOfItsType(*driver, m);
                    // The meter m belongs to the operation thread; the snapshot is what the window
                    // assigns to its own entry.
                    const TMeter snapshot = m;
                    // An exception raised in the window's thread is caught there and brought back
                    // as text; it is thrown again below on the operation thread, where it can end
                    // the flow.
                    const QString failure = onGui([=]() -> QString {
                        TMeter *shown = targetAt();
                        if (!shown)
                            return {};
                        *shown = snapshot;
                        try {
                            // RefreshAfterReadout() works on the selected meter and includes the
                            // type check. When another meter is selected by now, the check alone
                            // is made and the result panel stays as it is.
                            if (self->SelectedMeter() == shown)
                                self->RefreshAfterReadout();
                            else
                                CheckMeterType(*shown);
                            self->ApplyReport(*shown, list, row, CommandNo::AddressPrimary,
                                              QString::number(shown->LastAddress));
                        } catch (const EQuillonException &e) {
                            return e.Message();
                        }
                        return {};
                    });
                    if (!failure.isEmpty())
                        throw EQuillonActionException(failure);
                },
                [reports](int code, const QString &text) { reports->emplace_back(code, text); },
                // Another meter of the scanned list at an address the meter is to take.
                [=](int address) {
                    return onGui([=]() -> QString {
                        if (!self)
                            return {};
                        // Looks for the first other scanned meter at the wanted address and
                        // returns its description; empty means the address is free as far as the
                        // scan knows. The meter itself is left out, so keeping its own address is
                        // no clash.
                        for (int i = 0; i < self->MeterCount(TMeterList::Scanned); ++i) {
                            const TMeter &other = self->MeterAt(TMeterList::Scanned, i);
                            if (&other != target && other.Address == address)
                                return ::MeterDescription(other.MeterType, other.SecondaryAddress);
                        }
                        return {};
                    });
                },
            };
            context.Fw2Dialogs = settingsDialogs;
            // Declared outside the if because the context holds just a raw pointer to it; it has
            // to live until RunSetCommandFlow() has returned or thrown.
            std::unique_ptr<TFlowJournal> recorder;
            if (journal) {
                // The journal names the port the command really used: number 3 is written as
                // "COM3", any other kind by its device name.
                const TPortAddress port = driver->ActivePort();
                recorder = std::make_unique<TFlowJournal>(
                    *journal, MakeJournalSession(QStringLiteral("window"),
                                                 port.Kind == TPortKind::ComNumber
                                                     ? QStringLiteral("COM%1").arg(port.Number)
                                                     : port.Device,
                                                 technician));
                context.Journal = recorder.get();
            }
            RunSetCommandFlow(context, *work, number);
        },
        [=, this, keep = std::make_tuple(dialogs, moduleDialogs, fw2Dialogs)](const QString &error) {
            // The window may be gone by now, and this is used below without further tests.
            if (!self)
                return;
            if (TMeter *shown = targetAt()) {
                if (error.isEmpty()) {
                    *shown = *work;
                } else {
                    // A failed command keeps the meter as it was, but for what
                    // the flow learnt or set before the failing step.
                    shown->BusCreditTime = work->BusCreditTime;
                    // These five fields come over even after a failure; the rest of the copy is
                    // dropped, so values that were not written to the meter do not show up in the
                    // list.
                    shown->TariffReadTime = work->TariffReadTime;
                    shown->Fw2Variant = work->Fw2Variant;
                    shown->Fw2ConfigValid = work->Fw2ConfigValid;
                    shown->Fw2Config = work->Fw2Config;
                }
                // Applied after the copy has come back, since the assignment would otherwise
                // overwrite what the reports set.
                for (const auto &[code, text] : *reports)
                    ApplyReport(*shown, list, row, code, text);
                // Saved after the reports, so a new address or baud rate is included. Scanned
                // meters are not kept in the store.
                if (error.isEmpty() && IsSupportedMeter(shown))
                    shown->SaveParams(m_store);
                UpdateRow(list, row);
                if (SelectedMeter() == shown)
                    ShowMeterInfo(shown);
            }
            ShowFailure(error);
        });
}

// Three kinds of device share this command, told apart by meter type on the operation thread.
// Their outcomes come back through the two shared optionals, and the list entry is replaced only
// if the same meter still stands at its row.
void TFormBrowse::StartDeviceConfiguration()
{
    if (!IsIdle())
        return;
    int row = -1;
    TMeterList list = TMeterList::Supported;
    TMeter *meter = SelectedMeter(&row, &list);
    if (!IsMeterSelected(meter))
        return;
    // The command works on a copy; the dialogs come up on this thread.
    auto work = std::make_shared<TMeter>(*meter);
    auto dialogs = std::make_shared<TGuiModuleDialogs>(this, m_store);
    // Stays empty unless the branch for the types 13 and 14 finishes, which tells the completion
    // whether there is a register to report.
    auto written = std::make_shared<std::optional<TTavikConfiguration>>();
    auto serviceDialogs = std::make_shared<TGuiServiceDialogs>(this);
    auto serviceOutcome = std::make_shared<std::optional<TServiceOutcome>>();
    TFormCommunication *driver = &m_driver;
    m_runner.Start(
        [driver, work, dialogs, written, serviceDialogs, serviceOutcome] {
            // emplace() runs before the flow is entered, so the completion finds an outcome even
            // when the flow throws, and what was learnt up to then is not lost.
            if (service::HasServiceConfiguration(work->MeterType))
                RunDeviceConfigurationFlow(*driver, *work, *dialogs, *serviceDialogs, &serviceOutcome->emplace());
            else if (work->MeterType == 13 || work->MeterType == 14)
                *written = ConfigureTavik(*driver, *work, *dialogs);
            else
                RunDeviceConfiguration(*driver, *work, *dialogs);
        },
        [this, written, dialogs, serviceDialogs, serviceOutcome, work, meter, list, row](const QString &error) {
            // The first modules' new register goes to the readings at once.
            if (error.isEmpty() && written->has_value())
                ReportNamedValue(QStringLiteral("Volume"), 1, FloatToText((*written)->Consumption));
            // A service device keeps what the command learnt of it (its ID,
            // its address) and shows the values written.
            if (serviceOutcome->has_value() && (*serviceOutcome)->Result != TServiceResult::Cancelled &&
                row < MeterCount(list) && &MeterAt(list, row) == meter) {
                *meter = *work;
                // The row is refreshed before the reports, which then renew it with the values
                // they carry.
                UpdateRow(list, row);
                for (const TNamedReport &r : (*serviceOutcome)->Reports)
                    ReportNamedValue(r.Name, r.Occurrence, r.Value);
            }
            ShowFailure(error);
        });
}

void TFormBrowse::StartHistoryCommand(int number)
{
    if (!IsIdle())
        return;
    if (!IsMeterSelected(SelectedMeter()))
        return;
    // Created at the first history command and reused afterwards; Finished is therefore connected
    // once, and its operations end in ShowFailure() like the others.
    if (!m_history) {
        m_history = new THistoryCommandsGui(*this, m_driver, m_runner, m_progress);
        m_history->Finished = [this](const QString &error) { ShowFailure(error); };
    }
    m_history->Run(number);
}

// Reads the selected meter while the window fills step by step: each progress call hands a
// snapshot back, and a last one follows when the readout ends or fails. The final check and its
// error message are left to the completion.
void TFormBrowse::StartReadout()
{
    if (!IsIdle())
        return;
    int row = -1;
    TMeterList list = TMeterList::Supported;
    TMeter *meter = SelectedMeter(&row, &list);
    m_cancelAsked = false;
    if (!IsMeterSelected(meter))
        return;

    // The readout works on a copy; after each telegram, and at the end, the
    // copy comes back to the window, which runs the post-read processing.
    auto work = std::make_shared<TMeter>(*meter);
    QPointer<TFormBrowse> self(this);
    auto handBack = [self, list, row](const TMeter &snapshot, bool final) {
        // Copied before posting, because the operation goes on changing its meter while the call
        // waits in the queue.
        auto copy = std::make_shared<TMeter>(snapshot);
        QMetaObject::invokeMethod(
            self.data(),
            [self, list, row, copy, final] {
                // The window may have closed or the list become shorter since the snapshot was
                // posted.
                if (!self || row >= self->MeterCount(list))
                    return;
                self->MeterAt(list, row) = *copy;
                self->UpdateRow(list, row);
                // The last snapshot is not processed here: the completion refreshes once more and
                // reports what goes wrong.
                if (!final) {
                    // The refresh after each telegram swallows its failures; the readout goes on.
                    try {
                        self->RefreshAfterReadout();
                    } catch (const EQuillonException &) {
                    }
                }
            },
            Qt::QueuedConnection);
    };
    TFormCommunication *driver = &m_driver;
    // Set when the readout at 254 got no valid answer: several meters answered.
    auto crowded = std::make_shared<bool>(false);
    m_runner.Start(
        [driver, work, handBack, crowded] {
            TCommunicator &com = driver->Communicator();
            auto previous = com.OnProgress;
            // Replaces the progress handler for the length of the readout; the previous one is not
            // called meanwhile.
            com.OnProgress = [work, handBack](int, int) { handBack(*work, false); };
            // A destructor puts the handler back, so it is also restored when the readout throws.
            // Otherwise the communicator would keep handing back this meter during later
            // operations.
            struct TRestore {
                TCommunicator &com;
                std::function<void(int, int)> previous;
                ~TRestore() { com.OnProgress = previous; }
            } restore{com, previous};
            try {
                ReadMeterOfItsType(*driver, *work);
            } catch (...) {
                *crowded = SeveralMetersProbablyAnswered(*work, std::current_exception());
                // What was read before the failure is still shown; the exception then goes on, so
                // the completion receives its text.
                handBack(*work, true);
                throw;
            }
            handBack(*work, true);
        },
        [this, list, row, crowded](const QString &error) {
            // When several meters seem to have answered at once, a scan is offered in place of the
            // plain error. A readout the user has stopped is left out, as its missing answer
            // proves nothing.
            if (!error.isEmpty() && *crowded && !m_cancelAsked && !m_driver.IsCancelRequested()) {
                UpdateActions();
                SetIndicator();
                const bool scan = OfferScanAfterCollision(this, error);
                // Emitted before the scan starts, so listeners see this operation end before the
                // next one begins.
                emit OperationFinished(error);
                if (scan)
                    StartScan();
                return;
            }
            QString failure = error;
            if (failure.isEmpty()) {
                try {
                    // Unlike the refreshes along the way, a failure here counts: its message is
                    // shown and the results are cleared, because the values do not belong to the
                    // chosen type.
                    RefreshAfterReadout();
                    if (row < MeterCount(list))
                        ReportValue(CommandNo::AddressPrimary, QString::number(MeterAt(list, row).LastAddress));
                } catch (const EQuillonException &e) {
                    failure = e.Message();
                    m_results->Clear();
                }
            }
            ShowFailure(failure);
        });
}

// The processing after a read for whichever meter is selected now; without a selection it does
// nothing.
void TFormBrowse::RefreshAfterReadout()
{
    int row = -1;
    TMeterList list = TMeterList::Supported;
    TMeter *meter = SelectedMeter(&row, &list);
    if (!meter)
        return;
    // Reports a mismatch by throwing. It stands first, so parameters of a wrong meter are neither
    // saved nor shown.
    CheckMeterType(*meter);
    if (IsSupportedMeter(meter))
        meter->SaveParams(m_store);
    // Rows are kept because this runs after each telegram, and the grid would otherwise be emptied
    // several times during one readout.
    m_results->ShowReadout(meter, TKeepRows::Keep);
    m_results->ShowResultTabs(TResultTab::Readings, TResultTabFlags::ForMeter(*meter));
}

// ---------------------------------------------------------------------------
// Reported values

void TFormBrowse::ReportValue(int code, const QString &value)
{
    int row = -1;
    TMeterList list = TMeterList::Supported;
    if (TMeter *meter = SelectedMeter(&row, &list))
        ApplyReport(*meter, list, row, code, value);
}

// Translates a numeric report into the names used by the readings. An address is reported under
// two names, of which "Address" changes the meter and "Bus Address" touches just the grid; an
// unknown code does nothing.
void TFormBrowse::ApplyReport(TMeter &meter, TMeterList list, int row, int code, const QString &value)
{
    if (code == ReportCode::Address) {
        ApplyNamedValue(meter, list, row, QStringLiteral("Address"), 1, value);
        ApplyNamedValue(meter, list, row, QStringLiteral("Bus Address"), 1, value);
    } else if (code == ReportCode::MeterId) {
        ApplyNamedValue(meter, list, row, QStringLiteral("Meter ID"), 1, value);
    } else if (code >= 41 && code <= 50) {
        // The code selects the field and the text carries the rate: code 45 with "9600" sets 9600
        // baud.
        ApplyNamedValue(meter, list, row, QStringLiteral("Baudrate"), 1, value);
        // The meter's own baud-rate record carries its unit in the name.
        if (SelectedMeter() == &meter && m_results->FindReadingValue(QStringLiteral("Baudrate"), 1).isEmpty())
            m_results->ReportNamedValueInGrid(QStringLiteral("Baudrate [Baud]"), 1, value);
    } else if (code == ReportCode::Compatibility) {
        ApplyNamedValue(meter, list, row, QStringLiteral("Generation"), 1, value);
    }
}

void TFormBrowse::ReportNamedValue(const QString &name, int occurrence, const QString &value)
{
    int row = -1;
    TMeterList list = TMeterList::Supported;
    if (TMeter *meter = SelectedMeter(&row, &list))
        ApplyNamedValue(*meter, list, row, name, occurrence, value);
}

// Stores a reported value in the meter, where its name is known, and then shows it in the grid if
// this meter is selected. Text that is no number is replaced by a fallback for each field, so the
// meter does not silently keep the old value.
void TFormBrowse::ApplyNamedValue(TMeter &meter, TMeterList list, int row, const QString &name, int occurrence,
                                  const QString &value)
{
    bool ok = false;
    QString gridValue = value;
    if (name == QLatin1String("Meter ID")) {
        // The ID arrives as a decimal number and is shown in hexadecimal: "305419896" is stored as
        // 0x12345678 and appears as "12345678". Unreadable text stores 0xFFFFFFFF.
        const qlonglong id = value.toLongLong(&ok);
        meter.SecondaryAddress.Id = uint32_t(ok ? id : -1);
        gridValue = QString::number(ok ? id : -1, 16).toUpper();
        UpdateRow(list, row);
    } else if (name == QLatin1String("Generation")) {
        // Unreadable text gives 255, the highest value the byte can hold.
        const int v = value.toInt(&ok);
        meter.SecondaryAddress.Version = uint8_t(ok ? v : 255);
        UpdateRow(list, row);
    } else if (name == QLatin1String("Address")) {
        // With the option off the meter keeps the address it is called by, while the grid still
        // shows the reported one. Unreadable text sets 254.
        if (TOptions(m_store).UpdateAddress()) {
            const int v = value.toInt(&ok);
            meter.Address = uint8_t(ok ? v : 254);
            if (IsSupportedMeter(&meter))
                meter.SaveParams(m_store);
            UpdateRow(list, row);
        }
    } else if (name == QLatin1String("Baudrate") && !value.isEmpty()) {
        // An empty value does not get here, so the rate stays; any other text that is no number
        // sets 2400.
        const int v = value.toInt(&ok);
        meter.CommParams.Baud = ok ? v : 2400;
        if (IsSupportedMeter(&meter))
            meter.SaveParams(m_store);
        UpdateRow(list, row);
    }
    // The grid shows the selected meter's readout only.
    if (SelectedMeter() == &meter)
        m_results->ReportNamedValueInGrid(name, occurrence, gridValue);
}

QString TFormBrowse::FindReadingValue(const QString &name, int n) const
{
    return m_results->FindReadingValue(name, n);
}

// ---------------------------------------------------------------------------
// Tools

void TFormBrowse::OnMeterParams()
{
    int row = -1;
    TMeterList list = TMeterList::Supported;
    TMeter *meter = SelectedMeter(&row, &list);
    if (!meter || !IsIdle())
        return;
    TDialogMeterParams dialog(*meter, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog has worked on the list's own meter, so row and store follow at once.
    UpdateRow(list, row);
    if (list == TMeterList::Supported)
        meter->SaveParams(m_store);
    TFormCommunication *driver = &m_driver;
    // Taken out as a plain number, so the operation thread does not read the meter.
    const int baud = meter->CommParams.Baud;
    m_runner.Start([driver, baud] { driver->SetBaudRate(baud); }, [this](const QString &e) { ShowFailure(e); });
}

void TFormBrowse::OnSetPort()
{
    if (!IsIdle())
        return;
    TFormCommunication *driver = &m_driver;
    // Translated here and passed along by value; the operation needs no access to the window for
    // its caption.
    const QString caption = tr("COM number...");
    m_runner.Start([driver, caption] { driver->ChoosePort(caption); },
                   [this](const QString &error) { ShowFailure(error); });
}

void TFormBrowse::OnOptions()
{
    ShowOptions(this, TOptionsPage::LastUsed);
}

void TFormBrowse::OnLanguage()
{
    // English is the source language; the others are the translations that ship.
    struct TLanguage {
        QString Code;
        QString Name;
    };
    const QList<TLanguage> languages{{QStringLiteral("en"), QStringLiteral("English")},
                                     {QStringLiteral("de"), QStringLiteral("Deutsch")}};
    QStringList names;
    for (const TLanguage &l : languages)
        names << l.Name;
    const QString current = property("language").toString();
    // English is offered as the current choice when the language property is unset or unknown.
    int index = 0;
    for (int i = 0; i < languages.size(); ++i)
        if (languages[i].Code == current)
            index = i;
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, tr("Language"), tr("Select language"), names, index, false, &ok);
    if (!ok)
        return;
    // Goes from the chosen name back to its code. The window does not switch anything itself;
    // whoever receives the signal does.
    for (const TLanguage &l : languages)
        if (l.Name == chosen)
            emit LanguageChosen(l.Code);
}

void TFormBrowse::OnHelp()
{
    // The help pages inside the program: no browser needed.
    if (!m_help) {
        // Looked up at the first opening. When the pages are missing m_help stays null, so the
        // next call tries again; once opened, the same window is raised each time.
        const QString folder = TFormHelp::FolderFor(property("language").toString());
        if (folder.isEmpty()) {
            QMessageBox::critical(this, ApplicationInfo().ProductName, tr("The help pages were not found."));
            return;
        }
        m_help = new TFormHelp(folder, this);
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

TFormHelp *TFormBrowse::HelpWindow() const { return m_help; }

QTableView *TFormBrowse::ExportableGrid() const
{
    // The grid of the active result tab, while the results panel shows it;
    // none on the chart tab.
    if (dpResults->isHidden())
        return nullptr;
    return m_results->ResultGrid(m_results->ActiveTab());
}

void TFormBrowse::OnExport()
{
    const QTableView *grid = ExportableGrid();
    // The action is disabled without a grid, but the state may have changed since it was last
    // updated.
    if (!grid)
        return;
    const TResultTab tab = m_results->ActiveTab();
    // The results show the selected meter: its identity heads the file.
    std::optional<TExportMeter> meter;
    if (const TMeter *selected = SelectedMeter())
        meter = ExportMeterOf(*selected);
    const QString written = ExportGrid(*grid, &m_store, TFrameResults::GridName(tab), m_results->TabCaption(tab),
                                       meter, this, [this](const QString &note) {
                                           AppendLog(note, TLogColour::WindowText);
                                           statusBar()->showMessage(note);
                                       });
    // An empty name means cancelled or failed; the results then still count as not kept and
    // closing asks about them.
    if (!written.isEmpty())
        m_keptResults.MarkKept(ResultsOnHand());
}

void TFormBrowse::OpenJournal()
{
    try {
        // An empty server entry opens the journal with a default TJournalServer; any other text
        // has to parse as a server address or it ends in the handler below.
        const QString server = m_store.ReadString(QStringLiteral("Options"), QStringLiteral("JournalServer"), {});
        m_journal = std::make_shared<TJournal>(DefaultJournalFile(), server.isEmpty() ? TJournalServer{}
                                                                                      : ParseJournalServerUrl(server));
    } catch (const EJournalException &e) {
        // Without a journal the window keeps working: StartSetCommand() then runs without a
        // recorder, and OnJournal() tries to open it again.
        m_journal.reset();
        AppendLog(e.Message(), TLogColour::WindowText);
    }
}

void TFormBrowse::OnJournal()
{
    if (!m_journal) {
        OpenJournal();
        if (!m_journal) {
            QMessageBox::warning(this, windowTitle(), tr("The change journal cannot be opened; the output window says why."));
            return;
        }
    }
    if (!m_journalWindow) {
        m_journalWindow = new TFormJournal(m_journal, &m_store, this);
        // The window deletes itself when closed; one that is still open is refreshed and brought
        // to the front, so there are not two.
        m_journalWindow->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_journalWindow->Refresh();
    }
    m_journalWindow->show();
    m_journalWindow->raise();
    m_journalWindow->activateWindow();
}

void TFormBrowse::OnAbout()
{
    TDialogAbout dialog(this);
    dialog.exec();
}

void TFormBrowse::RestorePanels()
{
    // Falls back to the copy in memory when the stored designed layout is missing or not accepted.
    // restoreState() alone does not give the designed proportions, so the sizes are set
    // afterwards.
    QByteArray blob;
    if (m_store.ReadBinaryStream(TOptions::DockOriginalSection(), kLayoutValue, blob) <= 0 ||
        !restoreState(blob, kDockStateVersion))
        restoreState(m_designedState, kDockStateVersion);
    ApplyDesignedSizes();
    UpdateActions();
}

// At 790 by 564 the meter list gets 320, as 36 percent would be 284, and the results 790 - 320 -
// 190 = 280. At a width of 1280 the list gets 460 and the results 630. The output window gets 564
// / 5 = 112 pixels, but not less than 70.
void TFormBrowse::ApplyDesignedSizes()
{
    // The meter list on the left, a narrow commands column, the readings
    // taking the rest; the output window low across the bottom. Panel sizes
    // only take once the window has its own size, so this runs when shown.
    const int w = width();
    const int h = height();
    // The meter list wide enough for its five columns where the window allows.
    const int meters = std::clamp(w * 36 / 100, 320, 520);
    resizeDocks({dpMeters}, {meters}, Qt::Horizontal);
    resizeDocks({dpCommands, dpResults}, {190, std::max(200, w - meters - 190)}, Qt::Horizontal);
    resizeDocks({dpMeters, dpMeterInfo}, {h * 45 / 100, h * 20 / 100}, Qt::Vertical);
    // Has to come before the output window is sized, since its maximum height limits what
    // resizeDocks() can give it.
    ClampOutputHeight();
    resizeDocks({dpOutput}, {std::max(70, h / 5)}, Qt::Vertical);
}

QAction *TFormBrowse::Action(const QString &name) const { return findChild<QAction *>(name); }

// Shrinks first and moves second, so the moves always find room: a frame 800 wide at x 1500 on a
// screen 1920 wide moves to x 1120. Left and top are corrected last, which keeps the title bar
// reachable.
QRect FitOntoScreen(const QRect &frame, const QRect &available)
{
    if (available.isEmpty())
        return frame;
    QRect r = frame;
    r.setWidth(std::min(r.width(), available.width()));
    r.setHeight(std::min(r.height(), available.height()));
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

QRect FirstStartGeometry(const QRect &available, const QSize &minimum)
{
    // Two thirds of a large screen; on a laptop screen as much as the panels
    // need to show their contents side by side.
    const QSize comfortable(1100, 660);
    QSize size(available.width() * 2 / 3, available.height() * 2 / 3);
    // The screen has the last word, even over the minimum size. Of 1920 by 1040 two thirds are
    // 1280 by 693, which is taken as it is; 1366 by 728 would give 910 by 485 and is raised to
    // 1100 by 660.
    size = size.expandedTo(comfortable).expandedTo(minimum).boundedTo(available.size());
    QRect r(QPoint(0, 0), size);
    r.moveCenter(available.center());
    return r;
}

void TFormBrowse::PlaceOnScreen()
{
    QByteArray blob;
    // A geometry that is stored but not accepted counts as none, and the window is placed as at a
    // first start.
    const bool stored = m_store.ReadBinaryStream(TOptions::FormStorageSection(kFormStorage), kGeometryValue, blob) > 0 &&
                        restoreGeometry(blob);
    // The stored position may lie on a screen that is no longer connected; the primary screen is
    // then used, and the window is moved onto it below.
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame (title bar and borders) is not known before the window is
    // shown; a margin for it keeps the title bar on the screen.
    const QMargins frame(8, 32, 8, 8);
    if (!stored) {
        // On a screen narrower than the first-start size the frame must fit too.
        setGeometry(FitOntoScreen(FirstStartGeometry(available, minimumSize()) + frame, available) - frame);
        return;
    }
    // A maximised or full-screen window fills its screen by itself, and setGeometry() would
    // disturb that state.
    if (isMaximized() || isFullScreen())
        return;
    const QRect fitted = FitOntoScreen(geometry() + frame, available) - frame;
    if (fitted != geometry())
        setGeometry(fitted);
}

// ---------------------------------------------------------------------------
// Handing the work over to the next window (change of language)

TBrowseSession TFormBrowse::TakeSession()
{
    // Empties this window into the session: the meters change owner, the log is copied. The rows
    // have to be read before the views are cleared, and afterwards the window has no meters left,
    // so it should be closed next.
    TBrowseSession session;
    session.MeterTab = m_meterTabs->currentIndex();
    auto selectedRow = [](QTreeWidget *lv) {
        const QList<QTreeWidgetItem *> selected = lv->selectedItems();
        return selected.isEmpty() ? -1 : lv->indexOfTopLevelItem(selected.first());
    };
    session.SupportedRow = selectedRow(lvMetersSupported);
    session.ScannedRow = selectedRow(lvMetersScanned);
    session.Supported = std::move(m_supported);
    session.Scanned = std::move(m_scanned);
    // A moved-from vector is valid but its contents are not specified in general; clearing makes
    // the count 0 for certain.
    m_supported.clear();
    m_scanned.clear();
    // A pending refresh would otherwise run on the emptied lists.
    m_selectionTimer.stop();
    {
        // Clearing a view with a selection signals a change, which would start the timer just
        // stopped.
        const QSignalBlocker blockSupported(lvMetersSupported);
        const QSignalBlocker blockScanned(lvMetersScanned);
        lvMetersSupported->clear();
        lvMetersScanned->clear();
    }
    const TLogLines &lines = m_output->Lines();
    session.Log.reserve(size_t(lines.Count()));
    for (int i = 0; i < lines.Count(); ++i)
        session.Log.emplace_back(lines.At(i).Text, lines.At(i).Colour);
    return session;
}

void TFormBrowse::RestoreSession(TBrowseSession session)
{
    if (session.Supported.empty() && session.Scanned.empty() && session.Log.empty())
        return;  // a first start: nothing handed over
    // Tells OnStartTimer() to leave the selection alone and not to offer a scan, so this has to
    // run before that timer fires.
    m_sessionRestored = true;
    for (const auto &[text, colour] : session.Log)
        m_output->AppendLine(text, colour);
    // Blocked to the end of the method: the rows are rebuilt and selected without a refresh for
    // each step, and the timer is started by hand at the end.
    const QSignalBlocker blockSupported(lvMetersSupported);
    const QSignalBlocker blockScanned(lvMetersScanned);
    // A session without supported meters keeps the list the constructor filled; otherwise the view
    // is cleared and the vector replaced, so rows and entries stay paired.
    if (!session.Supported.empty()) {
        lvMetersSupported->clear();
        m_supported = std::move(session.Supported);
        for (const auto &meter : m_supported)
            AddRow(TMeterList::Supported, *meter);
    }
    lvMetersScanned->clear();
    m_scanned = std::move(session.Scanned);
    for (const auto &meter : m_scanned)
        AddRow(TMeterList::Scanned, *meter);
    auto select = [](QTreeWidget *lv, int row) {
        // The row is -1 when nothing was selected, and the list then stays without a selection.
        if (row >= 0 && row < lv->topLevelItemCount())
            lv->setCurrentItem(lv->topLevelItem(row));
    };
    select(lvMetersSupported, session.SupportedRow);
    select(lvMetersScanned, session.ScannedRow);
    m_meterTabs->setCurrentIndex(session.MeterTab == 1 ? 1 : 0);
    m_selectionTimer.start();
}

// ---------------------------------------------------------------------------
// Layouts and closing

void TFormBrowse::LoadLayouts()
{
    m_results->LoadLayout(m_store);
    TOptions options(m_store);
    for (TMeterList list : {TMeterList::Supported, TMeterList::Scanned}) {
        QTreeWidget *lv = MeterListView(list);
        for (int c = 0; c < kColumnCount; ++c) {
            const int w = options.ListColumnWidth(lv->objectName(), c, kColumnWidths[c]);
            // A width of 0 or less, or of 2000 and more, is taken for a damaged setting, and the
            // width already set remains.
            if (w > 0 && w < 2000)
                lv->setColumnWidth(c, w);
        }
        // A stored width too narrow for the rows (another font, a longer
        // address) is widened again.
        FitListColumns(list);
    }
}

void TFormBrowse::SaveLayouts()
{
    m_results->SaveLayout(m_store);
    TOptions options(m_store);
    for (TMeterList list : {TMeterList::Supported, TMeterList::Scanned}) {
        QTreeWidget *lv = MeterListView(list);
        // The key is made of the list's object name and the column number, as LoadLayouts() reads
        // it, so renaming a list loses its widths.
        for (int c = 0; c < kColumnCount; ++c)
            options.SetListColumnWidth(lv->objectName(), c, lv->columnWidth(c));
    }
}

TResultsState TFormBrowse::ResultsOnHand() const { return ResultsState(m_supported, m_scanned); }

bool TFormBrowse::CloseForHandOver()
{
    // The flag lasts just for this call: closeEvent() runs inside close() and then asks nothing
    // and explains nothing. The result is false when a running operation refused the closing.
    m_handingOver = true;
    const bool closed = close();
    m_handingOver = false;
    return closed;
}

void TFormBrowse::closeEvent(QCloseEvent *event)
{
    // Done before the tests below, so grid and column layouts are kept even if the closing is
    // refused.
    SaveLayouts();
    // The driver is asked as well because m_lineBusy is updated by a queued call and may lag
    // behind the line.
    if (!IsIdle() || m_driver.IsBusy()) {
        // Refused while an operation runs; the user learns why.
        event->ignore();
        if (!m_handingOver)
            ShowWhyQuitWaits(this);
        return;
    }
    if (!m_handingOver) {
        // A hand-over skips this question, since the meters and their results move on to the next
        // window.
        const TResultsState results = ResultsOnHand();
        if (m_keptResults.MustAskOnQuit(results) && !ConfirmQuitLosesResults(this, results)) {
            // Asked once: the same results do not ask again.
            m_keptResults.MarkDeclined(results);
            event->ignore();
            return;
        }
    }
    // From here on the window does close; eventFilter() reads the flag so that a panel closing
    // along with it is not stored as switched off.
    m_closing = true;
    m_store.WriteBinaryStream(TOptions::FormStorageSection(kFormStorage), kGeometryValue, saveGeometry());
    // The same state is stored twice under different version numbers, matching the two
    // restoreState() calls of the constructor.
    m_store.WriteBinaryStream(TOptions::DockStorageSection(), kLayoutValue, saveState(kDockStateVersion));
    m_store.WriteBinaryStream(TOptions::BarStorageSection(), kLayoutValue, saveState(kBarStateVersion));
    // Written out before Closed is emitted, so a receiver that opens the next window or ends the
    // program finds the settings complete.
    m_store.Sync();
    event->accept();
    emit Closed();
}

void TFormBrowse::keyPressEvent(QKeyEvent *event)
{
    // Escape stops what runs, as "Abort communication" (F7) does; it reaches
    // the window from whichever control had the focus and did not want it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !IsIdle()) {
        // The same two steps as the abort action; while nothing runs, Escape is passed on to the
        // base class.
        m_cancelAsked = true;
        m_driver.RequestCancel();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TFormBrowse::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QMainWindow::changeEvent(event);
}
