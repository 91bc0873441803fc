// The command flows of the standard set-commands with scripted dialogs
// against the simulated bus: the edge cases that catch real faults (an
// unchanged or cancelled value sends nothing, the presets, the refusals
// before anything is sent, the report and the confirmation after a write).

#include "commands_test_support.h"
#include "unanswered_dialogs.h"

#include "commands/un_command_flows.h"
#include "commands/un_set_commands.h"
#include "meters/Unit_BrennUtils.h"

using namespace ops;

namespace {

// The rate is written into the simulated meters' descriptions below and set again by MeterAt on
// the TMeter side, so change it here and not in one of those places.
constexpr int kBaud = 9600;


// Answers from a script; records the presets the flows offered.
class TScriptedCommandDialogs : public TUnansweredCommandDialogs {
public:
    // An empty answer is what the flow sees when the user cancels. These start empty, so a test
    // that scripts nothing cancels the dialog it runs into.
    std::optional<int> Address;
    std::optional<uint32_t> Integer;
    std::optional<int> Averaging;
    std::optional<QDate> Date;
    // -1 cannot be a real address, so a dialog that was not opened cannot pass for one that
    // offered a preset. IntegerPreset starts at 0 instead, because it is unsigned.
    int AddressPreset = -1;
    uint32_t IntegerPreset = 0;
    int AveragingPreset = -1, AveragingMaximum = -1;
    bool DayAsZero = false;

    std::optional<int> AskPrimaryAddress(const TMeter &, int preset) override
    {
        AddressPreset = preset;
        return Address;
    }
    std::optional<uint32_t> AskInteger(const QString &, const QString &, TIntegerBase, uint32_t preset) override
    {
        IntegerPreset = preset;
        return Integer;
    }
    // Maximum and dayAsZero are recorded because the flow, not the dialog, decides them by meter
    // type. The scripted answer goes back untouched, so a test that wants a day has to script the
    // 0 itself.
    std::optional<int> AskAveragingDuration(const TMeter &, int preset, int maximum, bool dayAsZero) override
    {
        AveragingPreset = preset;
        AveragingMaximum = maximum;
        DayAsZero = dayAsZero;
        return Averaging;
    }
    std::optional<QDate> AskDate(const QString &, const QDate &) override { return Date; }
    std::optional<int> AskReadoutTelegrams(const TMeter &, int preset) override
    {
        TelegramsPreset = preset;
        return Telegrams;
    }
    std::optional<int> Telegrams;
    // Tests that run several meters through one dialog object set this back to -1 before each run,
    // or a preset left by the previous meter could satisfy the check.
    int TelegramsPreset = -1;
};

class TNoModuleDialogs : public TUnansweredModuleDialogs {
public:
    // Giving the preset back means the module flow writes the selection it has just read, so the
    // frame it sends shows what was read.
    std::optional<int> ChooseTelegramSelection(const TMeter &, int preset) override { return preset; }
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &) override { return PasswordChange; }
    std::optional<TModulePasswordChange> PasswordChange;
};


// Fixture for one flow run at a time against simulated meters. The dialogs, the reports and the
// interaction record live as long as the test, so several Run calls in one test add up unless the
// test clears them.
class CommandFlows : public TBusTest {
protected:
    void SetUp() override
    {
        TBusTest::SetUp();
        // Meters() is virtual and SetUp runs once the object is fully built, so a derived fixture
        // changes the bus by overriding Meters() alone. The same call from a constructor would not
        // reach the override.
        Start(Scenario(Meters()));
    }
    // A type-3 meter: maker code A, version 96.
    virtual QStringList Meters() const
    {
        return {QStringLiteral(R"({"type":3,"address":4,"id":"44444444","manufacturer":"QXA","version":96,"medium":4,)"
                               R"("baud":%1,"telegrams":[%2]})")
                    .arg(kBaud)
                    .arg(Telegram(1))};
    }
    // Sets just the type, the line settings and the address. The meter's ID and configuration are
    // left for the flow to read from the bus, as with a meter the program has not read before.
    TMeter MeterAt(uint8_t type, uint8_t address)
    {
        TMeter m(type);
        m.CommParams.Baud = kBaud;
        m.CommParams.UseWakeup = false;
        m.Address = address;
        return m;
    }
    TFlowOutcome Run(TMeter &m, int number)
    {
        // The context is filled by position: form, both dialog sets, the callback asking whether
        // to read the meter first, a meter callback left empty, and the report callback. Ignore
        // lets the flow go on without that reading, while readingAsked still counts the question.
        TCommandFlowContext context{*form, dialogs, modules,
                                    [this](const TMeter &) {
                                        ++readingAsked;
                                        return TReadAdvice::Ignore;
                                    },
                                    [](TMeter &) {},
                                    [this](int code, const QString &text) { reports << qMakePair(code, text); }};
        return RunSetCommandFlow(context, m, number);
    }

