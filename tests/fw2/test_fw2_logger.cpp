// The history conversions of the second-generation meters checked against
// bytes worked out by hand: logger flags, memory records, logger blocks in
// both layouts and every package, error-track blocks, and the arithmetic of
// the daily rings (wrap, pointer at both ends, erased words).

#include "devices/fw2/un_fw2_logger.h"

#include "mbus/un_mbustypes.h"
#include "meters/Unit_Meter.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// 10 March 2026 14:30 as type F: minute 1E, hour 0E, day 10 with year bits
// 0-2 (010) = 4A, month 3 with year bits 3-6 (0011) = 33.
const char *kDate = "1E 0E 4A 33";
TDateTime Date() { return DateTimeToSerial(QDateTime(QDate(2026, 3, 10), QTime(14, 30))); }

}  // namespace

TEST(LoggerFlags, PackageCodeAndText)
{
    struct Case {
        uint8_t flags;
        uint8_t code;
        const char *text;
    };
    const Case cases[] = {
        {0x00, 0, "Unknown"},
        {0x01, 1, "Closed System, external Circulation / Standard"},
        {0x02, 2, "Open System, primary Circulation"},
        {0x03, 2, "Open System, primary Circulation"},
        {0x04, 3, "Closed System, external Circulation / Standard"},
        {0x06, 3, "Closed System, external Circulation / Standard"},
        {0x08, 4, "Error tracking"},
        {0x0A, 4, "Open System, primary Circulation Error tracking"},
        {0xF8, 4, "Error tracking"},
        {0xF0, 0, "Unknown"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LoggerPackageCode(c.flags), c.code) << int(c.flags);
        EXPECT_EQ(LoggerPackageText(c.flags), QString::fromLatin1(c.text)) << int(c.flags);
    }
    EXPECT_EQ(LoggerPackageName(0x00), QStringLiteral("Hourly Logger"));
    EXPECT_EQ(LoggerPackageName(0xFF), QStringLiteral("Daily Logger"));
}

TEST(LoggerParams, FieldsOfBothReplies)
{
    TLoggerParams p;
    // kk, pointer 0123h, block size 3Bh, flags 09h, highest index 02FFh
    ParseLoggerParams(Hex("00 23 01 3B 09 FF 02"), 0x00, p);
    ParseLoggerParams(Hex("FF 10 00 00 02 6D 01"), 0xFF, p);
    EXPECT_EQ(p.BlockSize, 0x3B);
    EXPECT_EQ(p.HourlyPointer, 0x0123);
    EXPECT_EQ(p.HourlyFlags, 0x09);
    EXPECT_EQ(p.HourlyPackage, 4);
    EXPECT_EQ(p.HourlyHighestIndex, 0x02FF);
    EXPECT_EQ(p.DailyPointer, 0x0010);
    EXPECT_EQ(p.DailyPackage, 2);
    EXPECT_EQ(p.DailyHighestIndex, 0x016D);
}

TEST(LoggerRecords, MemoryRecordFromCapturedBytes)
{
    const QByteArray record = Hex(kDate) +
                              Hex("45 23 01 00"      // energy 74565
                                  "E8 03 00 00"      // volume 1000
                                  "0A 00 00 00"      // tariff energy 10
                                  "00 00 00 00"      // cooling energy 0
                                  "39 30 00 00"      // counter 1: 12345 / 10^2
                                  "F4 01 00 00"      // counter 2: 500 / 10^1
                                  "8F 02 E7 FF"      // T1 655 / 10, T2 -25 / 10
                                  "14 50 00 00"      // Td 20500 / 1000
                                  "02 00 00 00 0F 00 00 00"  // flow 2, power 15
                                  "04 01 96 00 09 00");      // errors 0104h, 150 min, 9 quarter hours
    ASSERT_EQ(record.size(), 50);
    const TFw2LoggerEntry e = DecodeMemoryRecord(record, LoggerFactors(3, 2, 1));
    EXPECT_DOUBLE_EQ(e.DateTime, Date());
    EXPECT_DOUBLE_EQ(e.Energy, 74565);
    EXPECT_DOUBLE_EQ(e.Volume, 1000);
    EXPECT_DOUBLE_EQ(e.EnergyTariff, 10);
    EXPECT_DOUBLE_EQ(e.Counter1, 123.45);
    EXPECT_DOUBLE_EQ(e.Counter2, 50);
    EXPECT_DOUBLE_EQ(e.T1, 65.5);
    EXPECT_DOUBLE_EQ(e.T2, -2.5);
    EXPECT_DOUBLE_EQ(e.Td, 20.5);
    EXPECT_DOUBLE_EQ(e.Flow, 2);
    EXPECT_DOUBLE_EQ(e.Power, 15);
    EXPECT_EQ(e.ErrorMask, 0x0104);
    EXPECT_EQ(e.FailureTime, 2);
    EXPECT_EQ(e.PowerFailureTime, 2);
}

