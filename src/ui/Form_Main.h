#pragma once

// The invisible start-up object of the window program: it holds the settings
// store, the operation thread and the GUI side of the interaction, creates the
// communication driver and opens the port, then creates the main window; after
// a change of language it builds the driver and the main window anew.

#include "operations/un_communication.h"
#include "ui/Form_Browse.h"

#include <QLocale>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

#include <memory>
#include <optional>

class QLocalServer;
class TFormBrowse;
class TGuiInteraction;
class TOperationRunner;
class TRegCurrentUser;

// How the program was started.
struct TStartOptions {
    // The line for this run only (the demo bus's pseudo-terminal); the stored
    // "COMNumber" is then neither used nor changed.
    std::optional<TPortAddress> PortOverride;
    // A line offered in the port list after COM256 (the demo bus) with its
    // item text; chosen, it is used for this run only.
    std::optional<TPortAddress> OfferedPort;
    QString OfferedPortText;
    // A store given by the caller (tests); none: the user's store at start-up.
    TRegCurrentUser *Store = nullptr;
    // Delay of the start timer in ms.
    int StartDelay = 300;
    // Closing the main window ends the application (tests keep it running).
    enum class TOnClose { Quit, Stay } OnClose = TOnClose::Quit;
};

// Whether another instance of the program runs for this user.
enum class TInstance { Single, AlreadyRunning };

class TfoBaseQuillon3 : public QObject {
    Q_OBJECT
public:
    explicit TfoBaseQuillon3(TStartOptions options, QObject *parent = nullptr);
    ~TfoBaseQuillon3() override;

    // Takes the per-user instance lock (a lock left by a crashed instance is
    // taken over); AlreadyRunning when another live instance holds it.
    TInstance LockInstance();
    // Asks the instance that holds the lock to bring its window to the front;
    // false when it could not be reached.
    static bool ShowRunningInstance();
    // Runs the start-up steps before any window and starts the start timer.
    void Start();

    // The main window once it exists (null before, and between the windows
    // of a change of language).
    TFormBrowse *MainWindow() const;
    TFormCommunication *Driver() const { return m_driver.get(); }
    TOperationRunner &Runner() { return *m_runner; }
    TRegCurrentUser &Store() { return *m_store; }
    // Code of the interface language ("en" or a translation's code).
    QString Language() const { return m_language; }
    // Switches the interface language and rebuilds the windows.
    void ChangeLanguage(const QString &code);

    // The folders searched for the compiled translations.
    static QStringList TranslationFolders();
    // The locale that dates and numbers shown to people take for an
    // interface language: the system's own when it speaks that language
    // (de_AT, en_GB keep their conventions; the neutral C locale counts as
    // English), else the language's main one (de -> de_DE).
    static QLocale InterfaceLocale(const QString &code, const QLocale &system);

signals:
    // The main window is shown (after start-up and after each change of language).
    void MainWindowShown(TFormBrowse *window);
    // The start-up ended the program ("Application will be terminated.").
    void StartFailed();

private:
    void OnStartTimer();
    void CreateMainWindow();
    void OnMainWindowClosed();
    bool InstallLanguage(const QString &code);

    TStartOptions m_options;
    std::unique_ptr<TRegCurrentUser> m_ownStore;
    TRegCurrentUser *m_store = nullptr;
    std::unique_ptr<TGuiInteraction> m_interaction;
    std::unique_ptr<TOperationRunner> m_runner;
    std::unique_ptr<TFormCommunication> m_driver;
    QPointer<TFormBrowse> m_browse;
    std::unique_ptr<QLockFile> m_instanceLock;
    // Where a second start asks this instance to show its window.
    std::unique_ptr<QLocalServer> m_instanceServer;
    QTimer m_startTimer;
    QTranslator m_translator;
    QTranslator m_qtTranslator;
    QString m_language = QStringLiteral("en");
    bool m_restarting = false;
    // Quitting when the last window closes, as it was before a change of
    // language suspended it (the program must outlive its windows then).
    std::optional<bool> m_quitOnLastWindowClosed;
    // The work of the window a change of language replaced, for the next one.
    TBrowseSession m_session;
    bool m_onOfferedPort = false;  // the offered line was in use before a restart
    // Log lines of the port opening, made before the main window exists.
    QList<QPair<QString, TLogColour>> m_earlyLog;
};
