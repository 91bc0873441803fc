// The quillon-sim executable: the path line, the link, a clean end on
// SIGTERM, and the refusal of a malformed scenario.

#include "sim_test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace {

// Starts the simulator binary as its own process and judges it from outside: its output, exit
// code, link and files. Each test writes a scenario into a temporary directory, passes its path on
// the command line and waits ten seconds at most, so a hang becomes a failure. The exit codes keep
// the outcomes apart: 0 after SIGTERM, 2 for a refused scenario, 1 for a link that cannot be made.
const QString kSim = QStringLiteral(QUILLON_BIN_DIR "/quillon-sim");

// Returns the full path. The file is closed when f goes out of scope, so its content is complete
// before the caller starts the process.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

}  // namespace

TEST(SimExecutable, RunsOnALinkLogsAndStopsCleanly)
{
    QTemporaryDir dir;
    const QString scenario = WriteFile(dir, QStringLiteral("bus.json"), R"({"bus":{"reply_delay_ms":1},"meters":[
        {"address":1,"id":"1","manufacturer":"QXA","version":1,"medium":4,
         "telegrams":[{"records":[{"dib":"04","vib":"06","value":1}]}]}]})");
    const QString link = dir.filePath(QStringLiteral("bus"));
    const QString log = dir.filePath(QStringLiteral("bus.log"));
    QProcess sim;
    sim.start(kSim, {QStringLiteral("--scenario"), scenario, QStringLiteral("--link"), link, QStringLiteral("--log"), log});
    ASSERT_TRUE(sim.waitForReadyRead(10000)) << sim.readAllStandardError().constData();
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    EXPECT_TRUE(path.startsWith(QLatin1String("/dev/pts/"))) << path.toStdString();
    // Holds only if the link already exists when the path line is printed, so that line tells a
    // caller the link is ready.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), path);

    {
        // Opening the link, not the pts path, shows that it leads to a working line. The inner
        // scope closes the client before SIGTERM is sent.
        TPtyClient client(link);
        client.Send(BuildSndNke(1));
        EXPECT_EQ(client.Read(1), Ack());
    }
    ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(link));

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(R"({"t_ms":)"));
    // Checksum 41h is 40h + 01h. The received frame is logged with no meter, the answer with the
    // meter's index 0, not its address 1.
    EXPECT_TRUE(lines[0].contains(R"("dir":"rx","hex":"10 40 01 41 16","meter":null,"note":"SND_NKE to 1")"));
    EXPECT_TRUE(lines[1].contains(R"("dir":"tx","hex":"E5","meter":0)"));
}

TEST(SimExecutable, MalformedScenarioExitsWithCode2)
{
    QTemporaryDir dir;
    const QString scenario = WriteFile(dir, QStringLiteral("bad.json"),
                                       R"({"meters":[{"address":7,"id":"1","manufacturer":"QXA","version":1,"medium":4,"baud":1234,
                                           "telegrams":[{"records":[{"dib":"04","vib":"06","value":1}]}]}]})");
    QProcess sim;
    sim.start(kSim, {QStringLiteral("--scenario"), scenario});
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
    EXPECT_TRUE(err.contains(scenario)) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("meter 0 (address 7)"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("\"baud\""))) << err.toStdString();
}

// The path for the link is taken by a regular file, which must keep its content while the
// simulator gives up.
TEST(SimExecutable, RefusesToReplaceAFileWithTheLink)
{
    QTemporaryDir dir;
    const QString scenario = WriteFile(dir, QStringLiteral("bus.json"), R"({"meters":[]})");
    const QString file = WriteFile(dir, QStringLiteral("precious"), "keep me");
    QProcess sim;
    sim.start(kSim, {QStringLiteral("--scenario"), scenario, QStringLiteral("--link"), file});
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}
