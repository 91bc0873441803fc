// Identification, the configuration read and the value operations of the
// second-generation meters end to end: the real serial code over a
// pseudo-terminal against the simulated meters, with the failure cases and
// the password kept out of every log line.

#include "ops_test_support.h"
#include "fw2_test_support.h"

#include "devices/fw2/un_fw2.h"
#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"

#include <QHash>

#include <future>

using namespace ops;
using fw2test::Message;

namespace {

constexpr int kBaud = 9600;

// A meter of an FW2 type on the simulated bus: its readout starts with an
// energy record of value kWh, then the device part fw2.
QString Fw2Meter(int type, int address, int version, const QString &fw2, int energy = 44614,
                 const char *energyVib = "06")
{
    // The place markers are filled in ascending order, and fw2 goes in last, so a percent sign in
    // it is never taken for a marker. The id is 2026 plus the address padded to four digits, for
    // example 20260005 for address 5; tests that select by secondary address rely on this.
    return QStringLiteral(
               R"({"type":%1,"address":%2,"id":"%3","manufacturer":"QXA","version":%4,"medium":4,"baud":%5,)"
               R"("telegrams":[{"records":[{"dib":"04","vib":"%6","value":%7},{"dib":"04","vib":"13","value":1565239}]}],)"
               R"("device":{"fw2":{%8}}})")
        .arg(type)
        .arg(address)
        .arg(QStringLiteral("2026%1").arg(address, 4, 10, QLatin1Char('0')))
        .arg(version)
        .arg(kBaud)
        .arg(QLatin1String(energyVib))
        .arg(energy)
        .arg(fw2);
}

TMeter Fw2At(uint8_t type, uint8_t address) { return fw2test::Fw2At(type, address, kBaud); }

bool IsSndNke(const QByteArray &f, int a) { return ShortC(f) == mbus::C_SND_NKE && ShortA(f) == a; }

// Fixture that puts a TFw2Protocol on top of the form and simulated bus of TBusTest. Each test
// describes its meters as JSON, calls StartWith once, and then checks results, the log and the
// frames the simulator received.
class Fw2Bus : public TBusTest {
protected:
    void StartWith(const QStringList &meters)
    {
        // The form has to exist before the protocol object, which is constructed on it.
        Start(Scenario(meters));
        fw2 = std::make_unique<TFw2Protocol>(*form);
    }
    void TearDown() override
    {
        // The protocol object was given a reference to the form, so it goes before the base class
        // takes the bus down.
        fw2.reset();
        TBusTest::TearDown();
    }
    std::unique_ptr<TFw2Protocol> fw2;
};

}  // namespace

// ---------------------------------------------------------------------------
// Identification of every type and variant

struct TIdentifyCase {
    // One meter to identify and what identification must leave in its record. An empty unit with
    // factor 0 means that the record keeps its initial values.
    const char *name;
    int type;
    int version;
    const char *fw2;
    int variant;
    bool configured;
    const char *unit;
    double factor;
};

class Fw2Identify : public Fw2Bus, public ::testing::WithParamInterface<TIdentifyCase> {};

// Runs one identification per table row against a single meter at address 7 and checks the
// variant, the configuration flag, the unit and the scale factor written into the meter record.
TEST_P(Fw2Identify, SetsVariantConfigurationUnitAndScale)
{
    const TIdentifyCase &c = GetParam();
    StartWith({Fw2Meter(c.type, 7, c.version, QLatin1String(c.fw2))});
    TMeter meter = Fw2At(uint8_t(c.type), 7);
    const TFw2Identification id = fw2->IdentifyFw2(meter, TSndNke::Send);
    EXPECT_EQ(meter.Fw2Variant, c.variant);
    EXPECT_EQ(meter.Fw2ConfigValid, c.configured);
    EXPECT_EQ(meter.IndexUnit, QLatin1String(c.unit));
    EXPECT_DOUBLE_EQ(meter.ScaleFactor, c.factor);
    EXPECT_EQ(id.Fw2Variant, meter.Fw2Variant);
    EXPECT_TRUE(meter.Readout.isEmpty()) << "the readout ran on a copy";
    // Only these types get an index value here. The same 44614 kWh record has to come out in
    // whichever unit the row expects, so the check covers the conversion as well as the unit.
    if (c.type == 2 || c.type == 4 || c.type == 5) {
        // The readout's 44 614 kWh (44 614 000 Wh = 160 610 400 000 J) in the unit it is shown with.
        const QHash<QString, double> index = {{QStringLiteral("kWh"), 44614},
                                              {QStringLiteral("MWh"), 44.614},
                                              {QStringLiteral("GJ"), 160.6104},
                                              {QStringLiteral("Gcal"), 160.6104 / 4.1868}};
        // A unit missing from the map yields -1, which no expected index matches, so an unexpected
        // unit fails here too.
        EXPECT_NEAR(meter.IndexValue, index.value(meter.IndexUnit, -1), 1e-9) << meter.IndexUnit.toStdString();
    }
    // Variant 3 counts as configured although its compatibility mode delivers no blocks to parse,
    // so its configuration fields stay at their defaults and cannot be compared.
    if (c.configured && c.variant != 3) {
        EXPECT_EQ(meter.Fw2Config.u32_fab_nr, 26000007u);
        EXPECT_NE(meter.Fw2Config.u16_fw_version, 0);
    }
    // The retry count has to be back at 1 after the operation, or the setting would carry over
    // into later exchanges.
    EXPECT_EQ(form->Protocol().RetryCount, 1);
}

