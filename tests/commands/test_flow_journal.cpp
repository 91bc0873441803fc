// The change journal as the command flows fill it, against the simulated
// bus: one entry per change with its outcome, the values before and after,
// the meter's identity, and never a password.

#include "commands_test_support.h"
#include "unanswered_dialogs.h"

#include "commands/un_command_flows.h"
#include "commands/un_flow_journal.h"
#include "commands/un_set_commands.h"

#include <QTemporaryDir>

using namespace ops;

namespace {

// Must be the same for the simulated meters and for the TMeter objects built in MeterAt, which
// both take it from here.
constexpr int kBaud = 9600;

class TJournalDialogs : public TUnansweredCommandDialogs {
public:
    std::optional<int> Address;
    std::optional<int> AskPrimaryAddress(const TMeter &, int) override { return Address; }
};

class TJournalModuleDialogs : public TUnansweredModuleDialogs {
public:
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &) override { return PasswordChange; }
    std::optional<TModulePasswordChange> PasswordChange;
};

class FlowJournal : public TBusTest {
protected:
    void SetUp() override
    {
        TBusTest::SetUp();
        // Meters answer at addresses 4 and 15 and nowhere else. The test of a failed change relies
        // on address 30 staying silent.
        Start(Scenario({QStringLiteral(R"({"type":3,"address":4,"id":"44444444","manufacturer":"QXA","version":96,)"
                                       R"("medium":4,"baud":%1,"telegrams":[%2]})")
                            .arg(kBaud)
                            .arg(Telegram(1)),
                        QStringLiteral(R"({"type":15,"address":15,"id":"20260015","manufacturer":"QXA","version":72,)"
                                       R"("medium":7,"baud":%1,"device":{"module":{"password":"12345678"}}})")
                            .arg(kBaud)}));
    }
    TMeter MeterAt(uint8_t type, uint8_t address)
    {
        TMeter m(type);
        m.CommParams.Baud = kBaud;
        m.CommParams.UseWakeup = false;
        m.Address = address;
        return m;
    }
    // Runs the flow; an error ends it as in the window (the box), so the
    // test goes on with the journal.
    void Run(TMeter &m, int number)
    {
        TCommandFlowContext context{*form, dialogs, modules, [](const TMeter &) { return TReadAdvice::Ignore; },
                                    [](TMeter &) {}, [](int, const QString &) {}};
        // The context holds just a pointer. The recorder is a member of the fixture, so it
        // outlives the flow and gathers the entries of several runs in one journal.
        context.Journal = &recorder;
        // Errors of the program's own type are swallowed here, because the tests judge the outcome
        // by the journal entry. An exception of another type still fails the test.
        try {
            RunSetCommandFlow(context, m, number);
        } catch (const EQuillonException &) {
        }
    }
    TJournalEntry Last()
    {
        const auto all = journal.Query();
        // back() on an empty list is undefined, so an empty journal gives a default entry and the
        // checks on it decide.
        return all.empty() ? TJournalEntry{} : all.back();
    }

    // The order of these three matters. Members are built from top to bottom, so the folder exists
    // before the journal file is opened in it, and the recorder gets a finished journal. They are
    // destroyed in reverse, so the journal goes before its folder is removed.
    QTemporaryDir dir;
    TJournal journal{dir.filePath(QStringLiteral("journal.sqlite"))};
    TFlowJournal recorder{journal, MakeJournalSession(QStringLiteral("cli"), QStringLiteral("COM3"),
                                                      QStringLiteral("Anna Berg"))};
    TJournalDialogs dialogs;
    TJournalModuleDialogs modules;
};

}  // namespace

