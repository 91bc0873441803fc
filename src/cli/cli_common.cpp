// The output streams and failure reports shared by the commands.

#include "cli/cli_common.h"

#include <cstdio>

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
    err() << message << Qt::endl;
    return code;
}

}  // namespace cli
