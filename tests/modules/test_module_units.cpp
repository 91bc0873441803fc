// The pulse-module conversions, telegram bytes worked out by hand, the
// memory image of the first modules and the checks of an edited
// configuration file, without a line.

#include "devices/modules/Unit_Tavik_AB.h"
#include "devices/modules/Unit_Tavik_Lume.h"
#include "devices/modules/un_module_config.h"
#include "meters/Unit_BrennUtils.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace modules;

namespace {
// QByteArray::fromHex skips characters that are not hex digits, so a mistyped digit gives
// different or fewer bytes here and shows up only as a failed comparison.
QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
}  // namespace

// --- Register text and rotations

struct TRegisterCase {
    uint64_t rotations;
    // exp is the power of ten of the litres per rotation, so the register stands for rotations *
    // 10^exp litres; digits is how many decimal digits of the rotation count are shown.
    int exp, digits;
    const char *text;
};

TEST(ModuleConversions, RegisterTextLikeAWheelRegister)
{
    // The text shows the lowest digits of the count with 3 - exp decimals, and no point at exp 3.
    // 123456789 at exp 0 with five digits keeps 56789 and reads 56.789; 100000 rolls over to
    // 00000. The last case uses the largest 32-bit count, of which nine digits remain.
    const TRegisterCase cases[] = {
        {1234567, 1, 8, "012345.67"}, {0, 3, 5, "00000"},        {123456789, 0, 5, "56.789"},
        {0, 0, 5, "00.000"},          {5, 2, 9, "00000000.5"},   {99999, 3, 5, "99999"},
        {100000, 3, 5, "00000"},      {1, 0, 9, "000000.001"},   {4294967295u, 3, 9, "294967295"},
    };
    for (const TRegisterCase &c : cases)
        EXPECT_EQ(RegisterText(c.rotations, c.exp, c.digits), QString::fromLatin1(c.text))
            << c.rotations << " exp " << c.exp << " digits " << c.digits;
    // Only the separator changes with the last argument; leading zeros and the number of decimals
    // stay as with the point.
    EXPECT_EQ(RegisterText(1234567, 1, 8, QLatin1Char(',')), QStringLiteral("012345,67"));
}

TEST(ModuleConversions, RotationsBackFromTheTextForEveryExponentAndDigitCount)
{
    for (int exp = 0; exp <= 3; ++exp)
        for (int digits = 5; digits <= 9; ++digits)
            for (uint32_t rotations : {0u, 1u, 7u, 12345u, 1234567u}) {
                const QString text = RegisterText(rotations, exp, digits);
                // Leading zeros pad the text to the full digit count, and the point adds one
                // character except at exp 3, where the register counts whole m3.
                ASSERT_EQ(text.size(), digits + (exp < 3 ? 1 : 0));
                const auto back = RotationsFromText(text, exp);
                ASSERT_TRUE(back.has_value()) << text.toStdString();
                // The text keeps the register's lowest digits, so the
                // rotations come back as far as the register shows them.
                EXPECT_EQ(RegisterText(*back, exp, digits), text) << exp << "/" << digits << "/" << rotations;
                // The exact count is compared only where the text is at least four characters
                // longer than the number. 12345 needs nine characters, that is eight digits and a
                // point, or nine digits at exp 3. 1234567 would need eleven, more than the longest
                // text of ten, so it is checked through the text comparison alone.
                if (text.size() >= QString::number(rotations).size() + 4) {
                    EXPECT_EQ(*back, rotations) << text.toStdString();
                }
            }
    // The parser takes a comma as well as a point, and a letter among the digits gives no value
    // instead of the digits before it.
    EXPECT_EQ(RotationsFromText(QStringLiteral("12345,67"), 1), 1234567u);
    EXPECT_FALSE(RotationsFromText(QStringLiteral("12a45"), 1).has_value());
    EXPECT_EQ(RotationsFromValue(12345.67, 1), 1234567u) << "no digit lost to the double's representation";
    // The comparison is exact, so the conversion must end on the double nearest to 12345.67:
    // 1234567 rotations of 10 l are 12345670 l.
    EXPECT_EQ(RegisterValueOf(1234567, 1), 12345.67);
}

