// The Tavik-C0 and the Sorrel end to end: the real serial code over a
// pseudo-terminal against the simulated devices, the bytes on the line as
// the simulator saw them, the configuration commands with scripted dialogs
// (the window's flow through the core) and through quillon-cli, cancel and
// the failure cases.

#include "ops_test_support.h"

#include "commands/un_device_dispatch.h"
#include "meters/Unit_BrennUtils.h"
#include "tool_run.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <thread>

using namespace ops;

namespace {

// Used for the simulated meters' JSON and for the master's CommParams, so both ends of the line
// agree. CliService::Cli spells the same rate out as text and has to change along with it.
constexpr int kBaud = 9600;

QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// `device` is the inside of the tavik_c0 object without its braces; an empty string leaves {}. It
// is put in by the last arg(), so a percent sign in it is not taken for a placeholder.
QString TavikMeter(const QString &device)
{
    return QStringLiteral(R"({"type":17,"address":17,"id":"20260017","manufacturer":"QXA","version":192,"medium":7,)"
                          R"("baud":%1,"telegrams":[{"records":[{"dib":"04","vib":"13","value":1}]}],)"
                          R"("device":{"tavik_c0":{%2}}})")
        .arg(kBaud)
        .arg(device);
}

QString SorrelMeter(const QString &device, int address = 26)
{
    return QStringLiteral(R"({"type":26,"address":%1,"id":"20260026","baud":%2,)"
                          R"("telegrams":[{"fixed":[{"medium":4,"units":[5,62],"values":[1,1]}]}],)"
                          R"("device":{"sorrel":{%3}}})")
        .arg(address)
        .arg(kBaud)
        .arg(device);
}

// The master's view of a meter. Type and address are separate so that a test can address the same
// device as another type, as MeterOf(0, 17) does after the failed module readout.
TMeter MeterOf(uint8_t type, uint8_t address)
{
    TMeter m(type);
    m.CommParams.Baud = kBaud;
    m.CommParams.UseWakeup = false;
    m.Address = address;
    return m;
}

// The window's dialogs, scripted.
class TScriptedServiceDialogs : public TServiceDialogs {
public:
    // Left unset, an edit function stands for a user who cancels: the override returns false. Once
    // set, it changes the configuration in place and the dialog counts as accepted, even if the
    // function does nothing.
    std::function<void(TConfigTavikC0 &)> EditTavik;
    std::function<void(TSorrelConfig &)> EditSorrel;
    QVector<TConfigTavikC0> TavikOpened;
    QVector<TSorrelConfig> SorrelOpened;

    bool EditTavikC0Config(const TMeter &, TConfigTavikC0 &c) override
    {
        // Copied before the script runs, so the list holds what the flow offered as preset and not
        // what the script made of it. A cancelled dialog is recorded too.
        TavikOpened << c;
        if (!EditTavik)
            return false;
        EditTavik(c);
        return true;
    }
    bool EditSorrelConfig(const TMeter &, TSorrelConfig &c) override
    {
        SorrelOpened << c;
        if (!EditSorrel)
            return false;
        EditSorrel(c);
        return true;
    }
};

// The module dialogs, never asked for a service device.
class TNoModuleDialogs : public TModuleDialogs {
public:
    // Each answer is the cancelling one, so a flow that wrongly turned to a module dialog would
    // not reach the outcome the tests expect.
    std::optional<uint32_t> AskPassword(const TMeter &) override { return std::nullopt; }
    bool EditModuleConfig(const TMeter &, TTavikLumeConfig &) override { return false; }
    bool EditTavikConfig(const TMeter &, TTavikConfiguration &, uint8_t &) override { return false; }
    std::optional<int> ChooseTelegramSelection(const TMeter &, int) override { return std::nullopt; }
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &) override { return std::nullopt; }
};

