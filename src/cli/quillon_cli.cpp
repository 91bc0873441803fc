// quillon-cli-full: every command of quillon-cli, on the whole core. The
// quillon-cli front starts it for every command but decode (cli_front.cpp).

#include "cli/cli_args.h"
#include "cli/cli_common.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Maps the first word of the command line to the function that runs it and returns that function's
// result as the exit code. The table drives both the help list and the dispatch, so a new entry
// appears in both, in table order. main parses only the options before the command and hands the
// remaining arguments on untouched. Once the help or a command has run, outputWritten has the last
// word and can turn even a success into a failure.
const cli::Command kCommands[] = {
    {"ports", "List the serial ports (COM1 to COM256).", cli::runPorts},
    {"decode", "Decode RSP_UD long frames given in hexadecimal.", cli::runDecode},
    {"scan", "Scan the bus for meters (primary or secondary addresses).", cli::runScan},
    {"read", "Read one meter with all its telegrams.", cli::runRead},
    {"types", "List the meter types (the numbers --type takes) and their commands.", cli::runTypes},
    {"send", "Send one raw frame and print what came back.", cli::runSend},
    {"fw2", "Identify a second-generation meter or read its configuration.", cli::runFw2},
    {"device", "Read or write the device configuration or device settings of a meter.", cli::runDevice},
    {"daily", "Read the daily consumption of a meter.", cli::runDaily},
    {"logger", "Read a data logger (data, hourly or daily) of a meter.", cli::runLogger},
    {"set", "Change one setting of a meter (address, ID, date and time, ...).", cli::runSet},
    {"reset", "Reset the minimum and maximum values of a meter (reset min-max).", cli::runReset},
    {"clear", "Clear the errors of a meter (clear errors).", cli::runClear},
    {"journal", "List the changes the tool wrote to meters (the change journal).", cli::runJournal},
};

// Whether everything meant for stdout reached it. A script that reads the
// output must not take a full disk or a closed pipe for an empty result, so a
// failed write makes the exit code non-zero, with the reason on stderr.
bool outputWritten()
{
    // The text stream is emptied first, so that its text is already in stdio's buffer when fflush
    // runs below.
    cli::out().flush();
    const bool streamFailed = cli::out().status() != QTextStream::Ok;
    // Cleared so that an old error is not reported as the reason for this one.
    errno = 0;
    // ferror also catches a write that failed earlier, which a successful fflush would not show.
    // errno may then still be 0, and the message goes out without a reason.
    const bool fileFailed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!streamFailed && !fileFailed)
        return true;
    // Saved before writing to stderr, which may change errno.
    const int error = errno;
    cli::err() << "quillon-cli: cannot write the output"
               << (error ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)) : QString()) << Qt::endl;
    return false;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Qt derives default settings and application data paths from these two names, so changing
    // either moves them.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillon 3"));
    QCoreApplication::setApplicationName(QStringLiteral("3.6"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // The tool's own level: --help and --version before the command; what
    // follows the command is the command's.
    cli::CommandLine commandLine{QString()};
    commandLine.setUsage(QStringLiteral("COMMAND [options]"),
                         QStringLiteral("Maintenance tool for wired M-Bus meters, without the window."));
    QList<std::pair<QString, QString>> commands;
    for (const auto &c : kCommands)
        commands.append({QString::fromLatin1(c.name), QString::fromLatin1(c.summary)});
    commandLine.addHelpSection(QStringLiteral("Commands"), commands);
    // The exit codes are typed into this text, not taken from the constants, so both must change
    // together.
    commandLine.setFooter(QStringLiteral(
        "'quillon-cli COMMAND --help' shows the options of a command.\n"
        "\n"
        "Exit codes:\n"
        "  0    success (a change only when reading it back shows it)\n"
        "  1    the operation failed: timeout, no meter, frame or decoding error,\n"
        "       a refused or cancelled command, a meter that is not the one chosen\n"
        "  2    bad usage: an unknown option or a value the meter cannot hold;\n"
        "       nothing was sent\n"
        "  3    a change was written but nothing can confirm it (a module's password,\n"
        "       or a read-back that got no answer)\n"
        "  130  interrupted by SIGINT or SIGTERM\n"
        "With --json a meter command writes one document also on a failure or an\n"
        "interrupt: \"ok\":false with the \"error\", the log and what was read."));
    // With "types --json", parsing stops at "types" and --json is left for runTypes to read.
    commandLine.stopAtFirstPositional();
    if (const auto exit = commandLine.parse(args))
        return outputWritten() ? *exit : cli::ExitFailed;
    QStringList rest = commandLine.positional();
    if (rest.isEmpty()) {
        commandLine.printHelp();
        // A missing command prints the help but still counts as bad usage, so a script notices.
        return outputWritten() ? cli::ExitUsage : cli::ExitFailed;
    }
    const QString name = rest.takeFirst();
    for (const auto &c : kCommands) {
        if (name == QLatin1String(c.name)) {
            int code = cli::ExitOk;
            try {
                code = c.run(rest);
            } catch (const std::exception &e) {
                // Only exceptions derived from std::exception become an exit code here; their text
                // is read as UTF-8.
                code = cli::failure(QString::fromUtf8(e.what()));
            }
            return outputWritten() ? code : cli::ExitFailed;
        }
    }
    return commandLine.usageError(QStringLiteral("unknown command '%1' (see quillon-cli --help)").arg(name));
}
