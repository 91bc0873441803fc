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

int usageError(const QString &message)
{
    out().flush();
    err() << "quillon-cli: " << message << Qt::endl;
    return ExitUsage;
}

int failure(const QString &message)
{
    out().flush();
    err() << message << Qt::endl;
    return ExitFailed;
}

}  // namespace cli
