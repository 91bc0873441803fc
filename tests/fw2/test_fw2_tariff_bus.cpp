// The tariff operations end to end over a pseudo-terminal against the
// simulator: reading, writing every mode and reading back on both
// generations, the bonus/malus password kept out of the frame log, entries
// refused before anything is sent, and a meter exchanged between the read
// and the write, which receives no write.

#include "ops_test_support.h"

#include "fw2_test_support.h"

#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_tariff.h"
#include "meters/Unit_BrennUtils.h"

#include "sim_fw2.h"

#include <cmath>
#include <limits>

using namespace ops;
using fw2test::Hex;
using fw2test::Message;
using namespace tariff;

namespace {

// Goes into both the simulated meter's JSON and the TMeter built by At(), so the two ends keep the
// same rate.
constexpr int kBaud = 9600;

// The fragment has no braces of its own, because Meter() places it as a member inside the meter's
// JSON object.
QString Telegrams()
{
    return QStringLiteral(R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":44614},)"
                          R"({"dib":"04","vib":"13","value":1565239}]}])");
}

// A meter of type at address whose device part is part: {fields}.
QString Meter(int type, int address, int version, const char *part, const QString &fields)
{
    // Each single arg() fills the lowest marker left, so the order of the calls must follow %1 to
    // %5. The address is used twice, the second time padded to four digits: address 3 gives the id
    // "20260003". The last call fills %6 to %8 in one pass, so a percent sign inside an inserted
    // fragment is not taken for a marker.
    return QStringLiteral(R"({"type":%1,"address":%2,"id":"2026%3","manufacturer":"QXA","version":%4,"medium":4,)"
                          R"("baud":%5,%6,"device":{"%7":{%8}}})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version)
        .arg(kBaud)
        .arg(Telegrams(), QLatin1String(part), fields);
}

// Takes the bare tariff members, since "tariff" is the device part itself. Fw2Meter() takes the
// members of "fw2", where the tariff is a nested object beside the fabrication number.
QString OlderMeter(int type, int address, const QString &tariff) { return Meter(type, address, 1, "tariff", tariff); }

QString Fw2Meter(int type, int address, int version, const QString &fw2) { return Meter(type, address, version, "fw2", fw2); }

TMeter At(uint8_t type, uint8_t address, uint8_t variant = 0) { return fw2test::Fw2At(type, address, kBaud, variant); }

bool AnyStartsWith(const QVector<QByteArray> &data, const QByteArray &prefix)
{
    // An empty list gives false, so the no-write checks also hold when no frame went out.
    return std::any_of(data.begin(), data.end(), [&](const QByteArray &d) { return d.startsWith(prefix); });
}

// Fixture that joins one simulator, one form and one tariff protocol per test. Meters come from
// the scenario; a TMeter made with At() reaches one only if its type and address match the
// scenario entry.
class TariffBus : public TBusTest {
protected:
    void StartWith(const QStringList &meters)
    {
        Start(Scenario(meters));
        // Built after Start() because the constructor needs the form to exist.
        tariffs = std::make_unique<TTariffProtocol>(*form);
    }
    void TearDown() override
    {
        // Released before the base class tears down, so the protocol object does not outlive the
        // form it was built on.
        tariffs.reset();
        TBusTest::TearDown();
    }
    // Number of frames the simulator has received so far. Taken before an operation and passed to
    // ReceivedUserData(), it limits the result to the telegrams of that operation.
    int Frames() { return int(ReceivedFrames(*sim).size()); }
    std::unique_ptr<TTariffProtocol> tariffs;
};

// One setup byte with the threshold to write along with it. Bit 7 of the setup selects "greater
// than" and the low bits the condition: 0x84 is volume flow above the threshold.
struct TMode {
    uint8_t setup;
    double threshold;
};

}  // namespace

// ---------------------------------------------------------------------------
// First generation

TEST_F(TariffBus, FirstGenerationReadsItsCells)
{
    // The cells hold scaled integers. With one decimal, the raw threshold 2500 must read as 25 and
    // the raw energy 12345 as 123.45; setup 132 is 0x84.
    StartWith({OlderMeter(3, 3, QStringLiteral(R"("decimals":1,"unit":"GJ","setup":132,"raw_threshold":2500,)"
                                               R"("energy":12345,"fabrication_number":12345678)"))});
    TMeter m = At(3, 3);
    const TTariffReading r = tariffs->ReadTariffFirstGeneration(m);
    EXPECT_EQ(r.FabricationNumber, 12345678u);
    EXPECT_EQ(r.Setup, 0x84);
    EXPECT_EQ(ConditionOf(r.Setup), kVolumeFlow);
    EXPECT_TRUE(IsGreaterThan(r.Setup));
    EXPECT_DOUBLE_EQ(r.Threshold, 25);
    EXPECT_DOUBLE_EQ(r.CurrentEnergy, 123.45);
    EXPECT_EQ(r.EnergyUnit, QStringLiteral("GJ"));
    // The read also stores the unit in the meter passed in, not just in the reading it returns.
    EXPECT_EQ(m.IndexUnit, QStringLiteral("GJ"));
    EXPECT_EQ(r.Decimals, 1);
    const QStringList expected = {QStringLiteral("Reading tariff settings..."), QStringLiteral("Reading fabrication number..."),
                                  QStringLiteral("Reading RAM (4 bytes at address 0284 hex)..."),
                                  QStringLiteral("Reading RAM (6 bytes at address 0224 hex)..."),
                                  QStringLiteral("Reading RAM (6 bytes at address 0290 hex)..."),
                                  QStringLiteral("Reading RAM (4 bytes at address 0242 hex)...")};
    // Checks order as well as presence: each search starts where the previous line was found. A
    // missing line fails its own check and leaves the position as it was, so the remaining lines
    // are still compared from the right place.
    int at = 0;
    for (const QString &line : expected) {
        const int found = LogIndex(line, at);
        EXPECT_GE(found, at) << line.toStdString();
        at = std::max(found, at);
    }
}

TEST_F(TariffBus, FirstGenerationInvalidBcdFailsTheRead)
{
    StartWith({OlderMeter(1, 1, QStringLiteral(R"("setup":2)"))});
    // Put a digit Ah into the threshold cells behind the scenario's back: the
    // memory write of the display option reaches any RAM cell.
    TMeter m = At(1, 1);
    TFw2Protocol fw2(*form);
    // 0290 hex is among the cells the tariff read fetches. The low digit of 0A is not decimal, so
    // the read has to throw rather than return a threshold.
    RunOperation(*form, m, TRetries::Off, [&](uint8_t a) { fw2.WriteMemory(a, 0x00, 0x0290, Hex("0A 00 00 00")); });
    EXPECT_EQ(Message([&] { tariffs->ReadTariffFirstGeneration(m); }), QStringLiteral("MBus - invalid BCD (0A)"));
}

TEST_F(TariffBus, FirstGenerationWritesEveryModeAndReadsItBack)
{
    StartWith({OlderMeter(6, 6, QStringLiteral(R"("decimals":1,"setup":0,"fabrication_number":4711)"))});
    TMeter m = At(6, 6);
    // Supplies what the writes need: the fabrication number they compare with the meter, and the
    // decimals that scale the threshold.
    const TTariffReading before = tariffs->ReadTariffFirstGeneration(m);
    ASSERT_EQ(before.FabricationNumber, 4711u);
    // The modes run on the same meter without a reset, so each write must replace what the one
    // before left. Setup 0 comes last, with a threshold of 99, to show below that the threshold is
    // not stored when no condition is set. The read-back must accept this case although the meter
    // then holds 0.
    for (const TMode &mode : {TMode{0x82, 150.5}, TMode{0x04, 2.25}, TMode{0x86, 65.5}, TMode{0x08, 40},
                              TMode{0x8A, 7.125}, TMode{0x80, 3}, TMode{0x00, 99}}) {
        // Without clearing, first() would show a line of an earlier operation instead of this
        // write.
        ClearLog();
        tariffs->WriteTariffFirstGeneration(m, 4711, mode.threshold, before.Decimals, mode.setup);
        EXPECT_EQ(Log().first(), QStringLiteral("Writing tariff settings...")) << int(mode.setup);
        EXPECT_EQ(Log().last(), QStringLiteral("Command executed successfully."));
        EXPECT_TRUE(tariffs->ReadBackShows(m, mode.setup, mode.threshold, before.Decimals, {})) << int(mode.setup);
    }
    const TTariffReading after = tariffs->ReadTariffFirstGeneration(m);
    EXPECT_EQ(after.Setup, 0);
    EXPECT_DOUBLE_EQ(after.Threshold, 0) << "setup 0 writes 0";
    // Counterpart to the checks in the loop: the read-back must also be able to say no.
    EXPECT_FALSE(tariffs->ReadBackShows(m, 0x02, 1, before.Decimals, {}));
}

TEST_F(TariffBus, FirstGenerationTelegramOfAWrite)
{
    StartWith({OlderMeter(9, 9, QStringLiteral(R"("decimals":0,"fabrication_number":77)"))});
    TMeter m = At(9, 9);
    const int before = Frames();
    tariffs->WriteTariffFirstGeneration(m, 77, 12.5, 0, 2, TSuccessLine::LeftToCaller);
    // The first telegram reads 4 bytes at 0284 hex, address low byte first, to check the
    // fabrication number before writing. In the second, 45 is followed by the setup 02 and the
    // threshold as BCD, lowest byte first: 00 25 01 00 is 00012500, which is 12.5 times 1000.
    EXPECT_EQ(ReceivedUserData(*sim, before),
              (QVector<QByteArray>{Hex("0F 2F 00 84 02 04"), Hex("0F 1F 00 65 09 06 45 02 00 25 01 00")}));
    EXPECT_LT(LogIndex(QStringLiteral("Command executed successfully.")), 0) << "left to the caller";
}

// ---------------------------------------------------------------------------
// Second generation

TEST_F(TariffBus, SecondGenerationWritesEveryModeAndReadsItBack)
{
    // Type 7 keeps no configuration blocks: its tariff is read from memory.
    StartWith({Fw2Meter(7, 7, 9, QStringLiteral(R"("fabrication_number":5150,"tariff":{"setup":132,"threshold":2.3})"))});
    TMeter m = At(7, 7);
    const TTariffReading before = tariffs->ReadTariffSecondGeneration(m);
    EXPECT_EQ(before.FabricationNumber, 5150u);
    EXPECT_EQ(before.Setup, 0x84);
    EXPECT_DOUBLE_EQ(before.Threshold, 2.3);
    EXPECT_EQ(before.EnergyUnit, QStringLiteral("N/A"));
    EXPECT_GE(LogIndex(QStringLiteral("Reading RAM (1 bytes at address 023C hex)...")), 0);
    EXPECT_GE(LogIndex(QStringLiteral("Reading RAM (4 bytes at address 0234 hex)...")), 0);

    for (const TMode &mode : {TMode{0x02, 150.5}, TMode{0x84, 2.25}, TMode{0x06, 65.5}, TMode{0x88, 40},
                              TMode{0x0A, 7.125}, TMode{0x00, 0}}) {
        const int from = Frames();
        // The third argument asks for the current settings to be read again before the write; the
        // last is the setup the meter had before.
        tariffs->WriteTariffSecondGeneration(m, 5150, true, {}, mode.threshold, mode.setup, before.Setup);
        const QVector<QByteArray> sent = ReceivedUserData(*sim, from);
        ASSERT_FALSE(sent.isEmpty());
        // The expected bytes come from SetupCommand() itself, so this pins the header and the
        // arguments. The layout of the command is pinned by literal bytes in the configured
        // meter's test.
        EXPECT_EQ(sent.last(), QByteArray("\x0F\x01\x1F", 3) + SetupCommand(mode.setup, mode.threshold));
        EXPECT_TRUE(tariffs->ReadBackShows(m, mode.setup, mode.threshold, 0, {})) << int(mode.setup);
    }

    // The time window: the time first, then the setup.
    ClearLog();
    tariffs->WriteTariffTime(m, 5150, 6, 0, 720);
    EXPECT_EQ(Log().first(), QStringLiteral("Writing tariff time..."));
    // After 4A come the minute 00, the hour 06 and the duration, low byte first: D0 02 is 02D0
    // hex, or 720 minutes.
    EXPECT_EQ(ReceivedUserData(*sim).last(), Hex("0F 01 1F 20 4A 00 06 D0 02"));
    TTariffExtras window;
    window.TimeCondition = 1;
    window.StartHour = 6;
    window.Duration = 720;
    tariffs->WriteTariffSecondGeneration(m, 5150, false, window, 0, 0x8C, 0);
    EXPECT_TRUE(tariffs->ReadBackShows(m, 0x8C, 0, 0, window));
}

TEST_F(TariffBus, ConfiguredMeterTimeWindowAndBonusMalus)
{
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("fabrication_number":8080,)"
                                                 R"("tariff":{"setup":2,"threshold":10,"temperature_limit":20})"))});
    // Turns the frame log on. The password check at the end would prove nothing without it.
    form->SetDebugMode(true);
    TMeter m = At(5, 5);
    TFw2Protocol fw2(*form);
    // Fills the configuration in m, from which TariffFromConfig() then takes its values.
    fw2.IdentifyFw2(m, TSndNke::Skip);
    ASSERT_TRUE(m.Fw2ConfigValid);
    TTariffReading r = TariffFromConfig(m);
    EXPECT_EQ(r.FabricationNumber, 8080u);
    EXPECT_EQ(r.Setup, 0x02);
    EXPECT_DOUBLE_EQ(r.Threshold, 10);
    EXPECT_EQ(r.Extras.StartHour, 6);
    EXPECT_EQ(r.Extras.Duration, 960) << "06:00 to 22:00";
    EXPECT_DOUBLE_EQ(r.Extras.TemperatureLimit, 20);

    // 22:00 for 480 minutes ends at 06:00.
    tariffs->WriteTariffTime(m, 8080, 22, 0, 480);
    TTariffExtras window;
    window.TimeCondition = 1;
    tariffs->WriteTariffSecondGeneration(m, 8080, false, window, 0, 0x0C, r.Setup);
    // TariffFromConfig() sees only m, so the configuration must be read again after a write or the
    // old values would be compared.
    fw2.ReadCurrentSettings(m);
    r = TariffFromConfig(m);
    EXPECT_EQ(r.Setup, 0x0C);
    EXPECT_EQ(r.Extras.StartHour, 22);
    // The window crosses midnight: from minute 1320 to minute 360 is 360 - 1320 + 1440 = 480, not
    // a negative duration.
    EXPECT_EQ(r.Extras.Duration, 480);

    // Bonus/malus on with a new password, whose bytes never reach the log.
    TTariffExtras bonus;
    bonus.BonusMalus = 1;
    bonus.TemperatureLimit = 25;
    bonus.Password = 0x78563412;
    ClearLog();
    int from = Frames();
    tariffs->WriteTariffSecondGeneration(m, 8080, true, bonus, 0, 0, r.Setup);
    // After 47 come the password, highest byte first, the 01 that switches bonus/malus on, and the
    // limit 25 as a little-endian float, 00 00 C8 41.
    EXPECT_EQ(ReceivedUserData(*sim, from).last(), Hex("0F 04 1F 20 47 78 56 34 12 01 00 00 C8 41 00"));
    EXPECT_TRUE(tariffs->ReadBackShows(m, 0, 0, 0, bonus));
    fw2.ReadCurrentSettings(m);
    // Setup 0 was requested, yet the stored mode is 0x10: bonus/malus shows up as a bit of the
    // mode byte.
    EXPECT_EQ(m.Fw2Config.u8_akt_t1mode, 0x10);
    EXPECT_DOUBLE_EQ(m.Fw2Config.f_ttresh_bolus, 25);

    // Off again (the password, then the new setup).
    TTariffExtras off;
    off.TemperatureLimit = 25;
    off.Password = 0x78563412;
    from = Frames();
    // Passes 0x10, the mode just read, as the previous setup. Bonus/malus must be switched off
    // before the new setup is sent, hence the check of the last two telegrams in order.
    tariffs->WriteTariffSecondGeneration(m, 8080, true, off, 5, 0x82, 0x10);
    const QVector<QByteArray> sent = ReceivedUserData(*sim, from);
    // Stops the test here if too little was sent, since the next check indexes the last but one
    // element.
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[sent.size() - 2], Hex("0F 04 1F 20 47 78 56 34 12 00 00 C8 41"));
    EXPECT_EQ(sent.last(), Hex("0F 01 1F 20 45 82 00 00 A0 40"));
    EXPECT_TRUE(tariffs->ReadBackShows(m, 0x82, 5, 0, off));

    const QString log = Log().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QLatin1String(">> "))) << "the frame log is on";
    // Shows that the bonus/malus telegram itself is in the log, so the missing password below
    // means it was masked and not that the frame went unlogged.
    EXPECT_TRUE(log.contains(QLatin1String("0F|04|1F|20|47")));
    // Covers the bytes in sending order, in reverse order and as one number without separators.
    for (const char *secret : {"78|56|34|12", "12|34|56|78", "78563412"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << "\n" << log.toStdString();
}

TEST_F(TariffBus, EntriesRefusedBeforeAnythingIsSent)
{
    StartWith({Fw2Meter(7, 7, 9, {}), OlderMeter(3, 3, {})});
    TMeter seven = At(7, 7);
    TMeter three = At(3, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TTariffExtras bonus;
    bonus.BonusMalus = 1;
    TTariffExtras hot = bonus;
    hot.TemperatureLimit = 131;
    EXPECT_EQ(Message([&] { tariffs->WriteTariffSecondGeneration(seven, 0, true, bonus, 0, 0, 0); }),
              QStringLiteral("Command is not supported for this meter type."));
    EXPECT_THROW(tariffs->WriteTariffSecondGeneration(seven, 0, true, {}, -1, 2, 0), EQuillonActionException);
    // NaN compares false with everything, so a plain test for a negative threshold would let it
    // through.
    EXPECT_THROW(tariffs->WriteTariffSecondGeneration(seven, 0, true, {}, nan, 2, 0), EQuillonActionException);
    EXPECT_THROW(tariffs->WriteTariffTime(seven, 0, 24, 0, 60), EQuillonActionException);
    EXPECT_THROW(tariffs->WriteTariffTime(seven, 0, 6, 0, 0), EQuillonActionException);
    // A window of 1440 minutes would end at the minute it starts, the same as one of 0 minutes;
    // both are refused.
    EXPECT_THROW(tariffs->WriteTariffTime(seven, 0, 6, 0, 1440), EQuillonActionException);
    // At the factor 1000 seen in the telegram test, 100000 becomes 100000000, nine digits where
    // four BCD bytes hold eight.
    EXPECT_THROW(tariffs->WriteTariffFirstGeneration(three, 0, 100000, 0, 2), EQuillonActionException);
    EXPECT_THROW(tariffs->WriteTariffFirstGeneration(three, 0, -2, 0, 2), EQuillonActionException);
    EXPECT_EQ(Message([&] { tariffs->WriteTariffFirstGeneration(seven, 0, 1, 0, 2); }),
              QStringLiteral("Command is not supported for this meter type."));
    // No meter with address 5 is in the scenario; the refusal has to come from the entry alone.
    TMeter five = At(5, 5);
    EXPECT_THROW(tariffs->WriteTariffSecondGeneration(five, 0, true, hot, 0, 0, 0), EQuillonActionException);
    // An exception alone could also come from a failed exchange on the bus. No frame since the
    // start shows that every refusal above came first.
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}

// ---------------------------------------------------------------------------
// A meter exchanged between the read and the write

TEST_F(TariffBus, ExchangedFirstGenerationMeterReceivesNoWrite)
{
    // The simulator swaps the meter after one read. The fabrication number is read first, so the
    // reading still carries 1000, while the check before the write finds 2000.
    StartWith({OlderMeter(3, 3, QStringLiteral(R"("fabrication_number":1000,"swap":{"after_reads":1,"fabrication_number":2000})"))});
    TMeter m = At(3, 3);
    const TTariffReading r = tariffs->ReadTariffFirstGeneration(m);
    ASSERT_EQ(r.FabricationNumber, 1000u);
    const int from = Frames();
    EXPECT_EQ(Message([&] { tariffs->WriteTariffFirstGeneration(m, r.FabricationNumber, 5, 0, 2); }),
              QStringLiteral("Cannot continue. Meter has changed."));
    // 0F 1F opens a first generation write. The 0F 2F read that finds the new number is expected
    // and must not fail the check.
    EXPECT_FALSE(AnyStartsWith(ReceivedUserData(*sim, from), Hex("0F 1F")));
    EXPECT_LT(LogIndex(QStringLiteral("Command executed successfully.")), 0);
}

TEST_F(TariffBus, ExchangedSecondGenerationMeterReceivesNoWrite)
{
    StartWith({Fw2Meter(4, 4, 14, QStringLiteral(R"("compiler_version":520,"fabrication_number":3000,"swap":{"after_reads":1})"))});
    TMeter m = At(4, 4, 4);
    const TTariffReading r = tariffs->ReadTariffSecondGeneration(m);
    ASSERT_EQ(r.FabricationNumber, 3000u);
    const int from = Frames();
    // Time and setup are separate writes, so each has to compare the fabrication number on its
    // own.
    EXPECT_EQ(Message([&] { tariffs->WriteTariffTime(m, r.FabricationNumber, 6, 0, 60); }),
              QStringLiteral("Cannot continue. Meter has changed."));
    EXPECT_EQ(Message([&] { tariffs->WriteTariffSecondGeneration(m, r.FabricationNumber, true, {}, 5, 2, 0); }),
              QStringLiteral("Cannot continue. Meter has changed."));
    EXPECT_FALSE(AnyStartsWith(ReceivedUserData(*sim, from), Hex("0F 01 1F")));
}

TEST_F(TariffBus, ExchangedConfiguredMeterIsFoundWithOrWithoutAReRead)
{
    // The identification reads block 60h (the first read): the meter is
    // exchanged after the values the dialog shows were taken.
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("fabrication_number":6000,"swap":{"after_reads":1})"))});
    TMeter m = At(5, 5);
    // A temporary is enough, because the results are kept in m.
    TFw2Protocol(*form).IdentifyFw2(m, TSndNke::Skip);
    const uint32_t shown = TariffFromConfig(m).FabricationNumber;
    ASSERT_EQ(shown, 6000u);
    const int from = Frames();
    // Drops the lines of the identification, so the ones found below come from the write attempts.
    ClearLog();
    EXPECT_EQ(Message([&] { tariffs->WriteTariffSecondGeneration(m, shown, true, {}, 5, 2, 0); }),
              QStringLiteral("Cannot continue. Meter has changed."));
    EXPECT_GE(LogIndex(QStringLiteral("Reading current settings...")), 0);
    // Without the re-read the number is read from memory all the same.
    EXPECT_EQ(Message([&] { tariffs->WriteTariffSecondGeneration(m, shown, false, {}, 5, 2, 0); }),
              QStringLiteral("Cannot continue. Meter has changed."));
    EXPECT_GE(LogIndex(QStringLiteral("Reading fabrication number...")), 0);
    EXPECT_FALSE(AnyStartsWith(ReceivedUserData(*sim, from), Hex("0F 01 1F")));
    // Second generation writes open with 0F 01 1F, those with a bonus/malus password with 0F 04
    // 1F; neither may appear.
    EXPECT_FALSE(AnyStartsWith(ReceivedUserData(*sim, from), Hex("0F 04 1F")));
}
