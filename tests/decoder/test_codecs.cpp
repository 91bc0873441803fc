// Byte codecs of the application layer and the number text format.
#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {
// Checks byte codecs against hand-written byte strings, with encoders and decoders often held
// against the same bytes, and number formatting against literal texts. Refused input goes through
// errorOf and is compared by message, so the exact wording is part of what the tests fix. The
// tests share the application's number locale: the expected texts use a decimal point, and the one
// test that switches to a comma must switch back before it ends.
const CLocaleScope cLocale;
}

TEST(Codecs, BcdDecodes)
{
    // The least significant byte comes first and each byte holds two digits, the tens in the high
    // nibble: 78 is the end of the number, 12 its start.
    EXPECT_EQ(BcdToFloat(hex("78 56 34 12")), 12345678.0);
    EXPECT_EQ(BcdToFloat(hex("")), 0.0);
    EXPECT_EQ(BcdToFloat(hex("99 99 99 99 99 99")), 999999999999.0);
    EXPECT_EQ(BcdToFloat(hex("99 99 99 99 99 99 99")), 99999999999999.0);
    // Sixteen digits still compare exactly, because 6543210987654321 lies below 2^53, where a
    // double holds every whole number.
    EXPECT_EQ(BcdToFloat(hex("21 43 65 87 09 21 43 65")), 6543210987654321.0);
}

TEST(Codecs, BcdRefusesNibblesAboveNine)
{
    struct Case { const char *bytes; const char *message; };
    const Case cases[] = {
        {"1A", "MBus - invalid BCD (0A)"},
        {"A1", "MBus - invalid BCD (0A)"},  // high nibble, after the low one passed
        {"12 F4", "MBus - invalid BCD (0F)"},
        {"12 34 56 F0", "MBus - invalid BCD (0F)"},  // a sign digit in the top position is refused too
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf([&] { BcdToFloat(hex(c.bytes)); }), c.message) << c.bytes;
}

// Fixed-length fields sign a negative number with Fh as the top digit; the
// plain codec (variable-length fields, our own telegrams) keeps refusing it.
TEST(Codecs, SignedBcd)
{
    struct Case { const char *bytes; double value; };
    // In 18 F0 the top byte is F0: its high nibble is the sign, and the digits left are 0, 1 and
    // 8, giving -18.
    const Case cases[] = {
        {"F5", -5},
        {"18 F0", -18},
        {"56 34 F2", -23456},
        {"78 56 34 F2", -2345678},
        {"90 78 56 34 12 F0", -1234567890},
        {"21 43 65 87 09 21 43 F5", -543210987654321.0},  // beyond 14 digits
        {"00 F0", 0},  // minus zero is zero
        {"78 56 34 12", 12345678},  // unsigned as before
    };
    for (const auto &c : cases) {
        // Both hex() temporaries live until the end of the full expression, so the pointer stays
        // valid during the call. Don't move constData() into a variable of its own.
        const double v = BcdToFloat(hex(c.bytes).constData(), hex(c.bytes).size(), TBcdSign::TopDigit);
        EXPECT_EQ(v, c.value) << c.bytes;
        // -0.0 compares equal to 0, so the check above can't tell them apart; the sign bit has to
        // be tested for 00 F0.
        EXPECT_FALSE(std::signbit(v) && v == 0) << c.bytes;
    }
    struct Bad { const char *bytes; const char *message; };
    const Bad bad[] = {
        {"F0 00", "MBus - invalid BCD (0F)"},     // Fh in a lower digit
        {"0F 00", "MBus - invalid BCD (0F)"},
        {"00 0F", "MBus - invalid BCD (0F)"},     // the lower digit of the top byte
        {"00 FF", "MBus - invalid BCD (0F)"},     // a sign, and Fh below it
        {"12 A0", "MBus - invalid BCD (0A)"},     // Ah to Eh are no sign
        {"12 E0", "MBus - invalid BCD (0E)"},
    };
    for (const auto &c : bad)
        EXPECT_EQ(errorOf([&] { BcdToFloat(hex(c.bytes).constData(), hex(c.bytes).size(), TBcdSign::TopDigit); }),
                  c.message)
            << c.bytes;
    // Encoding stays unsigned.
    EXPECT_EQ(FloatToBcd(-18, 2), hex("18 00"));
}

