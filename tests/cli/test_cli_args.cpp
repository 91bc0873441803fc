// The command line of quillon-cli on every level: help, version, both
// spellings of an option with a value, unknown options and missing values.
// These run the built tool without a line: every case ends before a port
// would be opened.

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

using TRun = TToolRun;

// Common path for running either program, so that the tool and the simulator start under the same
// conditions.
TRun RunProgram(const QString &program, const QStringList &args)
{
    // Static, so one directory is made at the first run, handed to all later ones and removed when
    // the test process ends.
    static QTemporaryDir config;
    return RunTool(program, args, config.path(), 30000);
}

TRun Cli(const QStringList &args) { return RunProgram(QStringLiteral("quillon-cli"), args); }

// Every level of the tool: the words that lead to it.
const QStringList kLevels[] = {
    {},
    {"ports"},
    {"decode"},
    {"scan"},
    {"read"},
    {"send"},
    {"fw2"},
    {"fw2", "identify"},
    {"fw2", "config"},
    {"device"},
    {"device", "config"},
    {"daily"},
    {"logger"},
    {"logger", "data"},
    {"logger", "hourly"},
    {"logger", "daily"},
    {"set"},
    {"set", "address"},
    {"set", "bus-credit"},
    {"set", "baud"},
    {"reset"},
    {"reset", "min-max"},
    {"clear"},
    {"clear", "errors"},
};

// Labels failure messages; the top level has no words, so the tool's name is used in their place.
std::string Name(const QStringList &words) { return words.isEmpty() ? "quillon-cli" : words.join(' ').toStdString(); }

// Runs each level with both spellings, 24 levels times 2, and expects the help on standard output,
// nothing on standard error and exit code 0.
TEST(CliArgs, HelpOnEveryLevelPrintsThatLevelsUsage)
{
    for (const QStringList &level : kLevels) {
        for (const char *help : {"--help", "-h"}) {
            const TRun r = Cli(level + QStringList{QLatin1String(help)});
            EXPECT_EQ(r.exitCode, 0) << Name(level) << ' ' << help << ": " << r.err.constData();
            // The usage must repeat the words of the level, for example "Usage: quillon-cli logger
            // data", so a level that fell back to its parent's help would fail here.
            const QByteArray usage = "Usage: quillon-cli " + level.join(' ').toUtf8();
            EXPECT_TRUE(r.out.startsWith(usage)) << Name(level) << ' ' << help << ": " << r.out.constData();
            EXPECT_TRUE(r.out.contains("--version")) << Name(level);
            EXPECT_TRUE(r.err.isEmpty()) << Name(level) << ": " << r.err.constData();
        }
    }
    // A level that talks to a meter names the line and the meter options.
    for (const QStringList &level : {QStringList{"read"}, QStringList{"logger", "data"}, QStringList{"set", "address"}}) {
        // Three samples, from a plain command to two nested ones, stand for the levels that need a
        // meter.
        const TRun r = Cli(level + QStringList{"--help"});
        EXPECT_TRUE(r.out.contains("--secondary-address TEXT")) << r.out.constData();
        EXPECT_TRUE(r.out.contains("--port P")) << r.out.constData();
    }
    // A subcommand's help is its own, not the one of its command.
    EXPECT_NE(Cli({"logger", "hourly", "--help"}).out, Cli({"logger", "--help"}).out);
    EXPECT_TRUE(Cli({"set", "address", "--help"}).out.contains("--new N"));
    // The tool's help lists the commands.
    const TRun top = Cli({"--help"});
    // Only one-word levels are expected in the top help. The line break and two blanks before the
    // name and the blank after it tie the match to a whole entry, so "set" is not found inside
    // "reset".
    for (const QStringList &level : kLevels) {
        if (level.size() == 1) {
            EXPECT_TRUE(top.out.contains("\n  " + level.first().toUtf8() + ' ')) << level.first().toStdString();
        }
    }
}

// Takes the simulator's output as the model, so the test need not know the version itself: once
// the program name is exchanged, the rest must match byte for byte.
TEST(CliArgs, VersionOnEveryLevelIsTheLineOfTheOtherPrograms)
{
    const TRun sim = RunProgram(QStringLiteral("quillon-sim"), {QStringLiteral("--version")});
    // Stops the test here, since without the simulator's output there is nothing to compare the
    // levels with.
    ASSERT_EQ(sim.exitCode, 0);
    QByteArray expected = sim.out;
    expected.replace("quillon-sim (", "quillon-cli (");
    // Proves that the name was found and replaced; otherwise each comparison below would fail for
    // a misleading reason.
    ASSERT_TRUE(expected.startsWith("quillon-cli (Quillon 3) ")) << sim.out.constData();
    for (const QStringList &level : kLevels) {
        for (const char *version : {"--version", "-v"}) {
            const TRun r = Cli(level + QStringList{QLatin1String(version)});
            EXPECT_EQ(r.exitCode, 0) << Name(level) << ' ' << version;
            EXPECT_EQ(r.out, expected) << Name(level) << ' ' << version;
        }
    }
}

