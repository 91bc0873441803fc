// The Nimbra end to end: the real serial code over a pseudo-terminal against
// the simulated device, the selections on the line as the simulator saw
// them, the configuration command with scripted answers and through
// quillon-cli, the password kept out of the log, the JSON and the settings.

#include "cli_process.h"
#include "ops_test_support.h"

#include "devices/service/un_nimbra_command.h"
#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

using namespace ops;

namespace {

// The simulated meter and the driver both take their speed from here; the command-line tests pass
// 9600 themselves and must be kept in step.
constexpr int kBaud = 9600;
constexpr int kPassword = 1234;  // 04D2h

QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A Nimbra at address 24 ("QXD", version 44: the type rules know it by them).
QString NimbraMeter(int address = 24, const QString &extra = {})
{
    // The later checks rest on these numbers: index 128399 and flow 42 come back as 128.399 and
    // 0.042, history entry 127100 as 127.1. The extra text lands right after the history array,
    // inside the nimbra object, so it has to begin with a comma.
    return QStringLiteral(R"({"type":24,"address":%1,"id":"20260024","manufacturer":"QXD","version":44,"medium":7,)"
                          R"("baud":%2,"telegrams":[{"records":[{"dib":"04","vib":"13","value":1}]}],)"
                          R"("device":{"nimbra":{"password":%3,"fabrication_number":51000024,"customer_location":7,)"
                          R"("medium":7,"unit":19,"pulse_shift":1,"pulse_mantissa":5,"index":128399,"flow":42,)"
                          R"("history":[127100,125950,124800]%4}}})")
        .arg(address)
        .arg(kBaud)
        .arg(kPassword)
        .arg(extra);
}

TMeter NimbraAt(uint8_t address)
{
    // This 24 is the meter type; the bus address is set separately below and merely has the same
    // value in these tests.
    TMeter m(24);
    m.CommParams.Baud = kBaud;
    m.CommParams.UseWakeup = false;
    m.CommParams.UseSND_NKE = false;
    m.Address = address;
    return m;
}

// The user's answers from a script.
class TScriptedNimbra : public TNimbraDialogs {
public:
    // Left empty, it plays a user who presses Cancel.
    std::function<void(TNimbraConfig &)> Edit;
    QVector<TNimbraConfig> Opened;
    bool EditNimbraConfig(const TMeter &, TNimbraConfig &c) override
    {
        // The copy is taken before the edit, so Opened shows what the dialog was offered and not
        // what the user made of it.
        Opened << c;
        if (!Edit)
            return false;
        Edit(c);
        return true;
    }
};

// The user data (from CI on) of the SND_UD frames the simulator received.
QVector<QByteArray> SentUserData(TSimulator &sim)
{
    QVector<QByteArray> out;
    // A long frame has six bytes before the CI field (68 L L 68 C A) and two after the data
    // (checksum, 16). A write of the meter ID is 15 bytes long, which leaves 15 - 8 = 7: the CI
    // field and six bytes of record. Nine bytes would be a CI field without data and are skipped.
    for (const QByteArray &f : ReceivedFrames(sim))
        if (f.size() > 9 && uint8_t(f.at(0)) == 0x68)
            out << f.mid(6, f.size() - 8);
    return out;
}

// Whether any SND_UD carried a data record that is no selection (a write).
bool AnyWrite(TSimulator &sim)
{
    // Byte 0 is the CI field and byte 1 the first DIF, whose low four bits are 8 for a selection.
    // Looking at the first record is enough: writes begin with 0C, or with 04 of the password
    // record.
    for (const QByteArray &d : SentUserData(sim))
        if (d.size() > 1 && (uint8_t(d.at(1)) & 0x0F) != 0x08)
            return true;
    return false;
}

// What the simulated device holds now.
QJsonObject Held(TSimulator &sim) { return sim.MeterState(0).DeviceState; }
// A missing key reads as 0, so compare with values other than 0; otherwise a misspelt key would
// pass.
int HeldInt(TSimulator &sim, const char *key) { return Held(sim).value(QLatin1String(key)).toInt(); }

class NimbraBus : public TBusTest {
protected:
    void StartWith(const QStringList &meters)
    {
        // Start creates the form, so the two calls after it cannot come earlier.
        Start(Scenario(meters));
        RegisterDeviceReadouts(*form);
        // Puts the frames into the log; without them the search for a leaked password would have
        // nothing to look through.
        form->SetDebugMode(true);
    }
};

}  // namespace

