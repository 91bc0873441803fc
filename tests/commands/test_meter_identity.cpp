// The meter a command changes or reads is the one the technician chose, and
// a write counts as done only when the meter shows it: the identity check
// before the first write, the address that is in use, the read-back that
// decides the outcome (also when the acknowledge came late or not at all).

#include "commands_test_support.h"
#include "unanswered_dialogs.h"

#include "commands/un_command_flows.h"
#include "devices/fw2/un_fw2_history_flows.h"
#include "devices/modules/un_module_command.h"
#include "meters/Unit_BrennUtils.h"

using namespace ops;

namespace {

constexpr int kBaud = 9600;

// Answers from a script.
class TIdentityDialogs : public TUnansweredCommandDialogs {
public:
    std::optional<int> Address;
    std::optional<uint32_t> Integer;
    std::optional<TDateTimeAnswer> DateTime;
    std::optional<QDate> Date;

    std::optional<int> AskPrimaryAddress(const TMeter &, int) override { return Address; }
    std::optional<uint32_t> AskInteger(const QString &, const QString &, TIntegerBase, uint32_t) override
    {
        return Integer;
    }
    std::optional<TDateTimeAnswer> AskDateTime(const TMeter &, const QDateTime &, bool) override { return DateTime; }
    int Averaging = 15;
    std::optional<int> AskAveragingDuration(const TMeter &, int, int, bool) override { return Averaging; }
    std::optional<QDate> AskDate(const QString &, const QDate &) override { return Date; }
};

// A first-generation meter of type 6 (maker code A, version 1, heat) with a
// clock, its customer location and its volume.
QString Type6Meter(int address, const QString &id, const QString &extra = {})
{
    return QStringLiteral(R"({"type":6,"address":%1,"id":"%2","manufacturer":"QXA","version":1,"medium":4,)"
                          R"("baud":%3,%4"telegrams":[{"records":[{"dib":"04","vib":"13","value":1234},)"
                          R"({"dib":"04","vib":"6D","value":"2026-12-18T10:00"},)"
                          R"({"dib":"0C","vib":"FD10","value":11}]}]})")
        .arg(address)
        .arg(id)
        .arg(kBaud)
        .arg(extra.isEmpty() ? QString() : extra + QLatin1Char(','));
}

class MeterIdentity : public TBusTest {
protected:
    void SetUp() override
    {
        TBusTest::SetUp();
        Start(Scenario(Meters()));
    }
    virtual QStringList Meters() const
    {
        return {Type6Meter(4, QStringLiteral("44444444")), Type6Meter(9, QStringLiteral("99999999")),
                ops::Fw2Meter(5, 5, 16, QStringLiteral(R"("telegram_type":1)"),
                              QStringLiteral(R"({"records":[{"dib":"04","vib":"06","value":44614}]})"))};
    }
    TMeter MeterAt(uint8_t type, uint8_t address)
    {
        TMeter m(type);
        m.CommParams.Baud = kBaud;
        m.CommParams.UseWakeup = false;
        m.CommParams.UseSND_NKE = false;
        m.Address = address;
        m.LastAddress = address;
        return m;
    }
    TFlowOutcome Run(TMeter &m, int number)
    {
        TCommandFlowContext context{*form, dialogs, modules, [](const TMeter &) { return TReadAdvice::Ignore; },
                                    [](TMeter &) {}, [this](int code, const QString &text) { reports << qMakePair(code, text); },
                                    holder, force};
        return RunSetCommandFlow(context, m, number);
    }
    // The message of the failure of a flow; empty when it did not fail.
    QString Failure(TMeter &m, int number)
    {
        try {
            Run(m, number);
        } catch (const EQuillonException &e) {
            return e.Message();
        }
        return {};
    }
    bool SentAnyWrite() { return !LongFrames(*sim).isEmpty(); }

    TIdentityDialogs dialogs;
    TUnansweredModuleDialogs modules;
    std::function<QString(int)> holder;
    bool force = false;
    QList<QPair<int, QString>> reports;
};

}  // namespace

