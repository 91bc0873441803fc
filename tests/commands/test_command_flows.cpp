// The command flows of the standard set-commands with scripted dialogs
// against the simulated bus: the edge cases that catch real faults (an
// unchanged or cancelled value sends nothing, the presets, the refusals
// before anything is sent, the report and the confirmation after a write).

#include "commands_test_support.h"

#include "commands/un_command_flows.h"
#include "meters/Unit_BrennUtils.h"

using namespace ops;

namespace {

constexpr int kBaud = 9600;


// Answers from a script; records the presets the flows offered.
class TScriptedCommandDialogs : public TCommandDialogs {
public:
    std::optional<int> Address;
    std::optional<uint32_t> Integer;
    std::optional<int> Averaging;
    std::optional<QDate> Date;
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
    std::optional<TDateTimeAnswer> AskDateTime(const TMeter &, const QDateTime &, bool) override { return {}; }
    std::optional<int> AskAveragingDuration(const TMeter &, int preset, int maximum, bool dayAsZero) override
    {
        AveragingPreset = preset;
        AveragingMaximum = maximum;
        DayAsZero = dayAsZero;
        return Averaging;
    }
    std::optional<QDate> AskDate(const QString &, const QDate &) override { return Date; }
    std::optional<bool> AskBusCredit(bool) override { return {}; }
    std::optional<bool> AskCollisionDetection(bool) override { return {}; }
    std::optional<uint32_t> AskNewPassword() override { return {}; }
    std::optional<int> AskBatteryType(int) override { return {}; }
    std::optional<TSimulatedTemperaturesAnswer> AskSimulatedTemperatures(const TSimulatedTemperaturesAnswer &) override
    {
        return {};
    }
    std::optional<TFlowThresholdAnswer> AskFlowThreshold(double, int) override { return {}; }
    std::optional<int> AskReadoutTelegrams(const TMeter &, int) override { return {}; }
};

class TNoModuleDialogs : public TModuleDialogs {
public:
    std::optional<uint32_t> AskPassword(const TMeter &) override { return {}; }
    bool EditModuleConfig(const TMeter &, TTavikLumeConfig &) override { return false; }
    bool EditTavikConfig(const TMeter &, TTavikConfiguration &, uint8_t &) override { return false; }
    std::optional<int> ChooseTelegramSelection(const TMeter &, int preset) override { return preset; }
};


class CommandFlows : public TBusTest {
protected:
    void SetUp() override
    {
        TBusTest::SetUp();
        Start(Scenario({Meter(4, QStringLiteral("44444444"), kBaud, QStringLiteral(R"("type":3)"))}));
    }
    TMeter MeterAt(uint8_t type, uint8_t address)
    {
        TMeter m(type);
        m.CommParams.Baud = kBaud;
        m.CommParams.UseWakeup = false;
        m.Address = address;
        return m;
    }
    void Run(TMeter &m, int number)
    {
        TCommandFlowContext context{*form, dialogs, modules,
                                    [this](const TMeter &) {
                                        ++readingAsked;
                                        return TReadAdvice::Ignore;
                                    },
                                    [](TMeter &) {},
                                    [this](int code, const QString &text) { reports << qMakePair(code, text); }};
        RunSetCommandFlow(context, m, number);
    }

    TScriptedCommandDialogs dialogs;
    TNoModuleDialogs modules;
    int readingAsked = 0;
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
    EXPECT_TRUE(LongFrames(*sim).isEmpty());
    EXPECT_EQ(interaction.Informations,
              QStringList{QStringLiteral("You have not changed the address. No action will be taken.")});
}

TEST_F(CommandFlows, NewAddressIsWrittenReportedAndConfirmedAfterTheMeterAnsweredThere)
{
    TMeter m = MeterAt(3, 4);
    dialogs.Address = 9;
    Run(m, 1);
    EXPECT_EQ(LongFrames(*sim), QVector<QByteArray>{BuildSndUD(4, 0x51, Hex("01 7A 09"))});
    EXPECT_EQ(m.Address, 9);
    EXPECT_EQ(reports, (QList<QPair<int, QString>>{{1, QStringLiteral("9")}}));
    EXPECT_EQ(interaction.Informations, QStringList{kReadAgain});
    EXPECT_EQ(ShortA(ReceivedFrames(*sim).last()), 9) << "the readout at the new address came last";
}

TEST_F(CommandFlows, CancelledDialogSendsNothing)
{
    TMeter m = MeterAt(3, 4);
    Run(m, 1);
    Run(m, 3);
    Run(m, 4);
    Run(m, 7);
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
    EXPECT_TRUE(interaction.Informations.isEmpty());
}

TEST_F(CommandFlows, MeterIdOfAMeterNeverReadStartsAt12345678AndMustBeDecimalDigits)
{
    TMeter m = MeterAt(3, 4);
    Run(m, 3);
    EXPECT_EQ(dialogs.IntegerPreset, 0x12345678u);
    EXPECT_EQ(readingAsked, 1) << "a meter never read: reading recommended";
    dialogs.Integer = 0x1234ABCD;
    EXPECT_THROW(Run(m, 3), EQuillonActionException);
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
    dialogs.Integer = 0x87654321;
    Run(m, 3);
    EXPECT_EQ(LongFrames(*sim), QVector<QByteArray>{BuildSndUD(4, 0x51, Hex("0C 79 21 43 65 87"))});
    EXPECT_EQ(reports, (QList<QPair<int, QString>>{{3, QString::number(0x87654321u)}}));
}

TEST_F(CommandFlows, AveragingOfADayIsSentAsZeroForType3)
{
    TMeter m = MeterAt(3, 4);
    dialogs.Averaging = 0;  // what the dialog gives for "One day (1440 min)" when asked for it
    Run(m, 7);
    EXPECT_TRUE(dialogs.DayAsZero);
    EXPECT_EQ(dialogs.AveragingMaximum, 1440);
    EXPECT_EQ(dialogs.AveragingPreset, 15);
    EXPECT_EQ(LongFrames(*sim), QVector<QByteArray>{BuildSndUD(4, 0x51, Hex("0F 1F 00 65 09 02 C2 81 00"))});
}

TEST_F(CommandFlows, StorageDateOnAModuleWithoutItNamesTheDeviceConfiguration)
{
    TMeter m = MeterAt(16, 16);
    try {
        Run(m, 12);
        FAIL() << "refused";
    } catch (const EQuillonActionException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Command is not supported for this firmware version. Please use the "
                                              "following command : Device configuration"));
    }
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}

TEST_F(CommandFlows, CommandsOfOtherTypesAreRefusedBeforeAnythingIsSent)
{
    TMeter m = MeterAt(3, 4);
    for (int number : {16, 17, 29, 34, 35})
        EXPECT_THROW(Run(m, number), EQuillonActionException) << number;
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}