TEST_F(NimbraBus, ReadoutSendsTheSelectionsInOrderAndReadsWhatWasSelected)
{
    StartWith({NimbraMeter()});
    TMeter m = NimbraAt(24);
    form->ReadoutMeter(m, TSndNke::Skip, TReadLog::Logged, -1, TClearFirst::Clear);

    // 51h is the CI field that precedes the records of a selection. The first telegram asks for
    // the VIFs, and the six steps are then built with the codes for litres and l/h.
    QVector<QByteArray> want = {QByteArray(1, char(0x51)) + Hex("88 07 FD 3A C8 07 FD 3A")};
    for (int step = 1; step <= 6; ++step)
        want << QByteArray(1, char(0x51)) + nimbra::ReadoutSelection(step, 0x13, 0x3B);
    EXPECT_EQ(SentUserData(*sim), want);
    // 8 + 3 + 8 + 8 + 8 + 4 records; the scratch read of the VIFs is not kept.
    ASSERT_EQ(m.Readout.size(), 39);
    EXPECT_EQ(m.Readout.at(0).Value, 128.399) << "the volume register in litres, shown in m3";
    EXPECT_EQ(m.Readout.at(1).Value, 0.042);
    // Records 0 to 7 come from step 1, so position 8 is the first record of step 2, and position
    // 11 (8 + 3) the first of step 3.
    EXPECT_EQ(m.Readout.at(8).Value, 51000024) << "fabrication number";
    EXPECT_EQ(m.Readout.at(11).Value, 127.1) << "the volume of the last billing date";
    EXPECT_EQ(m.Readout.at(11).StorageNumber, 1);
    EXPECT_EQ(m.SecondaryAddress.Version, 44);
    EXPECT_EQ(DetectTypeOf(m), 24);
    const QString log = Log().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("1. Nimbra - Select counter(s) for reading volume |flow")));
    EXPECT_TRUE(log.contains(QStringLiteral("6. Nimbra - Select counter(s) for reading Nimb_Vld1")));
}

TEST_F(NimbraBus, FirstSelectionWithoutTwoRecordsIsAReadError)
{
    // A type 24 meter without the Nimbra firmware: its standard telegram has one record.
    StartWith({TypedMeter(24, 24, QStringLiteral("20260024"), kBaud, 44, 7)});
    TMeter m = NimbraAt(24);
    // Caught by hand because the message matters as well as the type. FAIL does not throw; it
    // records the failure and leaves the test.
    try {
        form->ReadoutMeter(m, TSndNke::Skip, TReadLog::Logged, -1, TClearFirst::Clear);
        FAIL() << "no read error";
    } catch (const EQuillonException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Read error"));
    }
    // What the failed first read brought in must not be left behind as a result.
    EXPECT_TRUE(m.Readout.isEmpty());
}

