// The tariff register: the first generation's scaling and cells, the
// telegrams of both generations, the checks of an entry and the change
// protocol against values worked out by hand; and the simulated meters'
// side of the same bytes.

#include "fw2_test_support.h"
#include "small_disk.h"

#include "devices/fw2/un_tariff.h"
#include "files/un_safe_file.h"
#include "mbus/un_mbustypes.h"
#include "sim_scenario.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fw2test;
using namespace tariff;

// ---------------------------------------------------------------------------
// First generation

struct TScaleCase {
    // Bit 7 of the setup byte means greater than, and the rest is the condition: 84h is condition
    // 4, volume flow, greater than the threshold.
    uint8_t setup;
    // For power and flow this picks the divisor between raw and threshold: 0 is 1000, 1 is 100, 2
    // is 10, and the cases with 3 and 7 use 1.
    uint8_t decimals;
    // The number as the meter's cells hold it, after their BCD digits have been decoded.
    uint32_t raw;
    double threshold;
};

class FirstGenerationScale : public ::testing::TestWithParam<TScaleCase> {};

// Each row is checked in both directions, so a new row needs a threshold that scales to a whole
// number; anything beyond it would be cut off on the way back to raw.
TEST_P(FirstGenerationScale, BothWays)
{
    const TScaleCase &c = GetParam();
    EXPECT_DOUBLE_EQ(ThresholdFromRaw(c.raw, c.setup, c.decimals), c.threshold);
    EXPECT_EQ(RawFromThreshold(c.threshold, c.setup, c.decimals), c.raw);
}

// Worked rows: setup 84h with decimals 1 turns 2500 into 2500 / 100 = 25, and setup 4 with
// decimals 2 turns 125 into 125 / 10 = 12.5. For temperatures the decimals have no say: setup 6
// gives 655 / 10 = 65.5 and setup 10 gives 7500 / 1000 = 7.5.
INSTANTIATE_TEST_SUITE_P(
    BySetupAndDecimals, FirstGenerationScale,
    ::testing::Values(
        // Power and flow follow the decimals of the energy registers.
        TScaleCase{0x84, 1, 2500, 25}, TScaleCase{2, 0, 12500, 12.5}, TScaleCase{4, 2, 125, 12.5},
        TScaleCase{130, 3, 125, 125}, TScaleCase{132, 7, 40, 40},
        // Temperatures count in tenths, the difference in thousandths.
        TScaleCase{6, 0, 655, 65.5}, TScaleCase{136, 3, 400, 40}, TScaleCase{10, 1, 7500, 7.5},
        TScaleCase{138, 2, 2, 0.002},
        // Anything else is taken as it is.
        TScaleCase{0x80, 1, 17, 17}, TScaleCase{0x10, 0, 3, 3}));

// The parameterized rows run under the name BySetupAndDecimals/FirstGenerationScale, so this plain
// test of the same suite name stands apart and takes no parameter.
TEST(FirstGenerationScale, SetupZeroWritesZeroAndTheInverseTruncates)
{
    EXPECT_EQ(RawFromThreshold(55, 0, 0), 0u);
    EXPECT_EQ(RawFromThreshold(12.3456, 2, 0), 12345u) << "truncated, not rounded";
    // 65.59 x 10 is 655.9, which is cut to 655.
    EXPECT_EQ(RawFromThreshold(65.59, 6, 0), 655u);
    // 1.005 x 1000 is 1004.999... in doubles; the typed value is 1005.
    EXPECT_EQ(RawFromThreshold(1.005, 2, 0), 1005u);
    EXPECT_EQ(RawFromThreshold(0.29, 10, 0), 290u);
}

