// The configuration blocks converted field by field from bytes worked out by
// hand, the detailed log lines, the JSON form, and the energy unit rules.

#include "devices/fw2/un_fw2_config.h"

#include <QDate>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Block 0x60 as a meter sends it (83 data bytes).
const QByteArray kBlock60 = Hex(
    "0A 02"        // 0  u16_fw_version 522
    "FE FF FF FF"  // 2  u32_wz_ein1 -2
    "E8 03 00 00"  // 6  u32_wz_ein2 1000
    "00 00 20 40"  // 10 f_wz_ein1_volrez 2.5
    "00 00 80 3E"  // 14 f_wz_ein2_volrez 0.25
    "78 56 34 12"  // 18 u32_wz_ein1_identnr BCD 12345678
    "7A 56 34 12"  // 22 u32_wz_ein2_identnr: A is no BCD digit
    "05 06"        // 26 bus addresses
    "01 00 00 00"  // 28 u32_fab_nr_ein1 BCD 1
    "21 43 65 87"  // 32 u32_fab_nr_ein2 BCD 87654321
    "07 06 03 02"  // 36 media and scalings of the inputs
    "52 06 9E 3F"  // 40 f_t1_vergleich 1.2345678806...
    "1E 06 00 16"  // 44 06:30 to 22:00
    "00 80 90 41"  // 48 f_delta_kaelte 18.0625
    "00 00 60 C0"  // 52 f_tdiff_kaelte -3.5
    "01 02 40 22 04"  // 56 t1mode, scaling 2, EEPROM type 64, flags 22h, east configuration 4
    "05 04 00 26"  // 61 u32_fab_nr BCD 26000405
    "34 12 00 00"  // 65 u32_cust_loc BCD 1234
    "03"           // 69 u8_pulsemode
    "00 00 00 00"  // 70 f_FZV_regimp_wertigkeit 0
    "0A D7 23 3C"  // 74 f_fp_impulswertigkeit 0.00999999977
    "02"           // 78 u8_FZV_regimp_typ
    "6A FF FF FF"  // 79 u32_flow_treshold -150
);

// Block 0x61 as a meter sends it (83 data bytes).
const QByteArray kBlock61 = Hex(
    "0B 02"        // 0  u16_fw_version 523
    "FF FF FF FF"  // 2  display words 1 to 6
    "FF FF 00 00"
    "78 56 34 12"
    "00 00 00 00 00 00 00 00 00 00 00 00"
    "02 01"        // 26 u16_error_word 0102h
    "00 00 01 00"  // 28 u32_log_start 10000h
    "23 01"        // 32 u16_log_pointer 0123h
    "20 01"        // 34 flags 20h, telegram type 1
    "44 33 22 11"  // 36 four passwords
    "DD CC BB AA"
    "00 00 00 00"
    "00 00 00 00"
    "00 00 40 40"  // 52 f_ttresh_bolus 3.0
    "5F 3C"        // 56 u16_due_date 2026-12-31 (type G)
    "0F 00 3C 00"  // 58 averaging 15, logger interval 60
    "45 23 01 00"  // 62 u32_tar_malus_e 12345h
    "00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 80 3F"  // 78 f_mixture_coef 1.0
    "A5"           // 82 u8_seal open
);

}  // namespace