TEST_F(MeterIdentity, AMeterOfAnotherTypeAtTheAddressIsRefusedBeforeAnyWrite)
{
    dialogs.Address = 30;
    dialogs.Integer = 12345678;
    dialogs.Date = QDate(2027, 1, 1);
    dialogs.DateTime = TDateTimeAnswer{QDateTime(QDate(2027, 1, 1), QTime(12, 0)), 0};
    for (int number : {1, 3, 4, 6, 7}) {
        TMeter m = MeterAt(1, 4);  // a type-1 meter chosen where a type-6 meter answers
        const QString failure = Failure(m, number);
        EXPECT_TRUE(failure.startsWith(QStringLiteral("The meter at address 4 is not the one chosen:"))) << number << ": "
                                                                                                         << failure.toStdString();
        EXPECT_TRUE(failure.contains(QStringLiteral("ID 44444444"))) << failure.toStdString();
    }
    EXPECT_FALSE(SentAnyWrite());
}

TEST_F(MeterIdentity, AKnownIdentityMustAnswerAndATemplateIsBoundToWhatAnswered)
{
    TMeter other = MeterAt(6, 4);
    other.SecondaryAddress.Id = 0x11111111;  // read before at this address; now another meter is there
    dialogs.Integer = 4242;
    EXPECT_TRUE(Failure(other, 4).contains(QStringLiteral("ID 11111111 was expected, ")));
    EXPECT_FALSE(SentAnyWrite());

    TMeter wildcard = MeterAt(6, 4);
    wildcard.SecondaryAddress.Id = 0x4444FFFF;  // F digits match any
    EXPECT_EQ(Run(wildcard, 4), TFlowOutcome::Done);
    EXPECT_EQ(wildcard.SecondaryAddress.Id, 0x44444444u) << "bound to the meter that answered";

    TMeter unknown = MeterAt(0, 9);  // no type chosen: it is taken from the meter
    EXPECT_EQ(Run(unknown, 4), TFlowOutcome::Done);
    EXPECT_EQ(unknown.MeterType, 6);
    EXPECT_EQ(unknown.SecondaryAddress.Id, 0x99999999u);
}

TEST_F(MeterIdentity, HistoryOfAnotherTypeIsNeverReadAsData)
{
    // Type 1 chosen where a second-generation meter answers: its memory is not read.
    THistoryCommands history(*form);
    TMeter m = MeterAt(1, 5);
    EXPECT_THROW(history.ReadDailyConsumption(m), EQuillonActionException);
    EXPECT_TRUE(m.DailyConsumption.Values.isEmpty());
    EXPECT_FALSE(SentAnyWrite()) << "no memory request went out";
    // And a second-generation type at a first-generation meter's address.
    TMeter fw2 = MeterAt(5, 4);
    EXPECT_THROW(history.ReadDailyConsumption(fw2), EQuillonActionException);
    EXPECT_FALSE(SentAnyWrite());
}

TEST_F(MeterIdentity, ADeviceConfigurationOfAnotherTypeIsNeverReadOrWritten)
{
    for (uint8_t type : {13, 15, 16}) {
        TMeter m = MeterAt(type, 4);
        m.CommParams.OperatorPasswordOption = 0;
        try {
            RunDeviceConfiguration(*form, m, modules);
            ADD_FAILURE() << "type " << int(type) << " refused";
        } catch (const EQuillonActionException &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The meter at address 4 is not the one chosen:")))
                << e.Message().toStdString();
        }
    }
    EXPECT_FALSE(SentAnyWrite()) << "no module was opened, read or written";
}