// The cells hold BCD with the lowest pair of digits first, so 00 25 00 00 reads as 00002500. The
// two bad inputs put the wrong digit once in the low half of a byte (2A) and once in the high half
// (B1), and the message names the digit itself.
TEST(FirstGenerationCells, BcdEnergyAndUnit)
{
    EXPECT_EQ(BcdNumber(Hex("00 25 00 00")), 2500u);
    EXPECT_EQ(BcdNumber(Hex("78 56 34 12")), 12345678u);
    EXPECT_EQ(Message([] { BcdNumber(Hex("00 2A 00 00")); }), QStringLiteral("MBus - invalid BCD (0A)"));
    EXPECT_EQ(Message([] { BcdNumber(Hex("00 00 B1 00")); }), QStringLiteral("MBus - invalid BCD (0B)"));
    // The energy is scaled by ten to the power of decimals minus 3: 12345 becomes 123.45 with 1,
    // stays as it is with 3 and becomes 1234500 with 5. Unlike the threshold's divisor, which
    // stays at 1 from 3 on, this keeps growing.
    EXPECT_DOUBLE_EQ(TariffEnergy(12345, 1), 123.45);
    EXPECT_DOUBLE_EQ(TariffEnergy(12345, 3), 12345);
    EXPECT_DOUBLE_EQ(TariffEnergy(12345, 5), 1234500);
    // The fifth byte decides the unit. 02 and FD are each other's complement, so the pair shows
    // that bit 1 alone makes it GJ and that the other bits do not matter.
    EXPECT_EQ(EnergyUnitOfCells(Hex("01 00 00 00 02 00")), QStringLiteral("GJ"));
    EXPECT_EQ(EnergyUnitOfCells(Hex("01 00 00 00 FD 00")), QStringLiteral("MWh"));
}

// The data is 45h, the setup byte and four BCD bytes with the lowest pair first; 12500 is 00012500
// and goes out as 00 25 01 00. Eight digits are all that fit, so 99999999 is the largest value.
TEST(FirstGenerationWrite, DataOfTheMemoryWrite)
{
    // Decimals 0, average power, 12.5: the BCD of 12500.
    EXPECT_EQ(FirstGenerationWriteData(2, RawFromThreshold(12.5, 2, 0)), Hex("45 02 00 25 01 00"));
    EXPECT_EQ(FirstGenerationWriteData(0x88, 99999999), Hex("45 88 99 99 99 99"));
    EXPECT_EQ(FirstGenerationWriteData(0, 0), Hex("45 00 00 00 00 00"));
}

// ---------------------------------------------------------------------------
// Second generation

TEST(SecondGenerationTelegrams, Bytes)
{
    // After 20 45 come the setup byte and the threshold as a single, low byte first: 12.5 is
    // 41480000h and is sent as 00 00 48 41.
    EXPECT_EQ(SetupCommand(0x84, 12.5), Hex("20 45 84 00 00 48 41"));
    EXPECT_EQ(SetupCommand(0, 0), Hex("20 45 00 00 00 00 00"));
    // 06:00 for 720 minutes.
    EXPECT_EQ(QByteArray("\x0F\x01\x1F", 3) + TimeCommand(6, 0, 720), Hex("0F 01 1F 20 4A 00 06 D0 02"));
    // The minute goes before the hour, and the duration follows with its low byte first: 22:30 is
    // 1E 16, and 480 minutes is 01E0h, sent as E0 01.
    EXPECT_EQ(TimeCommand(22, 30, 480), Hex("20 4A 1E 16 E0 01"));
    // Password 78563412h goes most significant byte first; 22.0 is 41B00000h.
    EXPECT_EQ(BonusMalusOnData(0x78563412, 22, false), Hex("0F 04 1F 20 47 78 56 34 12 01 00 00 B0 41 00"));
    EXPECT_EQ(BonusMalusOnData(0x00000001, 25, true), Hex("0F 04 1F 20 47 00 00 00 01 01 00 00 C8 41 01"));
    // Switching off has no byte of its own. The telegram leaves out the 01 after the password and
    // the power calculation byte at the end, so it is two bytes shorter than the one that switches
    // on, and the temperature follows the password directly.
    EXPECT_EQ(BonusMalusOffData(0x78563412, 22), Hex("0F 04 1F 20 47 78 56 34 12 00 00 B0 41"));
    // The constant must point just behind the five bytes 0F 04 1F 20 47, at the first byte of the
    // password.
    EXPECT_EQ(BonusMalusOnData(0x78563412, 22, false).mid(kBonusMalusPasswordAt, 4), Hex("78 56 34 12"));
}

