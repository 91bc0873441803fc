// The pulse modules end to end: the real serial code over a pseudo-terminal
// against the simulated modules, the bytes on the line as the simulator saw
// them, the password kept out of the tool's log, the configuration command
// with scripted answers and through quillon-cli, and the failure cases.

#include "cli_process.h"
#include "ops_test_support.h"

#include "devices/modules/un_module_command.h"
#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

using namespace ops;

namespace {

constexpr int kBaud = 9600;

// QByteArray(text) copies the literal, so replace() has bytes of its own to change. "50 10"
// becomes the two bytes 0x50 0x10, which lets the tests write frames the way a bus log shows them.
QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// The address also forms the last four digits of the id: address 15 gives "20260015", so modules
// at different addresses get different ids. The module text is the last argument substituted, so a
// percent sign inside it is not taken for another place marker.
QString ModuleMeter(int type, int address, int version, int medium, const QString &module)
{
    return QStringLiteral(R"({"type":%1,"address":%2,"id":"2026%3","manufacturer":"QXA","version":%4,"medium":%5,)"
                          R"("baud":%6,"device":{"module":{%7}}})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version)
        .arg(medium)
        .arg(kBaud)
        .arg(module);
}

// Address and type are the same number for the standard modules, and most tests rely on that when
// they call ModuleAt. The exception is the second type 13 at address 23, which ignores writes.
// extra15 lands inside the type 15 object directly after the last value, so it has to begin with a
// comma.
QStringList Modules(const QString &extra15 = {})
{
    return {ModuleMeter(13, 13, 64, 7, R"("consumption":12.345,"mode":"B3","d_value":2.5,"status":37)"),
            ModuleMeter(14, 14, 80, 22, R"("consumption":87.654)"),
            ModuleMeter(15, 15, 72, 7,
                        QStringLiteral(R"("password":"12345678","rotations":1234567,"litres_per_rotation":10,)"
                                       R"("billing_day":15,"fixed_date":"24.12","pulse_mode":1%1)")
                            .arg(extra15)),
            ModuleMeter(16, 16, 73, 6, R"("rotations":98765,"litres_per_rotation":100,"key_date":"30.06")"),
            ModuleMeter(18, 18, 81, 22, R"("rotations":456789,"litres_per_rotation":1,"digits":7)"),
            ModuleMeter(19, 19, 82, 7, R"("rotations":3141592,"litres_per_rotation":1,"telegram":17)"),
            ModuleMeter(13, 23, 64, 7, R"("consumption":12.345,"mode":"B3","d_value":2.5,"fault":"ignore_writes")")};
}

// The meter as the tool would have it stored, matching the scenario's line settings. The password
// holds one decimal digit per hex digit: 0x12345678 stands for "12345678" in the scenario, and the
// default 0 fits the modules that are given no password there.
TMeter ModuleAt(uint8_t type, uint8_t address, uint32_t password = 0)
{
    TMeter m(type);
    // This has to be the rate ModuleMeter writes into the scenario, so both take it from kBaud.
    m.CommParams.Baud = kBaud;
    m.CommParams.UseWakeup = false;
    // Option 2 uses the stored value without asking. Tests that want the password question set
    // option 1 afterwards.
    m.CommParams.OperatorPasswordOption = 2;
    m.CommParams.OperatorPasswordValue = password;
    m.Address = address;
    return m;
}

// Answers for the user from a script: the password and one change of the record.
class TScriptedDialogs : public TModuleDialogs {
public:
    // Left empty, this answers the password question with a cancel.
    std::optional<uint32_t> Password;
    // Without a function the dialog counts as cancelled: EditModuleConfig returns false and leaves
    // the record as it was.
    std::function<void(TTavikLumeConfig &)> Edit;
    std::function<void(TTavikConfiguration &, uint8_t &)> EditTavik;
    // Counted before Edit runs, so an Edit function can tell the first dialog (1) from the one a
    // retry opens (2).
    int Edits = 0;

    int PasswordQuestions = 0;
    QVector<TTavikLumeConfig> Opened;  // the record each dialog was opened with

    std::optional<uint32_t> AskPassword(const TMeter &) override
    {
        // The count goes up even when the answer is a cancel, so a subclass can call this and then
        // decide by the number of the question.
        ++PasswordQuestions;
        return Password;
    }
    bool EditModuleConfig(const TMeter &, TTavikLumeConfig &c) override
    {
        ++Edits;
        // The record is copied before Edit changes it. Storing it later would show the user's
        // entries instead of what the dialog was opened with.
        Opened << c;
        if (!Edit)
            return false;
        Edit(c);
        return true;
    }
    bool EditTavikConfig(const TMeter &, TTavikConfiguration &c, uint8_t &medium) override
    {
        // This path leaves Edits and Opened alone; they describe the other dialog only.
        if (!EditTavik)
            return false;
        EditTavik(c, medium);
        return true;
    }
    // Accepts the preset, as a user would who confirms without choosing.
    std::optional<int> ChooseTelegramSelection(const TMeter &, int preset) override { return preset; }
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &) override { return PasswordChange; }
    std::optional<TModulePasswordChange> PasswordChange;
};

// The user data of the SND_UD frames the simulator received, after CI.
QVector<QByteArray> SentUserData(TSimulator &sim)
{
    QVector<QByteArray> out;
    // A long frame is 68 L L 68 C A CI, then data, checksum and stop byte. Skipping six bytes in
    // front and two at the end leaves CI and the data, so each entry starts with CI. The shortest
    // frame taken has ten bytes and yields two, such as "50 10"; acknowledgements and short frames
    // fall out by size.
    for (const QByteArray &f : ReceivedFrames(sim))
        if (f.size() > 9 && uint8_t(f.at(0)) == 0x68)
            out << f.mid(6, f.size() - 8);  // from the CI field on
    return out;
}

// Bus tests that call the protocol and command functions directly through the form. Each test
// starts its own scenario, so settings written by one test are not seen by the next.
class ModuleBus : public TBusTest {
protected:
    void StartWith(const QStringList &meters)
    {
        Start(Scenario(meters));
        // Frames appear in the log only in debug mode. Without it, a test that looks for password
        // bytes in the log would pass without proving anything.
        form->SetDebugMode(true);
    }
};

}  // namespace

