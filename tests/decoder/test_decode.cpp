// The telegram decoder: frames to records, with both failure levels.
#include "mbus/un_mbus.h"
#include "mbus/un_mbus_decode.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

const CLocaleScope cLocale;

// Header of a variable data structure: ID 12345678, manufacturer 4024h (PAD),
// version 1, medium 7, access 55h, status 00, signature 0000.
constexpr const char *kHeader = "78 56 34 12 24 40 01 07 55 00 00 00";

QByteArray variableFrame(const char *records, uint8_t ci = 0x72)
{
    return BuildLongFrame(0x08, 0x02, ci, hex(kHeader) + hex(records));
}

TDecodedTelegram decodeRecords(const char *records, uint8_t ci = 0x72)
{
    return DecodeTelegram(variableFrame(records, ci));
}

}  // namespace

TEST(Decode, RspUdSplitsTheFrame)
{
    const TRspUd r = DecodeRspUd(BuildLongFrame(0x08, 0x05, 0x76, hex("01 02 03")));
    EXPECT_EQ(r.Address, 5);
    EXPECT_EQ(r.CI, 0x76);
    EXPECT_TRUE(r.Mode2);
    EXPECT_FALSE(r.FixedStructure);
    EXPECT_EQ(r.UserData, hex("01 02 03"));
    EXPECT_TRUE(DecodeRspUd(BuildLongFrame(0x08, 0x05, 0x73, {})).FixedStructure);
    EXPECT_EQ(errorOf([] { DecodeRspUd(hex("68 04 04 68 08 01 72 08 84 16")); }), "Mbus frame error : Checksum error.");
}

TEST(Decode, HeaderOnly)
{
    const auto t = decodeRecords("");
    ASSERT_TRUE(t.Error.isEmpty()) << t.Error.toStdString();
    EXPECT_TRUE(t.Records.isEmpty());
    EXPECT_FALSE(t.MoreRecordsFollow);
    EXPECT_EQ(t.Header.Id, 0x12345678u);
    EXPECT_EQ(t.Header.Manufacturer, 0x4024);
    EXPECT_EQ(t.Header.ManufacturerText, QStringLiteral("PAD"));
    EXPECT_EQ(t.Header.Version, 1);
    EXPECT_EQ(t.Header.Medium, 7);
    EXPECT_EQ(t.Header.Status, 0);
}

TEST(Decode, ShortUserDataEndsTheTelegram)
{
    TTelegramHeader h;
    TCounterList list;
    EXPECT_EQ(errorOf([&] { DecodeVariableData(hex("78 56 34 12 24 40 01 07 55 00 00"), TByteOrder::LsbFirst, h, list); }),
              "Mbus frame error : Invalid long frame.");
}