// mid(3) drops 20 45 and the setup byte, leaving the four bytes of the single that StoredThreshold
// expects. 1.2345678 comes back as 1.23456, where rounding would give 1.23457, and 0.000004 has
// nothing left within five decimals.
TEST(SecondGenerationThreshold, CutAfterFiveDecimalsOfTheSingle)
{
    EXPECT_DOUBLE_EQ(StoredThreshold(Hex("00 00 48 41")), 12.5);
    // 2.3 is kept as 2.2999999523...; shown as typed, not as 2.29999.
    EXPECT_DOUBLE_EQ(StoredThreshold(SetupCommand(0, 2.3).mid(3)), 2.3);
    EXPECT_DOUBLE_EQ(StoredThreshold(SetupCommand(0, 1.2345678).mid(3)), 1.23456);
    EXPECT_DOUBLE_EQ(StoredThreshold(SetupCommand(0, 0.000004).mid(3)), 0);
}

// An end before the start falls on the next day: 22:00 to 06:00 is 360 - 1320 + 1440 = 480
// minutes. Equal times give 1440, a duration that TariffTimeRefusal does not accept, so such a
// window is caught there and not here.
TEST(TariffTimeWindow, DurationFromStartAndEnd)
{
    EXPECT_EQ(DurationMinutes(22, 0, 6, 0), 480);
    EXPECT_EQ(DurationMinutes(6, 0, 18, 0), 720);
    EXPECT_EQ(DurationMinutes(6, 30, 6, 29), 1439);
    EXPECT_EQ(DurationMinutes(6, 0, 6, 0), 1440) << "the same time is a whole day";
}

TEST(SetupByte, Helpers)
{
    // Off means that no condition is set: 80h carries only the greater than bit and counts as off
    // just like 0.
    EXPECT_TRUE(IsTariffOff(0));
    EXPECT_TRUE(IsTariffOff(0x80));
    EXPECT_FALSE(IsTariffOff(0x82));
    EXPECT_EQ(ConditionOf(0x84), kVolumeFlow);
    EXPECT_TRUE(IsGreaterThan(0x84));
    EXPECT_TRUE(IsBonusMalus(0x30));
    // Bonus/malus is 10h, and 20h on top of it adds the power calculation, which makes 30h.
    EXPECT_TRUE(HasPowerCalculation(0x30));
    EXPECT_FALSE(HasPowerCalculation(0x10));
    EXPECT_EQ(ThresholdUnit(kInletTemperature), QStringLiteral("°C"));
    EXPECT_EQ(ThresholdUnit(kOutletTemperature), QStringLiteral("°C"));
    EXPECT_EQ(ThresholdUnit(kTemperatureDifference), QStringLiteral("K"));
    EXPECT_EQ(ThresholdUnit(kStartStopTime), QString());
}

// ---------------------------------------------------------------------------
// Checks of an entry

