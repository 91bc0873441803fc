#pragma once

// quillon-cli device config for the service-protocol devices (Tavik-C0,
// Sorrel): the configuration read, or a configuration applied from a file
// through the same checks, writes and read-back as the window's dialog.

#include "cli/cli_line.h"

#include <QJsonObject>
#include <optional>

class TMeter;

namespace cli {
// edited: the record of --apply (its JSON shape), nothing for a plain read.
int runServiceDeviceConfig(CommandReport &report, const LineOptions &line, TMeter &meter,
                           const std::optional<QJsonObject> &edited);
}  // namespace cli