// Where a scaling is given, the factor is 10 to the power of 3 minus scaling: 0 gives 1000, 2
// gives 10, 4 gives 0.1. The exception is the type 2 row with compiler version 200, where 10 is
// multiplied by 3.6 to give 36. For type 4, versions 520 to 523 select variants 4 to 7, and only
// 522 and 523 count as configured.
INSTANTIATE_TEST_SUITE_P(
    EveryTypeAndVariant, Fw2Identify,
    ::testing::Values(
        // Type 2: the first layout (no blocks), the configured version 13 and
        // 17, the compatibility mode.
        TIdentifyCase{"Type2Variant1", 2, 11, R"("compiler_version":410,"system_flags":2,"scaling":2)", 1, false, "GJ", 10},
        TIdentifyCase{"Type2Variant1OldBuildInKwh", 2, 11, R"("compiler_version":200,"system_flags":2,"scaling":2)", 1,
                      false, "GJ", 36},
        TIdentifyCase{"Type2Variant2", 2, 13, R"("system_flags":32,"scaling":3,"fabrication_number":26000007)", 2, true,
                      "kWh", 1},
        TIdentifyCase{"Type2Variant2Version17", 2, 17, R"("system_flags":0,"scaling":0,"fabrication_number":26000007)",
                      2, true, "MWh", 1000},
        TIdentifyCase{"Type2Variant3", 2, 11, R"("compatibility_mode":true)", 3, true, "MWh", 1000},
        // Type 4 by compiler version.
        TIdentifyCase{"Type4Variant4", 4, 14, R"("compiler_version":520,"system_flags":32,"scaling":3)", 4, false, "kWh",
                      1},
        TIdentifyCase{"Type4Variant5", 4, 14, R"("compiler_version":521,"system_flags":0,"scaling":2)", 5, false, "MWh",
                      10},
        TIdentifyCase{"Type4Variant6", 4, 14,
                      R"("compiler_version":522,"system_flags":18,"scaling":1,"fabrication_number":26000007)", 6, true,
                      "Gcal", 100},
        TIdentifyCase{"Type4Variant7", 4, 15,
                      R"("compiler_version":523,"system_flags":34,"scaling":2,"fabrication_number":26000007)", 7, true,
                      "GJ", 10},
        TIdentifyCase{"Type5", 5, 16, R"("system_flags":32,"scaling":4,"fabrication_number":26000007)", 0, true, "kWh",
                      0.1},
        // Types 7, 8 and 10 keep what they have.
        TIdentifyCase{"Type7", 7, 9, R"()", 0, false, "", 0}, TIdentifyCase{"Type8", 8, 112, R"()", 0, false, "", 0},
        TIdentifyCase{"Type10", 10, 1, R"()", 0, false, "", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Fw2Bus, TypesWithoutLayoutVariantsAreNotContacted)
{
    StartWith({Fw2Meter(8, 8, 112, {})});
    TMeter meter = Fw2At(8, 8);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    // An empty frame list shows that the call returned before any traffic, not that the meter
    // failed to answer.
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}

TEST_F(Fw2Bus, UnknownType4FirmwareIsRefusedWithItsBuildNumber)
{
    // 524 is one above the highest type 4 version in the identification table, so it tests the
    // upper edge of the accepted range.
    StartWith({Fw2Meter(4, 4, 14, QStringLiteral(R"("compiler_version":524)"))});
    TMeter meter = Fw2At(4, 4);
    EXPECT_EQ(Message([&] { fw2->IdentifyFw2(meter, TSndNke::Send); }),
              QStringLiteral("Firmware version is not supported.(524)"));
}

TEST_F(Fw2Bus, IdentificationWithWakeupAndSecondaryAddressInDebugMode)
{
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("system_flags":2,"scaling":2,"fabrication_number":26000007)"))});
    // Debug mode has to be on before the identification, because the detailed configuration lines
    // checked below are written only then.
    form->SetDebugMode(true);
    TMeter meter = Fw2At(5, 5);
    meter.CommParams.UseWakeup = true;
    meter.CommParams.WakeupStr = QByteArray(20, 0x55);
    meter.UseSecondaryAddress = true;
    // The hex digits of Id are the decimal digits of the meter's id, so 0x20260005 selects the
    // meter whose id is 20260005.
    meter.SecondaryAddress.Id = 0x20260005;
    fw2->IdentifyFw2(meter, TSndNke::Send);
    EXPECT_TRUE(meter.Fw2ConfigValid);
    EXPECT_EQ(meter.Fw2Config.u8_scaling, 2);
    EXPECT_GE(LogIndex(QStringLiteral("FW2 - Command Read Configuration")), 0);
    EXPECT_GE(LogIndex(QStringLiteral("u32_fab_nr = 26000007")), 0);
    // Scaling 2 gives 10 to the power of 3 - 2 = 10, and 44614 kWh times 3.6 is 160610.4 MJ, shown
    // as 160.6104 GJ.
    EXPECT_GE(LogIndex(QStringLiteral("Index=160.6104 Unit=GJ , Scaling (10 exp 3-u8_scaling)=10")), 0)
        << Log().join('\n').toStdString();
    // 253 is the address under which a meter selected by secondary address is reached. The SND_NKE
    // to it releases the selection, so a later exchange does not reach this meter by accident.
    EXPECT_TRUE(IsSndNke(ReceivedFrames(*sim).last(), 253)) << "deselected at the end";
}

// ---------------------------------------------------------------------------
// Configuration read

TEST_F(Fw2Bus, ConfigurationReadExchangesAndLog)
{
    // Reading the settings takes two rounds, one for block 60h and one for 61h. In each, a SND_UD
    // selects the memory and a REQ_UD2 fetches the image, which makes exactly four frames.
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("fabrication_number":26000007,"customer_location":4711)"))});
    TMeter meter = Fw2At(5, 5);
    EXPECT_EQ(fw2->ReadCurrentSettings(meter), 0);
    EXPECT_EQ(meter.Fw2Config.u32_cust_loc, 4711u);
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames[0], BuildSndUD(5, 0x51, QByteArray::fromHex("0F042F60")));
    EXPECT_EQ(frames[1], BuildReqUD2(5, false));
    EXPECT_EQ(frames[2], BuildSndUD(5, 0x51, QByteArray::fromHex("0F042F61")));
    // Both requests carry C field 5B: the frame count bit is not toggled between the blocks.
    EXPECT_EQ(frames[3], BuildReqUD2(5, false));
    const int progress = LogIndex(QStringLiteral("Reading current settings..."));
    ASSERT_GE(progress, 0);
    // Each search starts from the previous hit, so the test checks the order of the log lines and
    // not just their presence. Starting at first + 1 makes the last search find the second block's
    // line instead of the first one again.
    const int select = LogIndex(QStringLiteral("Select memory"), progress);
    const int first = LogIndex(QStringLiteral("Memory image received."), select);
    EXPECT_GT(first, select);
    EXPECT_GT(LogIndex(QStringLiteral("Memory image received."), first + 1), first);
    EXPECT_EQ(LogIndex(QStringLiteral("FW2 - Command Read Configuration")), -1) << "detailed only in debug mode";
}

TEST_F(Fw2Bus, ConfigurationReadOfAMeterInCompatibilityModeParsesNothing)
{
    StartWith({Fw2Meter(2, 2, 11, QStringLiteral(R"("compatibility_mode":true)"))});
    TMeter meter = Fw2At(2, 2);
    // Result 1 is returned, not thrown. With a single frame received, neither a REQ_UD2 nor the
    // selection of the second block follows.
    EXPECT_EQ(fw2->ReadCurrentSettings(meter), 1);
    EXPECT_TRUE(meter.Fw2Config == TFw2Config{});
    EXPECT_EQ(ReceivedFrames(*sim).size(), 1);
}

TEST_F(Fw2Bus, ShortBlocks)
{
    // A block 0x60 of 69 bytes is read with the missing fields at 0.
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("block_lengths":[69,83])")),
               Fw2Meter(5, 6, 16, QStringLiteral(R"("block_lengths":[68,83])")),
               Fw2Meter(5, 7, 16, QStringLiteral(R"("block_lengths":[83,68])"))});
    // The reply length follows from the block length: 19 bytes before the echoed command, 4
    // command bytes, the block, then checksum and stop byte. A block of 68 gives 19 + 4 + 68 + 2 =
    // 93, and 69, the shortest accepted, gives 94.
    TMeter m5 = Fw2At(5, 5);
    EXPECT_EQ(fw2->ReadCurrentSettings(m5), 0);
    // This field lies beyond the 69 bytes delivered, while the firmware version lies within them;
    // together they show that the short block was parsed and only its missing tail was left at 0.
    EXPECT_EQ(m5.Fw2Config.u8_FZV_regimp_typ, 0);
    EXPECT_NE(m5.Fw2Config.u16_fw_version, 0);
    // 68 bytes (a reply of 93): block 0x60 gives result 2, block 0x61 fails;
    // neither leaves anything in the record.
    TMeter m6 = Fw2At(5, 6);
    EXPECT_EQ(fw2->ReadCurrentSettings(m6), 2);
    TMeter m7 = Fw2At(5, 7);
    // A short second block is an exception, unlike the short first block with its return value, so
    // callers of ReadCurrentSettings have to handle both.
    EXPECT_EQ(Message([&] { fw2->ReadCurrentSettings(m7); }), QStringLiteral("Invalid memory image."));
    EXPECT_TRUE(m6.Fw2Config == TFw2Config{});
    EXPECT_TRUE(m7.Fw2Config == TFw2Config{}) << "nothing half-read stays in the record";
}

