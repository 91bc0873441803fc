// VIF/VIFE tables: every table's edge rows, the scaling exponents, the
// system's own wording, the codes that set nothing and the unknown indices.

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_vife.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QTranslator>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>
#include <limits>

namespace {

// Numbers are written with the C locale's decimal point in these tests.
class CLocale : public ::testing::Environment {
public:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
};
// The initializer registers the environment before main runs, and its SetUp is called before the
// first test. GoogleTest owns the object, so it must not be deleted here.
const auto *const kLocale = ::testing::AddGlobalTestEnvironment(new CLocale);

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Spaces in the literals merely group the bytes for reading and are dropped first.
QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A record as the decoder hands it to the tables: Value equal to RawValue.
TCounterResult record(double raw, uint8_t dataField = 4)
{
    TCounterResult r;
    r.DataField = dataField;
    r.RawValue = raw;
    r.Value = raw;
    return r;
}

// A record whose table-set fields hold markers, to see what a code leaves alone.
TCounterResult marked(double raw)
{
    // The markers are values that the tables do not produce in these tests, so a field that still
    // holds one was not written.
    TCounterResult r = record(raw);
    r.Quantity = 99;
    r.ExtensionText = 99;
    r.UnitText = QStringLiteral("unit?");
    r.ValueText = QStringLiteral("text?");
    r.ValueKind = 9;
    return r;
}

double number(const QString &text)
{
    // Starts as NaN rather than 0: if parsing fails and leaves it alone, a later EXPECT_NEAR fails
    // too instead of matching an expected zero.
    double v = kNaN;
    EXPECT_TRUE(TextToFloat(text, v)) << text.toStdString();
    return v;
}

// Compares a value and its text with the expected number, to 12 digits.
void expectNumber(const TCounterResult &r, double expected, const std::string &where)
{
    // The tolerance is relative, so one rule serves 5e-12 as well as 7e11. For an expected 5e7 it
    // is 5e-5; for an expected 0 it is 0, which demands an exact match.
    const double tolerance = std::fabs(expected) * 1e-12;
    EXPECT_NEAR(r.Value, expected, tolerance) << where;
    EXPECT_NEAR(number(r.ValueText), expected, tolerance) << where;
}

std::string hexCode(int code)
{
    // Pads to two digits. toUpper also changes the suffix, so 0x6F is shown as "6FH".
    return QStringLiteral("%1h").arg(code, 2, 16, QLatin1Char('0')).toUpper().toStdString();
}

// One row of a numeric table: code, raw number, quantity, extension text
// (-1: not checked), unit, expected value, value kind.
struct NumberCase {
    int code;
    double raw;
    int quantity;
    int extension;
    const char *unit;
    double value;
    int kind;
};

void expectCase(const TCounterResult &r, const NumberCase &c, const std::string &table)
{
    const std::string where = table + " " + hexCode(c.code);
    EXPECT_EQ(r.Quantity, c.quantity) << where;
    // A negative index marks a row whose extension text is not part of the expectation.
    if (c.extension >= 0) {
        EXPECT_EQ(r.ExtensionText, c.extension) << where;
    }
    EXPECT_EQ(r.UnitText.toStdString(), c.unit) << where;
    EXPECT_EQ(r.ValueKind, c.kind) << where;
    expectNumber(r, c.value, where);
    // Compared exactly: scaling may write to Value and ValueText, but the number as decoded has to
    // survive.
    EXPECT_EQ(r.RawValue, c.raw) << where << ": the raw value stays";
}

}  // namespace

// ---------------------------------------------------------------------------
// Primary VIF

TEST(PrimaryVif, RangesUnitsAndExponents)
{
    // Mostly the first and last code of each range, where a wrong mask or offset would show. The
    // low bits of a code add to a base exponent: 13h is 3 above 10h, whose exponent is -6, so 3412
    // becomes 3412 x 10^-3 = 3.412. The last row checks that the sign survives scaling.
    const NumberCase cases[] = {
        {0x00, 5, 1, -1, "Wh", 0.005, 0},
        {0x03, 5, 1, -1, "Wh", 5, 0},
        {0x07, 5, 1, -1, "Wh", 50000, 0},
        {0x08, 5, 1, -1, "J", 5, 0},
        {0x0F, 5, 1, -1, "J", 5e7, 0},
        {0x10, 5, 2, -1, "m3", 5e-6, 0},
        {0x13, 3412, 2, -1, "m3", 3.412, 0},
        {0x17, 5, 2, -1, "m3", 5e1, 0},
        {0x18, 5, 3, -1, "kg", 0.005, 0},
        {0x1F, 5, 3, -1, "kg", 50000, 0},
        {0x20, 7, 4, -1, "s", 7, 0},
        {0x21, 7, 4, -1, "min", 7, 0},
        {0x22, 7, 4, -1, "h", 7, 0},
        {0x23, 7, 4, -1, "day", 7, 0},
        {0x24, 7, 5, -1, "s", 7, 0},
        {0x27, 7, 5, -1, "day", 7, 0},
        {0x28, 5, 6, -1, "W", 0.005, 0},
        {0x2F, 5, 6, -1, "W", 50000, 0},
        {0x30, 5, 6, -1, "J/h", 5, 0},
        {0x37, 5, 6, -1, "J/h", 5e7, 0},
        {0x38, 5, 7, -1, "m3/h", 5e-6, 0},
        {0x3F, 5, 7, -1, "m3/h", 50, 0},
        {0x40, 5, 7, -1, "m3/min", 5e-7, 0},
        {0x47, 5, 7, -1, "m3/min", 5, 0},
        {0x48, 5, 7, -1, "m3/s", 5e-9, 0},
        {0x4F, 5, 7, -1, "m3/s", 5e-2, 0},
        {0x50, 5, 8, -1, "kg/h", 0.005, 0},
        {0x57, 5, 8, -1, "kg/h", 50000, 0},
        {0x58, 597, 9, -1, "C", 0.597, 0},
        {0x59, 597, 9, -1, "C", 5.97, 0},
        {0x5B, 597, 9, -1, "C", 597, 0},
        {0x5C, 597, 10, -1, "C", 0.597, 0},
        {0x5F, 597, 10, -1, "C", 597, 0},
        {0x60, 597, 11, -1, "K", 0.597, 0},
        {0x63, 597, 11, -1, "K", 597, 0},
        {0x64, 597, 12, -1, "C", 0.597, 0},
        {0x67, 597, 12, -1, "C", 597, 0},
        {0x68, 597, 13, -1, "bar", 0.597, 0},
        {0x6B, 597, 13, -1, "bar", 597, 0},
        {0x6E, 42, 15, -1, "", 42, 0},
        {0x70, 9, 16, -1, "s", 9, 0},
        {0x73, 9, 16, -1, "day", 9, 0},
        {0x74, 9, 17, -1, "s", 9, 0},
        {0x77, 9, 17, -1, "day", 9, 0},
        {0x78, 12345678, 18, -1, "", 12345678, 1},
        {0x79, 12345678, 19, -1, "", 12345678, 1},
        {0x00, -250, 1, -1, "Wh", -0.25, 0},
    };
    for (const auto &c : cases) {
        TCounterResult r = record(c.raw);
        // The data bytes can stay empty because the codes in this table work from the decoded
        // number; dates and the bus address, which read the bytes, have their own tests.
        ApplyPrimaryVif(r, uint8_t(c.code), QByteArray());
        expectCase(r, c, "VIF");
    }
}