TEST(TariffRefusals, Threshold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(ThresholdTextRefusal(QStringLiteral("abc")).isEmpty());
    EXPECT_FALSE(ThresholdTextRefusal(QString()).isEmpty());
    EXPECT_TRUE(ThresholdTextRefusal(QStringLiteral("12.5")).isEmpty());

    for (double bad : {nan, -0.5, std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(FirstGenerationThresholdRefusal(bad, 2, 0).isEmpty()) << bad;
        EXPECT_FALSE(SecondGenerationThresholdRefusal(bad).isEmpty()) << bad;
    }
    // Eight BCD digits after scaling: with decimals 0 power counts in
    // thousandths, so 99999.999 is the largest.
    EXPECT_TRUE(FirstGenerationThresholdRefusal(99999.999, 2, 0).isEmpty());
    EXPECT_FALSE(FirstGenerationThresholdRefusal(100000, 2, 0).isEmpty());
    EXPECT_TRUE(FirstGenerationThresholdRefusal(99999999, 2, 3).isEmpty());
    // Setup 80h is not treated like setup 0: its threshold is still written unscaled, so nine
    // digits are refused.
    EXPECT_FALSE(FirstGenerationThresholdRefusal(100000000, 0x80, 3).isEmpty());
    // Setup 0 writes 0 whatever was typed.
    EXPECT_TRUE(FirstGenerationThresholdRefusal(1e12, 0, 0).isEmpty());
    // The second generation sends a single, whose largest value is about 3.4e38: 3e38 fits and
    // 1e39 does not.
    EXPECT_TRUE(SecondGenerationThresholdRefusal(3e38).isEmpty());
    EXPECT_FALSE(SecondGenerationThresholdRefusal(1e39).isEmpty());
}

TEST(TariffRefusals, TimeAndTemperatureLimit)
{
    struct Case {
        int hour, minute, duration;
        bool fine;
    };
    // Accepted durations run from 1 to 1439 minutes, so neither an empty window nor a whole day
    // passes. Hours end at 23 and minutes at 59.
    for (const Case &c : {Case{0, 0, 1, true}, Case{23, 59, 1439, true}, Case{24, 0, 60, false},
                          Case{-1, 0, 60, false}, Case{6, 60, 60, false}, Case{6, 0, 0, false},
                          Case{6, 0, 1440, false}, Case{6, 0, -5, false}})
        EXPECT_EQ(TariffTimeRefusal(c.hour, c.minute, c.duration).isEmpty(), c.fine)
            << c.hour << ":" << c.minute << " " << c.duration;
    EXPECT_TRUE(TemperatureLimitRefusal(0).isEmpty());
    // Both ends of the range from 0 to 130 are accepted. NaN needs its own case because each
    // ordered comparison with it is false, which a plain pair of range tests can miss.
    EXPECT_TRUE(TemperatureLimitRefusal(130).isEmpty());
    EXPECT_FALSE(TemperatureLimitRefusal(130.5).isEmpty());
    EXPECT_FALSE(TemperatureLimitRefusal(-1).isEmpty());
    EXPECT_FALSE(TemperatureLimitRefusal(std::numeric_limits<double>::quiet_NaN()).isEmpty());
}

// ---------------------------------------------------------------------------
// The change protocol

namespace {

// Passed to the protocol functions as their formatter for dates, so the expected lines do not
// depend on the locale of the machine.
QString Iso(const QDateTime &t) { return t.toString(Qt::ISODate); }

// The base record that the protocol tests copy and then alter field by field. The old setup 84h
// and the new one 0Ah differ in condition, direction and unit, so a mix-up of old and new shows in
// the lines.
TTariffProtocolData Change()
{
    TTariffProtocolData d;
    d.TypeName = QStringLiteral("Corvane E/C");
    d.FabricationNumber = 12345678;  // BC614Eh
    d.OldSetup = 0x84;
    d.OldThreshold = 25;
    d.CurrentEnergy = 123.45;
    d.EnergyUnit = QStringLiteral("GJ");
    d.ReadAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    d.NewSetup = 0x0A;
    d.NewThreshold = 7.5;
    d.ProgrammedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 5, 30));
    d.Version = QStringLiteral("3.6.0.12");
    return d;
}

const QString kRule = QStringLiteral("-------------------------------------------------------");
const QString kEnd = QString(65, QLatin1Char('='));

}  // namespace

// The whole list is compared, so order, wording and the number of lines are all fixed by this
// test. The fabrication number appears in hexadecimal: 12345678 is BC614Eh.
TEST(TariffProtocol, LinesOfAConditionChange)
{
    EXPECT_EQ(TariffProtocolLines(Change(), Iso),
              (QStringList{QStringLiteral("Meter Corvane E/C, Fabrication Number BC614E"), kRule,
                           QStringLiteral("Old tariff setup: Volume Flow is greater than"),
                           QStringLiteral("Old tariff treshold: 25 m3/h"),
                           QStringLiteral("Current tariff energy value: 123.45 GJ"),
                           QStringLiteral("Read at: 2026-03-01T10:00:00"), kRule,
                           QStringLiteral("New tariff setup: Temperature difference is lower than"),
                           QStringLiteral("New tariff treshold: 7.5 K"),
                           QStringLiteral("Programmed at: 2026-03-01T10:05:30"),
                           QStringLiteral("Time stamp is PC time"),
                           QStringLiteral("End of protocol (Quillon 3 ver. 3.6.0.12)"), kEnd}));
}

TEST(TariffProtocol, LinesOfATimeWindowAfterBonusMalus)
{
    TTariffProtocolData d = Change();
    // 10h is bonus/malus without power calculation. It has no threshold text, so that line ends
    // after its colon even though OldThreshold still holds 25.
    d.OldSetup = 0x10;
    d.EnergyUnit = QStringLiteral("N/A");
    d.NewSetup = 0x8C;
    d.StartHour = 22;
    d.StartMinute = 0;
    d.Duration = 480;
    const QStringList lines = TariffProtocolLines(d, Iso);
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[2], QStringLiteral("Old tariff setup: Tariff bonus / malus (without power calculation mode)"));
    EXPECT_EQ(lines[3], QStringLiteral("Old tariff treshold: "));
    EXPECT_EQ(lines[4], QStringLiteral("Current tariff energy value: N/A"));
    EXPECT_EQ(lines[7], QStringLiteral("New tariff setup: Start/Stop time "));
    // For a time window the start and duration take the place of the threshold, with the duration
    // padded to four digits.
    EXPECT_EQ(lines[8], QStringLiteral("New tariff treshold: 22:00, 0480 min."));
}