// ---------------------------------------------------------------------------
// Value operations

TEST_F(Fw2Bus, CompilerVersionAndFabricationNumber)
{
    // A type 5 and a type 7 meter share the bus, so both kinds, the one with configuration blocks
    // and the one without, go through the same two calls.
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("compiler_version":601,"fabrication_number":26000405)")),
               Fw2Meter(7, 7, 9, QStringLiteral(R"("compiler_version":230,"fabrication_number":26000007)"))});
    TMeter m5 = Fw2At(5, 5);
    EXPECT_EQ(fw2->ReadCompilerVersion(m5), 601);
    EXPECT_GE(LogIndex(QStringLiteral("Reading RAM (2 bytes at address FFBC hex)...")), 0);
    // 601 is 0259h, logged in both notations. In memory the low byte comes first, as 59 02.
    EXPECT_GE(LogIndex(QStringLiteral("Reading Compiler Version... = 0601 dec 0259 hex")), 0);
    EXPECT_EQ(fw2->ReadFabricationNumber(m5), 26000405);
    TMeter m7 = Fw2At(7, 7);
    EXPECT_EQ(fw2->ReadCompilerVersion(m7), 230);
    EXPECT_EQ(fw2->ReadFabricationNumber(m7), 26000007);
    EXPECT_GE(LogIndex(QStringLiteral("Reading fabrication number...")), 0);
    // The other types have none and are not contacted.
    const int frames = ReceivedFrames(*sim).size();
    TMeter other = Fw2At(20, 7);
    // The two calls report an unsupported type differently: the fabrication number comes back as
    // -1, the compiler version throws. The unchanged frame count below covers both.
    EXPECT_EQ(fw2->ReadFabricationNumber(other), -1);
    EXPECT_EQ(Message([&] { fw2->ReadCompilerVersion(other); }),
              QStringLiteral("Command is not supported for this meter type."));
    EXPECT_EQ(ReceivedFrames(*sim).size(), frames);
}

