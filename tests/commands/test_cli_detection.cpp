// quillon-cli end to end on the simulated bus: the meter's type detected
// from its identification (read, scan, meter commands), --type as an
// override that the identification must not contradict, `types`, and what
// goes where: data on stdout, the log and each failure once on stderr, a
// failure naming the address or the device node it concerns.

#include "commands_test_support.h"
#include "tool_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace ops;

namespace {

class CliDetection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        sim = std::make_unique<TSimulator>(Scenario(
            {TypedMeter(3, 4, QStringLiteral("44444444"), 9600, 96, 4,
                        QStringLiteral(R"({"records":[{"dib":"04","vib":"13","value":5},{"dib":"04","vib":"6D","data":"00000101"}]})")),
             TypedMeter(23, 23, QStringLiteral("23232323"), 9600, 53, 7),
             Fw2Meter(5, 5, 16, QStringLiteral(R"("system_flags":0,"scaling":3)"),
                      QStringLiteral(R"({"records":[{"dib":"04","vib":"06","value":1}]})")),
             QStringLiteral(R"({"type":15,"address":15,"id":"20260015","manufacturer":"QXA","version":72,"medium":7,)"
                            R"("baud":9600,"device":{"module":{"password":"12345678"}}})")}));
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }

    TToolRun Cli(QStringList args, int expectedExit = 0)
    {
        args << SimLineOptions(sim->SlavePath());
        if (args.first() != QLatin1String("scan"))
            args << QStringLiteral("--no-wakeup");
        TToolRun r = RunCli(args, m_dir.path());
        EXPECT_EQ(r.exitCode, expectedExit) << args.join(' ').toStdString() << "\n" << r.err.constData();
        return r;
    }
    int SndUdCount() { return int(LongFrames(*sim).size()); }

    std::unique_ptr<TSimulator> sim;
    QTemporaryDir m_dir;
};

}  // namespace

TEST(CliTypes, ListsEveryTypeWithItsNumberNameAndCommands)
{
    QTemporaryDir config;
    const TToolRun json = RunCli({"types", "--json"}, config.path());
    ASSERT_EQ(json.exitCode, 0) << json.err.constData();
    const QJsonArray types = json.Json()["types"].toArray();
    ASSERT_EQ(types.size(), 27);
    struct {
        int number;
        const char *name;
        int command;  // one the type offers
    } rows[] = {{0, "Unknown", 0}, {3, "Brisca E", 1}, {15, "Tavik-Lume (2008)", 21}, {23, "Encoder XT90 MBus", 42}};
    for (const auto &row : rows) {
        const QJsonObject t = types[row.number].toObject();
        EXPECT_EQ(t["number"].toInt(), row.number);
        EXPECT_EQ(t["name"].toString(), QString::fromUtf8(row.name));
        EXPECT_TRUE(t["commands"].toArray().contains(row.command)) << row.name;
    }
    // Every command number a type names has its caption.
    for (const QJsonValue &c : json.Json()["commands"].toArray())
        EXPECT_FALSE(c.toObject()["caption"].toString().isEmpty()) << c.toObject()["number"].toInt();

    const TToolRun text = RunCli({"types"}, config.path());
    ASSERT_EQ(text.exitCode, 0);
    const QList<QByteArray> lines = text.Lines();
    ASSERT_GT(lines.size(), 27);
    EXPECT_TRUE(lines[3].trimmed().startsWith("3  Brisca E")) << lines[3].constData();
    EXPECT_TRUE(text.out.contains("Commands:"));
    EXPECT_TRUE(text.err.isEmpty());
}

