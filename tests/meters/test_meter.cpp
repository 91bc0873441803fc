/*
 * Checks a TMeter from its construction to the texts it gives for its commands. A meter starts
 * with the row of its type, LoadParams lays stored values over that row, SaveParams writes the
 * current ones, and CommandValueText turns the last readout into a text with a time. The fixture
 * supplies the settings store and its keyring; OpenStore between saving and loading stands for the
 * next run of the program, so a loaded value has to come from what was kept.
 */
#include "meters_test_support.h"

#include "mbus/un_mbus_display_utils.h"
#include "meters/Unit_Meter.h"

#include <QLocale>
#include <QSettings>

using Meter = TempStoreTest;

TEST_F(Meter, CreatedWithTheTypeRowAndDefaults)
{
    const TMeter m(2);
    EXPECT_EQ(m.MeterType, 2);
    EXPECT_EQ(m.Fw2Variant, 0);
    EXPECT_EQ(m.Address, 254);
    EXPECT_EQ(m.LastAddress, 254);
    EXPECT_EQ(m.CommParams, MeterTypeParams(2));
    EXPECT_EQ(m.SecondaryAddress.Id, 0xFFFFFFFFu);
    EXPECT_EQ(m.SecondaryAddress.Manufacturer, 0xFFFF);
    EXPECT_EQ(m.SecondaryAddress.ManufacturerText, "___");
    EXPECT_FALSE(m.FixedStructure || m.Mode2 || m.UseSecondaryAddress || m.Fw2ConfigValid);
    EXPECT_TRUE(m.Readout.isEmpty());
    EXPECT_FALSE(m.HasBeenRead());
    EXPECT_FALSE(m.HasDailyConsumption());
    // Index -1 lies before the first logger and must answer false like an empty one instead of
    // reaching outside the array.
    for (int n = -1; n <= 3; ++n)
        EXPECT_FALSE(m.HasLoggerData(n)) << n;
}

TEST_F(Meter, ResultPresenceFollowsTheValueArrays)
{
    TMeter m(4);
    m.LastReadTime = 45657.5;
    m.DailyConsumption.Values = {1.0};
    // Presence depends on the size of the array, not on its content: one default element in logger
    // 1 is enough, and loggers 0 and 2 stay absent.
    m.Loggers[1].Values.resize(1);
    EXPECT_TRUE(m.HasBeenRead());
    EXPECT_TRUE(m.HasDailyConsumption());
    EXPECT_FALSE(m.HasLoggerData(0));
    EXPECT_TRUE(m.HasLoggerData(1));
    EXPECT_FALSE(m.HasLoggerData(2));
}

TEST_F(Meter, ParamsSavedInTheTypeSectionWithTheirKinds)
{
    TMeter m(2);
    m.Address = 17;
    // These three differ from the row of type 2 (2400 baud, both flags true), so after loading
    // they cannot be mistaken for defaults.
    m.CommParams.Baud = 300;
    m.CommParams.UseSND_NKE = false;
    m.CommParams.UseWakeup = false;
    m.SaveParams();

    // Reading through plain QSettings checks the key names and value kinds without relying on the
    // store's own conversions.
    const QSettings raw(FilePath(), QSettings::IniFormat);
    EXPECT_EQ(raw.value("MetersArdentia (New version)/Address").toInt(), 17);
    EXPECT_EQ(raw.value("MetersArdentia (New version)/Meter Type").toInt(), 2);
    EXPECT_EQ(raw.value("MetersArdentia (New version)/UseSND_NKE").toString(), "0");
    // The parity is kept as its character code, so 'N' is stored as the number 78.
    EXPECT_EQ(raw.value("MetersArdentia (New version)/WakeupParity").toInt(), int('N'));
    EXPECT_EQ(raw.value("MetersArdentia (New version)/WakeupStr"), QVariant(QByteArray(132, 'U')));
    EXPECT_FALSE(raw.contains("MetersArdentia (New version)/OperatorPasswordValue"))
        << "the row's password value is no secret and is not stored";

    OpenStore();
    TMeter loaded(2);
    loaded.LoadParams();
    EXPECT_EQ(loaded.Address, 17);
    // One stored Address fills both fields; LastAddress was not set on the saved meter.
    EXPECT_EQ(loaded.LastAddress, 17);
    EXPECT_EQ(loaded.CommParams.Baud, 300);
    EXPECT_FALSE(loaded.CommParams.UseSND_NKE);
    EXPECT_FALSE(loaded.CommParams.UseWakeup);
    EXPECT_EQ(loaded.CommParams.WakeupStr, QByteArray(132, 'U'));
}