TEST_F(Fw2Bus, PasswordIsReadButNeverLogged)
{
    // Typed A1B2C3D4: stored as A1 B2 C3 D4 on a plain meter, combined with
    // the mask (40 24 FF 8E) on a configured one.
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("password":"A1B2C3D4")")),
               Fw2Meter(7, 7, 9, QStringLiteral(R"("password":"A1B2C3D4")"))});
    form->SetDebugMode(true);
    TMeter m5 = Fw2At(5, 5);
    // With debug mode on, identification writes the configuration fields to the log by name.
    // Running it first gives the checks at the end a detailed log to search.
    fw2->IdentifyFw2(m5, TSndNke::Send);
    // The four bytes are read low byte first, so A1 B2 C3 D4 becomes the number D4C3B2A1h. Both
    // meters must give the same value although they store it differently.
    EXPECT_EQ(fw2->ReadPassword(m5), 0xD4C3B2A1u);
    TMeter m7 = Fw2At(7, 7);
    EXPECT_EQ(fw2->ReadPassword(m7), 0xD4C3B2A1u);
    EXPECT_EQ(Message([&] { fw2->VerifyPassword(m7, 0); }), QStringLiteral("Password is not correct."));
    EXPECT_EQ(Message([&] { fw2->VerifyPassword(m7, 0xD4C3B2A1u); }), QStringLiteral("no failure"));

    const QString log = Log().join(QLatin1Char('\n'));
    // Without this check the searches below would also pass on an empty log or with the frame log
    // switched off.
    EXPECT_TRUE(log.contains(QLatin1String("<< "))) << "the frame log is on";
    EXPECT_TRUE(log.contains(QLatin1String("Reading password...")));
    // The list covers the byte form with bars used in frame lines, the typed text in both letter
    // cases, and the number with its bytes reversed.
    for (const char *secret : {"40|24|FF|8E", "A1|B2|C3|D4", "A1B2C3D4", "a1b2c3d4", "d4c3b2a1", "D4C3B2A1"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("pssw")));
}