// Fields taken from the DIB and the data field, which do not depend on the VIF tables.
TEST(Decode, RecordFields)
{
    struct Case {
        const char *records;
        const char *dib;
        const char *vib;
        int dataField, function;
        qint64 storage;
        int tariff, subUnit;
        double raw;
    };
    const Case cases[] = {
        {"04 13 39 30 00 00", "04", "13", 4, 0, 0, 0, 0, 12345},
        {"01 13 FF", "01", "13", 1, 0, 0, 0, 0, -1},
        {"02 13 00 80", "02", "13", 2, 0, 0, 0, 0, -32768},
        {"03 13 15 31 00", "03", "13", 3, 0, 0, 0, 0, 0x3115},
        {"06 13 01 00 00 00 00 80", "06", "13", 6, 0, 0, 0, 0, -140737488355327.0},
        {"07 13 FE FF FF FF FF FF FF FF", "07", "13", 7, 0, 0, 0, 0, -2},
        {"0C 13 78 56 34 12", "0C", "13", 12, 0, 0, 0, 0, 12345678},
        {"0E 13 01 00 00 00 00 01", "0E", "13", 14, 0, 0, 0, 0, 10000000001.0},
        {"05 13 00 00 C0 3F", "05", "13", 5, 0, 0, 0, 0, 1.5},
        {"1A 13 34 12", "1A", "13", 10, 1, 0, 0, 0, 1234},
        {"2B 13 00 00 00", "2B", "13", 11, 2, 0, 0, 0, 0},
        {"32 13 01 00", "32", "13", 2, 3, 0, 0, 0, 1},
        {"42 6C 1F 3C", "42", "6C", 2, 0, 1, 0, 0, 0x3C1F},
        {"DA 02 3B 13 01", "DA02", "3B", 10, 1, 5, 0, 0, 113},
        {"8B 60 04 37 18 02", "8B60", "04", 11, 0, 0, 2, 1, 21837},
        // Storage number bits 1 + 4k of every DIFE, tariff 2k, subunit k.
        {"C4 8F 8F 8F 8F 8F 8F 8F 8F 8F 0F 13 01 00 00 00", "C48F8F8F8F8F8F8F8F8F0F", "13", 4, 0,
         (int64_t(1) << 41) - 1, 0, 0, 1},
        {"84 DF 7F 13 01 00 00 00", "84DF7F", "13", 4, 0, (0xF << 1) | (0xF << 5), 1 | (3 << 2), 3, 1},
    };
    for (const auto &c : cases) {
        const auto t = decodeRecords(c.records);
        ASSERT_TRUE(t.Error.isEmpty()) << c.records << ": " << t.Error.toStdString();
        ASSERT_EQ(t.Records.size(), 1) << c.records;
        const TCounterResult &r = t.Records.first();
        EXPECT_EQ(r.DIB, hex(c.dib)) << c.records;
        EXPECT_EQ(r.VIB, hex(c.vib)) << c.records;
        EXPECT_EQ(r.DataField, c.dataField) << c.records;
        EXPECT_EQ(r.FunctionField, c.function) << c.records;
        EXPECT_EQ(r.StorageNumber, c.storage) << c.records;
        EXPECT_EQ(r.Tariff, c.tariff) << c.records;
        EXPECT_EQ(r.SubUnit, c.subUnit) << c.records;
        EXPECT_EQ(r.RawValue, c.raw) << c.records;
        EXPECT_EQ(r.Medium, 7) << c.records;
        EXPECT_TRUE(r.ErrorText.isEmpty()) << c.records << ": " << r.ErrorText.toStdString();
    }
}

TEST(Decode, VariableLengthFields)
{
    struct Case { const char *records; double raw; const char *text; const char *error; };
    const Case cases[] = {
        {"0D 13 03 43 42 41", NAN, "ABC", ""},
        {"0D 13 C2 34 12", 1234, nullptr, ""},
        {"0D 13 D2 34 12", -1234, nullptr, ""},
        {"0D 13 E2 FE FF", -2, nullptr, ""},
        {"0D 13 00", NAN, "", ""},
        {"0D 13 F8 00 00 00 00 00 00 F0 3F", NAN, nullptr,
         "Mbus frame error : Feature is not currently supported. (Long real numbers)"},
        {"0D 13 F4 00 00 80 3F", NAN, nullptr, "Mbus frame error : Feature is not currently supported."},
        {"0D 13 C2 3A 12", NAN, nullptr, "MBus - invalid BCD (0A)"},
    };
    for (const auto &c : cases) {
        const auto t = decodeRecords(c.records);
        ASSERT_TRUE(t.Error.isEmpty()) << c.records << ": " << t.Error.toStdString();
        ASSERT_EQ(t.Records.size(), 1) << c.records;
        const TCounterResult &r = t.Records.first();
        if (std::isnan(c.raw)) {
            EXPECT_TRUE(std::isnan(r.RawValue)) << c.records;
            EXPECT_EQ(r.ValueKind, 2) << c.records;
        } else {
            EXPECT_EQ(r.RawValue, c.raw) << c.records;
        }
        if (c.text) {
            EXPECT_EQ(r.ValueText.toStdString(), c.text) << c.records;
        }
        EXPECT_EQ(r.ErrorText.toStdString(), c.error) << c.records;
    }
    // The record after a variable-length field starts right behind its payload.
    const auto t = decodeRecords("0D 13 03 43 42 41 01 13 07");
    ASSERT_EQ(t.Records.size(), 2);
    EXPECT_EQ(t.Records[1].RawValue, 7);
}

TEST(Decode, NoDataIgnoresTheVif)
{
    // VIF 6Fh would fail; with data field 0 it is never looked at.
    const auto t = decodeRecords("00 6F 00 13");
    ASSERT_EQ(t.Records.size(), 2);
    EXPECT_EQ(t.Records[0].ValueText, QStringLiteral("No data"));
    EXPECT_EQ(t.Records[0].ValueKind, 2);
    EXPECT_TRUE(t.Records[0].ErrorText.isEmpty());
    EXPECT_TRUE(std::isnan(t.Records[0].RawValue));
}