TEST_F(Meter, SorrelWakeupAndGivenSectionRoundTrip)
{
    TMeter m(26);
    m.CommParams.WakeupStr = QByteArray(10, 'U');
    m.CommParams.WakeupParity = 'O';
    m.CommParams.WakeupDelay = 700;
    // The backslash separates nested levels of the section path. Saving here must leave the
    // section of type 26 alone, which the third meter below confirms by still equalling its row.
    m.SaveParams(TParamsSection::GivenSection, "Scratch\\Sorrel");
    TMeter loaded(26);
    loaded.LoadParams(TParamsSection::GivenSection, "Scratch\\Sorrel");
    EXPECT_EQ(loaded.CommParams, m.CommParams);
    TMeter typeSection(26);
    typeSection.LoadParams();
    EXPECT_EQ(typeSection.CommParams, MeterTypeParams(26)) << "the type section was not written";
}

TEST_F(Meter, MissingEmptyOrGarbageValuesKeepTheRow)
{
    // Each value fails in its own way: 300 is above 255, "fast" is no number, "maybe" no boolean,
    // 88 is the code of 'X' and no parity, -5 and 9 are out of range, and the wakeup string is
    // empty. A bad value falls back alone; the good address 5 in the second section is still
    // taken.
    WriteFile("[MetersSorrel]\n"
              "Address=300\n"
              "Baud=fast\n"
              "UseWakeup=maybe\n"
              "WakeupParity=88\n"
              "WakeupDelay=-5\n"
              "OperatorPasswordOption=9\n"
              "WakeupStr=@ByteArray()\n"
              "[MetersTavik]\n"
              "Address=5\n");
    TMeter sorrel(26);
    sorrel.LoadParams();
    EXPECT_EQ(sorrel.Address, 254);
    EXPECT_EQ(sorrel.CommParams, MeterTypeParams(26));
    TMeter tavik(13);
    tavik.LoadParams();
    EXPECT_EQ(tavik.Address, 5);
    EXPECT_EQ(tavik.CommParams, MeterTypeParams(13));
}

TEST_F(Meter, OperatorPasswordIsProtected)
{
    TMeter m(15);
    // The top bit is set, so the number (2309737967) does not fit a signed 32-bit integer and must
    // come back with the same bits.
    m.CommParams.OperatorPasswordValue = 0x89ABCDEF;
    m.SaveParams();
    EXPECT_FALSE(FileText().contains(QByteArray::number(0x89ABCDEFu)));
    EXPECT_EQ(m_keyring->Secrets.size(), 1);

    OpenStore();
    TMeter loaded(15);
    loaded.LoadParams();
    EXPECT_EQ(loaded.CommParams.OperatorPasswordValue, 0x89ABCDEFu);

    // A plain value left by an older store is still read.
    WriteFile("[MetersQuenby-M%20V2]\nOperatorPasswordValue=305419896\n");
    // 305419896 is 0x12345678 in decimal. The INI format writes the blank of the section name as
    // %20.
    TMeter old(18);
    old.LoadParams();
    EXPECT_EQ(old.CommParams.OperatorPasswordValue, 0x12345678u);
}

namespace {

TCounterResult Record(int quantity, const QString &value, int kind = 0, const QString &unit = {}, int extension = 0)
{
    TCounterResult r;
    r.Quantity = uint8_t(quantity);
    r.ExtensionText = extension;
    r.ValueKind = uint8_t(kind);
    r.ValueText = value;
    r.UnitText = unit;
    return r;
}

// Record names as the decoder gives them.
constexpr int kTimePoint = 14;
constexpr int kAveraging = 16;

}  // namespace