TEST(ModuleConversions, FlowLimits)
{
    // The break flow is kept as rotations per hour in 16 bits. 70 m3/h at 1 l per rotation would
    // be 70000, so it is capped at 65535; 65 m3/h at 10 l is 65000 / 10 = 6500.
    EXPECT_EQ(BreakFlowRotations(70, 0), 65535);
    EXPECT_EQ(BreakFlowRotations(65, 1), 6500);
    EXPECT_EQ(BreakFlowRotations(0.3, 1), 30);
    EXPECT_EQ(BreakFlowM3h(6500, 1), 65.0);
    EXPECT_EQ(BreakFlowM3h(650, 2), 65.0);
    // The limit is 65536 rotations per hour in m3/h, one more than the largest stored count, and
    // grows tenfold with each exponent.
    EXPECT_EQ(BreakFlowMax(0), 65.536);
    EXPECT_EQ(BreakFlowMax(3), 65536.0);
    // Leak flow of the second generation.
    EXPECT_EQ(LeakParamFromFlow(10, 1), 59) << "600 / 10 = 60 is stored as 59";
    // The parameter is 60 * 10^exp divided by the flow: 600 / 20 = 30 at 10 l per rotation, 6000 /
    // 600 = 10 at 100 l. The value 60 is the exception checked above.
    EXPECT_EQ(LeakParamFromFlow(20, 1), 30);
    EXPECT_EQ(LeakParamFromFlow(600, 2), 10);
    // The way back is the same division, 600 / 30 = 20. A stored 0 is shown like 1, hence 600 for
    // exp 1 below.
    EXPECT_EQ(LeakFlowShown(30, 1), 20.0);
    EXPECT_EQ(LeakFlowShown(7, 0), 8.6) << "60 / 7 to one decimal";
    EXPECT_EQ(LeakFlowShown(7, 2), 857.0) << "truncated for 100 l";
    EXPECT_EQ(LeakFlowShown(0, 1), 600.0) << "no division by zero";
    EXPECT_STREQ(LeakFlowRange(3).Unit, "m3/h");
    // The upper end of the range is the flow at parameter 1, here 60 * 100 = 6000.
    EXPECT_EQ(LeakFlowRange(2).Max, 6000);
}

TEST(ModuleConversions, ListsPerTypeAndExpertMode)
{
    // The second argument is the expert mode: it widens the choice for both types, and type 19
    // without it is left with 1 l alone.
    EXPECT_EQ(LitresPerRotationItems(19, false), QStringList{"1"});
    EXPECT_EQ(LitresPerRotationItems(16, false), (QStringList{"10", "100"}));
    EXPECT_EQ(LitresPerRotationItems(16, true), (QStringList{"10", "100", "1000"}));
    EXPECT_EQ(LitresPerRotationItems(19, true), (QStringList{"1", "10", "100", "1000"}));
    for (int l : {1, 10, 100, 1000}) {
        ASSERT_EQ(PulseValueItems(l).size(), 10);
        // Items are padded with blanks to at least six characters, which is why the first item for
        // 10 l ends in three blanks.
        for (const QString &item : PulseValueItems(l))
            EXPECT_GE(item.size(), 6);
    }
    EXPECT_EQ(PulseValueItems(10).first(), QStringLiteral("10l   "));
    EXPECT_EQ(PulseValueItems(1000).last(), QStringLiteral("1000 m3"));
    // Litres per rotation outside the four known values give an empty list, so a caller must not
    // take the first item unchecked.
    EXPECT_TRUE(PulseValueItems(2).isEmpty());
    EXPECT_EQ(StatusItems(19, false).size(), 8);
    EXPECT_EQ(StatusItems(16, false).size(), 9);
    EXPECT_EQ(StatusItems(16, true).size(), 16);
    EXPECT_EQ(StatusItems(19, true).size(), 16);
    EXPECT_STREQ(StatusItems(19, false).first().Name, "Status_NoInit");
    EXPECT_EQ(StatusItems(16, false).last().Bit, 0x0800);
    // Bits without an item keep their value.
    const QVector<TStatusItem> items = StatusItems(19, false);
    // The flags run parallel to the items: checked[i] belongs to items[i], so both must have the
    // same length and order.
    QVector<bool> checked(items.size(), false);
    checked[3] = true;  // Alarm_Return_Flow
    // 0x8202 has bits 15, 9 and 1 set. Bits 9 and 1 have items that are unchecked and are cleared,
    // the checked item sets bit 0, and bit 15 has no item in this list and stays, which gives
    // 0x8001.
    EXPECT_EQ(ApplyStatusList(0x8202, items, checked), 0x8001);
    EXPECT_EQ(ErrorMaskItems().size(), 16);
}