TEST(Codecs, BcdEncodes)
{
    EXPECT_EQ(FloatToBcd(12345678, 4), hex("78 56 34 12"));
    // The fraction is cut off, not rounded: 5.9 gives 05, not 06.
    EXPECT_EQ(FloatToBcd(5.9, 2), hex("05 00"));
    EXPECT_EQ(FloatToBcd(123456, 2), hex("56 34"));  // the digits beyond count are dropped
    EXPECT_EQ(BcdToFloat(FloatToBcd(90817263, 4)), 90817263.0);
}

TEST(Codecs, BinaryIntegers)
{
    struct Case { const char *bytes; double signedValue; double unsignedValue; };
    // Each row is read both ways. The results differ only when the top bit of the last byte is
    // set: 00 80 is 8000h, which is 32768 unsigned and 32768 - 65536 = -32768 signed.
    const Case cases[] = {
        {"FF FF", -1, 65535},
        {"00 80", -32768, 32768},
        {"01 00", 1, 1},
        {"02 01", 258, 258},
        {"FE FF FF FF FF FF FF FF", -2, 18446744073709551614.0},
        {"FF FF FF FF FF FF", -1, 281474976710655.0},
        {"00 00 00 00 00 80", -140737488355328.0, 140737488355328.0},
        {"01 02 03 04 05 06 07", 1976943448883713.0, 1976943448883713.0},
        {"", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SignedBinToFloat(hex(c.bytes)), c.signedValue) << c.bytes;
        // The unsigned value of the eight-byte row, 2^64 - 2, has no exact double; the expected
        // literal is rounded to 2^64 as well, so the two can be equal.
        EXPECT_EQ(UnsignedBinToFloat(hex(c.bytes)), c.unsignedValue) << c.bytes;
    }
}

TEST(Codecs, IntToBytes)
{
    EXPECT_EQ(IntToBytes(0x12345678, 4), hex("78 56 34 12"));
    EXPECT_EQ(IntToBytes(0x12345678, 2), hex("78 56"));
    // The count picks the low bytes first and the order is applied afterwards: 12h is dropped,
    // then 34 56 78 is written from the top.
    EXPECT_EQ(IntToBytes(0x12345678, 3, TByteOrder::MsbFirst), hex("34 56 78"));
    EXPECT_EQ(IntToBytes(-2, 4), hex("FE FF FF FF"));
    // A count above four still gives four bytes, the width of the integer.
    EXPECT_EQ(IntToBytes(1, 9), hex("01 00 00 00"));
    EXPECT_EQ(FloatToInt32Bytes(258.9), hex("02 01 00 00"));
    // Truncation goes toward zero, so -1.5 becomes -1; rounding down would give -2 and FE FF FF
    // FF.
    EXPECT_EQ(FloatToInt32Bytes(-1.5), hex("FF FF FF FF"));
    // C++ leaves the conversion of NaN to an integer undefined, so the codec has to settle on a
    // result itself: zero.
    EXPECT_EQ(FloatToInt32Bytes(NAN), hex("00 00 00 00"));
}

TEST(Codecs, Real32)
{
    // The bytes form 3FC00000h, which is 1.5. The values in this test are exact in 32 bits, so
    // plain equality works.
    EXPECT_EQ(Real32ToFloat(hex("00 00 C0 3F")), 1.5);
    EXPECT_EQ(FloatToReal32(-2.0), hex("00 00 00 C0"));
    EXPECT_EQ(Real32ToFloat(FloatToReal32(0.25)), 0.25);
    EXPECT_EQ(errorOf([] { Real32ToFloat(hex("00 00 C0")); }), "Mbus frame error : Invalid long frame.");
}