    TScriptedCommandDialogs dialogs;
    TNoModuleDialogs modules;
    int readingAsked = 0;
    // Pairs of code and text as the flow reports them. The code is the command number for the
    // address (1) and the meter ID (3), but 1001 when type 2 changes its telegram selection.
    QList<QPair<int, QString>> reports;
};

const QString kReadAgain = QStringLiteral(
    "Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes "
    "were made please read the meter again.");

}  // namespace

TEST_F(CommandFlows, UnchangedAddressSendsNothing)
{
    TMeter m = MeterAt(3, 4);
    dialogs.Address = 4;
    Run(m, 1);
    EXPECT_EQ(dialogs.AddressPreset, 4);
    // Just the long frames are looked at, since those carry data to the meter. Short frames, such
    // as the ones that identify it, are allowed here.
    EXPECT_TRUE(LongFrames(*sim).isEmpty());
    EXPECT_EQ(interaction.Informations,
              QStringList{QStringLiteral("You have not changed the address. No action will be taken.")});
}

TEST_F(CommandFlows, NewAddressIsWrittenReportedAndConfirmedAfterTheMeterAnsweredThere)
{
    TMeter m = MeterAt(3, 4);
    dialogs.Address = 9;
    Run(m, 1);
    // The write still goes to the old address 4. Its data are 01 (one-byte integer), 7A (bus
    // address) and 09, the new address.
    EXPECT_EQ(LongFrames(*sim), QVector<QByteArray>{BuildSndUD(4, 0x51, Hex("01 7A 09"))});
    // Run takes the meter by reference, and the flow moves the caller's object to the new address.
    // Later commands with m therefore reach the meter where it now answers.
    EXPECT_EQ(m.Address, 9);
    EXPECT_EQ(reports, (QList<QPair<int, QString>>{{1, QStringLiteral("9")}}));
    EXPECT_EQ(interaction.Informations, QStringList{kReadAgain});
    EXPECT_EQ(ShortA(ReceivedFrames(*sim).last()), 9) << "the readout at the new address came last";
}

TEST_F(CommandFlows, CancelledDialogSendsNothing)
{
    TMeter m = MeterAt(3, 4);
    // No answer is scripted, so the address, meter ID, averaging and command 4 dialogs come back
    // empty one after the other on the same meter object. One check at the end covers the four
    // runs.
    Run(m, 1);
    Run(m, 3);
    Run(m, 4);
    Run(m, 7);
    EXPECT_TRUE(LongFrames(*sim).isEmpty()) << "nothing written; the meter was only identified";
    EXPECT_TRUE(interaction.Informations.isEmpty());
}

TEST_F(CommandFlows, MeterIdStartsAtTheIdentifiedIdAndMustBeDecimalDigits)
{
    TMeter m = MeterAt(3, 4);
    // No integer is scripted yet, so this run ends as a cancel, but it has already identified the
    // meter and offered a preset.
    Run(m, 3);
    // The identity read before the command tells the meter's own ID.
    EXPECT_EQ(dialogs.IntegerPreset, 0x44444444u);
    EXPECT_EQ(readingAsked, 1) << "a meter never read: reading recommended";
    // The ID travels as packed decimal digits held in a hexadecimal number. A, B, C and D are not
    // decimal digits, so the flow has to throw before a long frame goes out.
    dialogs.Integer = 0x1234ABCD;
    EXPECT_THROW(Run(m, 3), EQuillonActionException);
    EXPECT_TRUE(LongFrames(*sim).isEmpty());
    // Eight valid digits. On the wire they follow 0C 79 with the low byte first, as 21 43 65 87.
    dialogs.Integer = 0x87654321;
    Run(m, 3);
    EXPECT_EQ(LongFrames(*sim), QVector<QByteArray>{BuildSndUD(4, 0x51, Hex("0C 79 21 43 65 87"))});
    // The report carries the packed value printed as an ordinary number, so 87654321h appears as
    // 2271560481 and not as the digits of the ID.
    EXPECT_EQ(reports, (QList<QPair<int, QString>>{{3, QString::number(0x87654321u)}}));
}

