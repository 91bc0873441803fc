// Record texts, the header and record dumps, and the JSON shapes.
#include "mbus/un_mbus.h"
#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_json.h"
#include "mbus/un_mbus_vife.h"
#include "test_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Checks how decoded telegrams become text: record values and names, header and record dumps, hex
// strings and the JSON document. The Display tests mostly fill records and headers by hand, while
// the Json tests on telegrams send frames through DecodeTelegram and TelegramsJson and parse the
// result. The expected texts depend on the process-wide default locale, which this object sets to
// C before the tests run. CLocaleScope has no destructor that restores anything, so a test that
// switches the locale must set C again itself.
const CLocaleScope cLocale;

// Fills just the quantity and the two texts; the other fields keep their defaults, and a test sets
// the ones it needs afterwards.
TCounterResult record(uint8_t quantity, const char *value, const char *unit = "")
{
    TCounterResult r;
    r.Quantity = quantity;
    r.ValueText = QString::fromLatin1(value);
    r.UnitText = QString::fromLatin1(unit);
    return r;
}

// Sends one frame through decoder and JSON writer and returns its telegram object. If the document
// does not parse, the result is an empty object, so the caller's checks fail too.
QJsonObject decodeJson(const QByteArray &frame)
{
    const QByteArray doc = TelegramsJson({DecodeTelegram(frame)});
    QJsonParseError error;
    const QJsonDocument d = QJsonDocument::fromJson(doc, &error);
    // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << doc.toStdString();
    return d.object()["telegrams"].toArray().at(0).toObject();
}

}  // namespace

TEST(Display, RecordValueText)
{
    TCounterResult r = record(2, "3.412", "m3");
    EXPECT_EQ(RecordValueText(r).Value, QStringLiteral("3.412"));
    EXPECT_EQ(RecordValueText(r).Unit, QStringLiteral("m3"));

    // An error shows in place of the value, without unit, whatever the kind.
    for (uint8_t kind : {0, 2, 4, 5}) {
        r.ValueKind = kind;
        r.ErrorText = QStringLiteral("MBus - invalid BCD (0A)");
        EXPECT_EQ(RecordValueText(r).Value, r.ErrorText);
        EXPECT_TRUE(RecordValueText(r).Unit.isEmpty());
    }

    struct Case { uint8_t kind; const char *serial; QString expected; };
    const QLocale c = QLocale::c();
    // In a Qt time format "t" stands for the time zone. Removing it can leave a blank at the end,
    // hence the trim.
    const QString longTime = c.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    // Date values are days since 1899-12-30 with the time as a fraction: 45657 is 2024-12-31,
    // 45657.5 is noon of that day, and 0.75 is 18:00.
    const Case cases[] = {
        {4, "45657", c.toString(QDate(2024, 12, 31), QLocale::ShortFormat)},
        {5, "45657", c.toString(QDate(2024, 12, 31), QLocale::ShortFormat)},  // midnight: no time part
        {5, "45657.5", c.toString(QDate(2024, 12, 31), QLocale::ShortFormat) + " " + c.toString(QTime(12, 0), longTime)},
        {3, "0.75", c.toString(QTime(18, 0), longTime)},
        {4, "0", c.toString(QDate(1899, 12, 30), QLocale::ShortFormat)},
    };
    for (const auto &cs : cases) {
        // The unit "s" is there to be dropped: a date or time must come back without it.
        TCounterResult d = record(14, cs.serial, "s");
        d.ValueKind = cs.kind;
        EXPECT_EQ(RecordValueText(d).Value, cs.expected) << cs.serial;
        EXPECT_TRUE(RecordValueText(d).Unit.isEmpty());
    }
    // Guards the expectation itself: longTime also builds the expected texts, so a zone name left
    // in it would otherwise go unnoticed.
    EXPECT_FALSE(c.toString(QTime(12, 0), longTime).contains(QLatin1String("UTC")));
}