TEST(Codecs, DateTypeG)
{
    // Day in bits 0-4 of the first byte (1Fh = 31), month in the low nibble of the second (Ch =
    // 12). The year is split: its low three bits top the first byte (0), its high four bits top
    // the second (3), so 3 * 8 + 0 = 24.
    EXPECT_EQ(DateToDateG(QDate(2024, 12, 31)), hex("1F 3C"));
    EXPECT_EQ(SerialToDate(DateGToDate(hex("1F 3C"))), QDate(2024, 12, 31));
    EXPECT_EQ(DateGToDate(hex("1F 3C")), 45657.0);
    const QDate today = QDate::currentDate();
    // Year bits 0: the current year; month 13: the current month; year 100..127 as it stands.
    EXPECT_EQ(SerialToDate(DateGToDate(hex("01 01"))), QDate(today.year(), 1, 1));
    // 21h holds day 1 and year bit 1, so the year is 1 within the current century; the integer
    // division strips the last two digits, for example 2026 to 2000.
    EXPECT_EQ(SerialToDate(DateGToDate(hex("21 0D"))), QDate(today.year() / 100 * 100 + 1, today.month(), 1));
    // C1h gives 12 * 8 and 81h adds 4: year 100, to which no century is added.
    EXPECT_EQ(SerialToDate(DateGToDate(hex("81 C1"))), QDate(100, 1, 1));
}

TEST(Codecs, DateTypeGFailures)
{
    struct Case { const char *bytes; const char *message; };
    // The number in brackets is the day that was refused; input shorter than two bytes has no day
    // to name. 3E 32 splits into day 30, month 2, year 3 * 8 + 1 = 25.
    const Case cases[] = {
        {"", "MBus error: Invalid date/time."},
        {"1F", "MBus error: Invalid date/time."},
        {"20 3C", "MBus error: Invalid date/time(0)."},
        {"3E 32", "MBus error: Invalid date/time(30)."},  // 30 February 2025
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf([&] { DateGToDate(hex(c.bytes)); }), c.message) << c.bytes;
}

TEST(Codecs, DateTimeTypeF)
{
    TSummerTime summer = TSummerTime::Standard;
    // Minute 0Bh = 11; hour byte 8Bh is hour 11 with the summer-time flag in bit 7; CD 13 is a
    // type G date, day 13, month 3, year 1 * 8 + 6 = 14.
    const TDateTime t = DateTimeFToDateTime(hex("0B 8B CD 13"), &summer);
    EXPECT_EQ(SerialToDateTime(t), QDateTime(QDate(2014, 3, 13), QTime(11, 11)));
    EXPECT_EQ(summer, TSummerTime::Summer);
    // Type F has no seconds, so the 42 is dropped.
    EXPECT_EQ(DateTimeToDateTimeF(QDateTime(QDate(2014, 3, 13), QTime(11, 11, 42)), TSummerTime::Summer),
              hex("0B 8B CD 13"));
    EXPECT_EQ(DateTimeToDateTimeF(t), hex("0B 0B CD 13"));

    // Bit 7 of the minute byte marks the whole value invalid. The cases after it are hour 24,
    // minute 60, day 0 and a missing byte.
    EXPECT_EQ(errorOf([] { DateTimeFToDateTime(hex("8B 0B CD 13")); }), "MBus - invalid value");
    EXPECT_EQ(errorOf([] { DateTimeFToDateTime(hex("0B 18 CD 13")); }), "Invalid argument to time encode");
    EXPECT_EQ(errorOf([] { DateTimeFToDateTime(hex("3C 0B CD 13")); }), "Invalid argument to time encode");
    EXPECT_EQ(errorOf([] { DateTimeFToDateTime(hex("0B 0B C0 13")); }), "MBus error: Invalid date/time(0).");
    EXPECT_EQ(errorOf([] { DateTimeFToDateTime(hex("0B 0B CD")); }), "MBus error: Invalid date/time.");
}