TEST_F(Fw2Bus, CoolingReadAndWrite)
{
    StartWith({Fw2Meter(7, 7, 9, QStringLiteral(R"("cooling":{"inlet":25,"difference":-3.5})"))});
    TMeter m = Fw2At(7, 7);
    const TFw2Cooling before = fw2->ReadCooling(m);
    // Exact comparison works because 25 and -3.5 have exact single-precision forms. The 8 bytes
    // read are the two limits, 4 bytes each.
    EXPECT_EQ(before.InletLimit, 25.0);
    EXPECT_EQ(before.DifferenceLimit, -3.5);
    EXPECT_GE(LogIndex(QStringLiteral("Reading cooling meter settings...")), 0);
    EXPECT_GE(LogIndex(QStringLiteral("Reading RAM (8 bytes at address 0240 hex)...")), 0);
    fw2->WriteCooling(m, TFw2Cooling{4, -4});
    // After the command bytes come two single-precision values, low byte first, inlet limit before
    // difference: 4 is 40800000h, sent as 00 00 80 40, and -4 is sent as 00 00 80 C0. The write is
    // the last frame received, so no REQ_UD2 follows it.
    EXPECT_EQ(ReceivedFrames(*sim).last(), BuildSndUD(7, 0x51, QByteArray::fromHex("0F011F203A00008040000080C0")));
    EXPECT_GE(LogIndex(QStringLiteral("Writing cooling meter settings...")), 0);
    EXPECT_GE(LogIndex(QStringLiteral("Command executed successfully.")), 0);
    const TFw2Cooling after = fw2->ReadCooling(m);
    EXPECT_EQ(after.InletLimit, 4.0);
    EXPECT_EQ(after.DifferenceLimit, -4.0);
}

TEST_F(Fw2Bus, CorrectionFactorOfConfiguredAndPlainMeters)
{
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("seal_open":true,"correction_factor":1.0)")),
               Fw2Meter(5, 6, 16, QStringLiteral(R"("seal_open":false)")),
               Fw2Meter(7, 7, 9, QStringLiteral(R"("seal_open":true,"correction_factor":1.0)")),
               Fw2Meter(7, 8, 9, QStringLiteral(R"("seal_open":false)"))});
    // Configured, seal open: the command 20 ED.
    TMeter open5 = Fw2At(5, 5);
    // For a configured meter the seal state comes from the configuration that identification
    // stores in the record, so this call has to come before the write.
    fw2->IdentifyFw2(open5, TSndNke::Send);
    EXPECT_EQ(open5.Fw2Config.f_mixture_coef, 1.0);
    // 0.95 in single precision is 3F733333h, sent low byte first as 33 33 73 3F.
    fw2->WriteCorrectionFactor(open5, 0.95);
    EXPECT_EQ(ReceivedFrames(*sim).last(), BuildSndUD(5, 0x51, QByteArray::fromHex("0F011F20ED3333733F")));
    // Single precision holds 0.95 only as about 0.94999999, so equality with the double 0.95
    // requires the read to round its result.
    EXPECT_EQ(fw2->ReadCorrectionFactor(open5), 0.95);
    EXPECT_GE(LogIndex(QStringLiteral("Reading RAM (4 bytes at address 1024 hex)...")), 0);

    // Configured, seal closed: refused before anything is sent.
    TMeter sealed5 = Fw2At(5, 6);
    fw2->IdentifyFw2(sealed5, TSndNke::Send);
    // Counted after the identification, so that its frames are not mistaken for traffic of the
    // refused write.
    int frames = ReceivedFrames(*sim).size();
    EXPECT_EQ(Message([&] { fw2->WriteCorrectionFactor(sealed5, 0.95); }),
              QStringLiteral("Meter is not opened for programming (seal closed)."));
    EXPECT_EQ(ReceivedFrames(*sim).size(), frames);

    // Plain, seal byte A5h: the RAM write and the finishing command.
    TMeter open7 = Fw2At(7, 7);
    // The plain meter needs no identification first, since the write reads the seal byte itself.
    fw2->WriteCorrectionFactor(open7, 0.95);
    const QVector<QByteArray> f = ReceivedFrames(*sim);
    // Counted from the end, the four frames are the seal read, its REQ_UD2, the write and the
    // finishing command. The seal read asks for 1 byte at 0233h, address low byte first; the write
    // puts 4 bytes at 1024h, the address from which the type 5 factor was read above.
    EXPECT_EQ(f[f.size() - 4], BuildSndUD(7, 0x51, QByteArray::fromHex("0F012F00330201")));
    EXPECT_EQ(f[f.size() - 2], BuildSndUD(7, 0x51, QByteArray::fromHex("0F011F002410043333733F")));
    EXPECT_EQ(f[f.size() - 1], BuildSndUD(7, 0x51, QByteArray::fromHex("0F011F20E85A")));
    EXPECT_EQ(fw2->ReadCorrectionFactor(open7), 0.95);

    // Plain, seal byte 00: only the seal is read.
    TMeter sealed7 = Fw2At(7, 8);
    frames = ReceivedFrames(*sim).size();
    EXPECT_EQ(Message([&] { fw2->WriteCorrectionFactor(sealed7, 0.95); }),
              QStringLiteral("Meter is not opened for programming (seal closed)."));
    EXPECT_EQ(ReceivedFrames(*sim).size(), frames + 2) << "the seal read and its REQ_UD2, no write";
}