TEST_F(CliDetection, ReadAndScanNameTheTypeTheIdentificationDetects)
{
    struct {
        const char *address;
        int type;
        const char *name;
    } cases[] = {{"4", 3, "Brisca E"}, {"23", 23, "Encoder XT90 MBus"}};
    for (const auto &c : cases) {
        const QJsonObject meter = Cli({"read", "--address", c.address, "--baud", "9600", "--json"}).Json()["meter"].toObject();
        EXPECT_EQ(meter["type"].toInt(), c.type) << c.address;
        EXPECT_EQ(meter["type_name"].toString(), QString::fromUtf8(c.name)) << c.address;
    }
    // A given type is what the read says.
    EXPECT_EQ(Cli({"read", "--address", "4", "--baud", "9600", "--type", "3", "--json"}).Json()["meter"].toObject()["type"].toInt(), 3);
    // Read as another type: refused, the meter's type named.
    const TToolRun wrong = Cli({"read", "--address", "4", "--baud", "9600", "--type", "6", "--json"}, 1);
    EXPECT_TRUE(wrong.err.contains("Brisca E")) << wrong.err.constData();
}

TEST_F(CliDetection, MeterCommandsRunOnTheDetectedTypeAndRefuseAContradictingOne)
{
    // No --type: the type comes from the identification, the set runs and is read back.
    TToolRun r = Cli({"set", "location", "--new", "4242", "--address", "4", "--baud", "9600", "--json"});
    EXPECT_TRUE(r.Json()["ok"].toBool()) << r.out.constData();
    EXPECT_TRUE(r.Json()["log"].toArray().contains(QStringLiteral("Meter type detected: 3 (Brisca E, ID 44444444, QXA).")))
        << r.out.constData();
    // For people the detection is told on stderr; stdout is the command's log.
    r = Cli({"set", "location", "--new", "4243", "--address", "4", "--baud", "9600"});
    EXPECT_TRUE(r.err.contains("Meter type detected: 3 (Brisca E")) << r.err.constData();
    EXPECT_FALSE(r.out.contains("Meter type detected")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("Setting customer location to 4243...")) << r.out.constData();
    const int written = SndUdCount();
    EXPECT_GT(written, 0);

    struct {
        QStringList args;
        const char *expected;  // in the one failure message on stderr
    } refusals[] = {
        // The identification says type 3: another --type is refused before anything is written.
        {{"set", "location", "--new", "1", "--type", "6"}, "is not the one chosen"},
        {{"fw2", "identify", "--type", "5"}, "is not the one chosen"},
        // A command the detected type does not offer names the type and where the list is.
        {{"set", "battery", "small"}, "Command is not supported for this meter type. The meter at primary address 4 is of type 3 (Brisca E)"},
        {{"logger", "data"}, "quillon-cli types"},
    };
    for (const auto &c : refusals) {
        r = Cli(c.args + QStringList{"--address", "4", "--baud", "9600"}, 1);
        EXPECT_EQ(r.err.count(c.expected), 1) << c.args.join(' ').toStdString() << "\n" << r.err.constData();
        EXPECT_TRUE(r.err.endsWith('\n'));
    }
    EXPECT_EQ(SndUdCount(), written) << "nothing written after the refusals";
}

TEST_F(CliDetection, FailuresNameTheAddressOrTheNodeOnceOnStderr)
{
    struct {
        QStringList args;
        int exit;
        const char *expected;
    } cases[] = {
        // Nothing answers at 17: the step and the address are named.
        {{"set", "location", "--new", "1", "--address", "17", "--baud", "9600"}, 1, "at primary address 17"},
        {{"set", "location", "--new", "1", "--address", "17", "--baud", "9600", "--type", "3"}, 1, "at primary address 17"},
        // A bad value: one usage line.
        {{"set", "location", "--new", "x", "--address", "4"}, 2, "--new needs a number of at most 8 digits"},
    };
    for (const auto &c : cases) {
        const TToolRun r = Cli(c.args, c.exit);
        EXPECT_EQ(r.err.count(c.expected), 1) << r.err.constData();
        EXPECT_TRUE(r.err.endsWith('\n')) << r.err.constData();
        if (c.exit == 2) {
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        }
    }
    // A COM number whose device node does not exist: the node and the system's reason.
    QTemporaryDir config;
    const TToolRun port = RunCli({"read", "--address", "4", "--port", "COM90"}, config.path());
    EXPECT_EQ(port.exitCode, 1);
    EXPECT_EQ(port.err.count("/dev/ttyACM25"), 1) << port.err.constData();
    EXPECT_TRUE(port.err.contains("No such file or directory")) << port.err.constData();
    EXPECT_TRUE(port.err.endsWith('\n'));
}

