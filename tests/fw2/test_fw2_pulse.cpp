// The pulse inputs and the pulse output of the second-generation meters:
// the records from memory bytes and telegram bytes worked out by hand, the
// checks before anything is sent, the output's mode bits, the simulated
// meter's side of the same bytes, and the operations end to end over a
// pseudo-terminal against the simulator.

#include "ops_test_support.h"

#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_fw2_pulse.h"
#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"

#include "sim_fw2.h"
#include "sim_meter.h"

#include <cmath>
#include <limits>

using namespace ops;

namespace {

// Spaces and bars only group the bytes for the reader. Both are removed before fromHex, so "07 |
// 03" gives the two bytes 07h and 03h.
QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('|', "")); }

// The same two inputs in the bytes of both memory layouts:
// input 1: index 123456, weight 2.5 (00 00 20 40), ID 12345678, address 5,
//          fabrication number 11223344, water (7), 1 decimal;
// input 2: index -1, weight 100 (00 00 C8 42), ID 87654321, address 6,
//          fabrication number 0, gas (3), 3 decimals.
const QByteArray kValues = Hex("40 E2 01 00 | FF FF FF FF");
// Offsets: weight 1 at 0, weight 2 at 4, ID 1 at 8, ID 2 at 12, then two filler bytes up to the 18
// of map entry 6. The weights are little-endian single floats (40200000h is 2.5). The IDs are BCD
// with the lowest digits first, so 78 56 34 12 reads 12345678.
const QByteArray kIdsWeightsFirst = Hex("00 00 20 40 | 00 00 C8 42 | 78 56 34 12 | 21 43 65 87 | 00 00");
// Offsets: ID 1 at 0, weight 1 at 4, two filler bytes at 8, ID 2 at 10, weight 2 at 14. Tests that
// damage single bytes of this block rely on these places.
const QByteArray kIdsPaired = Hex("78 56 34 12 | 00 00 20 40 | 00 00 | 21 43 65 87 | 00 00 C8 42");
// Offsets: bus addresses at 0 and 1, fabrication numbers (BCD) at 2 and 6, media at 10 and 11,
// decimals at 12 and 13. That makes the 14 bytes of map entry 7.
const QByteArray kParams = Hex("05 06 | 44 33 22 11 | 00 00 00 00 | 07 03 | 01 03");

// The arguments follow the member order of the aggregate, so a new member in TPulseInputConfig has
// to be matched here. The index is the bare count: 123456 with scaling 1 stands for 12345.6. The
// flag "update" is the "change values" choice, which decides whether the full record is sent.
TPulseInputConfig Input(uint32_t id, uint8_t address, bool update, uint32_t fab, uint8_t medium, double index,
                        uint8_t scaling, double weight)
{
    return TPulseInputConfig{id, address, update, fab, medium, index, scaling, weight};
}

// Update is false in both expected records because the memory blocks carry no such flag; a decoded
// record has to compare equal with it off.
const TPulseInputConfig kInput1 = Input(12345678, 5, false, 11223344, 7, 123456, 1, 2.5);
// The index bytes FF FF FF FF must be read as a signed 32-bit number, giving -1 and not
// 4294967295.
const TPulseInputConfig kInput2 = Input(87654321, 6, false, 0, 3, -1, 3, 100);

}  // namespace

// ---------------------------------------------------------------------------
// Records from memory

TEST(PulseInputsDecode, Type4KeepsBothWeightsBeforeBothIds)
{
    // The three blocks are passed in the order of map entries 5, 6 and 7 (8, 18 and 14 bytes). The
    // type only selects how the middle block is split, so the index and parameter blocks are
    // shared by both layout tests.
    const TPulseInputsDecoded d = DecodePulseInputs(4, kValues, kIdsWeightsFirst, kParams);
    EXPECT_TRUE(d.Converted);
    EXPECT_EQ(d.Inputs[0], kInput1);
    EXPECT_EQ(d.Inputs[1], kInput2);
    // Type 5 has the same layout.
    EXPECT_EQ(DecodePulseInputs(5, kValues, kIdsWeightsFirst, kParams).Inputs, d.Inputs);
}

// With the type 4 split, the first four bytes of the paired block, which are the digits of ID 1,
// are taken as weight 1. 78 56 34 12 is then the float 12345678h, a tiny number near 5.7e-28, so a
// mixed-up layout cannot pass unnoticed.
TEST(PulseInputsDecode, OtherTypesKeepEachIdBesideItsWeight)
{
    for (int type : {2, 7, 8, 10}) {
        const TPulseInputsDecoded d = DecodePulseInputs(type, kValues, kIdsPaired, kParams);
        EXPECT_TRUE(d.Converted) << type;
        EXPECT_EQ(d.Inputs[0], kInput1) << type;
        EXPECT_EQ(d.Inputs[1], kInput2) << type;
    }
    // Read with the other layout the same bytes give other weights.
    EXPECT_NE(DecodePulseInputs(4, kValues, kIdsPaired, kParams).Inputs[0].PulseWeight, 2.5);
}

TEST(PulseInputsDecode, WeightThatIsNoNumberBecomesTen)
{
    // In the paired layout offset 4 is weight 1, so input 2 keeps its 100.
    QByteArray ids = kIdsPaired;
    ids.replace(4, 4, Hex("00 00 C0 7F"));  // a quiet NaN
    const TPulseInputsDecoded d = DecodePulseInputs(2, kValues, ids, kParams);
    // A weight that is no number is replaced, not reported: the block still counts as converted.
    // This differs from a bad BCD digit, which clears Converted.
    EXPECT_TRUE(d.Converted);
    EXPECT_EQ(d.Inputs[0].PulseWeight, 10.0);
    EXPECT_EQ(d.Inputs[1].PulseWeight, 100.0);
}

// Converted speaks for the whole pair of inputs, while the fields are converted one by one. A
// caller must look at the flag before using the records, since a partly filled result looks like a
// normal one.
TEST(PulseInputsDecode, InvalidBcdFailsTheReadButConvertsTheOtherFields)
{
    QByteArray params = kParams;
    params[2] = char(0x4A);  // a digit Ah in the fabrication number of input 1
    const TPulseInputsDecoded d = DecodePulseInputs(2, kValues, kIdsPaired, params);
    EXPECT_FALSE(d.Converted);
    EXPECT_EQ(d.Inputs[0].Id, 12345678u);
    EXPECT_EQ(d.Inputs[1], kInput2);

    // Offset 13 is the highest byte of ID 2 in the paired layout, so the digit Fh fails the second
    // input's ID as well as the first input's fields can.
    QByteArray ids = kIdsPaired;
    ids[13] = char(0xF0);
    EXPECT_FALSE(DecodePulseInputs(2, kValues, ids, kParams).Converted);
    // A block shorter than its entry cannot be converted whole either.
    EXPECT_FALSE(DecodePulseInputs(2, kValues, kIdsPaired, kParams.left(13)).Converted);
}