TEST_F(Fw2Bus, EepromReadShowsTheRange)
{
    StartWith({Fw2Meter(5, 5, 16, {})});
    TMeter m = Fw2At(5, 5);
    // ReadMemory takes a bus address, not a meter, so the test opens the operation itself to get
    // one and closes it with the same retry setting.
    const uint8_t a = form->BeginOperation(m, TRetries::On);
    const QByteArray bytes = fw2->ReadMemory(a, kFw2Eeprom, 0x0640, 16);
    form->EndOperation(m, TRetries::On);
    EXPECT_EQ(bytes, QByteArray(16, '\0'));
    // The end of the range is inclusive: 0640h + 16 - 1 = 064Fh.
    EXPECT_GE(LogIndex(QStringLiteral("Reading EEPROM (16 bytes at address 0640..064F hex)...")), 0);
}

TEST_F(Fw2Bus, OtherMemoryForms)
{
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("compiler_version":601)"))});
    TMeter m = Fw2At(5, 5);
    const uint8_t a = form->BeginOperation(m, TRetries::On);
    // The older form: no retries and no pause, the reply one byte shorter.
    EXPECT_EQ(fw2->ReadMemoryShort(a, kFw2Ram, 0xFFBC, 2), QByteArray::fromHex("5902"));
    // A RAM write, read back with the usual form.
    fw2->WriteMemory(a, kFw2Ram, 0x0300, QByteArray::fromHex("0102A5"));
    // Reading the three bytes back shows that the simulated meter stored them at 0300h, beyond
    // merely acknowledging the write.
    EXPECT_EQ(fw2->ReadMemory(a, kFw2Ram, 0x0300, 3), QByteArray::fromHex("0102A5"));
    // The 32-bit EEPROM form of the data logger.
    EXPECT_EQ(fw2->ReadMemoryLong(a, 0x00012345, 5), QByteArray(5, '\0'));
    form->EndOperation(m, TRetries::On);
    EXPECT_GE(LogIndex(QStringLiteral("Writing to meter's memory...")), 0);
    EXPECT_GE(LogIndex(QStringLiteral("Reading EEPROM (5 bytes at address 00012345 hex)...")), 0);
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    // Index 0 is the selection of the short read and index 1 its REQ_UD2, so the write is at index
    // 2. The short read sends 0F 2F, then 00 for RAM, the address FFBCh low byte first and the
    // count 2; the usual form has a 01 after the 0F.
    EXPECT_EQ(frames[0], BuildSndUD(5, 0x51, QByteArray::fromHex("0F2F00BCFF02")));
    EXPECT_EQ(frames[2], BuildSndUD(5, 0x51, QByteArray::fromHex("0F1F000003030102A5")));
    EXPECT_EQ(frames.last().size(), 5) << "the last frame is the REQ_UD2 of the EEPROM read";
}

// ---------------------------------------------------------------------------
// Failures

struct TFaultCase {
    // One way in which the simulated meter misbehaves, and the start of the message that has to
    // reach the caller.
    const char *name;
    const char *fault;
    const char *message;
    bool blockToo = true;  // a configuration block may be longer than its fields
};

