// quillon: the desktop window of the tool. With --demo it plays the demo bus
// of the simulator on a pseudo-terminal for this run and works on it, so a
// machine without a level converter shows a working tool.

#include "ui/Form_Main.h"

#include "meters/Unit_BrennUtils.h"

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>

#include <memory>

namespace {

// The demo scenario: beside the executable (an installed or built tree), else
// in the source tree the program was built from.
QString FindDemoScenario()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QStringList candidates{
        exeDir + QStringLiteral("/scenarios/demo.json"),
        exeDir + QStringLiteral("/../share/quillon/scenarios/demo.json"),
#ifdef QUILLON_SOURCE_DIR
        QStringLiteral(QUILLON_SOURCE_DIR "/sim/scenarios/demo.json"),
#endif
    };
    for (const QString &path : candidates)
        if (QFileInfo::exists(path))
            return QFileInfo(path).absoluteFilePath();
    return {};
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(BuildProductName());
    QApplication::setApplicationVersion(BuildShortVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("main", "Maintenance tool for wired M-Bus meters."));
    parser.addHelpOption();
    parser.addVersionOption();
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