// Every message the simulator took from the master (frames and device messages).
QVector<QByteArray> Heard(TSimulator &sim)
{
    // Log entries whose note begins differently are left out, so the exact comparisons and counts
    // below cover only the messages noted this way. ReceivedFrames serves the test that looks at
    // readout requests.
    QVector<QByteArray> out;
    for (const TSimLogEntry &e : sim.Log().Entries())
        if (e.Dir == TSimDirection::Rx && e.Note.startsWith(QLatin1String("device message")))
            out << e.Bytes;
    return out;
}

class ServiceBus : public TBusTest {
protected:
    // Each test calls this first with its own meters, before it touches form or sim.
    void StartWith(const QStringList &meters)
    {
        Start(Scenario(meters));
        form->SetDebugMode(true);
    }
    TScriptedServiceDialogs dialogs;
    TNoModuleDialogs noModules;
};

}  // namespace

// Reads the module once and checks three views of the same exchange: the parsed record, the log
// text and the bytes at the simulator. Index 123 with unit 8 travels as RB000123,0,8 and becomes
// the value 123 in litres.
TEST_F(ServiceBus, TavikC0ReadoutInTextFormAtNoParityThenBothRestored)
{
    StartWith({TavikMeter(R"("id":"12345678","index":123,"multiplier":0,"unit":8)")});
    TMeter m = MeterOf(17, 17);
    ReadMeterOfItsType(*form, m);
    ASSERT_EQ(m.Readout.size(), 1);
    EXPECT_EQ(m.Readout[0].Value, 123);
    EXPECT_EQ(m.Readout[0].UnitText, QStringLiteral("l"));
    EXPECT_EQ(m.Readout[0].Quantity, 2);
    // The ID is held as packed decimal digits, so the text 12345678 equals hexadecimal 0x12345678
    // and not the decimal number.
    EXPECT_EQ(m.SecondaryAddress.Id, 0x12345678u);
    EXPECT_EQ(m.SecondaryAddress.ManufacturerText, QStringLiteral("N/A"));
    EXPECT_TRUE(m.FixedStructure);
    EXPECT_TRUE(m.HasBeenRead());
    EXPECT_EQ(DetectTypeOf(m), 17);
    const QStringList log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral(">> SW?vers#0D")));
    EXPECT_TRUE(log.contains(QStringLiteral(">> SW*r#0D")));
    EXPECT_TRUE(log.contains(QStringLiteral("<< SR;IR12345678;RB000123,0,8;#0D#0A")));
    EXPECT_TRUE(log.contains(QStringLiteral(" Unit parsed : 8")));
    EXPECT_TRUE(log.contains(QStringLiteral("Changing parity ... (N)")));
    // The module exchange switches the communicator to parity N and to the text form of the log.
    // Both belong to the form's shared communicator, so leaving either behind would disturb the
    // next readout.
    EXPECT_FALSE(form->Communicator().TextLog);
    EXPECT_EQ(form->Communicator().GetSetting(QStringLiteral("Parity")), QStringLiteral("E"));
    EXPECT_EQ(Heard(*sim), (QVector<QByteArray>{"SW?vers\r", "SW*r\r"}));
}

TEST_F(ServiceBus, TavikC0NoAnswerOfTheModuleFailsAndRestoresTheLogForm)
{
    StartWith({TavikMeter(R"("module_answers":false)")});
    TMeter m = MeterOf(17, 17);
    // A try block instead of EXPECT_THROW, because the message is checked as well. FAIL returns
    // from the test, so it cannot end up in the handler.
    try {
        ReadMeterOfItsType(*form, m);
        FAIL() << "no exception";
    } catch (const EQuillonProtocolException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No answer from the meter! (Message from Vettle device.)"));
    }
    EXPECT_FALSE(form->Communicator().TextLog);
    EXPECT_EQ(form->Communicator().GetSetting(QStringLiteral("Parity")), QStringLiteral("E"));
    // The hexadecimal form is back for the next exchange.
    ClearLog();
    // An ordinary readout of address 17 (11h) follows on the same form. Its request must be logged
    // as bytes again: 5Bh + 11h = 6Ch is the checksum before the closing 16h.
    TMeter other = MeterOf(0, 17);
    form->ReadoutMeter(other, TSndNke::Skip, TReadLog::Logged, -1, TClearFirst::Clear);
    EXPECT_TRUE(Log().contains(QStringLiteral(">> 10|5B|11|6C|16")));
}