TEST(PrimaryVif, ScaledTextsAreExact)
{
    // The shown text must not carry binary noise from the scaling.
    struct Case { int code; double raw; const char *text; };
    // Compared as strings, since a numeric comparison would hide a tail of stray digits. The rows
    // also fix the notation: 7 x 10^-5 is written out as 0.00007, while 1 x 10^-6 switches to the
    // exponent form 1E-6. At the upper end 123 x 10^4 stays in plain digits.
    const Case cases[] = {
        {0x13, 3412, "3.412"}, {0x59, 597, "5.97"}, {0x10, 1, "1E-6"}, {0x4B, 3, "3E-6"}, {0x14, 25, "0.25"}, {0x11, 7, "0.00007"},
        {0x07, 123, "1230000"},
    };
    for (const auto &c : cases) {
        TCounterResult r = record(c.raw);
        ApplyPrimaryVif(r, uint8_t(c.code), QByteArray());
        EXPECT_EQ(r.ValueText.toStdString(), c.text) << hexCode(c.code);
    }
}

TEST(PrimaryVif, BusAddressReadsTheDataBytesUnsigned)
{
    // Whatever the data field code: a signed 16-bit -1 is bus address 65535.
    TCounterResult r = record(-1, 2);
    ApplyPrimaryVif(r, 0x7A, hex("FF FF"));
    EXPECT_EQ(r.Quantity, 20);
    EXPECT_EQ(r.ValueKind, 1);
    EXPECT_EQ(r.Value, 65535);
    EXPECT_EQ(r.ValueText, QStringLiteral("65535"));
    EXPECT_EQ(r.RawValue, -1);
    EXPECT_TRUE(r.UnitText.isEmpty());
}

TEST(PrimaryVif, DatesFromTheDataBytes)
{
    // 31 December 2024 is day 45657; type F 12:30 of that day.
    TCounterResult date = record(SignedBinToFloat(hex("1F 3C")), 2);
    ApplyPrimaryVif(date, 0x6C, hex("1F 3C"));
    EXPECT_EQ(date.Quantity, 14);
    EXPECT_EQ(date.ValueKind, 4);
    EXPECT_EQ(date.ValueText, QStringLiteral("45657"));
    // For dates the serial day number goes to ValueText alone. Value and ValueText therefore
    // disagree here, unlike in the numeric ranges.
    EXPECT_EQ(date.Value, date.RawValue) << "the value is not changed";
    EXPECT_TRUE(date.UnitText.isEmpty());

    // The time comes first: 1Eh is minute 30 and 0Ch is hour 12, followed by the same two date
    // bytes. 12:30 is minute 750 of 1440, the fraction added to day 45657.
    TCounterResult dateTime = record(SignedBinToFloat(hex("1E 0C 1F 3C")), 4);
    ApplyPrimaryVif(dateTime, 0x6D, hex("1E 0C 1F 3C"));
    EXPECT_EQ(dateTime.Quantity, 14);
    EXPECT_EQ(dateTime.ValueKind, 5);
    EXPECT_NEAR(number(dateTime.ValueText), 45657 + 750.0 / 1440, 1e-9);
    EXPECT_EQ(dateTime.Value, dateTime.RawValue);
}

TEST(PrimaryVif, DateFailuresAreAbsorbed)
{
    struct Case { int code; const char *data; };
    // Each row breaks one thing. 9Eh is 1Eh with the top bit set, which flags the time as invalid,
    // and 18h is hour 24, one past the last valid hour.
    const Case cases[] = {
        {0x6C, "00 3C"},        // day 0
        {0x6C, "1F"},           // too short
        {0x6D, "9E 0C 1F 3C"},  // invalid flag
        {0x6D, "1E 18 1F 3C"},  // hour 24
        {0x6D, "1E 0C 00 3C"},  // day 0
    };
    for (const auto &c : cases) {
        TCounterResult r = record(1234, 4);
        // Preset so that the empty ErrorText checked below proves it was cleared, not merely left
        // unset.
        r.ErrorText = QStringLiteral("earlier");
        ApplyPrimaryVif(r, uint8_t(c.code), hex(c.data));
        // A bad date under a primary VIF turns into the text "0" of kind 2 with no error reported.
        // The FDh extension handles the same bytes differently: the tariff start writes an error
        // text and the battery date throws.
        EXPECT_EQ(r.ValueText, QStringLiteral("0")) << c.data;
        EXPECT_EQ(r.ValueKind, 2) << c.data;
        EXPECT_TRUE(r.ErrorText.isEmpty()) << c.data;
        EXPECT_EQ(r.Quantity, 14) << c.data;
        EXPECT_EQ(r.Value, 1234) << c.data;
    }
}

TEST(PrimaryVif, Code6FIsRefused)
{
    // A marked record shows that the refusal comes before the quantity or the value text is
    // touched.
    TCounterResult r = marked(5);
    try {
        ApplyPrimaryVif(r, 0x6F, QByteArray());
        FAIL() << "6Fh accepted";
    } catch (const EMBusException &e) {
        EXPECT_STREQ(e.what(), "Mbus frame error : Feature is not currently supported.");
    }
    EXPECT_EQ(r.Quantity, 99);
    EXPECT_EQ(r.ValueText, QStringLiteral("text?"));
}