class Fw2Fault : public Fw2Bus, public ::testing::WithParamInterface<TFaultCase> {};

// Runs each fault twice, through the configuration read and through a plain memory read. In both
// the error has to reach the caller and the selected meter still has to be released.
TEST_P(Fw2Fault, EndsWithTheMessageAndDeselects)
{
    const TFaultCase &c = GetParam();
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("fault":"%1")").arg(QLatin1String(c.fault)))});
    TMeter m = Fw2At(5, 5);
    m.UseSecondaryAddress = true;
    m.SecondaryAddress.Id = 0x20260005;
    // An overlong configuration block is accepted, so that case skips this part. The plain read
    // below knows how many bytes it asked for and refuses the surplus.
    if (c.blockToo) {
        const QString message = Message([&] { fw2->IdentifyFw2(m, TSndNke::Send); });
        EXPECT_TRUE(message.startsWith(QLatin1String(c.message))) << message.toStdString();
        EXPECT_FALSE(m.Fw2ConfigValid) << "nothing half-read is taken for a configuration";
        EXPECT_TRUE(m.Fw2Config == TFw2Config{});
        EXPECT_TRUE(IsSndNke(ReceivedFrames(*sim).last(), 253)) << "deselected";
        // The retry count has to be restored when the operation ends in an exception as well.
        EXPECT_EQ(form->Protocol().RetryCount, 1);
    }

    // The same fault on a plain memory read.
    ClearLog();
    const QString read = Message([&] { fw2->ReadCooling(m); });
    EXPECT_TRUE(read.startsWith(QLatin1String(c.message))) << read.toStdString();
    EXPECT_TRUE(IsSndNke(ReceivedFrames(*sim).last(), 253)) << "deselected";
}