// Runs the whole flow twice on the same TMeter: read, dialog, write, read back. The second pass
// relies on the first having stored the new ID in the meter, since an ID that differs from the
// module's is refused.
TEST_F(ServiceBus, TavikC0ConfigurationWritesChecksAndReadsBack)
{
    StartWith({TavikMeter(R"("id":"20260017","index":126082,"unit":8)")});
    TMeter m = MeterOf(17, 17);
    dialogs.EditTavik = [](TConfigTavikC0 &c) {
        c.MeterIdText = QStringLiteral("12345678");
        c.ConsumptionText = QStringLiteral("000123456");
        c.Resolution = 8;
    };
    TServiceOutcome outcome;
    EXPECT_EQ(RunDeviceConfigurationFlow(*form, m, noModules, dialogs, &outcome),
              TFlowOutcome::Done);
    ASSERT_EQ(dialogs.TavikOpened.size(), 1);
    EXPECT_EQ(dialogs.TavikOpened[0], (TConfigTavikC0{QStringLiteral("20260017"), QStringLiteral("126082"), 8}))
        << "preset from the module read first";
    EXPECT_TRUE(Heard(*sim).contains(QByteArray("SW\"V;IR12345678;RB000123456X,8\r")));
    EXPECT_EQ(m.SecondaryAddress.Id, 0x12345678u) << "the meter takes the ID it now has";
    ASSERT_EQ(m.Readout.size(), 1);
    EXPECT_EQ(m.Readout[0].Value, 123456);
    EXPECT_EQ(interaction.Informations.value(0), QStringLiteral("Command executed successfully."));

    // In cubic metres the module sends whole cubic metres.
    dialogs.EditTavik = [](TConfigTavikC0 &c) {
        // The consumption text counts litres whatever the resolution: 000789000 with resolution 0
        // is read back as 789 m3, while 000123456 with resolution 8 above gave 123456 l.
        c.ConsumptionText = QStringLiteral("000789000");
        c.Resolution = 0;
    };
    EXPECT_EQ(RunDeviceConfigurationFlow(*form, m, noModules, dialogs), TFlowOutcome::Done);
    ReadMeterOfItsType(*form, m);
    EXPECT_EQ(m.Readout[0].Value, 789);
    EXPECT_EQ(m.Readout[0].UnitText, QStringLiteral("m3"));
}

TEST_F(ServiceBus, TavikC0AnotherModuleOnTheLineIsRefusedBeforeAnythingIsWritten)
{
    StartWith({TavikMeter(R"("id":"20260017")")});
    TMeter m = MeterOf(17, 17);
    // An ID already known to the meter must match the one the module reports, here 20260017. The
    // other tests leave the ID as MeterOf made it, and that is accepted.
    m.SecondaryAddress.Id = 0x11112222;
    // Set to do nothing, so a dialog that did open would be accepted and the write would follow; a
    // cancel cannot pass for the refusal.
    dialogs.EditTavik = [](TConfigTavikC0 &) {};
    EXPECT_THROW(RunServiceConfiguration(*form, m, dialogs), EQuillonActionException);
    EXPECT_TRUE(dialogs.TavikOpened.isEmpty());
    for (const QByteArray &b : Heard(*sim))
        EXPECT_FALSE(b.startsWith("SW\"V")) << "no configure line";
}

