// The flows of the second-generation device settings with scripted dialogs
// against the simulated bus: what each reads as the value in force, the
// bytes it writes, the read-back that decides success, and the refusals
// and cancels that send nothing.

#include "commands_test_support.h"
#include "unanswered_dialogs.h"

#include "commands/un_command_flows.h"
#include "commands/un_command_table.h"
#include "operations/un_commands.h"

#include <QFile>
#include <QTemporaryDir>

using namespace ops;

namespace {

// Given to the TMeter in MeterAt. The first-generation meters below write 9600 out in their
// descriptions, so a new value has to be carried over there.
constexpr int kBaud = 9600;

// Answers from a script; records what the flows offered.
class TScriptedFw2Dialogs : public TFw2SettingsDialogs {
public:
    std::optional<TFw2Cooling> Cooling;
    std::optional<double> Factor;
    // What the flow offered as the value in force, kept apart from the answer. An empty value
    // means that the dialog was not opened since the last reset.
    std::optional<TFw2Cooling> CoolingShown;
    std::optional<double> FactorShown;

    std::optional<bool> LcdOption;
    // Functions instead of fixed answers, because the reply is usually the offered value with one
    // part changed. One that is not set counts as a cancel.
    std::function<std::optional<QByteArray>(const QByteArray &)> Mask;
    std::function<bool(TFw2Config &)> Words;
    std::function<std::optional<TPulseInputs>(const TPulseInputs &)> Inputs;
    std::function<bool(TMeter &)> Output;

    std::optional<bool> AskLcdOption(bool) override { return LcdOption; }
    std::optional<QByteArray> EditLcdPositions(const QByteArray &mask, int) override
    {
        return Mask ? Mask(mask) : std::nullopt;
    }
    // Hands over the configuration inside the meter itself, so the script edits it in place. The
    // result says just whether the user agreed, and after a false the flow has to undo the edits.
    bool EditDisplayFlags(TMeter &meter) override { return Words && Words(meter.Fw2Config); }
    std::optional<TFw2Cooling> AskCooling(const TMeter &, const TFw2Cooling &current) override
    {
        CoolingShown = current;
        return Cooling;
    }
    std::optional<double> AskCorrectionFactor(const TMeter &, double current) override
    {
        FactorShown = current;
        return Factor;
    }
    std::optional<TPulseInputs> EditPulseInputs(const TMeter &, const TPulseInputs &inputs) override
    {
        return Inputs ? Inputs(inputs) : std::nullopt;
    }
    // Gets the whole meter and not just its configuration, because setting up the pulse output
    // also needs the scale factor.
    bool EditPulseOutput(TMeter &meter) override { return Output && Output(meter); }
    std::function<std::optional<TTariffChoice>(const TTariffChoice &)> Tariff;
    std::optional<TTariffChoice> AskTariff(const TMeter &, const TTariffChoice &start, bool) override
    {
        return Tariff ? Tariff(start) : std::nullopt;
    }
};

QString Fw2(int type, int address, int version, const QString &fw2)
{
    return ops::Fw2Meter(type, address, version, fw2,
                         QStringLiteral(R"({"records":[{"dib":"04","vib":"06","value":44614}]})"));
}

class Fw2SettingFlows : public TBusTest {
protected:
    void SetUp() override
    {
        TBusTest::SetUp();
        Start(Scenario({
            // Type 2 with configuration blocks (version 13), seal open.
            Fw2(2, 2, 13, QStringLiteral(R"("cooling":{"inlet":24.5,"difference":-3.5},"correction_factor":0.95,"seal_open":true)")),
            // Type 2 read from memory (version 11), seal closed.
            Fw2(2, 21, 11, QStringLiteral(R"("cooling":{"inlet":18,"difference":-2},"correction_factor":1.1)")),
            // Type 7 read from memory, seal open.
            Fw2(7, 7, 9, QStringLiteral(R"("cooling":{"inlet":20,"difference":-5},"correction_factor":0.9,"seal_open":true)")),
            // Type 4 build 520, read from memory, with an input on the bus.
            Fw2(4, 4, 14,
                QStringLiteral(R"("compiler_version":520,"pulse_inputs":[{"id":"11112222","address":17,"medium":7},{}])")),
            // A first-generation meter showing the minimum items.
            QStringLiteral(R"({"type":3,"address":30,"id":"30303030","manufacturer":"QXA","version":96,"medium":4,)"
                           R"("baud":9600,"telegrams":[{"records":[{"dib":"04","vib":"06","value":1}]}],)"
                           R"("device":{"lcd_option":"minimum"}})"),
        }));
    }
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
        TCommandFlowContext context{*form, dialogs, modules, [](const TMeter &) { return TReadAdvice::Ignore; },
                                    [](TMeter &) {}, [](int, const QString &) {}};
        // The second-generation dialogs are not part of the positional list above and have to be
        // attached separately.
        context.Fw2Dialogs = &fw2;
        return RunSetCommandFlow(context, m, number);
    }
    // The FW2 commands (20h and a code) the meter at address received.
    QVector<QByteArray> Commands(int address) const
    {
        QVector<QByteArray> out;
        // Byte 5 of a long frame is the address, and the cast keeps addresses above 127 from
        // turning negative where char is signed. The payload starts at 11, after seven frame bytes
        // and the four compared here. Taking 13 off the size also drops the checksum and stop
        // byte, so a frame of 22 bytes gives 9.
        for (const QByteArray &f : LongFrames(*sim))
            if (uint8_t(f.at(5)) == address && f.mid(7, 4) == Hex("0F 01 1F 20"))
                out << f.mid(11, f.size() - 13);
        return out;
    }
    QVector<QByteArray> RamWrites(int address) const
    {
        QVector<QByteArray> out;
        // The same cut as in Commands. The fourth data byte tells the two apart: 00 marks a write
        // to memory, 20 a command.
        for (const QByteArray &f : LongFrames(*sim))
            if (uint8_t(f.at(5)) == address && f.mid(7, 4) == Hex("0F 01 1F 00"))
                out << f.mid(11, f.size() - 13);
        return out;
    }
    QString Failure(TMeter &m, int number)
    {
        // Turns the error into its text so that a test can compare it in one line. The marker for
        // a run without an error lets a test that cares just about the refusal check for
        // inequality.
        try {
            Run(m, number);
        } catch (const EQuillonException &e) {
            return e.Message();
        }
        return QStringLiteral("no failure");
    }