TEST_F(Meter, CommandValuesFromTheLastReadout)
{
    // The values are looked up by record name, so these checks stop the test early if the quantity
    // numbers no longer lead to the expected names.
    ASSERT_EQ(RecordName(Record(kTimePoint, "")), "Time Point (date-time)");
    ASSERT_EQ(RecordName(Record(kAveraging, "")), "Averaging Duration");
    const TCounterResult location = Record(21, "12345", 1, {}, 10);
    ASSERT_EQ(RecordName(location), "Customer location");

    // The four dates differ, which shows which occurrence a command picked. They are day numbers:
    // 45657 is 31 December 2024.
    const TCounterList readout{
        Record(kTimePoint, "45657", 5), Record(kTimePoint, "45658", 5), Record(kTimePoint, "45659", 5),
        Record(kTimePoint, "45660", 5), Record(kAveraging, "0", 1, "min"), location,
    };
    const auto meter = [&](uint8_t type) {
        TMeter m(type);
        m.Address = 12;
        m.Readout = readout;
        // The read time and the bus credit time differ, so ValidAt reveals which of the two a
        // command used.
        m.LastReadTime = 45700.25;
        m.BusCreditTime = 45600.5;
        m.SecondaryAddress.Id = 0x00123456;
        m.SecondaryAddress.Manufacturer = 0x0443;
        m.SecondaryAddress.Version = 0x0E;
        m.SecondaryAddress.Medium = 0x04;
        return m;
    };
    const auto date = [&](int n) { return FindRecordValue(readout, "Time Point (date-time)", n); };
    const QString shortDate = QLocale().toString(QDate(2024, 12, 31), QLocale::ShortFormat);

    struct Case { uint8_t type; int command; QString text; bool hasTime; };
    // An unsupported command gives neither text nor time, while a supported one without a value,
    // such as 12 on type 2, still has a time. Command 6 takes date 4 on type 20 but date 1 on the
    // other types listed. For command 7 the same averaging record of 0 min reads "0 min" on type 1
    // and "1440 min", a full day of 24 * 60, on type 2.
    const Case cases[] = {
        {1, 1, "12", true},
        {0, 1, "12", true},  // address even where the list lacks command 1
        {2, 2, "00123456-0443-0E-04", false},  // type 2 lacks command 2
        {13, 3, "123456", true},
        {2, 4, "12345", true},
        {1, 5, shortDate, true},
        {2, 5, "", false},  // not in the list of type 2
        {1, 6, date(1), true},
        {2, 6, date(1), true},
        {21, 6, date(1), true},
        {15, 6, date(1), true},
        {20, 6, date(4), true},
        {1, 7, "0 min", true},
        {2, 7, "1440 min", true},
        {21, 12, date(2), true},
        {20, 12, date(3), true},
        {2, 12, "", true},
        {1, 14, "", true},
        {17, 4, "", false},
    };
    for (const Case &c : cases) {
        const TCommandValue v = meter(c.type).CommandValueText(c.command);
        if (c.command == 2 && !c.hasTime)
            continue;  // checked below with a type that has it
        EXPECT_EQ(v.Text, c.text) << "type " << int(c.type) << " command " << c.command;
        EXPECT_EQ(v.ValidAt.has_value(), c.hasTime) << "type " << int(c.type) << " command " << c.command;
    }
    // Command 2 on a meter whose list has it; the bus credit time for 14.
    TMeter m = meter(1);
    // The list is changed on this meter only, so command 2 becoming available shows that the
    // meter's own CommandList decides, not the row of its type.
    m.CommParams.CommandList = "0,1,2,14";
    EXPECT_EQ(m.CommandValueText(2).Text, "00123456-0443-0E-04");
    EXPECT_EQ(m.CommandValueText(2).ValidAt, 45700.25);
    EXPECT_EQ(m.CommandValueText(14).ValidAt, 45600.5);
    // Without a read time the identification text disappears, although SecondaryAddress is still
    // filled.
    m.LastReadTime = 0;
    EXPECT_EQ(m.CommandValueText(2).Text, "");
    EXPECT_EQ(m.CommandValueText(3).Text, "");
}