TEST(LoggerRecords, InvalidDateStaysZeroAndDecodingGoesOn)
{
    // Bit 7 of the minute byte marks the date-time invalid.
    QByteArray record = Hex("9E 0E 4A 33 64 00 00 00") + QByteArray(42, '\0');
    const TFw2LoggerEntry e = DecodeMemoryRecord(record, LoggerFactors(3, 0, 0));
    EXPECT_EQ(e.DateTime, 0);
    EXPECT_DOUBLE_EQ(e.Energy, 100);
}

TEST(LoggerBlocks, HeatMeterLayout)
{
    // Scaling 2: energy values are tenths.
    const QByteArray block = Hex("00 05 00 01 00") + Hex(kDate) +
                             Hex("E8 03 00 00"      // energy 1000 / 10
                                 "64 00 00 00"      // volume 100 / 10
                                 "0A 00 00 00"      // tariff 10 / 10
                                 "14 00 00 00"      // cooling 20 / 10
                                 "10 27 00 00"      // counter 1: 10000 / 10^2
                                 "07 00 00 00"      // counter 2: 7 / 10^0
                                 "1E 00 00 00"      // flow 30 / 10
                                 "C8 00 00 00"      // power 200 / 10
                                 "CE FF FF FF"      // T1 -50 / 10
                                 "2C 01 00 00"      // T2 300 / 10
                                 "B8 0B 00 00"      // Td 3000 / 1000
                                 "58 02 00 00"      // failure 600 min
                                 "0A 00 00 00"      // power failure 10 quarter hours
                                 "08 00");          // errors
    ASSERT_EQ(block.size(), 63);
    EXPECT_FALSE(IsErrorTrackBlock(block));
    const TFw2LoggerEntry e = DecodeLoggerBlock(block, TBlockLayout::HeatMeter, 2, LoggerFactors(2, 2, 0));
    EXPECT_DOUBLE_EQ(e.DateTime, Date());
    EXPECT_DOUBLE_EQ(e.Energy, 100);
    EXPECT_DOUBLE_EQ(e.Volume, 10);
    EXPECT_DOUBLE_EQ(e.EnergyTariff, 1);
    EXPECT_DOUBLE_EQ(e.EnergyCooling, 2);
    EXPECT_DOUBLE_EQ(e.Counter1, 100);
    EXPECT_DOUBLE_EQ(e.Counter2, 7);
    EXPECT_DOUBLE_EQ(e.Flow, 3);
    EXPECT_DOUBLE_EQ(e.Power, 20);
    EXPECT_DOUBLE_EQ(e.T1, -5);
    EXPECT_DOUBLE_EQ(e.T2, 30);
    EXPECT_DOUBLE_EQ(e.Td, 3);
    EXPECT_EQ(e.FailureTime, 10);
    EXPECT_EQ(e.PowerFailureTime, 2);
    EXPECT_EQ(e.ErrorMask, 8);
    EXPECT_EQ(e.Mass, 0);
}

namespace {

// The fields up to offset 40 of the other block layout, scaling 3.
QByteArray OtherHead(uint8_t flags)
{
    return Hex("FF 01 00") + char(flags) + char(0) + Hex(kDate) +
           Hex("01 00 00 00 02 00 00 00"  // energy 1, volume 2
               "03 00 00 00 04 00 00 00"  // mass 3, flow 4
               "05 00 00 00 06 00 00 00"  // mass flow 5, power 6
               "9A 02 00 00 F6 00 00 00");  // T1 66.6, T2 24.6
}

}  // namespace

