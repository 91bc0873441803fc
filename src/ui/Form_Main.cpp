#include "ui/Form_Main.h"

#include "ui/Form_Browse.h"
#include "ui/ui_interaction.h"
#include "ui/ui_operation_runner.h"

#include "devices/service/Unit_Nimbra.h"
#include "mbus/un_mbustypes.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_Registry.h"

#include "transport/Dialog_PortList.h"
#include "transport/Form_PortList.h"
#include "transport/Frame_PortList.h"

#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

// Where the interface language is remembered (base key).
const QString kLanguageValue = QStringLiteral("Language");

// The local socket of the running instance (per user and version).
QString InstanceServerName()
{
    return QStringLiteral("quillon3-%1-%2").arg(qEnvironmentVariable("USER", QStringLiteral("user")), BuildShortVersion());
}

// The number of the first item after COM256: where an offered line is listed.
constexpr int kOfferedPortNumber = 257;

std::optional<TPortAddress> ChoosePortInDialog(QWidget *parent, const QString &caption,
                                               const TPortAddress &preselected, const QStringList &extraItems)
{
    TPortAddress port = preselected;
    if (ShowPortDialog(parent, caption, port, extraItems))
        return port;
    return std::nullopt;
}

// At start-up, before the main window exists: the port window of its own,
// waited for until it is closed.
std::optional<TPortAddress> ChoosePortAtStart(QWidget *, const QString &caption, const TPortAddress &preselected,
                                              const QStringList &extraItems)
{
    TFormPortList window;
    for (const QString &item : extraItems)
        window.FramePortList1()->AddExtraItem(item);
    QEventLoop wait;
    QObject::connect(&window, &TFormPortList::Finished, &wait, [&wait] { wait.quit(); });
    window.ShowPortWindow(caption, preselected);
    wait.exec();
    if (window.Result() == TPortWindowResult::Confirmed)
        return window.Address();
    return std::nullopt;
}

}  // namespace

TfoBaseQuillon3::TfoBaseQuillon3(TStartOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("foBaseQuillon3"));
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(m_options.StartDelay);
    connect(&m_startTimer, &QTimer::timeout, this, &TfoBaseQuillon3::OnStartTimer);
}

TfoBaseQuillon3::~TfoBaseQuillon3()
{
    m_restarting = true;  // closing the window now must not quit again
    delete m_browse.data();
    if (m_runner)
        m_runner->WaitForIdle();
    if (m_store)
        m_store->SetWarningSink(nullptr);
    m_driver.reset();
    m_runner.reset();
    m_interaction.reset();
    if (m_ownStore)
        TRegCurrentUser::SetInstance(nullptr);
}

TInstance TfoBaseQuillon3::LockInstance()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    m_instanceLock = std::make_unique<QLockFile>(folder + QStringLiteral("/quillon3-%1.lock").arg(BuildShortVersion()));
    // Only a lock whose process is gone counts as stale, never an old one of a live instance.
    m_instanceLock->setStaleLockTime(0);
    if (m_instanceLock->tryLock(0)) {
        // A second start asks through this socket to see the window.
        const QString name = InstanceServerName();
        QLocalServer::removeServer(name);  // left by a crashed instance
        m_instanceServer = std::make_unique<QLocalServer>();
        m_instanceServer->setSocketOptions(QLocalServer::UserAccessOption);
        if (m_instanceServer->listen(name)) {
            connect(m_instanceServer.get(), &QLocalServer::newConnection, this, [this] {
                while (QLocalSocket *socket = m_instanceServer->nextPendingConnection()) {
                    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                    socket->disconnectFromServer();
                    if (TFormBrowse *window = MainWindow()) {
                        if (window->isMinimized())
                            window->showNormal();
                        window->show();
                        window->raise();
                        window->activateWindow();
                    }
                }
            });
        }
        return TInstance::Single;
    }
    m_instanceLock.reset();
    return TInstance::AlreadyRunning;
}

