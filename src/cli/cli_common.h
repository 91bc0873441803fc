#pragma once

// Shared pieces of quillon-cli: each command is one function taking its own
// arguments (without the program and command names) and returning the exit code.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <string>

namespace cli {

// ExitUnconfirmed: a change was written, but nothing can confirm that the
// meter took it (a module's password cannot be read back).
// ExitInterrupted: stopped by SIGINT or SIGTERM (128 + SIGINT, as shells report it).
enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitUnconfirmed = 3, ExitInterrupted = 130 };

using CommandFn = int (*)(const QStringList &args);

struct Command {
    const char *name;
    const char *summary;
    CommandFn run;
};

QTextStream &out();
QTextStream &err();
// Writes one line to stdout and flushes it, so that a pipe or a terminal
// sees each line as it is produced.
void putLine(const QString &text);
// Writes text (whole lines, or a JSON piece) to stdout and flushes it.
void putText(const std::string &text);

// An output-window line shown where a person reading stderr sees it
// (stderr, or stdout on the same terminal): a failure that the line raised
// and logged in this form is not written a second time.
void noteShownLogLine(const QString &text);
// Whether stdout and stderr are the same terminal.
bool stdoutIsStderrTerminal();

// Refuses bad usage with one line on stderr; returns ExitUsage.
int usageError(const QString &message);
// Reports a failed operation with its message on stderr; returns ExitFailed.
int failure(const QString &message);
// The same with another exit code (an interrupted operation).
int failureWithCode(const QString &message, int code);

// Commands, one per unit.
int runPorts(const QStringList &args);
int runDecode(const QStringList &args);
int runScan(const QStringList &args);
int runRead(const QStringList &args);
int runSend(const QStringList &args);
int runTypes(const QStringList &args);
int runFw2(const QStringList &args);
int runDevice(const QStringList &args);
int runDaily(const QStringList &args);
int runLogger(const QStringList &args);
int runSet(const QStringList &args);
int runReset(const QStringList &args);
int runClear(const QStringList &args);
int runJournal(const QStringList &args);

}  // namespace cli