TEST_F(FlowJournal, EachWayAChangeEndsIsRecordedWithItsValues)
{
    TMeter m = MeterAt(3, 4);

    struct Step {
        const char *name;
        std::optional<int> answer;
        TJournalOutcome outcome;
        int addressAfter;
        const char *newValue;
    };
    // The confirmed change has to come last: it moves the meter to 9, while the two before leave
    // it at 4, which is why AddressBefore is 4 in each step. 251 is refused because primary
    // addresses end at 250.
    const Step steps[] = {
        {"cancelled at the dialog", std::nullopt, TJournalOutcome::Cancelled, 4, ""},
        {"refused before sending", 251, TJournalOutcome::Refused, 4, "251"},
        {"confirmed by reading it back at the new address", 9, TJournalOutcome::Confirmed, 9, "9"},
    };
    size_t count = 0;
    for (const Step &step : steps) {
        dialogs.Address = step.answer;
        Run(m, 1);
        const auto all = journal.Query();
        // Each run must add exactly one entry, a cancelled or refused one too. The count goes up
        // inside the check and is used again after the loop.
        ASSERT_EQ(all.size(), ++count) << step.name;
        const TJournalEntry &e = all.back();
        EXPECT_EQ(e.Outcome, step.outcome) << step.name;
        EXPECT_EQ(e.Command, 1) << step.name;
        EXPECT_EQ(e.AddressBefore, 4) << step.name;
        EXPECT_EQ(e.AddressAfter, step.addressAfter) << step.name;
        EXPECT_EQ(e.NewValue, QString::fromLatin1(step.newValue)) << step.name;
        // The meter is known by its ID once it has answered.
        if (step.outcome == TJournalOutcome::Confirmed) {
            EXPECT_TRUE(e.SecondaryAddress.startsWith(QStringLiteral("44444444"))) << e.SecondaryAddress.toStdString();
        }
        EXPECT_EQ(e.MeterType, 3);
        EXPECT_EQ(e.Technician, QStringLiteral("Anna Berg"));
        EXPECT_EQ(e.Port, QStringLiteral("COM3"));
        EXPECT_EQ(e.Source, QStringLiteral("cli"));
        EXPECT_FALSE(e.Host.isEmpty());
    }
    EXPECT_EQ(Last().OldValue, QStringLiteral("4"));

    // Nothing changed, nothing recorded.
    dialogs.Address = 9;
    // The meter has been at 9 since the last step, so this is an unchanged address. The journal
    // stays at its size, unlike after a cancel, which is recorded.
    Run(m, 1);
    EXPECT_EQ(journal.Query().size(), count);

    // A meter that does not answer: the change failed.
    TMeter silent = MeterAt(3, 30);
    dialogs.Address = 31;
    Run(silent, 1);
    ASSERT_EQ(journal.Query().size(), count + 1);
    EXPECT_EQ(Last().Outcome, TJournalOutcome::Failed);
    EXPECT_EQ(Last().AddressBefore, 30);
    EXPECT_FALSE(Last().Message.isEmpty());
}

TEST_F(FlowJournal, AModulePasswordIsAcknowledgedOnlyAndNeverRecorded)
{
    TMeter m = MeterAt(15, 15);
    modules.PasswordChange = TModulePasswordChange{0x12345678, 0xCAFEBABE};
    Run(m, 17);
    const auto all = journal.Query();
    ASSERT_EQ(all.size(), 1u);
    // Acknowledged and not Confirmed: the module accepted the frames, but its password cannot be
    // read back for comparison.
    EXPECT_EQ(all.front().Outcome, TJournalOutcome::Acknowledged);
    const QJsonObject json = JournalEntryToJson(all.front());
    for (auto it = json.begin(); it != json.end(); ++it) {
        // Upper case makes the search independent of how hexadecimal letters were written.
        const QString text = it.value().toVariant().toString().toUpper();
        // Both passwords are looked for in two spellings, as entered and in the byte order of the
        // wire, so 12345678 also as 78563412. A recorded frame would thus give them away as well.
        for (const char *secret : {"12345678", "CAFEBABE", "78563412", "BEBAFECA"})
            EXPECT_FALSE(text.contains(QLatin1String(secret))) << it.key().toStdString() << ": " << text.toStdString();
    }
}