// EditTavik stays unset, so the dialog is cancelled. The two read commands are still expected,
// because the preset has to come from the module before the dialog opens.
TEST_F(ServiceBus, TavikC0CancelledDialogWritesNothing)
{
    StartWith({TavikMeter({})});
    TMeter m = MeterOf(17, 17);
    EXPECT_EQ(RunServiceConfiguration(*form, m, dialogs).Result, TServiceResult::Cancelled);
    EXPECT_EQ(Heard(*sim), (QVector<QByteArray>{"SW?vers\r", "SW*r\r"}));
}

TEST_F(ServiceBus, SorrelReadsTwoPacketsWithTheBreakBetween)
{
    StartWith({SorrelMeter({})});
    TMeter m = MeterOf(26, 26);
    ReadMeterOfItsType(*form, m);
    EXPECT_EQ(m.Readout.size(), 28);
    EXPECT_EQ(DetectTypeOf(m), 26);
    EXPECT_TRUE(m.HasBeenRead());
    QVector<int> requests;
    for (const QByteArray &f : ReceivedFrames(*sim))
        if (ShortA(f) == 26)
            requests << ShortC(f);
    // The two control bytes differ only in the frame count bit, 20h: 5Bh + 20h = 7Bh. In M-Bus an
    // unchanged bit asks for the last telegram again, so the second packet depends on the toggle.
    EXPECT_EQ(requests, (QVector<int>{0x5B, 0x7B})) << "no SND_NKE, FCB 0 then FCB 1";
    EXPECT_EQ(Log().count(QStringLiteral("Sorrel - Break between packets...")), 12);
    const int first = LogIndex(QStringLiteral("Sorrel - Reading meter, 1. packet"));
    const int second = LogIndex(QStringLiteral("Sorrel - Reading meter, 2. packet"));
    // LogIndex is negative when the text is absent. Without this check a missing first line would
    // still let the comparison below pass.
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
}

TEST_F(ServiceBus, SorrelCancelDuringTheBreakEndsQuietlyWithTheFirstPacket)
{
    StartWith({SorrelMeter({})});
    TMeter m = MeterOf(26, 26);
    // Ends the waiting loop if ReadSorrel returns without ever logging the break; otherwise join()
    // would hang.
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        // The cancel waits for the break message, so the first packet is already in and the
        // request falls between the two packets.
        while (!done && LogIndex(QStringLiteral("Sorrel - Break between packets...")) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        form->RequestCancel();
    });
    const auto start = std::chrono::steady_clock::now();
    bool complete = true;
    // EXPECT_NO_THROW also makes sure that join() is reached: destroying a thread that is still
    // joinable terminates the program. `complete` starts as true, so an exception cannot look like
    // the expected false.
    EXPECT_NO_THROW(complete = TSorrelProtocol(*form).ReadSorrel(m));
    done = true;
    canceller.join();
    EXPECT_FALSE(complete);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "not the whole break";
    EXPECT_EQ(m.Readout.size(), 14) << "the first packet stays";
    EXPECT_FALSE(m.HasBeenRead());
    EXPECT_LT(LogIndex(QStringLiteral("Sorrel - Reading meter, 2. packet")), 0);
}