TEST(ModuleConversions, BillingDays)
{
    // The number is read from the start of the text, so trailing words do no harm. A day out of
    // range or a text without a leading number gives 0, which stands for no valid day.
    EXPECT_EQ(BillingDayOfText(QStringLiteral("29 or last")), 29);
    EXPECT_EQ(BillingDayOfText(QStringLiteral("40")), 0);
    EXPECT_EQ(BillingDayOfText(QStringLiteral("x5")), 0);
    EXPECT_EQ(BillingDayOfText(QStringLiteral("15")), 15);
    // The remembered days stay sorted and without duplicates. Day 30 is not remembered, while 20
    // is.
    EXPECT_EQ(RememberBillingDay({3, 20}, 10), (QVector<int>{3, 10, 20}));
    EXPECT_EQ(RememberBillingDay({3, 20}, 20), (QVector<int>{3, 20}));
    EXPECT_EQ(RememberBillingDay({3}, 30), (QVector<int>{3}));
    // Reading the list back applies the same order and drops what is no day: x and 40 go, the
    // second 3 is merged, and 3 comes before 20.
    EXPECT_EQ(ParseBillingDays(QStringLiteral("20,3,x,40,3")), (QVector<int>{3, 20}));
    EXPECT_EQ(BillingDayText(30).left(3), QStringLiteral("30 "));
}

TEST(ModuleConversions, ComparisonAfterAWrite)
{
    TTavikLumeConfig wanted;
    // The register may have counted on between the write and the read-back: 101 against a wanted
    // 100 still passes, 101.1 does not.
    wanted.RegisterValue = 100;
    TTavikLumeConfig read = wanted;
    read.RegisterValue = 101;
    EXPECT_TRUE(CompareModuleConfig(15, read, wanted));
    read.RegisterValue = 101.1;
    EXPECT_FALSE(CompareModuleConfig(15, read, wanted));
    // Reading starts again from the wanted values before each further change, so that a single
    // field differs and the result depends on that field alone.
    read = wanted;
    read.PulseMode = 3;
    EXPECT_FALSE(CompareModuleConfig(15, read, wanted));
    EXPECT_TRUE(CompareModuleConfig(19, read, wanted)) << "type 19 has no pulse output";
    read = wanted;
    read.KeyDay = 3;
    // The key day is left out for type 18 but compared for type 16, where the same pair yields
    // exactly one line naming the field and both values.
    EXPECT_TRUE(CompareModuleConfig(18, read, wanted));
    EXPECT_EQ(ModuleConfigDifferences(16, read, wanted), QStringList{"KeyDay: wanted 0, read 3"});
}

// --- Telegram bytes

TEST(ModuleTelegrams, BytesWorkedOutByHand)
{
    EXPECT_EQ(CommandByte(15), 0x02);
    EXPECT_EQ(CommandByte(16), 0x02);
    EXPECT_EQ(CommandByte(18), 0x03);
    EXPECT_EQ(CommandByte(19), 0x03);
    // Types without a known command byte throw, so no telegram can be built for them with a
    // default.
    EXPECT_THROW(CommandByte(17), EQuillonActionException);
    // Typed "12345678": the last typed pair goes first.
    EXPECT_EQ(OpenData(0x02, TModuleMode::Normal, *PasswordFromHex(QStringLiteral("12345678"))),
              Hex("0F 02 1F 20 20 78 56 34 12"));
    // Normal and service mode differ in the opening byte, 20 against 90, and in the closing byte,
    // A5 against 98. The password takes four bytes even when it is 0.
    EXPECT_EQ(OpenData(0x02, TModuleMode::Service, 0), Hex("0F 02 1F 20 90 00 00 00 00"));
    EXPECT_EQ(CloseData(0x03, TModuleMode::Normal), Hex("0F 03 1F 20 A5"));
    EXPECT_EQ(CloseData(0x02, TModuleMode::Service), Hex("0F 02 1F 20 98"));
    // Byte 2F marks a read and 1F a write; the value of a write follows its parameter byte with
    // the lowest byte first, so 64 19 00 00 below is 0x1964 = 6500.
    EXPECT_EQ(ReadData(0x03, 0xC0), Hex("0F 03 2F 20 C0"));
    EXPECT_EQ(WriteData(0x02, 0x8D, Hex("64 19 00 00")), Hex("0F 02 1F 20 8D 64 19 00 00"));
    TTavikLumeConfig c;
    // The eight identity bytes are the id with its lowest byte first, two manufacturer bytes, the
    // version (0x48 = 72) and the medium 0x16.
    SetIdentity(c, Hex("52 00 26 20 21 06 48 16"));
    // Type 15 gets its medium by a write of the whole identity, so the id, manufacturer and
    // version must be filled in first or they would be overwritten. Type 16 takes the medium byte
    // alone.
    EXPECT_EQ(MediumData(15, c), Hex("07 79 52 00 26 20 21 06 48 16"));
    EXPECT_EQ(MediumData(16, c), Hex("01 FD 09 16"));
    EXPECT_EQ(PasswordFromHex(QStringLiteral("1A")), 0x1Au) << "short input padded on the left";
    EXPECT_FALSE(PasswordFromHex(QStringLiteral("12G")).has_value());
    EXPECT_EQ(TelegramIndexOfCode(0x11), 0);
    EXPECT_EQ(TelegramIndexOfCode(0x90), 7);
    // The two lookups are not inverse to each other: code 0x11 has index 0, but index 0 gives code
    // 0x00.
    EXPECT_EQ(TelegramCodeOfIndex(0), 0x00);
    EXPECT_EQ(TelegramCodeOfIndex(3), 0x31);
}