TEST(Fw2Config, BlocksWorkedOutByHand)
{
    // The sizes are asserted first: one byte too few in a table would shift each later field, and
    // the failures below would point at the wrong places.
    ASSERT_EQ(kBlock60.size(), 83);
    ASSERT_EQ(kBlock61.size(), 83);
    TFw2Config c;
    // Preset to a non-zero value so that the bytes 7A 56 34 12, with their digit A, can be seen to
    // leave the field alone rather than set it to 0.
    c.u32_wz_ein2_identnr = 99;  // a value from an earlier read
    ParseFw2Block(TFw2Block::Main, kBlock60, c);
    EXPECT_EQ(c.u16_fw_version, 522);
    // Low byte first, FE FF FF FF is FFFFFFFEh, which is read as a signed number in spite of the
    // u32 in the name.
    EXPECT_EQ(c.u32_wz_ein1, -2.0);
    EXPECT_EQ(c.u32_wz_ein2, 1000.0);
    EXPECT_EQ(c.f_wz_ein1_volrez, 2.5);
    EXPECT_EQ(c.f_wz_ein2_volrez, 0.25);
    EXPECT_EQ(c.u32_wz_ein1_identnr, 12345678u);
    EXPECT_EQ(c.u32_wz_ein2_identnr, 99u) << "a field that does not convert keeps its value";
    EXPECT_EQ(c.u8_busadr_ein1, 5);
    EXPECT_EQ(c.u8_busadr_ein2, 6);
    EXPECT_EQ(c.u32_fab_nr_ein1, 1u);
    EXPECT_EQ(c.u32_fab_nr_ein2, 87654321u);
    EXPECT_EQ(c.u8_mes_media_ein1, 7);
    EXPECT_EQ(c.u8_scaling_ein2, 2);
    // Rounding would give 1.23457, so this field is cut off. f_fp_impulswertigkeit further down is
    // rounded instead: its float lies just below 0.01, and cutting it off would give 0.00999.
    EXPECT_DOUBLE_EQ(c.f_t1_vergleich, 1.23456) << "truncated to 5 decimals";
    // The high byte is the hour and the low byte the minute: 06h and 1Eh make 06:30.
    EXPECT_EQ(c.u16_t1_startzeit, 0x061E);
    EXPECT_EQ(c.u16_t1_endzeit, 0x1600);
    EXPECT_DOUBLE_EQ(c.f_delta_kaelte, 18.062) << "18062.5 thousandths round to the even 18062";
    EXPECT_EQ(c.f_tdiff_kaelte, -3.5);
    EXPECT_EQ(c.u8_akt_t1mode, 1);
    EXPECT_EQ(c.u8_scaling, 2);
    EXPECT_EQ(c.u8_eep_typ, 64);
    EXPECT_EQ(c.u8_system_flags, 0x22);
    EXPECT_EQ(c.u8_east_configuration, 4);
    EXPECT_EQ(c.u32_fab_nr, 26000405u);
    EXPECT_EQ(c.u32_cust_loc, 1234u);
    EXPECT_EQ(c.u8_pulsemode, 3);
    EXPECT_EQ(c.f_FZV_regimp_wertigkeit, 0.0);
    EXPECT_DOUBLE_EQ(c.f_fp_impulswertigkeit, 0.01);
    EXPECT_EQ(c.u8_FZV_regimp_typ, 2);
    EXPECT_EQ(c.u32_flow_treshold, -150.0);

    // Both blocks carry the firmware version and the flags, so parsing into the same object
    // overwrites them: the flags 22h from block 60h become 20h.
    ParseFw2Block(TFw2Block::Extra, kBlock61, c);
    EXPECT_EQ(c.u16_fw_version, 523) << "block 0x61 has the last word";
    EXPECT_EQ(c.u8_system_flags, 0x20);
    EXPECT_EQ(c.u32_disp_flag_1, 0xFFFFFFFFu);
    EXPECT_EQ(c.u32_disp_flag_2, 0x0000FFFFu);
    EXPECT_EQ(c.u32_disp_flag_3, 0x12345678u);
    EXPECT_EQ(c.u16_error_word, 0x0102);
    EXPECT_EQ(c.u32_log_start, 0x10000u);
    EXPECT_EQ(c.u16_log_pointer, 0x0123);
    EXPECT_EQ(c.u8_req_ud2_type, 1);
    EXPECT_EQ(c.u32_pssw_bolus, 0x11223344u);
    EXPECT_EQ(c.u32_pssw_basic, 0xAABBCCDDu);
    EXPECT_EQ(c.f_ttresh_bolus, 3.0);
    // The word is 3C5Fh. In the low byte, bits 0 to 4 give day 31 and the top three bits give 2.
    // In the high byte, the low nibble is month 12 and the high nibble is 3. The year is 3 * 8 + 2
    // = 26.
    EXPECT_EQ(SerialToDate(c.u16_due_date), QDate(2026, 12, 31));
    EXPECT_EQ(c.u16_avg_sample, 15);
    EXPECT_EQ(c.u16_log_intrvl, 60);
    EXPECT_EQ(c.u32_tar_malus_e, 0x00012345u) << "all 32 bits kept";
    EXPECT_EQ(c.f_mixture_coef, 1.0);
    EXPECT_EQ(c.u8_seal, 0xA5);
}