// Compares the complete list of configuration frames, so their order counts as much as their
// content, then reads the device at its new address.
TEST_F(ServiceBus, SorrelConfigurationSendsTheRegisterFramesAndTheReadoutShowsThem)
{
    StartWith({SorrelMeter(R"("storage_code":53)")});
    TMeter m = MeterOf(26, 26);
    // The current year, because the readout has to confirm the clock. A fixed year ends as
    // Unconfirmed, as the 2014 test shows.
    const QDateTime when(QDate(QDate::currentDate().year(), 3, 9), QTime(10, 5));
    dialogs.EditSorrel = [&](TSorrelConfig &c) {
        c.Address = 27;
        c.DateTime = when;
        // The year 2000 is a filler: only day and month go out, as 31 and 05 here and as 30 and 11
        // for the second date.
        c.Date1 = QDate(2000, 5, 31);
        c.Date2 = QDate(2000, 11, 30);
    };
    TServiceOutcome outcome;
    EXPECT_EQ(RunDeviceConfigurationFlow(*form, m, noModules, dialogs, &outcome),
              TFlowOutcome::Done);
    const int yy = when.date().year() % 100;
    const uint8_t year = uint8_t(((yy / 10) << 4) | (yy % 10));
    // Starts at 5, then adds minute 5, hour 10, day 9 and month 3, and the year as its low and
    // high four bits. For year 26 that is 32 + 10 + 1 = 43, and 43 mod 16 = 11.
    const int check = (5 + 5 + 10 + 9 + 3 + (yy % 16) + (yy / 16)) % 16;
    // Storage code 53 = 35h: s mod 16 = 5. Check over 31, 5, 30, 11, 27, 5.
    const int storage = (5 + (15 + 1) + 5 + (14 + 1) + 11 + (11 + 1) + 5) % 16;
    // The sum above is 69, and 69 mod 16 = 5. The check goes into the upper four bits and s mod 16
    // into the lower: 5 * 16 + 5 = 85, sent as BCD 85h. The mod 100 keeps it to two digits.
    const int v = (storage * 16 + 5) % 100;
    const uint8_t vb = uint8_t(((v / 10) << 4) | (v % 10));
    // In each frame the byte before the closing 16h is the sum of the three bytes after the
    // opening 10h, modulo 256: 10h + 14h + 05h = 29h. Clock values, dates and the address go as
    // BCD, so address 27 is sent as 27h.
    QVector<QByteArray> expected = {
        Hex("10 10 14 05 29 16"), Hex("10 10 16 10 36 16"), Hex("10 10 18 09 31 16"), Hex("10 10 1A 03 2D 16"),
        QByteArray::fromHex("10101C") + char(year) + char(uint8_t(0x10 + 0x1C + year)) + '\x16',
        // The check (0 to 15) goes as two BCD digits too.
        QByteArray::fromHex("10101E") + char(uint8_t(((check / 10) << 4) | (check % 10))) +
            char(uint8_t(0x10 + 0x1E + (((check / 10) << 4) | (check % 10)))) + '\x16',
        Hex("10 21 66 00 87 16"),
        Hex("10 11 5C 31 9E 16"), Hex("10 11 5E 05 74 16"), Hex("10 11 60 30 A1 16"), Hex("10 11 62 11 84 16"),
        Hex("10 11 64 27 9C 16"),
        QByteArray::fromHex("101166") + char(vb) + char(uint8_t(0x11 + 0x66 + vb)) + '\x16',
        Hex("10 31 5C 19 A6 16"), Hex("10 31 60 1A AB 16"), Hex("10 31 64 1B B0 16")};
    EXPECT_EQ(Heard(*sim), expected);
    EXPECT_EQ(m.Address, 27);
    EXPECT_EQ(m.LastAddress, 27);
    ASSERT_EQ(outcome.Reports.size(), 4u);
    EXPECT_EQ(outcome.Reports[0].Name, QStringLiteral("Address"));
    EXPECT_EQ(outcome.Reports[0].Value, QStringLiteral("27"));

    // A fresh TMeter at the new address, so what it shows can come only from the device and not
    // from values the flow left in m.
    TMeter again = MeterOf(26, 27);
    ReadMeterOfItsType(*form, again);
    EXPECT_EQ(again.LastAddress, 27);
    // Time points 3 and 4 are the two dates written above, 31 May and 30 November; point 1, used
    // in the timeout test, is the clock.
    EXPECT_EQ(sorrel::TimePointValue(again.Readout, 3).date().day(), 31);
    EXPECT_EQ(sorrel::TimePointValue(again.Readout, 4).date().month(), 11);
}