// Runs 24 levels times 3 spellings, 72 in all, so that no level accepts or silently skips an
// option it does not know.
TEST(CliArgs, UnknownOptionIsRefusedByItsName)
{
    for (const QStringList &level : kLevels) {
        for (const char *option : {"--bogus", "--bogus=1", "-q"}) {
            const TRun r = Cli(level + QStringList{QLatin1String(option)});
            EXPECT_EQ(r.exitCode, 2) << Name(level) << ' ' << option;
            // The message names the option without its value: "--bogus=1" must be reported as
            // '--bogus', while "-q" stays as it is.
            const QByteArray name = QByteArray(option).split('=').first();
            EXPECT_TRUE(r.err.contains("unknown option '" + name + "'")) << Name(level) << ": " << r.err.constData();
            // One line break means a one-line message: the usage text must not follow it, and
            // standard output stays empty.
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        }
    }
}

TEST(CliArgs, MissingValueIsAUsageError)
{
    // Each case must end with the option that lacks its value, because the check below takes the
    // last word as the name in the message. The options before it are complete, which shows that
    // only the open one is blamed.
    const QStringList cases[] = {
        {"scan", "--from"},
        {"read", "--address"},
        {"read", "--address", "1", "--port"},
        {"send", "--baud", "2400", "--hex"},
        {"fw2", "identify", "--type", "2", "--secondary-address"},
        {"device", "config", "--type", "13", "--address", "1", "--apply"},
        {"daily", "--address", "1", "--type"},
        {"logger", "data", "--address", "1", "--count"},
        {"set", "address", "--address", "1", "--new"},
    };
    for (const QStringList &args : cases) {
        const TRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains(args.last().toUtf8() + " needs a value")) << r.err.constData();
    }
}

// "--name=value" and "--name value" are the same: each pair reaches the same
// check of its value (the message repeats the value, so it arrived whole).
TEST(CliArgs, BothSpellingsOfAValueAreOne)
{
    // Each pair carries a value the tool refuses. An accepted value would produce no message to
    // compare and could let the run go on towards a port.
    const std::pair<QStringList, QStringList> cases[] = {
        {{"read", "--address=1", "--port=COM999"}, {"read", "--address", "1", "--port", "COM999"}},
        {{"scan", "--baud=2400,12"}, {"scan", "--baud", "2400,12"}},
        {{"scan", "--timing=fast"}, {"scan", "--timing", "fast"}},
        {{"send", "--baud=2400", "--hex=10", "--expect=maybe"}, {"send", "--baud", "2400", "--hex", "10", "--expect", "maybe"}},
        {{"logger", "data", "--address=1", "--type=2", "--count=none"},
         {"logger", "data", "--address", "1", "--type", "2", "--count", "none"}},
        {{"read", "--secondary-address=1234"}, {"read", "--secondary-address", "1234"}},
        // A value may look like an option: it belongs to the option before it.
        {{"read", "--address=1", "--timeout-scale=-1"}, {"read", "--address", "1", "--timeout-scale", "-1"}},
    };
    for (const auto &[joined, spaced] : cases) {
        const TRun a = Cli(joined);
        const TRun b = Cli(spaced);
        // Checked on its own first: two runs that both succeeded would also be equal to each
        // other.
        EXPECT_EQ(a.exitCode, 2) << joined.join(' ').toStdString() << ": " << a.err.constData();
        EXPECT_EQ(a.exitCode, b.exitCode) << joined.join(' ').toStdString();
        // The whole error text is compared, so a value cut short or split in only one spelling
        // shows up as a difference.
        EXPECT_EQ(a.err, b.err) << joined.join(' ').toStdString();
        EXPECT_EQ(a.err.count('\n'), 1) << a.err.constData();
    }
    // Equal messages alone could both have lost part of the value; this pins that the comma list
    // arrives undivided.
    EXPECT_TRUE(Cli({"scan", "--baud=2400,12"}).err.contains("'2400,12'"));
}

TEST(CliArgs, PositionalArgumentsAreCheckedPerLevel)
{
    // The prefix of each message tells which level refused the word. "weekly" is refused by
    // logger, whereas "daily" after "logger data" is refused by logger data, although logger
    // itself has a command of that name.
    const std::pair<QStringList, const char *> cases[] = {
        {{"read", "--address", "1", "extra"}, "read: unexpected argument 'extra'"},
        {{"fw2", "--address", "1"}, "fw2: what to do is missing (identify or config)"},
        {{"fw2", "audit", "--address", "1"}, "fw2: unknown command 'audit' (identify or config)"},
        {{"logger", "weekly"}, "logger: unknown command 'weekly' (data, hourly or daily)"},
        {{"logger", "data", "daily"}, "logger data: unexpected argument 'daily'"},
        {{"bogus"}, "quillon-cli: unknown command 'bogus'"},
    };
    for (const auto &[args, message] : cases) {
        const TRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        // Looks for the text anywhere in the output, and the line count below makes sure that
        // nothing else was printed on further lines.
        EXPECT_TRUE(r.err.contains(message)) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
    }
    // Without anything to do, the level's help and exit code 2.
    for (const QStringList &level : {QStringList{}, QStringList{"fw2"}, QStringList{"logger"}, QStringList{"set"}}) {
        // Unlike an explicit --help, which ends with 0, a missing command is a usage error; the
        // help still goes to standard output.
        const TRun r = Cli(level);
        EXPECT_EQ(r.exitCode, 2) << Name(level);
        EXPECT_TRUE(r.out.startsWith("Usage: quillon-cli")) << r.out.constData();
    }
}

}  // namespace