TEST_F(ModuleBus, FirstGenerationReadOpensWithThePasswordThatNeverReachesTheLog)
{
    StartWith(Modules());
    TMeter m = ModuleAt(15, 15, 0x12345678);
    const TTavikLumeConfig c = ReadModuleConfig(*form, m, 0x12345678);
    EXPECT_EQ(c.Rotations, 1234567u);
    // 1234567 rotations of 10 l are 12345670 l, which is 12345.67 m3.
    EXPECT_EQ(c.RegisterValue, 12345.67);
    EXPECT_EQ(c.BillingDay, 15);
    EXPECT_EQ(c.PulseMode, 1);
    EXPECT_EQ(c.Medium, 7);
    EXPECT_EQ(c.Version, 72);

    const QVector<QByteArray> data = SentUserData(*sim);
    // The password 0x12345678 travels with its lowest byte first, as 78 56 34 12.
    EXPECT_TRUE(data.contains(Hex("51 0F 02 1F 20 20 78 56 34 12"))) << "the open, password last pair first";
    EXPECT_TRUE(data.contains(Hex("51 0F 02 2F 20 C0")));
    EXPECT_TRUE(data.contains(Hex("51 0F 02 1F 20 A5")));
    EXPECT_TRUE(data.contains(Hex("51 0F 02 2F 20 B0")));
    EXPECT_TRUE(data.contains(Hex("50 10"))) << "the standard telegram for the register";
    const QString log = Log().join(QLatin1Char('\n'));
    // Guards the check below: the absence of the password means something only if frames were
    // logged at all.
    EXPECT_TRUE(log.contains(QStringLiteral(">> "))) << "the frame log is on";
    // The log separates bytes with a bar, so this is how the password would look if the open frame
    // were logged unmasked.
    EXPECT_FALSE(log.contains(QStringLiteral("78|56|34|12"))) << log.toStdString();
}

TEST_F(ModuleBus, SecondGenerationReadsByRequestWithoutPassword)
{
    StartWith(Modules());
    TMeter m = ModuleAt(19, 19);
    const TTavikLumeConfig c = ReadModuleConfig(*form, m, 0);
    // 3141592 rotations of 1 l are 3141.592 m3.
    EXPECT_EQ(c.RegisterValue, 3141.592) << "the encoder telegram's second record";
    // The scenario gives the telegram in decimal: 17 is 0x11.
    EXPECT_EQ(c.TelegramSelection, 0x11);
    const QVector<QByteArray> data = SentUserData(*sim);
    EXPECT_TRUE(data.contains(Hex("51 0F 03 2F 20 C0")));
    // The prefix ends before the password bytes, so an open with any password would be caught,
    // including one with zeros.
    for (const QByteArray &d : data)
        EXPECT_FALSE(d.startsWith(Hex("51 0F 03 1F 20 20"))) << "no bracket for a read";
}

TEST_F(ModuleBus, MediumOfTheFirstGenerationInServiceMode)
{
    StartWith(Modules());
    TMeter m = ModuleAt(15, 15, 0x12345678);
    const TTavikLumeConfig old = ReadModuleConfig(*form, m, 0x12345678);
    // The write compares the wanted record with the old one, so starting from a copy makes the
    // medium the only change to be sent.
    TTavikLumeConfig wanted = old;
    wanted.Medium = 22;
    // The simulator keeps the frames of the read as well. Remembering the count lets mid(before)
    // pick out those of the write alone.
    const int before = SentUserData(*sim).size();
    TModuleProtocol(*form).WriteModuleConfig(m, 0x12345678, wanted, old);
    const QVector<QByteArray> written = SentUserData(*sim).mid(before);
    // The entries are indexed below, so the test must stop here if there are fewer than three.
    ASSERT_EQ(written.size(), 3);
    // A change of medium is bracketed by 90 with the password and by 98, where the other settings
    // use 20 and A5.
    EXPECT_EQ(written[0], Hex("51 0F 02 1F 20 90 78 56 34 12"));
    // After 79 comes the module's identity, low byte first: 15 00 26 20 is the id 20260015, 01 47
    // the manufacturer QXA and 48 the version 72. The last byte is the new medium, 0x16 for 22.
    EXPECT_EQ(written[1], Hex("51 07 79 15 00 26 20 01 47 48 16"));
    EXPECT_EQ(written[2], Hex("51 0F 02 1F 20 98"));
    EXPECT_EQ(ReadModuleConfig(*form, m, 0x12345678).Medium, 22);
}

