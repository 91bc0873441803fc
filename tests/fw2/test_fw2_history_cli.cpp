// quillon-cli daily and logger as a script uses them: the built tool against
// simulated meters with history, its CSV and JSON forms, the refusals, and
// the entries read before a failure still written with exit code 1.

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tool_run.h"

#include <memory>

namespace {

// Builds one meter of the scenario as JSON text. The id is "2026" followed by the address padded
// with zeros to four digits, so address 7 becomes 20260007, the id the tests look for in the
// output. The device text goes in as it stands and has to be a complete JSON object.
QString Meter(int type, int address, int version, const QString &device)
{
    return QStringLiteral(
               R"({"type":%1,"address":%2,"id":"2026%3","manufacturer":"QXA","version":%4,"medium":4,"baud":9600,)"
               R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":44614}]}],"device":%5})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version)
        .arg(device);
}

using TRun = TToolRun;

// Each test gets its own simulator on a fresh pseudo-terminal and its own configuration directory,
// so the simulator's log holds the traffic of that test alone.
class CliHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // The tests count on these numbers: 30 days of daily values at address 1, three logger
        // records at address 7, and 20 records with hourly flags 2 at address 5. A change here
        // moves the expected row counts and the point where a read breaks off.
        const QStringList meters = {
            Meter(1, 1, 48, QStringLiteral(R"({"history":{"days":30,"seed":1}})")),
            Meter(7, 7, 8, QStringLiteral(R"({"fw2":{"compiler_version":230,"history":{"records":3,"seed":2}}})")),
            Meter(5, 5, 16, QStringLiteral(R"({"fw2":{"scaling":3,"history":{"records":20,"hourly_flags":2,"seed":3}}})"))};
        const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":2},"meters":[%1]})").arg(meters.join(','));
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }

    // Adds the simulated line, the baud rate of the scenario's meters and the switch against the
    // wake-up to the caller's arguments. A test therefore passes just the command and its own
    // options, and gets back the exit code and both output streams.
    TRun Cli(QStringList args)
    {
        args << SimLineOptions(sim->SlavePath()) << QStringLiteral("--baud") << QStringLiteral("9600")
             << QStringLiteral("--no-wakeup");
        return RunCli(args, m_config.path(), 120000);
    }

    std::unique_ptr<TSimulator> sim;

private:
    // Handed to each run as its configuration directory; the directory is deleted with the
    // fixture.
    QTemporaryDir m_config;
};

}  // namespace