    TUnansweredCommandDialogs dialogs;
    TUnansweredModuleDialogs modules;
    TScriptedFw2Dialogs fw2;
};

const QString kReadAgain = QStringLiteral(
    "Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes "
    "were made please read the meter again.");
// Used for changes that show on the meter itself: the display settings and the correction factor.
// The other settings advise a new readout or say just that the command succeeded.
const QString kCheckDisplay = QStringLiteral(
    "Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes "
    "were made please check the display of the meter.");

}  // namespace

TEST(CommandTable, EveryCommandThePanelShowsHasItsFlowAndNoOther)
{
    // Comparing the two truth values checks both directions for each row: a row marked Built must
    // have a flow, and a row not marked so must have none.
    for (const TCommandInfo &row : CommandCatalogue())
        EXPECT_EQ(row.Flow == TFlowState::Built, HasCommandFlow(row.Number)) << "command " << row.Number;
    EXPECT_EQ(CommandRoute(0), TCommandRoute::Readout);
    EXPECT_EQ(CommandRoute(21), TCommandRoute::DeviceConfiguration);
    EXPECT_EQ(CommandRoute(30), TCommandRoute::History);
    for (int number : {10, 18, 19, 20, 33})
        EXPECT_EQ(CommandRoute(number), TCommandRoute::SetCommand) << number;
}

TEST(CommandTable, PanelShowsExactlyTheTypesListOfTheSecondGeneration)
{
    TCommandCatalogue catalogue;
    TMeter ardentia(2);
    catalogue.UpdateForMeter(&ardentia);
    // Everything type 2 lists.
    EXPECT_EQ(catalogue.VisibleCommands(),
              (QVector<int>{0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 28, 29, 30, 33, 42}));
    TMeter brisca(5);
    // The same catalogue is updated a second time, so the update must replace the visible set and
    // not add to it. Commands 7, 11, 16, 18, 29 and 33 have to disappear and 35 has to appear.
    catalogue.UpdateForMeter(&brisca);
    EXPECT_EQ(catalogue.VisibleCommands(), (QVector<int>{0, 1, 3, 4, 6, 8, 9, 10, 12, 13, 15, 17, 19, 28, 30, 35, 42}));
}