// The record texts write dates and times from the locale's formats taken
// apart once; they must read exactly as Qt writes them.
TEST(Display, DatesAndTimesReadAsTheLocaleWritesThem)
{
    const QLocale::Language languages[] = {QLocale::C, QLocale::English, QLocale::German, QLocale::French,
                                           QLocale::Japanese, QLocale::Arabic, QLocale::Korean, QLocale::Finnish};
    // 1899-12-30 is day zero of the serial count and the year 100 lies far below it, so negative
    // serials are covered too.
    const QDate dates[] = {QDate(2024, 12, 31), QDate(2001, 1, 5), QDate(1899, 12, 30), QDate(100, 2, 28)};
    // Midnight is left out on purpose: a value at midnight shows no time part, while the expected
    // text below always has one.
    const QTime times[] = {QTime(0, 0, 1), QTime(9, 5, 7), QTime(12, 30, 0), QTime(23, 59, 59)};
    for (const auto language : languages) {
        const QLocale locale(language);
        // RecordValueText takes the locale from the default, the expectation from the object. The
        // switch must come before FloatToText, so that the serial is written and read under the
        // same locale.
        CLocaleScope::UseLocale(locale);
        const QString longTime = locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
        for (const QDate &date : dates) {
            for (const QTime &time : times) {
                TCounterResult r;
                r.ValueKind = 5;
                r.ValueText = FloatToText(DateTimeToSerial(QDateTime(date, time)));
                EXPECT_EQ(RecordValueText(r).Value,
                          locale.toString(date, QLocale::ShortFormat) + " " + locale.toString(time, longTime))
                    << locale.name().toStdString() << " " << date.toString(Qt::ISODate).toStdString();
            }
        }
    }
    // The default locale outlives the test. The checks above are non-fatal, so this line is
    // reached even after a mismatch.
    CLocaleScope::UseLocale(QLocale::c());
}

TEST(Display, RecordNameAndFind)
{
    // With quantity 21 the name comes from ExtensionText, here entry 17, and not from the
    // quantity's own text.
    TCounterResult ext = record(21, "5");
    ext.ExtensionText = 17;
    EXPECT_EQ(RecordName(ext), ExtensionTextOf(17));
    EXPECT_EQ(RecordName(record(2, "1")), QuantityText(2));

    // The third argument of FindRecordValue counts matches from one, not list positions: the
    // second match for quantity 2 is the third entry, as the Wh record between does not count.
    const TCounterList list = {record(2, "1", "m3"), record(1, "7", "Wh"), record(2, "2", "m3"), record(2, "3", "")};
    const QString volume = QuantityText(2);
    EXPECT_EQ(FindRecordValue(list, volume, 1), QStringLiteral("1 m3"));
    EXPECT_EQ(FindRecordValue(list, volume, 2), QStringLiteral("2 m3"));
    // Without a unit the value stands alone, with no blank after it.
    EXPECT_EQ(FindRecordValue(list, volume, 3), QStringLiteral("3"));
    EXPECT_EQ(FindRecordValue(list, volume, 4), QString());
    EXPECT_EQ(FindRecordValue(list, QStringLiteral("Nothing"), 1), QString());
}

TEST(Display, HeaderDump)
{
    TTelegramHeader h;
    // Shorter than eight hex digits, to show that the dump pads the number to 00012345.
    h.Id = 0x12345;
    h.Manufacturer = 0x0477;
    h.ManufacturerText = QStringLiteral("ACW");
    h.Version = 0x0E;
    h.Medium = 7;
    h.Status = 0x27;
    const QStringList variable = HeaderDumpLines(h, TDataStructure::Variable, 5);
    const QStringList expected = {
        "Meter ID:                00012345",
        "Primary m-bus address:   05 hex = 5",
        "Manufacturer:            0477 hex = ACW",
        "Generation:              0E hex",
        "Measured Medium:         07 hex = " + MediumText(7),
        "Status:                  27 hex",
    };
    EXPECT_EQ(variable, expected);
    // The fixed structure drops the manufacturer, generation and medium lines.
    EXPECT_EQ(HeaderDumpLines(h, TDataStructure::Fixed, 5),
              QStringList({expected[0], expected[1], expected[5]}));
    // 254 is the M-Bus address to which whatever slave is connected replies, so it says nothing
    // about the meter and its line is left out.
    EXPECT_EQ(HeaderDumpLines(h, TDataStructure::Fixed, 254), QStringList({expected[0], expected[5]}));
    EXPECT_EQ(HeaderDumpLines(h, TDataStructure::Variable, 254).size(), 5);
}