TEST_F(CliHistory, DailyAsCsvAndJson)
{
    TRun r = Cli({"daily", "--address", "1", "--type", "1", "--csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.Lines();
    // One header line and 512 rows. The whole ring is written out although the meter has just 30
    // days in it.
    ASSERT_EQ(lines.size(), 1 + 512);
    EXPECT_EQ(lines[0], "index,date,value,unit");
    // The newest value belongs to the day before the run, so the expected date is worked out from
    // the clock and not written as a constant.
    const QByteArray yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate).toLatin1();
    EXPECT_TRUE(lines[1].startsWith("0," + yesterday + ",")) << lines[1].constData();
    EXPECT_TRUE(lines[1].endsWith(",kWh"));
    // Beyond the 30 days written the ring is erased: 0.
    EXPECT_TRUE(lines[40].endsWith(",0,kWh")) << lines[40].constData();

    r = Cli({"daily", "--address", "7", "--type", "7", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject doc = r.Json();
    EXPECT_EQ(doc.value("command").toInt(), 30);
    EXPECT_TRUE(doc.value("ok").toBool());
    const QJsonObject result = doc.value("result").toObject();
    EXPECT_EQ(result.value("NewestDate").toString().toLatin1(), yesterday);
    // The number of days depends on the meter: 400 here against 512 for the type 1 meter above.
    EXPECT_EQ(result.value("Values").toArray().size(), 400);
    // A missing or renamed "value" field would read as 0, so this also checks the shape of the
    // entries.
    EXPECT_GT(result.value("Values").toArray().at(0).toObject().value("value").toDouble(), 0);
    // Whose values these are and when they were read.
    const QJsonObject meter = doc.value("meter").toObject();
    EXPECT_EQ(meter.value("id").toString(), "20260007");
    EXPECT_EQ(meter.value("manufacturer").toString(), "QXA");
    EXPECT_EQ(meter.value("address").toInt(), 7);
    EXPECT_EQ(meter.value("type").toInt(), 7);
    EXPECT_TRUE(QDateTime::fromString(meter.value("read_time").toString(), Qt::ISODate).isValid())
        << meter.value("read_time").toString().toStdString();
}

// A type the meter at the address is not: nothing is read as its history.
TEST_F(CliHistory, ATypeTheMeterIsNotIsRefused)
{
    // The three requests pair an address with a type that another meter of the scenario has, for
    // the daily command as well as for the logger.
    for (const QStringList &args : {QStringList{"daily", "--address", "7", "--type", "1", "--json"},
                                    QStringList{"daily", "--address", "1", "--type", "5", "--json"},
                                    QStringList{"logger", "data", "--address", "5", "--type", "7", "--json"}}) {
        const TRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        const QJsonObject doc = r.Json();
        EXPECT_FALSE(doc.value("ok").toBool());
        // Exit code 1 also stands for other failures, so the text is checked to make sure that the
        // comparison of types caused this one.
        EXPECT_TRUE(doc.value("error").toString().contains("is not the one chosen")) << r.out.constData();
        EXPECT_TRUE(doc.value("result").toObject().value("Values").toArray().isEmpty());
    }
    // The log is kept from the simulator's side: Rx is what the tool sent. In M-Bus 0x68 starts a
    // long frame, while short frames, which start with another byte, may still appear. The loop
    // covers all three runs, since they share one simulator.
    for (const TSimLogEntry &e : sim->Log().Entries())
        EXPECT_FALSE(e.Dir == TSimDirection::Rx && e.Bytes.startsWith(char(0x68))) << "a memory request went out";
}

TEST_F(CliHistory, LoggerRefusalsAndWrongKind)
{
    // No simulated meter has address 20, so this message has to come from the check of the type
    // and not from an answer on the line.
    TRun r = Cli({"logger", "data", "--address", "20", "--type", "20"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Command is not supported for this meter type.")) << r.err.constData();
    // An unknown logger kind and a count of 0 are errors in the command line and give exit code 2.
    // A well-formed request that cannot be carried out gives 1.
    r = Cli({"logger", "weekly", "--address", "7", "--type", "7"});
    EXPECT_EQ(r.exitCode, 2);
    r = Cli({"logger", "hourly", "--address", "7", "--type", "7", "--count", "0"});
    EXPECT_EQ(r.exitCode, 2);
    r = Cli({"logger", "hourly", "--address", "7", "--type", "7", "--count", "2"});
    EXPECT_EQ(r.exitCode, 1);
    // The refusal names the command that does fit this meter type.
    EXPECT_TRUE(r.err.contains("logger data")) << r.err.constData();
}

TEST_F(CliHistory, LoggerBlocksAsCsv)
{
    const TRun r = Cli({"logger", "hourly", "--address", "5", "--type", "5", "--count", "4", "--csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.Lines();
    // The header and the four blocks asked for with --count.
    ASSERT_EQ(lines.size(), 5);
    // The units as the window's grid shows them; the field names stay.
    EXPECT_TRUE(lines[0].startsWith("index,DateTime,Energy [")) << lines[0].constData();
    EXPECT_TRUE(lines[0].contains("],Volume [m3],")) << lines[0].constData();
    EXPECT_TRUE(lines[0].contains(",T1 [C],")) << lines[0].constData();
    // Equal comma counts mean that every caption has its value in the first row. A decimal comma
    // in a number would break this.
    EXPECT_EQ(lines[0].count(','), lines[1].count(','));
    // Logger rows are numbered from 1, daily rows from 0; the "20" is the start of the year.
    EXPECT_TRUE(lines[1].startsWith("1,20")) << lines[1].constData();
    EXPECT_FALSE(lines[1].contains(';'));

    // --meta: the meter's identity as '#' lines before the header; plain CSV has none.
    EXPECT_FALSE(r.out.contains("# "));
    const TRun meta = Cli({"logger", "hourly", "--address", "5", "--type", "5", "--count", "2", "--csv", "--meta"});
    ASSERT_EQ(meta.exitCode, 0) << meta.err.constData();
    const QList<QByteArray> metaLines = meta.Lines();
    // Six identity lines, then the header and two blocks, make at least nine lines.
    ASSERT_GE(metaLines.size(), 6 + 3);
    EXPECT_EQ(metaLines[0], "# meter_id: 20260005");
    EXPECT_EQ(metaLines[1], "# manufacturer: QXA");
    EXPECT_EQ(metaLines[2], "# meter_type: 5");
    EXPECT_EQ(metaLines[4], "# address: 5");
    EXPECT_TRUE(metaLines[5].startsWith("# read_time: 20")) << metaLines[5].constData();
    EXPECT_TRUE(metaLines[6].startsWith("index,DateTime,")) << metaLines[6].constData();
    // The '#' lines belong to CSV, so --meta together with --json is refused as a usage error.
    EXPECT_EQ(Cli({"daily", "--address", "1", "--type", "1", "--json", "--meta"}).exitCode, 2);
}

TEST_F(CliHistory, EntriesReadBeforeAFailureAreWritten)
{
    // Three records written: the fourth is erased and ends the read.
    const TRun r = Cli({"logger", "data", "--address", "7", "--type", "7", "--count", "5", "--json"});
    // Five records are asked for and three exist, so the run counts as failed although it has data
    // to show.
    EXPECT_EQ(r.exitCode, 1);
    const QJsonObject doc = r.Json();
    EXPECT_FALSE(doc.value("ok").toBool());
    EXPECT_TRUE(doc.value("error").toString().startsWith("Invalid memory block - not initialized, reading canceled."));
    // The three good records stand beside the error in the same document; the record that ended
    // the read adds no entry.
    EXPECT_EQ(doc.value("result").toObject().value("entries").toArray().size(), 3);
    // The error also goes to stderr, so a script that ignores the JSON still sees it.
    EXPECT_TRUE(r.err.contains("Invalid memory block")) << r.err.constData();
}
