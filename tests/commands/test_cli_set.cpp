// quillon-cli set … end to end: the built tool over a pseudo-terminal
// against quillon-sim, each set followed by a read that must show the new
// value, and the bad values refused before anything is sent.

#include "commands_test_support.h"
#include "tool_run.h"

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
            TypedMeter(3, 4, QStringLiteral("44444444"), 9600, 96, 4,
                       QStringLiteral(R"({"records":[{"dib":"04","vib":"13","value":5},{"dib":"04","vib":"6D","data":"00000101"}]})")),
            TypedMeter(23, 23, QStringLiteral("23232323"), 300, 53, 7),
            // An Ardentia with configuration blocks and two telegrams.
            QStringLiteral(R"({"type":2,"address":2,"id":"20260002","manufacturer":"QXA","version":13,"medium":4,)"
                           R"("baud":9600,"telegrams":[{"records":[{"dib":"04","vib":"06","value":44614},)"
                           R"({"dib":"04","vib":"6D","value":"2026-01-01T00:00"}]},)"
                           R"({"records":[{"dib":"04","vib":"13","value":1565239}]}],)"
                           R"("device":{"fw2":{"password":"A1B2C3D4"}}})"),
            QStringLiteral(R"({"type":15,"address":15,"id":"20260015","manufacturer":"QXA","version":72,"medium":7,)"
                           R"("baud":9600,"device":{"module":{"password":"12345678","fixed_date":"24.12"}}})")};
        sim = std::make_unique<TSimulator>(Scenario(meters));
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }

    // Runs quillon-cli with the line options of the simulated bus.
    QJsonObject Cli(QStringList args, int expectedExit = 0)
    {
        args << SimLineOptions(sim->SlavePath()) << QStringLiteral("--no-wakeup");
        const TToolRun r = RunCli(args, m_dir.path());
        lastErr = r.err;
        lastOut = r.out;
        EXPECT_EQ(r.exitCode, expectedExit) << args.join(' ').toStdString() << "\n" << lastErr.constData();
        return QJsonDocument::fromJson(lastOut).object();
    }
    int SndUdCount() { return int(LongFrames(*sim).size()); }
    // The long frames whose user data start with these bytes.
    int SndUdFrames(const char *start)
    {
        int n = 0;
        for (const QByteArray &f : LongFrames(*sim))
            n += f.mid(7).startsWith(Hex(start)) ? 1 : 0;
        return n;
    }

    std::unique_ptr<TSimulator> sim;
    QByteArray lastErr, lastOut;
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

TEST_F(CliSet, SecondGenerationAveragingFixedDateAndTelegramsThenTheMeterShowsThem)
{
    const QStringList meter = {"--type", "2", "--baud", "9600", "--address", "2"};
    Cli(QStringList{"set", "averaging", "--new", "60"} + meter);
    Cli(QStringList{"set", "storage-date", "--new", "2027-06-30"} + meter);
    QJsonObject doc = Cli(QStringList{"set", "telegrams", "--select", "0", "--json"} + meter);
    EXPECT_EQ(doc["command"].toInt(), 15);
    EXPECT_EQ(doc["result"].toObject()["Selection"].toInt(), 0);
    EXPECT_EQ(doc["result"].toObject()["Compatibility"].toString(), "255");
    EXPECT_EQ(SndUdFrames("0F 01 1F 20 5A 00"), 1);

    doc = Cli(QStringList{"fw2", "config", "--json"} + meter);
    const QJsonObject config = doc["result"].toObject()["Fw2Config"].toObject();
    EXPECT_EQ(config["u16_avg_sample"].toInt(), 60);
    EXPECT_EQ(config["u16_due_date"].toString(), "2027-06-30");
    EXPECT_EQ(config["u8_req_ud2_type"].toInt(), 0);
    doc = Cli({"read", "--address", "2", "--baud", "9600", "--json"});
    EXPECT_EQ(doc["telegrams"].toInt(), 1) << "one telegram in force";
}