TEST(PrimaryVif, TwoArgumentFormRebuildsTheDataBytes)
{
    // Dates and the bus address without the data bytes at hand: they are
    // rebuilt from the data field code and the decoded number.
    struct Case { int code; uint8_t dataField; double raw; const char *text; int kind; };
    // The rebuilding has to follow the data field code. Field 2 is a 16-bit integer, so -1 gives
    // back FF FF and 65535. Field 10 is four BCD digits, so 1234 gives back bytes 34 12, which
    // read as a binary number are 1234h = 4660.
    const Case cases[] = {
        {0x6C, 2, SignedBinToFloat(hex("1F 3C")), "45657", 4},
        {0x6C, 10, BcdToFloat(hex("00 00")), "0", 2},       // day 0 is no type G date
        {0x7A, 2, -1, "65535", 1},                            // signed FF FF
        {0x7A, 10, BcdToFloat(hex("34 12")), "4660", 1},      // BCD 1234 is bytes 34 12
        {0x7A, 1, 200, "200", 1},
    };
    for (const auto &c : cases) {
        TCounterResult r = record(c.raw, c.dataField);
        ApplyPrimaryVif(r, uint8_t(c.code));
        EXPECT_EQ(r.ValueText.toStdString(), c.text) << hexCode(c.code) << " field " << int(c.dataField);
        EXPECT_EQ(r.ValueKind, c.kind) << hexCode(c.code);
    }
    // A plain number needs no data bytes at all.
    TCounterResult r = record(3412, 12);
    // Plain scaling again: 3412 x 10^-3, with no bytes to rebuild.
    ApplyPrimaryVif(r, 0x13);
    EXPECT_EQ(r.ValueText, QStringLiteral("3.412"));
}

TEST(PrimaryVif, ExtensionBitIsIgnoredAndCodesBeyond7AhSetNothing)
{
    TCounterResult r = record(3412);
    // 93h is 13h with the top bit set. That bit announces that a VIFE follows and is not part of
    // the code, so the result must equal that of 13h.
    ApplyPrimaryVif(r, 0x93, QByteArray());
    EXPECT_EQ(r.Quantity, 2);
    EXPECT_EQ(r.ValueText, QStringLiteral("3.412"));
    // These codes lie above the last one that the primary table handles. The record passes through
    // with its markers and no exception, in contrast to 6Fh.
    for (int code : {0x7B, 0x7C, 0x7D, 0x7E, 0x7F}) {
        TCounterResult m = marked(5);
        ApplyPrimaryVif(m, uint8_t(code), QByteArray());
        EXPECT_EQ(m.Quantity, 99) << hexCode(code);
        EXPECT_EQ(m.ValueText, QStringLiteral("text?")) << hexCode(code);
    }
}

TEST(PrimaryVif, UndecodedNumberStaysNaN)
{
    // A data field that failed: the VIF still names the record.
    TCounterResult r = record(kNaN);
    ApplyPrimaryVif(r, 0x13, hex("1A 00 00 00"));
    EXPECT_EQ(r.Quantity, 2);
    EXPECT_EQ(r.UnitText, QStringLiteral("m3"));
    EXPECT_TRUE(std::isnan(r.Value));
}

// ---------------------------------------------------------------------------
// FBh extension

TEST(FbExtension, RangesUnitsAndExponents)
{
    // Quantity 21 has an empty text of its own, so rows that use it get their name from the
    // extension index, such as 53 for reactive energy. The codes 21h to 26h have individual
    // factors rather than one running exponent: 25 becomes 2.5 under 22h, 25 under 23h and 0.025
    // under 24h.
    const NumberCase cases[] = {
        {0x00, 2, 1, -1, "Wh", 2e5, 0},
        {0x01, 2, 1, -1, "Wh", 2e6, 0},
        {0x02, 2, 21, 53, "Wh", 2e3, 0},
        {0x03, 2, 21, 53, "Wh", 2e4, 0},
        {0x08, 2, 1, -1, "J", 2e8, 0},
        {0x09, 2, 1, -1, "J", 2e9, 0},
        {0x10, 2, 2, -1, "m3", 200, 0},
        {0x11, 2, 2, -1, "m3", 2000, 0},
        {0x18, 2, 3, -1, "t", 200, 0},
        {0x19, 2, 3, -1, "t", 2000, 0},
        {0x21, 25, 2, -1, "feet3", 2.5, 0},
        {0x22, 25, 2, -1, "gallon", 2.5, 0},
        {0x23, 25, 2, -1, "gallon", 25, 0},
        // The gallon flows keep the quantity "Volume".
        {0x24, 25, 2, -1, "gallon/min", 0.025, 0},
        {0x25, 25, 2, -1, "gallon/min", 25, 0},
        {0x26, 25, 2, -1, "gallon/h", 25, 0},
        {0x28, 2, 6, -1, "W", 2e5, 0},
        {0x29, 2, 6, -1, "W", 2e6, 0},
        {0x30, 2, 6, -1, "J/h", 2e8, 0},
        {0x31, 2, 6, -1, "J/h", 2e9, 0},
        {0x58, 1234, 9, -1, "F", 1.234, 0},
        {0x5B, 1234, 9, -1, "F", 1234, 0},
        {0x5C, 1234, 10, -1, "F", 1.234, 0},
        {0x5F, 1234, 10, -1, "F", 1234, 0},
        {0x60, 1234, 11, -1, "F", 1.234, 0},
        {0x63, 1234, 11, -1, "F", 1234, 0},
        {0x64, 1234, 12, -1, "F", 1.234, 0},
        {0x67, 1234, 12, -1, "F", 1234, 0},
        {0x70, 1234, 21, 46, "F", 1.234, 0},
        {0x73, 1234, 21, 46, "F", 1234, 0},
        {0x74, 1234, 21, 46, "C", 1.234, 0},
        {0x77, 1234, 21, 46, "C", 1234, 0},
        {0x78, 1234, 21, 47, "W", 1.234, 0},
        {0x7F, 1234, 21, 47, "W", 12340000, 0},
    };
    for (const auto &c : cases) {
        TCounterResult r = record(c.raw);
        ApplyFbExtension(r, uint8_t(c.code));
        expectCase(r, c, "FB");
    }
    TCounterResult r = record(2);
    ApplyFbExtension(r, 0x31);
    // 2 x 10^9 is shown in plain digits, not in exponent form.
    EXPECT_EQ(r.ValueText, QStringLiteral("2000000000"));
}

TEST(FbExtension, ReservedCodesNameTheRecordOnly)
{
    // Mostly the first and last codes of the gaps between the ranges, so a range check that
    // reaches one code too far is caught.
    const int codes[] = {0x04, 0x05, 0x07, 0x0A, 0x0F, 0x12, 0x17, 0x1A, 0x20,
                         0x27, 0x2A, 0x2F, 0x32, 0x57, 0x68, 0x6F};
    for (int code : codes) {
        // Starting from the markers shows what is written: the quantity and the extension index
        // for the reserved text. Unit, text, kind and value must come out as they went in.
        TCounterResult r = marked(2);
        ApplyFbExtension(r, uint8_t(code));
        EXPECT_EQ(r.Quantity, 21) << hexCode(code);
        EXPECT_EQ(r.ExtensionText, 48) << hexCode(code);
        EXPECT_EQ(r.UnitText, QStringLiteral("unit?")) << hexCode(code);
        EXPECT_EQ(r.ValueText, QStringLiteral("text?")) << hexCode(code);
        EXPECT_EQ(r.ValueKind, 9) << hexCode(code);
        EXPECT_EQ(r.Value, 2) << hexCode(code);
    }
}

