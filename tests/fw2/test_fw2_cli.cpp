// quillon-cli fw2 identify and fw2 config as an audit script uses them: the
// built tool against the simulated bus.

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tool_run.h"

#include <memory>

namespace {

// A second-generation meter whose readout starts with energyRecord
// (44614 kWh unless given).
QString Fw2Meter(int type, int address, int version, const QString &fw2,
                 const QString &energyRecord = QStringLiteral(R"({"dib":"04","vib":"06","value":44614})"))
{
    // The address fills both the bus address and, padded to four digits, the end of the id, so
    // address 5 gives 20260005. The last arg call takes both texts at once, so a percent sign
    // inside fw2 is not read as the placeholder for energyRecord.
    return QStringLiteral(
               R"({"type":%1,"address":%2,"id":"2026%3","manufacturer":"QXA","version":%4,"medium":4,"baud":9600,)"
               R"("telegrams":[{"records":[%6]}],"device":{"fw2":{%5}}})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version)
        .arg(fw2, energyRecord);
}

using TRun = TToolRun;

// Each test gets its own simulator with seven meters on one bus and runs the tool against its
// pseudo-terminal. Tests pick a meter by address. Address 9 stays free, because
// RefusalsAndFailures needs one that nobody answers.
class CliFw2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // The arguments are type, address and version, then the fw2 settings. Only address 2 has a
        // password, and only address 12 is in compatibility mode.
        const QStringList meters = {
            Fw2Meter(2, 2, 13, R"("system_flags":32,"scaling":3,"fabrication_number":26000002,"password":"A1B2C3D4")"),
            Fw2Meter(5, 5, 16, R"("system_flags":2,"scaling":2,"fabrication_number":26000005,"customer_location":17)"),
            Fw2Meter(7, 7, 9, R"("compiler_version":230,"cooling":{"inlet":25,"difference":-3.5})"),
            Fw2Meter(2, 12, 11, R"("compatibility_mode":true)"),
            // Energy in J (VIF 0E: MJ, 0B: kJ) where the configuration counts in GJ or Gcal,
            // and in Wh where it counts in MWh.
            Fw2Meter(5, 20, 16, R"("system_flags":2,"scaling":3)", R"({"dib":"04","vib":"0E","value":160610})"),
            Fw2Meter(5, 21, 16, R"("system_flags":16,"scaling":3)", R"({"dib":"04","vib":"0B","value":4186800})"),
            Fw2Meter(5, 22, 16, R"("system_flags":0,"scaling":3)")};
        const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":2},"meters":[%1]})").arg(meters.join(','));
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }

    // Adds the line options after the test's own arguments. The 9600 has to match the baud in
    // Fw2Meter. Calls within one test share m_config, a temporary directory that goes away with
    // the fixture.
    TRun Cli(QStringList args)
    {
        args << SimLineOptions(sim->SlavePath()) << QStringLiteral("--baud") << QStringLiteral("9600")
             << QStringLiteral("--no-wakeup");
        return RunCli(args, m_config.path());
    }

    std::unique_ptr<TSimulator> sim;

private:
    QTemporaryDir m_config;
};

}  // namespace