void TfoBaseQuillon3::Start()
{
    // Steps before any window: application information and title, the legacy
    // settings copy and the store.
    if (m_options.Store) {
        m_store = m_options.Store;
    } else {
        m_ownStore = TRegCurrentUser::OpenAtStartUp();
        m_store = m_ownStore.get();
    }
    const QString title = ApplicationInfo().ProductName;
    QApplication::setApplicationDisplayName(title);

    m_interaction = std::make_unique<TGuiInteraction>();
    m_runner = std::make_unique<TOperationRunner>();

    const QString stored = m_store->ReadString(QString(), kLanguageValue, QStringLiteral("en"));
    InstallLanguage(stored);
    m_startTimer.start();
}

QStringList TfoBaseQuillon3::TranslationFolders()
{
    QStringList folders;
    for (const QString &folder : DataFolders())
        folders << folder + QStringLiteral("translations");
#ifdef QUILLON_TRANSLATIONS_DIR
    folders << QStringLiteral(QUILLON_TRANSLATIONS_DIR);
#endif
    return folders;
}

QLocale TfoBaseQuillon3::InterfaceLocale(const QString &code, const QLocale &system)
{
    const QLocale wanted(code.isEmpty() ? QStringLiteral("en") : code);
    const bool englishC = system.language() == QLocale::C && wanted.language() == QLocale::English;
    if (system.language() == wanted.language() || englishC)
        return system;
    return wanted;
}

