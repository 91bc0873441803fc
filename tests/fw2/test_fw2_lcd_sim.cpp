// The display sequence of the simulated meters against telegrams worked out
// by hand: where each layout keeps its mask or words, the two write
// commands and what they refuse, block 61h, the first generation's option,
// and the scenario checks of the new fields.

#include "fw2_test_support.h"
#include "sim_scenario.h"

#include <gtest/gtest.h>

using namespace fw2test;

namespace {

// Wraps a single meter at address 5 into a whole scenario; device takes the members of the device
// object without its braces.
QString MeterJson(int type, int version, const QString &device)
{
    return QStringLiteral(R"({"meters":[{"type":%1,"address":5,"id":"12345678","manufacturer":"QXA",)"
                          R"("version":%2,"medium":4,"telegrams":[{"records":[{"dib":"04","vib":"06","value":1}]}],)"
                          R"("device":{%3}}]})")
        .arg(type)
        .arg(version)
        .arg(device);
}

TSimMeterConfig Config(int type, int version, const QString &device)
{
    return ParseScenario(MeterJson(type, version, device).toUtf8(), QStringLiteral("t.json")).Meters.first();
}

// A read takes two telegrams: the request, which must be acknowledged with E5, then REQ_UD2 to
// fetch the answer. Both go to the same meter object, since it remembers the request in between. A
// refused request returns a readable text, which then shows in the failed comparison.
QByteArray Read(TSimMeter &m, const char *request)
{
    const QByteArray r = Hex(request);
    if (m.Handle(SndUd(r), kNow) != Hex("E5"))
        return "no acknowledge";
    return ImageData(m.Handle(ReqUd2(), kNow), int(r.size()));
}

}  // namespace

// One row per layout. fw2 holds the members inside the fw2 object; left empty, the meter starts
// with its factory mask or words.
struct TPlaceCase {
    const char *name;
    int type;
    int version;
    const char *fw2;
    const char *read;      // the FW2 read of the LCD place
    const char *expected;  // what lies there
};

class SimLcdPlace : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(SimLcdPlace, EachLayoutKeepsItsSequenceAtItsPlace)
{
    const TPlaceCase &c = GetParam();
    TSimMeter m(Config(c.type, c.version, QStringLiteral(R"("fw2":{%1})").arg(QLatin1String(c.fw2))));
    // Both sides are turned into spaced hex, so a mismatch prints as readable bytes and the
    // grouping used in the table does not matter.
    EXPECT_EQ(Read(m, c.read).toHex(' '), Hex(c.expected).toHex(' '));
}