TEST_F(NimbraBus, ConfigurationWrittenBehindThePasswordAndConfirmedByTheReadBack)
{
    StartWith({NimbraMeter()});
    TOptions(form->Store()).SetNimbraPassword(kPassword);
    TMeter m = NimbraAt(24);
    TScriptedNimbra dialogs;
    // The password is left alone here, so the writes depend on the remembered one that the dialog
    // was offered.
    dialogs.Edit = [](TNimbraConfig &c) {
        c.MeterId = 12345678;
        c.Unit = 22;
        c.PulseShift = 0;
        c.PulseMantissa = 10;
        c.BillingDay = 15;
        c.NextDueDate = DateToSerial(QDate(2027, 6, 30));
    };
    const TNimbraOutcome outcome = ConfigureNimbra(*form, m, dialogs);
    ASSERT_EQ(outcome.Result, TNimbraResult::Done) << outcome.Differences.join("; ").toStdString();
    ASSERT_EQ(dialogs.Opened.size(), 1);
    EXPECT_EQ(dialogs.Opened[0].Password, kPassword) << "the remembered password is offered";
    EXPECT_EQ(dialogs.Opened[0].Index, 128399);
    EXPECT_EQ(dialogs.Opened[0].PulseShift, 1);
    EXPECT_EQ(dialogs.Opened[0].FabricationNumber, 51000024);
    EXPECT_EQ(dialogs.Opened[0].Medium, 7);

    // Asked of the simulated device itself, so the test does not rest on the command's own
    // read-back.
    EXPECT_EQ(HeldInt(*sim, "meter_id"), 12345678);
    EXPECT_EQ(HeldInt(*sim, "unit"), 22);
    EXPECT_EQ(HeldInt(*sim, "pulse_mantissa"), 10);
    EXPECT_EQ(HeldInt(*sim, "billing_day"), 15);
    EXPECT_EQ(Held(*sim).value(QStringLiteral("next_due_date")).toString(), QStringLiteral("2027-06-30"));
    const QVector<QByteArray> sent = SentUserData(*sim);
    // The meter ID travels without a password record, while the unit follows one: 1234 is 04D2h,
    // sent as D2 04 00 00, and 22 is 16h.
    EXPECT_TRUE(sent.contains(Hex("51 0C 79 78 56 34 12")));
    EXPECT_TRUE(sent.contains(Hex("51 04 FD 16 D2 04 00 00 41 FD 3A 16")));
    EXPECT_EQ(interaction.Informations, QStringList{QStringLiteral("Command executed successfully.")});
    const QString log = Log().join('\n');
    // Guards the next check: the password did go over the line, and its absence from the log means
    // something when frames are logged at all.
    EXPECT_TRUE(log.contains(QStringLiteral(">> "))) << "the frame log is on";
    EXPECT_FALSE(log.contains(QStringLiteral("D2|04|00|00"))) << "no password in the frame log";
}