TEST(LoggerBlocks, OtherLayoutPerPackage)
{
    const TLoggerFactors f = LoggerFactors(3, 1, 2);  // F1 10, F2 100
    // Package 1: Td, failure, power failure, idle time, then the error mask.
    const QByteArray p1 = OtherHead(0x01) + Hex("D0 07 00 00 78 00 00 00 08 00 00 00 B4 00 00 00 11 22");
    ASSERT_EQ(p1.size(), 59);
    TFw2LoggerEntry e = DecodeLoggerBlock(p1, TBlockLayout::Other, 1, f);
    EXPECT_DOUBLE_EQ(e.Energy, 1);
    EXPECT_DOUBLE_EQ(e.Mass, 3);
    EXPECT_DOUBLE_EQ(e.Flow, 4);
    EXPECT_DOUBLE_EQ(e.MassFlow, 5);
    EXPECT_DOUBLE_EQ(e.Power, 6);
    EXPECT_DOUBLE_EQ(e.T1, 66.6);
    EXPECT_DOUBLE_EQ(e.T2, 24.6);
    EXPECT_DOUBLE_EQ(e.Td, 2);
    EXPECT_EQ(e.FailureTime, 2);
    EXPECT_EQ(e.PowerFailureTime, 2);
    EXPECT_EQ(e.IdleTime, 3);
    EXPECT_EQ(e.ErrorMask, 0x2211);

    // Packages 2 to 4: failure, power failure, idle, mask, five auxiliary values.
    const QByteArray tail = Hex("78 00 00 00 08 00 00 00 B4 00 00 00 11 22"
                                "64 00 00 00 C8 00 00 00 2C 01 00 00 90 01 00 00 F4 01 00 00");
    e = DecodeLoggerBlock(OtherHead(0x02) + tail, TBlockLayout::Other, 2, f);
    EXPECT_EQ(e.Td, 0);
    EXPECT_EQ(e.FailureTime, 2);
    EXPECT_EQ(e.IdleTime, 3);
    EXPECT_EQ(e.ErrorMask, 0x2211);
    // Package 2 divides all five by F1.
    EXPECT_DOUBLE_EQ(e.Aux1, 10);
    EXPECT_DOUBLE_EQ(e.Aux2, 20);
    EXPECT_DOUBLE_EQ(e.Aux3, 30);
    EXPECT_DOUBLE_EQ(e.Aux4, 40);
    EXPECT_DOUBLE_EQ(e.Aux5, 50);
    // Packages 3 and 4 divide the second and fourth by F2.
    for (uint8_t package : {3, 4}) {
        e = DecodeLoggerBlock(OtherHead(0x04) + tail, TBlockLayout::Other, package, f);
        EXPECT_DOUBLE_EQ(e.Aux2, 2);
        EXPECT_DOUBLE_EQ(e.Aux4, 4);
        EXPECT_DOUBLE_EQ(e.Aux5, 50);
    }
    // Package 0 decodes nothing beyond offset 40.
    e = DecodeLoggerBlock(OtherHead(0x02) + tail, TBlockLayout::Other, 0, f);
    EXPECT_DOUBLE_EQ(e.T2, 24.6);
    EXPECT_EQ(e.FailureTime, 0);
    EXPECT_EQ(e.Aux1, 0);
    // A field reaching beyond the end takes the bytes there: Aux1 from two bytes.
    e = DecodeLoggerBlock((OtherHead(0x02) + tail).left(57), TBlockLayout::Other, 2, f);
    EXPECT_DOUBLE_EQ(e.Aux1, 10);
    EXPECT_EQ(e.Aux2, 0);
}

TEST(LoggerBlocks, ErrorTrackPairs)
{
    QByteArray block = Hex("00 07 00 09 00");
    for (int n = 0; n < 9; ++n)
        block += Hex(kDate) + char(n + 1) + char(0x80);
    ASSERT_EQ(block.size(), 59);
    EXPECT_TRUE(IsErrorTrackBlock(block));
    TFw2LoggerEntry e;
    ApplyErrorTrack(block, e);
    for (int n = 0; n < 9; ++n) {
        EXPECT_DOUBLE_EQ(e.ErrorTrack[size_t(n)].DateTime, Date()) << n;
        EXPECT_EQ(e.ErrorTrack[size_t(n)].Code, 0x8001 + n) << n;
    }
    // With 60 bytes or more the ninth pair stays zero.
    ApplyErrorTrack(block + char(0), e);
    EXPECT_EQ(e.ErrorTrack[8].DateTime, 0);
    EXPECT_EQ(e.ErrorTrack[8].Code, 0);
    EXPECT_EQ(e.ErrorTrack[7].Code, 0x8008);
}