// The version decides as well as the type: at 0270h type 2 keeps a 12-byte mask in version 11 but
// six words, 18h or 24 bytes, in version 13. Words lie low byte first, so 305419896, which is
// 12345678h, reads 78 56 34 12. GoogleTest needs the generated names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SimLcdPlace,
    ::testing::Values(
        TPlaceCase{"Type7FactoryMask", 7, 9, "", "0F 01 2F 00 70 02 0C", "FF FF FF FF FF FF FF FF FF FF FF FF"},
        TPlaceCase{"Type2FirstLayoutMask", 2, 11, R"("lcd_mask":"77 00 08 00 03 00 E4 00 03 80 01 FF")",
                   "0F 01 2F 00 70 02 0C", "77 00 08 00 03 00 E4 00 03 80 01 FF"},
        TPlaceCase{"Type4Build520Mask", 4, 14, R"("compiler_version":520,"lcd_mask":"0102030405060708090A0B0C")",
                   "0F 01 2F 00 AA 02 0C", "01 02 03 04 05 06 07 08 09 0A 0B 0C"},
        TPlaceCase{"Type4Build521Words", 4, 14, R"("compiler_version":521,"display_words":[1,2,3,4,5,4294967295])",
                   "0F 01 2F 00 E2 11 18", "01000000 02000000 03000000 04000000 05000000 FFFFFFFF"},
        TPlaceCase{"Type5FactoryWords", 5, 16, "", "0F 01 2F 00 D2 02 18",
                   "FFFFFFFF FFFF0000 FF000000 00000000 00000000 00000000"},
        TPlaceCase{"Type2ConfiguredWords", 2, 13, R"("display_words":[305419896,0,0,0,0,1])", "0F 01 2F 00 70 02 18",
                   "78563412 00000000 00000000 00000000 00000000 01000000"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimLcd, MaskWriteIsTakenOnlyWholeAndOnlyByAMaskMeter)
{
    TSimMeter m(Config(8, 112, QStringLiteral(R"("fw2":{})")));
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 01 1F 20 2A 37 00 08 00 03 00 E4 00 03 80 01 FF")), kNow), Hex("E5"));
    EXPECT_EQ(Read(m, "0F 01 2F 00 70 02 0C"), Hex("37 00 08 00 03 00 E4 00 03 80 01 FF"));
    // Eleven or thirteen bytes, or the words' command: silence, and nothing changes.
    EXPECT_TRUE(m.Handle(SndUd(Hex("0F 01 1F 20 2A 00 00 00 00 00 00 00 00 00 00 00")), kNow).isEmpty());
    EXPECT_TRUE(m.Handle(SndUd(Hex("0F 01 1F 20 2A 00 00 00 00 00 00 00 00 00 00 00 00 00")), kNow).isEmpty());
    // 24 bytes are the right length for this command, so it is refused because the meter keeps a
    // mask.
    EXPECT_TRUE(m.Handle(SndUd(Hex("0F 01 1F 20 2B") + QByteArray(24, '\0')), kNow).isEmpty());
    EXPECT_FALSE(m.TakeNotes().isEmpty()) << "the refusals are logged";
    EXPECT_EQ(Read(m, "0F 01 2F 00 70 02 0C"), Hex("37 00 08 00 03 00 E4 00 03 80 01 FF"));
    // The scaling byte right after the mask is untouched.
    EXPECT_EQ(Read(m, "0F 01 2F 00 7C 02 01"), Hex("03"));
}

TEST(SimLcd, WordsWriteShowsInBlock61)
{
    TSimMeter m(Config(5, 16, QStringLiteral(R"("fw2":{"display_words":[1,2,3,4,5,6]})")));
    // The first telegram selects block 61h and REQ_UD2 fetches it. The six words follow two other
    // bytes and take 6 * 4 = 24 bytes.
    m.Handle(SndUd(Hex("0F 04 2F 61")), kNow);
    EXPECT_EQ(ImageData(m.Handle(ReqUd2(), kNow), 4).mid(2, 24),
              Hex("01000000 02000000 03000000 04000000 05000000 06000000"));

    const QByteArray words = Hex("0F00FF00 11223344 00000080 FFFFFFFF 00000000 0A000000");
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 01 1F 20 2B") + words), kNow), Hex("E5"));
    m.Handle(SndUd(Hex("0F 04 2F 61")), kNow);
    EXPECT_EQ(ImageData(m.Handle(ReqUd2(), kNow), 4).mid(2, 24), words);
    EXPECT_EQ(Read(m, "0F 01 2F 00 D2 02 18"), words);
    // 23 bytes, and the mask's command: refused.
    EXPECT_TRUE(m.Handle(SndUd(Hex("0F 01 1F 20 2B") + words.left(23)), kNow).isEmpty());
    // Twelve bytes make a whole mask, so here the command is refused and not the length.
    EXPECT_TRUE(m.Handle(SndUd(Hex("0F 01 1F 20 2A") + QByteArray(12, '\0')), kNow).isEmpty());
    EXPECT_EQ(Read(m, "0F 01 2F 00 D2 02 18"), words);
}

TEST(SimLcd, FirstGenerationOptionIsWrittenAndReadBack)
{
    // Without a history, only the option.
    TSimMeter m(Config(3, 1, QStringLiteral(R"("lcd_option":"minimum")")));
    EXPECT_EQ(Read(m, "0F 2F 00 65 09 02"), Hex("36 FF"));
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 1F 00 65 09 02 27 00")), kNow), Hex("E5"));
    EXPECT_EQ(Read(m, "0F 2F 00 65 09 02"), Hex("27 00"));
    // The older read of RAM and of EEPROM are two memories.
    EXPECT_EQ(Read(m, "0F 2F 10 65 09 02"), Hex("00 00"));

    // With a history the option is there too, "all" by default, beside the daily ring.
    TSimMeter h(Config(1, 1, QStringLiteral(R"("history":{"days":30,"seed":1})")));
    EXPECT_EQ(Read(h, "0F 2F 00 65 09 02"), Hex("27 00"));
    EXPECT_NE(Read(h, "0F 2F 10 70 02 02"), Hex("00 00")) << "the ring pointer is in EEPROM";

    TSimMeter odd(Config(9, 1, QStringLiteral(R"("lcd_option":"1234")")));
    // Four hex digits are kept as given, which lets a scenario hold an option that is neither of
    // the two known pairs.
    EXPECT_EQ(Read(odd, "0F 2F 00 65 09 02"), Hex("12 34"));
}

TEST(SimLcd, ScenarioFieldsAreChecked)
{
    // Each row gives the meter type, the device members and the field path the error must name.
    // 4294967296 is 2^32, one more than a 32-bit word can hold.
    const char *bad[][3] = {
        {"7", R"("fw2":{"lcd_mask":"00 11 22"})", "device.fw2.lcd_mask"},
        {"7", R"("fw2":{"lcd_mask":12})", "device.fw2.lcd_mask"},
        {"5", R"("fw2":{"display_words":[1,2,3,4,5]})", "device.fw2.display_words"},
        {"5", R"("fw2":{"display_words":[1,2,3,4,5,4294967296]})", "device.fw2.display_words"},
        {"5", R"("fw2":{"display_words":[1,2,3,4,5,1.5]})", "device.fw2.display_words"},
        {"7", R"("lcd_option":"all")", "device.lcd_option"},
        {"1", R"("lcd_option":"most")", "device.lcd_option"},
        {"1", R"("lcd_option":9)", "device.lcd_option"},
    };
    for (const auto &c : bad) {
        try {
            ParseScenario(MeterJson(QByteArray(c[0]).toInt(), 1, QLatin1String(c[1])).toUtf8(), QStringLiteral("t.json"));
            // Reached only if ParseScenario did not throw. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << c[1] << " was taken";
        } catch (const ESimScenarioError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c[2]))) << e.what();
        }
    }
}