TEST_F(ModuleBus, DigitsAlsoWriteTheRegisterAndNothingChangedSendsOnlyTheBracket)
{
    StartWith(Modules());
    TMeter m = ModuleAt(16, 16);
    const TTavikLumeConfig old = ReadModuleConfig(*form, m, 0);
    int before = SentUserData(*sim).size();
    // Passing the same record twice leaves no field to write. The open and the close still go out,
    // and the password 0 is sent as four zero bytes.
    TModuleProtocol(*form).WriteModuleConfig(m, 0, old, old);
    EXPECT_EQ(SentUserData(*sim).mid(before), (QVector<QByteArray>{Hex("51 0F 02 1F 20 20 00 00 00 00"),
                                                                   Hex("51 0F 02 1F 20 A5")}));
    TTavikLumeConfig wanted = old;
    wanted.Digits = 6;
    wanted.Medium = 22;
    // Counted anew, because the write above added its own two frames.
    before = SentUserData(*sim).size();
    TModuleProtocol(*form).WriteModuleConfig(m, 0, wanted, old);
    // Only digits and medium were changed, yet the register follows the digits: CD 81 01 00 is
    // 0x000181CD, the unchanged 98765 rotations, low byte first. The order is part of the check,
    // as the lists are compared as a whole.
    EXPECT_EQ(SentUserData(*sim).mid(before),
              (QVector<QByteArray>{Hex("51 0F 02 1F 20 20 00 00 00 00"), Hex("51 01 FD 09 16"), Hex("51 0F 02 1F 20 75 06"),
                                   Hex("51 0F 02 1F 20 70 CD 81 01 00"), Hex("51 0F 02 1F 20 A5")}));
}

// A register beyond the module's digits is refused before anything is
// sent, also when the caller did not check it; the module keeps its own.
TEST_F(ModuleBus, RegisterTheModuleCannotHoldIsRefusedBeforeAnythingIsSent)
{
    StartWith(Modules());
    TMeter m = ModuleAt(16, 16);
    const TTavikLumeConfig old = ReadModuleConfig(*form, m, 0);
    // The limits named in the cases below follow from these two values, so the test stops if the
    // module starts out differently.
    ASSERT_EQ(old.Digits, 8);
    ASSERT_EQ(old.LitresPerRotationExp, 2);
    struct TCase {
        std::function<void(TTavikLumeConfig &)> edit;
        // The leading space matters: "9999.9 m3" without it would also be found at the end of
        // "9999999.9 m3".
        const char *largest;  // the largest register named, in m3
    };
    // The module counts rotations of 100 l. Eight digits end at 99999999 rotations, which is
    // 9999999.9 m3; five digits end at 99999 rotations, which is 9999.9 m3.
    const TCase cases[] = {
        {[](TTavikLumeConfig &c) { c.Rotations = 100000000; }, " 9999999.9 m3"},  // 10^8 rotations: one digit too many
        {[](TTavikLumeConfig &c) {
             // The limit is taken from the wanted digits, not from the eight the module still has:
             // 123456 would fit the old setting but not the new one. The billing day changed along
             // with them must not go out either.
             c.Digits = 5;  // five digits, and a register of six
             c.Rotations = 123456;
             c.BillingDay = 3;
         },
         " 9999.9 m3"},
    };
    for (const TCase &c : cases) {
        TTavikLumeConfig wanted = old;
        c.edit(wanted);
        const int before = SentUserData(*sim).size();
        try {
            TModuleProtocol(*form).WriteModuleConfig(m, 0, wanted, old);
            // Reached only if the write did not throw.
            ADD_FAILURE() << "written";
        } catch (const EQuillonActionException &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.largest))) << e.Message().toStdString();
        }
        // Compared for each case, so even an open frame sent before the refusal would show up
        // here.
        EXPECT_EQ(SentUserData(*sim).size(), before) << "nothing sent";
    }
    const TTavikLumeConfig after = ReadModuleConfig(*form, m, 0);
    EXPECT_EQ(after.Rotations, 98765u);
    EXPECT_EQ(after.Digits, 8);
}

// The largest register a module holds (nine digits of 1000 l) is read back
// whole by both generations: from the standard telegram, and from the readout.
TEST_F(ModuleBus, LargestRegisterIsReadBackWhole)
{
    // The two extra modules sit at their type plus 10, which keeps them clear of the standard ones
    // on the same bus.
    StartWith(Modules() << ModuleMeter(15, 25, 72, 7, R"("rotations":999999999,"litres_per_rotation":1000,"digits":9)")
                        << ModuleMeter(16, 26, 73, 6, R"("rotations":999999999,"litres_per_rotation":1000,"digits":9)"));
    for (const uint8_t type : {15, 16}) {
        TMeter m = ModuleAt(type, uint8_t(type + 10));
        const TTavikLumeConfig c = ReadModuleConfig(*form, m, 0);
        // At 1000 l per rotation the register in m3 equals the number of rotations. A double holds
        // 999999999 exactly, so an exact comparison is in order.
        EXPECT_EQ(c.RegisterValue, 999999999.0) << int(type);
        EXPECT_EQ(c.Rotations, 999999999u) << int(type);
    }
}

