#pragma once

// The meter options every command that talks to one meter takes:
// (--address N | --secondary-address ID-MAN-VE-ME) [--baud B] [--type N]
// [--snd-nke|--no-snd-nke] [--wakeup|--no-wakeup].

#include "cli/cli_line.h"

#include "meters/Unit_Meter.h"

#include <functional>
#include <optional>

namespace cli {

struct MeterOptions {
    std::optional<int> address, baud, type;
    std::optional<TTelegramHeader> secondary;
    std::optional<bool> sndNke, wakeup;
};

// Help lines of the meter options.
QString meterOptionsHelp();
// Takes args[i] (and its value) when it is a meter option; Bad sets error.
OptionParse parseMeterOption(const QStringList &args, int &i, MeterOptions &options, QString &error);
// The check after all arguments: an address given one way, a supported baud
// rate. Returns the usage message, empty when the options are fine.
QString checkMeterOptions(const MeterOptions &options);
// Reads the line and meter options of a meter command from args[from] on
// and checks them; prefix starts the usage messages ("read: "), help prints
// the command's help; extra takes the command's own options (as the option
// parsers above do). Nothing when the command may run, else its exit code.
using ExtraOptionParser = std::function<OptionParse(const QStringList &args, int &i, QString &error)>;
std::optional<int> parseMeterCommand(const QStringList &args, int from, const QString &prefix, LineOptions &line,
                                     MeterOptions &meter, void (*help)(), const ExtraOptionParser &extra = {});
// The meter: the type's row (default type 0) with the overrides.
TMeter makeMeter(const MeterOptions &options);

}  // namespace cli