TEST(ModuleTelegrams, Packages)
{
    TTavikLumeConfig c;
    // A marker that the package does not contain: if it is still 9 after parsing type 18, the
    // parser left the pulse field alone.
    c.PulseMode = 9;
    // Two-byte values come lowest byte first: 01 80 is the mask 0x8001 and 30 75 is 0x7530 =
    // 30000. The day is 1C = 28, and the last two bytes are the exponent and the digits.
    ParsePackage(18, Hex("00 1C 00 00 01 80 30 75 0F 14 00 07"), c);
    EXPECT_EQ(c.BillingDay, 28);
    EXPECT_EQ(c.ErrorMask, 0x8001);
    EXPECT_EQ(c.BreakFlowRot, 30000);
    EXPECT_EQ(c.BreakTime, 15);
    EXPECT_EQ(c.LeakParam, 20);
    EXPECT_EQ(c.LitresPerRotationExp, 0);
    EXPECT_EQ(c.Digits, 7);
    EXPECT_EQ(c.PulseMode, 9) << "type 18 has no pulse fields";
    // The second generation has a longer layout with the key date after the billing day: 1F is 31,
    // 0F 03 is 15 March, BC 02 is 0x02BC = 700. The same structure is parsed into again, so a
    // field this layout lacks would keep its earlier value.
    ParsePackage(16, Hex("11 1F 0F 03 BC 02 0A 1E 02 08 18 01 06 02 03 02 04"), c);
    EXPECT_EQ(c.TelegramSelection, 0x11);
    EXPECT_EQ(c.BillingDay, 31);
    EXPECT_EQ(c.KeyDay, 15);
    EXPECT_EQ(c.KeyMonth, 3);
    EXPECT_EQ(c.BreakFlowRot, 700);
    EXPECT_EQ(c.LeakPeriod, 24);
    EXPECT_EQ(c.IndexFormat, 1);
    EXPECT_EQ(c.ErrorMask, 0x0206);
    EXPECT_EQ(c.PulseMode, 3);
    EXPECT_EQ(c.PulseDuration, 2);
    EXPECT_EQ(c.PulseValueIndex, 4);
}

// --- The memory image of types 13 and 14