// ---------------------------------------------------------------------------
// FDh extension

TEST(FdExtension, RangesUnitsAndExponents)
{
    // Volts start at 10^-9 and amperes at 10^-12, so the exponent is 0 at 49h and at 5Ch. The
    // extension index is the code minus 6 up to 18h; each reserved code then shifts it by one, so
    // 1Ah gives 19 (minus 7) and 20h gives 24 (minus 8). Months and years have kind 1, while
    // seconds to days have kind 0.
    const NumberCase cases[] = {
        {0x00, 1234, 21, 0, "", 1.234, 0},
        {0x03, 1234, 21, 0, "", 1234, 0},
        {0x04, 1234, 21, 1, "", 1.234, 0},
        {0x07, 1234, 21, 1, "", 1234, 0},
        {0x08, 7, 21, 2, "", 7, 0},
        {0x0C, 7, 21, 6, "", 7, 0},
        {0x16, 7, 21, 16, "", 7, 0},
        {0x18, 7, 21, 18, "", 7, 0},
        {0x1A, 7, 21, 19, "", 7, 0},
        {0x1E, 7, 21, 23, "", 7, 0},
        {0x20, 7, 21, 24, "", 7, 0},
        {0x22, 7, 21, 26, "", 7, 0},
        {0x24, 7, 21, 27, "s", 7, 0},
        {0x27, 7, 21, 27, "day", 7, 0},
        {0x28, 7, 21, 27, "month", 7, 1},
        {0x29, 7, 21, 27, "year", 7, 1},
        {0x2C, 7, 21, 28, "s", 7, 0},
        {0x2F, 7, 21, 28, "day", 7, 0},
        {0x31, 7, 21, 30, "min", 7, 0},
        {0x32, 7, 21, 30, "h", 7, 0},
        {0x33, 7, 21, 30, "day", 7, 0},
        {0x34, 7, 21, 31, "s", 7, 0},
        {0x37, 7, 21, 31, "day", 7, 0},
        {0x38, 7, 21, 31, "month", 7, 1},
        {0x39, 7, 21, 31, "year", 7, 1},
        {0x3A, 7, 21, 32, "", 7, 2},
        {0x40, 5, 21, 33, "V", 5e-9, 0},
        {0x49, 5, 21, 33, "V", 5, 0},
        {0x4F, 5, 21, 33, "V", 5e6, 0},
        {0x50, 5, 21, 34, "A", 5e-12, 0},
        {0x5C, 5, 21, 34, "A", 5, 0},
        {0x5F, 5, 21, 34, "A", 5e3, 0},
        {0x60, 7, 21, 35, "", 7, 0},
        {0x67, 7, 21, 42, "", 7, 0},
        {0x68, 7, 21, 43, "h", 7, 0},
        {0x69, 7, 21, 43, "day", 7, 0},
        {0x6A, 7, 21, 43, "month", 7, 1},
        {0x6B, 7, 21, 43, "year", 7, 1},
        {0x6C, 7, 21, 44, "h", 7, 0},
        {0x6D, 7, 21, 44, "day", 7, 0},
        {0x6E, 7, 21, 44, "month", 7, 1},
        {0x6F, 7, 21, 44, "year", 7, 1},
        {0x74, 7, 21, 51, "day", 7, 1},
        {0x75, 7, 21, 52, "", 7, 1},
    };
    for (const auto &c : cases) {
        TCounterResult r = record(c.raw);
        // The data field code and the bytes matter for the date codes and for a record without a
        // number; for these rows an empty array will do.
        ApplyFdExtension(r, uint8_t(c.code), 4, QByteArray());
        expectCase(r, c, "FD");
    }
}

TEST(FdExtension, CodesThatOnlyNameTheRecord)
{
    struct Case { int code; int extension; };
    // Index 48 is the text for reserved codes. 72h and 73h have names of their own, yet they too
    // leave unit, value text and kind alone.
    const Case cases[] = {
        {0x19, 48}, {0x1F, 48}, {0x23, 48}, {0x2A, 48}, {0x2B, 48}, {0x3B, 48}, {0x3F, 48},
        {0x71, 48}, {0x72, 49}, {0x73, 50}, {0x76, 48}, {0x7F, 48},
    };
    for (const auto &c : cases) {
        TCounterResult r = marked(7);
        ApplyFdExtension(r, uint8_t(c.code), 4, QByteArray());
        EXPECT_EQ(r.Quantity, 21) << hexCode(c.code);
        EXPECT_EQ(r.ExtensionText, c.extension) << hexCode(c.code);
        EXPECT_EQ(r.UnitText, QStringLiteral("unit?")) << hexCode(c.code);
        EXPECT_EQ(r.ValueText, QStringLiteral("text?")) << hexCode(c.code);
        EXPECT_EQ(r.ValueKind, 9) << hexCode(c.code);
    }
}

TEST(FdExtension, ErrorFlagsInHexadecimal)
{
    struct Case { double value; const char *text; };
    // The fraction is cut off, not rounded: 5.9 gives 5. A value of -1 appears as 32 set bits.
    // Eight digits are a minimum width, so 2^32 grows to nine digits instead of losing its top
    // one.
    const Case cases[] = {
        {5, "0x00000005"}, {0, "0x00000000"}, {65535, "0x0000ffff"}, {4294967295.0, "0xffffffff"},
        {5.9, "0x00000005"}, {-1, "0xffffffff"}, {4294967296.0, "0x100000000"},
    };
    for (const auto &c : cases) {
        TCounterResult r = record(c.value);
        ApplyFdExtension(r, 0x17, 4, QByteArray());
        EXPECT_EQ(r.ValueText.toStdString(), c.text);
        EXPECT_EQ(r.ExtensionText, 17);
        EXPECT_EQ(r.ValueKind, 0);
        EXPECT_EQ(ExtensionTextOf(r.ExtensionText), QStringLiteral("Error flags (binary)"));
    }
}