TEST_F(CommandFlows, AveragingOfADayIsSentAsZeroForType3)
{
    TMeter m = MeterAt(3, 4);
    dialogs.Averaging = 0;  // what the dialog gives for "One day (1440 min)" when asked for it
    Run(m, 7);
    // The flow asked the dialog to give a full day as 0, although the maximum it offers is still
    // 1440 minutes. The scripted 0 above is valid because of this request.
    EXPECT_TRUE(dialogs.DayAsZero);
    EXPECT_EQ(dialogs.AveragingMaximum, 1440);
    EXPECT_EQ(dialogs.AveragingPreset, 15);
    EXPECT_EQ(LongFrames(*sim), QVector<QByteArray>{BuildSndUD(4, 0x51, Hex("0F 1F 00 65 09 02 C2 81 00"))});
}

TEST_F(CommandFlows, StorageDateOnAModuleWithoutItNamesTheDeviceConfiguration)
{
    TMeter m = MeterAt(16, 16);
    // A try block instead of EXPECT_THROW, because the message has to be compared: it must point
    // the user to the command that does the job. FAIL() leaves the test if nothing is thrown.
    try {
        Run(m, 12);
        FAIL() << "refused";
    } catch (const EQuillonActionException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Command is not supported for this firmware version. Please use the "
                                              "following command : Device configuration"));
    }
    // Stricter than a check of LongFrames: not even a short frame went out, so the refusal rests
    // on the type alone and needs no answer from a meter.
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}

TEST_F(CommandFlows, CommandsOfOtherTypesAreRefusedBeforeAnythingIsSent)
{
    TMeter m = MeterAt(3, 4);
    for (int number : {16, 17, 29, 34, 35})
        EXPECT_THROW(Run(m, number), EQuillonActionException) << number;
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}

namespace {

// Second-generation meters with their telegram selection, and a module.
QString Fw2Meter(int type, int address, int version, const QString &fw2)
{
    // The ops:: is needed, because inside this namespace the four-argument function hides the
    // five-argument one. Two telegrams are given so that a readout can tell one selected telegram
    // (size 1) from all of them (size 2).
    return ops::Fw2Meter(type, address, version, fw2, QStringLiteral(R"({"records":[{"dib":"04","vib":"06","value":44614}]},{"records":[{"dib":"04","vib":"13","value":1565239}]})"));
}

class ReadoutTelegramFlows : public CommandFlows {
protected:
    // Replaces the type 3 meter of the base fixture, so nothing answers at address 4 here. The
    // type 2 meters at 2, 21 and 12 differ in version or mode, which is what the presets and
    // refusals turn on.
    QStringList Meters() const override
    {
        return {Fw2Meter(5, 5, 16, QStringLiteral(R"("telegram_type":1)")),
                Fw2Meter(4, 42, 14, QStringLiteral(R"("compiler_version":522,"telegram_type":0)")),
                Fw2Meter(4, 43, 14, QStringLiteral(R"("compiler_version":523,"telegram_type":0)")),
                Fw2Meter(7, 7, 9, QStringLiteral(R"("telegram_type":0)")),
                Fw2Meter(2, 2, 13, QStringLiteral(R"("telegram_type":3)")),
                Fw2Meter(2, 21, 11, QStringLiteral(R"("telegram_type":0)")),
                Fw2Meter(2, 12, 11, QStringLiteral(R"("compatibility_mode":true)")),
                QStringLiteral(R"({"type":15,"address":15,"id":"20260015","manufacturer":"QXA","version":72,"medium":7,)"
                               R"("baud":%1,"device":{"module":{"telegram":33}}})")
                    .arg(kBaud)};
    }
    bool SentSelection() const
    {
        // A long frame opens with 68 L L 68, then C, A and CI, so the data start at byte 7. The
        // five bytes compared stop before the telegram code, and so a selection of whatever code
        // counts.
        for (const QByteArray &f : LongFrames(*sim))
            if (f.mid(7, 5) == Hex("0F 01 1F 20 5A"))
                return true;
        return false;
    }
};

}  // namespace

