// quillon-cli set … end to end: the built tool over a pseudo-terminal
// against quillon-sim, each set followed by a read that must show the new
// value, and the bad values refused before anything is sent.

#include "commands_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace ops;

namespace {

class CliSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QStringList meters = {
            Meter(4, QStringLiteral("44444444"), 9600, QStringLiteral(R"("type":3)"),
                  QStringLiteral(R"({"records":[{"dib":"04","vib":"13","value":5},{"dib":"04","vib":"6D","data":"00000101"}]})")),
            Meter(23, QStringLiteral("23232323"), 300, QStringLiteral(R"("type":23)"))};
        sim = std::make_unique<TSimulator>(Scenario(meters));
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }

    // Runs quillon-cli with the line options of the simulated bus.
    QJsonObject Cli(QStringList args, int expectedExit = 0)
    {
        args << QStringLiteral("--port") << sim->SlavePath() << QStringLiteral("--first-reaction")
             << QStringLiteral("150") << QStringLiteral("--timeout-scale") << QStringLiteral("1")
             << QStringLiteral("--no-wakeup");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLON_BIN_DIR "/quillon-cli"), args);
        EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
        lastErr = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), expectedExit) << args.join(' ').toStdString() << "\n" << lastErr.constData();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }
    int SndUdCount() { return int(LongFrames(*sim).size()); }

    std::unique_ptr<TSimulator> sim;
    QByteArray lastErr;
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(CliSet, AddressIdAndDateTimeThenARead)
{
    const QStringList meter = {"--type", "3", "--baud", "9600"};
    QJsonObject doc = Cli(QStringList{"set", "address", "--new", "12", "--address", "4", "--json"} + meter);
    EXPECT_EQ(doc["command"].toInt(), 1);
    EXPECT_TRUE(doc["ok"].toBool());
    EXPECT_EQ(doc["result"].toObject()["Address"].toString(), "12");

    doc = Cli(QStringList{"set", "id", "--new", "87654321", "--address", "12", "--json"} + meter);
    EXPECT_EQ(doc["result"].toObject()["Id"].toString(), "87654321");
    Cli(QStringList{"set", "datetime", "--new", "2027-01-31T23:59", "--address", "12"} + meter);

    doc = Cli({"read", "--address", "12", "--baud", "9600", "--json"});
    EXPECT_EQ(doc["meter"].toObject()["address"].toInt(), 12);
    EXPECT_EQ(doc["header"].toObject()["id"].toString(), "87654321");
    const QJsonArray records = doc["records"].toArray();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1].toObject()["iso"].toString().left(16), "2027-01-31T23:59");
}

TEST_F(CliSet, BaudRateThenAReadAtTheNewRate)
{
    Cli({"set", "baud", "2400", "--type", "23", "--address", "23", "--baud", "300"});
    const QJsonObject doc = Cli({"read", "--address", "23", "--baud", "2400", "--json"});
    EXPECT_EQ(doc["meter"].toObject()["baud"].toInt(), 2400);
    EXPECT_EQ(doc["records"].toArray().size(), 1);
}

TEST_F(CliSet, BadValuesAreRefusedBeforeAnythingIsSent)
{
    const QStringList meter = {"--type", "3", "--baud", "9600", "--address", "4"};
    Cli(QStringList{"set", "address", "--new", "251"} + meter, 2);
    Cli(QStringList{"set", "id", "--new", "1234567"} + meter, 2);
    Cli(QStringList{"set", "id", "--new", "1234567X"} + meter, 2);
    Cli(QStringList{"set", "address"} + meter, 2);
    Cli(QStringList{"set", "baud", "1200"} + meter, 2);
    Cli(QStringList{"set", "battery", "small"} + meter, 1);  // type 3 has no battery command
    EXPECT_TRUE(lastErr.contains("Command is not supported for this meter type."));
    EXPECT_EQ(SndUdCount(), 0);
}