TEST(FdExtension, StartOfTariffIsADateOrADateTime)
{
    struct Case { uint8_t dataField; const char *data; double serial; int kind; };
    // The data field code selects the format: 2 is a date in two bytes, 4 a date with time in
    // four. The serial of -1 in the failing rows is a filler that is not compared.
    const Case cases[] = {
        {2, "1F 3C", 45657, 4},
        {4, "1E 0C 1F 3C", 45657 + 750.0 / 1440, 5},
        {2, "00 3C", -1, 2},        // day 0
        {4, "9E 0C 1F 3C", -1, 2},  // invalid flag
        {4, "1E 0C", -1, 2},        // too short
    };
    for (const auto &c : cases) {
        TCounterResult r = record(1, c.dataField);
        ApplyFdExtension(r, 0x30, c.dataField, hex(c.data));
        EXPECT_EQ(r.Quantity, 21) << c.data;
        EXPECT_EQ(r.ExtensionText, 29) << c.data;
        EXPECT_EQ(r.ValueKind, c.kind) << c.data;
        // Unlike a primary VIF date, a failure here is reported in the value text and in
        // ErrorText, and the call returns normally.
        if (c.kind == 2) {
            EXPECT_EQ(r.ValueText, QStringLiteral("MBus - invalid value")) << c.data;
            EXPECT_EQ(r.ErrorText, QStringLiteral("MBus - invalid value")) << c.data;
        } else {
            EXPECT_NEAR(number(r.ValueText), c.serial, 1e-9) << c.data;
            EXPECT_TRUE(r.ErrorText.isEmpty()) << c.data;
        }
    }
}

TEST(FdExtension, BatteryChangeDateFailureEndsTheRecord)
{
    TCounterResult ok = record(1, 4);
    ApplyFdExtension(ok, 0x70, 4, hex("1E 0C 1F 3C"));
    EXPECT_EQ(ok.ExtensionText, 45);
    EXPECT_EQ(ok.ValueKind, 5);
    EXPECT_NEAR(number(ok.ValueText), 45657 + 750.0 / 1440, 1e-9);

    // The invalid flag makes this code throw, where the tariff start would have written an error
    // text. Callers must expect a half-filled record: the quantity and the extension index are set
    // before the date is decoded.
    TCounterResult bad = record(1, 4);
    EXPECT_THROW(ApplyFdExtension(bad, 0x70, 4, hex("9E 0C 1F 3C")), EMBusException);
    EXPECT_EQ(bad.Quantity, 21);
    EXPECT_EQ(bad.ExtensionText, 45) << "what was set before the failure stays";
}

TEST(FdExtension, DimensionlessShowsTheDataWhenThereIsNoNumber)
{
    // With NaN as the number, the data bytes themselves are shown as text. When there is a number,
    // that number is shown, as the 3Ah row of the range table checks; the kind is 2 either way.
    TCounterResult text = record(kNaN, 13);
    ApplyFdExtension(text, 0x3A, 13, QByteArray("ABC"));
    EXPECT_EQ(text.ValueText, QStringLiteral("ABC"));
    EXPECT_EQ(text.ValueKind, 2);
    EXPECT_EQ(text.ExtensionText, 32);
}

TEST(FdExtension, TimeUnitsFollowTheLowBits)
{
    const char *units[] = {"s", "min", "h", "day"};
    // The low two bits pick the unit, so 34h + 3 = 37h is days. The group from 30h is left out
    // because 30h itself is the start-of-tariff date, not a duration.
    for (int base : {0x24, 0x2C, 0x34})
        for (int nn = 0; nn < 4; ++nn) {
            TCounterResult r = record(1);
            ApplyFdExtension(r, uint8_t(base + nn), 4, QByteArray());
            EXPECT_EQ(r.UnitText.toStdString(), units[nn]) << hexCode(base + nn);
        }
}

// ---------------------------------------------------------------------------
// Plain-text unit

TEST(PlainTextUnit, GcalIsEnergyAndAnythingElseUnknown)
{
    struct Case { const char *unit; int quantity; };
    // The match is exact: a lower-case g or a trailing space is enough to make the quantity
    // unknown. The unit is still shown as received, and the value is taken over unscaled.
    const Case cases[] = {{"Gcal", 1}, {"kWh", 0}, {"gcal", 0}, {"Gcal ", 0}, {"", 0}};
    for (const auto &c : cases) {
        // Marked, so that the checks below also prove that the old unit, text and kind are
        // overwritten.
        TCounterResult r = marked(12.5);
        ApplyPlainTextUnit(r, QString::fromLatin1(c.unit));
        EXPECT_EQ(r.Quantity, c.quantity) << c.unit;
        EXPECT_EQ(r.UnitText.toStdString(), c.unit);
        EXPECT_EQ(r.ValueText, QStringLiteral("12.5"));
        EXPECT_EQ(r.Value, 12.5);
        EXPECT_EQ(r.ValueKind, 0);
    }
    EXPECT_EQ(QuantityText(0), QStringLiteral("Unknown medium"));
}

// ---------------------------------------------------------------------------
// Combinable VIFEs

TEST(Vife, TextsByCode)
{
    struct Case { int code; const char *remark; };
    // Several texts are put together from bits of the code. From 40h to 5Fh, 08h selects the upper
    // limit. In the codes for the begin and end of an exceed, 04h selects the last one and 01h its
    // end, so 4Fh is the end of the last upper limit exceed. The number in brackets after a
    // duration is the low two bits: 57h gives (3).
    const Case cases[] = {
        {0x20, "per second"},
        {0x27, "per revolution / measurement"},
        {0x28, "increment per input pulse on input channel #0"},
        {0x29, "increment per input pulse on input channel #1"},
        {0x2A, "increment per output pulse on output channel #0"},
        {0x2B, "increment per output pulse on output channel #1"},
        {0x2C, "per liter"},
        {0x33, "per K.l"},
        {0x39, "start date/time of"},
        {0x3A, "VIF contains uncorrected unit instead of corrected unit"},
        {0x3B, "Accumulation only if positive contributions"},
        {0x3C, "Accumulation of abs value only if negative contributions"},
        {0x40, "lower limit value"},
        {0x48, "upper limit value"},
        {0x41, "Number of exceeds of lower limit"},
        {0x49, "Number of exceeds of upper limit"},
        {0x42, "Date/time of begin of first lower limit exceed"},
        {0x43, "Date/time of end of first lower limit exceed"},
        {0x46, "Date/time of begin of last lower limit exceed"},
        {0x47, "Date/time of end of last lower limit exceed"},
        {0x4A, "Date/time of begin of first upper limit exceed"},
        {0x4B, "Date/time of end of first upper limit exceed"},
        {0x4E, "Date/time of begin of last upper limit exceed"},
        {0x4F, "Date/time of end of last upper limit exceed"},
        {0x50, "Duration of first lower limit exceed (0)"},
        {0x52, "Duration of first lower limit exceed (2)"},
        {0x54, "Duration of last lower limit exceed (0)"},
        {0x57, "Duration of last lower limit exceed (3)"},
        {0x58, "Duration of first upper limit exceed (0)"},
        {0x5F, "Duration of last upper limit exceed (3)"},
        {0x60, "Duration of first (0)"},
        {0x63, "Duration of first (3)"},
        {0x64, "Duration of last (0)"},
        {0x67, "Duration of last (3)"},
        {0x68, "Value during lower limit exceed"},
        {0x6C, "Value during upper limit exceed"},
        {0x69, "Leakage values"},
        {0x6D, "Overflow values"},
        {0x6A, "Date/time of begin of first"},
        {0x6B, "Date/time of end of first"},
        {0x6E, "Date/time of begin of last"},
        {0x6F, "Date/time of end of last"},
        {0x70, "Multiplicative correction factor 10^-6"},
        {0x74, "Multiplicative correction factor 10^-2"},
        {0x77, "Multiplicative correction factor 10^1"},
        {0x78, "Additive correction constant 10^-3 * unit"},
        {0x7B, "Additive correction constant 10^0 * unit"},
        {0x7D, "Multiplicative correction factor 10^3"},
        {0x7E, "future value"},
    };
    for (const auto &c : cases) {
        TCounterResult r = record(1);
        // The record starts with an empty remark, so the result is the bare text without a
        // separator.
        ApplyVife(r, uint8_t(c.code));
        EXPECT_EQ(r.Remark.toStdString(), c.remark) << hexCode(c.code);
    }
}