TEST_F(Fw2SettingFlows, CoolingShowsTheLimitsInForceWritesThemAndReadsThemBack)
{
    struct TCase {
        uint8_t type, address;
        TFw2Cooling shown;
        const char *why;
    };
    // The meters differ in where the limits are read from, but the write is the same command for
    // the three. The limits shown differ too, so a value left over from the previous case would
    // not pass.
    const TCase cases[] = {
        {2, 2, {24.5, -3.5}, "from the configuration blocks"},
        {2, 21, {18, -2}, "from memory"},
        {7, 7, {20, -5}, "type 7 from memory"},
    };
    for (const TCase &c : cases) {
        TMeter m = MeterAt(c.type, c.address);
        fw2.Cooling = TFw2Cooling{26.25, -4};
        // The box texts add up over the runs and are compared below with a list of one, so they
        // are cleared for each case.
        interaction.Informations.clear();
        EXPECT_EQ(Run(m, 18), TFlowOutcome::Done) << c.why;
        ASSERT_TRUE(fw2.CoolingShown) << c.why;
        EXPECT_DOUBLE_EQ(fw2.CoolingShown->InletLimit, c.shown.InletLimit) << c.why;
        EXPECT_DOUBLE_EQ(fw2.CoolingShown->DifferenceLimit, c.shown.DifferenceLimit) << c.why;
        // 26.25 = 41 D2 00 00, -4 = C0 80 00 00 as singles, least significant byte first.
        EXPECT_EQ(Commands(c.address), QVector<QByteArray>{Hex("3A 00 00 D2 41 00 00 80 C0")}) << c.why;
        EXPECT_EQ(interaction.Informations, QStringList{kReadAgain}) << c.why;
    }
}

TEST_F(Fw2SettingFlows, CoolingCancelledOrNotANumberSendsNothing)
{
    TMeter m = MeterAt(2, 2);
    fw2.Cooling.reset();
    EXPECT_EQ(Run(m, 18), TFlowOutcome::Cancelled);
    // Not a number has to be refused before it is encoded, because a single can hold it and it
    // would otherwise go out like a normal limit.
    fw2.Cooling = TFw2Cooling{std::nan(""), -1};
    EXPECT_NE(Failure(m, 18), QStringLiteral("no failure"));
    // A difference above zero is refused. The limits accepted in these tests are negative, such as
    // -3.5 or -4.
    fw2.Cooling = TFw2Cooling{20, 1};
    EXPECT_TRUE(Failure(m, 18).contains(QStringLiteral("temperature difference")));
    EXPECT_TRUE(Commands(2).isEmpty());
}

TEST_F(Fw2SettingFlows, CorrectionFactorByConfigurationOrByMemoryWithItsFinishingCommand)
{
    // A configured meter takes command 20 ED.
    TMeter configured = MeterAt(2, 2);
    fw2.Factor = 1.25;
    EXPECT_EQ(Run(configured, 33), TFlowOutcome::Done);
    ASSERT_TRUE(fw2.FactorShown);
    // 0.95 has no exact single, and widened to double it would be about 0.949999988, too far off
    // for this check. The flow has to offer the decimal value the user knows.
    EXPECT_DOUBLE_EQ(*fw2.FactorShown, 0.95);
    // 1.25 as a single is 3FA00000h, sent low byte first after the command byte ED.
    EXPECT_EQ(Commands(2), QVector<QByteArray>{Hex("ED 00 00 A0 3F")});
    EXPECT_EQ(interaction.Informations.last(), kCheckDisplay);
    EXPECT_DOUBLE_EQ(configured.Fw2Config.f_mixture_coef, 1.25);

    // A meter read from memory: a RAM write at 1024h, then 20 E8 5A.
    TMeter memory = MeterAt(7, 7);
    // Emptied so that the check below sees the factor of this meter and not the 0.95 offered for
    // the one before.
    fw2.FactorShown.reset();
    fw2.Factor = 0.75;
    EXPECT_EQ(Run(memory, 33), TFlowOutcome::Done);
    EXPECT_DOUBLE_EQ(*fw2.FactorShown, 0.9);
    // Address 1024h low byte first (24 10), then the number of bytes (04), then 0.75 as a single,
    // 3F400000h, again low byte first.
    EXPECT_EQ(RamWrites(7), QVector<QByteArray>{Hex("24 10 04 00 00 40 3F")});
    EXPECT_EQ(Commands(7), QVector<QByteArray>{Hex("E8 5A")});
}