struct TConfigureCase {
    // Serves as the address too, as in the standard scenario.
    int type;
    uint32_t password;
    std::function<void(TTavikLumeConfig &)> edit;
};

TEST_F(ModuleBus, ConfigureEachTypeThenAReadoutShowsTheChange)
{
    StartWith(Modules());
    // Where a case sets the count, it sets Rotations and RegisterValue together, and they have to
    // agree with the module's litres per rotation: 2000000 at 10 l is 20000 m3, 123 at 100 l is
    // 12.3 m3 and 777000 at 1 l is 777 m3. The readout is compared with RegisterValue, so a
    // mismatch here would fail the test.
    const TConfigureCase cases[] = {
        {15, 0x12345678, [](TTavikLumeConfig &c) { c.Rotations = 2000000; c.RegisterValue = 20000; c.PulseValueIndex = 5; c.ErrorMask = 0x0401; }},
        {16, 0, [](TTavikLumeConfig &c) { c.Rotations = 123; c.RegisterValue = 12.3; c.KeyDay = 1; c.KeyMonth = 4; c.TelegramSelection = 0x11; }},
        {18, 0, [](TTavikLumeConfig &c) { c.Rotations = 777000; c.RegisterValue = 777; c.BreakFlowRot = 1234; c.LeakParam = 33; }},
        {19, 0, [](TTavikLumeConfig &c) { c.Medium = 6; c.LeakPeriod = 99; c.TelegramSelection = 0; c.ClearRotations = true; c.Rotations = 0; c.RegisterValue = 0; }},
    };
    for (const TConfigureCase &k : cases) {
        TMeter m = ModuleAt(uint8_t(k.type), uint8_t(k.type), k.password);
        TScriptedDialogs dialogs;
        dialogs.Edit = k.edit;
        const TConfigureOutcome outcome = ConfigureModule(*form, m, dialogs);
        EXPECT_EQ(outcome.Result, TConfigureResult::Done) << k.type << " " << outcome.Differences.join("; ").toStdString();
        // An independent check: the value comes from an ordinary readout, not from the
        // configuration read that ConfigureModule makes itself. Old records are cleared first so
        // that none can pass for a new one.
        form->ReadoutMeter(m, TSndNke::Skip, TReadLog::Silent, -1, TClearFirst::Clear);
        // No case expects a negative register, so a readout without a volume record fails.
        // Starting from 0 would hide that for type 19, whose register is cleared to 0.
        double volume = -1;
        for (const TCounterResult &r : m.Readout)
            if (r.Quantity == 2)
                volume = r.Value;
        // The tolerance is half a litre, less than the smallest step of one litre these modules
        // count in.
        EXPECT_NEAR(volume, outcome.Wanted.RegisterValue, 0.0005) << k.type;
    }
    // One message for each of the four cases; the list is not cleared between them.
    EXPECT_EQ(interaction.Informations.count(QStringLiteral("Command executed successfully.")), 4);
}

TEST_F(ModuleBus, WrongPasswordIsReportedAsADifferenceNeverAsSuccess)
{
    StartWith(Modules());
    // The module's password is 12345678, so it will not accept the write opened with this one.
    TMeter m = ModuleAt(15, 15, 0x11111111);
    TScriptedDialogs dialogs;
    dialogs.Edit = [](TTavikLumeConfig &c) { c.BillingDay = 20; };
    const TConfigureOutcome outcome = ConfigureModule(*form, m, dialogs);
    EXPECT_EQ(outcome.Result, TConfigureResult::Differs);
    EXPECT_EQ(outcome.Differences, QStringList{"BillingDay: wanted 20, read 15"});
    // No answer is scripted, and the question then counts as answered with No, so there is no
    // second attempt.
    ASSERT_EQ(interaction.Questions.size(), 1);
    EXPECT_TRUE(interaction.Questions[0].contains(QStringLiteral("Please check the operator password.")));
    EXPECT_TRUE(interaction.Informations.isEmpty());
    EXPECT_EQ(dialogs.Edits, 1) << "No ends the command";
    EXPECT_TRUE(interaction.Questions[0].contains(QStringLiteral("Use always the following password")))
        << "the stored password is named as the likely cause";
    const QStringList log = Log();
    // contains() on a string list compares whole entries, so this looks for the exact success
    // line.
    EXPECT_FALSE(log.contains(QStringLiteral("Command executed successfully."))) << log.join('\n').toStdString();
    EXPECT_GT(LogIndex(QStringLiteral("BillingDay: wanted 20, read 15")), LogIndex(QStringLiteral("Writing billing day...")));
}