// ReadPulseInputs hands out this same pair when a field cannot be converted, so these values are
// what a user sees after such a read.
TEST(PulseInputsDecode, DefaultsAfterAFailedRead)
{
    const TPulseInputs d = DefaultPulseInputs();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(d[k].CounterIndex, 0);
        EXPECT_EQ(d[k].Id, 0u);
        EXPECT_EQ(d[k].PulseWeight, 10);
        EXPECT_EQ(d[k].FabricationNumber, 0u);
        EXPECT_EQ(d[k].Medium, 6);
        // 10 lies outside the 0 to 3 decimals that may be written. PulseIndexText shows it with
        // three decimals, and PulseInputRefusal turns it away once "change values" is on, so the
        // defaults cannot be written as a full record unedited.
        EXPECT_EQ(d[k].Scaling, 10);
        EXPECT_FALSE(d[k].Update);
    }
    // The two default addresses differ, so the inputs do not share one.
    EXPECT_EQ(d[0].BusAddress, 2);
    EXPECT_EQ(d[1].BusAddress, 3);
}

TEST(PulseInputsDecode, FromTheConfiguration)
{
    // The fabrication number of input 2 is not set here. The comparison with kInput2, which has 0,
    // therefore also relies on a fresh TFw2Config starting that field at zero.
    TFw2Config c;
    c.u32_wz_ein1_identnr = 12345678;
    c.u8_busadr_ein1 = 5;
    c.u32_fab_nr_ein1 = 11223344;
    c.u8_mes_media_ein1 = 7;
    c.u32_wz_ein1 = 123456;
    c.u8_scaling_ein1 = 1;
    c.f_wz_ein1_volrez = 2.5;
    c.u32_wz_ein2_identnr = 87654321;
    c.u8_busadr_ein2 = 6;
    c.u8_mes_media_ein2 = 3;
    // The value has to reach the record as -1, whatever the prefix of the field name suggests;
    // kInput2 expects the signed index.
    c.u32_wz_ein2 = -1;
    c.u8_scaling_ein2 = 3;
    c.f_wz_ein2_volrez = 100;
    const TPulseInputs inputs = PulseInputsFromConfig(c);
    EXPECT_EQ(inputs[0], kInput1);
    EXPECT_EQ(inputs[1], kInput2);
}

// ---------------------------------------------------------------------------
// Write telegrams

TEST(PulseInputCommands, BytesInOrder)
{
    // Index 12345.6 with one decimal, "change values" on; input 2 off the bus.
    const TPulseInputConfig one = Input(12345678, 5, true, 11223344, 7, 123456, 1, 2.5);
    // ID 0 takes the input off the bus. With Update false its fabrication number 99, index 7 and
    // medium must not appear in any command.
    const TPulseInputConfig two = Input(0, 3, false, 99, 3, 7, 0, 1);
    // Both IDs come first, then both addresses, then a full record for each input with Update set.
    // Here that is 2 + 2 + 1 = 5 commands.
    const QVector<TPulseInputCommand> c = PulseInputCommands(one, two);
    ASSERT_EQ(c.size(), 5);
    EXPECT_EQ(c[0].Command, Hex("20 7C 78 56 34 12"));
    EXPECT_EQ(c[1].Command, Hex("20 7D 00 00 00 00"));
    EXPECT_EQ(c[2].Command, Hex("20 7A 05"));
    EXPECT_EQ(c[3].Command, Hex("20 7B 03"));
    // After the command byte follow fabrication number, index, medium, decimals and weight. The
    // index goes out in BCD (123456 as 56 34 12 00), although the meter's memory keeps it in
    // binary (40 E2 01 00). The two forms must not be swapped.
    EXPECT_EQ(c[4].Command, Hex("20 7E | 44 33 22 11 | 56 34 12 00 | 07 | 01 | 00 00 20 40"));
    EXPECT_STREQ(c[0].DebugText, "Counter 1, writing Meter ID");
    EXPECT_STREQ(c[1].DebugText, "Counter 2, writing Meter ID");
    EXPECT_STREQ(c[2].DebugText, "Counter 1, writing MBus address");
    EXPECT_STREQ(c[3].DebugText, "Counter 2, writing MBus address");
    EXPECT_STREQ(c[4].DebugText, "Counter 1, writing FabNo, MeterIndex, Media, Scaling, Pulse weight");

    // With the roles changed only input 2 sends a record, so the fifth command is 7Fh and not 7Eh.
    // Medium 22 is sent in binary as 16h, while index 30 is BCD and stays 30h.
    const QVector<TPulseInputCommand> both = PulseInputCommands(two, Input(1, 4, true, 2, 22, 30, 2, 10));
    ASSERT_EQ(both.size(), 5);
    EXPECT_EQ(both[4].Command, Hex("20 7F | 02 00 00 00 | 30 00 00 00 | 16 | 02 | 00 00 20 41"));
    EXPECT_STREQ(both[4].DebugText, "Counter 2, writing FabNo, MeterIndex, Media, Scaling, Pulse weight");
}

// Four BCD bytes hold eight digits, so higher digits are cut: 123456789 becomes 23456789 and is
// sent as 89 67 45 23. The encoder does not report this; PulseInputRefusal is what turns such an
// ID away beforehand.
TEST(PulseInputCommands, NumbersOfMoreThanEightDigitsKeepTheirLowestEight)
{
    const TPulseInputConfig big = Input(123456789, 1, true, 4000000001u, 7, 987654321, 0, 1);
    const QVector<TPulseInputCommand> c = PulseInputCommands(big, big);
    EXPECT_EQ(c[0].Command, Hex("20 7C 89 67 45 23"));
    EXPECT_EQ(c[4].Command.mid(2, 8), Hex("01 00 00 00 | 21 43 65 87"));
}

// ---------------------------------------------------------------------------
// The dialogs' lists and checks