TEST(TavikImage, ImageAndParameterBlock)
{
    // The image is put together field by field at fixed offsets, with zeros between. The register
    // is BCD, lowest byte first, in tenths of a litre: 50 34 12 reads 123450, which is 12.345 m3.
    // The backward buffer at offset 8 is BCD too, 05 02 01 for 10205.
    QByteArray image(32, '\0');
    image.replace(0, 6, Hex("50 34 12 00 00 00"));
    image.replace(8, 3, Hex("05 02 01"));
    // The divisor e is binary, 0x0190 = 400, and the pulse value follows as 1000 / 400 = 2.5.
    image.replace(20, 2, Hex("90 01"));  // e = 400
    image.replace(24, 3, Hex("01 00 00"));
    image[28] = char(0x16);
    TTavikConfiguration c = tavik::ParseImage(image);
    EXPECT_EQ(c.Consumption, 12.345);
    EXPECT_EQ(c.BackwardBuffer, 10205);
    EXPECT_EQ(c.Mode, QStringLiteral("B3"));
    EXPECT_EQ(c.DValue, 2.5f);
    // The mode comes from the bytes at offset 24: 1 reads as B3 and 0 as B1.
    image[24] = 0;
    EXPECT_EQ(tavik::ParseImage(image).Mode, QStringLiteral("B1"));
    // The byte at offset 28 decides whether the image is accepted at all: 0x16 passes above, 0x05
    // throws, and no configuration is returned.
    image[28] = char(0x05);
    EXPECT_THROW(tavik::ParseImage(image), EQuillonActionException);

    c.DValue = 2.5f;
    c.Mode = QStringLiteral("B2");
    const QByteArray block = tavik::ParameterBlock(c, 0x25);
    ASSERT_EQ(block.size(), 18);
    EXPECT_EQ(block.left(8), Hex("10 00 00 00 90 99 99 99"));
    // The divisor is followed by its two's complement: 400 is 90 01, and 65536 - 400 = 0xFE70 is
    // 70 FE.
    EXPECT_EQ(block.mid(8, 4), Hex("90 01 70 FE"));
    // 40 42 0F is 0x0F4240 = 1000000, used for B1 and B2; B3 has 1 in this place, as checked
    // further down.
    EXPECT_EQ(block.mid(12, 3), Hex("40 42 0F"));
    EXPECT_EQ(uint8_t(block.at(15)), 0x15);
    EXPECT_EQ(uint8_t(block.at(16)), 4);
    // The last byte is the sum of the 17 bytes before it modulo 256. It is added up here
    // independently, and the cast drops the carry at each step.
    uint8_t sum = 0;
    for (int i = 0; i < 17; ++i)
        sum = uint8_t(sum + uint8_t(block.at(i)));
    EXPECT_EQ(uint8_t(block.at(17)), sum);
    // The Quenby-M: mode B1, 1 l per impulse.
    const QByteArray quenby = tavik::ParameterBlock(TTavikConfiguration{1, 0, QStringLiteral("B1"), 1}, 0x07);
    // At 1 l per impulse the divisor is 1000 / 1 = 0x03E8.
    EXPECT_EQ(quenby.mid(8, 2), Hex("E8 03"));
    EXPECT_EQ(quenby.mid(12, 3), Hex("40 42 0F"));
    EXPECT_EQ(uint8_t(quenby.at(15)), 0x10);
    EXPECT_EQ(uint8_t(quenby.at(16)), 6);
    EXPECT_EQ(tavik::ParameterBlock(TTavikConfiguration{1, 0, QStringLiteral("B3"), 1}, 0).mid(12, 3), Hex("01 00 00"));
    // An unknown mode throws instead of falling back to one of the others.
    EXPECT_THROW(tavik::ParameterBlock(TTavikConfiguration{1, 0, QStringLiteral("B9"), 1}, 0), EQuillonActionException);
    EXPECT_EQ(tavik::RegisterBytes(12.345), Hex("50 34 12 00 00 00"));
    // 123456789 m3 is 1234567890000 tenths of a litre, thirteen digits for six BCD bytes, so the
    // leading 1 is lost and 234567890000 is stored.
    EXPECT_EQ(tavik::RegisterBytes(123456789.0), Hex("00 00 89 67 45 23")) << "higher digits dropped";
}

// --- An edited configuration file