TEST_F(CliSet, SecondGenerationDateTimeWithAWrongPasswordIsRefused)
{
    const QStringList meter = {"--type", "2", "--baud", "9600", "--address", "2", "--new", "2027-01-31T23:59"};
    Cli(QStringList{"set", "datetime", "--password", "11111111"} + meter, 1);
    EXPECT_TRUE(lastErr.contains("Password is not correct.")) << lastErr.constData();
    // The identification before it ends with its own success line; the set never starts.
    EXPECT_FALSE(lastOut.contains("Setting date and time")) << lastOut.constData();
    EXPECT_FALSE(lastOut.trimmed().endsWith("Command executed successfully.")) << lastOut.constData();
    EXPECT_EQ(SndUdFrames("04 FD 16"), 0);

    Cli(QStringList{"set", "datetime", "--password", "A1B2C3D4"} + meter);
    const QJsonObject doc = Cli({"read", "--address", "2", "--baud", "9600", "--json"});
    EXPECT_EQ(doc["records"].toArray()[1].toObject()["iso"].toString().left(16), "2027-01-31T23:59");
}

TEST_F(CliSet, ModuleDatesWithAWrongPasswordAreReportedAsFailures)
{
    const QStringList module = {"--type", "15", "--baud", "9600", "--address", "15"};
    Cli(QStringList{"set", "storage-date", "--new", "2027-06-30", "--password", "11111111"} + module, 1);
    EXPECT_TRUE(lastErr.contains("did not take")) << lastErr.constData();
    // The read of the fixed date for the dialog ends with its success line, the write does not.
    EXPECT_TRUE(lastOut.contains("Setting fixed date...")) << lastOut.constData();
    EXPECT_FALSE(lastOut.trimmed().endsWith("Command executed successfully.")) << lastOut.constData();
    const QString later = QDateTime::currentDateTime().addDays(3).toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
    Cli(QStringList{"set", "datetime", "--new", later, "--password", "11111111"} + module, 1);
    EXPECT_TRUE(lastErr.contains("did not take")) << lastErr.constData();

    Cli(QStringList{"set", "storage-date", "--new", "2027-06-30", "--password", "12345678"} + module);
    EXPECT_TRUE(lastOut.contains("Command executed successfully.")) << lastOut.constData();
}

TEST_F(CliSet, TelegramCodesOutsideTheMeterListAreRefused)
{
    const QStringList meter = {"--type", "2", "--baud", "9600", "--address", "2"};
    Cli(QStringList{"set", "telegrams", "--select", "4"} + meter, 2);
    Cli(QStringList{"set", "telegrams", "--select", "8", "--type", "15"}, 2);
    Cli(QStringList{"set", "telegrams"} + meter, 2);
    EXPECT_EQ(SndUdCount(), 0);
}

// A module's new password is typed as the module's own dialog takes it:
// eight hexadecimal digits, the old one from --password.
TEST_F(CliSet, ModulePasswordTakesTheOldAndTheNewAsTheModuleReadsThem)
{
    const QStringList meter = {"--address", "15", "--type", "15", "--baud", "9600"};
    Cli(QStringList{"set", "password", "--new", "CAFE", "--password", "12345678"} + meter, 2);
    Cli(QStringList{"set", "password", "--new", "CAFEBABE"} + meter, 2);
    EXPECT_EQ(SndUdCount(), 0) << "refused before anything is sent";
    // Nothing reads a module's password back: written, not confirmed (exit code 3).
    Cli(QStringList{"set", "password", "--new", "CAFEBABE", "--password", "12345678"} + meter, 3);
    EXPECT_EQ(SndUdFrames("0F 02 1F 20 20 78 56 34 12"), 1) << "opened with the old password";
    EXPECT_EQ(SndUdFrames("04 FD 16 BE BA FE CA"), 1) << "the new one, least significant byte first";
    EXPECT_FALSE(QString::fromUtf8(lastOut + lastErr).contains(QStringLiteral("CAFEBABE"))) << "never echoed";
}

