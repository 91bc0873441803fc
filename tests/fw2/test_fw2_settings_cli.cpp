// quillon-cli device config for the settings of the first- and
// second-generation meters: the built tool against the simulated bus, the
// record read, applied from a file through the commands' flows, and the
// refusals that send nothing.

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tool_run.h"

#include <memory>

namespace {

// Builds one meter's JSON; fw2 holds the bare members of the "fw2" object, without its braces. The
// address is also padded to four digits to complete the id, so address 7 gives id 20260007 and the
// meters get different ids. fw2 goes into the last .arg(), so a percent sign in it is not taken
// for a placeholder.
QString Meter(int type, int address, int version, const QString &fw2)
{
    return QStringLiteral(
               R"({"type":%1,"address":%2,"id":"2026%3","manufacturer":"QXA","version":%4,"medium":4,"baud":9600,)"
               R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":44614}]}],"device":{"fw2":{%5}}})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version)
        .arg(fw2);
}

// Googletest builds a new fixture for each test, so a value applied in one test never shows in
// another. Within one test the simulator keeps running across the separate runs of the tool, and
// this is what lets a test apply a record and then read it back.
class CliFw2Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory serves twice, as the path handed to every run of the tool and as the place
        // of the record files. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(m_config.isValid());
        const QStringList meters = {
            // Read from memory (12-byte mask), seal open.
            Meter(7, 7, 9, R"("cooling":{"inlet":25,"difference":-3.5},"correction_factor":0.9,"seal_open":true)"),
            // Configuration blocks (display words), seal closed.
            Meter(2, 2, 13, R"("cooling":{"inlet":20,"difference":-2},"correction_factor":1.0)"),
        };
        // The two meters differ on purpose: type 7 at address 7 can be written, while type 2 at
        // address 2 has no seal_open and refuses. The tests pass type and address by these
        // numbers, so changing either here breaks them.
        const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":2},"meters":[%1]})").arg(meters.join(','));
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }

    // Takes args by value because the line options are appended to it. The baud rate has to stay
    // the 9600 that Meter() gives the simulated meters.
    TToolRun Cli(QStringList args)
    {
        args << SimLineOptions(sim->SlavePath()) << QStringLiteral("--baud") << QStringLiteral("9600")
             << QStringLiteral("--no-wakeup");
        return RunCli(args, m_config.path());
    }
    // Each call counts m_files up, so one test can hold apply1.json, apply2.json and so on side by
    // side. The QFile closes when it goes out of scope, which flushes the content before the
    // caller passes the path to the tool. The open is checked with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    QString File(const QByteArray &content)
    {
        const QString path = m_config.filePath(QStringLiteral("apply%1.json").arg(++m_files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Starts the tool anew, so the values come from the meter and not from anything an earlier
    // apply run kept in its own memory. If the run fails, the exit code is reported here and the
    // caller goes on with whatever the output held.
    QJsonObject Read(const char *type, const char *address)
    {
        const TToolRun r = Cli({"device", "config", "--type", type, "--address", address, "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return r.Json()[QStringLiteral("result")].toObject();
    }
    // The long frames (a write or a read request) the meter at address got.
    int LongFramesTo(int address) const
    {
        // A long frame is 68 L L 68 C A CI and so on, which puts the address at index 5; the size
        // test guards that access. Short frames such as REQ_UD2 start with 10h and are not
        // counted. The casts matter because char may be signed, and an address of 80h or more
        // would then compare as negative.
        int n = 0;
        for (const auto &e : sim->Log().Entries())
            if (e.Dir == TSimDirection::Rx && e.Bytes.size() > 6 && uint8_t(e.Bytes.at(0)) == 0x68
                && uint8_t(e.Bytes.at(5)) == address)
                ++n;
        return n;
    }

    std::unique_ptr<TSimulator> sim;

private:
    QTemporaryDir m_config;
    int m_files = 0;
};

}  // namespace

TEST_F(CliFw2Settings, ReadShowsTheSectionsTheTypeOffers)
{
    const QJsonObject memory = Read("7", "7");
    EXPECT_EQ(memory[QStringLiteral("Lcd")].toObject()[QStringLiteral("Layout")].toString(), QStringLiteral("mask"));
    EXPECT_FALSE(memory[QStringLiteral("Lcd")].toObject()[QStringLiteral("Positions")].toArray().isEmpty());
    EXPECT_DOUBLE_EQ(memory[QStringLiteral("Cooling")].toObject()[QStringLiteral("InletLimit")].toDouble(), 25);
    EXPECT_DOUBLE_EQ(memory[QStringLiteral("Cooling")].toObject()[QStringLiteral("DifferenceLimit")].toDouble(), -3.5);
    // EXPECT_DOUBLE_EQ allows only four units in the last place of a double. The JSON must
    // therefore carry 0.9 itself: a single precision 0.9 widened to double is about 0.89999998 and
    // would fail.
    EXPECT_DOUBLE_EQ(memory[QStringLiteral("CorrectionFactor")].toDouble(), 0.9);
    EXPECT_EQ(memory[QStringLiteral("PulseInputs")].toArray().size(), 2);
    EXPECT_FALSE(memory.contains(QStringLiteral("PulseOutput"))) << "no type lists the pulse output";

    const QJsonObject blocks = Read("2", "2");
    EXPECT_EQ(blocks[QStringLiteral("Lcd")].toObject()[QStringLiteral("Layout")].toString(),
              QStringLiteral("display_words"));
    // This meter's seal is closed, so the check also shows that reading does not need an open
    // seal.
    EXPECT_DOUBLE_EQ(blocks[QStringLiteral("CorrectionFactor")].toDouble(), 1.0);

    // The same read without --json gives the text form, where the factor is printed with three
    // decimals, 0.900.
    const TToolRun text = Cli({"device", "config", "--type", "7", "--address", "7"});
    ASSERT_EQ(text.exitCode, 0) << text.err.constData();
    EXPECT_TRUE(text.out.contains("Set cooling meter params: Inlet temperature 25")) << text.out.constData();
    EXPECT_TRUE(text.out.contains("Set correction factor: 0.900")) << text.out.constData();
    EXPECT_TRUE(text.out.contains("Counter 1: Meter ID")) << text.out.constData();
}

// The record names two sections only, and the result reports an outcome for each under the
// section's own name. The overall outcome alone would not tell which command ran, hence both are
// checked before the values are read back by a second run.
TEST_F(CliFw2Settings, ApplyRunsEachSectionsCommandAndTheMeterShowsIt)
{
    const TToolRun r = Cli({"device", "config", "--type", "7", "--address", "7", "--json", "--apply",
                            File(R"({"Cooling":{"InletLimit":26.5,"DifferenceLimit":-4},"CorrectionFactor":1.1})")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();
    const QJsonObject doc = r.Json();
    EXPECT_EQ(doc[QStringLiteral("outcome")].toString(), QStringLiteral("done"));
    const QJsonObject outcomes = doc[QStringLiteral("result")].toObject()[QStringLiteral("outcomes")].toObject();
    EXPECT_EQ(outcomes[QStringLiteral("Cooling")].toString(), QStringLiteral("done"));
    EXPECT_EQ(outcomes[QStringLiteral("CorrectionFactor")].toString(), QStringLiteral("done"));

    const QJsonObject after = Read("7", "7");
    EXPECT_DOUBLE_EQ(after[QStringLiteral("Cooling")].toObject()[QStringLiteral("InletLimit")].toDouble(), 26.5);
    EXPECT_DOUBLE_EQ(after[QStringLiteral("Cooling")].toObject()[QStringLiteral("DifferenceLimit")].toDouble(), -4);
    EXPECT_DOUBLE_EQ(after[QStringLiteral("CorrectionFactor")].toDouble(), 1.1);
}

TEST_F(CliFw2Settings, ApplyChangesAnLcdPositionAndRefusesAFixedOneOrAnotherLayout)
{
    // The positions are taken from the meter instead of being written into the test, so it depends
    // only on there being at least one editable and one fixed position.
    QJsonObject lcd = Read("7", "7")[QStringLiteral("Lcd")].toObject();
    QJsonArray positions = lcd[QStringLiteral("Positions")].toArray();
    // -1 stands for not found. The loop keeps the first position of each kind, and the ASSERT_GE
    // checks below must stay ahead of positions.at(), which may not be called with a negative
    // index.
    int editable = -1, fixed = -1;
    for (int i = 0; i < positions.size(); ++i) {
        const QJsonObject p = positions.at(i).toObject();
        if (p[QStringLiteral("CanEdit")].toBool() && editable < 0)
            editable = i;
        if (!p[QStringLiteral("CanEdit")].toBool() && fixed < 0)
            fixed = i;
    }
    ASSERT_GE(editable, 0);
    ASSERT_GE(fixed, 0);
    const int editableId = positions.at(editable).toObject()[QStringLiteral("Item_ID")].toInt();
    const bool shown = positions.at(editable).toObject()[QStringLiteral("Show")].toBool();

    // A fixed position changed: refused once the meter's layout shows it, nothing written.
    QJsonObject bad{{QStringLiteral("Layout"), QStringLiteral("mask")},
                    {QStringLiteral("Positions"),
                     QJsonArray{QJsonObject{{QStringLiteral("Item_ID"), positions.at(fixed).toObject()[QStringLiteral("Item_ID")]},
                                            {QStringLiteral("Show"), !positions.at(fixed).toObject()[QStringLiteral("Show")].toBool()}}}}};
    TToolRun r = Cli({"device", "config", "--type", "7", "--address", "7", "--apply",
                      File(QJsonDocument(QJsonObject{{QStringLiteral("Lcd"), bad}}).toJson())});
    // Exit code 1, not the 2 of a record that is wrong by itself: whether a position is fixed is
    // known only after the meter's layout has been read.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("is fixed and cannot be changed")) << r.err.constData();
    // A record of the other layout.
    bad[QStringLiteral("Layout")] = QStringLiteral("display_words");
    r = Cli({"device", "config", "--type", "7", "--address", "7", "--apply",
             File(QJsonDocument(QJsonObject{{QStringLiteral("Lcd"), bad}}).toJson())});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("layout")) << r.err.constData();

    // One position is enough; the record need not repeat the whole list. Show is set to the
    // opposite of what was read, so the write is a real change whatever the meter held before.
    QJsonObject good{{QStringLiteral("Layout"), QStringLiteral("mask")},
                     {QStringLiteral("Positions"), QJsonArray{QJsonObject{{QStringLiteral("Item_ID"), editableId},
                                                                          {QStringLiteral("Show"), !shown}}}}};
    r = Cli({"device", "config", "--type", "7", "--address", "7", "--apply",
             File(QJsonDocument(QJsonObject{{QStringLiteral("Lcd"), good}}).toJson())});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The last toArray() returns an array by value, and the range-for keeps that temporary alive
    // for the whole loop. The position is found by Item_ID, so the test does not rely on its index
    // staying the same.
    for (const QJsonValue &v : Read("7", "7")[QStringLiteral("Lcd")].toObject()[QStringLiteral("Positions")].toArray()) {
        if (v.toObject()[QStringLiteral("Item_ID")].toInt() == editableId) {
            EXPECT_EQ(v.toObject()[QStringLiteral("Show")].toBool(), !shown);
        }
    }
}

TEST_F(CliFw2Settings, BadRecordsAreRefusedBeforeAnythingIsSent)
{
    // Each record breaks one rule that needs no meter to check: a factor too large, a positive
    // cooling difference, an unknown section, a section this type does not list, a bus address
    // above 250, an Id of nine digits, and an array where an object is expected.
    const char *records[] = {
        R"({"CorrectionFactor":1.6})",
        R"({"Cooling":{"InletLimit":20,"DifferenceLimit":1}})",
        R"({"Colour":"red"})",
        R"({"PulseOutput":{"Output":"fzv65","Value":10}})",
        R"({"PulseInputs":[{"BusAddress":251},{}]})",
        R"({"PulseInputs":[{"Id":123456789},{}]})",
        R"([1,2])",
    };
    for (const char *record : records) {
        const TToolRun r = Cli({"device", "config", "--type", "7", "--address", "7", "--apply", File(record)});
        EXPECT_EQ(r.exitCode, 2) << record << ' ' << r.err.constData();
    }
    // The simulator's log runs through the whole test, so one count after the loop covers all the
    // records. Zero also rules out read requests, meaning that the refusal came from the record
    // alone.
    EXPECT_EQ(LongFramesTo(7), 0);
}

TEST_F(CliFw2Settings, ApplyPutsAPulseInputOnTheBusAndItAnswersThere)
{
    // The empty object stands for the second input and keeps the array at two entries while asking
    // for no change there. Id is given as a string of eight digits.
    const TToolRun r = Cli({"device", "config", "--type", "7", "--address", "7", "--json", "--apply",
                            File(R"({"PulseInputs":[{"Id":"12345678","BusAddress":12},{}]})")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonArray inputs = Read("7", "7")[QStringLiteral("PulseInputs")].toArray();
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(inputs.at(0).toObject()[QStringLiteral("Id")].toString(), QStringLiteral("12345678"));
    EXPECT_EQ(inputs.at(0).toObject()[QStringLiteral("BusAddress")].toInt(), 12);
    // The input is a meter of its own now.
    const TToolRun read = Cli({"read", "--address", "12", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err.constData();
    EXPECT_TRUE(read.Json()[QStringLiteral("meter")].toObject()[QStringLiteral("secondary_address")].toString().startsWith(
        QStringLiteral("12345678")));
}

TEST_F(CliFw2Settings, TariffIsShownAndAppliedThroughTheFabricationNumberCheck)
{
    const QJsonObject before = Read("7", "7")[QStringLiteral("Tariff")].toObject();
    EXPECT_TRUE(before.contains(QStringLiteral("Setup")));
    // Setup 132 is 84h, volume flow greater than the threshold. The threshold 2.5 has an exact
    // binary form, so it compares equal after the way through the meter.
    const TToolRun r = Cli({"device", "config", "--type", "7", "--address", "7", "--json", "--apply",
                            File(R"({"Tariff":{"Setup":132,"Threshold":2.5}})")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("Reading fabrication number...")) << "the check before the write";
    const QJsonObject after = Read("7", "7")[QStringLiteral("Tariff")].toObject();
    EXPECT_EQ(after[QStringLiteral("Setup")].toInt(), 132);
    EXPECT_DOUBLE_EQ(after[QStringLiteral("Threshold")].toDouble(), 2.5);
    // A negative threshold ends with 1 rather than 2, unlike the records that are refused on
    // reading the file.
    const TToolRun bad = Cli({"device", "config", "--type", "7", "--address", "7", "--apply",
                              File(R"({"Tariff":{"Setup":132,"Threshold":-1}})")});
    EXPECT_EQ(bad.exitCode, 1) << bad.err.constData();
}

TEST_F(CliFw2Settings, ClosedSealWritesNothingAndFails)
{
    const TToolRun r =
        Cli({"device", "config", "--type", "2", "--address", "2", "--apply", File(R"({"CorrectionFactor":1.2})")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Meter is not opened for programming (seal closed).")) << r.err.constData();
    EXPECT_DOUBLE_EQ(Read("2", "2")[QStringLiteral("CorrectionFactor")].toDouble(), 1.0);
}