TEST_F(NimbraBus, WrongPasswordIsAcknowledgedIgnoredAndReportedAsADifference)
{
    StartWith({NimbraMeter()});
    TMeter m = NimbraAt(24);
    TScriptedNimbra dialogs;
    dialogs.Edit = [](TNimbraConfig &c) {
        c.Password = 4321;
        c.CustomerLocation = 99;  // open to everyone
        c.BillingHour = 7;        // behind the password
    };
    // The device acknowledges a write with a wrong password but drops it, so the read-back alone
    // can tell. The customer location needs no password and takes effect, which leaves the billing
    // hour as the single difference.
    const TNimbraOutcome outcome = ConfigureNimbra(*form, m, dialogs);
    EXPECT_EQ(outcome.Result, TNimbraResult::Differs);
    ASSERT_EQ(outcome.Differences.size(), 1);
    EXPECT_TRUE(outcome.Differences[0].startsWith(QStringLiteral("BillingHour: written 7, read 1")));
    EXPECT_EQ(HeldInt(*sim, "customer_location"), 99);
    EXPECT_TRUE(interaction.Informations.isEmpty()) << "never success";
    // The new password is remembered protected: in the keyring, not the settings file.
    EXPECT_EQ(TOptions(form->Store()).NimbraPassword(), 4321u);
    // Brings pending settings into the file before it is read; otherwise the search for the
    // password could run over old content.
    form->Store().Sync();
    QFile file(form->Store().RootPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray settings = file.readAll();
    EXPECT_FALSE(settings.contains("4321"));

    // Through the window's path the difference is a failure.
    TMeter again = NimbraAt(24);
    // The same script runs again. The customer location already holds 99, but the billing hour is
    // still 1 on the device and differs once more.
    EXPECT_THROW(RunNimbraConfiguration(*form, again, dialogs), EQuillonActionException);
}

TEST_F(NimbraBus, RefusedValuesAndCancelSendNothing)
{
    StartWith({NimbraMeter()});
    const std::function<void(TNimbraConfig &)> edits[] = {
        [](TNimbraConfig &c) { c.BillingDay = 29; },
        [](TNimbraConfig &c) { c.Unit = 48; },
        [](TNimbraConfig &c) { c.PulseShift = 3; c.PulseMantissa = 1; },
        [](TNimbraConfig &c) { c.MeterId = 100000000; },
    };
    // Each edit gets its own meter and dialog, while the simulator's log runs on through the whole
    // test.
    for (const auto &edit : edits) {
        TMeter m = NimbraAt(24);
        TScriptedNimbra dialogs;
        dialogs.Edit = edit;
        EXPECT_THROW(ConfigureNimbra(*form, m, dialogs), EQuillonActionException);
    }
    TMeter m = NimbraAt(24);
    TScriptedNimbra cancel;  // no edit: Cancel
    EXPECT_EQ(ConfigureNimbra(*form, m, cancel).Result, TNimbraResult::Cancelled);
    // Covers the four refusals and the cancel together. Selections for reading the configuration
    // are allowed here; a data record is not.
    EXPECT_FALSE(AnyWrite(*sim));
}

TEST_F(NimbraBus, AnotherMeterAtTheAddressGetsNoWrite)
{
    StartWith({NimbraMeter()});
    TOptions(form->Store()).SetNimbraPassword(kPassword);
    TMeter m = NimbraAt(24);
    // The simulated meter answers with 20260024. The ID is written in hex because its digits are
    // held as BCD.
    m.SecondaryAddress.Id = 0x20269999;  // the meter chosen has another ID
    TScriptedNimbra dialogs;
    // A valid edit and the right password are both in place, so if the ID were not compared, a
    // write would show up.
    dialogs.Edit = [](TNimbraConfig &c) { c.BillingHour = 7; };
    EXPECT_THROW(ConfigureNimbra(*form, m, dialogs), EQuillonActionException);
    // The mismatch has to be found before the user is asked for anything.
    EXPECT_TRUE(dialogs.Opened.isEmpty());
    EXPECT_FALSE(AnyWrite(*sim));
}

// --- quillon-cli device config

class CliNimbra : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":2},"meters":[%1]})").arg(NimbraMeter());
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
        // The command-line program runs as a process of its own and reaches this simulator through
        // the pseudo-terminal's path.
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }

    void Cli(QStringList args, QProcess &p)
    {
        // The connection options go behind the caller's arguments, so an option that takes a value
        // must come with it. Reaction time and timeout scale are the same short ones the bus
        // fixture sets.
        args << QStringLiteral("--type") << QStringLiteral("24") << QStringLiteral("--address") << QStringLiteral("24")
             << QStringLiteral("--port") << sim->SlavePath() << QStringLiteral("--first-reaction")
             << QStringLiteral("150") << QStringLiteral("--timeout-scale") << QStringLiteral("1")
             << QStringLiteral("--baud") << QStringLiteral("9600") << QStringLiteral("--no-wakeup");
        RunCli(args, m_dir, p);
    }
    QString File(const QByteArray &content) { return WriteConfigFile(m_dir, content); }

    std::unique_ptr<TSimulator> sim;
    QTemporaryDir m_dir;
};