// Values a meter cannot hold, and commands its type does not offer, are
// refused before the port is opened: one line on stderr, with --json the
// failure document, and nothing on the line.
TEST_F(CliSet, ValuesTheMeterCannotHoldAreRefusedWithNothingOnTheLine)
{
    struct TCase {
        QStringList args;
        const char *type;
        int exit;
        int command;
    } cases[] = {
        // The meter ID is eight decimal digits (sent as BCD).
        {{"set", "id", "--new", "0x123456"}, "3", 2, 3},
        {{"set", "id", "--new", "1234567A"}, "3", 2, 3},
        {{"set", "id", "--new", "123456789"}, "3", 2, 3},
        {{"set", "id", "--new", "+1234567"}, "3", 2, 3},
        {{"set", "location", "--new", "-5"}, "3", 2, 4},
        // An empty password would be written as 00000000.
        {{"set", "password", "--new", ""}, "2", 2, 17},
        {{"set", "password", "--new", "123456789"}, "2", 2, 17},
        {{"set", "password", "--new", "", "--password", "12345678"}, "15", 2, 17},
        // A threshold is a finite number, 0 or more.
        {{"set", "flow-threshold", "--new", "x"}, "5", 2, 35},
        {{"set", "flow-threshold", "--new", "nan"}, "5", 2, 35},
        {{"set", "flow-threshold", "--new", "inf"}, "5", 2, 35},
        {{"set", "flow-threshold", "--new", "-1"}, "5", 2, 35},
        {{"set", "flow-threshold", "--new", ""}, "5", 2, 35},
        // The meters' dates carry the years 2001 to 2099: anything else
        // would be read back as another year (a year field of 0 as this year).
        {{"set", "datetime", "--new", "2127-01-01T00:00"}, "3", 2, 6},
        {{"set", "datetime", "--new", "2000-01-01T00:00"}, "3", 2, 6},
        {{"set", "datetime", "--new", "1900-01-01T00:00"}, "3", 2, 6},
        {{"set", "datetime", "--new", "1999-12-31T23:59"}, "3", 2, 6},
        {{"set", "datetime", "--new", "9999-01-01T00:00"}, "3", 2, 6},
        {{"set", "datetime", "--new", "2100-01-01T00:00"}, "2", 2, 6},
        {{"set", "storage-date", "--new", "2200-01-01"}, "2", 2, 12},
        {{"set", "storage-date", "--new", "1999-12-31"}, "15", 2, 12},
        // Averaging: minutes divisible by 3, at most a day (765 for the first generation).
        {{"set", "averaging", "--new", "1443"}, "2", 2, 7},
        {{"set", "averaging", "--new", "10"}, "2", 2, 7},
        {{"set", "address", "--new", "251"}, "3", 2, 1},
        // A command the type does not offer.
        {{"set", "battery", "small"}, "3", 1, 29},
        {{"set", "flow-threshold", "--new", "1.5"}, "3", 1, 35},
    };
    for (const TCase &c : cases) {
        const QStringList args = c.args + QStringList{"--type", c.type, "--address", "4", "--baud", "9600", "--json"};
        const std::string name = args.join(' ').toStdString();
        const QJsonObject doc = Cli(args, c.exit);
        EXPECT_EQ(lastErr.count('\n'), 1) << name << '\n' << lastErr.constData();
        EXPECT_EQ(doc["command"].toInt(), c.command) << name << ": " << lastOut.constData();
        EXPECT_FALSE(doc["ok"].toBool(true)) << name;
        const QString error = doc["error"].toString();
        EXPECT_FALSE(error.isEmpty()) << name;
        EXPECT_TRUE(lastErr.contains(error.toUtf8())) << name << '\n' << lastErr.constData();
        EXPECT_TRUE(sim->Log().Entries().isEmpty()) << name << ": something reached the line";
    }
}

// The first and the last year a meter's date carries are taken and read back.
TEST_F(CliSet, TheYearsAtTheEdgeOfTheMetersDatesAreWritten)
{
    const QStringList meter = {"--type", "3", "--baud", "9600", "--address", "4"};
    Cli(QStringList{"set", "datetime", "--new", "2001-01-01T00:00"} + meter);
    QJsonObject doc = Cli({"read", "--address", "4", "--baud", "9600", "--json"});
    EXPECT_EQ(doc["records"].toArray()[1].toObject()["iso"].toString().left(16), "2001-01-01T00:00");
    Cli(QStringList{"set", "datetime", "--new", "2099-12-31T23:59"} + meter);
    doc = Cli({"read", "--address", "4", "--baud", "9600", "--json"});
    EXPECT_EQ(doc["records"].toArray()[1].toObject()["iso"].toString().left(16), "2099-12-31T23:59");
}

