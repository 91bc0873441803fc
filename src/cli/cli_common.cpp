// The output streams and failure reports shared by the commands.

#include "cli/cli_common.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

void putLine(const QString &text)
{
    out() << text << '\n';
    out().flush();
}

void putText(const std::string &text)
{
    out().flush();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

namespace {

// The log lines shown since the last failure was told.
QStringList &shownLogLines()
{
    static QStringList lines;
    return lines;
}

}  // namespace

void noteShownLogLine(const QString &text)
{
    QStringList &lines = shownLogLines();
    lines.append(text);
    if (lines.size() > 64)
        lines.removeFirst();
}

bool stdoutIsStderrTerminal()
{
    struct stat o {}, e {};
    return ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1 && ::fstat(STDOUT_FILENO, &o) == 0
           && ::fstat(STDERR_FILENO, &e) == 0 && o.st_rdev == e.st_rdev;
}

int usageError(const QString &message)
{
    out().flush();
    err() << "quillon-cli: " << message << Qt::endl;
    return ExitUsage;
}

int failure(const QString &message)
{
    return failureWithCode(message, ExitFailed);
}

int failureWithCode(const QString &message, int code)
{
    out().flush();
    // The line logs a failure as "text (Source: ..., Current setup: ...)"
    // and raises it as "text" with the same set-up on a line of its own:
    // once shown in the log, it is not told again.
    const QString first = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    bool shown = false;
    for (const QString &line : std::as_const(shownLogLines()))
        shown = shown || (!first.isEmpty() && line.startsWith(first));
    shownLogLines().clear();
    if (!shown)
        err() << QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << Qt::endl;
    return code;
}

}  // namespace cli