// A stored password the module does not take: the write is acknowledged and
// ignored, so the read-back decides. No success line may come before it or
// at all; the retry asks for the password, reopens the dialog with what the
// technician wanted, and the right password then takes, with the success
// line after the read-back that shows it.
TEST_F(ModuleBus, StoredPasswordTheModuleIgnoresRetryAsksForThePasswordAndKeepsTheEntries)
{
    StartWith(Modules());
    TMeter m = ModuleAt(15, 15, 0x11111111);
    TScriptedDialogs dialogs;
    dialogs.Password = 0x12345678;
    // The reference to dialogs lets the function read the running count. In the second dialog it
    // changes nothing, but the dialog still counts as confirmed, so what is written then is
    // exactly the record the retry opened with.
    dialogs.Edit = [&dialogs](TTavikLumeConfig &c) {
        // The technician's entries, made in the first dialog only.
        if (dialogs.Edits == 1) {
            c.BillingDay = 20;
            c.ErrorMask = 0x0401;
        }
    };
    // A single Yes, for the one retry question; the second attempt succeeds and asks nothing more.
    interaction.Answers = {TAskAnswer::Yes};
    const TConfigureOutcome outcome = ConfigureModule(*form, m, dialogs);

    ASSERT_EQ(outcome.Result, TConfigureResult::Done) << outcome.Differences.join("; ").toStdString();
    ASSERT_EQ(interaction.Questions.size(), 1);
    const QString question = interaction.Questions[0];
    EXPECT_TRUE(question.contains(QStringLiteral("Use always the following password"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("Please check the operator password."))) << question.toStdString();
    EXPECT_EQ(dialogs.PasswordQuestions, 1) << "the stored option gives the first, the retry asks";
    ASSERT_EQ(dialogs.Opened.size(), 2);
    EXPECT_EQ(dialogs.Opened[0].BillingDay, 15) << "the first dialog shows what the module holds";
    EXPECT_EQ(dialogs.Opened[1].BillingDay, 20) << "the retry shows what the technician wanted";
    EXPECT_EQ(dialogs.Opened[1].ErrorMask, 0x0401);

    // Both writes went out, the first opened with the stored password, the
    // second with the one given in the retry.
    const QVector<QByteArray> data = SentUserData(*sim);
    // 0x14 is the wanted billing day 20. Two such frames show that the retry wrote the setting
    // again and did not just reopen with another password.
    EXPECT_EQ(data.count(Hex("51 0F 02 1F 20 BA 14")), 2);
    EXPECT_TRUE(data.contains(Hex("51 0F 02 1F 20 20 11 11 11 11")));
    EXPECT_TRUE(data.contains(Hex("51 0F 02 1F 20 20 78 56 34 12")));

    // The log: the difference and the failure after the first write, no
    // success line until the read-back of the second write, then one.
    const QStringList log = Log();
    const QString success = QStringLiteral("Command executed successfully.");
    const QString billing = QStringLiteral("Writing billing day...");
    const int firstWrite = LogIndex(billing);
    // The search starts one line further on, or it would find the first write again.
    const int secondWrite = LogIndex(billing, firstWrite + 1);
    ASSERT_GE(firstWrite, 0);
    ASSERT_GT(secondWrite, firstWrite) << log.join('\n').toStdString();
    const int difference = LogIndex(QStringLiteral("BillingDay: wanted 20, read 15"));
    EXPECT_GT(difference, firstWrite);
    EXPECT_LT(difference, secondWrite);
    // The slice runs from the difference up to the second write, so the failure must be reported
    // between the two attempts and not merely somewhere in the log.
    EXPECT_TRUE(log.mid(difference, secondWrite - difference).join('\n').contains(QStringLiteral("Error during configuration.")));
    EXPECT_EQ(log.count(success), 1) << log.join('\n').toStdString();
    // Searched from the end because each attempt reads the register, and only the reading after
    // the second write confirms the values.
    const int readBack = log.lastIndexOf(QStringLiteral("Reading register value..."));
    EXPECT_GT(readBack, secondWrite);
    EXPECT_GT(LogIndex(success), readBack) << "the success line follows the read-back";
    EXPECT_EQ(interaction.Informations, QStringList{success});

    // The module holds the technician's values.
    const TTavikLumeConfig now = ReadModuleConfig(*form, m, 0x12345678);
    // Read anew from the module, so these values do not depend on what the command reported.
    EXPECT_EQ(now.BillingDay, 20);
    EXPECT_EQ(now.ErrorMask, 0x0401);
}

// A password typed in the dialog is not blamed on the stored option, and a
// retry given up at the password ends as a difference, never as a success.
TEST_F(ModuleBus, TypedWrongPasswordRetryCancelledAtThePasswordStaysAFailure)
{
    StartWith(Modules());
    TMeter m = ModuleAt(18, 18);
    // Option 1 makes the command ask for the password instead of using a stored one.
    m.CommParams.OperatorPasswordOption = 1;
    // The first question gets a wrong password (the module's is 0), the
    // retry's is cancelled.
    struct TCancelSecond : TScriptedDialogs {
        std::optional<uint32_t> AskPassword(const TMeter &meter) override
        {
            // The base class counts the question first, so PasswordQuestions is already 1 when the
            // first answer is given and 2 on the retry, which gets the cancel.
            const auto p = TScriptedDialogs::AskPassword(meter);
            return PasswordQuestions == 1 ? p : std::nullopt;
        }
    } cancelling;
    cancelling.Password = 0x00000001;
    cancelling.Edit = [](TTavikLumeConfig &c) { c.BreakTime = 44; };
    interaction.Answers = {TAskAnswer::Yes};
    const TConfigureOutcome outcome = ConfigureModule(*form, m, cancelling);
    EXPECT_EQ(outcome.Result, TConfigureResult::Differs);
    // The difference found by the first attempt is what the command still returns after the retry
    // was given up.
    EXPECT_EQ(outcome.Differences, QStringList{"BreakTime: wanted 44, read 5"});
    EXPECT_EQ(cancelling.PasswordQuestions, 2);
    EXPECT_EQ(cancelling.Edits, 1) << "no dialog without a password";
    ASSERT_EQ(interaction.Questions.size(), 1);
    EXPECT_FALSE(interaction.Questions[0].contains(QStringLiteral("Use always the following password")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Command executed successfully.")));
    EXPECT_TRUE(interaction.Informations.isEmpty());
}

TEST_F(ModuleBus, CancelledPasswordSendsNothing)
{
    StartWith(Modules());
    TMeter m = ModuleAt(15, 15);
    m.CommParams.OperatorPasswordOption = 1;
    // No password is scripted, so the first question is cancelled.
    TScriptedDialogs dialogs;
    EXPECT_EQ(ConfigureModule(*form, m, dialogs).Result, TConfigureResult::Cancelled);
    // Looks at all received frames, not only those with user data, so not even a short frame may
    // have gone out.
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}

TEST_F(ModuleBus, ModuleSilentAfterTheOpenStillGetsTheCloseAndTheFailureIsReported)
{
    StartWith(Modules(QStringLiteral(R"(,"fault":"silent_after_open")")));
    TMeter m = ModuleAt(15, 15, 0x12345678);
    TScriptedDialogs dialogs;
    dialogs.Edit = [](TTavikLumeConfig &c) { c.BillingDay = 20; };
    // A module that stops answering ends in a communication exception, unlike a wrong password,
    // which is returned as a result with differences.
    EXPECT_THROW(ConfigureModule(*form, m, dialogs), EComException);
    // The close has to be sent on the way out of the failure too, although the module gives no
    // answer to it.
    EXPECT_TRUE(SentUserData(*sim).contains(Hex("51 0F 02 1F 20 A5"))) << "the close was attempted";
    EXPECT_TRUE(interaction.Informations.isEmpty());
}

TEST_F(ModuleBus, TelegramSelectionAndFixedDateOfTheFirstGeneration)
{
    StartWith(Modules());
    TMeter m = ModuleAt(18, 18);
    TModuleProtocol protocol(*form);
    EXPECT_EQ(protocol.ReadModuleTelegramSelection(m), 1);
    protocol.WriteModuleTelegramSelection(m, 7);
    // Read back from the module, so the new selection is known to have been taken and not just
    // acknowledged.
    EXPECT_EQ(protocol.ReadModuleTelegramSelection(m), 7);
    EXPECT_TRUE(SentUserData(*sim).contains(Hex("50 90")));
    TMeter tl = ModuleAt(15, 15, 0x12345678);
    const QDate date = protocol.ReadModuleFixedDate(tl, 0x12345678);
    // The scenario gives the fixed date as "24.12", without a year, so only day and month are
    // compared.
    EXPECT_EQ(date.day(), 24);
    EXPECT_EQ(date.month(), 12);
    TMeter gen2 = ModuleAt(16, 16);
    TScriptedDialogs dialogs;
    try {
        RunModuleTelegramSelection(*form, gen2, dialogs);
        // Reached only if type 16 was let through.
        ADD_FAILURE() << "type 16 is refused";
    } catch (const EQuillonActionException &e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Please use the following command : Device configuration")));
    }
}

TEST_F(ModuleBus, TavikAndQuenbyImages)
{
    StartWith(Modules());
    TMeter tavik = ModuleAt(13, 13);
    TScriptedDialogs dialogs;
    dialogs.EditTavik = [](TTavikConfiguration &c, uint8_t &) {
        c.Consumption = 100.5;
        c.Mode = QStringLiteral("B4");
        c.DValue = 10;
        // The -1 is read back as 0 below, and ConfigureTavik does not treat that as a failed
        // write.
        c.BackwardBuffer = -1;
    };
    ASSERT_TRUE(ConfigureTavik(*form, tavik, dialogs).has_value());
    uint8_t medium = 0;
    const TTavikConfiguration read = TTavikProtocol(*form).ReadTavikConfiguration(tavik, TWithMedium::No, &medium);
    EXPECT_EQ(read.Consumption, 100.5);
    EXPECT_EQ(read.Mode, QStringLiteral("B4"));
    EXPECT_EQ(read.DValue, 10.0f);
    EXPECT_EQ(read.BackwardBuffer, 0);

    TMeter quenby = ModuleAt(14, 14);
    // Here the medium is requested too, and it replaces the 0 that the variable started with.
    const TTavikConfiguration q = TTavikProtocol(*form).ReadTavikConfiguration(quenby, TWithMedium::Yes, &medium);
    EXPECT_EQ(q.Consumption, 87.654);
    EXPECT_EQ(medium, 22);
    // Replaces the first script; the same dialogs object now answers for the other module, this
    // time with a new medium as well.
    dialogs.EditTavik = [](TTavikConfiguration &c, uint8_t &m) {
        c.Consumption = 5;
        c.Mode = QStringLiteral("B1");
        c.DValue = 1;
        m = 6;
    };
    ASSERT_TRUE(ConfigureTavik(*form, quenby, dialogs).has_value());
    // The medium is checked through a normal readout, which fills in the secondary address as well
    // as the records.
    form->ReadoutMeter(quenby, TSndNke::Skip, TReadLog::Silent, -1, TClearFirst::Clear);
    EXPECT_EQ(quenby.SecondaryAddress.Medium, 6);
    // first() needs an element, so an empty readout has to stop the test here.
    ASSERT_FALSE(quenby.Readout.isEmpty());
    EXPECT_EQ(quenby.Readout.first().Value, 5.0);
}

// The Tavik's settings are read back after the write: a module that
// acknowledges its memory writes and drops them fails with the fields named
// and without a success line; one that takes them succeeds after the read.
TEST_F(ModuleBus, TavikWriteIsReadBackAndComparedBeforeSuccess)
{
    StartWith(Modules());
    const QString success = QStringLiteral("Command executed successfully.");
    TScriptedDialogs dialogs;
    dialogs.EditTavik = [](TTavikConfiguration &c, uint8_t &) {
        c.Consumption = 100.5;
        c.Mode = QStringLiteral("B4");
        c.DValue = 10;
    };
    // Address 23 is the type 13 that acknowledges writes and keeps its old values: 12.345, B3 and
    // 2.5.
    TMeter dropping = ModuleAt(13, 23);
    try {
        // Unlike ConfigureModule, which returns the differences in its outcome, this command
        // throws and puts them in the message.
        ConfigureTavik(*form, dropping, dialogs);
        ADD_FAILURE() << "a write the module dropped is no success";
    } catch (const EQuillonActionException &e) {
        const std::string message = e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error during configuration."))) << message;
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Consumption: wanted 100.5, read 12.345"))) << message;
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Mode: wanted B4, read B3"))) << message;
        EXPECT_TRUE(e.Message().contains(QStringLiteral("DValue: wanted 10, read 2.5"))) << message;
    }
    QStringList log = Log();
    EXPECT_FALSE(log.contains(success)) << log.join('\n').toStdString();
    EXPECT_GT(LogIndex(QStringLiteral("Mode: wanted B4, read B3")), LogIndex(QStringLiteral("Writing Tavik settings...")));
    EXPECT_TRUE(interaction.Informations.isEmpty());

    // The first run's lines would otherwise be found by the searches below and spoil the count of
    // success lines.
    ClearLog();
    TMeter taking = ModuleAt(13, 13);
    ASSERT_TRUE(ConfigureTavik(*form, taking, dialogs).has_value());
    log = Log();
    const int written = LogIndex(QStringLiteral("Writing Tavik settings..."));
    // Searched from the write onward, so a reading made before it cannot pass for the read-back.
    const int readBack = LogIndex(QStringLiteral("Reading Tavik settings..."), written);
    ASSERT_GT(readBack, written) << log.join('\n').toStdString();
    EXPECT_EQ(log.count(success), 1);
    EXPECT_GT(LogIndex(success), readBack);
    // The list was still empty after the failed run, so this single entry belongs to the second
    // one.
    EXPECT_EQ(interaction.Informations, QStringList{success});
}

// --- quillon-cli device config

class CliModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":2},"meters":[%1]})").arg(Modules().join(','));
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
        // The program is given the slave side of this pseudo-terminal as its port, so it has to
        // exist before Cli() is called.
        sim->StartPty();
    }
    void TearDown() override { sim->Stop(); }

    // Adds the connection options to a private copy of the arguments. The caller owns the process
    // object and reads exit code and output from it afterwards.
    QProcess *Cli(QStringList args, QProcess &p)
    {
        // Baud rate and wakeup match the scenario and ModuleAt; the reaction time is short because
        // the simulator answers after 2 ms.
        args << QStringLiteral("--port") << sim->SlavePath() << QStringLiteral("--first-reaction")
             << QStringLiteral("150") << QStringLiteral("--timeout-scale") << QStringLiteral("1")
             << QStringLiteral("--baud") << QStringLiteral("9600") << QStringLiteral("--no-wakeup");
        RunCli(args, m_dir, p);
        return &p;
    }
    QString File(const QByteArray &content) { return WriteConfigFile(m_dir, content); }

    std::unique_ptr<TSimulator> sim;
    QTemporaryDir m_dir;
};

