// quillon: the desktop window of the tool. With --demo it plays the demo bus
// of the simulator on a pseudo-terminal for this run and works on it, so a
// machine without a level converter shows a working tool.

#include "ui/Form_Main.h"
#include "ui/view_accelerators.h"

#include "meters/Unit_BrennUtils.h"
#include "transport/un_version.h"

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The demo scenario: in the program's data folders (beside the executable, or
// the installed data folder), else in the source tree the program was built
// from.
QString FindDemoScenario()
{
    QStringList candidates;
    for (const QString &folder : DataFolders())
        candidates << folder + QStringLiteral("scenarios/demo.json");
#ifdef QUILLON_SOURCE_DIR
    candidates << QStringLiteral(QUILLON_SOURCE_DIR "/sim/scenarios/demo.json");
#endif
    for (const QString &path : candidates)
        if (QFileInfo::exists(path))
            return QFileInfo(path).absoluteFilePath();
    return {};
}

}  // namespace

int main(int argc, char **argv)
{
    // Answered before the window system is opened, so it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::fputs(qPrintable(ProgramVersionText("quillon")), stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    app.installEventFilter(new TDialogAccelerators(&app));
    QApplication::setApplicationName(BuildProductName());
    QApplication::setApplicationVersion(BuildShortVersion());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillon3.png")));
    // Lets the desktop match the windows with the installed quillon3.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillon3"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("main", "Maintenance tool for wired M-Bus meters."));
    parser.addHelpOption();
    parser.addVersionOption();  // listed in the help; answered above
    const QCommandLineOption demoOpt(QStringLiteral("demo"),
                                     QCoreApplication::translate("main", "Work on the simulated demo bus."));
    const QCommandLineOption scenarioOpt(QStringLiteral("scenario"),
                                         QCoreApplication::translate("main", "Scenario file of the simulated bus."),
                                         QStringLiteral("file"));
    parser.addOption(demoOpt);
    parser.addOption(scenarioOpt);
    parser.process(app);

    TStartOptions options;
    std::unique_ptr<TSimulator> simulator;
    if (parser.isSet(demoOpt) || parser.isSet(scenarioOpt)) {
        const QString file = parser.isSet(scenarioOpt) ? parser.value(scenarioOpt) : FindDemoScenario();
        try {
            if (file.isEmpty())
                throw std::runtime_error("demo.json not found");
            simulator = std::make_unique<TSimulator>(LoadScenario(file));
            simulator->StartPty();
        } catch (const std::exception &e) {
            QMessageBox::critical(nullptr, BuildProductName(),
                                  QCoreApplication::translate("main", "The demo bus could not be started: %1")
                                      .arg(QString::fromUtf8(e.what())));
            return 1;
        }
        // The simulated bus is offered in the port list at start, preselected.
        options.OfferedPort = TPortAddress{TPortKind::DevicePath, 0, simulator->SlavePath()};
        options.OfferedPortText = QCoreApplication::translate("main", "Demo bus (simulated) - %1").arg(simulator->SlavePath());
    }

    int rc = 0;
    {
        TfoBaseQuillon3 base(options);
        if (base.LockInstance() == TInstance::AlreadyRunning) {
            TfoBaseQuillon3::ShowRunningInstance();
            QMessageBox::information(nullptr, BuildProductName(),
                                     QCoreApplication::translate("Form_Main", "Application is already running."));
            return 0;
        }
        try {
            base.Start();
        } catch (const EQuillonException &e) {
            QMessageBox::critical(nullptr, BuildProductName(), e.Message());
            return 1;
        }
        rc = app.exec();
    }
    if (simulator)
        simulator->Stop();
    return rc;
}