TEST(PulseMedia, Type5CountsWaterOnly)
{
    // The comparison covers the order as well as the codes, so rearranging the list in the dialogs
    // fails this test. The list for type 5 is the first four entries of the one for type 4.
    QVector<uint8_t> codes;
    for (const TPulseMedium &m : PulseMedia(4))
        codes << m.Code;
    EXPECT_EQ(codes, (QVector<uint8_t>{21, 6, 7, 22, 2, 4, 12, 13, 3, 0}));
    codes.clear();
    for (const TPulseMedium &m : PulseMedia(5))
        codes << m.Code;
    EXPECT_EQ(codes, (QVector<uint8_t>{21, 6, 7, 22}));
    // The lookup depends on the type: code 3 is found for type 2 but gives null for type 5.
    // Callers have to check the pointer before using it.
    EXPECT_EQ(FindPulseMedium(5, 3), nullptr);
    ASSERT_NE(FindPulseMedium(2, 3), nullptr);
    EXPECT_STREQ(FindPulseMedium(2, 3)->Name, "Gas");
    // The pulse unit is a thousandth of the index unit: litres against cubic metres, Wh against
    // kWh.
    EXPECT_STREQ(FindPulseMedium(2, 3)->PulseUnit, "l / pulse");
    EXPECT_STREQ(FindPulseMedium(2, 12)->IndexUnit, "kWh");
    EXPECT_STREQ(FindPulseMedium(2, 12)->PulseUnit, "Wh / pulse");
    EXPECT_STREQ(FindPulseMedium(2, 0)->IndexUnit, "--");
    EXPECT_STREQ(FindPulseMedium(2, 0)->PulseUnit, "- / -");
    EXPECT_EQ(FindPulseMedium(2, 1), nullptr);
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct TRefusalCase {
    const char *name;
    int type;
    TPulseInputConfig input;
    bool refused;
};

// The fixture holds no state; it exists so that TEST_P receives its rows as parameters.
class PulseInputRefusals : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(PulseInputRefusals, ByTheRule)
{
    const TRefusalCase &c = GetParam();
    // An empty text means the input is accepted; anything else is the reason for the refusal. The
    // text is printed on a mismatch to show which rule fired.
    EXPECT_EQ(!PulseInputRefusal(c.type, c.input).isEmpty(), c.refused) << PulseInputRefusal(c.type, c.input).toStdString();
}

// The rows sit on both sides of the limits: 99999999 passes and 100000000 fails for ID,
// fabrication number and weight; address 250 passes and 251 fails; a weight of 0.5 is below the
// least of 1. ID and address are checked in any case. The fabrication number and the decimals are
// checked only with "change values" on, because otherwise they are not sent.
INSTANTIATE_TEST_SUITE_P(
    Table, PulseInputRefusals,
    ::testing::Values(
        TRefusalCase{"Plain", 2, Input(12345678, 250, true, 99999999, 13, 99999999, 3, 99999999), false},
        TRefusalCase{"IdOfNineDigits", 2, Input(100000000, 5, false, 0, 7, 0, 3, 1), true},
        TRefusalCase{"Address251", 2, Input(0, 251, false, 0, 7, 0, 3, 1), true},
        TRefusalCase{"FabricationOfNineDigits", 2, Input(0, 5, true, 100000000, 7, 0, 3, 1), true},
        TRefusalCase{"FabricationNotSentWithoutChangeValues", 2, Input(0, 5, false, 100000000, 7, 0, 3, 1), false},
        TRefusalCase{"GasOnType5", 5, Input(0, 5, true, 0, 3, 0, 3, 1), true},
        TRefusalCase{"GasOnType4", 4, Input(0, 5, true, 0, 3, 0, 3, 1), false},
        TRefusalCase{"MediumNotListed", 4, Input(0, 5, true, 0, 1, 0, 3, 1), true},
        TRefusalCase{"FourDecimals", 2, Input(0, 5, true, 0, 7, 0, 4, 1), true},
        TRefusalCase{"DefaultsWithoutChangeValues", 2, Input(0, 2, false, 0, 6, 0, 10, 10), false},
        TRefusalCase{"DefaultsWithChangeValues", 2, Input(0, 2, true, 0, 6, 0, 10, 10), true},
        TRefusalCase{"WeightBelowOne", 2, Input(0, 5, true, 0, 7, 0, 3, 0.5), true},
        TRefusalCase{"WeightAboveRange", 2, Input(0, 5, true, 0, 7, 0, 3, 100000000), true},
        TRefusalCase{"WeightNoNumber", 2, Input(0, 5, true, 0, 7, 0, 3, std::numeric_limits<double>::quiet_NaN()), true},
        TRefusalCase{"NegativeIndex", 2, Input(0, 5, true, 0, 7, -1, 3, 1), true}),
    [](const ::testing::TestParamInfo<TRefusalCase> &i) { return std::string(i.param.name); });

// The text has eight digits, padded with zeros, and the separator stands before the last "scaling"
// digits. Index 1234 with scaling 2 becomes 00001234 and then 000012.34; with scaling 0 there is
// no separator.
TEST(PulseIndexText, FollowsTheDecimals)
{
    struct Case {
        double index;
        uint8_t scaling;
        QChar separator;
        const char *text;
    };
    const Case cases[] = {{123456, 1, QLatin1Char('.'), "0012345.6"}, {123456, 1, QLatin1Char(','), "0012345,6"},
                          {42, 0, QLatin1Char('.'), "00000042"},      {5, 3, QLatin1Char('.'), "00000.005"},
                          {1234, 2, QLatin1Char('.'), "000012.34"},  {0, 10, QLatin1Char('.'), "00000.000"},
                          {99999999, 0, QLatin1Char('.'), "99999999"}};
    for (const Case &c : cases) {
        TPulseInputConfig in;
        in.CounterIndex = c.index;
        in.Scaling = c.scaling;
        const QString text = PulseIndexText(in, c.separator);
        EXPECT_EQ(text, QLatin1String(c.text));
        // And back, digit by digit.
        if (c.scaling <= 3) {
            EXPECT_EQ(PulseIndexFromText(text, c.scaling, c.separator), c.index) << c.text;
        }
    }
    // Scaling 10, the default after a failed read, is shown with three decimals. Its row above is
    // left out of the way back, as the reverse conversion is tried for 0 to 3 only.
    EXPECT_EQ(ShownDecimals(10), 3);
    // Leading blanks are accepted. Missing decimals are filled up, so "1.5" with three decimals is
    // 1.500 and gives 1500. Too many decimals or a letter give no value at all rather than a
    // rounded or shortened one.
    EXPECT_EQ(PulseIndexFromText(QStringLiteral("  12345.6"), 1), 123456.0);
    EXPECT_EQ(PulseIndexFromText(QStringLiteral("12345.67"), 1), std::nullopt);
    EXPECT_EQ(PulseIndexFromText(QStringLiteral("12a45"), 0), std::nullopt);
    EXPECT_EQ(PulseIndexFromText(QStringLiteral("1.5"), 3), 1500.0);
}

TEST(PulseInputType5, SystemByteFixesDecimalsAndSecondInput)
{
    // System byte 1 stands apart: the first function gives 0 and the second input is not on the
    // bus. The bytes 0, 2, 4 and 8 all give 1 and keep the second input.
    EXPECT_EQ(FixedDecimalsInput(1), 0);
    EXPECT_FALSE(SecondInputOnBus(1));
    for (uint8_t east : {0, 2, 4, 8}) {
        EXPECT_EQ(FixedDecimalsInput(east), 1);
        EXPECT_TRUE(SecondInputOnBus(east));
    }
}

// ---------------------------------------------------------------------------
// The pulse output

TEST(PulseOutput, KindAndEditableFromTheConfiguration)
{
    // Rules behind the rows: mode bit 02h means the 125 ms output, whatever the type says. Without
    // it the type decides, where 22h and 23h give Fzv65 and 00h, 02h and 20h give Fze65, so both
    // bits 20h and 02h must be set. Mode bit 04h makes the 125 ms value fixed.
    struct Case {
        uint8_t mode, type;
        TPulseOutputKind kind;
        bool editable;
    };
    const Case cases[] = {{0x02, 0x00, TPulseOutputKind::Fzv125, true},  {0x06, 0x22, TPulseOutputKind::Fzv125, false},
                          {0x10, 0x22, TPulseOutputKind::Fzv65, true},   {0x10, 0x23, TPulseOutputKind::Fzv65, true},
                          {0x10, 0x20, TPulseOutputKind::Fze65, true},   {0x00, 0x00, TPulseOutputKind::Fze65, true},
                          {0x14, 0x02, TPulseOutputKind::Fze65, false}};
    for (const Case &c : cases) {
        TFw2Config config;
        config.u8_pulsemode = c.mode;
        config.u8_FZV_regimp_typ = c.type;
        EXPECT_EQ(PulseOutputKindOf(config), c.kind) << int(c.mode) << " " << int(c.type);
        EXPECT_EQ(PulseOutput125Editable(config), c.editable) << int(c.mode);
    }
}

TEST(PulseOutput, ModeBitsValuesAndType)
{
    // Choosing 125 ms sets bit 02h and clears 10h; choosing 65 ms does the reverse. The other bits
    // stay: FBh becomes EBh, 06h becomes 14h. The stored value is the shown one divided by the
    // scale factor, so 0.1 gives 0.01. The 65 ms kinds also set the type (22h or 00h), while 125
    // ms leaves it at 01h. Bit 04h protects only the 125 ms value, as the FFh row for Fze65 shows.
    struct Case {
        uint8_t modeBefore;
        TPulseOutputKind kind;
        double shown;
        uint8_t modeAfter;
        uint8_t typeAfter;
        double value125, value65;  // after, with scale factor 10
    };
    // Before: type 01h, 125 ms value 7, 65 ms value 9.
    const Case cases[] = {
        {0x00, TPulseOutputKind::Fzv125, 10, 0x02, 0x01, 1.0, 9},
        {0x10, TPulseOutputKind::Fzv125, 1, 0x02, 0x01, 0.1, 9},
        {0xFB, TPulseOutputKind::Fzv125, 1, 0xEB, 0x01, 0.1, 9},
        {0x14, TPulseOutputKind::Fzv125, 5, 0x06, 0x01, 7, 9},  // value fixed: not taken, not checked
        {0xFF, TPulseOutputKind::Fzv125, 10, 0xEF, 0x01, 7, 9},
        {0x02, TPulseOutputKind::Fzv65, 100, 0x10, 0x22, 7, 10},
        {0x06, TPulseOutputKind::Fzv65, 0.1, 0x14, 0x22, 7, 0.01},
        {0xFF, TPulseOutputKind::Fze65, 0.01, 0xFD, 0x00, 7, 0.001},
        {0x00, TPulseOutputKind::Fze65, 10, 0x10, 0x00, 7, 1},
    };
    for (const Case &c : cases) {
        TFw2Config config;
        config.u8_pulsemode = c.modeBefore;
        config.u8_FZV_regimp_typ = 0x01;
        config.f_fp_impulswertigkeit = 7;
        config.f_FZV_regimp_wertigkeit = 9;
        // The configuration is changed in place and an empty text reports success, so the fields
        // below are read from the same object.
        EXPECT_EQ(ApplyPulseOutput(config, c.kind, c.shown, 10), QString()) << int(c.modeBefore);
        EXPECT_EQ(config.u8_pulsemode, c.modeAfter) << int(c.modeBefore);
        EXPECT_EQ(config.u8_FZV_regimp_typ, c.typeAfter) << int(c.modeBefore);
        EXPECT_DOUBLE_EQ(config.f_fp_impulswertigkeit, c.value125) << int(c.modeBefore);
        EXPECT_DOUBLE_EQ(config.f_FZV_regimp_wertigkeit, c.value65) << int(c.modeBefore);
    }
}

TEST(PulseOutput, ValueNotOfferedIsRefusedAndChangesNothing)
{
    TFw2Config config;
    config.u8_pulsemode = 0x10;
    config.f_FZV_regimp_wertigkeit = 9;
    // A copy taken before the calls proves that a refusal comes before the first change. A caller
    // may therefore show the message and go on with the same configuration.
    const TFw2Config before = config;
    const QString message = ApplyPulseOutput(config, TPulseOutputKind::Fzv65, 5, 1);
    EXPECT_TRUE(message.contains(QLatin1String("100")) && message.contains(QLatin1String("0.1"))) << message.toStdString();
    EXPECT_EQ(config, before);
    // The offered values depend on the kind: 100 is accepted for Fzv65 in the table above but
    // refused for the other two.
    EXPECT_FALSE(ApplyPulseOutput(config, TPulseOutputKind::Fzv125, 100, 1).isEmpty());
    EXPECT_FALSE(ApplyPulseOutput(config, TPulseOutputKind::Fze65, 100, 1).isEmpty());
    // A meter whose scale is not known gets no value at all.
    EXPECT_FALSE(ApplyPulseOutput(config, TPulseOutputKind::Fze65, 10, 0).isEmpty());
    EXPECT_EQ(config, before);
}

// Command 65h carries the mode and the 125 ms value, command 6Ah the type and the 65 ms value. The
// values go out as little-endian single floats: 1.0 is 3F800000h, sent as 00 00 80 3F, and 0.01 is
// 3C23D70Ah, sent as 0A D7 23 3C.
TEST(PulseOutput, TelegramBytes)
{
    TFw2Config config;
    config.u8_pulsemode = 0x02;
    config.f_fp_impulswertigkeit = 1.0;
    config.u8_FZV_regimp_typ = 0x22;
    config.f_FZV_regimp_wertigkeit = 0.01;
    EXPECT_EQ(PulseOutputModeCommand(config), Hex("20 65 02 00 00 80 3F"));
    EXPECT_EQ(PulseOutput65Command(config), Hex("20 6A 22 0A D7 23 3C"));
}

// ---------------------------------------------------------------------------
// The simulated meter's side

namespace {

// Builds a scenario with one meter at address 5. The text in "extra" holds further members of the
// "fw2" object without a leading comma, which is added here only if there is something to add. A
// bad scenario throws, which the test of the scenario checks uses.
TSimMeterConfig SimConfig(int type, int compilerVersion, const QString &extra)
{
    const QString json = QStringLiteral(
                             R"({"meters":[{"type":%1,"address":5,"id":"20260005","manufacturer":"QXA",)"
                             R"("version":11,"medium":4,"telegrams":[{"records":[{"dib":"04","vib":"06","value":1}]}],)"
                             R"("device":{"fw2":{"compiler_version":%2%3}}}]})")
                             .arg(type)
                             .arg(compilerVersion)
                             .arg(extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
    return ParseScenario(json.toUtf8(), QStringLiteral("t.json")).Meters.first();
}

// Input 1 sits at 17 and not at 5 as in kInput1, since 5 is the address SimConfig gives to the
// meter itself. Tests comparing with kInput1 or kParams patch that byte. The IDs are given once as
// a string and once as a number, and input 2 leaves out its fabrication number, which then reads
// as 0.
const char *kSimInputs = R"("pulse_inputs":[{"id":"12345678","address":17,"fabrication_number":11223344,"medium":7,)"
                         R"("index":123456,"scaling":1,"pulse_weight":2.5},)"
                         R"({"id":87654321,"address":6,"medium":3,"index":-1,"scaling":3,"pulse_weight":100}])";

// A long frame with control byte 53h (SND_UD) and CI 51h, as a master sends data to a meter.
TSimFrame SimSndUd(uint8_t a, const QByteArray &data)
{
    TSimFrame f;
    f.Long = true;
    f.C = 0x53;
    f.A = a;
    f.CI = 0x51;
    f.Data = data;
    return f;
}

// A short frame has neither CI nor data. The tests use it for 40h (SND_NKE) and for 5Bh or 7Bh
// (REQ_UD2 with the frame count bit clear or set).
TSimFrame SimShort(uint8_t c, uint8_t a)
{
    TSimFrame f;
    f.C = c;
    f.A = a;
    return f;
}

// The memory bytes of an image answer to a read of n bytes (0F 01 2F mt lo hi n).
QByteArray SimRead(TSimMeter &m, uint16_t address, int n)
{
    // The length 4 is given because the literal ends in a zero byte, which would otherwise end the
    // string. The address goes low byte first: 0218h is sent as 18 02.
    const QByteArray request = QByteArray("\x0F\x01\x2F\x00", 4) + char(address & 0xFF) + char(address >> 8) + char(n);
    EXPECT_EQ(m.Handle(SimSndUd(5, request), {}), Hex("E5"));
    // A read takes two frames: the request is only acknowledged with E5, and the data come with
    // the following REQ_UD2.
    const QByteArray reply = m.Handle(SimShort(0x5B, 5), {});
    // 19 bytes are the start of the frame (7, up to and including CI) and the fixed data header
    // (12); the memory bytes begin 7 bytes after that.
    return reply.mid(19 + 7, n);
}

}  // namespace

// The addresses are those of the memory map for entries 5, 6 and 7. Type 2 has no column entry of
// its own there and so uses the one of the other types.
TEST(PulseSim, InputsSitAtTheirLayoutsPlaces)
{
    // Type 4 up to build 520: indexes at 0218h, weights and IDs at 0232h, parameters at 0244h.
    TSimMeter four(SimConfig(4, 520, QLatin1String(kSimInputs)));
    EXPECT_EQ(SimRead(four, 0x0218, 8), kValues);
    EXPECT_EQ(SimRead(four, 0x0232, 18), kIdsWeightsFirst);
    QByteArray params = kParams;
    params[0] = char(17);  // the scenario puts input 1 at 17
    EXPECT_EQ(SimRead(four, 0x0244, 14), params);
    // Type 2 (the others' places): 0210h, 0254h, 0526h; the media again at 0530h.
    TSimMeter two(SimConfig(2, 410, QLatin1String(kSimInputs)));
    EXPECT_EQ(SimRead(two, 0x0210, 8), kValues);
    EXPECT_EQ(SimRead(two, 0x0254, 18), kIdsPaired);
    EXPECT_EQ(SimRead(two, 0x0526, 14), params);
    EXPECT_EQ(SimRead(two, 0x0530, 2), Hex("07 03"));
    // Builds 206 to 255 of type 7 keep the parameters at 052Ch; the media
    // the logger reads at 0530h lie over the upper digits of fabrication number 1.
    TSimMeter seven(SimConfig(7, 230, QLatin1String(kSimInputs)));
    // The parameters start at 052Ch, so 0530h is offset 4, the upper half of fabrication number 1
    // at offsets 2 to 5. It reads 44 33 07 03 instead of 44 33 22 11. In the usual place, 0526h,
    // address 0530h is offset 10, where the media belong anyway.
    params.replace(4, 2, Hex("07 03"));
    EXPECT_EQ(SimRead(seven, 0x052C, 14), params);
}

TEST(PulseSim, WritesShowInMemoryAndBlock60)
{
    // The device is driven directly, without a TSimMeter around it, so the telegrams here are the
    // user data alone: 0F 01 1F followed by a command such as PulseInputCommands builds.
    TSimFw2Device d(ParseSimFw2(SimConfig(5, 601, {}), QJsonObject{}));
    // Input 2: ID, address, then the full record (index 12345.6 with 1 decimal).
    EXPECT_EQ(d.SndUd(0x51, Hex("0F 01 1F 20 7D 78 56 34 12")), Hex("E5"));
    EXPECT_EQ(d.SndUd(0x51, Hex("0F 01 1F 20 7B 09")), Hex("E5"));
    EXPECT_EQ(d.SndUd(0x51, Hex("0F 01 1F 20 7F 44 33 22 11 56 34 12 00 16 01 00 00 20 40")), Hex("E5"));
    EXPECT_EQ(d.SndUd(0x51, Hex("0F 01 1F 20 65 06 00 00 80 3F")), Hex("E5"));
    EXPECT_EQ(d.SndUd(0x51, Hex("0F 01 1F 20 6A 22 00 00 20 41")), Hex("E5"));
    // The argument counts from 0, so 1 is the input written with the commands 7Dh, 7Bh and 7Fh.
    const TSimFw2Pulse::TInput in = d.PulseInput(1);
    EXPECT_EQ(in.IdBcd, Hex("78 56 34 12"));
    EXPECT_EQ(in.Address, 9);
    EXPECT_EQ(in.Index, 123456);
    EXPECT_EQ(in.Medium, 22);
    EXPECT_EQ(in.Scaling, 1);
    EXPECT_EQ(in.WeightSingle, Hex("00 00 20 40"));
    // Type 5 RAM: weights first at 024Eh, the index at 021Ch + 4.
    EXPECT_EQ(d.Ram().mid(0x0220, 4), Hex("40 E2 01 00"));
    // Weight 2 at offset 4 and ID 2 at offset 12 are the weights-first layout of kIdsWeightsFirst.
    // The writes must land where DecodePulseInputs looks for them on type 5.
    EXPECT_EQ(d.Ram().mid(0x024E + 4, 4), Hex("00 00 20 40"));
    EXPECT_EQ(d.Ram().mid(0x024E + 12, 4), Hex("78 56 34 12"));

    // This request selects block 60, and the next ReqUd2 delivers it. The assertion stops the test
    // here because the result below is dereferenced without a check.
    ASSERT_EQ(d.SndUd(0x51, Hex("0F 04 2F 60")), Hex("E5"));
    const QByteArray reply = *d.ReqUd2(SimConfig(5, 601, {}), 5, 0);
    // Cuts off the 19 header bytes and 4 more in front, and the checksum and stop byte at the end.
    // Input 1 was not written, so the block shows the simulator's starting values for it: weight
    // 1.0, medium 7 and 3 decimals.
    const QByteArray block = reply.mid(19 + 4, reply.size() - 19 - 4 - 2);
    // Offsets 2..39: indexes, weights, IDs, addresses, fabrication numbers, media, decimals.
    EXPECT_EQ(block.mid(2, 38), Hex("00 00 00 00 40 E2 01 00 | 00 00 80 3F 00 00 20 40 | 00 00 00 00 78 56 34 12 | "
                                    "00 09 | 00 00 00 00 44 33 22 11 | 07 16 | 03 01"));
    // Offsets 69..78: mode, 65 ms value, 125 ms value, type.
    EXPECT_EQ(block.mid(69, 10), Hex("06 00 00 20 41 00 00 80 3F 22"));
}

TEST(PulseSim, WrongLengthsAndBadValuesGetNoAnswer)
{
    TSimFw2Device d(ParseSimFw2(SimConfig(2, 410, {}), QJsonObject{}));
    const QByteArray ram = d.Ram();
    // In order: an ID one byte short, an address one byte too long, address 251, a record one byte
    // short, a digit Ah in the BCD index, a mode telegram one byte short and a 65 ms telegram one
    // byte too long.
    for (const char *bad : {"0F 01 1F 20 7C 78 56 34", "0F 01 1F 20 7A 05 05", "0F 01 1F 20 7A FB",
                            "0F 01 1F 20 7E 44 33 22 11 56 34 12 00 16 01 00 00 20",
                            "0F 01 1F 20 7E 44 33 22 11 5A 34 12 00 16 01 00 00 20 40", "0F 01 1F 20 65 02 00 00 80",
                            "0F 01 1F 20 6A 22 00 00 20 41 00"}) {
        EXPECT_EQ(d.SndUd(0x51, Hex(bad)), QByteArray()) << bad;
        // One note for each telegram also shows that TakeNotes empties the list; otherwise the
        // count would grow with every pass.
        EXPECT_EQ(d.TakeNotes().size(), 1) << bad;
    }
    EXPECT_EQ(d.Ram(), ram);
    EXPECT_EQ(d.PulseOutput().Mode, 0);
}

TEST(PulseSim, InputWithAnIdAnswersAtItsAddress)
{
    TSimMeter m(SimConfig(2, 410, QLatin1String(kSimInputs)));
    EXPECT_EQ(m.Handle(SimShort(0x40, 17), {}), Hex("E5"));
    const QByteArray rsp = m.Handle(SimShort(0x7B, 17), {});
    // RSP_UD from 17: ID 12345678, the meter's maker and version, water; the
    // index 12345.6 m3 as 123456 x 0.1 m3 (VIF 15h).
    ASSERT_GE(rsp.size(), 7 + 12 + 6 + 2);
    // These are the control byte 08h (RSP_UD), the address 17 as 11h and CI 72h, which follow the
    // four bytes 68 L L 68.
    EXPECT_EQ(rsp.mid(4, 3), Hex("08 11 72"));
    EXPECT_EQ(rsp.mid(7, 4), Hex("78 56 34 12"));
    // The fixed header starts at 7 with four bytes of ID, two of manufacturer and one of version,
    // so the medium is at 7 + 7.
    EXPECT_EQ(uint8_t(rsp.at(7 + 7)), 0x07);
    EXPECT_EQ(rsp.mid(19, 6), Hex("04 15 40 E2 01 00"));
    // Input 2 counts gas with 3 decimals at 6: litres.
    const QByteArray gas = m.Handle(SimShort(0x5B, 6), {});
    EXPECT_EQ(gas.mid(7, 4), Hex("21 43 65 87"));
    // DIF 04h announces a 32-bit integer. The volume VIF follows the decimals: 16h is whole cubic
    // metres and each decimal lowers it by one, so 1 gives 15h and 3 gives 13h. The index -1 goes
    // out unchanged as FF FF FF FF.
    EXPECT_EQ(gas.mid(19, 6), Hex("04 13 FF FF FF FF"));
    // No input at 18, and the meter itself still answers at 5.
    EXPECT_EQ(m.Handle(SimShort(0x5B, 18), {}), QByteArray());
    EXPECT_EQ(m.Handle(SimShort(0x5B, 5), {}).mid(4, 2), Hex("08 05"));

    // Written off the bus (ID 0), the input keeps silent.
    EXPECT_EQ(m.Handle(SimSndUd(5, Hex("0F 01 1F 20 7C 00 00 00 00")), {}), Hex("E5"));
    // The ID is written through the meter's own address 5, yet it takes effect at the input's
    // address 17.
    EXPECT_EQ(m.Handle(SimShort(0x5B, 17), {}), QByteArray());
}

TEST(PulseSim, ScenarioChecks)
{
    // Returns the message of the parse error, or an empty text if the scenario is accepted. The
    // messages name the path of the bad field, which is what the checks look for.
    auto error = [](const QString &extra) {
        try {
            SimConfig(2, 410, extra);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    EXPECT_TRUE(error(QStringLiteral(R"("pulse_inputs":[{"colour":1},{}])")).contains(QLatin1String("pulse_inputs[0].colour")));
    // A list with one input is refused: the inputs are given as a pair, and an empty object stands
    // for one left at its starting values.
    EXPECT_TRUE(error(QStringLiteral(R"("pulse_inputs":[{}])")).contains(QLatin1String("pulse_inputs")));
    EXPECT_TRUE(error(QStringLiteral(R"("pulse_inputs":[{},{"address":251}])")).contains(QLatin1String("pulse_inputs[1].address")));
    EXPECT_TRUE(error(QStringLiteral(R"("pulse_inputs":[{"id":"123456789"},{}])")).contains(QLatin1String("id")));
    EXPECT_TRUE(error(QStringLiteral(R"("pulse_output":{"mode":2,"speed":1})")).contains(QLatin1String("pulse_output.speed")));
    // The accepted case shows that the surrounding scenario is valid, so the errors above come
    // from the added members.
    EXPECT_EQ(error(QStringLiteral(R"("pulse_output":{"mode":2,"value_125":10,"type_65":34,"value_65":1})")), QString());
}

// ---------------------------------------------------------------------------
// End to end over a pseudo-terminal

namespace {

// Used for the simulated meter as well as for the TMeter that talks to it; the two sides have to
// agree.
constexpr int kBaud = 9600;

// The parameter fw2 holds the members of the "fw2" object without braces and may be empty. It is
// inserted last, so that no later arg call searches its text for place markers. The ID is 2026 and
// the address in four digits: address 7 gives 20260007.
QString Fw2Meter(int type, int address, int version, const QString &fw2)
{
    return QStringLiteral(
               R"({"type":%1,"address":%2,"id":"%3","manufacturer":"QXA","version":%4,"medium":4,"baud":%5,)"
               R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":44614},{"dib":"04","vib":"13","value":1565239}]}],)"
               R"("device":{"fw2":{%6}}})")
        .arg(type)
        .arg(address)
        .arg(QStringLiteral("2026%1").arg(address, 4, 10, QLatin1Char('0')))
        .arg(version)
        .arg(kBaud)
        .arg(fw2);
}

// The variant is set by hand so that a test can read or write without identifying the meter first.
// It picks the memory layout: type 4 with variant 4 reads the indexes at 0218h, with variant 5 at
// 111Ch.
TMeter Fw2At(uint8_t type, uint8_t address, uint8_t variant = 0)
{
    TMeter m(type);
    m.CommParams.Baud = kBaud;
    m.CommParams.UseWakeup = false;
    m.Address = address;
    m.Fw2Variant = variant;
    return m;
}

class PulseBus : public TBusTest {
protected:
    // The pulse object is built on the form, so it can be made only after Start.
    void StartWith(const QStringList &meters)
    {
        Start(Scenario(meters));
        pulse = std::make_unique<TFw2Pulse>(*form);
    }
    void TearDown() override
    {
        // Released before the base fixture tears down, because it was built on that fixture's
        // form.
        pulse.reset();
        TBusTest::TearDown();
    }
    std::unique_ptr<TFw2Pulse> pulse;
};

}  // namespace

TEST_F(PulseBus, ReadsTheInputsOfAType4Meter)
{
    StartWith({Fw2Meter(4, 7, 14, QStringLiteral(R"("compiler_version":520,)") + QLatin1String(kSimInputs))});
    TMeter m = Fw2At(4, 7, 4);
    // Set to the opposite of the expected result, so the test fails if the read leaves it
    // untouched.
    bool defaults = true;
    const TPulseInputs inputs = pulse->ReadPulseInputs(m, &defaults);
    EXPECT_FALSE(defaults);
    TPulseInputConfig one = kInput1;
    one.BusAddress = 17;
    EXPECT_EQ(inputs[0], one);
    EXPECT_EQ(inputs[1], kInput2);
    const int reading = LogIndex(QStringLiteral("Reading external counter settings..."));
    EXPECT_GE(reading, 0);
    EXPECT_GT(LogIndex(QStringLiteral("Reading RAM (8 bytes at address 0218 hex)...")), reading);
    EXPECT_GE(LogIndex(QStringLiteral("Reading RAM (18 bytes at address 0232 hex)...")), 0);
    EXPECT_GE(LogIndex(QStringLiteral("Reading RAM (14 bytes at address 0244 hex)...")), 0);
    EXPECT_EQ(Log().last(), QStringLiteral("Command executed successfully."));
    EXPECT_TRUE(interaction.Errors.isEmpty());
}

TEST_F(PulseBus, Type7ReadsItsCompilerVersionForTheParameters)
{
    StartWith({Fw2Meter(7, 7, 9, QStringLiteral(R"("compiler_version":230,)") + QLatin1String(kSimInputs))});
    TMeter m = Fw2At(7, 7);
    // Build 230 lies between 206 and 255, so the parameters are at 052Ch and not at 0526h. The
    // version has to be read before that address can be chosen.
    const TPulseInputs inputs = pulse->ReadPulseInputs(m);
    // Only input 2 is compared, since the media lie over part of fabrication number 1 in these
    // builds. The digits found there are still valid BCD, so the read does not fall back to the
    // defaults.
    EXPECT_EQ(inputs[1], kInput2);
    EXPECT_GE(LogIndex(QStringLiteral("Finished reading CompilerVersion = 0230 dec 00e6 hex")), 0);
    EXPECT_GE(LogIndex(QStringLiteral("Reading RAM (14 bytes at address 052C hex)...")), 0);
}

TEST_F(PulseBus, AnUnreadableFieldGivesTheDefaultsAndTheErrorBox)
{
    // A digit Ah in the ID of input 1 (type 2 keeps it at 0254h).
    StartWith({Fw2Meter(2, 7, 11, QStringLiteral(R"("memory":{"0254":"7A563412"})"))});
    TMeter m = Fw2At(2, 7, 1);
    bool defaults = false;
    // One bad digit discards both inputs, although DecodePulseInputs could convert the rest. The
    // failure does not throw; the caller learns of it from the flag and the user from the error
    // box.
    EXPECT_EQ(pulse->ReadPulseInputs(m, &defaults), DefaultPulseInputs());
    EXPECT_TRUE(defaults);
    EXPECT_EQ(interaction.Errors,
              QStringList{QStringLiteral("Error reading current meter configuration. Default values will be used.")});
    EXPECT_LT(LogIndex(QStringLiteral("Command executed successfully.")), 0);
}

TEST_F(PulseBus, WrittenInputsReadBackTheSame)
{
    StartWith({Fw2Meter(2, 7, 11, QLatin1String(kSimInputs))});
    form->SetDebugMode(true);
    TMeter m = Fw2At(2, 7, 1);
    const TPulseInputConfig one = Input(24681357, 12, true, 13572468, 3, 123456, 1, 2.5);
    TPulseInputConfig two = kInput2;
    // Its Update flag is off, so only this ID and the address below are written; no full record
    // follows for input 2.
    two.Id = 0;  // off the bus
    two.BusAddress = 3;
    pulse->WritePulseInputs(m, one, two);

    EXPECT_EQ(ReceivedUserData(*sim),
              (QVector<QByteArray>{Hex("0F 01 1F 20 7C 57 13 68 24"), Hex("0F 01 1F 20 7D 00 00 00 00"),
                                   Hex("0F 01 1F 20 7A 0C"), Hex("0F 01 1F 20 7B 03"),
                                   Hex("0F 01 1F 20 7E 68 24 57 13 56 34 12 00 03 01 00 00 20 40")}));
    for (const char *text : {"Writing external counter settings...", "Counter 1, writing Meter ID",
                             "Counter 2, writing Meter ID", "Counter 1, writing MBus address",
                             "Counter 2, writing MBus address",
                             "Counter 1, writing FabNo, MeterIndex, Media, Scaling, Pulse weight",
                             "Command executed successfully."})
        EXPECT_GE(LogIndex(QLatin1String(text)), 0) << text;
    EXPECT_LT(LogIndex(QStringLiteral("Counter 2, writing FabNo, MeterIndex, Media, Scaling, Pulse weight")), 0);

    const TPulseInputs back = pulse->ReadPulseInputs(m);
    TPulseInputConfig expected = one;
    // The flag is a choice for writing and is not stored in the meter, so it comes back false.
    expected.Update = false;
    EXPECT_EQ(back[0], expected);
    // Index -1, medium, decimals and weight still have the scenario's values: a write without
    // "change values" leaves them as they were.
    EXPECT_EQ(back[1], two);
}

TEST_F(PulseBus, BadInputIsRefusedBeforeAnythingIsSent)
{
    StartWith({Fw2Meter(2, 7, 11, {})});
    TMeter m = Fw2At(2, 7, 1);
    const TPulseInputConfig fine = Input(0, 3, false, 0, 7, 0, 3, 1);
    // Each bad input is tried in both positions. With the bad one second, no frame may have gone
    // out for the good first one, so both must be checked before the first telegram.
    for (const TPulseInputConfig &bad :
         {Input(0, 251, false, 0, 7, 0, 3, 1), Input(100000000, 4, false, 0, 7, 0, 3, 1),
          Input(1, 4, true, 0, 7, 0, 10, 1), Input(1, 4, true, 0, 7, 0, 2, 0)}) {
        EXPECT_THROW(pulse->WritePulseInputs(m, fine, bad), EQuillonActionException);
        EXPECT_THROW(pulse->WritePulseInputs(m, bad, fine), EQuillonActionException);
    }
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}

TEST_F(PulseBus, PulseOutputOf125MsSendsOnlyTheMode)
{
    StartWith({Fw2Meter(5, 7, 16, QStringLiteral(R"("system_flags":32,"scaling":2,)"
                                                 R"("pulse_output":{"mode":16,"type_65":34,"value_65":10})"))});
    TMeter m = Fw2At(5, 7);
    TFw2Protocol fw2(*form);
    // Identification fills in the scale factor and the current configuration, and ApplyPulseOutput
    // needs both.
    fw2.IdentifyFw2(m, TSndNke::Skip);
    ASSERT_EQ(m.ScaleFactor, 10);
    EXPECT_EQ(PulseOutputKindOf(m.Fw2Config), TPulseOutputKind::Fzv65);
    ASSERT_EQ(ApplyPulseOutput(m.Fw2Config, TPulseOutputKind::Fzv125, 10, m.ScaleFactor), QString());
    // The identification has sent frames already. Counting them here limits the later comparison
    // to the frames of the write.
    const int before = int(ReceivedFrames(*sim).size());
    ClearLog();
    pulse->WritePulseOutput(m);
    // Mode 10h has become 02h and the shown 10 is divided by 10 to 1.0. With the 125 ms output
    // chosen, the type and the 65 ms value are not sent.
    EXPECT_EQ(ReceivedUserData(*sim, before), QVector<QByteArray>{Hex("0F 01 1F 20 65 02 00 00 80 3F")});
    EXPECT_EQ(Log().first(), QStringLiteral("Writing pulse output..."));
    EXPECT_EQ(Log().last(), QStringLiteral("Command executed successfully."));

    // Reads the settings from the meter again, so the checks below test what was stored there and
    // not the local copy.
    fw2.ReadCurrentSettings(m);
    EXPECT_EQ(m.Fw2Config.u8_pulsemode, 0x02);
    EXPECT_EQ(m.Fw2Config.f_fp_impulswertigkeit, 1.0);
    EXPECT_EQ(PulseOutputKindOf(m.Fw2Config), TPulseOutputKind::Fzv125);
}

TEST_F(PulseBus, PulseOutputOf65MsSendsModeThenTypeAndValue)
{
    StartWith({Fw2Meter(5, 7, 16, QStringLiteral(R"("system_flags":32,"scaling":2,"pulse_output":{"mode":6})"))});
    TMeter m = Fw2At(5, 7);
    TFw2Protocol fw2(*form);
    fw2.IdentifyFw2(m, TSndNke::Skip);
    ASSERT_EQ(ApplyPulseOutput(m.Fw2Config, TPulseOutputKind::Fze65, 0.1, m.ScaleFactor), QString());
    const int before = int(ReceivedFrames(*sim).size());
    pulse->WritePulseOutput(m);
    // Mode 06h becomes 14h; the 125 ms value stays 1.0; energy pulses of 0.1 / 10.
    EXPECT_EQ(ReceivedUserData(*sim, before),
              (QVector<QByteArray>{Hex("0F 01 1F 20 65 14 00 00 80 3F"), Hex("0F 01 1F 20 6A 00 0A D7 23 3C")}));

    fw2.ReadCurrentSettings(m);
    EXPECT_EQ(m.Fw2Config.u8_pulsemode, 0x14);
    EXPECT_EQ(m.Fw2Config.u8_FZV_regimp_typ, 0x00);
    EXPECT_EQ(m.Fw2Config.f_FZV_regimp_wertigkeit, 0.01);
    EXPECT_EQ(PulseOutputKindOf(m.Fw2Config), TPulseOutputKind::Fze65);
    // Bit 04h was set in the starting mode 06h and has survived the change to 14h.
    EXPECT_FALSE(PulseOutput125Editable(m.Fw2Config));
}

TEST_F(PulseBus, AnInputWithAnIdIsReadAsAMeterAtItsAddress)
{
    StartWith({Fw2Meter(2, 7, 11, {})});
    TMeter heat = Fw2At(2, 7, 1);
    pulse->WritePulseInputs(heat, Input(24681357, 21, true, 0, 7, 3000, 3, 1), Input(0, 22, false, 0, 7, 0, 3, 1));

    // Type 0 and no variant: the input is read like any plain meter on the bus, without the
    // operations of the meter it belongs to.
    TMeter input(0);
    input.CommParams.Baud = kBaud;
    input.CommParams.UseWakeup = false;
    input.Address = 21;
    form->ReadoutMeter(input, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);
    // The ID is kept as its BCD digits, so 24681357 appears as the hexadecimal number with the
    // same digits.
    EXPECT_EQ(input.SecondaryAddress.Id, 0x24681357u);
    EXPECT_EQ(input.SecondaryAddress.Medium, 7);
    ASSERT_EQ(input.Readout.size(), 1);
    EXPECT_DOUBLE_EQ(input.Readout.first().Value, 3.0);  // 3000 thousandths of a cubic metre

    // Off the bus nobody answers at 22.
    TMeter silent = input;
    silent.Address = 22;
    EXPECT_THROW(form->ReadoutMeter(silent, TSndNke::Skip, TReadLog::Logged, -1, TClearFirst::Clear), EComException);
}

TEST_F(PulseBus, CancelInThePauseBeforeThe65MsTelegramSendsNoMore)
{
    StartWith({Fw2Meter(5, 7, 16, QStringLiteral(R"("system_flags":32,"scaling":3)"))});
    TMeter m = Fw2At(5, 7);
    TFw2Protocol fw2(*form);
    fw2.IdentifyFw2(m, TSndNke::Skip);
    ASSERT_EQ(ApplyPulseOutput(m.Fw2Config, TPulseOutputKind::Fzv65, 10, m.ScaleFactor), QString());
    const int before = int(ReceivedFrames(*sim).size());
    // The user cancels once the meter has acknowledged the mode.
    form->SetDebugMode(true);
    // Arms the cancel only after the write has begun; an E5 logged earlier would otherwise stop
    // the wrong exchange.
    bool writing = false;
    form->Communicator().OnLog = [&](const QString &text, TLogColour) {
        writing = writing || text == QLatin1String("Writing pulse output...");
        if (writing && text.startsWith(QLatin1String("<< E5")))
            form->RequestCancel();
    };
    try {
        pulse->WritePulseOutput(m);
        // Reached only if nothing was thrown. Without this line a write that ignores the cancel
        // would pass the try block silently.
        ADD_FAILURE() << "the write went on after the cancel";
    } catch (const EComException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Communication terminated by the user."));
    }
    // The mode telegram has been sent, but not the one with type and value. The two are separate
    // steps, so a cancel between them leaves the meter with the new mode and its old 65 ms
    // settings.
    EXPECT_EQ(ReceivedUserData(*sim, before), QVector<QByteArray>{Hex("0F 01 1F 20 65 10 00 00 80 3F")});
}