TEST(DailyRing, OlderTypesAlways512ValuesNewestAtThePointer)
{
    QByteArray ring(1024, char(0xFF));
    auto put = [&ring](int word, int value) {  // word numbers from 1
        ring[2 * (word - 1)] = char(value & 0xFF);
        ring[2 * (word - 1) + 1] = char(value >> 8);
    };
    put(1, 10);
    put(2, 20);
    put(512, 5120);
    // Pointer 0402h: word 2 is the newest, then 1, then 512 (wrap), then erased.
    QVector<double> v = OlderDailyValues(ring, 0x0402, 10);
    ASSERT_EQ(v.size(), 512);
    EXPECT_EQ(v[0], 200);
    EXPECT_EQ(v[1], 100);
    EXPECT_EQ(v[2], 51200);
    EXPECT_EQ(v[3], 0);
    // Pointer at the lower end (0400h, word 1) and at the upper end (07FEh, word 512).
    v = OlderDailyValues(ring, 0x0400, 1);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], 5120);
    v = OlderDailyValues(ring, 0x07FE, 1);
    EXPECT_EQ(v[0], 5120);
    EXPECT_EQ(v[510], 20);
    EXPECT_EQ(v[511], 10);
}

TEST(DailyRing, Fw2PointerLimitsAndStart)
{
    const TFw2DailyRing large{true}, small{false};
    EXPECT_EQ(large.BufferSize(), 2736);
    EXPECT_EQ(small.BufferSize(), 960);
    for (uint32_t p : {1359u, 4096u})
        EXPECT_FALSE(large.PointerValid(p)) << p;
    EXPECT_TRUE(large.PointerValid(1360));
    EXPECT_TRUE(large.PointerValid(4095));
    EXPECT_TRUE(small.PointerValid(0));
    EXPECT_TRUE(small.PointerValid(958));
    EXPECT_FALSE(small.PointerValid(959));
    EXPECT_EQ(large.RelativeStart(1360), 2734);
    EXPECT_EQ(large.RelativeStart(1370), 8);
    EXPECT_EQ(small.RelativeStart(0), 958);
    EXPECT_EQ(small.RelativeStart(10), 8);

    TMeter m(7);
    EXPECT_FALSE(DailyRingOf(m).Large);
    m.Fw2ConfigValid = true;
    EXPECT_TRUE(DailyRingOf(m).Large);
    EXPECT_TRUE(DailyRingOf(TMeter(4)).Large);
}

TEST(DailyRing, Fw2Passes)
{
    auto word = [](QByteArray &b, int at, int v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    // Large ring, pointer 1360: from offset 2734 down to 0.
    QByteArray large(2736, '\0');
    word(large, 2734, 7);
    word(large, 0, 3);
    QVector<double> v = Fw2DailyValues(large, TFw2DailyRing{true}, 2734, 2, 10);
    ASSERT_EQ(v.size(), 1368);
    EXPECT_DOUBLE_EQ(v.first(), 0.7);
    EXPECT_DOUBLE_EQ(v.last(), 0.3);

    // Small ring: first pass from R down to 2, then from 958 down to R + 2.
    QByteArray small(960, '\0');
    for (int o = 2; o <= 958; o += 2)
        word(small, o, o);
    v = Fw2DailyValues(small, TFw2DailyRing{false}, 10, 7, 1);
    ASSERT_EQ(v.size(), 5 + 474);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[4], 2);
    EXPECT_EQ(v[5], 958);
    EXPECT_EQ(v.last(), 12);

    // An erased word in the first pass ends the whole scan.
    word(small, 6, 0xFFFF);
    v = Fw2DailyValues(small, TFw2DailyRing{false}, 10, 7, 1);
    EXPECT_EQ(v, (QVector<double>{10, 8}));
    // An erased newest word gives nothing at all.
    word(small, 10, 0xFFFF);
    EXPECT_TRUE(Fw2DailyValues(small, TFw2DailyRing{false}, 10, 7, 1).isEmpty());

    // Types 4 and 5 start their second pass at 1408.
    QByteArray ring45(2736, char(0xFF));
    word(ring45, 0, 1);
    word(ring45, 1408, 2);
    word(ring45, 1406, 3);
    v = Fw2DailyValues(ring45, TFw2DailyRing{true}, 0, 4, 1);
    EXPECT_EQ(v, (QVector<double>{1, 2, 3}));
}

TEST(LoggerTelegrams, RequestBytes)
{
    EXPECT_EQ(fw2::LoggerParamsData(0xFF), Hex("0F 04 2F 40 FF"));
    EXPECT_EQ(fw2::LoggerBlockData(0x00, 0x0123), Hex("0F 04 2F 50 00 23 01"));
    EXPECT_EQ(fw2::CommandData(fw2::LoggerFlagsCommand(0xFF, 0x09)), Hex("0F 01 1F 20 44 FF 09"));
    EXPECT_EQ(fw2::CommandData(fw2::LoggerIntervalCommand(0x8000 | 60)), Hex("0F 01 1F 20 8B 3C 80"));
}