TEST_F(CliDetection, ScanPrintsOneLinePerMeterUnlessVerbose)
{
    const QStringList scan = {"scan", "--baud", "9600", "--from", "1", "--to", "25", "--no-broadcast"};
    const TToolRun quiet = Cli(scan);
    const QList<QByteArray> lines = quiet.Lines();
    ASSERT_EQ(lines.size(), 5) << quiet.out.constData();  // the number found and one line per meter
    EXPECT_TRUE(lines[0].endsWith(" 4")) << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith("Brisca E")) << lines[1].constData();
    EXPECT_TRUE(lines[1].contains("44444444"));

    const TToolRun verbose = Cli(scan + QStringList{"--verbose"});
    EXPECT_GT(verbose.Lines().size(), lines.size() * 3) << verbose.out.constData();
    EXPECT_TRUE(verbose.out.contains(lines[1]));  // the same list at the end
}

TEST_F(CliDetection, DataGoesToStdoutAndTheLogToStderr)
{
    // fw2 identify: the identification on stdout in the words of the window,
    // the work's log on stderr.
    const TToolRun r = Cli({"fw2", "identify", "--address", "5", "--baud", "9600", "--type", "5"});
    const QList<QByteArray> lines = r.Lines();
    ASSERT_EQ(lines.size(), 5) << r.out.constData();
    EXPECT_EQ(lines[0], "Meter type: 5 (Brisca E (New version) EE)");
    for (const QByteArray &line : lines) {
        EXPECT_TRUE(line.contains(": ")) << line.constData();
        EXPECT_FALSE(line.contains('_') || line.contains(" = ")) << "no variable names: " << line.constData();
    }
    EXPECT_TRUE(r.err.contains("Checking the identity of the meter...")) << r.err.constData();
    EXPECT_FALSE(r.out.contains("Checking the identity of the meter..."));
}

TEST_F(CliDetection, DeviceConfigTextUsesTheDialogsCaptionsAndUnits)
{
    const QStringList module = {"device", "config", "--address", "15", "--baud", "9600", "--type", "15", "--password", "12345678"};
    const TToolRun text = Cli(module);
    struct {
        const char *caption;  // as the configuration dialog labels it
        const char *unit;     // the unit the value carries, or nothing
    } rows[] = {{"Register value: ", " m3"},        {"Liters per rotation: ", " l"}, {"Limit time for leakage: ", " min"},
                {"Limit flow for break: ", " m3/h"}, {"Pulse duration: ", " ms"},    {"Output pulse value: ", ""},
                {"Measured Medium: ", ""},           {"Error Mask: 0x", ""}};
    for (const auto &row : rows) {
        const qsizetype at = text.out.indexOf(row.caption);
        ASSERT_GE(at, 0) << row.caption << "\n" << text.out.constData();
        const QByteArray line = text.out.mid(at, text.out.indexOf('\n', at) - at);
        EXPECT_TRUE(line.endsWith(row.unit)) << line.constData();
    }
    for (const char *code : {"LitresPerRotationExp", "PulseValueIndex", "PulseDuration", " = "})
        EXPECT_FALSE(text.out.contains(code)) << code << "\n" << text.out.constData();
    // The JSON form keeps the record's field names.
    const QJsonObject result = Cli(module + QStringList{"--json"}).Json()["result"].toObject();
    for (const char *field : {"LitresPerRotationExp", "PulseValueIndex", "PulseDuration"})
        EXPECT_TRUE(result.contains(QLatin1String(field))) << field;
}