TEST_F(CliModules, ReadEditApplyAndReadBack)
{
    QProcess read;
    Cli({"device", "config", "--type", "15", "--address", "15", "--password", "12345678", "--json", "--debug"}, read);
    // The streamed text is evaluated only when the assertion fails, so on success the error output
    // is still unread for the next line.
    ASSERT_EQ(read.exitCode(), 0) << read.readAllStandardError().constData();
    const QByteArray err = read.readAllStandardError();
    EXPECT_FALSE(err.contains("78|56|34|12")) << "no password in the frame log";
    QJsonObject doc = QJsonDocument::fromJson(read.readAllStandardOutput()).object();
    EXPECT_EQ(doc[QStringLiteral("command")].toInt(), 21);
    QJsonObject result = doc[QStringLiteral("result")].toObject();
    EXPECT_EQ(result[QStringLiteral("Rotations")].toInt(), 1234567);
    // The whole document is searched, so the password may not appear under any key, the log
    // included.
    EXPECT_FALSE(QJsonDocument(doc).toJson().contains("12345678")) << "the password is no part of the JSON";

    // The whole document, edited, goes back.
    result[QStringLiteral("BillingDay")] = 3;
    // Rotations in the same document still says 1234567, so the two no longer agree. The edited
    // register is the one that counts: the readout below shows 5000.5 m3, which is 500050
    // rotations of 10 l.
    result[QStringLiteral("RegisterValue")] = 5000.5;
    // Qt's JSON objects are values: result is a copy, and the edits reach the document only by
    // being put back.
    doc[QStringLiteral("result")] = result;
    QProcess apply;
    Cli({"device", "config", "--type", "15", "--address", "15", "--password", "12345678", "--apply",
         File(QJsonDocument(doc).toJson())}, apply);
    ASSERT_EQ(apply.exitCode(), 0) << apply.readAllStandardError().constData();

    QProcess readout;
    Cli({"read", "--type", "15", "--address", "15", "--json"}, readout);
    ASSERT_EQ(readout.exitCode(), 0);
    const QJsonArray records = QJsonDocument::fromJson(readout.readAllStandardOutput()).object()[QStringLiteral("records")].toArray();
    ASSERT_FALSE(records.isEmpty());
    // The value comes from a plain readout in a third process, so it can only have come from the
    // module.
    EXPECT_EQ(records[0].toObject()[QStringLiteral("value")].toDouble(), 5000.5);
}