TEST(TariffProtocol, SetupTexts)
{
    EXPECT_EQ(TariffSetupText(0), QStringLiteral("Tariff function is disabled"));
    EXPECT_EQ(TariffSetupText(0x80), QStringLiteral("Tariff function is disabled"));
    EXPECT_EQ(TariffSetupText(0x02), QStringLiteral("Average power is lower than"));
    EXPECT_EQ(TariffSetupText(0x86), QStringLiteral("Inlet temperature is greater than"));
    EXPECT_EQ(TariffSetupText(0x08), QStringLiteral("Outlet temperature is lower than"));
    EXPECT_EQ(TariffSetupText(0x30), QStringLiteral("Tariff bonus / malus with power calculation mode"));
    EXPECT_EQ(TariffSetupText(0x8C), QStringLiteral("Start/Stop time "));
    // An unknown condition gives an empty text instead of an error.
    EXPECT_EQ(TariffSetupText(0x0E), QString());
    EXPECT_EQ(TariffThresholdText(0x86, 65.5), QStringLiteral("65.5 °C"));
    EXPECT_EQ(TariffThresholdText(0x02, 1234.5), QStringLiteral("1234.5 kW"));
    EXPECT_EQ(TariffThresholdText(0x0C, 3), QString()) << "an old time window has no text";
}

TEST(TariffProtocol, FileNamedByTheFabricationNumberInANewFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither data nor protocols exists yet, so the write has to create both levels of the path.
    const QString folder = dir.filePath(QStringLiteral("data/protocols"));
    TTariffProtocolData d = Change();
    d.FabricationNumber = 0x0000ABCD;
    const QString path = WriteTariffProtocol(folder, d, Iso);
    // The file name pads the number to eight hexadecimal digits, while the first line of the text
    // prints it without leading zeros, as ABCD.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("0000ABCD.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the empty piece behind the final line break; otherwise the list
    // would be one entry longer than the lines written.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, TariffProtocolLines(d, Iso));
    EXPECT_EQ(lines.first(), QStringLiteral("Meter Corvane E/C, Fabrication Number ABCD"));

    // A second change replaces the file.
    d.NewSetup = 0;
    WriteTariffProtocol(folder, d, Iso);
    // QFile refuses to open while it is already open, so it must be closed before the replaced
    // content can be read by the same path.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QLatin1String("New tariff setup: Tariff function is disabled")));
}

TEST(TariffProtocol, FileThatCannotBeWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is a plain file.
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_THROW(WriteTariffProtocol(notAFolder, Change(), Iso), EFileException);
    // The file's name is taken by a folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("p/00BC614E.txt")));
    EXPECT_THROW(WriteTariffProtocol(dir.filePath(QStringLiteral("p")), Change(), Iso), EFileException);
}

TEST(TariffProtocol, FullDiskKeepsTheOldFile)
{
    TSmallDisk disk(64);
    // Without the mounted disk the condition cannot be produced, so the test is skipped with the
    // reason instead of failing.
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    const QString folder = disk.Path(QStringLiteral("protocols"));
    const QString path = WriteTariffProtocol(folder, Change(), Iso);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ASSERT_TRUE(disk.FillLeaving(0));
    TTariffProtocolData d = Change();
    // The long type name makes the new text far larger than the old one. The fabrication number is
    // unchanged, so both writes aim at the same path.
    d.TypeName = QString(8192, QLatin1Char('x'));
    EXPECT_THROW(WriteTariffProtocol(folder, d, Iso), EFileException);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed write must leave the earlier protocol in place byte for byte, neither cut short
    // nor empty.
    EXPECT_EQ(f.readAll(), before);
}

// ---------------------------------------------------------------------------
// The simulated meters