TEST_F(Fw2SettingFlows, CorrectionFactorRefusalsSendNothing)
{
    struct TCase {
        uint8_t type, address;
        double factor;
        const char *message;
    };
    // The first factor is within the range, so the closed seal alone causes that refusal. The
    // other two go to a meter with an open seal and lie just outside each end of the range.
    const TCase cases[] = {
        {2, 21, 1.0, "Meter is not opened for programming (seal closed)."},
        {2, 2, 1.55, "The correction factor must range from 0.5 to 1.5: 1.55 cannot be written."},
        {2, 2, 0.45, "The correction factor must range from 0.5 to 1.5: 0.45 cannot be written."},
    };
    for (const TCase &c : cases) {
        TMeter m = MeterAt(c.type, c.address);
        fw2.Factor = c.factor;
        EXPECT_EQ(Failure(m, 33), QString::fromLatin1(c.message));
        // Both ways of writing are checked, since one meter would take the factor as a command and
        // another as a write to memory.
        EXPECT_TRUE(Commands(c.address).isEmpty()) << c.message;
        EXPECT_TRUE(RamWrites(c.address).isEmpty()) << c.message;
    }
    TMeter m = MeterAt(2, 2);
    fw2.Factor.reset();
    EXPECT_EQ(Run(m, 33), TFlowOutcome::Cancelled);
    EXPECT_TRUE(Commands(2).isEmpty());
}

TEST_F(Fw2SettingFlows, LcdOptionOfTheFirstGenerationIsWrittenToMemoryAndReadBack)
{
    TMeter m = MeterAt(3, 30);
    fw2.LcdOption = true;
    EXPECT_EQ(Run(m, 10), TFlowOutcome::Done);
    EXPECT_TRUE(LongFrames(*sim).contains(BuildSndUD(30, 0x51, Hex("0F 1F 00 65 09 02 27 00"))));
    EXPECT_EQ(interaction.Informations, QStringList{kCheckDisplay});
    fw2.LcdOption.reset();
    // The simulator keeps the frames of the first run, so the cancel is judged by the count
    // staying the same and not by an empty list.
    const qsizetype frames = LongFrames(*sim).size();
    EXPECT_EQ(Run(m, 10), TFlowOutcome::Cancelled);
    EXPECT_EQ(LongFrames(*sim).size(), frames) << "a cancelled choice sends nothing";
}

TEST_F(Fw2SettingFlows, LcdMaskOfAMeterReadFromMemory)
{
    TMeter m = MeterAt(7, 7);
    QByteArray shown;
    QByteArray wanted;
    // The flow calls this during Run, so the mask offered and the one returned are kept in
    // variables of the test for the checks that follow.
    fw2.Mask = [&](const QByteArray &mask) -> std::optional<QByteArray> {
        shown = mask;
        wanted = mask;
        // Position 11 lies in byte 1 (11 / 8) at bit 3 (11 mod 8), hence the mask 08. The 12 bytes
        // hold 96 positions.
        wanted[1] = char(uint8_t(wanted[1]) & ~0x08);  // position 11, "Volume Flow", off
        return wanted;
    };
    EXPECT_EQ(Run(m, 10), TFlowOutcome::Done);
    EXPECT_EQ(shown.size(), 12);
    // The command byte 2A is followed by the full mask, so positions the user did not touch are
    // written back as they were read.
    EXPECT_EQ(Commands(7), QVector<QByteArray>{QByteArray("\x2A", 1) + wanted});
    EXPECT_EQ(interaction.Informations, QStringList{kCheckDisplay});
}

TEST_F(Fw2SettingFlows, DisplayWordsOfAConfiguredMeterAreReadBackFromItsBlock)
{
    TMeter m = MeterAt(2, 2);
    fw2.Words = [](TFw2Config &c) {
        // Flipping the bit instead of setting it makes a real change whatever the meter had
        // before.
        c.u32_disp_flag_1 ^= 1u << 10;  // level 0, "Volume Flow"
        return true;
    };
    EXPECT_EQ(Run(m, 10), TFlowOutcome::Done);
    const QVector<QByteArray> commands = Commands(2);
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.first().left(1), Hex("2B"));
    // One command byte and 24 bytes of display words: the whole set is written, although a single
    // bit changed.
    EXPECT_EQ(commands.first().size(), 25);
    // A cancelled dialog leaves the words as read and sends nothing.
    const uint32_t before = m.Fw2Config.u32_disp_flag_1;
    // The words are spoiled on purpose before the cancel. The dialog works on the meter's own
    // configuration, so the flow must put the earlier values back.
    fw2.Words = [](TFw2Config &c) {
        c.u32_disp_flag_1 = 0;
        return false;
    };
    EXPECT_EQ(Run(m, 10), TFlowOutcome::Cancelled);
    EXPECT_EQ(m.Fw2Config.u32_disp_flag_1, before);
    EXPECT_EQ(Commands(2).size(), 1);
}