TEST(Codecs, DateTimeTypeI)
{
    // 2026-12-16 (a Wednesday, day 3 in bits 5-7 of the hour byte) 09:45:30, week 51.
    TSummerTime summer = TSummerTime::Summer;
    // The variable starts as Summer so that Standard afterwards proves the decoder wrote it. 1Eh =
    // 30 seconds, 2Dh = 45 minutes, 69h = weekday 3 and hour 9, 50 3C = day 16, month 12, year 3 *
    // 8 + 2 = 26.
    const TDateTime t = DateTimeIToDateTime(hex("1E 2D 69 50 3C 33"), &summer);
    EXPECT_EQ(SerialToDateTime(t), QDateTime(QDate(2026, 12, 16), QTime(9, 45, 30)));
    EXPECT_EQ(summer, TSummerTime::Standard);
    DateTimeIToDateTime(hex("1E 6D 69 50 3C 33"), &summer);  // summer-time flag: minute byte bit 6
    EXPECT_EQ(summer, TSummerTime::Summer);
    EXPECT_EQ(DateTimeIToDateTime(hex("1E 6D 69 50 3C 33")), t);  // the flag changes nothing

    struct Bad { const char *bytes; const char *message; };
    const Bad bad[] = {
        {"1E AD 69 50 3C 33", "MBus - invalid value"},  // invalid flag: minute byte bit 7
        {"3C 2D 69 50 3C 33", "Invalid argument to time encode"},  // second 60
        {"1E 3C 69 50 3C 33", "Invalid argument to time encode"},  // minute 60
        {"1E 2D 18 50 3C 33", "Invalid argument to time encode"},  // hour 24
        {"1E 2D 69 40 3C 33", "MBus error: Invalid date/time(0)."},  // day 0
        {"1E 2D 69 50 3C", "MBus error: Invalid date/time."},
    };
    for (const auto &c : bad)
        EXPECT_EQ(errorOf([&] { DateTimeIToDateTime(hex(c.bytes)); }), c.message) << c.bytes;
}