bool TfoBaseQuillon3::InstallLanguage(const QString &code)
{
    QCoreApplication::removeTranslator(&m_translator);
    QCoreApplication::removeTranslator(&m_qtTranslator);
    m_language = QStringLiteral("en");
    bool installed = code.isEmpty() || code == QLatin1String("en");
    if (!installed) {
        for (const QString &folder : TranslationFolders()) {
            if (m_translator.load(QStringLiteral("quillon_") + code, folder)) {
                QCoreApplication::installTranslator(&m_translator);
                // Qt's own texts (the buttons of message boxes) in the same language.
                if (m_qtTranslator.load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                    QCoreApplication::installTranslator(&m_qtTranslator);
                m_language = code;
                installed = true;
                break;
            }
        }
    }
    // Month names, dates and decimal separators in the language of the texts;
    // the windows are made after this, so each formats with it.
    QLocale::setDefault(InterfaceLocale(m_language, QLocale::system()));
    RefreshNumberFormat();
    return installed;
}

void TfoBaseQuillon3::OnStartTimer()
{
    m_startTimer.stop();
    m_driver = std::make_unique<TFormCommunication>(*m_interaction, *m_store);
    RegisterDeviceReadouts(*m_driver);
    if (m_options.PortOverride)
        m_driver->SetPortOverride(*m_options.PortOverride);
    QStringList extraItems;
    if (m_options.OfferedPort) {
        m_driver->OfferPort(*m_options.OfferedPort, kOfferedPortNumber);
        if (m_onOfferedPort)
            m_driver->SetPortOverride(*m_options.OfferedPort);
        extraItems << m_options.OfferedPortText;
    }
    m_driver->SetDebugMode(TOptions(*m_store).DebugMode());

    // The lines of the port opening wait for the output window.
    m_earlyLog.clear();
    m_runner->OnLog = [this](const QString &text, TLogColour colour) { m_earlyLog.append({text, colour}); };
    m_runner->OnStatus = nullptr;
    m_runner->OnBusyChange = nullptr;
    m_runner->OnRunningChange = nullptr;
    m_runner->Attach(m_driver->Communicator());
    // Stored values out of their range are named once in the output window.
    m_store->SetWarningSink([this](const QString &text) {
        if (m_driver)
            m_driver->Communicator().Log(text);
    });

    // The first choice of a run is made in the start-up port window, later ones in the dialog.
    m_interaction->SetPortChooser([extraItems](QWidget *parent, const QString &caption, const TPortAddress &preselected) {
        return ChoosePortAtStart(parent, caption, preselected, extraItems);
    });
    TFormCommunication *driver = m_driver.get();
    const bool fixedPort = m_options.PortOverride.has_value();
    const bool reopen = m_restarting;
    const QString caption = ApplicationInfo().ProductName;
    m_runner->Start(
        [driver, fixedPort, reopen, caption] {
            // The demo bus and a change of language open their port directly;
            // the first start offers the port list.
            if (fixedPort || reopen) {
                try {
                    driver->EnsurePortOpen();
                    return;
                } catch (const EQuillonException &) {
                    if (fixedPort)
                        throw;
                }
            }
            driver->ChoosePort(caption);
        },
        [this, extraItems](const QString &error) {
            m_restarting = false;
            m_interaction->SetPortChooser([extraItems](QWidget *parent, const QString &caption, const TPortAddress &preselected) {
                return ChoosePortInDialog(parent, caption, preselected, extraItems);
            });
            if (!m_driver->IsConnected()) {
                if (!error.isEmpty())
                    QMessageBox::critical(nullptr, ApplicationInfo().ProductName, error);
                QMessageBox::information(nullptr, ApplicationInfo().ProductName,
                                         tr("Application will be terminated."));
                emit StartFailed();
                if (m_options.OnClose == TStartOptions::TOnClose::Quit)
                    QCoreApplication::exit(1);
                return;
            }
            CreateMainWindow();
        });
}

void TfoBaseQuillon3::CreateMainWindow()
{
    const TBusCreditCommand busCredit =
        TOptions(*m_store).SetBusCredit() ? TBusCreditCommand::Shown : TBusCreditCommand::Hidden;
    auto *browse = new TFormBrowse(*m_driver, *m_runner, *m_interaction, *m_store, busCredit);
    browse->setAttribute(Qt::WA_DeleteOnClose);
    browse->setProperty("language", m_language);
    m_browse = browse;
    browse->RestoreSession(std::exchange(m_session, {}));
    for (const auto &line : std::as_const(m_earlyLog))
        m_runner->OnLog(line.first, line.second);
    m_earlyLog.clear();
    connect(browse, &TFormBrowse::LanguageChosen, this, &TfoBaseQuillon3::ChangeLanguage, Qt::QueuedConnection);
    connect(browse, &TFormBrowse::Closed, this, &TfoBaseQuillon3::OnMainWindowClosed);
    browse->show();
    if (m_quitOnLastWindowClosed) {
        QGuiApplication::setQuitOnLastWindowClosed(*m_quitOnLastWindowClosed);
        m_quitOnLastWindowClosed.reset();
    }
    emit MainWindowShown(browse);
}

void TfoBaseQuillon3::OnMainWindowClosed()
{
    if (!m_restarting && m_options.OnClose == TStartOptions::TOnClose::Quit)
        QCoreApplication::quit();
}

void TfoBaseQuillon3::ChangeLanguage(const QString &code)
{
    if (m_runner->IsRunning())
        return;
    m_restarting = true;
    // Between the old window and the new one no window is open: the program
    // must not end then, as it does when the user closes its last window.
    if (!m_quitOnLastWindowClosed)
        m_quitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (m_browse) {
        TFormBrowse *old = m_browse;
        if (!old->CloseForHandOver()) {
            m_restarting = false;
            QGuiApplication::setQuitOnLastWindowClosed(*m_quitOnLastWindowClosed);
            m_quitOnLastWindowClosed.reset();
            return;
        }
        m_session = old->TakeSession();
        delete old;
    }
    m_onOfferedPort = m_driver && m_driver->UsesOfferedPort();
    m_driver.reset();  // closes the line; the restart opens it again
    InstallLanguage(code);
    m_store->WriteString(QString(), kLanguageValue, m_language);
    m_startTimer.start();
}

TFormBrowse *TfoBaseQuillon3::MainWindow() const { return m_browse.data(); }

bool TfoBaseQuillon3::ShowRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(InstanceServerName());
    if (!socket.waitForConnected(1000))
        return false;
    socket.disconnectFromServer();
    return true;
}