TEST(Decode, RecordFailuresStayInTheirRecord)
{
    struct Case { const char *records; int count; int failed; const char *error; const char *valueText; };
    const Case cases[] = {
        // Invalid BCD: the number fails, the raw bytes become the value text.
        {"0A 13 1A 00 01 13 05", 2, 0, "MBus - invalid BCD (0A)", "1A00"},
        // Selection for readout consumes no data byte: 01 13 05 is the next record.
        {"08 13 01 13 05", 2, 0, "Mbus frame error : Feature is not currently supported.\r\n(Selection for readout)", ""},
        // A VIB of 12 bytes fails its record only; decoding goes on behind the 11 bytes
        // taken (FF 01 is then a skipped special DIF, 00 00 00 00 two empty records).
        {"04 93 FF FF FF FF FF FF FF FF FF FF 01 00 00 00 00", 3, 0, "Mbus frame error : Invalid long frame.", ""},
        // A field that needs bytes when none remain.
        {"01 13 05 04 13", 2, 1, "Mbus frame error : Invalid long frame.", ""},
        // The data end inside the VIB.
        {"04 93", 1, 0, "Mbus frame error : Invalid long frame.", ""},
        // A plain-text unit longer than the data (the fillers behind it are skipped).
        {"02 FC 05 2F 2F", 1, 0, "Mbus frame error : Invalid long frame.", ""},
        // VIF FBh without its extension byte.
        {"01 7B 05", 1, 0, "Mbus frame error : Invalid long frame.", ""},
    };
    for (const auto &c : cases) {
        const auto t = decodeRecords(c.records);
        ASSERT_TRUE(t.Error.isEmpty()) << c.records << ": " << t.Error.toStdString();
        ASSERT_EQ(t.Records.size(), c.count) << c.records;
        const TCounterResult &r = t.Records.at(c.failed);
        EXPECT_EQ(r.ErrorText.toStdString(), c.error) << c.records;
        if (*c.valueText) {
            EXPECT_EQ(r.ValueText.toLatin1(), hex(c.valueText)) << c.records;
        }
        for (qsizetype i = 0; i < t.Records.size(); ++i) {
            if (i != c.failed) {
                EXPECT_TRUE(t.Records[i].ErrorText.isEmpty()) << c.records;
            }
        }
    }
    // A field cut short keeps what remains.
    const auto t = decodeRecords("04 13 01 02");
    ASSERT_EQ(t.Records.size(), 1);
    EXPECT_EQ(t.Records[0].RawValue, 0x0201);
}

TEST(Decode, SpecialFunctions)
{
    struct Case { const char *records; int count; bool more; const char *error; };
    const Case cases[] = {
        {"01 13 05 1F 01 13 05", 1, true, ""},
        {"01 13 05 0F 01 13 05 3F", 1, false, ""},
        {"2F 2F 01 13 05 2F 01 13 06 2F", 2, false, ""},
        {"8F 00 01 13 05", 1, false, ""},     // skipped with its DIFE
        {"01 13 05 3F 01 13 05", 1, false,
         "Mbus frame error : Feature is not currently supported. (Unknown DIF - 63)"},
        {"6F", 0, false, "Mbus frame error : Feature is not currently supported. (Unknown DIF - 111)"},
        {"01 13 05 7F", 1, false,
         "Mbus frame error : Feature is not currently supported. (Global readout request - 127)"},
        // A DIB of 12 bytes, or one that runs past the end, ends the telegram.
        {"01 13 05 84 80 80 80 80 80 80 80 80 80 80 00 13 00 00 00 00", 1, false, "Mbus frame error : Invalid long frame."},
        {"01 13 05 84 80", 1, false, "Mbus frame error : Invalid long frame."},
    };
    for (const auto &c : cases) {
        const auto t = decodeRecords(c.records);
        EXPECT_EQ(t.Error.toStdString(), c.error) << c.records;
        EXPECT_EQ(t.Records.size(), c.count) << c.records;
        EXPECT_EQ(t.MoreRecordsFollow, c.more) << c.records;
        EXPECT_TRUE(t.HeaderValid);
    }
    // The list keeps the records of earlier telegrams and of this one up to the failure.
    TTelegramHeader h;
    TCounterList list(3);
    EXPECT_NE(errorOf([&] { DecodeVariableData(hex(kHeader) + hex("01 13 05 3F"), TByteOrder::LsbFirst, h, list); }),
              "no error");
    EXPECT_EQ(list.size(), 4);
}