TEST(ModuleConfigFile, RefusedBeforeAnythingIsSentWithTheFieldNamed)
{
    // The current state must agree with itself, as edits are judged against it: 1000 rotations at
    // 10 l are 10 m3.
    TTavikLumeConfig current;
    current.Id = {0x52, 0x00, 0x26, 0x20};
    current.Manufacturer = {0x21, 0x06};
    current.Version = 72;
    current.Medium = 7;
    current.LitresPerRotationExp = 1;
    current.Digits = 8;
    current.Rotations = 1000;
    current.RegisterValue = 10;
    struct TCase {
        int type;
        const char *json;
        const char *field;
    };
    // The same field can be refused for different reasons: day 29 is too high for type 15 but only
    // 32 for type 16, and KeyDay is unknown to type 15 while type 16 refuses 31 February. In the
    // Rotations case, 12 m3 at 10 l are 1200 rotations and contradict the 5 given beside them.
    const TCase bad[] = {
        {15, R"({"Colour":1})", "Colour"},
        {15, R"({"Medium":8})", "Medium"},
        {15, R"({"KeyDay":3})", "KeyDay"},
        {18, R"({"PulseMode":1})", "PulseMode"},
        {15, R"({"BillingDay":29})", "BillingDay"},
        {16, R"({"BillingDay":32})", "BillingDay"},
        {15, R"({"BreakTime":60})", "BreakTime"},
        {15, R"({"Id":"99999999"})", "Id"},
        {16, R"({"KeyDay":31,"KeyMonth":2})", "KeyDay"},
        {16, R"({"LitresPerRotationExp":3})", "LitresPerRotationExp"},
        {16, R"({"Digits":7})", "Digits"},
        {19, R"({"ErrorMask":32768})", "ErrorMask"},
        {18, R"({"Digits":6})", "Digits"},
        {15, R"({"PulseMode":7})", "PulseMode"},
        {15, R"({"RegisterValue":12,"Rotations":5})", "Rotations"},
        {15, R"({"LeakParam":"5"})", "LeakParam"},
    };
    for (const TCase &c : bad) {
        QString error;
        const auto r = ApplyModuleConfigJson(c.type, current, QJsonDocument::fromJson(c.json).object(), false, error);
        EXPECT_FALSE(r.has_value()) << c.json;
        // The name is looked for with its quotes, so a longer field name that merely contains it
        // does not match.
        EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.field)))) << c.json << " " << error.toStdString();
    }
    QString error;
    // With the flag set, type 16 takes the 7 digits and the exponent 3 that it refused above.
    auto ok = ApplyModuleConfigJson(16, current, QJsonDocument::fromJson(R"({"Digits":7,"LitresPerRotationExp":3})").object(),
                                    true, error);
    ASSERT_TRUE(ok.has_value()) << error.toStdString();
    EXPECT_EQ(ok->Rotations, 1000u) << "the rotations stay, the m3 follow";
    EXPECT_EQ(ok->RegisterValue, 1000.0);
    // An Id equal to the current one is accepted, so an unchanged field may stay in the file. The
    // rotations follow from the m3: 12345670 l / 10 = 1234567.
    ok = ApplyModuleConfigJson(15, current, QJsonDocument::fromJson(R"({"Id":"20260052","RegisterValue":12345.67})").object(),
                               false, error);
    ASSERT_TRUE(ok.has_value()) << error.toStdString();
    EXPECT_EQ(ok->Rotations, 1234567u);
}