// The first four cases deliver an answer that does not fit the request and share one message. In
// the last the meter stops answering, so the error comes from the timeout.
INSTANTIATE_TEST_SUITE_P(
    ShortWrongSilent, Fw2Fault,
    ::testing::Values(TFaultCase{"ShortReply", "short_image", "Invalid memory image."},
                      TFaultCase{"LongReply", "long_image", "Invalid memory image.", false},
                      TFaultCase{"WrongCommandByte", "wrong_command", "Invalid memory image."},
                      TFaultCase{"E5InsteadOfData", "ack_image", "Invalid memory image."},
                      TFaultCase{"SilentMidRead", "silent_image", "Timeout expired."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Fw2Bus, CancelDuringAReadEndsItAndDeselects)
{
    StartWith({Fw2Meter(7, 7, 9, {})});
    TMeter m = Fw2At(7, 7);
    m.UseSecondaryAddress = true;
    m.SecondaryAddress.Id = 0x20260007;
    // The port is opened on this thread before the worker starts, so the worker finds it ready.
    form->EnsurePortOpen();
    // The read blocks, so it runs on a second thread while this one watches the simulator's log.
    // The lambda works on references to locals; the future from std::async waits for its thread
    // when destroyed, so they stay alive even if an assertion leaves the test early.
    auto result = std::async(std::launch::async, [&] { return Message([&] { fw2->ReadCooling(m); }); });
    // Cancel in the pause between the selection of the memory and its REQ_UD2.
    ASSERT_TRUE(sim->Log().WaitFor(
        [](const QVector<TSimLogEntry> &l) {
            // The memory selection has 7 data bytes: 6 framing bytes, C, A, CI and the data make
            // 16, with the CI field at index 6. The secondary address selection before it has 8
            // data bytes and CI 52h, so it does not match.
            return std::any_of(l.begin(), l.end(), [](const TSimLogEntry &e) {
                return e.Dir == TSimDirection::Rx && e.Bytes.size() == 16 && uint8_t(e.Bytes.at(6)) == 0x51;
            });
        },
        std::chrono::seconds(10)));
    form->RequestCancel();
    // The limit turns a cancel that has no effect into a failure at this line.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), QStringLiteral("Communication terminated by the user."));
    // The simulator logs on its own schedule, so the deselection is waited for instead of being
    // looked up at once.
    EXPECT_TRUE(sim->Log().WaitFor(
        [](const QVector<TSimLogEntry> &l) {
            return std::any_of(l.begin(), l.end(), [](const TSimLogEntry &e) {
                return e.Dir == TSimDirection::Rx && IsSndNke(e.Bytes, 253);
            });
        },
        std::chrono::seconds(5)));
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    EXPECT_FALSE(std::any_of(frames.begin(), frames.end(), [](const QByteArray &f) {
        // Masking with CFh drops the frame count bit and its valid bit, so 5Bh and 7Bh both become
        // 4Bh and either form of REQ_UD2 is found. ShortC gives -1 for what is not a short frame.
        return ShortC(f) != -1 && (ShortC(f) & 0xCF) == 0x4B;
    })) << "no REQ_UD2 after the cancel";
}

// ---------------------------------------------------------------------------
// The demo bus: one meter of every type and layout variant

TEST_F(Fw2Bus, DemoBusIdentifiesEveryMeterWithItsUnitAndScale)
{
    TSimScenario demo = LoadScenario(QStringLiteral(QUILLON_SOURCE_DIR "/sim/scenarios/demo.json"));
    // Only the second-generation meters, at a rate that keeps the test short.
    QVector<TSimMeterConfig> meters;
    // The loop variable is a copy, so the new rate goes into the filtered list and leaves the
    // loaded scenario alone until its meters are replaced.
    for (TSimMeterConfig m : demo.Meters)
        if (m.Device.contains(QStringLiteral("fw2"))) {
            m.Baud = kBaud;
            meters << m;
        }
    demo.Meters = meters;
    demo.Bus.ReplyDelayMs = 2;
    // StartWith builds its scenario from JSON strings, so with a loaded scenario the test has to
    // start the bus and create the protocol object itself.
    Start(demo);
    fw2 = std::make_unique<TFw2Protocol>(*form);

    struct TExpected {
        int type, address, variant;
        bool configured;
        const char *unit;
        double factor;
    } expected[] = {
        {2, 2, 1, false, "GJ", 36},   {4, 4, 4, false, "kWh", 1},   {5, 5, 0, true, "MWh", 100},
        {7, 7, 0, false, "", 0},      {8, 8, 0, false, "", 0},      {2, 40, 2, true, "kWh", 1},
        {2, 41, 3, true, "MWh", 1000}, {4, 42, 5, false, "MWh", 10}, {4, 43, 6, true, "GJ", 10},
        {4, 44, 7, true, "Gcal", 1},  {10, 45, 0, false, "", 0},
    };
    // The rows are tied to the scenario by count: a second-generation meter added to or removed
    // from the demo file stops the test here until the table follows.
    ASSERT_EQ(meters.size(), int(std::size(expected)));
    for (const TExpected &e : expected) {
        // Adds the meter's address to each failure message, since the checks in the loop otherwise
        // look alike for all rows.
        SCOPED_TRACE(e.address);
        TMeter m = Fw2At(uint8_t(e.type), uint8_t(e.address));
        fw2->IdentifyFw2(m, TSndNke::Send);
        EXPECT_EQ(m.Fw2Variant, e.variant);
        EXPECT_EQ(m.Fw2ConfigValid, e.configured);
        EXPECT_EQ(m.IndexUnit, QLatin1String(e.unit));
        EXPECT_DOUBLE_EQ(m.ScaleFactor, e.factor);
        // The fabrication number is 26000000 plus the address, 26000040 for address 40. Configured
        // meters have it in their blocks, the others need a separate read, and variant 3 is left
        // out because its configuration is not parsed.
        if (e.configured && e.variant != 3) {
            EXPECT_EQ(m.Fw2Config.u32_fab_nr, uint32_t(26000000 + e.address));
        } else if (e.variant != 3) {
            EXPECT_EQ(fw2->ReadFabricationNumber(m), 26000000 + e.address);
        }
    }
}

TEST_F(Fw2Bus, PasswordMaskIsASetting)
{
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("password":"A1B2C3D4")"))});
    TMeter m = Fw2At(5, 5);
    EXPECT_EQ(fw2->PasswordMask(), fw2::kDefaultPasswordMask);
    // Another mask than the meter's gives another password.
    Store().WriteString(QStringLiteral("FW2"), QStringLiteral("PasswordMask"), QStringLiteral("00000000"));
    // The changed setting applies to the existing protocol object, so the mask is looked up again
    // and not kept from its construction.
    EXPECT_EQ(fw2->PasswordMask(), 0u);
    // The stored value is the password XOR the meter's mask. With a mask of 0 nothing is undone,
    // so the stored value itself comes back.
    EXPECT_EQ(fw2->ReadPassword(m), 0xD4C3B2A1u ^ fw2::kDefaultPasswordMask);
    // Text that is not a hex number falls back to the default mask and not to 0, which is a valid
    // setting of its own.
    Store().WriteString(QStringLiteral("FW2"), QStringLiteral("PasswordMask"), QStringLiteral("no mask"));
    EXPECT_EQ(fw2->PasswordMask(), fw2::kDefaultPasswordMask);
}