TEST_F(CliFw2, IdentifyJson)
{
    const TRun r = Cli({"fw2", "identify", "--type", "2", "--address", "2", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject doc = r.Json();
    EXPECT_TRUE(doc[QStringLiteral("ok")].toBool());
    EXPECT_FALSE(doc[QStringLiteral("log")].toArray().isEmpty());
    const QJsonObject result = doc[QStringLiteral("result")].toObject();
    EXPECT_EQ(result[QStringLiteral("Fw2Variant")].toInt(), 2);
    EXPECT_TRUE(result[QStringLiteral("Fw2ConfigValid")].toBool());
    // The 44614 comes from the default energy record. Flags 32 (20h) select kWh and scaling 3
    // gives factor 1, as the ConfigurationRule test also expects, so the value needs no conversion
    // and can be compared exactly.
    EXPECT_EQ(result[QStringLiteral("IndexValue")].toDouble(), 44614.0);
    EXPECT_EQ(result[QStringLiteral("IndexUnit")].toString(), QStringLiteral("kWh"));
    EXPECT_EQ(result[QStringLiteral("ScaleFactor")].toDouble(), 1.0);
}

// The index is shown in the unit of the meter's configuration, converted
// from the unit of the readout's first energy record.
TEST_F(CliFw2, IndexValueInTheUnitItIsShownWith)
{
    // Address 5 has scaling 2 and so a scale factor of 10, yet its value is the plain conversion
    // 160.6104: the factor is reported beside the index and not applied to it. Address 22 is 44
    // 614 kWh divided by 1000.
    struct TCase {
        const char *type, *address;
        double value;
        const char *unit;
    } cases[] = {
        {"2", "2", 44614, "kWh"},      // 44 614 kWh read
        {"5", "5", 160.6104, "GJ"},    // 44 614 kWh = 160 610 400 000 J
        {"5", "20", 160.61, "GJ"},     // 160 610 MJ
        {"5", "21", 1, "Gcal"},        // 4 186 800 kJ = 4 186 800 000 J
        {"5", "22", 44.614, "MWh"},
    };
    for (const TCase &c : cases) {
        const TRun r = Cli({"fw2", "identify", "--type", c.type, "--address", c.address, "--json"});
        ASSERT_EQ(r.exitCode, 0) << c.address << ' ' << r.err.constData();
        const QJsonObject result = r.Json()[QStringLiteral("result")].toObject();
        EXPECT_DOUBLE_EQ(result[QStringLiteral("IndexValue")].toDouble(), c.value) << c.address;
        EXPECT_EQ(result[QStringLiteral("IndexUnit")].toString(), QLatin1String(c.unit)) << c.address;
    }
    // The text form shows the same pair.
    const TRun r = Cli({"fw2", "identify", "--type", "5", "--address", "20"});
    // The line break in the pattern pins the end of the line, so 160.61 GJ must appear with
    // nothing after it.
    EXPECT_TRUE(r.out.contains("Main register: 160.61 GJ\n")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("Energy unit: GJ, scale factor 1")) << r.out.constData();
}

TEST_F(CliFw2, ConfigJsonHasTheRecordWithoutPasswords)
{
    const TRun r = Cli({"fw2", "config", "--type", "5", "--address", "5", "--json", "--debug"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // toObject gives an empty object for a key that is not there, and toInt then gives 0. The
    // non-zero values checked next prove that the record was found; without them the check for an
    // absent password would pass on an empty object.
    const QJsonObject config = r.Json()[QStringLiteral("result")].toObject()[QStringLiteral("Fw2Config")].toObject();
    EXPECT_EQ(config[QStringLiteral("u32_fab_nr")].toInt(), 26000005);
    EXPECT_EQ(config[QStringLiteral("u32_cust_loc")].toInt(), 17);
    EXPECT_EQ(config[QStringLiteral("u8_system_flags")].toInt(), 2);
    EXPECT_FALSE(config.contains(QStringLiteral("u32_pssw_basic")));
    EXPECT_TRUE(r.err.contains("<< ")) << "--debug shows the frames";
}

TEST_F(CliFw2, ConfigTextOfAMeterWithoutBlocksReadsItsMemory)
{
    const TRun r = Cli({"fw2", "config", "--type", "7", "--address", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("Configuration blocks: not used\n")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("Compiler version: 230\n")) << r.out.constData();
    // The pattern starts at the colon and leaves the caption before it open. The degree sign is
    // compared as bytes, so this source and the tool's output must use the same encoding.
    EXPECT_TRUE(r.out.contains(": Inlet temperature 25 °C, temperature difference -3.5 K\n")) << r.out.constData();
    // The log of the memory reads goes to stderr, the settings alone to stdout.
    EXPECT_TRUE(r.err.contains("Reading cooling meter settings...")) << r.err.constData();
    EXPECT_FALSE(r.out.contains("Reading cooling meter settings...")) << r.out.constData();
}

// A meter with configuration blocks: its settings in the words of the
// window's commands, never the record's variable names (those are --json's).
TEST_F(CliFw2, ConfigTextUsesTheWindowsCaptions)
{
    const TRun r = Cli({"fw2", "config", "--type", "5", "--address", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    for (const char *shown : {"Fabrication number: 26000005\n", "Seal: closed\n", "Layout variant: "})
        EXPECT_TRUE(r.out.contains(shown)) << shown << "\n" << r.out.constData();
    // The last pattern, an equals sign between spaces, catches the "name = value" form of the
    // detailed log lines, whatever the field.
    for (const char *name : {"u8_seal", "u32_wz_ein1", "u8_east_configuration", "UNKNOWN", " = "})
        EXPECT_FALSE(r.out.contains(name)) << name << "\n" << r.out.constData();
}

TEST_F(CliFw2, PasswordNeverInTheOutput)
{
    // With --json and --debug both on, the record and the frame dump are searched too. The exit
    // code is asserted first, since a run that failed early could pass without having read the
    // password.
    const TRun r = Cli({"fw2", "config", "--type", "2", "--address", "2", "--json", "--debug"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The two long decimals in the list below are the stored and the typed bytes taken as a 32-bit
    // number, lowest byte first, which catches a password printed as a plain number.
    const QByteArray all = r.out + r.err;
    // Stored with the mask as 40 24 FF 8E; as typed A1B2C3D4.
    for (const char *secret : {"40|24|FF|8E", "A1|B2|C3|D4", "A1B2C3D4", "pssw", "3569595041", "2399085632"})
        EXPECT_FALSE(all.contains(secret)) << secret;
}

TEST_F(CliFw2, RefusalsAndFailures)
{
    // Exit code 1 stands for a command that was refused or failed, 2 for a command line that
    // cannot be run, here an unknown subcommand and one without an address.
    TRun r = Cli({"fw2", "config", "--type", "2", "--address", "12"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Ardentia meter is in compatability mode.")) << r.err.constData();
    r = Cli({"fw2", "identify", "--type", "1", "--address", "2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Command is not supported for this meter type.")) << r.err.constData();
    r = Cli({"fw2", "identify", "--type", "5", "--address", "9"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Timeout expired.")) << r.err.constData();
    r = Cli({"fw2", "audit", "--address", "2"});
    EXPECT_EQ(r.exitCode, 2);
    r = Cli({"fw2", "identify", "--type", "5"});
    EXPECT_EQ(r.exitCode, 2) << "no address";
}