TEST(Vife, CodesThatAddNothing)
{
    const int codes[] = {0x00, 0x10, 0x1F, 0x3D, 0x3E, 0x3F, 0x44, 0x45, 0x4C, 0x4D, 0x7C};
    for (int code : codes) {
        TCounterResult r = record(1);
        r.ValueText = QStringLiteral("1000");
        // An existing remark would reveal an appended separator or empty text. The numeric
        // ValueText would reveal an unwanted correction, since the factor codes rescale it.
        r.Remark = QStringLiteral("before");
        ApplyVife(r, uint8_t(code));
        EXPECT_EQ(r.Remark, QStringLiteral("before")) << hexCode(code);
        EXPECT_EQ(r.ValueText, QStringLiteral("1000")) << hexCode(code);
    }
}

TEST(Vife, CorrectionFactorRescalesTheShownValue)
{
    struct Case { int code; const char *before; const char *after; };
    // The factor is applied to the text: 74h turns 3.412 into 0.03412, and 76h is 10^0 and changes
    // nothing. Text that is not a number, or is empty, has to pass through unchanged.
    const Case cases[] = {
        {0x70, "3412", "0.003412"}, {0x74, "3.412", "0.03412"}, {0x76, "3.412", "3.412"},
        {0x77, "3.412", "34.12"},   {0x7D, "3.412", "3412"},    {0x7D, "-2", "-2000"},
        {0x74, "No data", "No data"}, {0x70, "", ""},
        {0x78, "3.412", "3.412"},  // an additive constant changes nothing
    };
    for (const auto &c : cases) {
        TCounterResult r = record(3412);
        r.ValueText = QString::fromLatin1(c.before);
        ApplyVife(r, uint8_t(c.code));
        EXPECT_EQ(r.ValueText.toStdString(), c.after) << hexCode(c.code) << " " << c.before;
        // Value and the shown text part company after a correction factor, so code that needs the
        // corrected number cannot take it from Value.
        EXPECT_EQ(r.Value, 3412) << "the value itself is not corrected";
    }
}

TEST(Vife, RemarksAreJoined)
{
    // An energy VIF, then "positive contributions only" and a factor 10^-2.
    TCounterResult r = record(3412);
    // The primary VIF has to come first, because it writes the text 3412000 that the factor then
    // works on.
    ApplyPrimaryVif(r, 0x06, QByteArray());  // 3412 x 10^3 Wh
    ApplyVife(r, 0x3B);
    ApplyVife(r, 0x74);
    EXPECT_EQ(r.Remark,
              QStringLiteral("Accumulation only if positive contributions, Multiplicative correction factor 10^-2"));
    // 3412000 x 10^-2. The first VIFE adds a remark and leaves the number alone, and the second
    // does both.
    EXPECT_EQ(r.ValueText, QStringLiteral("34120"));
    EXPECT_EQ(r.Value, 3412000);
}

// ---------------------------------------------------------------------------
// Fixed-structure units

TEST(FixedUnit, NumberUnits)
{
    // The codes are decimal here. Within a unit each step is a power of ten: Wh starts at code 2
    // with 10^0, so code 5 turns 100 into 100000 and code 10 is 10^8. Joules continue at code 11
    // with 10^3, not 10^0. Codes 57 and 63 take the number over without a unit and set kind 1.
    const NumberCase cases[] = {
        {2, 7, 1, -1, "Wh", 7, 0},
        {5, 100, 1, -1, "Wh", 100000, 0},
        {10, 7, 1, -1, "Wh", 7e8, 0},
        {11, 7, 1, -1, "J", 7e3, 0},
        {19, 7, 1, -1, "J", 7e11, 0},
        {20, 7, 6, -1, "W", 7, 0},
        {28, 7, 6, -1, "W", 7e8, 0},
        {29, 7, 6, -1, "J/h", 7e3, 0},
        {37, 7, 6, -1, "J/h", 7e11, 0},
        {38, 7, 2, -1, "m3", 7e-6, 0},
        {44, 7, 2, -1, "m3", 7, 0},
        {46, 7, 2, -1, "m3", 700, 0},
        {47, 7, 7, -1, "m3/h", 7e-6, 0},
        {55, 7, 7, -1, "m3/h", 700, 0},
        {56, 12345, 22, -1, "C", 12.345, 0},
        {57, 12345, 15, -1, "", 12345, 1},
        {63, 12345, 0, -1, "", 12345, 1},
    };
    for (const auto &c : cases) {
        TCounterResult r = record(c.raw, 12);
        // The counter bytes are zero while the record holds a number, so a result other than 0
        // shows that these codes scale the decoded value and do not read the bytes.
        ApplyFixedUnit(r, uint8_t(c.code), hex("00 00 00 00"), false);
        // Failure messages give the code in hexadecimal: code 28 appears as "1CH".
        expectCase(r, c, "fixed unit");
    }
    EXPECT_EQ(QuantityText(22), QStringLiteral("Temperature"));
}

TEST(FixedUnit, ReservedCodesAssignNothing)
{
    // The gap between code 57 and code 63. The markers, the value included, must all survive.
    for (int u : {58, 59, 60, 61, 62}) {
        TCounterResult r = marked(5);
        ApplyFixedUnit(r, uint8_t(u), hex("05 00 00 00"), true);
        EXPECT_EQ(r.Quantity, 99) << u;
        EXPECT_EQ(r.UnitText, QStringLiteral("unit?")) << u;
        EXPECT_EQ(r.ValueText, QStringLiteral("text?")) << u;
        EXPECT_EQ(r.ValueKind, 9) << u;
        EXPECT_EQ(r.Value, 5) << u;
    }
}