TEST(Decode, Mode2ReversesMultiByteFields)
{
    const QByteArray user = hex("12 34 56 78 40 24 01 07 55 00 00 00 02 13 01 02 0C 13 12 34 56 78");
    const auto t = DecodeTelegram(BuildLongFrame(0x08, 0x02, 0x76, user));
    ASSERT_TRUE(t.Error.isEmpty()) << t.Error.toStdString();
    EXPECT_EQ(t.Header.Id, 0x12345678u);
    EXPECT_EQ(t.Header.Manufacturer, 0x4024);
    ASSERT_EQ(t.Records.size(), 2);
    EXPECT_EQ(t.Records[0].RawValue, 258);
    EXPECT_EQ(t.Records[1].RawValue, 12345678);
}

TEST(Decode, PlainTextUnit)
{
    // VIF FCh: the unit "%RH" sent last character first, then VIFE 74h; the
    // characters are not part of the VIB.
    const auto t = decodeRecords("02 FC 03 48 52 25 74 22 15");
    ASSERT_EQ(t.Records.size(), 1);
    EXPECT_EQ(t.Records[0].VIB, hex("FC 74"));
    EXPECT_EQ(t.Records[0].UnitText, QStringLiteral("%RH"));
    EXPECT_EQ(t.Records[0].RawValue, 0x1522);
}

// Only the VIF announces a plain-text unit: a VIFE 7Ch/FCh is an extension
// code like any other, and the records behind it decode.
TEST(Decode, VifeSevenCIsNoPlainTextUnit)
{
    struct Case {
        const char *records;
        const char *vib;
        int quantity, extension;
        const char *valueText, *unit;
    };
    const Case cases[] = {
        // FDh extension 7Ch: reserved, named by its extension text.
        {"02 FD 7C 34 12 01 13 05", "FD 7C", 21, 48, "", ""},
        // ... with the extension bit set and a combinable VIFE behind it.
        {"02 FD FC 00 34 12 01 13 05", "FD FC 00", 21, 48, "", ""},
        // A combinable VIFE 7Ch after a volume: adds nothing.
        {"02 93 7C 05 00 01 13 05", "93 7C", 2, 0, "0.005", "m3"},
        // A VIFE FCh after a plain-text VIF is no second unit.
        {"02 FC 03 48 52 25 FC 01 05 00 01 13 05", "FC FC 01", 0, 0, "5", "%RH"},
    };
    for (const auto &c : cases) {
        const auto t = decodeRecords(c.records);
        ASSERT_TRUE(t.Error.isEmpty()) << c.records << ": " << t.Error.toStdString();
        ASSERT_EQ(t.Records.size(), 2) << c.records;
        const TCounterResult &r = t.Records[0];
        EXPECT_EQ(r.VIB, hex(c.vib)) << c.records;
        EXPECT_TRUE(r.ErrorText.isEmpty()) << c.records << ": " << r.ErrorText.toStdString();
        EXPECT_EQ(r.Quantity, c.quantity) << c.records;
        EXPECT_EQ(r.ExtensionText, c.extension) << c.records;
        if (*c.valueText) {
            EXPECT_EQ(r.ValueText.toStdString(), c.valueText) << c.records;
        }
        EXPECT_EQ(r.UnitText.toStdString(), c.unit) << c.records;
        EXPECT_TRUE(r.Remark.isEmpty()) << c.records;
        // The record behind it: volume 0.005 m3.
        const TCounterResult &next = t.Records[1];
        EXPECT_TRUE(next.ErrorText.isEmpty()) << c.records;
        EXPECT_EQ(next.VIB, hex("13")) << c.records;
        EXPECT_EQ(next.ValueText, QStringLiteral("0.005")) << c.records;
        EXPECT_EQ(next.UnitText, QStringLiteral("m3")) << c.records;
    }
}