TEST_F(CliNimbra, ShowApplyAndReadTheChangeBack)
{
    QProcess show;
    Cli({"device", "config", "--json"}, show);
    ASSERT_EQ(show.exitCode(), 0) << show.readAllStandardError().constData();
    QJsonObject doc = QJsonDocument::fromJson(show.readAllStandardOutput()).object();
    EXPECT_EQ(doc[QStringLiteral("command")].toInt(), 21);
    QJsonObject result = doc[QStringLiteral("result")].toObject();
    EXPECT_EQ(result[QStringLiteral("Index")].toInt(), 128399);
    EXPECT_EQ(result[QStringLiteral("PulseValue")].toString(), QStringLiteral("2.5"));
    EXPECT_FALSE(result.contains(QStringLiteral("Password")));

    // The document just shown is edited and handed back whole, with its read-only values
    // unchanged, so the output of the command must also be valid as its input.
    result[QStringLiteral("Index")] = 5000;
    result[QStringLiteral("PulseValue")] = QStringLiteral("100");
    // These two still describe 2.5 (5 / 2^1) and would contradict the new pulse value of 100.
    result.remove(QStringLiteral("PulseShift"));
    result.remove(QStringLiteral("PulseMantissa"));
    doc[QStringLiteral("result")] = result;
    QProcess apply;
    Cli({"device", "config", "--json", "--debug", "--password", QString::number(kPassword), "--apply",
         File(QJsonDocument(doc).toJson())},
        apply);
    // Reading empties the process's buffer, so the text is kept for both the failure message and
    // the password search.
    const QByteArray err = apply.readAllStandardError();
    ASSERT_EQ(apply.exitCode(), 0) << err.constData();
    EXPECT_FALSE(err.contains("D2|04|00|00")) << "no password in the frame log";
    const QByteArray out = apply.readAllStandardOutput();
    EXPECT_FALSE(out.contains("1234")) << "no password in the JSON";
    EXPECT_EQ(HeldInt(*sim, "index"), 5000);
    EXPECT_EQ(HeldInt(*sim, "pulse_mantissa"), 100);

    QProcess readout;
    Cli({"read", "--json"}, readout);
    ASSERT_EQ(readout.exitCode(), 0) << readout.readAllStandardError().constData();
    const QJsonArray records = QJsonDocument::fromJson(readout.readAllStandardOutput()).object()[QStringLiteral("records")].toArray();
    ASSERT_EQ(records.size(), 39);
    // The index written as 5000 litres, read by a separate run and shown in m3.
    EXPECT_EQ(records[0].toObject()[QStringLiteral("value")].toDouble(), 5.0);
}

TEST_F(CliNimbra, WrongPasswordIsNotConfirmed)
{
    QProcess p;
    Cli({"device", "config", "--json", "--password", "1", "--apply", File(R"({"BillingHour":7})")}, p);
    // Exit code 1 stands for a write that was not confirmed; input refused beforehand gives 2, as
    // in the next test.
    EXPECT_EQ(p.exitCode(), 1);
    const QJsonObject result = QJsonDocument::fromJson(p.readAllStandardOutput()).object()[QStringLiteral("result")].toObject();
    EXPECT_EQ(result[QStringLiteral("differences")].toArray().size(), 1);
    EXPECT_EQ(HeldInt(*sim, "billing_hour"), 1);
}

TEST_F(CliNimbra, OutOfRangeValuesAreRefusedBeforeSending)
{
    for (const char *file : {R"({"BillingDay":29})", R"({"Medium":10})", R"({"PulseValue":"3"})", R"({"Index":-1})",
                             R"({"MeterId":"abc"})"}) {
        QProcess p;
        Cli({"device", "config", "--password", "1234", "--apply", File(file)}, p);
        EXPECT_EQ(p.exitCode(), 2) << file << p.readAllStandardError().constData();
    }
    QProcess p;
    // The value is valid this time, so the refusal comes from the password, which is not a number.
    Cli({"device", "config", "--password", "12x", "--apply", File(R"({"BillingDay":3})")}, p);
    EXPECT_EQ(p.exitCode(), 2);
    // Stricter than the check for writes above: after six refused runs the simulator has not
    // received a single frame, not even a selection for reading.
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}