TEST(Display, RecordDump)
{
    TCounterResult r = record(1, "12345", "Wh");
    r.DIB = hex("04");
    r.VIB = hex("06");
    r.DataField = 4;
    TCounterResult s = r;
    s.DIB = hex("C4 0F");
    // Set by hand and not decoded from the DIB: C4 0F would give storage number 31 (1 from the
    // DIF, 15 * 2 from the DIFE), yet the dump must print the 123 of the field.
    s.StorageNumber = 123;
    s.Tariff = 5;
    s.SubUnit = 12;
    s.Remark = QStringLiteral("per hour");
    const QStringList lines = RecordDumpLines({r, s}, TDataStructure::Variable);
    // One heading and two lines for each of the two records. Fatal, since the lines are indexed
    // below.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Counters: "));
    const QString fn = FunctionText(0).leftJustified(25);
    EXPECT_EQ(lines[1], "001:DIB = 04       INT-32     " + fn +
                            "VIB = 06                 Device #: 00   Tariff #: 00   Storage #: 00  ");
    EXPECT_EQ(lines[2], "  " + QuantityText(1) + " = 12345 [Wh]");
    EXPECT_EQ(lines[3], "002:DIB = C40F     INT-32     " + fn +
                            "VIB = 06                 Device #: 12   Tariff #: 05   Storage #: 123 ");
    EXPECT_EQ(lines[4], "  " + QuantityText(1) + " = 12345 [Wh] (per hour)");

    // Only the records a later telegram appended, without the heading, numbered on.
    const QStringList later = RecordDumpLines({r, s}, TDataStructure::Variable, 1, TDumpHeading::Without);
    ASSERT_EQ(later.size(), 2);
    EXPECT_TRUE(later[0].startsWith(QLatin1String("002:DIB = C40F")));

    TCounterResult f = record(2, "1", "m3");
    f.DataField = 12;
    f.FunctionField = 5;
    f.Medium = 7;
    // A fixed record has no DIB or VIB to show; its first line gives data type, function and
    // medium instead.
    EXPECT_EQ(RecordDumpLines({f}, TDataStructure::Fixed, 0, TDumpHeading::Without).at(0),
              "001:BCD-8      " + FunctionText(5).leftJustified(25) + "Measured Medium: " + MediumText(7));
}

TEST(Display, Hex)
{
    EXPECT_EQ(BytesToHex(hex("04 13 AB")), QStringLiteral("0413AB"));
    struct Case { const char *text; bool ok; const char *bytes; };
    // Blanks and tabs may stand between whole bytes but not inside one, so "6 8" fails. An odd
    // digit count and a 0x prefix fail too, while empty text is valid and gives no bytes.
    const Case cases[] = {
        {"68 03 03 68", true, "68030368"}, {"68030368", true, "68030368"}, {" 6803\t03 68 ", true, "68030368"},
        {"6 8", false, ""}, {"680", false, ""}, {"68 0G", false, ""}, {"0x68", false, ""}, {"", true, ""},
    };
    for (const auto &c : cases) {
        QByteArray bytes;
        EXPECT_EQ(HexToBytes(QString::fromLatin1(c.text), bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, hex(c.bytes)) << c.text;
        }
    }
}