TEST_F(MeterIdentity, AnAddressInUseIsRefusedUnlessForced)
{
    // The caller's list holds a meter there: refused before the line is asked.
    holder = [](int address) { return address == 3 ? QStringLiteral("Type X, ID 33333333") : QString(); };
    TMeter m = MeterAt(6, 4);
    dialogs.Address = 3;
    EXPECT_EQ(Failure(m, 1), QStringLiteral("Address 3 is in use by Type X, ID 33333333."));
    EXPECT_FALSE(SentAnyWrite());

    // A meter answers there on the line: refused, the probe seen by the bus.
    dialogs.Address = 9;
    const QString failure = Failure(m, 1);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Address 9 is in use by "))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("ID 99999999"))) << failure.toStdString();
    EXPECT_FALSE(SentAnyWrite());
    bool probed = false;
    for (const QByteArray &f : ReceivedFrames(*sim))
        probed = probed || (ShortA(f) == 9 && (ShortC(f) & 0xCF) == 0x4B);
    EXPECT_TRUE(probed) << "the new address was asked before the write";
    EXPECT_EQ(m.Address, 4);

    // A free address is written and read back there.
    dialogs.Address = 12;
    EXPECT_EQ(Run(m, 1), TFlowOutcome::Done);
    EXPECT_EQ(m.Address, 12);
    EXPECT_EQ(LongFrames(*sim), QVector<QByteArray>{BuildSndUD(4, 0x51, Hex("01 7A 0C"))});

    // --force writes although the list names a holder.
    holder = [](int) { return QStringLiteral("Type X"); };
    force = true;
    dialogs.Address = 13;
    EXPECT_EQ(Run(m, 1), TFlowOutcome::Done);
    EXPECT_EQ(m.Address, 13);
}

TEST_F(MeterIdentity, DatesTheMeterCannotHoldAreRefusedBeforeTheWrite)
{
    for (const QDate &date : {QDate(2127, 1, 1), QDate(2000, 6, 1), QDate(1999, 12, 31), QDate(2200, 1, 1)}) {
        TMeter m = MeterAt(6, 4);
        dialogs.DateTime = TDateTimeAnswer{QDateTime(date, QTime(12, 0)), 0};
        EXPECT_TRUE(Failure(m, 6).startsWith(QStringLiteral("A meter's date holds the years 2001 to 2099 only")))
            << date.toString(Qt::ISODate).toStdString();
    }
    EXPECT_FALSE(SentAnyWrite());
}

TEST_F(MeterIdentity, TheReadBackDecides)
{
    // The location and the clock are written and shown by the next readout.
    TMeter m = MeterAt(6, 4);
    dialogs.Integer = 4242;
    EXPECT_EQ(Run(m, 4), TFlowOutcome::Done);
    const QDateTime when(QDate(2027, 3, 4), QTime(5, 6));
    dialogs.DateTime = TDateTimeAnswer{when, 0};
    EXPECT_EQ(Run(m, 6), TFlowOutcome::Done);
    TMeter read = MeterAt(6, 4);
    form->ReadoutMeter(read, TSndNke::Skip, TReadLog::Silent, -1, TClearFirst::Clear);
    read.LastReadTime = 1;
    ASSERT_EQ(read.Readout.size(), 3);
    EXPECT_EQ(read.Readout.at(2).ValueText, QStringLiteral("4242"));
    EXPECT_LE(std::abs(SerialToDateTime(read.Readout.at(1).ValueText.toDouble()).secsTo(when)), 120);
    const QStringList log = Log();
    EXPECT_EQ(log.count(QStringLiteral("Command executed successfully.")), 2);
    EXPECT_GT(log.lastIndexOf(QStringLiteral("Command executed successfully.")),
              log.lastIndexOf(QStringLiteral("Reading the meter back...")))
        << "the success line follows the read-back";
}

namespace {

// The meter at 4 acknowledges 2.6 s late; nothing answers at 2.
class LateAcknowledges : public MeterIdentity {
protected:
    QStringList Meters() const override
    {
        return {Type6Meter(4, QStringLiteral("44444444"),
                           QStringLiteral(R"("faults":{"answers":"acks","late_rate":1,"late_ms":2600})"))};
    }
};

}  // namespace