TEST_F(Fw2SettingFlows, PulseInputsAreWrittenInOrderAndReadBack)
{
    TMeter m = MeterAt(4, 4);
    TPulseInputs shown;
    fw2.Inputs = [&](const TPulseInputs &in) -> std::optional<TPulseInputs> {
        shown = in;
        TPulseInputs out = in;
        // An ID of 0 takes the input off the bus. Its address 17 is left as it was and is still
        // written.
        out[0].Id = 0;  // off the bus
        out[1].Id = 12345678;
        out[1].BusAddress = 18;
        return out;
    };
    EXPECT_EQ(Run(m, 19), TFlowOutcome::Done);
    EXPECT_EQ(shown[0].Id, 11112222u);
    EXPECT_EQ(shown[0].BusAddress, 17);
    EXPECT_FALSE(shown[0].Update);
    // Both IDs go first (7C, 7D), then both bus addresses (7A, 7B). IDs are ordinary numbers here
    // and become packed digits on the wire: 12345678 goes out as 78 56 34 12, and the addresses 17
    // and 18 as 11h and 12h.
    EXPECT_EQ(Commands(4), (QVector<QByteArray>{Hex("7C 00 00 00 00"), Hex("7D 78 56 34 12"), Hex("7A 11"),
                                                Hex("7B 12")}));
    EXPECT_EQ(interaction.Informations, QStringList{QStringLiteral("Command executed successfully.")});

    // Out of range: refused before anything is sent.
    fw2.Inputs = [](const TPulseInputs &in) -> std::optional<TPulseInputs> {
        TPulseInputs out = in;
        // One above the highest primary address, 250. The IDs are unchanged and valid, yet they
        // must not be sent either, so the inputs are checked as a whole before the first write.
        out[0].BusAddress = 251;
        return out;
    };
    EXPECT_NE(Failure(m, 19), QStringLiteral("no failure"));
    // Still the four commands of the first run.
    EXPECT_EQ(Commands(4).size(), 4);
}

TEST_F(Fw2SettingFlows, PulseOutputNeedsTheConfigurationAndIsReadBackFromIt)
{
    TMeter memory = MeterAt(7, 7);
    // The script would agree, so the refusal must come from the flow, which finds no configuration
    // blocks on a meter read from memory.
    fw2.Output = [](TMeter &) { return true; };
    EXPECT_EQ(Failure(memory, 20), QStringLiteral("Command is not supported for this firmware version."));

    TMeter m = MeterAt(2, 2);
    fw2.Output = [](TMeter &meter) {
        // ApplyPulseOutput edits the configuration and returns a text that is empty on success.
        // Turning that into a bool makes a rejected setting count as a cancel.
        return ApplyPulseOutput(meter.Fw2Config, TPulseOutputKind::Fzv65, 10, meter.ScaleFactor).isEmpty();
    };
    EXPECT_EQ(Run(m, 20), TFlowOutcome::Done);
    const QVector<QByteArray> commands = Commands(2);
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands.at(0).left(1), Hex("65"));
    // The type byte 22h in the second command must also be in the meter's configuration after the
    // flow.
    EXPECT_EQ(commands.at(1).left(2), Hex("6A 22"));
    EXPECT_EQ(m.Fw2Config.u8_FZV_regimp_typ, 0x22);
}

TEST_F(Fw2SettingFlows, OtherTypesAreRefusedBeforeAnythingIsSent)
{
    TMeter first = MeterAt(3, 30);
    for (int number : {18, 19, 20, 33})
        EXPECT_EQ(Failure(first, number), QStringLiteral("Command is not supported for this meter type.")) << number;
    // No simulated meter has address 15 here, so the refusal cannot depend on an answer.
    TMeter module = MeterAt(15, 15);
    EXPECT_EQ(Failure(module, 10), QStringLiteral("Command is not supported for this meter type."));
    EXPECT_TRUE(LongFrames(*sim).isEmpty());
}