TEST(Json, TelegramShape)
{
    // Multi-byte values come low byte first: 78 56 34 12 is the ID 12345678. The records are 39 30
    // 00 00 = 0x3039 = 12345 litres, the date 1F 3C, the text 43 42 41 stored backwards, and a BCD
    // value with the invalid digit A. The closing 3F is an unknown DIF.
    const QByteArray user = hex("78 56 34 12 24 40 01 07 55 00 00 00 04 13 39 30 00 00 02 6C 1F 3C 0D 78 03 43 42 41 0A 13 1A 00 3F");
    const QJsonObject t = decodeJson(BuildLongFrame(0x08, 0x05, 0x72, user));
    EXPECT_EQ(t["address"].toInt(), 5);
    EXPECT_EQ(t["ci"].toInt(), 0x72);
    EXPECT_FALSE(t["fixed"].toBool());
    EXPECT_FALSE(t["mode2"].toBool());
    EXPECT_FALSE(t["more_records_follow"].toBool());
    // 0x3F is 63. The error ends the decoding, but the four records read before it stay in the
    // result.
    EXPECT_EQ(t["error"].toString(), QStringLiteral("Mbus frame error : Feature is not currently supported. (Unknown DIF - 63)"));
    const QJsonObject h = t["header"].toObject();
    EXPECT_EQ(h["id"].toString(), QStringLiteral("12345678"));
    EXPECT_EQ(h["manufacturer"].toString(), QStringLiteral("PAD"));
    // The code packs three letters in five bits each, A being 1: 0x4024 is 16, 1, 4 and so PAD.
    EXPECT_EQ(h["manufacturer_code"].toInt(), 0x4024);
    EXPECT_EQ(h["version"].toInt(), 1);
    EXPECT_EQ(h["medium"].toInt(), 7);
    EXPECT_EQ(h["medium_text"].toString(), MediumText(7));
    EXPECT_EQ(h["status"].toInt(), 0);

    const QJsonArray records = t["records"].toArray();
    ASSERT_EQ(records.size(), 4);
    const QJsonObject volume = records[0].toObject();
    EXPECT_EQ(volume["index"].toInt(), 0);
    EXPECT_EQ(volume["dib"].toString(), QStringLiteral("04"));
    EXPECT_EQ(volume["vib"].toString(), QStringLiteral("13"));
    EXPECT_EQ(volume["data_type"].toString(), QStringLiteral("INT-32"));
    EXPECT_EQ(volume["function"].toString(), FunctionText(0));
    EXPECT_EQ(volume["name"].toString(), QuantityText(2));
    EXPECT_EQ(volume["quantity"].toInt(), 2);
    EXPECT_EQ(volume["value_kind"].toInt(), 0);
    EXPECT_DOUBLE_EQ(volume["value"].toDouble(), 12.345);
    // The number as sent, before the VIF 13 scales it by 0.001 to 12.345.
    EXPECT_EQ(volume["raw_value"].toDouble(), 12345);
    EXPECT_EQ(volume["value_text"].toString(), QStringLiteral("12.345"));
    EXPECT_EQ(volume["unit"].toString(), QStringLiteral("m3"));
    EXPECT_EQ(volume["error"].toString(), QString());
    for (const char *key : {"function_field", "storage_number", "tariff", "subunit", "remark"})
        EXPECT_TRUE(volume.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(volume.contains(QLatin1String("iso")));

    const QJsonObject date = records[1].toObject();
    EXPECT_EQ(date["value_kind"].toInt(), 4);
    EXPECT_EQ(date["value"].toDouble(), 45657);
    EXPECT_EQ(date["iso"].toString(), QStringLiteral("2024-12-31"));

    const QJsonObject text = records[2].toObject();
    // isNull is false for a missing key, so the key must be present and hold null.
    EXPECT_TRUE(text["value"].isNull());
    EXPECT_TRUE(text["raw_value"].isNull());
    EXPECT_EQ(text["value_text"].toString(), QStringLiteral("ABC"));

    const QJsonObject bad = records[3].toObject();
    EXPECT_EQ(bad["error"].toString(), QStringLiteral("MBus - invalid BCD (0A)"));
    EXPECT_EQ(bad["value_text"].toString(), QStringLiteral("MBus - invalid BCD (0A)"));
}

TEST(Json, NumbersIgnoreTheLocaleAndTextsAreEscaped)
{
    CLocaleScope::UseLocale(QLocale(QLocale::German));
    // The text bytes 0A 22 5C 41 are stored backwards and read as A, backslash, quote, line feed:
    // three of the four need escaping in JSON.
    const QByteArray user = hex("78 56 34 12 24 40 01 07 55 00 00 00 04 13 39 30 00 00 0D FD 0C 04 0A 22 5C 41");
    const QByteArray doc = TelegramsJson({DecodeTelegram(BuildLongFrame(0x08, 0x05, 0x72, user))});
    // Back to C before the first check; the document is already written by then.
    CLocaleScope::UseLocale(QLocale::c());
    // Searched in the raw bytes: the number keeps its point even under the German locale, while
    // value_text follows the locale with a comma.
    EXPECT_TRUE(doc.contains("\"value\":12.345,")) << doc.toStdString();
    EXPECT_TRUE(doc.contains("\"value_text\":\"12,345\"")) << doc.toStdString();
    const QJsonObject t = QJsonDocument::fromJson(doc).object()["telegrams"].toArray().at(0).toObject();
    EXPECT_EQ(t["records"].toArray().at(1).toObject()["value_text"].toString(), QStringLiteral("A\\\"\n"));
}

// Numbers are written as the standard library's shortest form writes them;
// whole numbers take a faster path that must give the same text.
TEST(Json, NumbersAreTheShortestForm)
{
    auto json = [](double v) {
        std::string out = "x";  // written after what is there
        AppendJsonNumber(out, v);
        return out.substr(1);
    };
    auto library = [](double v) {
        char buf[64];
        // to_chars writes no terminating zero, so the string ends at the returned pointer.
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    // Covers the sign of zero, the neighbours 2^53 - 1 and 2^53, and round numbers for which the
    // exponent form is shorter: 100000 becomes 1e+05, while 123456 stays as it is.
    const double cases[] = {0, -0.0, 1, -1, 7, 10, 100000, 123456, 1e15, 1234500000000000, -1e15, 9007199254740991,
                            9007199254740992, 1e300, 0.1, -2.5, 1.5e-7, 12.345};
    for (const double v : cases)
        EXPECT_EQ(json(v), library(v)) << v;
    // A fixed seed and unsigned arithmetic that wraps at 2^64 give the same numbers in each run.
    uint64_t seed = 99;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The top four bits give 0 to 15, so 1 to 16 digits; bits 4 to 6 add up to seven zeros,
        // and the lowest bit gives the sign.
        const int digits = 1 + int(seed >> 60);
        double v = double((seed >> 8) % uint64_t(std::pow(10.0, digits)));
        v *= std::pow(10.0, int((seed >> 4) & 7));  // trailing zeros
        if (seed & 1)
            v = -v;
        // Below 2^53 each whole number has an exact double; larger products are skipped.
        if (std::fabs(v) < 9007199254740992.0) {
            ASSERT_EQ(json(v), library(v)) << v;
        }
    }
    // JSON has no NaN.
    EXPECT_EQ(json(NAN), "null");
}

TEST(Json, BrokenFrame)
{
    // The bytes 08 01 72 08 add up to 83, but the frame carries 00 as its checksum. Address and
    // header are then null instead of guessed.
    const QJsonObject t = decodeJson(hex("68 04 04 68 08 01 72 08 00 16"));
    EXPECT_TRUE(t["address"].isNull());
    EXPECT_TRUE(t["header"].isNull());
    EXPECT_TRUE(t["records"].toArray().isEmpty());
    EXPECT_EQ(t["error"].toString(), QStringLiteral("Mbus frame error : Checksum error."));
    // A frame that passes the check but is too short for a header.
    const QJsonObject s = decodeJson(hex("68 04 04 68 08 01 70 08 81 16"));
    // Here 08 + 01 + 70 + 08 is 81 as sent, so the address is reported although the decoding fails
    // afterwards.
    EXPECT_EQ(s["address"].toInt(), 1);
    EXPECT_TRUE(s["header"].isNull());
    EXPECT_EQ(s["error"].toString(), QStringLiteral("Mbus frame error : Invalid long frame."));
}
