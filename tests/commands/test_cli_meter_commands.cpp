// How every meter command of quillon-cli ends, the built tool against
// quillon-sim: SIGTERM or SIGINT in the middle of the work gives exit code
// 130 and, with --json, still exactly one whole document naming the
// interrupt; a failure writes its document with "ok":false and the error.

#include "commands_test_support.h"
#include "tool_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>

using namespace ops;

namespace {

// A meter address where nothing answers, so the tool waits on the line.
constexpr const char *kSilentAddress = "9";

class CliMeterCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        sim = std::make_unique<TSimulator>(Scenario(
            {// A second-generation meter whose configuration has no flow threshold (no hydraulic system flag).
             Fw2Meter(5, 5, 16, QStringLiteral(R"("system_flags":0,"scaling":3)"),
                      QStringLiteral(R"({"records":[{"dib":"04","vib":"06","value":1}]})"))}));
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }

    // Frames the simulator has received so far (any address).
    qsizetype Received() { return ReceivedFrames(*sim).size(); }

    // Starts quillon-cli on the bus with a long reply wait, sends sig as soon
    // as the simulator has received the command's first frame, and collects the run.
    TToolRun Interrupted(QStringList args, int sig)
    {
        args << QStringLiteral("--port") << sim->SlavePath() << QStringLiteral("--first-reaction")
             << QStringLiteral("20000") << QStringLiteral("--timeout-scale") << QStringLiteral("1")
             << QStringLiteral("--baud") << QStringLiteral("9600") << QStringLiteral("--no-wakeup");
        const qsizetype before = Received();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLON_BIN_DIR "/quillon-cli"), args);
        EXPECT_TRUE(p.waitForStarted());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool sent = false;
        while (!sent && std::chrono::steady_clock::now() < end && p.state() == QProcess::Running) {
            p.waitForFinished(20);
            sent = Received() > before;
        }
        EXPECT_TRUE(sent) << "nothing reached the line: " << args.join(' ').toStdString();
        ::kill(pid_t(p.processId()), sig);
        EXPECT_TRUE(p.waitForFinished(30000));
        return TToolRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

    std::unique_ptr<TSimulator> sim;
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(CliMeterCommands, AnInterruptGives130AndOneWholeDocument)
{
    // --apply reads a file: a configuration of one field.
    const QString apply = m_dir.filePath(QStringLiteral("apply.json"));
    {
        QFile f(apply);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"BillingDay":4})");
    }
    struct TCase {
        QStringList args;
        QJsonValue command;  // the document's "command"
        int sig;
    } cases[] = {
        {{"set", "location", "--new", "4242", "--type", "3"}, 4, SIGTERM},
        {{"set", "datetime", "--new", "2027-01-31T23:59", "--type", "3"}, 6, SIGINT},
        {{"logger", "data", "--type", "7"}, 13, SIGTERM},
        {{"daily", "--type", "1"}, 30, SIGTERM},
        {{"device", "config", "--type", "15", "--password", "12345678"}, 21, SIGTERM},
        {{"device", "config", "--type", "16", "--apply", apply}, 21, SIGTERM},
        {{"fw2", "identify", "--type", "5"}, QJsonValue(), SIGINT},
    };
    for (const TCase &c : cases) {
        QStringList args = c.args;
        args << QStringLiteral("--address") << QLatin1String(kSilentAddress) << QStringLiteral("--json");
        const std::string name = args.join(' ').toStdString();
        const TToolRun r = Interrupted(args, c.sig);
        EXPECT_EQ(r.exitCode, 130) << name << '\n' << r.err.constData();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << name << ": " << r.out.constData();
        ASSERT_TRUE(doc.isObject()) << name;
        const QJsonObject o = doc.object();
        EXPECT_EQ(o[QStringLiteral("command")], c.command) << name;
        EXPECT_FALSE(o[QStringLiteral("ok")].toBool(true)) << name;
        EXPECT_EQ(o[QStringLiteral("error")].toString(), QStringLiteral("Communication terminated by the user.")) << name;
        EXPECT_TRUE(o[QStringLiteral("log")].isArray()) << name;
        EXPECT_TRUE(o[QStringLiteral("result")].isObject()) << name;
        EXPECT_EQ(r.out.count('\n'), 1) << "one document, nothing else: " << r.out.constData();
        EXPECT_TRUE(r.err.contains("Communication terminated by the user.")) << name << '\n' << r.err.constData();
    }
}

// Without --json the exit code is the same and the output for people stays.
TEST_F(CliMeterCommands, AnInterruptWithoutJsonGives130Too)
{
    const TToolRun r = Interrupted({"set", "location", "--new", "4242", "--type", "3", "--address", kSilentAddress},
                                   SIGTERM);
    EXPECT_EQ(r.exitCode, 130) << r.err.constData();
    EXPECT_FALSE(r.out.startsWith('{')) << r.out.constData();
    EXPECT_TRUE(r.err.contains("Communication terminated by the user.")) << r.err.constData();
}