// The register holds its digits of rotations whatever the litres per
// rotation: for every digit count and litres per rotation, the largest
// register is taken and the next one is refused with the field named, given
// as rotations or as m3, on every module type; the message names the
// largest value in m3. Nothing is clamped.
TEST(ModuleConfigFile, RegisterBeyondItsDigitsIsRefusedNeverClamped)
{
    struct TLimit {
        int digits, exp;
        // This is 10^digits - 1. Even nine digits stay well below the 32-bit limit, so max + 1 can
        // be formed without overflow.
        uint32_t max;           // largest rotations
        double maxM3;           // the same in m3
        const char *maxText;    // as the message names it
    };
    // Each row follows from max * 10^exp / 1000: 99999999 rotations at 100 l are 9999999.9 m3. The
    // text has 3 - exp decimals.
    const TLimit limits[] = {
        {5, 0, 99999u, 99.999, "99.999"},           {5, 3, 99999u, 99999, "99999"},
        {6, 1, 999999u, 9999.99, "9999.99"},        {7, 2, 9999999u, 999999.9, "999999.9"},
        {8, 0, 99999999u, 99999.999, "99999.999"},  {8, 1, 99999999u, 999999.99, "999999.99"},
        {8, 2, 99999999u, 9999999.9, "9999999.9"},  {8, 3, 99999999u, 99999999, "99999999"},
        {9, 0, 999999999u, 999999.999, "999999.999"}, {9, 1, 999999999u, 9999999.99, "9999999.99"},
        {9, 2, 999999999u, 99999999.9, "99999999.9"}, {9, 3, 999999999u, 999999999, "999999999"},
    };
    for (const TLimit &l : limits) {
        ASSERT_EQ(MaxRotations(l.digits), l.max);
        for (int type : {15, 16, 18, 19}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << l.digits << " digits, 10^" << l.exp << " l");
            TTavikLumeConfig current;
            current.Digits = uint8_t(l.digits);
            current.LitresPerRotationExp = uint8_t(l.exp);
            current.Rotations = 1;
            current.RegisterValue = RegisterValueOf(1, l.exp);
            // Edits one field at a time, so a refusal must name that field. The value is a double
            // because JSON numbers are; all limits here are exactly representable.
            auto apply = [&](const QString &field, double value, QString &error) {
                QJsonObject edit;
                edit.insert(field, value);
                return ApplyModuleConfigJson(type, current, edit, true, error);
            };
            QString error;
            auto ok = apply(QStringLiteral("Rotations"), l.max, error);
            ASSERT_TRUE(ok.has_value()) << error.toStdString();
            EXPECT_EQ(ok->Rotations, l.max);
            EXPECT_FALSE(RegisterError(*ok).has_value()) << "the write guard takes the largest register";
            ok = apply(QStringLiteral("RegisterValue"), l.maxM3, error);
            ASSERT_TRUE(ok.has_value()) << error.toStdString();
            EXPECT_EQ(ok->Rotations, l.max);

            EXPECT_FALSE(apply(QStringLiteral("Rotations"), double(l.max) + 1, error).has_value());
            EXPECT_TRUE(error.startsWith(QStringLiteral("field \"Rotations\""))) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(l.maxText))) << error.toStdString();
            // The m3 of the first register that no longer fits: for 8 digits at 100 l, 100000000 *
            // 100 / 1000 = 10000000.
            const double tooLargeM3 = (double(l.max) + 1) * LitresPerRotation(l.exp) / 1000.0;
            EXPECT_FALSE(apply(QStringLiteral("RegisterValue"), tooLargeM3, error).has_value());
            EXPECT_TRUE(error.startsWith(QStringLiteral("field \"RegisterValue\""))) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(l.maxText))) << error.toStdString();

            // The last guard before a write sees the same rule.
            TTavikLumeConfig wanted = current;
            // Set directly, past the JSON check, so that RegisterError has to find it by itself.
            wanted.Rotations = l.max + 1;
            const auto refused = RegisterError(wanted);
            ASSERT_TRUE(refused.has_value());
            EXPECT_TRUE(refused->contains(QLatin1String(l.maxText))) << refused->toStdString();
        }
    }
    // What the tester saw: 8 digits of 100 l, 100000000 m3 (10^9 rotations)
    // and values beyond 32 bits of rotations.
    TTavikLumeConfig current;
    current.Digits = 8;
    current.LitresPerRotationExp = 2;
    // 429496729.5 m3 at 100 l are 4294967295 rotations, the largest 32-bit count, and 5000000000
    // lies beyond it. All five must name the same limit, 99999999 rotations or 9999999.9 m3.
    for (const char *json : {R"({"RegisterValue":100000000})", R"({"RegisterValue":429496729.5})",
                             R"({"RegisterValue":9999999999})", R"({"Rotations":4294967295})", R"({"Rotations":5000000000})"}) {
        QString error;
        EXPECT_FALSE(ApplyModuleConfigJson(16, current, QJsonDocument::fromJson(json).object(), false, error).has_value()) << json;
        EXPECT_TRUE(error.contains(QLatin1String("9999999.9"))) << json << " " << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(ApplyModuleConfigJson(16, current, QJsonDocument::fromJson(R"({"RegisterValue":-1})").object(), false, error).has_value());
    EXPECT_TRUE(error.startsWith(QStringLiteral("field \"RegisterValue\""))) << error.toStdString();
}