TEST_F(ReadoutTelegramFlows, PresetFollowsTheTypeAndTheMeterConfiguration)
{
    struct TCase {
        uint8_t type, address;
        int preset;
        const char *why;
    };
    const TCase cases[] = {
        {5, 5, 1, "type 5: the code of its configuration"},
        {4, 42, 0, "type 4 build 522 (variant 6): the code of its configuration"},
        {4, 43, 2, "type 4 build 523 (variant 7): all telegrams"},
        {7, 7, 2, "type 7: all telegrams"},
        {2, 2, 3, "type 2 with configuration blocks: the code of its configuration"},
        {2, 21, 2, "type 2 without configuration blocks: all telegrams"},
    };
    for (const TCase &c : cases) {
        TMeter m = MeterAt(c.type, c.address);
        // Cleared for each case so that a flow which refuses, or does not open the dialog, fails
        // the check instead of matching the preset of the case before. Telegrams stays empty, so
        // each run ends as a cancel.
        dialogs.TelegramsPreset = -1;
        Run(m, 15);
        EXPECT_EQ(dialogs.TelegramsPreset, c.preset) << c.why;
    }
    EXPECT_FALSE(SentSelection()) << "a cancelled dialog writes nothing";
}

TEST_F(ReadoutTelegramFlows, ChosenCodeIsWrittenAndTheMeterThenAnswersWithOneTelegram)
{
    TMeter m = MeterAt(5, 5);
    form->ReadoutMeter(m, TSndNke::Send, TReadLog::Silent, -1, TClearFirst::Clear);
    EXPECT_EQ(m.Readout.size(), 1) << "one telegram in force";
    // Code 2 stands for all telegrams, while the simulated meter starts with code 1. The second
    // readout must therefore grow from one telegram to two, which shows that the meter took the
    // code and not just that a frame was sent.
    dialogs.Telegrams = 2;
    Run(m, 15);
    EXPECT_TRUE(LongFrames(*sim).contains(BuildSndUD(5, 0x51, Hex("0F 01 1F 20 5A 02"))));
    EXPECT_TRUE(reports.isEmpty()) << "only type 2 reports its compatibility";
    form->ReadoutMeter(m, TSndNke::Send, TReadLog::Silent, -1, TClearFirst::Clear);
    EXPECT_EQ(m.Readout.size(), 2) << "all telegrams now";

    TMeter ardentia = MeterAt(2, 2);
    // Code 3 is already in this meter's configuration. The selection is written all the same,
    // unlike an unchanged address, which ends the flow without a write.
    dialogs.Telegrams = 3;
    EXPECT_EQ(Run(ardentia, 15), TFlowOutcome::Done) << "the identification afterwards shows the new code";
    EXPECT_TRUE(LongFrames(*sim).contains(BuildSndUD(2, 0x51, Hex("0F 01 1F 20 5A 03"))));
    EXPECT_EQ(reports, (QList<QPair<int, QString>>{{1001, QStringLiteral("255")}}));
}

TEST_F(ReadoutTelegramFlows, CompatibilityModeIsLeftOnlyWithConsentAndWithAllTelegrams)
{
    // No: nothing is written, the command ends as cancelled.
    TMeter m = MeterAt(2, 12);
    interaction.Answers = {TAskAnswer::No};
    try {
        Run(m, 9);
        ADD_FAILURE() << "a refused switch ends the command";
    } catch (const EQuillonActionException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Communication canceled"));
    }
    // ASSERT, not EXPECT: the next line calls first(), which must not run on an empty list.
    ASSERT_EQ(interaction.Questions.size(), 1);
    EXPECT_TRUE(interaction.Questions.first().startsWith(QStringLiteral("Ardentia meter is in compatability mode.\r\n")));
    EXPECT_FALSE(SentSelection());
    EXPECT_TRUE(reports.isEmpty());

    // Yes: "All telegrams" is selected, reported, and the command goes on
    // with the meter out of the mode (asked once only).
    interaction.Questions.clear();
    // The same meter object goes through the command a second time. The refusal must have left it
    // in the mode, or this run would not ask its question.
    interaction.Answers = {TAskAnswer::Yes};
    Run(m, 9);
    EXPECT_EQ(interaction.Questions.size(), 1);
    const QVector<QByteArray> frames = LongFrames(*sim);
    const QByteArray selection = BuildSndUD(12, 0x51, Hex("0F 01 1F 20 5A 02"));
    // Counted, not just searched for: the switch must be written once, even though the command
    // goes on afterwards and sends more.
    ASSERT_EQ(frames.count(selection), 1);
    EXPECT_NE(frames.last(), selection) << "the clear-errors write follows the switch";
    EXPECT_EQ(reports, (QList<QPair<int, QString>>{{1001, QStringLiteral("255")}}));
    EXPECT_NE(m.Fw2Variant, 3);
}