TEST(FixedUnit, TimeOfDay)
{
    struct Case { const char *counter; double serial; };
    // The bytes are BCD with the seconds first, so 56 34 12 is 12:34:56. That is 45296 of 86400
    // seconds, and the time is stored as this fraction of a day, about 0.524.
    const Case cases[] = {
        {"56 34 12 00", (12 * 3600 + 34 * 60 + 56) / 86400.0},
        {"00 00 00 00", 0},
        {"59 59 23 00", (23 * 3600 + 59 * 60 + 59) / 86400.0},
    };
    for (const auto &c : cases) {
        TCounterResult r = record(0, 12);
        ApplyFixedUnit(r, 0, hex(c.counter), false);
        EXPECT_EQ(r.Quantity, 14) << c.counter;
        EXPECT_EQ(r.ValueKind, 3) << c.counter;
        EXPECT_NEAR(number(r.ValueText), c.serial, 1e-12) << c.counter;
        EXPECT_TRUE(r.ErrorText.isEmpty()) << c.counter;
    }
    // Each row puts one field just past its end: hour 24, minute 60, second 60. All digits are
    // valid BCD, so these become an error text.
    for (const char *bad : {"00 00 24 00", "00 60 12 00", "60 00 12 00"}) {
        TCounterResult r = record(0, 12);
        ApplyFixedUnit(r, 0, hex(bad), false);
        EXPECT_EQ(r.ValueText, QStringLiteral("MBus - invalid value")) << bad;
        EXPECT_EQ(r.ErrorText, QStringLiteral("MBus - invalid value")) << bad;
        EXPECT_EQ(r.ValueKind, 2) << bad;
    }
    TCounterResult r = record(0, 12);
    // A nibble above 9 is treated differently from a time out of range: the exception reaches the
    // caller and no error text is put in its place.
    EXPECT_THROW(ApplyFixedUnit(r, 0, hex("1A 00 12 00"), false), EMBusException) << "no BCD digit";
}

TEST(FixedUnit, Date)
{
    // The expected results depend on the day the test runs, because the conversion fills in the
    // current year and, if need be, the current month.
    const QDate today = QDate::currentDate();
    // Packs two decimal digits into one byte, tens in the high nibble: 31 becomes 3 x 16 + 1 = 49,
    // which is 31h. Hundreds are dropped.
    const auto bcd = [](int v) { return char(v % 10 + 16 * (v / 10 % 10)); };
    // Lays the counter out as day, month, year; the fourth byte stays 0.
    const auto counter = [&](int day, int month, int year) {
        QByteArray b(4, '\0');
        b[0] = bcd(day);
        b[1] = bcd(month);
        b[2] = bcd(year);
        return b;
    };
    const auto serial = [](const QDate &d) { return FloatToText(DateToSerial(d)); };

    // Two-digit years are this year; a month out of range is this month.
    TCounterResult r = record(0, 12);
    // Year 99 is passed on purpose: getting today's date back proves that the year byte has no
    // influence. Today itself does not count as a future date.
    ApplyFixedUnit(r, 1, counter(today.day(), today.month(), 99), false);
    EXPECT_EQ(r.Quantity, 14);
    EXPECT_EQ(r.ValueKind, 4);
    EXPECT_EQ(r.ValueText, serial(today));
    EXPECT_TRUE(r.ErrorText.isEmpty());

    r = record(0, 12);
    // Month 13 falls back to the current month. Day 1 cannot lie after today, so the step back by
    // a year does not interfere.
    ApplyFixedUnit(r, 1, counter(1, 13, 0), false);
    EXPECT_EQ(r.ValueText, serial(QDate(today.year(), today.month(), 1)));

    // A date after today is taken from the year before.
    const QDate tomorrow = today.addDays(1);
    // On 31 December tomorrow is 1 January, which read with this year's number is not in the
    // future, so nothing would step back. 29 February is left out because the year before a leap
    // year has no such day.
    if (tomorrow.year() == today.year() && !(tomorrow.month() == 2 && tomorrow.day() == 29)) {
        r = record(0, 12);
        ApplyFixedUnit(r, 1, counter(tomorrow.day(), tomorrow.month(), 0), false);
        EXPECT_EQ(r.ValueText, serial(QDate(today.year() - 1, tomorrow.month(), tomorrow.day())));
    }

    // A day out of 1..31 gives the error text and 31 December 1899 (day 1).
    for (int day : {0, 32}) {
        r = record(0, 12);
        ApplyFixedUnit(r, 1, counter(day, 1, 0), false);
        EXPECT_EQ(r.ErrorText, QStringLiteral("MBus - invalid value")) << day;
        EXPECT_EQ(r.ValueText, QStringLiteral("1")) << day;
        EXPECT_EQ(r.ValueKind, 4) << day;
    }

    // 31 February cannot be built.
    r = record(0, 12);
    // Day 31 passes the range check, but February has no such day. This failure goes further than
    // a day out of range: the text becomes the error message and the kind changes to 2.
    ApplyFixedUnit(r, 1, counter(31, 2, 0), false);
    EXPECT_EQ(r.ValueText, QStringLiteral("MBus - invalid value"));
    EXPECT_EQ(r.ErrorText, QStringLiteral("MBus - invalid value"));
    EXPECT_EQ(r.ValueKind, 2);
}

// ---------------------------------------------------------------------------
// Text lookups