TEST(Fw2Config, DetailedLogLinesAndNoPasswords)
{
    // One list takes both blocks: ParseFw2Block appends, which is why the firmware version is
    // expected once as 020a and once as 020b.
    TFw2Config c;
    QStringList lines;
    ParseFw2Block(TFw2Block::Main, kBlock60, c, &lines);
    ParseFw2Block(TFw2Block::Extra, kBlock61, c, &lines);
    // The check compares whole entries, so a line must match to its end. The format follows the
    // kind of field: hex in lower case, BCD numbers as eight digits, times as hh:mm, other numbers
    // with eight decimals. UNKNOWN follows the zero pulse value but not the 0.01.
    for (const char *expected : {
             "u16_fw_version = 020a", "u32_wz_ein1 = -2.00000000", "f_wz_ein1_volrez = 2.50000000",
             "u32_wz_ein1_identnr = 12345678", "u32_fab_nr_ein1 = 00000001", "u8_busadr_ein1 = 05",
             "u16_t1_startzeit = 06:30", "u16_t1_endzeit = 22:00", "f_delta_kaelte = 18.06200000",
             "u8_east_configuration = 04 ... Closed System, Czech Feature",
             "f_FZV_regimp_wertigkeit = 0.00000000 UNKNOWN", "f_fp_impulswertigkeit = 0.01000000",
             "u32_flow_treshold = -150.00000000", "u16_fw_version = 020b", "u32_disp_flag_3 = 12345678",
             "u16_error_word = 0102", "u8_seal = a5", "f_mixture_coef = 1.00000000"})
        EXPECT_TRUE(lines.contains(QLatin1String(expected))) << expected << "\n"
                                                              << lines.join('\n').toStdString();
    for (const QString &l : lines) {
        EXPECT_FALSE(l.startsWith(QLatin1String("u32_pssw"))) << l.toStdString();
        for (const char *secret : {"11223344", "aabbccdd", "AABBCCDD", "2864434397"})
            EXPECT_FALSE(l.contains(QLatin1String(secret))) << l.toStdString();
    }
}

TEST(Fw2Config, ShortBlocksLeaveTheMissingFieldsAtZero)
{
    // Both full blocks are read first, so the zeros expected below must be written by the shorter
    // read. This differs from a field that is present but does not convert, which keeps its old
    // value.
    TFw2Config c;
    ParseFw2Block(TFw2Block::Main, kBlock60, c);
    ParseFw2Block(TFw2Block::Extra, kBlock61, c);
    QStringList lines;
    // The 69 bytes end with offset 68. u32_cust_loc at 65 to 68 just fits, and u8_pulsemode at 69
    // is the first field cut off.
    ParseFw2Block(TFw2Block::Main, kBlock60.left(69), c, &lines);
    EXPECT_EQ(c.u8_pulsemode, 0);
    EXPECT_EQ(c.f_FZV_regimp_wertigkeit, 0.0);
    EXPECT_EQ(c.f_fp_impulswertigkeit, 0.0);
    EXPECT_EQ(c.u8_FZV_regimp_typ, 0);
    EXPECT_EQ(c.u32_flow_treshold, 0.0);
    EXPECT_EQ(c.u32_cust_loc, 1234u) << "the fields inside the block are read";
    EXPECT_TRUE(lines.contains(QStringLiteral("f_fp_impulswertigkeit = 0.00000000 UNKNOWN")));

    lines.clear();
    // The same cut removes f_mixture_coef at 78 and u8_seal at 82, which held 1.0 and A5h from the
    // full block.
    ParseFw2Block(TFw2Block::Extra, kBlock61.left(69), c, &lines);
    EXPECT_EQ(c.f_mixture_coef, 0.0);
    EXPECT_EQ(c.u8_seal, 0);
    EXPECT_EQ(c.u32_tar_malus_i, 0u) << "a field reaching past the block";
    EXPECT_TRUE(lines.contains(QStringLiteral("f_mixture_coef = 0.00000000 UNKNOWN")));
    EXPECT_TRUE(lines.contains(QStringLiteral("u8_seal = 00 UNKNOWN")));
}

