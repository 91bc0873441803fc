#include "cli/cli_common.h"

namespace cli {

int runDecode(const QStringList &)
{
    return failure(QStringLiteral("decode: not available yet"));
}

}  // namespace cli