// A failure on the line: the document says so, with the error, the log and
// the failure's text on stderr.
TEST_F(CliMeterCommands, AFailedCommandWritesItsDocument)
{
    const QStringList line = SimLineOptions(sim->SlavePath()) + QStringList{"--baud", "9600", "--no-wakeup", "--json"};
    struct TCase {
        QStringList args;
        int command;
    } cases[] = {
        {{"set", "location", "--new", "4242", "--type", "3"}, 4},
        {{"device", "config", "--type", "15", "--password", "12345678"}, 21},
        {{"logger", "data", "--type", "7"}, 13},
    };
    for (const TCase &c : cases) {
        const QStringList args = c.args + QStringList{"--address", kSilentAddress} + line;
        const std::string name = c.args.join(' ').toStdString();
        const TToolRun r = RunCli(args, m_dir.path());
        EXPECT_EQ(r.exitCode, 1) << name << '\n' << r.err.constData();
        const QJsonObject doc = r.Json();
        EXPECT_EQ(doc[QStringLiteral("command")].toInt(), c.command) << name << ": " << r.out.constData();
        EXPECT_FALSE(doc[QStringLiteral("ok")].toBool(true)) << name;
        const QString error = doc[QStringLiteral("error")].toString();
        // The step that got no answer and the address, then the line's text.
        EXPECT_TRUE(error.contains(QStringLiteral("at primary address 9"))) << name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral(": Timeout expired."))) << name << ": " << error.toStdString();
        EXPECT_TRUE(r.err.contains(error.toUtf8())) << name << '\n' << r.err.constData();
        EXPECT_FALSE(doc[QStringLiteral("log")].toArray().isEmpty()) << name;
    }
}

// The exit codes scripts rely on are named in the tool's help, which is also
// the source of its man page.
TEST(CliExitCodes, TheHelpNamesEachExitCode)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const TToolRun r = RunCli({"--help"}, config.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QByteArray help = r.out.mid(r.out.indexOf("Exit codes:"));
    ASSERT_FALSE(help.isEmpty()) << r.out.constData();
    for (const char *line : {"\n  0    success", "\n  1    the operation failed", "\n  2    bad usage",
                             "\n  3    a change was written but nothing can confirm it", "\n  130  interrupted"})
        EXPECT_TRUE(help.contains(line)) << line << '\n' << help.constData();
}

// A command the meter turns out not to offer (its configuration lacks the
// feature) is a failure with the reason, not a success.
TEST_F(CliMeterCommands, AFeatureTheMeterLacksIsAFailure)
{
    const TToolRun r = RunCli(QStringList{"set", "flow-threshold", "--new", "1.5", "--type", "5", "--address", "5",
                                          "--baud", "9600", "--no-wakeup", "--json"}
                                  + SimLineOptions(sim->SlavePath()),
                              m_dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    const QJsonObject doc = r.Json();
    EXPECT_EQ(doc[QStringLiteral("command")].toInt(), 35) << r.out.constData();
    EXPECT_FALSE(doc[QStringLiteral("ok")].toBool(true));
    EXPECT_TRUE(doc[QStringLiteral("error")].toString().startsWith(QStringLiteral("Command is not supported for this meter type.")))
        << r.out.constData();
}

// A module takes a new password without any way to read it back: the change
// is written but nothing confirms it, so the tool says so with exit code 3
// (never 0 and "ok":true), for each module type of the demo bus.
TEST(CliModulePassword, AChangeNothingCanConfirmGivesExitCode3)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile file(QStringLiteral(QUILLON_SIM_SCENARIOS "/demo.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The demo bus's modules at 52 to 55, at 9600 baud to keep the runs short.
    QStringList modules;
    for (const QJsonValue &v : QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("meters")].toArray()) {
        QJsonObject m = v.toObject();
        if (m[QStringLiteral("address")].toInt() < 52 || m[QStringLiteral("address")].toInt() > 55)
            continue;
        m[QStringLiteral("baud")] = 9600;
        modules << QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact));
    }
    ASSERT_EQ(modules.size(), 4);
    TSimulator sim(Scenario(modules));
    sim.StartPty();

    struct TCase {
        const char *type, *address, *old;
    } cases[] = {{"15", "52", "12345678"}, {"16", "53", "00001234"}, {"18", "54", "00001234"}, {"19", "55", "00001234"}};
    for (const TCase &c : cases) {
        const QStringList args = QStringList{"set", "password", "--new", "CAFEBABE", "--password", c.old, "--type", c.type,
                                             "--address", c.address, "--baud", "9600", "--no-wakeup", "--json"}
                                 + SimLineOptions(sim.SlavePath());
        const qsizetype before = LongFrames(sim).size();
        const TToolRun r = RunCli(args, config.path());
        EXPECT_EQ(r.exitCode, 3) << c.type << '\n' << r.err.constData();
        const QJsonObject doc = r.Json();
        EXPECT_EQ(doc[QStringLiteral("command")].toInt(), 17) << c.type << ": " << r.out.constData();
        EXPECT_FALSE(doc[QStringLiteral("ok")].toBool(true)) << c.type;
        EXPECT_EQ(doc[QStringLiteral("outcome")].toString(), QStringLiteral("unconfirmed")) << c.type;
        EXPECT_TRUE(r.err.contains("written to the meter but could not be confirmed")) << c.type << '\n'
                                                                                         << r.err.constData();
        EXPECT_GT(LongFrames(sim).size(), before) << c.type << ": the change was written";
        EXPECT_FALSE(r.out.contains("CAFEBABE")) << "never echoed";
    }
    // Without --json the exit code is the same.
    const TToolRun r = RunCli(QStringList{"set", "password", "--new", "00001234", "--password", "CAFEBABE", "--type", "16",
                                          "--address", "53", "--baud", "9600", "--no-wakeup"}
                                  + SimLineOptions(sim.SlavePath()),
                              config.path());
    EXPECT_EQ(r.exitCode, 3) << r.err.constData();
    sim.Stop();
}