// Fixed-length BCD fields (codes 9 to 12 and 14) carry negative numbers with
// Fh as the top digit; anywhere else Fh is refused as before.
TEST(Decode, NegativeBcd)
{
    struct Case { const char *records; uint8_t ci; double raw; const char *valueText; const char *error; };
    const Case cases[] = {
        {"09 61 F5", 0x72, -5, "-0.05", ""},  // temperature difference, 10^-2 K
        {"0A 61 18 F0", 0x72, -18, "-0.18", ""},
        {"0A 61 F0 18", 0x76, -18, "-0.18", ""},  // mode 2: most significant byte first
        {"0B 13 56 34 F2", 0x72, -23456, "-23.456", ""},
        {"0C 13 78 56 34 F2", 0x72, -2345678, "-2345.678", ""},
        {"0E 13 90 78 56 34 12 F0", 0x72, -1234567890, "-1234567.89", ""},
        {"0A 13 F0 00", 0x72, NAN, "", "MBus - invalid BCD (0F)"},  // Fh in a lower digit
        {"0A 13 00 0F", 0x72, NAN, "", "MBus - invalid BCD (0F)"},
        {"0A 13 00 A0", 0x72, NAN, "", "MBus - invalid BCD (0A)"},  // Ah to Eh are no sign
        {"0A 13 00 E0", 0x72, NAN, "", "MBus - invalid BCD (0E)"},
        {"0D 13 C2 34 F2", 0x72, NAN, "", "MBus - invalid BCD (0F)"},  // variable length: the LVAR gives the sign
    };
    for (const auto &c : cases) {
        const auto t = decodeRecords(c.records, c.ci);
        ASSERT_TRUE(t.Error.isEmpty()) << c.records;
        ASSERT_EQ(t.Records.size(), 1) << c.records;
        const TCounterResult &r = t.Records[0];
        EXPECT_EQ(r.ErrorText.toStdString(), c.error) << c.records;
        if (std::isnan(c.raw)) {
            EXPECT_TRUE(std::isnan(r.RawValue)) << c.records;
        } else {
            EXPECT_EQ(r.RawValue, c.raw) << c.records;
            EXPECT_EQ(r.ValueText.toStdString(), c.valueText) << c.records;
        }
    }

    // The counters of the fixed structure (BCD when status bit 0 is clear).
    TTelegramHeader h;
    TCounterList list;
    DecodeFixedData(hex("78 56 34 12 01 00 05 0A 45 23 01 F0 00 00 F0 00"), TByteOrder::LsbFirst, h, list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].RawValue, -12345);
    EXPECT_EQ(list[0].ValueText, QStringLiteral("-12345000"));
    EXPECT_EQ(list[1].ErrorText, QStringLiteral("MBus - invalid BCD (0F)"));
}

// VIF 6Dh: a 6-byte field is a date-time with seconds (type I), a 4-byte one type F.
TEST(Decode, DateTimeTypeIUnderVif6D)
{
    const double dateTime = DateTimeToSerial(QDateTime(QDate(2026, 12, 16), QTime(9, 45, 30)));
    const double minute = DateTimeToSerial(QDateTime(QDate(2026, 12, 16), QTime(9, 45)));
    struct Case { const char *records; uint8_t ci; double serial; int kind; };
    const Case cases[] = {
        {"06 6D 1E 2D 69 50 3C 33", 0x72, dateTime, 5},
        {"06 6D 1E 6D 69 50 3C 33", 0x72, dateTime, 5},  // summer time: the same reading
        {"06 6D 33 3C 50 69 2D 1E", 0x76, dateTime, 5},  // mode 2
        {"04 6D 2D 09 50 3C", 0x72, minute, 5},          // 4 bytes: type F
        {"06 6D 1E AD 69 50 3C 33", 0x72, NAN, 2},       // invalid flag: "0" without an error
        {"06 6D 3C 2D 69 50 3C 33", 0x72, NAN, 2},       // second 60
    };
    for (const auto &c : cases) {
        const auto t = decodeRecords(c.records, c.ci);
        ASSERT_EQ(t.Records.size(), 1) << c.records;
        const TCounterResult &r = t.Records[0];
        EXPECT_EQ(r.Quantity, 14) << c.records;
        EXPECT_EQ(r.ValueKind, c.kind) << c.records;
        EXPECT_TRUE(r.ErrorText.isEmpty()) << c.records;
        if (std::isnan(c.serial)) {
            EXPECT_EQ(r.ValueText, QStringLiteral("0")) << c.records;
        } else {
            EXPECT_EQ(r.ValueText, FloatToText(c.serial)) << c.records;
        }
    }
}

TEST(Decode, ManufacturerSpecificVifs)
{
    // 7Eh: the value unscaled, the byte after it is not interpreted; 7Fh drops the rest.
    const auto t = decodeRecords("01 FE 13 05 01 FF 13 06");
    ASSERT_EQ(t.Records.size(), 2);
    EXPECT_EQ(t.Records[0].ValueText, QStringLiteral("5"));
    EXPECT_EQ(t.Records[0].VIB, hex("FE 13"));
    EXPECT_TRUE(t.Records[0].UnitText.isEmpty());
    EXPECT_EQ(t.Records[1].ValueText, QStringLiteral("6"));
    EXPECT_TRUE(t.Records[1].Remark.isEmpty());
}