TEST(Fw2Config, EastConfigurationTexts)
{
    // The value 3 is 1 and 2 together yet gives Unknown: the byte is compared as a whole number,
    // not as a set of bits.
    const std::pair<int, const char *> cases[] = {
        {0, "Closed System, external Circulation / Standard"}, {1, "Open System, primary Circulation"},
        {2, "Closed System, Romanian Feature"},                {4, "Closed System, Czech Feature"},
        {8, "Closed System, no calculation of differences"},   {3, "Unknown"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(EastConfigurationText(uint8_t(value)), QLatin1String(text));
}

TEST(Fw2Config, JsonFormRoundTripsWithoutPasswords)
{
    TFw2Config c;
    ParseFw2Block(TFw2Block::Main, kBlock60, c);
    ParseFw2Block(TFw2Block::Extra, kBlock61, c);
    const QJsonObject j = Fw2ConfigToJson(c);
    EXPECT_EQ(j.value(QStringLiteral("u32_fab_nr")).toInt(), 26000405);
    EXPECT_EQ(j.value(QStringLiteral("u16_t1_startzeit")).toString(), QStringLiteral("06:30"));
    EXPECT_EQ(j.value(QStringLiteral("u16_due_date")).toString(), QStringLiteral("2026-12-31"));
    EXPECT_EQ(j.value(QStringLiteral("u8_seal")).toInt(), 0xA5);
    EXPECT_EQ(j.value(QStringLiteral("u16_fw_version")).toInt(), 523);
    for (const char *secret : {"u32_pssw_bolus", "u32_pssw_basic", "u32_pssw_czech", "u32_pssw_roman"})
        EXPECT_FALSE(j.contains(QLatin1String(secret)));

    TFw2Config back;
    // A password already in the target must survive, since the JSON has none to put in its place.
    // The 7 shows that, while the other three stay at the zero of a new object.
    back.u32_pssw_basic = 7;
    // An empty string means success; a refused object gives a text that is not empty.
    ASSERT_EQ(Fw2ConfigFromJson(j, back), QString());
    TFw2Config expected = c;
    expected.u32_pssw_bolus = 0;
    expected.u32_pssw_basic = 7;
    expected.u32_pssw_czech = 0;
    expected.u32_pssw_roman = 0;
    EXPECT_TRUE(back == expected);

    QJsonObject bad = j;
    // 256 is one more than an 8-bit field can hold. The object must be refused as a whole, with
    // the target left as it was, even though its other fields are valid.
    bad.insert(QStringLiteral("u8_seal"), 256);
    TFw2Config untouched = back;
    EXPECT_FALSE(Fw2ConfigFromJson(bad, untouched).isEmpty());
    EXPECT_TRUE(untouched == back);
    // Starting again from j leaves the misspelt key as the only error, so an unknown key alone is
    // enough to refuse the object.
    bad = j;
    bad.insert(QStringLiteral("u8_sael"), 1);
    EXPECT_FALSE(Fw2ConfigFromJson(bad, untouched).isEmpty());
}

TEST(Fw2EnergyUnit, ConfigurationRule)
{
    // In these cases 10h selects Gcal even beside 02h, 02h selects GJ even beside 20h, 20h alone
    // gives kWh and no bit gives MWh. The factor is 10 to the power of 3 minus scaling: scaling 0
    // gives 1000 and scaling 5 gives 0.01.
    struct TCase {
        uint8_t flags, scaling;
        const char *unit;
        double factor;
    } cases[] = {
        {0x00, 3, "MWh", 1},    {0x20, 3, "kWh", 1},    {0x02, 2, "GJ", 10},  {0x22, 2, "GJ", 10},
        {0x12, 0, "Gcal", 1000}, {0x10, 1, "Gcal", 100}, {0x20, 5, "kWh", 0.01},
    };
    for (const TCase &c : cases) {
        const TEnergyScale s = EnergyUnitFromConfig(c.flags, c.scaling);
        EXPECT_EQ(s.Unit, QLatin1String(c.unit)) << int(c.flags);
        EXPECT_DOUBLE_EQ(s.Factor, c.factor) << int(c.flags);
    }
}

TEST(Fw2EnergyUnit, MemoryRule)
{
    // Unlike in the configuration rule, 10h does not change the unit here. The factor starts the
    // same way, but for GJ some compiler versions multiply it by 3.6: version 200 with scaling 2
    // gives 10 * 3.6 = 36, version 210 gives 10. The pairs 209/210, 257/258, 265/266 and 311/312
    // lie on either side of a change.
    struct TCase {
        uint8_t flags;
        uint16_t compiler;
        uint8_t scaling;
        const char *unit;
        double factor;
    } cases[] = {
        {0x02, 200, 2, "GJ", 36},  {0x02, 210, 2, "GJ", 10},  {0x02, 185, 3, "GJ", 3.6},
        {0x02, 209, 3, "GJ", 3.6}, {0x02, 257, 3, "GJ", 1},   {0x02, 258, 3, "GJ", 3.6},
        {0x02, 265, 3, "GJ", 3.6}, {0x02, 266, 3, "GJ", 1},   {0x02, 285, 3, "GJ", 3.6},
        {0x02, 311, 3, "GJ", 3.6}, {0x02, 312, 3, "GJ", 1},   {0x22, 200, 3, "kWh", 1},
        {0x12, 200, 3, "GJ", 3.6},  {0x10, 200, 3, "MWh", 1}, {0x00, 200, 1, "MWh", 100},
    };
    for (const TCase &c : cases) {
        const TEnergyScale s = EnergyUnitFromMemory(c.flags, c.compiler, c.scaling);
        EXPECT_EQ(s.Unit, QLatin1String(c.unit)) << c.compiler;
        EXPECT_DOUBLE_EQ(s.Factor, c.factor) << c.compiler;
    }
}

TEST(Fw2EnergyUnit, SmallUnits)
{
    // The prefix goes one step down, from M to k and from G to M. kWh and m3 come back unchanged.
    EXPECT_EQ(SmallUnitOf(QStringLiteral("MWh")), QStringLiteral("kWh"));
    EXPECT_EQ(SmallUnitOf(QStringLiteral("Gcal")), QStringLiteral("Mcal"));
    EXPECT_EQ(SmallUnitOf(QStringLiteral("GJ")), QStringLiteral("MJ"));
    EXPECT_EQ(SmallUnitOf(QStringLiteral("kWh")), QStringLiteral("kWh"));
    EXPECT_EQ(SmallUnitOf(QStringLiteral("m3")), QStringLiteral("m3"));
}

TEST(Fw2Config, RoundingTiesToEven)
{
    // 0.0625 and 0.1875 are exact in binary, so 62.5 and 187.5 thousandths are true ties; 62 and
    // 188 are their even neighbours.
    EXPECT_DOUBLE_EQ(RoundTo3Decimals(0.0625), 0.062);
    EXPECT_DOUBLE_EQ(RoundTo3Decimals(0.1875), 0.188);
    EXPECT_DOUBLE_EQ(RoundTo3Decimals(-3.5), -3.5);
}

// The identification shows the readout's first energy record in the unit of
// the meter's configuration: each pair worked out by hand from
// 1 Wh = 3600 J and 1 cal = 4.1868 J.
TEST(Fw2EnergyUnit, ConversionBetweenUnits)
{
    // GJ and MWh are converted in both directions, 2.5 MWh against 9 GJ, and one case has equal
    // units, which must hand the value back.
    struct TCase {
        double value;
        const char *from, *to;
        double expected;
    } cases[] = {
        // The readout's own units (value scaled, no prefix) into each unit of the configuration.
        {44614000, "Wh", "kWh", 44614},
        {44614000, "Wh", "MWh", 44.614},
        {44614000, "Wh", "GJ", 160.6104},       // 44614000 * 3600 J = 160 610 400 000 J
        {1163000, "Wh", "Gcal", 1},              // 1 163 000 * 3600 J = 4 186 800 000 J
        {160610000000, "J", "GJ", 160.61},
        {3600000000, "J", "kWh", 1000},
        {3600000000, "J", "MWh", 1},
        {4186800000, "J", "Gcal", 1},
        // Units with a prefix, from a plain-text unit or the configuration.
        {1, "Gcal", "GJ", 4.1868},
        {1, "Gcal", "kWh", 1163},                // 4 186 800 000 J / 3 600 000 J
        {2.5, "MWh", "kWh", 2500},
        {2.5, "MWh", "GJ", 9},                   // 2 500 000 * 3600 J
        {1500, "MJ", "GJ", 1.5},
        {9, "GJ", "MWh", 2.5},
        {2, "kcal", "J", 8373.6},
        {5, "kWh", "kWh", 5},
    };
    for (const TCase &c : cases) {
        const auto converted = ConvertEnergy(c.value, QLatin1String(c.from), QLatin1String(c.to));
        // The result is an optional. The ASSERT stops the test before the dereference, which is
        // undefined for an empty one.
        ASSERT_TRUE(converted) << c.from << " -> " << c.to;
        EXPECT_DOUBLE_EQ(*converted, c.expected) << c.value << ' ' << c.from << " -> " << c.to;
    }
    // No energy unit, or an unknown prefix: nothing to convert.
    for (const auto &[from, to] : {std::pair{"m3", "GJ"}, {"", "kWh"}, {"Wh", "m3"}, {"xWh", "kWh"}, {"kWh", "Wh/h"}})
        EXPECT_FALSE(ConvertEnergy(1, QLatin1String(from), QLatin1String(to))) << from << " -> " << to;
}