// Fewer digits than the register needs are refused unless the register is
// changed to fit (it is written after the digits); more digits, or a
// register made to fit, are taken.
TEST(ModuleConfigFile, LoweredDigitsNeedARegisterThatFits)
{
    // All nine digits are in use, so any lower digit count needs a new register.
    TTavikLumeConfig current;
    current.Digits = 9;
    current.LitresPerRotationExp = 1;
    current.Rotations = 123456789;
    current.RegisterValue = 1234567.89;
    struct TCase {
        int type;
        const char *json;
        const char *refusedField;  // nullptr: taken
        // Compared only when the edit is taken; the refused cases carry 0 as a filler.
        uint32_t rotations;
    };
    // The named field tells which value to correct: Digits if the existing register no longer
    // fits, Rotations if the new one is itself too large. ClearRotations does not count as a
    // register that fits. A new exponent leaves the count of 123456789 as it is.
    const TCase cases[] = {
        {15, R"({"Digits":8})", "Digits", 0},
        {16, R"({"Digits":5})", "Digits", 0},
        {15, R"({"Digits":8,"Rotations":23456789})", nullptr, 23456789u},
        {19, R"({"Digits":8,"RegisterValue":234567.89})", nullptr, 23456789u},
        {15, R"({"Digits":8,"Rotations":100000000})", "Rotations", 0},
        {15, R"({"Digits":8,"ClearRotations":true})", "Digits", 0},
        {15, R"({"LitresPerRotationExp":3})", nullptr, 123456789u},
    };
    for (const TCase &c : cases) {
        QString error;
        const auto r = ApplyModuleConfigJson(c.type, current, QJsonDocument::fromJson(c.json).object(), true, error);
        if (c.refusedField) {
            EXPECT_FALSE(r.has_value()) << c.json;
            EXPECT_TRUE(error.startsWith(QStringLiteral("field \"%1\"").arg(QLatin1String(c.refusedField))))
                << c.json << " " << error.toStdString();
        } else {
            ASSERT_TRUE(r.has_value()) << c.json << " " << error.toStdString();
            EXPECT_EQ(r->Rotations, c.rotations) << c.json;
        }
    }
}

// The read-back comparison of the Tavik's settings: the register as the
// module keeps it (whole litres, twelve digits), a little ahead when the
// meter counted meanwhile, never behind; the pulse value as its divisor.
TEST(TavikReadBack, ComparesWhatTheModuleCanHold)
{
    TTavikConfiguration wanted;
    wanted.Consumption = 100.5;
    wanted.Mode = QStringLiteral("B2");
    wanted.DValue = 2.5f;
    TTavikConfiguration read = wanted;
    read.BackwardBuffer = 7;
    EXPECT_TRUE(tavik::ConfigurationDifferences(TWithMedium::No, wanted, 7, read, 22).isEmpty())
        << "the backward buffer is only compared when cleared, the medium only with it";
    // 8 l ahead passes as water counted since the write, while 20 l ahead is reported below.
    read.Consumption = 100.508;
    EXPECT_TRUE(tavik::ConfigurationDifferences(TWithMedium::No, wanted, 0, read, 0).isEmpty()) << "counted meanwhile";
    read.Consumption = 100.52;
    EXPECT_EQ(tavik::ConfigurationDifferences(TWithMedium::No, wanted, 0, read, 0),
              QStringList{QStringLiteral("Consumption: wanted 100.5, read 100.52")});
    read.Consumption = 100.499;
    EXPECT_EQ(tavik::ConfigurationDifferences(TWithMedium::No, wanted, 0, read, 0).size(), 1) << "never behind";
    // Beyond the register's digits the module keeps only the low ones.
    wanted.Consumption = 123456789.5;
    // This is what twelve digits keep of the wanted register, its leading 1 gone. It is still
    // reported as a difference, so a lost digit does not pass for a successful write.
    read.Consumption = 23456789.5;
    EXPECT_EQ(tavik::ConfigurationDifferences(TWithMedium::No, wanted, 0, read, 0).size(), 1);

    wanted.Consumption = read.Consumption = 5;
    // A wanted backward buffer of -1 asks for clearing, so the read value is compared with 0; the
    // wanted 0 in the message comes from this.
    wanted.BackwardBuffer = -1;
    read.DValue = 2.5f;
    read.BackwardBuffer = 7;
    EXPECT_EQ(tavik::ConfigurationDifferences(TWithMedium::Yes, wanted, 6, read, 22),
              (QStringList{QStringLiteral("BackwardBuffer: wanted 0, read 7"), QStringLiteral("Medium: wanted 6, read 22")}));
    // Buffer and medium now agree, which leaves the mode and the pulse value, reported in this
    // fixed order.
    read.BackwardBuffer = 0;
    read.Mode = QStringLiteral("B1");
    read.DValue = 1;
    EXPECT_EQ(tavik::ConfigurationDifferences(TWithMedium::Yes, wanted, 22, read, 22),
              (QStringList{QStringLiteral("Mode: wanted B2, read B1"), QStringLiteral("DValue: wanted 2.5, read 1")}));
}
