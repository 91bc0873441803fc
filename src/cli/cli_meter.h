#pragma once

// The meter options every command that talks to one meter takes:
// (--address N | --secondary-address ID-MAN-VE-ME) [--baud B] [--type N]
// [--snd-nke|--no-snd-nke] [--wakeup|--no-wakeup].

#include "cli/cli_line.h"

#include "meters/Unit_Meter.h"

#include <string>
#include <optional>

namespace cli {

// One meter named on the command line: a primary or a secondary address.
struct MeterTarget {
    std::optional<int> address;
    std::optional<TTelegramHeader> secondary;
};

struct MeterOptions {
    // The first meter given (by primary or by secondary address).
    std::optional<int> address, baud, type;
    std::optional<TTelegramHeader> secondary;
    std::optional<bool> sndNke, wakeup;
    // The type was not given but detected from the meter's identification.
    bool typeDetected = false;
    // Every meter given, in the order of the arguments ("--address 1,2,5-9"
    // names seven, every --secondary-address one more).
    QList<MeterTarget> targets;
};

// Whether a command takes one meter or a list of them.
enum class MeterCount { One, Many };

// Adds the meter options to a command's command line, under their heading
// (--address takes a list where the command reads many meters).
void addMeterOptions(CommandLine &commandLine, MeterCount count = MeterCount::One);
// The check after all meter options: an address given one way, a supported
// baud rate. Returns the usage message, empty when the options are fine.
QString checkMeterOptions(const MeterOptions &options, MeterCount count = MeterCount::One);
// The meter options given, checked as checkMeterOptions does; returns the
// usage message, empty when they are fine.
QString readMeterOptions(const CommandLine &commandLine, MeterOptions &options, MeterCount count = MeterCount::One);
// Parses the arguments of a meter command on its command line (which has the
// line and meter options added) and reads the line and meter options. Nothing
// when the command may run, else its exit code (help, version, usage error).
std::optional<int> parseMeterCommand(CommandLine &commandLine, const QStringList &args, LineOptions &line,
                                     MeterOptions &meter, MeterCount count = MeterCount::One);

// The meter: the type's row (default type 0) with the overrides.
TMeter makeMeter(const MeterOptions &options);
// The same for one meter of the list.
TMeter makeMeter(const MeterOptions &options, const MeterTarget &target);
// The document of one meter's readout as `read --json` writes it (without a
// line end); with error given, an "error" field too (null when it is empty).
std::string readJsonObject(const TMeter &meter, int telegrams, const std::optional<QString> &error);
// Reads the meters one after another (all telegrams) in the session, each
// printed as it is read (with --json each document appended to stdout,
// separated by commas); a failure is told on stderr and the next meter
// read. The meters read, when read is given, are appended to it. Returns
// ExitOk, ExitFailed when any failed, or ExitInterrupted.
int readMeterList(LineSession &session, const LineOptions &line, const QList<TMeter> &meters, std::string &json,
                  QList<TMeter> *read = nullptr);

// Before a meter command that was given no --type: reads the meter (on a
// copy, as the identity check does) and takes its type from its
// identification by the meter-type rules, as the window's scan does; the
// log of that readout goes to stderr and into the report's log. With
// --type nothing is sent here: the command's own identity check refuses a
// type the meter's identification contradicts. Nothing when the command
// may go on (options.type set), else its exit code (nothing answered).
std::optional<int> detectMeterType(CommandReport &report, const LineOptions &line, MeterOptions &options);
// The window's refusal of a command the meter's type does not offer
// (windowText), followed by the type the meter is of and where the types'
// commands are listed, in one line.
QString unsupportedText(const QString &windowText, const MeterOptions &options);

// The address of a target as the log names it ("5", "12345678-FFFF-FF-FF").
QString targetText(const MeterTarget &target);

}  // namespace cli