TEST(Codecs, SerialDayNumbers)
{
    EXPECT_EQ(DateToSerial(QDate(1899, 12, 30)), 0.0);
    EXPECT_EQ(DateTimeToSerial(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    // For a negative serial the whole part counts days back, but the fraction still runs forward
    // from midnight: -1.25 is 29 December at 06:00, not 28 December at 18:00.
    EXPECT_EQ(SerialToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(DateTimeToSerial(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_FALSE(SerialToDate(NAN).isValid());
}

TEST(Codecs, Manufacturer)
{
    // Three letters of five bits each, A = 1: 0477h is 1 * 1024 + 3 * 32 + 23, so A, C, W. A zero
    // group falls on the character before A, the @ expected below.
    EXPECT_EQ(ManufacturerToText(0x0477), QStringLiteral("ACW"));
    EXPECT_EQ(TextToManufacturer(QStringLiteral("ACW")), 0x0477);
    EXPECT_EQ(ManufacturerToText(0x14C5), QStringLiteral("EFE"));
    EXPECT_EQ(ManufacturerToText(0), QStringLiteral("@@@"));
}

TEST(Codecs, NumberTextIsTheGeneralFormat)
{
    struct Case { double value; const char *text; };
    // At most 15 significant digits, rounded, without trailing zeros. The rows sit on both sides
    // of the switch to an exponent: 0.00001 stays plain while 0.0000015 does not, and 15 digits
    // before the point stay plain while 1e15 does not.
    const Case cases[] = {
        {0, "0"}, {12.345, "12.345"}, {-1, "-1"}, {3412e-3, "3.412"}, {0.00001, "0.00001"},
        {0.000015, "0.000015"}, {0.0000015, "1.5E-6"}, {1e-7, "1E-7"}, {2000000, "2000000"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {1.0 / 3, "0.333333333333333"},
        {0.1 + 0.2, "0.3"}, {NAN, "NAN"}, {3412 * 0.001, "3.412"}, {123456789012345.6, "123456789012346"},
        {1234567890123456.0, "1.23456789012346E15"}, {-0.000001, "-1E-6"}, {99999999999999.99, "100000000000000"}, {12345.678901234567, "12345.6789012346"},
        {0.999999999999999999, "1"}, {5e-324, "4.94065645841247E-324"},
        {7, "7"}, {10, "10"}, {999, "999"}, {1000, "1000"}, {-7, "-7"}, {999.5, "999.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatToText(c.value).toStdString(), c.text) << c.value;

    // Small whole numbers come from a shared table: the text must still
    // behave as a text of its own.
    QString text = FloatToText(42);
    // fromUtf16 without a length reads up to a terminating zero, so the text must have one right
    // behind its digits.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(text.utf16())), QStringLiteral("42"));
    text += QLatin1Char('x');
    EXPECT_EQ(text, QStringLiteral("42x"));
    // The append above must have changed a copy; had it reached the shared entry, this would read
    // 42x.
    EXPECT_EQ(FloatToText(42), QStringLiteral("42"));
}

// A reading and its VIF exponent are written straight from the digits; the
// text must be the one the general format gives for the scaled number.
TEST(Codecs, ScaledReadingTextIsTheGeneralFormat)
{
    struct Case { double raw; int exponent; const char *text; };
    // The value is raw times ten to the exponent: 1200 and -3 give 1.2 with the zeros dropped, 15
    // and -7 give 0.0000015 and so the exponent form. 2.5 is a raw value that is not whole.
    const Case cases[] = {
        {6, -1, "0.6"}, {3412, -3, "3.412"}, {1200, -3, "1.2"}, {1000, -3, "1"}, {-25, -2, "-0.25"},
        {5, -5, "0.00005"}, {15, -6, "0.000015"}, {15, -7, "1.5E-6"}, {1, 14, "100000000000000"},
        {1, 15, "1E15"}, {999999999999999, -1, "99999999999999.9"}, {0, -3, "0"}, {0, 6, "0"},
        {12, 3, "12000"}, {1e15, -3, "1000000000000"}, {NAN, -2, "NAN"}, {2.5, -1, "0.25"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScaledToText(c.raw, c.exponent).toStdString(), c.text) << c.raw << "e" << c.exponent;

    // Every digit count and exponent of real readings, signs, and trailing zeros.
    uint64_t seed = 12345;
    // A fixed seed and wrapping unsigned arithmetic give the same sequence on every run, so a
    // mismatch can be reproduced.
    auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(next() >> 60);  // 1..16
        // The shift leaves 53 bits, so even a 16-digit value converts to double without rounding.
        double raw = double((next() >> 11) % uint64_t(std::pow(10.0, digits)));
        if (next() & 1)
            raw = -raw;
        // Five bits give 0..31, the remainder 0..23, and less 14 that is -14..9.
        const int exponent = int((next() >> 59) % 24) - 14;  // -14..9
        // ASSERT stops at the first mismatch instead of reporting up to 200000 of them.
        ASSERT_EQ(ScaledToText(raw, exponent), FloatToText(ScaleByPowerOfTen(raw, exponent))) << raw << "e" << exponent;
    }
}

TEST(Codecs, NumberTextFollowsTheDecimalSeparator)
{
    CLocaleScope::UseLocale(QLocale(QLocale::German));
    EXPECT_EQ(FloatToText(5.97), QStringLiteral("5,97"));
    EXPECT_EQ(ScaledToText(597, -2), QStringLiteral("5,97"));
    double v = 0;
    EXPECT_TRUE(TextToFloat(QStringLiteral("5,97"), v));
    EXPECT_EQ(v, 5.97);
    // With the comma as separator a point is refused, not taken as a second spelling.
    EXPECT_FALSE(TextToFloat(QStringLiteral("5.97"), v));
    // Puts the locale back for the tests that follow. The checks above are EXPECT, not ASSERT, so
    // this line is reached even when one of them fails.
    CLocaleScope::UseLocale(QLocale::c());
    EXPECT_TRUE(TextToFloat(QStringLiteral("1.5E-6"), v));
    EXPECT_EQ(v, 1.5e-6);
    // An error message or an empty text must be reported as no number, not read as zero.
    EXPECT_FALSE(TextToFloat(QStringLiteral("MBus - invalid value"), v));
    EXPECT_FALSE(TextToFloat(QStringLiteral(""), v));
}