namespace {

// device holds the bare members of the "device" object, so one helper serves both the "tariff"
// part of the first generation and the "fw2" part of the second. The meter always sits at address
// 5.
TSimMeterConfig Config(int type, int version, const QString &device)
{
    const QString json = QStringLiteral(R"({"meters":[{"type":%1,"address":5,"id":"12345678","manufacturer":"QXA",)"
                                        R"("version":%2,"medium":4,"telegrams":[{"records":[{"dib":"04","vib":"06","value":1}]}],)"
                                        R"("device":{%3}}]})")
                             .arg(type)
                             .arg(version)
                             .arg(device);
    return ParseScenario(json.toUtf8(), QStringLiteral("t.json")).Meters.first();
}

// Writes the request, expects the acknowledge E5h and then fetches the answer, whose data begins
// behind an echo of the request; that is why its length goes to ImageData. A refused request
// returns a text that matches none of the expected bytes, so the comparison in the test fails.
QByteArray Read(TSimMeter &m, const QByteArray &request)
{
    if (m.Handle(SndUd(request), kNow) != Hex("E5"))
        return "no acknowledge";
    return ImageData(m.Handle(ReqUd2(), kNow), int(request.size()));
}

QByteArray ReadOlder(TSimMeter &m, uint16_t at, int n)
{
    // The length 3 must be given because the literal ends in a zero byte, which would otherwise be
    // taken for the end of the string. The address goes low byte first: 6 bytes at 0290h are asked
    // for with 0F 2F 00 90 02 06.
    return Read(m, QByteArray("\x0F\x2F\x00", 3) + char(at & 0xFF) + char(at >> 8) + char(n));
}

// The second generation's form has an additional 01 after the 0F, which makes the request seven
// bytes long instead of six.
QByteArray ReadFw2(TSimMeter &m, uint16_t at, int n)
{
    return Read(m, QByteArray("\x0F\x01\x2F\x00", 4) + char(at & 0xFF) + char(at >> 8) + char(n));
}

// Turns the outcome of parsing into text: "accepted", or the message of the exception. Tests that
// expect a refusal only check that the result differs from "accepted".
QString ScenarioError(int type, const QString &device)
{
    try {
        Config(type, 1, device);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("accepted");
}

}  // namespace

TEST(TariffSimFirstGeneration, CellsAndTheWriteBesideTheDisplayOption)
{
    TSimMeter m(Config(3, 1, QStringLiteral(R"("lcd_option":"minimum","tariff":{"decimals":1,"unit":"GJ","setup":132,)"
                                            R"("raw_threshold":2500,"energy":12345,"fabrication_number":12345678})")));
    EXPECT_EQ(ReadOlder(m, 0x0224, 6), Hex("01 00 00 00 02 00"));
    EXPECT_EQ(ReadOlder(m, 0x0290, 6), Hex("00 25 00 00 84 00"));
    // The energy 12345 is kept in BCD, whereas the fabrication number in the next check is binary:
    // 12345678 is BC614Eh and reads as 4E 61 BC 00.
    EXPECT_EQ(ReadOlder(m, 0x0242, 4), Hex("45 23 01 00"));
    EXPECT_EQ(ReadOlder(m, 0x0284, 4), Hex("4E 61 BC 00"));

    // The tariff write sets setup and threshold; the display option stays.
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 1F 00 65 09 06 45 02 00 25 01 00")), kNow), Hex("E5"));
    EXPECT_EQ(ReadOlder(m, 0x0290, 6), Hex("00 25 01 00 02 00"));
    EXPECT_EQ(ReadOlder(m, 0x0965, 2), Hex("36 FF"));
    // The display option's own write still lands at 0965h.
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 1F 00 65 09 02 27 00")), kNow), Hex("E5"));
    EXPECT_EQ(ReadOlder(m, 0x0965, 2), Hex("27 00"));
    EXPECT_EQ(ReadOlder(m, 0x0290, 6), Hex("00 25 01 00 02 00"));

    // A condition the meter does not know, and digits that are no BCD: no answer, nothing changes.
    EXPECT_TRUE(m.Handle(SndUd(Hex("0F 1F 00 65 09 06 45 0C 00 00 00 00")), kNow).isEmpty());
    EXPECT_TRUE(m.Handle(SndUd(Hex("0F 1F 00 65 09 06 45 04 0A 00 00 00")), kNow).isEmpty());
    EXPECT_EQ(ReadOlder(m, 0x0290, 6), Hex("00 25 01 00 02 00"));
}

TEST(TariffSimFirstGeneration, SwappedAfterTheGivenReadsOfItsNumber)
{
    TSimMeter m(Config(1, 1, QStringLiteral(R"("tariff":{"fabrication_number":1000,)"
                                            R"("swap":{"after_reads":2,"fabrication_number":2000}})")));
    EXPECT_EQ(ReadOlder(m, 0x0290, 6).size(), 6) << "other cells do not count";
    EXPECT_EQ(ReadOlder(m, 0x0284, 4), Hex("E8 03 00 00"));
    // Eight bytes from 0280h reach to 0287h and so include the number at 0284h. This is the second
    // read that counts, and it still answers 1000; the new number shows only from the next one.
    EXPECT_EQ(ReadOlder(m, 0x0280, 8), Hex("00 00 00 00 E8 03 00 00")) << "a read that covers it counts";
    EXPECT_EQ(ReadOlder(m, 0x0284, 4), Hex("D0 07 00 00"));
}

// The telegrams refused at the end are, in order, hour 24, minute 60, a duration of 1440, a
// duration of 0, the unknown setup 0Eh and a threshold of -1. An empty answer is how the meter
// refuses.
TEST(TariffSimSecondGeneration, CommandsAndBlock60)
{
    // Type 5: tariff mode at 02B4h, threshold at 02A4h.
    TSimMeter m(Config(5, 16, QStringLiteral(R"("fw2":{"tariff":{"setup":134,"threshold":65.5,"start":"22:00","end":"06:00",)"
                                             R"("temperature_limit":25}})")));
    EXPECT_EQ(ReadFw2(m, 0x02B4, 1), Hex("86"));
    EXPECT_EQ(ReadFw2(m, 0x02A4, 4), Hex("00 00 83 42"));
    QByteArray block = Read(m, Hex("0F 04 2F 60"));
    // The threshold 65.5 is followed by the start and the end, each with the minute first: 00 16
    // is 22:00 and 00 06 is 06:00.
    EXPECT_EQ(block.mid(40, 8), Hex("00 00 83 42 00 16 00 06"));
    EXPECT_EQ(uint8_t(block.at(56)), 0x86);

    EXPECT_EQ(m.Handle(SndUd(Hex("0F 01 1F 20 45 84 00 00 48 41")), kNow), Hex("E5"));
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 01 1F 20 4A 00 06 D0 02")), kNow), Hex("E5"));
    block = Read(m, Hex("0F 04 2F 60"));
    // The command carries a start and a duration, yet the block shows an end: 06:00 plus 720
    // minutes is 18:00, that is 00 12.
    EXPECT_EQ(block.mid(40, 8), Hex("00 00 48 41 00 06 00 12"));
    EXPECT_EQ(uint8_t(block.at(56)), 0x84);

    // Bonus/malus with a password not yet set: the first one is taken.
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 04 1F 20 47 78 56 34 12 01 00 00 B0 41 00")), kNow), Hex("E5"));
    // The last byte of the command is 00, no power calculation, so the mode becomes 10h and not
    // 30h.
    EXPECT_EQ(ReadFw2(m, 0x02B4, 1), Hex("10"));
    block = Read(m, Hex("0F 04 2F 61"));
    EXPECT_EQ(block.mid(52, 4), Hex("00 00 B0 41"));
    // Block 61h shows the password with its low byte first, the reverse of the order in which the
    // command sent it.
    EXPECT_EQ(block.mid(36, 4), Hex("12 34 56 78"));
    // Another password is refused; the right one switches it off.
    EXPECT_TRUE(m.Handle(SndUd(Hex("0F 04 1F 20 47 00 00 00 01 01 00 00 B0 41 01")), kNow).isEmpty());
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 04 1F 20 47 78 56 34 12 00 00 C8 41")), kNow), Hex("E5"));
    // Switching off clears the whole setup byte; the condition 84h from before bonus/malus does
    // not come back.
    EXPECT_EQ(ReadFw2(m, 0x02B4, 1), Hex("00"));

    // Times and setups the meter cannot hold.
    for (const char *bad : {"0F 01 1F 20 4A 00 18 3C 00", "0F 01 1F 20 4A 3C 06 3C 00", "0F 01 1F 20 4A 00 06 A0 05",
                            "0F 01 1F 20 4A 00 06 00 00", "0F 01 1F 20 45 0E 00 00 00 00", "0F 01 1F 20 45 02 00 00 80 BF"})
        EXPECT_TRUE(m.Handle(SndUd(Hex(bad)), kNow).isEmpty()) << bad;
}

TEST(TariffSimSecondGeneration, BonusMalusOnlyOnTypes4And5)
{
    // Type 7: mode at 023Ch.
    TSimMeter m(Config(7, 9, QStringLiteral(R"("fw2":{"tariff":{"setup":2,"threshold":10}})")));
    EXPECT_TRUE(m.Handle(SndUd(Hex("0F 04 1F 20 47 00 00 00 00 01 00 00 B0 41 00")), kNow).isEmpty());
    // The refused command must leave both cells alone: the mode stays 02 and the threshold stays
    // 10, which is 41200000h.
    EXPECT_EQ(ReadFw2(m, 0x023C, 1), Hex("02"));
    EXPECT_EQ(ReadFw2(m, 0x0234, 4), Hex("00 00 20 41"));
}

TEST(TariffSimSecondGeneration, SwappedAfterReadsOfMemoryOrBlock60)
{
    // Type 7 keeps its fabrication number at 021Eh; block 60h carries it at offset 61.
    TSimMeter m(Config(7, 9, QStringLiteral(R"("fw2":{"fabrication_number":1000,"swap":{"after_reads":1}})")));
    EXPECT_EQ(ReadFw2(m, 0x021E, 4), Hex("E8 03 00 00"));
    EXPECT_EQ(ReadFw2(m, 0x021E, 4), Hex("E9 03 00 00")) << "the next meter's number defaults to one more";
    TSimMeter five(Config(5, 16, QStringLiteral(R"("fw2":{"fabrication_number":1000,)"
                                                R"("swap":{"after_reads":1,"fabrication_number":4711}})")));
    // Block 60h gives the number in BCD, so 1000 reads as 00 10 00 00, while the memory cell above
    // holds it in binary as E8 03 00 00. Reading the block counts towards the swap just as a
    // memory read does.
    EXPECT_EQ(Read(five, Hex("0F 04 2F 60")).mid(61, 4), Hex("00 10 00 00"));
    EXPECT_EQ(Read(five, Hex("0F 04 2F 60")).mid(61, 4), Hex("11 47 00 00"));
}

TEST(TariffSim, ScenarioChecks)
{
    // The one plain case that must pass; the refusals after it each differ from a good scenario in
    // one point, such as the misspelled "setpu" or a swap without after_reads.
    EXPECT_EQ(ScenarioError(3, QStringLiteral(R"("tariff":{"setup":2})")), QStringLiteral("accepted"));
    EXPECT_NE(ScenarioError(3, QStringLiteral(R"("tariff":{"setpu":2})")), QStringLiteral("accepted"));
    EXPECT_NE(ScenarioError(3, QStringLiteral(R"("tariff":{"setup":12})")), QStringLiteral("accepted"))
        << "the time window is the second generation's";
    EXPECT_NE(ScenarioError(3, QStringLiteral(R"("tariff":{"unit":"kWh"})")), QStringLiteral("accepted"));
    EXPECT_NE(ScenarioError(3, QStringLiteral(R"("tariff":{"swap":{"fabrication_number":5}})")),
              QStringLiteral("accepted"));
    // A swap to the same number would be no other meter, so it is refused.
    EXPECT_NE(ScenarioError(3, QStringLiteral(R"("tariff":{"fabrication_number":5,"swap":{"after_reads":1,"fabrication_number":5}})")),
              QStringLiteral("accepted"));
    EXPECT_NE(ScenarioError(2, QStringLiteral(R"("tariff":{"setup":2})")), QStringLiteral("accepted"))
        << "a second-generation meter keeps it in fw2";
    EXPECT_EQ(ScenarioError(5, QStringLiteral(R"("fw2":{"tariff":{"setup":140,"start":"06:30","bonus_password":"12345678"}})")),
              QStringLiteral("accepted"));
    EXPECT_NE(ScenarioError(5, QStringLiteral(R"("fw2":{"tariff":{"start":"24:00"}})")), QStringLiteral("accepted"));
    // 131 lies just above the limit of 130 that also holds for a typed entry.
    EXPECT_NE(ScenarioError(5, QStringLiteral(R"("fw2":{"tariff":{"temperature_limit":131}})")), QStringLiteral("accepted"));
    EXPECT_NE(ScenarioError(5, QStringLiteral(R"("fw2":{"swap":{"after_reads":0}})")), QStringLiteral("accepted"));
}