TEST(Texts, EdgesAndUnknownIndices)
{
    // The lookups share one signature, taking an index and returning a reference to a string, so a
    // single table can drive them through function pointers.
    struct Case { const QString &(*lookup)(int); int index; const char *text; };
    // The rows cover table ends and the indices just outside them, including -1. An empty text is
    // not the same as an error: medium 16 is known but has no name, while medium 32 gives the
    // error text. FunctionText disregards the top bit, so 86h reads like 6. UnitSymbol answers an
    // index past its end with an empty string, not an error.
    const Case cases[] = {
        {QuantityText, 0, "Unknown medium"},
        {QuantityText, 1, "Energy"},
        {QuantityText, 9, "Flow Temperature"},
        {QuantityText, 14, "Time Point (date-time)"},
        {QuantityText, 15, "Units for H.C.A."},
        {QuantityText, 20, "Bus Address"},
        {QuantityText, 21, ""},
        {QuantityText, 22, "Temperature"},
        {QuantityText, 23, "Error : Unknown counter medium"},
        {QuantityText, -1, "Error : Unknown counter medium"},
        {ExtensionTextOf, 0, "Credit"},
        {ExtensionTextOf, 21, "Baudrate [Baud]"},
        {ExtensionTextOf, 32, "dimensinless / no VIF"},
        {ExtensionTextOf, 47, "Cumul. count max power"},
        {ExtensionTextOf, 48, "Reserved (not implemented in this software)"},
        {ExtensionTextOf, 52, "#times the meter was stopped"},
        {ExtensionTextOf, 53, "Reactive energy"},
        {ExtensionTextOf, 54, "Error : Unknown extension of VIF-Code"},
        {ExtensionTextOf, -1, "Error : Unknown extension of VIF-Code"},
        {FunctionText, 0, "Inst. Value"},
        {FunctionText, 3, "Error Value"},
        {FunctionText, 6, "Historic value"},
        {FunctionText, 7, "Error : Unknown value type"},
        {FunctionText, 0x80, "Inst. Value"},
        {FunctionText, 0x86, "Historic value"},
        {MediumText, 0, "Other"},
        {MediumText, 8, "Heat Cost Allocator."},
        {MediumText, 15, "Unknown medium"},
        {MediumText, 16, ""},
        {MediumText, 20, ""},
        {MediumText, 21, "Hot Water"},
        {MediumText, 26, "Heat cost allocator"},
        {MediumText, 31, "H.C.A Mode 2"},
        {MediumText, 32, "Error : Unknown medium"},
        {MediumText, 255, "Error : Unknown medium"},
        {MediumText, -1, "Error : Unknown medium"},
        {VifeText, 0, "per second"},
        {VifeText, 29, "Date/time of %s of %s %s limit exceed"},
        {VifeText, 36, "Slave to master error notification"},
        {VifeText, 39, "Overflow values"},
        {VifeText, 40, "Error : Unknown VIFE"},
        {VifeText, -1, "Error : Unknown VIFE"},
        {UnitSymbol, 0, ""},
        {UnitSymbol, 1, "Wh"},
        {UnitSymbol, 14, "kg/h"},
        {UnitSymbol, 27, "t"},
        {UnitSymbol, 28, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.lookup(c.index).toStdString(), c.text) << c.index;
}

TEST(Texts, FixedStructureMedia)
{
    // Position is the four-bit medium code of the fixed structure, value the index for MediumText.
    // The first eight agree; after that 8 maps to 26, the heat cost allocator, while 9 and 15 both
    // map to 15, the unknown medium.
    const int expected[16] = {0, 1, 2, 3, 4, 5, 6, 7, 26, 15, 27, 28, 29, 30, 31, 15};
    for (int m = 0; m < 16; ++m)
        EXPECT_EQ(FixedMediumCode(m), expected[m]) << m;
}

// ---------------------------------------------------------------------------
// Translation

namespace {

// A translator that marks every text of the tables' context.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // A null string means "no translation here", and Qt then falls back to the source text.
        // Lookups from other contexts therefore stay unmarked.
        if (qstrcmp(context, "un_mbus_vife") != 0)
            return {};
        const QString text = QString::fromUtf8(sourceText);
        // The template and the word put into it are translated separately, and the marker moves to
        // another place in the sentence. This catches code that fills in the word before
        // translating.
        if (text == QLatin1String("%s limit value"))
            return QStringLiteral("Grenzwert (%s)");
        if (text == QLatin1String("lower"))
            return QStringLiteral("unten");
        return QStringLiteral("<") + text + QStringLiteral(">");
    }
    // A QTranslator that has loaded no file counts as empty, and installTranslator returns false
    // for an empty one, which would stop the test at its assertion.
    bool isEmpty() const override { return false; }
};

}  // namespace

TEST(Texts, TranslatedAtLookupUnitsFixed)
{
    // QCoreApplication keeps references to argc and argv, so they are declared before the
    // application and outlive it.
    int argc = 1;
    char name[] = "test_vife";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));

    EXPECT_EQ(QuantityText(1), QStringLiteral("<Energy>"));
    // Kept as a reference, not a copy, so that the check at the end would notice if a later lookup
    // overwrote or freed the string.
    const QString &held = QuantityText(2);  // looked up before the language changes back
    EXPECT_EQ(MediumText(99), QStringLiteral("<Error : Unknown medium>"));
    EXPECT_EQ(FunctionText(5), QStringLiteral("<Current value>"));

    TCounterResult r = record(3412);
    ApplyPrimaryVif(r, 0x13, QByteArray());
    ApplyVife(r, 0x40);
    ApplyVife(r, 0x20);
    EXPECT_EQ(r.UnitText, QStringLiteral("m3")) << "unit symbols are not translated";
    // The template and "lower" were each translated and then combined. The comma that joins two
    // remarks is not part of any translated text and stays as it is.
    EXPECT_EQ(r.Remark, QStringLiteral("Grenzwert (unten), <per second>"));

    TCounterResult hex17 = record(5);
    ApplyFdExtension(hex17, 0x17, 4, QByteArray());
    EXPECT_EQ(hex17.ValueText, QStringLiteral("0x00000005")) << "the fixed format is not translated";

    // Later tests in the same process expect the English texts. Removing the translator also shows
    // that a lookup asks for the current language each time and does not keep the first answer.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(QuantityText(1), QStringLiteral("Energy"));
    EXPECT_EQ(held, QStringLiteral("<Volume>")) << "a text handed out keeps its language";
}

// Texts looked up on a thread that has ended stay readable, and threads that
// look up the same texts at once all get them whole.
TEST(Texts, SharedAcrossThreads)
{
    // Filled by a thread that has ended before the string is read. The copy must not depend on
    // storage that went away with that thread.
    QString fromEndedThread;
    std::thread([&] { fromEndedThread = FunctionText(1); }).join();
    EXPECT_EQ(fromEndedThread, QStringLiteral("Maximum Value"));

    // Each thread names every extension text; all must agree with this thread.
    constexpr int kTexts = 120;
    // Sized before the threads start and not resized afterwards, so the reference each thread
    // holds stays valid. Each thread writes to its own inner vector, which is why no lock is
    // needed here.
    std::vector<std::vector<QString>> seen(4);
    std::vector<std::thread> threads;
    for (auto &names : seen)
        threads.emplace_back([&names] {
            for (int i = 0; i < kTexts; ++i)
                names.push_back(ExtensionTextOf(i));
        });
    // All threads must have finished before their vectors are read below.
    for (auto &t : threads)
        t.join();
    // ASSERT stops at the first difference, so one broken text does not flood the output with
    // hundreds of failures.
    for (const auto &names : seen)
        for (int i = 0; i < kTexts; ++i)
            ASSERT_EQ(names[std::size_t(i)], ExtensionTextOf(i)) << i;
}
