#include "cli/cli_common.h"

namespace cli {

int runPorts(const QStringList &)
{
    return failure(QStringLiteral("ports: not available yet"));
}

}  // namespace cli
