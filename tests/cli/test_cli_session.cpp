// quillon-cli over a whole session against the simulated bus: standard reply
// timing at the edge of what the standard lets a meter do, the warnings for
// reply windows that are too short, several meters read in one port session,
// output that streams, and an interrupt that still deselects the meter and
// leaves a complete document.

#include "sim_scenario.h"
#include "sim_simulator.h"

#include "mbus/un_mbus.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tool_run.h"

#include <csignal>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

using TRun = TToolRun;

// The meters of the demo bus with a primary address in [from, to], all at baud.
QJsonArray DemoMeters(int from, int to, int baud)
{
    QFile file(QStringLiteral(QUILLON_SIM_SCENARIOS "/demo.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonArray meters;
    for (const QJsonValue &v : QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("meters")].toArray()) {
        QJsonObject m = v.toObject();
        const int address = m[QStringLiteral("address")].toInt();
        if (address < from || address > to)
            continue;
        m[QStringLiteral("baud")] = baud;
        meters.append(m);
    }
    return meters;
}

// The latest moment EN 13757-2 lets a meter start its answer, in whole ms
// (rounded down, as the simulator counts its delay in ms).
int StandardMaximumDelayMs(int baud) { return int(std::floor(330000.0 / baud + 50.0)); }

QByteArray DeselectFrame() { return BuildSndNke(mbus::AddrSelected); }

class CliSession : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_config.isValid()); }
    void TearDown() override
    {
        if (sim)
            sim->Stop();
    }

    void Start(const QJsonArray &meters, int replyDelayMs = 2)
    {
        QJsonObject scenario;
        scenario[QStringLiteral("bus")] = QJsonObject{{QStringLiteral("reply_delay_ms"), replyDelayMs}};
        scenario[QStringLiteral("meters")] = meters;
        sim = std::make_unique<TSimulator>(
            ParseScenario(QJsonDocument(scenario).toJson(QJsonDocument::Compact), QStringLiteral("test.json")));
        sim->StartPty();
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());  // never the user's settings
        return env;
    }

    QStringList OnLine(QStringList args) const { return args << QStringLiteral("--port") << sim->SlavePath(); }

    TRun Cli(const QStringList &args) { return RunCli(args, m_config.path(), 180000); }

    // Starts the tool, waits until `ready` holds for the simulator's log and
    // for what the tool wrote to stdout so far, then sends sig and collects the run.
    TRun Interrupted(const QStringList &args, int sig,
                     const std::function<bool(const QVector<TSimLogEntry> &, const QByteArray &out)> &ready)
    {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(QStringLiteral(QUILLON_BIN_DIR "/quillon-cli"), args);
        EXPECT_TRUE(p.waitForStarted());
        QByteArray out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool met = false;
        while (!met && std::chrono::steady_clock::now() < end && p.state() == QProcess::Running) {
            p.waitForReadyRead(20);
            out += p.readAllStandardOutput();
            met = ready(sim->Log().Entries(), out);
        }
        EXPECT_TRUE(met) << "the tool never reached the point to interrupt; stdout: " << out.constData();
        const qint64 sentAt = SimNowMs();
        ::kill(pid_t(p.processId()), sig);
        EXPECT_TRUE(p.waitForFinished(30000));
        m_interruptedAtMs = sentAt;
        return TRun{p.exitCode(), out + p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // The simulator's clock (its log times), for "after the interrupt".
    qint64 SimNowMs() const
    {
        const auto log = sim->Log().Entries();
        return log.isEmpty() ? 0 : log.last().TimeMs;
    }

    int CountRx(const QByteArray &bytes, qint64 fromMs = 0) const
    {
        int n = 0;
        for (const TSimLogEntry &e : sim->Log().Entries())
            if (e.Dir == TSimDirection::Rx && e.Bytes == bytes && e.TimeMs >= fromMs)
                ++n;
        return n;
    }

    std::unique_ptr<TSimulator> sim;
    qint64 m_interruptedAtMs = 0;
    QTemporaryDir m_config;
};

// ---------------------------------------------------------------------------
// Standard timing finds every meter, even one that answers as late as allowed

struct TimingCase {
    const char *name;
    int baud;
    int lastAddress;  // demo meters 1..lastAddress, scanned over 0..lastAddress+1
    bool latestAnswer;
};

class StandardTimingScan : public CliSession, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(StandardTimingScan, FindsEveryDemoMeter)
{
    const TimingCase &c = GetParam();
    const QJsonArray meters = DemoMeters(1, c.lastAddress, c.baud);
    ASSERT_EQ(meters.size(), c.lastAddress);
    Start(meters, c.latestAnswer ? StandardMaximumDelayMs(c.baud) : 30);
    QList<int> expected;
    for (int a = 1; a <= c.lastAddress; ++a)
        expected << a;
    // A meter answering at the very end of the allowance (5 ms of slack at
    // 9600 baud) can be pushed past it by the scheduling of a loaded test
    // machine: the scan of such a bus gets a second chance. A tool whose
    // window were too short misses the meters every time.
    const int attempts = c.latestAnswer ? 2 : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const TRun r = Cli(OnLine({QStringLiteral("scan"), QStringLiteral("--timing"), QStringLiteral("standard"),
                                   QStringLiteral("--baud"), QString::number(c.baud), QStringLiteral("--from"),
                                   QStringLiteral("0"), QStringLiteral("--to"), QString::number(c.lastAddress + 1),
                                   QStringLiteral("--json")}));
        const QJsonObject doc = r.Json();
        QList<int> found;
        for (const QJsonValue &m : doc[QStringLiteral("meters")].toArray())
            found << m.toObject()[QStringLiteral("address")].toInt();
        std::sort(found.begin(), found.end());
        const bool whole = r.exitCode == 0 && found == expected && doc[QStringLiteral("unread")].toArray().isEmpty()
                           && doc[QStringLiteral("collisions")].toArray().isEmpty();
        if (whole)
            return;
        if (attempt == attempts) {
            EXPECT_EQ(r.exitCode, 0) << r.err.constData();
            EXPECT_EQ(found, expected) << r.err.constData();
            EXPECT_TRUE(doc[QStringLiteral("unread")].toArray().isEmpty());
            EXPECT_TRUE(doc[QStringLiteral("collisions")].toArray().isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, StandardTimingScan,
                         ::testing::Values(TimingCase{"at2400", 2400, 8, false}, TimingCase{"at9600", 9600, 8, false},
                                           TimingCase{"at2400_latest", 2400, 8, true},
                                           TimingCase{"at9600_latest", 9600, 8, true},
                                           TimingCase{"at300", 300, 3, false},
                                           TimingCase{"at300_latest", 300, 3, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Warnings for reply windows shorter than the standard's

TEST_F(CliSession, TooShortAReplyWindowIsWarnedOfButNotRefused)
{
    Start(DemoMeters(1, 1, 2400), 2);
    const TRun warned = Cli(OnLine({QStringLiteral("read"), QStringLiteral("--address"), QStringLiteral("1"),
                                    QStringLiteral("--first-reaction"), QStringLiteral("50"),
                                    QStringLiteral("--timeout-scale"), QStringLiteral("2")}));
    // 28 ms x 2 + 50 ms against 28 ms + 188 ms: the read still runs (the meter answers at once).
    EXPECT_EQ(warned.exitCode, 0) << warned.err.constData();
    EXPECT_TRUE(warned.err.contains("The reply window of 106 ms at 2400 baud is shorter than the 216 ms in which "
                                    "EN 13757-2 lets a meter answer (330 bit times + 50 ms after the request): "
                                    "meters may be missed."))
        << warned.err.constData();

    // Standard timing does not use the configured values: nothing to warn of.
    const TRun standard = Cli(OnLine({QStringLiteral("read"), QStringLiteral("--address=1"),
                                      QStringLiteral("--first-reaction=50"), QStringLiteral("--timing=standard")}));
    EXPECT_EQ(standard.exitCode, 0) << standard.err.constData();
    EXPECT_FALSE(standard.err.contains("reply window")) << standard.err.constData();

    // A scan names each of its rates that is too short, once.
    const TRun scan = Cli(OnLine({QStringLiteral("scan"), QStringLiteral("--baud"), QStringLiteral("300,2400,300"),
                                  QStringLiteral("--first-reaction"), QStringLiteral("300"),
                                  QStringLiteral("--timeout-scale"), QStringLiteral("1"), QStringLiteral("--retries"),
                                  QStringLiteral("0")}));
    EXPECT_EQ(scan.err.count("at 300 baud is shorter"), 1) << scan.err.constData();
    EXPECT_EQ(scan.err.count("at 2400 baud"), 0) << scan.err.constData();
}

TEST_F(CliSession, StoredStandardTimingReplacesAWindowThatMissesEveryMeter)
{
    Start(DemoMeters(1, 2, 2400), 150);
    const QStringList scan = OnLine({QStringLiteral("scan"), QStringLiteral("--to"), QStringLiteral("3"),
                                     QStringLiteral("--first-reaction"), QStringLiteral("0"),
                                     QStringLiteral("--timeout-scale"), QStringLiteral("1")});
    // The configured window (28 ms) ends long before the meters answer (150 ms).
    const TRun configured = Cli(scan);
    EXPECT_EQ(configured.exitCode, 1);
    EXPECT_TRUE(configured.err.contains("No meter was detected.")) << configured.err.constData();
    EXPECT_TRUE(configured.err.contains("The reply window of 28 ms at 2400 baud")) << configured.err.constData();

    // The option of the options dialog, as the window stores it.
    QDir(m_config.path()).mkpath(QStringLiteral("Quillon 3"));
    QFile f(m_config.filePath(QStringLiteral("Quillon 3/3.6.conf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Options]\nReplyTiming=1\n");
    f.close();
    const TRun standard = Cli(scan + QStringList{QStringLiteral("--json")});
    EXPECT_EQ(standard.exitCode, 0) << standard.err.constData();
    EXPECT_EQ(standard.Json()[QStringLiteral("meters")].toArray().size(), 2) << standard.out.constData();
    EXPECT_FALSE(standard.err.contains("reply window")) << standard.err.constData();
}

// ---------------------------------------------------------------------------
// Several meters in one port session

TEST_F(CliSession, MultiReadGoesOnPastASilentMeterAndFailsAtTheEnd)
{
    QJsonArray meters = DemoMeters(1, 2, 2400);
    meters.append(DemoMeters(4, 4, 2400).first());
    Start(meters, 2);
    const TRun r = Cli(OnLine({QStringLiteral("read"), QStringLiteral("--address"), QStringLiteral("1-4"),
                               QStringLiteral("--timing"), QStringLiteral("standard"), QStringLiteral("--json")}));
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    const QJsonArray list = r.Json()[QStringLiteral("meters")].toArray();
    ASSERT_EQ(list.size(), 4) << r.out.constData();
    for (int i = 0; i < 4; ++i) {
        const QJsonObject m = list.at(i).toObject();
        EXPECT_EQ(m[QStringLiteral("meter")].toObject()[QStringLiteral("address")].toInt(), i + 1);
        if (i == 2) {
            EXPECT_TRUE(m[QStringLiteral("error")].toString().startsWith(
                QStringLiteral("Timeout expired. Device is not responding.")))
                << m[QStringLiteral("error")].toString().toStdString();
            EXPECT_TRUE(m[QStringLiteral("records")].toArray().isEmpty());
            EXPECT_TRUE(m[QStringLiteral("meter")].toObject()[QStringLiteral("read_time")].isNull());
        } else {
            EXPECT_TRUE(m[QStringLiteral("error")].isNull()) << m[QStringLiteral("error")].toString().toStdString();
            EXPECT_FALSE(m[QStringLiteral("records")].toArray().isEmpty());
            EXPECT_GE(m[QStringLiteral("telegrams")].toInt(), 1);
        }
    }
    // The port-open sequence (its one "/") ran once for the four meters.
    EXPECT_EQ(CountRx(QByteArrayLiteral("/")), 1);
    EXPECT_TRUE(r.err.contains("3: Timeout expired. Device is not responding.")) << r.err.constData();
}

TEST_F(CliSession, MultiReadBySecondaryAddressesForPeopleAndOneMeterAsBefore)
{
    Start(DemoMeters(1, 2, 2400), 2);
    const TRun r = Cli(OnLine({QStringLiteral("read"), QStringLiteral("--secondary-address"),
                               QStringLiteral("20260002"), QStringLiteral("--secondary-address"),
                               QStringLiteral("20260001"), QStringLiteral("--no-snd-nke"), QStringLiteral("--timing"),
                               QStringLiteral("standard")}));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const qsizetype second = r.out.indexOf("Meter ID:                20260002");
    const qsizetype first = r.out.indexOf("Meter ID:                20260001");
    EXPECT_GE(second, 0) << r.out.constData();
    EXPECT_GT(first, second) << "read in the order given";
    EXPECT_EQ(CountRx(QByteArrayLiteral("/")), 1);
    EXPECT_EQ(CountRx(DeselectFrame()), 2) << "each meter deselected after its read";

    // One meter: the document of a single read, without a list or an error field.
    const TRun one = Cli(OnLine({QStringLiteral("read"), QStringLiteral("--address"), QStringLiteral("2"),
                                 QStringLiteral("--json"), QStringLiteral("--timing"), QStringLiteral("standard")}));
    ASSERT_EQ(one.exitCode, 0) << one.err.constData();
    const QJsonObject doc = one.Json();
    EXPECT_TRUE(doc.contains(QStringLiteral("meter")));
    EXPECT_FALSE(doc.contains(QStringLiteral("meters")));
    EXPECT_FALSE(doc.contains(QStringLiteral("error")));
}

TEST_F(CliSession, ScanReadReadsWhatItFoundInTheSameSession)
{
    Start(DemoMeters(1, 3, 2400), 2);
    const TRun r = Cli(OnLine({QStringLiteral("scan"), QStringLiteral("--read"), QStringLiteral("--from"),
                               QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("4"),
                               QStringLiteral("--timing"), QStringLiteral("standard"), QStringLiteral("--json")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject doc = r.Json();
    EXPECT_EQ(doc[QStringLiteral("meters")].toArray().size(), 3) << r.out.constData();
    const QJsonArray readouts = doc[QStringLiteral("readouts")].toArray();
    ASSERT_EQ(readouts.size(), 3) << r.out.constData();
    for (const QJsonValue &v : readouts) {
        EXPECT_TRUE(v.toObject()[QStringLiteral("error")].isNull());
        EXPECT_FALSE(v.toObject()[QStringLiteral("records")].toArray().isEmpty());
    }
    EXPECT_EQ(CountRx(QByteArrayLiteral("/")), 1);
}

TEST_F(CliSession, AddressListsAreCheckedAndOtherCommandsTakeOneMeter)
{
    for (const QStringList &args :
         {QStringList{"read", "--address", "5-2"}, QStringList{"read", "--address", "1,,2"},
          QStringList{"read", "--address", "1-300"}, QStringList{"read", "--address", "1,2", "--export", "a.xlsx", "--meta"},
          QStringList{"fw2", "identify", "--address", "1,2"}, QStringList{"scan", "--timing", "fast"}}) {
        const TRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << ": " << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
    }
}

// ---------------------------------------------------------------------------
// Interrupts: the deselect still goes out, what was done is printed, 130

TEST_F(CliSession, InterruptDuringASecondaryScanDeselectsAndPrintsWhatWasFound)
{
    Start(DemoMeters(1, 8, 2400), 2);
    const TRun r = Interrupted(
        OnLine({QStringLiteral("scan"), QStringLiteral("--secondary"), QStringLiteral("--json"),
                QStringLiteral("--first-reaction"), QStringLiteral("300"), QStringLiteral("--timeout-scale"),
                QStringLiteral("1")}),
        SIGINT, [](const QVector<TSimLogEntry> &log, const QByteArray &) {
            // A meter's telegram has come back and the search probes on.
            bool answered = false;
            for (const TSimLogEntry &e : log) {
                if (e.Dir == TSimDirection::Tx && e.Bytes.size() > 5 && uint8_t(e.Bytes.at(0)) == 0x68)
                    answered = true;
                else if (answered && e.Dir == TSimDirection::Rx && e.Bytes.size() == 17)
                    return true;
            }
            return false;
        });
    EXPECT_EQ(r.exitCode, 130) << r.err.constData();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.constData();
    EXPECT_GE(doc.object()[QStringLiteral("meters")].toArray().size(), 1);
    EXPECT_GE(CountRx(DeselectFrame(), m_interruptedAtMs), 1) << "a probe may have selected meters";
}

TEST_F(CliSession, InterruptDuringASecondaryReadDeselectsTheMeterAndStreamedTheLog)
{
    // Slow telegrams (300 baud, several of them) so the read is still going.
    Start(DemoMeters(1, 1, 300), 2);
    const TRun r = Interrupted(OnLine({QStringLiteral("read"), QStringLiteral("--secondary-address"),
                                       QStringLiteral("20260001"), QStringLiteral("--baud"), QStringLiteral("300"),
                                       QStringLiteral("--timing"), QStringLiteral("standard")}),
                               SIGTERM, [](const QVector<TSimLogEntry> &log, const QByteArray &out) {
                                   // The meter is selected and its telegram is on its way
                                   // (some seconds at 300 baud); the log line is out already.
                                   bool asked = false;
                                   for (const TSimLogEntry &e : log)
                                       asked = asked || (e.Dir == TSimDirection::Rx && e.Bytes.size() == 5 &&
                                                         (uint8_t(e.Bytes.at(1)) & 0x4F) == 0x4B);
                                   return asked && out.contains("REQ_UD2");
                               });
    EXPECT_EQ(r.exitCode, 130) << r.err.constData();
    EXPECT_EQ(CountRx(DeselectFrame(), m_interruptedAtMs), 1);
    EXPECT_TRUE(r.err.contains("Communication terminated by the user.")) << r.err.constData();

    // With --json the document is still whole, the interrupt as its error.
    const TRun json = Interrupted(OnLine({QStringLiteral("read"), QStringLiteral("--secondary-address"),
                                          QStringLiteral("20260001"), QStringLiteral("--baud"), QStringLiteral("300"),
                                          QStringLiteral("--timing"), QStringLiteral("standard"),
                                          QStringLiteral("--json"), QStringLiteral("--no-snd-nke")}),
                                  SIGINT, [before = sim->Log().Entries().size()](const QVector<TSimLogEntry> &log,
                                                                                 const QByteArray &) {
                                      for (qsizetype i = before; i < log.size(); ++i)
                                          if (log[i].Dir == TSimDirection::Rx && log[i].Bytes.size() == 5 &&
                                              (uint8_t(log[i].Bytes.at(1)) & 0x4F) == 0x4B)
                                              return true;
                                      return false;
                                  });
    EXPECT_EQ(json.exitCode, 130) << json.err.constData();
    QJsonParseError error{};
    const QJsonObject doc = QJsonDocument::fromJson(json.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.constData();
    EXPECT_EQ(doc[QStringLiteral("error")].toString(), QStringLiteral("Communication terminated by the user."));
    EXPECT_EQ(CountRx(DeselectFrame(), m_interruptedAtMs), 1);
}

TEST_F(CliSession, VersionAnswersOnEveryLevel)
{
    for (const QStringList &args : {QStringList{"--version"}, QStringList{"read", "--version"},
                                    QStringList{"decode", "--version"}}) {
        const TRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith("quillon-cli (Quillon 3) ")) << r.out.constData();
    }
}

}  // namespace