TEST(Decode, FixedStructure)
{
    TTelegramHeader h;
    TCounterList list;
    DecodeFixedData(hex("78 56 34 12 01 00"), TByteOrder::LsbFirst, h, list);
    EXPECT_EQ(h.Id, 0x12345678u);
    EXPECT_EQ(h.Medium, 15);
    EXPECT_EQ(h.Manufacturer, 0);
    EXPECT_TRUE(h.ManufacturerText.isEmpty());
    EXPECT_TRUE(list.isEmpty());

    struct Case { const char *status; const char *block; int function1, function2; double raw1, raw2; };
    const Case cases[] = {
        {"00", "05 0A 00 01 00 00 45 23 01 00", 5, 5, 100, 12345},
        {"02", "05 0A 00 01 00 00 45 23 01 00", 4, 4, 100, 12345},
        {"01", "05 3E FF FF FF FF 02 00 00 00", 5, 6, -1, 2},  // signed; counter 2 unit 62: historic
    };
    for (const auto &c : cases) {
        list.clear();
        DecodeFixedData(hex("78 56 34 12 01") + hex(c.status) + hex(c.block), TByteOrder::LsbFirst, h, list);
        ASSERT_EQ(list.size(), 2) << c.block;
        EXPECT_EQ(h.Status, hex(c.status).at(0));
        EXPECT_EQ(list[0].FunctionField, c.function1) << c.block;
        EXPECT_EQ(list[1].FunctionField, c.function2) << c.block;
        EXPECT_EQ(list[0].RawValue, c.raw1) << c.block;
        EXPECT_EQ(list[1].RawValue, c.raw2) << c.block;
        for (const auto &r : list) {
            EXPECT_EQ(r.DataField, 12);
            EXPECT_TRUE(r.DIB.isEmpty());
            EXPECT_TRUE(r.VIB.isEmpty());
            EXPECT_TRUE(r.ErrorText.isEmpty()) << r.ErrorText.toStdString();
        }
    }

    // Unit 62 on counter 1 has no unit to take over: the number as it came.
    list.clear();
    DecodeFixedData(hex("78 56 34 12 01 00 3E 3E 45 23 01 00 01 00 00 00"), TByteOrder::LsbFirst, h, list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].ValueText, QStringLiteral("12345"));
    EXPECT_EQ(list[0].FunctionField, 5);
    EXPECT_EQ(list[1].ValueText, QStringLiteral("1"));
    EXPECT_EQ(list[1].FunctionField, 6);

    // A bad BCD counter fails that counter only.
    list.clear();
    DecodeFixedData(hex("78 56 34 12 01 00 05 0A 0A 00 00 00 01 00 00 00"), TByteOrder::LsbFirst, h, list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].ErrorText, QStringLiteral("MBus - invalid BCD (0A)"));
    EXPECT_EQ(list[1].RawValue, 1);

    // Mode 2: ID, medium-and-units field and counters most significant byte first.
    list.clear();
    DecodeFixedData(hex("12 34 56 78 01 00 0A 05 00 00 01 00 00 01 23 45"), TByteOrder::MsbFirst, h, list);
    EXPECT_EQ(h.Id, 0x12345678u);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].RawValue, 100);
    EXPECT_EQ(list[1].RawValue, 12345);

    for (const char *bad : {"78 56 34 12 01", "78 56 34 12 01 00 05", "78 56 34 12 01 00 00 00 00 00 00 00 00 00 00 00 00"})
        EXPECT_EQ(errorOf([&] { DecodeFixedData(hex(bad), TByteOrder::LsbFirst, h, list); }),
                  "Mbus frame error : Invalid long frame.") << bad;
}

TEST(Decode, FixedStructureThroughTheFrame)
{
    const auto t = DecodeTelegram(BuildLongFrame(0x08, 0x01, 0x73, hex("78 56 34 12 01 00 05 0A 00 01 00 00 45 23 01 00")));
    ASSERT_TRUE(t.Error.isEmpty());
    EXPECT_TRUE(t.Frame.FixedStructure);
    EXPECT_EQ(t.Records.size(), 2);
}
