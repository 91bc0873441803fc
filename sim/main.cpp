// quillon-sim: plays a bus of simulated M-Bus meters on a pseudo-terminal or
// a loopback TCP port until SIGINT or SIGTERM.
//
//   quillon-sim --scenario FILE.json [--link PATH] [--tcp PORT] [--log FILE]
//   quillon-sim --help | --version
//
// Prints the slave device path (or tcp://127.0.0.1:PORT) as one line on
// standard output. Exit codes: 0 stopped by a signal, 1 the line could not be
// set up, 2 bad arguments or a malformed scenario.

#include "sim_scenario.h"
#include "sim_simulator.h"
#include "transport/un_version.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated M-Bus with meters from a scenario file."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption scenarioOpt(QStringLiteral("scenario"), QStringLiteral("Scenario file (JSON)."), QStringLiteral("FILE"));
    const QCommandLineOption linkOpt(QStringLiteral("link"), QStringLiteral("Make a symbolic link to the pseudo-terminal."), QStringLiteral("PATH"));
    const QCommandLineOption tcpOpt(QStringLiteral("tcp"), QStringLiteral("Listen on this loopback TCP port instead of a pseudo-terminal."), QStringLiteral("PORT"));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Write the frame log to FILE as JSON lines."), QStringLiteral("FILE"));
    parser.addOptions({scenarioOpt, linkOpt, tcpOpt, logOpt});
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "quillon-sim: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) {
        std::fputs(qPrintable(ProgramVersionText("quillon-sim")), stdout);
        return 0;
    }
    if (!parser.isSet(scenarioOpt)) {
        std::fprintf(stderr, "quillon-sim: --scenario FILE is required\n");
        return 2;
    }
    if (parser.isSet(tcpOpt) && parser.isSet(linkOpt)) {
        std::fprintf(stderr, "quillon-sim: --link applies to a pseudo-terminal, not to --tcp\n");
        return 2;
    }
    uint16_t port = 0;
    if (parser.isSet(tcpOpt)) {
        bool ok = false;
        const uint value = parser.value(tcpOpt).toUInt(&ok);
        if (!ok || value > 65535) {
            std::fprintf(stderr, "quillon-sim: --tcp needs a port number 0 to 65535\n");
            return 2;
        }
        port = static_cast<uint16_t>(value);
    }

    TSimScenario scenario;
    try {
        scenario = LoadScenario(parser.value(scenarioOpt));
    } catch (const ESimScenarioError &e) {
        std::fprintf(stderr, "quillon-sim: %s\n", e.what());
        return 2;
    }

    // The stopSignals are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TSimulator sim(std::move(scenario));
    QString logError;
    if (parser.isSet(logOpt) && !sim.Log().OpenFile(parser.value(logOpt), &logError)) {
        std::fprintf(stderr, "quillon-sim: %s\n", qPrintable(logError));
        return 2;
    }
    try {
        if (parser.isSet(tcpOpt))
            sim.StartTcp(port);
        else
            sim.StartPty(parser.value(linkOpt));
    } catch (const ESimLineError &e) {
        std::fprintf(stderr, "quillon-sim: %s\n", e.what());
        return 1;
    }
    if (parser.isSet(tcpOpt))
        std::printf("tcp://127.0.0.1:%u\n", sim.TcpPort());
    else
        std::printf("%s\n", qPrintable(sim.SlavePath()));
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    sim.Stop();
    return 0;
}