TEST_F(CliModules, BadFileRefusedBeforeAnythingIsSent)
{
    // The module at 16 has eight digits of 100 l: 100000000 m3 would be 10^9
    // rotations, one digit too many.
    for (const auto &[file, field] : std::initializer_list<std::pair<const char *, const char *>>{
             {R"({"BillingDay":40})", "\"BillingDay\""},
             {R"({"RegisterValue":100000000})", "\"RegisterValue\""},
             {R"({"Rotations":4294967295})", "\"Rotations\""}}) {
        // Each of these files is valid JSON with one value out of range: a day 40, or a count with
        // more than the eight digits the module has. The error must name the field at fault.
        QProcess p;
        Cli({"device", "config", "--type", "16", "--address", "16", "--apply", File(file)}, p);
        // Exit code 2 means the input was refused; a write that the module did not take ends with
        // 1.
        EXPECT_EQ(p.exitCode(), 2) << file;
        EXPECT_TRUE(p.readAllStandardError().contains(field)) << file;
    }
    // Only frames that write or open begin with this prefix. Reading the module is allowed, as its
    // digits and litres per rotation are needed to judge the register.
    for (const QByteArray &d : SentUserData(*sim))
        EXPECT_FALSE(d.startsWith(Hex("51 0F 02 1F"))) << "nothing written";
    QProcess q;
    Cli({"device", "config", "--type", "16", "--address", "16", "--apply", File("not json")}, q);
    EXPECT_EQ(q.exitCode(), 2);
}