// All writes are acknowledged, yet the flow must not report Done when the readout does not show
// the year that was sent. The user gets a warning instead.
TEST_F(ServiceBus, SorrelYearThatTheReadoutCannotShowIsUnconfirmed)
{
    StartWith({SorrelMeter({})});
    TMeter m = MeterOf(26, 26);
    dialogs.EditSorrel = [](TSorrelConfig &c) { c.DateTime = QDateTime(QDate(2014, 3, 9), QTime(10, 5)); };
    EXPECT_EQ(RunDeviceConfigurationFlow(*form, m, noModules, dialogs),
              TFlowOutcome::Unconfirmed);
    ASSERT_FALSE(interaction.Warnings.isEmpty());
    EXPECT_TRUE(interaction.Warnings.last().startsWith(QStringLiteral(
        "Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes "
        "were made please read the meter again.")));
    // 5 + 5 + 10 + 9 + 3 + 14 = 46, and 46 mod 16 = 14, sent as 14h. The frame sum is 10h + 1Eh +
    // 14h = 42h.
    EXPECT_TRUE(Heard(*sim).contains(Hex("10 10 1E 14 42 16"))) << "the worked example's check";
}

TEST_F(ServiceBus, SorrelWriteWithoutAcknowledgeTimesOutAndTheWrittenRegistersStay)
{
    // The meter takes the six clock registers, then stops acknowledging.
    StartWith({SorrelMeter(R"("acknowledge_limit":6,"clock":"2025-01-01T00:00")")});
    TMeter m = MeterOf(26, 26);
    const QDateTime when(QDate(QDate::currentDate().year(), 3, 9), QTime(10, 5));
    dialogs.EditSorrel = [&](TSorrelConfig &c) {
        c.DateTime = when;
        c.Address = 30;
    };
    try {
        RunServiceConfiguration(*form, m, dialogs);
        FAIL() << "no exception";
    } catch (const EComException &e) {
        EXPECT_TRUE(e.IsTimeout);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Timeout expired. Device is not responding."))) << e.Message().toStdString();
    }
    // The address is the twelfth frame in the write order, so a stop at the eighth leaves the
    // meter at 26, where the readout below still finds it.
    EXPECT_EQ(Heard(*sim).size(), 8) << "six clock frames, the storage code, the first storage register";
    TMeter again = MeterOf(26, 26);
    ReadMeterOfItsType(*form, again);
    EXPECT_EQ(again.LastAddress, 26) << "the address was never written";
    // The simulated clock was set to 1 January, so month 3 and day 9 must come from the frames
    // acknowledged before the timeout.
    const QDateTime date = sorrel::TimePointValue(again.Readout, 1);
    EXPECT_EQ(date.date().month(), 3);
    EXPECT_EQ(date.date().day(), 9);
}

// The edit function accepts the preset unchanged, so writing does begin. One message heard means
// that the first missing acknowledge ends the sequence, with no repeat and no further register.
TEST_F(ServiceBus, SorrelMeterOutOfProgrammingModeFailsAtTheFirstRegister)
{
    StartWith({SorrelMeter(R"("programming_mode":false)")});
    TMeter m = MeterOf(26, 26);
    dialogs.EditSorrel = [](TSorrelConfig &) {};
    EXPECT_THROW(RunServiceConfiguration(*form, m, dialogs), EComException);
    EXPECT_EQ(Heard(*sim).size(), 1);
}

// --- quillon-cli