// ---------------------------------------------------------------------------
// "Set tariff parameters"

namespace {

QString TariffMeter(int type, int address, int version, const char *part, const QString &fields)
{
    // The address is padded to four digits to give an eight-digit ID, 20260003 for address 3. The
    // part name and its fields are filled in by one call, so a percent sign in the fields would
    // not be taken for a placeholder.
    return QStringLiteral(R"({"type":%1,"address":%2,"id":"2026%3","manufacturer":"QXA","version":%4,"medium":4,)"
                          R"("baud":9600,"telegrams":[{"records":[{"dib":"04","vib":"06","value":44614}]}],)"
                          R"("device":{"%5":{%6}}})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version)
        .arg(QLatin1String(part), fields);
}

class TariffFlow : public Fw2SettingFlows {
protected:
    void SetUp() override
    {
        // Calls the setup of TBusTest directly and skips the one of Fw2SettingFlows, which would
        // start the bus with its own meters.
        TBusTest::SetUp();
        ASSERT_TRUE(m_protocols.isValid());
        // The meter at 6 is the exchanged one: after one read it gives fabrication number 2000
        // instead of 1000. The meter at 3 starts with setup 132, which is 84h, and a raw threshold
        // of 2500.
        Start(Scenario({
            TariffMeter(3, 3, 96, "tariff", QStringLiteral(R"("fabrication_number":1000,"decimals":1,"setup":132,"raw_threshold":2500)")),
            TariffMeter(7, 7, 9, "fw2", QStringLiteral(R"("fabrication_number":5150,"tariff":{"setup":2,"threshold":10})")),
            TariffMeter(3, 6, 96, "tariff", QStringLiteral(R"("fabrication_number":1000,"swap":{"after_reads":1,"fabrication_number":2000})")),
        }));
    }
    TFlowOutcome RunTariff(TMeter &m)
    {
        TCommandFlowContext context{*form, dialogs, modules, [](const TMeter &) { return TReadAdvice::Ignore; },
                                    [](TMeter &) {}, [](int, const QString &) {}};
        context.Fw2Dialogs = &fw2;
        // Points the flow at a temporary folder that is removed with the fixture, so protocols of
        // one test cannot be found by another.
        context.ProtocolFolder = m_protocols.path();
        return RunSetCommandFlow(context, m, 11);
    }
    QString Protocol(uint32_t fabricationNumber) const
    {
        // The file is named after the fabrication number in eight upper-case hexadecimal digits:
        // 1000 gives 000003E8.txt. The extension is added after the change of case and stays lower
        // case.
        QFile f(m_protocols.filePath(QStringLiteral("%1").arg(fabricationNumber, 8, 16, QLatin1Char('0')).toUpper()
                                     + QStringLiteral(".txt")));
        // A missing file reads as an empty text, which is how a test checks that no protocol was
        // kept.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QTemporaryDir m_protocols;
};

}  // namespace

TEST_F(TariffFlow, FirstGenerationShowsWhatWasReadWritesAndKeepsAProtocol)
{
    TMeter m = MeterAt(3, 3);
    TTariffChoice shown;
    fw2.Tariff = [&](const TTariffChoice &start) -> std::optional<TTariffChoice> {
        shown = start;
        TTariffChoice c = start;
        c.Setup = 0x02;  // average power, lower or equal
        // The raw number is sent as packed digits, low byte first, so 1250 becomes 50 12 00 00
        // after the setup byte 02.
        c.Threshold = 12.5;
        c.SaveProtocol = true;
        return c;
    };
    EXPECT_EQ(RunTariff(m), TFlowOutcome::Done);
    EXPECT_EQ(shown.Setup, 0x84);
    // The same scaling backwards: the raw 2500 with one decimal is shown as 25.
    EXPECT_DOUBLE_EQ(shown.Threshold, 25);
    // 12.5 kW with one decimal: 12.5 x 100 = 1250.
    EXPECT_TRUE(LongFrames(*sim).contains(BuildSndUD(3, 0x51, Hex("0F 1F 00 65 09 06 45 02 50 12 00 00"))));
    EXPECT_EQ(interaction.Informations.last(), kReadAgain);
    const QString protocol = Protocol(1000);
    // The protocol must describe both states in words, so the flow has to keep the setup it read
    // before the write replaces it.
    EXPECT_TRUE(protocol.contains(QStringLiteral("Old tariff setup: Volume Flow is greater than"))) << protocol.toStdString()
        << m_protocols.path().toStdString();
    EXPECT_TRUE(protocol.contains(QStringLiteral("New tariff setup: Average power is lower than"))) << protocol.toStdString();
}

TEST_F(TariffFlow, SecondGenerationTimeWindowIsWrittenBeforeTheSetup)
{
    TMeter m = MeterAt(7, 7);
    fw2.Tariff = [](const TTariffChoice &start) -> std::optional<TTariffChoice> {
        TTariffChoice c = start;
        c.Setup = 0x0C;
        c.TimeCondition = true;
        // The window goes out as minute, hour and then the duration as two bytes, low byte first:
        // 00 06 for six o'clock and D0 02 for 720 minutes (2D0h).
        c.StartHour = 6;
        c.StartMinute = 0;
        c.DurationMinutes = 720;
        c.SaveProtocol = false;
        return c;
    };
    EXPECT_EQ(RunTariff(m), TFlowOutcome::Done);
    const QVector<QByteArray> commands = Commands(7);
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands.at(0), Hex("4A 00 06 D0 02"));
    // Just the code and the setup byte are compared. The setup comes second, so the meter already
    // has its time window when the time condition takes effect.
    EXPECT_EQ(commands.at(1).left(2), Hex("45 0C"));
}

TEST_F(TariffFlow, AnExchangedMeterGetsNoWriteAndACancelSendsNothing)
{
    TMeter m = MeterAt(3, 6);
    fw2.Tariff = [](const TTariffChoice &start) -> std::optional<TTariffChoice> {
        TTariffChoice c = start;
        c.Setup = 0x02;
        c.Threshold = 5;
        return c;
    };
    // The flow reads the fabrication number again after the dialog and compares it with the first
    // reading. 1000 has become 2000, so it stops before the write, although the answer itself was
    // valid.
    EXPECT_EQ(Failure(m, 11), QStringLiteral("Cannot continue. Meter has changed."));
    for (const QByteArray &f : LongFrames(*sim))
        EXPECT_NE(f.mid(7, 2), Hex("0F 1F")) << "a write reached the other meter";
    EXPECT_TRUE(Protocol(1000).isEmpty());

    fw2.Tariff = [](const TTariffChoice &) -> std::optional<TTariffChoice> { return std::nullopt; };
    TMeter first = MeterAt(3, 3);
    EXPECT_EQ(RunTariff(first), TFlowOutcome::Cancelled);
    // The list holds the frames of both runs, so this covers the cancel at address 3 and the
    // exchanged meter once more.
    for (const QByteArray &f : LongFrames(*sim))
        EXPECT_NE(f.mid(7, 2), Hex("0F 1F"));
}

TEST_F(TariffFlow, AProtocolThatCannotBeWrittenIsAnErrorAndTheWriteStillStands)
{
    // The protocol folder is taken by a plain file.
    const QString blocked = m_protocols.filePath(QStringLiteral("blocked"));
    {
        // The inner block closes the file before the flow runs. The empty file stays behind, and
        // its name can no longer be used as a folder.
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TMeter m = MeterAt(3, 3);
    fw2.Tariff = [](const TTariffChoice &start) -> std::optional<TTariffChoice> {
        TTariffChoice c = start;
        c.Setup = 0x86;
        c.Threshold = 60;
        c.SaveProtocol = true;
        return c;
    };
    // Built by hand, because RunTariff would set the working protocol folder.
    TCommandFlowContext context{*form, dialogs, modules, [](const TMeter &) { return TReadAdvice::Ignore; },
                                [](TMeter &) {}, [](int, const QString &) {}};
    context.Fw2Dialogs = &fw2;
    context.ProtocolFolder = blocked;
    // The outcome follows the meter and not the protocol: the tariff was written and read back, so
    // the flow is done even though the file failed.
    EXPECT_EQ(RunSetCommandFlow(context, m, 11), TFlowOutcome::Done);
    ASSERT_EQ(interaction.Errors.size(), 1);
    EXPECT_TRUE(interaction.Errors.first().startsWith(QStringLiteral("The tariff protocol could not be written: ")));
    // The user gets both messages, the error about the protocol and the usual confirmation of the
    // write.
    EXPECT_EQ(interaction.Informations.last(), kReadAgain);
}