namespace {

// One meter at 1 whose acknowledges come 2.6 s late; nothing answers at 2.
class CliSetLateAcks : public CliSet {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        sim = std::make_unique<TSimulator>(Scenario(
            {QStringLiteral(R"({"type":6,"address":1,"id":"11111111","manufacturer":"QXA","version":1,"medium":4,)"
                            R"("baud":9600,"faults":{"answers":"acks","late_rate":1,"late_ms":2600},)"
                            R"("telegrams":[{"records":[{"dib":"04","vib":"13","value":5},)"
                            R"({"dib":"04","vib":"6D","value":"2026-01-01T00:00"},{"dib":"0C","vib":"FD10","value":7}]}]})")}));
        sim->StartPty();
    }
};

}  // namespace

// The meter took the date although its acknowledge came late: done. Right
// after, a write to an address where nothing answers gets that late E5h in
// its window, but no meter is identified there, so nothing is claimed.
TEST_F(CliSetLateAcks, ALateAcknowledgeNeitherHidesAChangeNorConfirmsAnother)
{
    // Without SND_NKE, whose acknowledge would come late as well.
    const QStringList meter = {"--type", "6", "--baud", "9600", "--no-snd-nke"};
    QJsonObject doc = Cli(QStringList{"set", "datetime", "--new", "2027-05-06T07:08", "--address", "1", "--json"} + meter);
    EXPECT_TRUE(doc["ok"].toBool());
    EXPECT_EQ(doc["outcome"].toString(), "done");
    doc = Cli(QStringList{"set", "location", "--new", "4242", "--address", "2", "--json"} + meter, 1);
    EXPECT_FALSE(doc["ok"].toBool());
    EXPECT_FALSE(doc["error"].toString().isEmpty());
    EXPECT_EQ(SndUdFrames("0C FD 10"), 0) << "nothing was written at 2";

    doc = Cli({"read", "--address", "1", "--baud", "9600", "--no-snd-nke", "--json"});
    const QJsonArray records = doc["records"].toArray();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1].toObject()["iso"].toString().left(16), "2027-05-06T07:08");
}

// Every change the command line makes is in the journal, which
// quillon-cli journal lists; a module's password never is.
TEST_F(CliSet, ChangesAreInTheJournal)
{
    const QStringList meter = {"--type", "3", "--baud", "9600"};
    Cli(QStringList{"set", "address", "--new", "12", "--address", "4"} + meter);
    Cli(QStringList{"set", "address", "--new", "251", "--address", "12"} + meter, 2);
    Cli({"set", "password", "--new", "CAFEBABE", "--password", "12345678", "--address", "15", "--type", "15",
         "--baud", "9600"},
        3);

    const TToolRun run = RunCli({"journal", "--json"}, m_dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonArray entries = QJsonDocument::fromJson(run.out).object()["entries"].toArray();
    ASSERT_EQ(entries.size(), 2) << run.out.constData() << "\na value refused before the line is opened is no change";
    const QJsonObject address = entries[0].toObject();
    EXPECT_EQ(address["Command"].toInt(), 1);
    EXPECT_EQ(address["Outcome"].toString(), "confirmed");
    EXPECT_EQ(address["OldValue"].toString(), "4");
    EXPECT_EQ(address["NewValue"].toString(), "12");
    EXPECT_EQ(address["AddressAfter"].toInt(), 12);
    EXPECT_EQ(address["Source"].toString(), "cli");
    EXPECT_TRUE(address["SecondaryAddress"].toString().startsWith("44444444"));
    const QJsonObject password = entries[1].toObject();
    EXPECT_EQ(password["Command"].toInt(), 17);
    EXPECT_EQ(password["Outcome"].toString(), "acknowledged");
    for (const char *secret : {"CAFEBABE", "12345678", "BEBAFECA", "78563412"})
        EXPECT_FALSE(run.out.toUpper().contains(secret)) << secret;

    const TToolRun filtered = RunCli({"journal", "--csv", "--outcome", "confirmed"}, m_dir.path());
    EXPECT_EQ(filtered.out.count('\n'), 2) << filtered.out.constData();
}