TEST_F(ReadoutTelegramFlows, RefusalsComeBeforeTheWrite)
{
    struct TCase {
        uint8_t type, address;
        int code;
        const char *message;
    };
    // A code is refused for some meters and taken by others: code 3 fails at address 21 but is
    // written at address 2, which has configuration blocks. Types 3, 16 and 19 have no simulated
    // meter here, so their messages cannot depend on an answer.
    const TCase cases[] = {
        {5, 5, 3, "Command is not supported for this meter type."},
        {2, 21, 3, "Command is not supported for this firmware version."},
        {3, 4, 0, "Command is not supported for this meter type."},
        {16, 16, 0,
         "Command is not supported for this firmware version. Please use the following command : Device configuration"},
        {19, 19, 0,
         "Command is not supported for this firmware version. Please use the following command : Device configuration"},
    };
    for (const TCase &c : cases) {
        TMeter m = MeterAt(c.type, c.address);
        dialogs.Telegrams = c.code;
        try {
            Run(m, 15);
            ADD_FAILURE() << "type " << int(c.type) << " code " << c.code << " refused";
        } catch (const EQuillonActionException &e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.message)) << "type " << int(c.type);
        }
    }
    EXPECT_FALSE(SentSelection());
}

TEST_F(ReadoutTelegramFlows, ModulesOfTheFirstGenerationRunTheirOwnSelection)
{
    TMeter m = MeterAt(15, 15);
    Run(m, 15);  // the scripted module dialog keeps the index read (33 = 21h: index 2)
    // Modules take the selection as a single byte under control information 50h, not as the 0F 01
    // 1F 20 5A command of the meters. SentSelection would not notice this frame.
    EXPECT_TRUE(LongFrames(*sim).contains(BuildSndUD(15, 0x50, Hex("21"))));
    EXPECT_TRUE(HasSetCommandFlow(15));
}

namespace {

class ModulePasswordFlow : public CommandFlows {
protected:
    // The password given to the simulated module must equal the old password scripted in the test,
    // since the flow opens the module with it.
    QStringList Meters() const override
    {
        return {QStringLiteral(R"({"type":15,"address":15,"id":"20260015","manufacturer":"QXA","version":72,"medium":7,)"
                               R"("baud":%1,"device":{"module":{"password":"12345678"}}})")
                    .arg(kBaud)};
    }
};

}  // namespace

// The module's own "Set password" dialog gives both passwords; the flow
// opens with the old one and writes the new one, each as the module reads it.
TEST_F(ModulePasswordFlow, BothPasswordsComeFromTheModulesDialog)
{
    TMeter m = MeterAt(15, 15);
    Run(m, 17);
    EXPECT_TRUE(LongFrames(*sim).isEmpty()) << "a cancelled dialog sends nothing";

    // The old password comes first, then the new one. Both go out low byte first: 12345678h as 78
    // 56 34 12 and CAFEBABEh as BE BA FE CA.
    modules.PasswordChange = TModulePasswordChange{0x12345678, 0xCAFEBABE};
    EXPECT_EQ(Run(m, 17), TFlowOutcome::Unconfirmed) << "a module's password cannot be read back";
    // The whole list is compared, so the order counts as well: the command with the old password,
    // the write of the new one, and a last command that carries no password.
    EXPECT_EQ(LongFrames(*sim), (QVector<QByteArray>{BuildSndUD(15, 0x51, Hex("0F 02 1F 20 20 78 56 34 12")),
                                                     BuildSndUD(15, 0x51, Hex("04 FD 16 BE BA FE CA")),
                                                     BuildSndUD(15, 0x51, Hex("0F 02 1F 20 A5"))}));
    // With nothing to read back, the user gets a warning instead of the success box, and the log
    // has to tell the same story.
    EXPECT_EQ(interaction.Warnings, QStringList{TSetCommands::ModulePasswordUnconfirmedText()});
    EXPECT_TRUE(interaction.Informations.isEmpty()) << "no success box";
    EXPECT_TRUE(Log().contains(TSetCommands::ModulePasswordUnconfirmedText()));
    EXPECT_FALSE(Log().contains(QStringLiteral("Command executed successfully."))) << Log().join('\n').toStdString();
}