TEST_F(CliModules, WrongPasswordFailsWithTheFieldsThatDiffer)
{
    QProcess p;
    // The password 1 is well formed but not the module's, so the file is accepted and the failure
    // shows only in the read-back.
    Cli({"device", "config", "--type", "15", "--address", "15", "--password", "1", "--apply", File(R"({"BillingDay":4})")}, p);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("BillingDay: wanted 4, read 15"));
}

// The JSON log of a write the module ignored holds the difference and no
// success line, and a password given with --password is not blamed on the
// stored option.
TEST_F(CliModules, WrongPasswordLogsNoSuccessLine)
{
    QProcess p;
    Cli({"device", "config", "--type", "15", "--address", "15", "--password", "1", "--json", "--apply",
         File(R"({"BillingDay":4})")}, p);
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    // With --json the result goes to standard output, while standard error is still checked for
    // the hint about the stored password.
    EXPECT_FALSE(err.contains("Use always the following password")) << err.constData();
    const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // The default is true, so a document without "ok" fails the test instead of passing for a
    // reported failure.
    EXPECT_FALSE(doc[QStringLiteral("ok")].toBool(true));
    QStringList log;
    for (const QJsonValue &v : doc[QStringLiteral("log")].toArray())
        log << v.toString();
    // Shows that the log was really captured; an empty one would satisfy the check that follows.
    ASSERT_TRUE(log.contains(QStringLiteral("BillingDay: wanted 4, read 15"))) << log.join('\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Command executed successfully."))) << log.join('\n').toStdString();
}

TEST_F(CliModules, TavikWriteTheModuleDroppedFailsWithTheDifferences)
{
    QProcess p;
    // The file is valid, so the command gets as far as writing and fails with 1, not with the 2 of
    // a refused file.
    Cli({"device", "config", "--type", "13", "--address", "23", "--apply", File(R"({"Consumption":100.5})")}, p);
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.contains("Consumption: wanted 100.5, read 12.345")) << err.constData();
    EXPECT_FALSE(err.contains("Command executed successfully.")) << err.constData();
}

// The text output shows the configuration in the dialog's captions and
// units, not the record's field names (those are for --json).
TEST_F(CliModules, TavikConfigurationReadsAsTheDialogShowsIt)
{
    QProcess p;
    Cli({"device", "config", "--type", "13", "--address", "23"}, p);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Consumption (m3): 12.345"))) << out.toStdString();
    // The line break ties the caption to the start of a line, so a longer caption ending in "Mode"
    // does not match.
    EXPECT_TRUE(out.contains(QStringLiteral("\nMode: B"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("D-Value (l/imp): "))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral(" = "))) << out.toStdString();
}