TEST_F(LateAcknowledges, AChangeTheMeterTookIsASuccessAndALateAckConfirmsNothing)
{
    TMeter m = MeterAt(6, 4);
    dialogs.Integer = 4242;
    EXPECT_EQ(Run(m, 4), TFlowOutcome::Done) << "the readout shows the location although its acknowledge came late"
                                              << Log().join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(Log().indexOf(QStringLiteral("The acknowledge did not come, but the meter shows the new value.")), 0);

    // Right after, a write to an address where no meter is: the late E5h of
    // the write above arrives in its place, but nothing there is identified.
    TMeter absent = MeterAt(6, 2);
    EXPECT_THROW(Run(absent, 4), EComException);
    EXPECT_EQ(LongFrames(*sim).size(), 1) << "only the write to the meter at 4";
}

namespace {

// Every answer of the meter at 4 may come late (the bus's late answers).
class LateAnswers : public MeterIdentity {
protected:
    QStringList Meters() const override
    {
        return {Type6Meter(4, QStringLiteral("44444444"),
                           QStringLiteral(R"("faults":{"answers":"all","late_rate":0.4,"late_ms":1500})"))};
    }
    // Whether the meter accepted a write of this customer location (BCD, least significant byte first).
    bool MeterTookLocation(int location)
    {
        QByteArray bcd = QByteArray::fromHex(QByteArray::number(location).rightJustified(8, '0'));
        std::reverse(bcd.begin(), bcd.end());
        for (const QByteArray &w : sim->MeterState(0).Writes)
            if (w.contains(Hex("0C FD 10") + bcd))
                return true;
        return false;
    }
};

}  // namespace

// Whatever the late answers do, a write is reported done only when the meter
// took it and failed only when it did not ("not confirmed" claims neither).
TEST_F(LateAnswers, EveryOutcomeAgreesWithWhatTheMeterTook)
{
    int decided = 0;
    for (int i = 0; i < 8; ++i) {
        const int location = 5000 + i;
        TMeter m = MeterAt(6, 4);
        dialogs.Integer = uint32_t(location);
        std::optional<TFlowOutcome> outcome;
        try {
            outcome = Run(m, 4);
        } catch (const EQuillonException &) {
        }
        const bool took = MeterTookLocation(location);
        if (outcome == TFlowOutcome::Done) {
            EXPECT_TRUE(took) << "run " << i << " reported done for a write the meter did not take";
        }
        if (!outcome) {
            EXPECT_FALSE(took) << "run " << i << " failed although the meter took the write";
        }
        decided += outcome != TFlowOutcome::Unconfirmed ? 1 : 0;
    }
    EXPECT_GT(decided, 0) << "the read-backs decided some of the runs";
}

namespace {

// A meter that reports its averaging duration in hours (VIF 72h).
class AveragingInHours : public MeterIdentity {
protected:
    QStringList Meters() const override
    {
        return {QStringLiteral(R"({"type":6,"address":4,"id":"44444444","manufacturer":"QXA","version":1,"medium":4,)"
                               R"("baud":%1,"telegrams":[{"records":[{"dib":"04","vib":"13","value":1234},)"
                               R"({"dib":"01","vib":"72","value":2}]}]})")
                    .arg(kBaud)};
    }
};

}  // namespace

// The read-back compares minutes with minutes, whatever unit the record shows.
TEST_F(AveragingInHours, TheReadBackCountsInTheRecordsUnit)
{
    TMeter m = MeterAt(6, 4);
    dialogs.Averaging = 60;
    EXPECT_EQ(Run(m, 7), TFlowOutcome::Done);
    EXPECT_GE(Log().indexOf(QStringLiteral("Reading the meter back...")), 0);
    TMeter read = MeterAt(6, 4);
    form->ReadoutMeter(read, TSndNke::Skip, TReadLog::Silent, -1, TClearFirst::Clear);
    ASSERT_EQ(read.Readout.size(), 2);
    EXPECT_EQ(read.Readout.at(1).ValueText, QStringLiteral("1")) << "one hour";
}