class CliService : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Both meters live in one simulator for the whole test. Its state outlasts the single CLI
        // runs, so a later run can read back what an earlier one wrote.
        sim = std::make_unique<TSimulator>(Scenario({TavikMeter(R"("id":"20260017","index":500,"unit":0)"), SorrelMeter({})}));
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }
    TToolRun Cli(QStringList args)
    {
        args << SimLineOptions(sim->SlavePath()) << QStringLiteral("--baud") << QStringLiteral("9600")
             << QStringLiteral("--no-wakeup");
        return RunCli(args, m_dir.path(), 90000);
    }
    // Each call overwrites the same config.json, so a path is good only until the next call. The
    // QFile closes on return, which puts the content on disk before the CLI opens it.
    QString File(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("config.json"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    std::unique_ptr<TSimulator> sim;
    QTemporaryDir m_dir;
};

TEST_F(CliService, TavikC0ReadConfigApplyAndReadBack)
{
    const TToolRun read = Cli({"read", "--address", "17", "--type", "17", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err.constData();
    const QJsonArray records = read.Json()[QStringLiteral("records")].toArray();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].toObject()[QStringLiteral("value")].toDouble(), 500);
    EXPECT_EQ(records[0].toObject()[QStringLiteral("unit")].toString(), QStringLiteral("m3"));

    const TToolRun config = Cli({"device", "config", "--address", "17", "--type", "17", "--json"});
    ASSERT_EQ(config.exitCode, 0) << config.err.constData();
    // The printed result has the same shape that --apply takes, so it is edited and handed back.
    // MeterIdText stays as read.
    QJsonObject result = config.Json()[QStringLiteral("result")].toObject();
    EXPECT_EQ(result[QStringLiteral("MeterIdText")].toString(), QStringLiteral("20260017"));
    result[QStringLiteral("ConsumptionText")] = QStringLiteral("000123456");
    result[QStringLiteral("Resolution")] = 8;
    const TToolRun apply = Cli({"device", "config", "--address", "17", "--type", "17", "--json", "--apply",
                                File(QJsonDocument(result).toJson())});
    ASSERT_EQ(apply.exitCode, 0) << apply.err.constData();
    // The file said 000123456 and the result lacks the leading zeros, so it is not a mere echo of
    // the input.
    EXPECT_EQ(apply.Json()[QStringLiteral("result")].toObject()[QStringLiteral("ConsumptionText")].toString(),
              QStringLiteral("123456"));

    // The consumption and resolution are those just accepted, which leaves the one-digit ID as the
    // reason for exit code 1.
    const TToolRun bad = Cli({"device", "config", "--address", "17", "--type", "17", "--apply",
                              File(R"({"MeterIdText":"1","ConsumptionText":"000123456","Resolution":8})")});
    EXPECT_EQ(bad.exitCode, 1);
    for (const TSimLogEntry &e : sim->Log().Entries())
        EXPECT_FALSE(e.Bytes.startsWith("SW\"V;IR1;")) << "a refused record is not sent";
}

TEST_F(CliService, SorrelApplyReadsBackAndUnconfirmedYearGivesExitThree)
{
    const int year = QDate::currentDate().year();
    // The JSON dates are month and day without a year; only DateTime carries one, and it is the
    // current year so that the readback can confirm it.
    const TToolRun apply = Cli({"device", "config", "--address", "26", "--type", "26", "--json", "--apply",
                                File(QStringLiteral(R"({"Address":26,"DateTime":"%1-03-09T10:05","Date1":"05-31","Date2":"11-30"})")
                                         .arg(year)
                                         .toUtf8())});
    ASSERT_EQ(apply.exitCode, 0) << apply.err.constData();
    const TToolRun read = Cli({"device", "config", "--address", "26", "--type", "26", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err.constData();
    const QJsonObject result = read.Json()[QStringLiteral("result")].toObject();
    EXPECT_EQ(result[QStringLiteral("Date1")].toString(), QStringLiteral("05-31"));
    EXPECT_EQ(result[QStringLiteral("Date2")].toString(), QStringLiteral("11-30"));

    // The same record apart from the year. Exit code 3 keeps "written but not confirmed" apart
    // from 0 for success and from 1 for a record refused before sending.
    const TToolRun old = Cli({"device", "config", "--address", "26", "--type", "26", "--apply",
                              File(R"({"Address":26,"DateTime":"2014-03-09T10:05","Date1":"05-31","Date2":"11-30"})")});
    EXPECT_EQ(old.exitCode, 3) << old.err.constData();
}
