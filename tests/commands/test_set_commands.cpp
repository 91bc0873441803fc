// The standard set-commands: their user data against bytes worked out by
// hand, then the real serial code over a pseudo-terminal against the
// simulated meters (what went over the line, what the meter took, what a
// readout shows afterwards, the refusals that send nothing, and the
// password bytes kept out of the log).

#include "commands_test_support.h"

#include "commands/un_command_flows.h"
#include "commands/un_set_commands.h"
#include "devices/modules/Unit_Tavik_Lume.h"
#include "meters/Unit_BrennUtils.h"
#include "sim_meter.h"

using namespace ops;

namespace {


// As a four-byte M-Bus date-time this is 05 0A 62 13: minute 5, hour 10, then day 2 with the low
// three bits of year 11 above it (3 << 5 | 2 = 62h), then month 3 with the high year bits (1 << 4
// | 3 = 13h). The format has no seconds, so the 37 must vanish without rounding the minute up.
const QDateTime kMarch2 = QDateTime(QDate(2011, 3, 2), QTime(10, 5, 37));

// One builder result and the bytes it must give, as spaced capital hex. An empty expected text
// means the builder has no data for that meter type.
struct TDataCase {
    const char *what;
    QByteArray data;
    const char *expected;
};

}  // namespace

TEST(SetCommandData, UserDataOfEveryWrite)
{
    // Numbers go out least significant byte first. Averaging in the second generation falls back
    // to 1440 minutes (A0 05) for both 1500 and -1; the first generation sends three-minute steps,
    // so 60 and 62 both give 20 = 14h. Bus credit needs care: 95h means off in the first
    // generation but on in the second, and 9Ah the reverse. The module date-time ignores the
    // password passed in, as that travels in the opening frame.
    const TDataCase cases[] = {
        {"address 5", setcmd::PrimaryAddressData(5), "01 7A 05"},
        {"ID 00000001", setcmd::MeterIdData(0x00000001), "0C 79 01 00 00 00"},
        {"ID 12345678", setcmd::MeterIdData(0x12345678), "0C 79 78 56 34 12"},
        {"location 123", setcmd::CustomerLocationData(123), "0C FD 10 23 01 00 00"},
        {"location keeps the lowest eight digits", setcmd::CustomerLocationData(1234567890), "0C FD 10 90 78 56 34"},
        {"date-time, first generation", setcmd::DateTimeData(1, kMarch2, 0), "04 6D 05 0A 62 13"},
        {"date-time, second generation with password", setcmd::DateTimeData(2, kMarch2, 0x11223344),
         "04 FD 16 44 33 22 11 04 6D 05 0A 62 13"},
        {"date-time, type 21", setcmd::DateTimeData(21, kMarch2, 0), "0F 05 57 04 ED 00 05 0A 62 13"},
        {"date-time, module (inside the bracket)", setcmd::DateTimeData(16, kMarch2, 0x11223344), "04 6D 05 0A 62 13"},
        {"date-time, other types", setcmd::DateTimeData(0, kMarch2, 0), ""},
        {"fixed date, second generation", setcmd::StorageDateData(7, QDate(2011, 3, 2)), "42 EC 7F 62 13"},
        {"fixed date, others", setcmd::StorageDateData(0, QDate(2011, 3, 2)), "02 EC 00 62 13"},
        {"averaging 1500, second generation", setcmd::AveragingData(2, 1500), "0F 01 1F 20 8A A0 05"},
        {"averaging -1, second generation", setcmd::AveragingData(4, -1), "0F 01 1F 20 8A A0 05"},
        {"averaging 60, second generation", setcmd::AveragingData(10, 60), "0F 01 1F 20 8A 3C 00"},
        {"averaging 60, first generation", setcmd::AveragingData(1, 60), "0F 1F 00 65 09 02 C2 81 14"},
        {"averaging 62, first generation rounds down", setcmd::AveragingData(9, 62), "0F 1F 00 65 09 02 C2 81 14"},
        {"averaging, other types", setcmd::AveragingData(20, 60), ""},
        {"reset min/max, type 20", setcmd::ResetMinMaxData(20), "0F 05 45"},
        {"reset min/max, type 21", setcmd::ResetMinMaxData(21), "0F 07 45"},
        {"reset min/max, type 25", setcmd::ResetMinMaxData(25), "0F 07 45"},
        {"reset min/max, first generation", setcmd::ResetMinMaxData(3), "0F 1F 00 65 09 01 B2"},
        {"reset min/max, second generation", setcmd::ResetMinMaxData(5), "0F 01 1F 20 10"},
        {"reset min/max, other types", setcmd::ResetMinMaxData(0), ""},
        {"collision detection on", setcmd::SelectTelegramsData(0x80), "0F 01 1F 20 5A 80"},
        {"bus credit on, first generation", setcmd::BusCreditData(6, true), "0F 1F 00 65 09 02 9A 00"},
        {"bus credit off, first generation", setcmd::BusCreditData(6, false), "0F 1F 00 65 09 02 95 FF"},
        {"bus credit on, second generation", setcmd::BusCreditData(8, true), "0F 01 1F 20 95"},
        {"bus credit off, second generation", setcmd::BusCreditData(8, false), "0F 01 1F 20 9A"},
        {"battery large C", setcmd::BatteryTypeData(1), "0F 01 1F 20 9C 01"},
        {"simulated temperatures 300 and 5", setcmd::SimulatedTemperaturesData(0x11223344, 300, 5),
         "0F 04 1F 20 43 44 33 22 11 2C 01 05 00"},
        {"flow threshold truncated", setcmd::FlowThresholdData(0x11223344, 1234.9), "0F 04 1F 20 41 44 33 22 11 D2 04 00 00"},
    };
    for (const TDataCase &c : cases)
        EXPECT_EQ(c.data.toHex(' ').toUpper(), QByteArray(c.expected)) << c.what;
}

TEST(SetCommandData, BaudRateSwitchCodes)
{
    // Zero means that there is no switch code for the rate; SetBaudRate turns such a rate down, as
    // the 1200 baud case of RefusalsSendNothing shows.
    const std::pair<int, int> cases[] = {{300, 0xB8}, {2400, 0xBB}, {9600, 0xBD}, {19200, 0xBE}, {1200, 0}, {4800, 0}};
    for (auto [rate, ci] : cases)
        EXPECT_EQ(setcmd::BaudRateCI(rate), ci) << rate;
}

TEST(SetCommandData, SecondGenerationPasswordFieldKeepsThePairsInTheOrderTyped)
{
    // The first typed pair lands in the lowest byte: "a1B2" gives 0xB2A1. Short input leaves the
    // upper bytes zero and empty input is password 0, whereas more than eight digits, a blank, a
    // sign or a letter beyond F gives no value at all.
    const std::pair<const char *, std::optional<uint32_t>> cases[] = {
        {"11223344", 0x44332211u}, {"12", 0x00000012u}, {"", 0u}, {"a1B2", 0x0000B2A1u},
        {"123456789", std::nullopt}, {"12 4", std::nullopt}, {"+1", std::nullopt}, {"G0", std::nullopt}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Fw2PasswordFromHex(QString::fromLatin1(text)), expected) << text;
    // Sent as four bytes least significant first, the typed pairs come out in the order typed.
    EXPECT_EQ(setcmd::PasswordBytes(*Fw2PasswordFromHex(QStringLiteral("11223344"))), Hex("11 22 33 44"));
}

namespace {

// Default for both the simulated meter and the TMeter that talks to it; the two rates must agree
// for an answer.
constexpr int kBaud = 9600;

// A meter whose telegram carries a customer location and a date-time, so a
// readout shows what the set-commands wrote.
QString RecordMeter(int type, int address, const QString &id, int baud = kBaud)
{
    // The value 5 under VIB 13 counts litres, so a readout shows it as 0.005 cubic metres. Tests
    // use that text as proof that the meter answered.
    return Meter(address, id, baud, QStringLiteral(R"("type":%1)").arg(type),
                 QStringLiteral(R"({"records":[{"dib":"04","vib":"13","value":5},)"
                                R"({"dib":"0C","vib":"FD10","data":"11111111"},)"
                                R"({"dib":"04","vib":"6D","data":"00000101"}]})"));
}

// The master's view of a meter, set up apart from the simulated one. Type and address may differ
// from the simulated meter on purpose, which is how tests reach for an address where nobody
// answers.
TMeter MeterAt(uint8_t type, uint8_t address, int baud = kBaud)
{
    TMeter m(type);
    m.CommParams.Baud = baud;
    m.CommParams.UseWakeup = false;
    m.Address = address;
    return m;
}


// Adds the framing to user data worked out by hand. Tests that compare with this check the
// contents; the address and baud rate tests spell out whole frames, checksum included.
QByteArray Frame(uint8_t a, uint8_t ci, const QByteArray &data) { return BuildSndUD(a, ci, data); }

// Runs TSetCommands against simulated meters and looks from three sides: the frames the simulator
// received, the log, and a fresh readout. Received frames pile up over a test, so indexes count
// from its start, even after ClearLog.
class SetCommandBus : public TBusTest {
protected:
    void StartWith(const QStringList &meters)
    {
        Start(Scenario(meters));
        // The password tests need the sent frames in the log; without them, a search for password
        // bytes would find nothing and prove nothing.
        form->SetDebugMode(true);
    }
    // The value text of the first record with this VIB after a fresh readout.
    QString ReadValue(TMeter &m, const char *vib)
    {
        // Clears the old records first, so a value left from an earlier readout cannot pass for a
        // new one. The silent mode is there because tests search the log afterwards.
        form->ReadoutMeter(m, TSndNke::Send, TReadLog::Silent, -1, TClearFirst::Clear);
        for (const TCounterResult &r : m.Readout)
            if (r.VIB.toByteArray() == Hex(vib))
                return r.ValueText;
        // A text no meter value has, so a missing record shows up in a comparison with an expected
        // value.
        return QStringLiteral("<none>");
    }
    // One string, so that a test can look for a fragment without knowing which line holds it.
    QString JoinedLog() { return Log().join(QLatin1Char('\n')); }
};

}  // namespace

TEST_F(SetCommandBus, AddressOfASecondaryAddressedMeterGoesTo253BetweenSelectionAndDeselection)
{
    StartWith({RecordMeter(0, 3, QStringLiteral("12345678"))});
    TMeter m = MeterAt(0, 3);
    // With this set, the command has to select the meter by its ID, manufacturer, version and
    // medium, and then write to 253 (FDh), the address of the selected meter. The four fields must
    // match the simulated meter or nobody is selected.
    m.UseSecondaryAddress = true;
    m.SecondaryAddress.Id = 0x12345678;
    m.SecondaryAddress.Manufacturer = TextToManufacturer(QStringLiteral("QXA"));
    m.SecondaryAddress.Version = 1;
    m.SecondaryAddress.Medium = 4;
    TSetCommands(*form).SetPrimaryAddress(m, 7);
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    // The checks below index from the end, so fewer than three frames must stop the test here.
    ASSERT_GE(frames.size(), 3);
    // Length 6 covers C, A, CI and three data bytes. The checksum is the low byte of their sum: 53
    // + FD + 51 + 01 + 7A + 07 = 223h, hence 23.
    EXPECT_EQ(frames.at(frames.size() - 2), Hex("68 06 06 68 53 FD 51 01 7A 07 23 16"));
    // Skips the four header bytes 68 L L 68 to compare C, A and CI; CI 52h is the selection.
    EXPECT_EQ(frames.at(frames.size() - 3).mid(4, 3), Hex("53 FD 52")) << "the selection before";
    EXPECT_EQ(frames.last(), Hex("10 40 FD 3D 16")) << "the deselection after";
    // The command also updates the TMeter it was given, so the caller can go on with the new
    // address.
    EXPECT_EQ(m.Address, 7);
    EXPECT_EQ(m.LastAddress, 7);
    EXPECT_TRUE(JoinedLog().contains(QStringLiteral("Setting address to 7...")));
    EXPECT_TRUE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));

    // A fresh TMeter with plain primary addressing, so the answer proves that the meter itself
    // moved to 7 and owes nothing to the selection.
    TMeter atNew = MeterAt(0, 7);
    EXPECT_EQ(ReadValue(atNew, "13"), QStringLiteral("0.005")) << "the meter answers at its new address";
}

TEST_F(SetCommandBus, IdLocationAndDateTimeShowInTheNextReadout)
{
    StartWith({RecordMeter(1, 4, QStringLiteral("11111111"))});
    TMeter m = MeterAt(1, 4);
    TSetCommands set(*form);
    set.SetMeterId(m, 0x12345678);
    set.SetCustomerLocation(m, 123);
    // Type 1 is of the first generation, whose date-time frame carries no password; 0 is passed in
    // its place.
    set.SetDateTime(m, kMarch2, 0);
    const QVector<QByteArray> frames = LongFrames(*sim);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], Frame(4, 0x51, Hex("0C 79 78 56 34 12")));
    EXPECT_EQ(frames[1], Frame(4, 0x51, Hex("0C FD 10 23 01 00 00")));
    EXPECT_EQ(frames[2], Frame(4, 0x51, Hex("04 6D 05 0A 62 13")));
    // Checked before any readout: SetMeterId itself stores the new ID in the TMeter. The same
    // check after the readout shows that it still holds then.
    EXPECT_EQ(m.SecondaryAddress.Id, 0x12345678u);

    form->ReadoutMeter(m, TSndNke::Send, TReadLog::Silent, -1, TClearFirst::Clear);
    EXPECT_EQ(m.SecondaryAddress.Id, 0x12345678u);
    QStringList texts;
    for (const TCounterResult &r : m.Readout)
        texts << r.ValueText;
    // The location was sent as the eight digits 00000123, but is shown without the leading zeros.
    EXPECT_TRUE(texts.contains(QStringLiteral("123"))) << texts.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(m.Readout.size(), 3);
    EXPECT_EQ(m.Readout.at(2).ValueKind, 5);
    // The text holds the date as a serial number, so it is compared as a number against 10:05:00;
    // the 37 seconds of kMarch2 were never sent.
    EXPECT_NEAR(m.Readout.at(2).ValueText.toDouble(), DateTimeToSerial(QDateTime(QDate(2011, 3, 2), QTime(10, 5))), 1e-9)
        << "the date-time record as written, without seconds: " << m.Readout.at(2).ValueText.toStdString();
}

TEST_F(SetCommandBus, BaudRateSwitchIsAcknowledgedAtTheOldRateAndTheMeterAnswersAtTheNew)
{
    StartWith({RecordMeter(0, 5, QStringLiteral("55555555"), 2400)});
    TMeter m = MeterAt(0, 5, 2400);
    TSetCommands(*form).SetBaudRate(m, 9600);
    // Guards last(), which must not be called on an empty vector.
    ASSERT_FALSE(LongFrames(*sim).isEmpty());
    // The rate is in the CI field alone (BDh for 9600) and no data follows, so the length is 3.
    // The checksum is 53 + 05 + BD = 115h, hence 15.
    EXPECT_EQ(LongFrames(*sim).last(), Hex("68 03 03 68 53 05 BD 15 16"));
    // A new TMeter at 9600, as the answer must come at the new rate whatever the command left in
    // the old object.
    TMeter fast = MeterAt(0, 5, 9600);
    EXPECT_EQ(ReadValue(fast, "13"), QStringLiteral("0.005"));
}

TEST_F(SetCommandBus, RefusalsSendNothing)
{
    StartWith({RecordMeter(0, 6, QStringLiteral("66666666"))});
    TMeter m = MeterAt(0, 6);
    TSetCommands set(*form);
    // A rate without a switch code raises the protocol exception; the refusals below raise the
    // action exception. Callers that catch just one of them depend on this split.
    EXPECT_THROW(set.SetBaudRate(m, 1200), EQuillonProtocolException);
    EXPECT_THROW(set.SetAveragingDuration(m, 60), EQuillonActionException) << "type 0 has no averaging";
    EXPECT_THROW(set.ResetMinMax(m), EQuillonActionException);
    EXPECT_THROW(set.ClearErrors(m), EQuillonActionException);
    EXPECT_THROW(set.SelectTelegrams(m, 0x80), EQuillonActionException);
    EXPECT_THROW(set.SetPassword(m, 1), EQuillonActionException);
    EXPECT_THROW(set.SetDateTime(m, kMarch2, 0), EQuillonActionException);
    // 250 is the highest primary address a meter may be given; 251 is the first one beyond.
    EXPECT_THROW(set.SetPrimaryAddress(m, 251), EQuillonActionException);
    // The simulated meter at 6 is of type 0, but that does not matter, as the refusal must come
    // before the line is used. 1440 minutes would be 480 steps, and one byte ends at 255, or 765
    // minutes.
    TMeter firstGeneration = MeterAt(1, 6);
    EXPECT_THROW(set.SetAveragingDuration(firstGeneration, 1440), EQuillonActionException)
        << "a day does not fit the one byte of three-minute steps";
    // Checked once, after all the refusals, so it covers every one of them.
    EXPECT_TRUE(LongFrames(*sim).isEmpty());
    EXPECT_FALSE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));
}

TEST_F(SetCommandBus, MissingAcknowledgeFailsAndIsNeverReportedAsSuccess)
{
    StartWith({RecordMeter(0, 6, QStringLiteral("66666666"))});
    TMeter m = MeterAt(0, 9);  // nobody answers at 9
    EXPECT_ANY_THROW(TSetCommands(*form).SetCustomerLocation(m, 1));
    EXPECT_FALSE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));
}

TEST_F(SetCommandBus, ManufacturerPasswordsNeverReachTheLog)
{
    StartWith({RecordMeter(0, 8, QStringLiteral("88888888"))});
    TMeter m = MeterAt(0, 8);
    // SetFlowThreshold takes the threshold from the meter's configuration, not from an argument.
    // The fraction is cut off: 1234 = 04D2h, sent as D2 04 00 00.
    m.Fw2Config.u32_flow_treshold = 1234.9;
    TSetCommands set(*form);
    set.SetSimulatedTemperatures(m, 0xA1B2C3D4, 300, 5);
    set.SetFlowThreshold(m, 0xA1B2C3D4);
    const QVector<QByteArray> frames = LongFrames(*sim);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], Frame(8, 0x51, Hex("0F 04 1F 20 43 D4 C3 B2 A1 2C 01 05 00")));
    EXPECT_EQ(frames[1], Frame(8, 0x51, Hex("0F 04 1F 20 41 D4 C3 B2 A1 D2 04 00 00")));
    const QString log = JoinedLog();
    // Makes the search below meaningful: frames are in the log, so missing password bytes were
    // really left out.
    EXPECT_TRUE(log.contains(QStringLiteral(">> 68|"))) << "the frame log is on";
    // Password bytes in the order sent, joined by the bar the log puts between bytes. Pairs are
    // used because a single byte could turn up by chance elsewhere in a frame.
    for (const char *b : {"D4|C3", "B2|A1"})
        EXPECT_FALSE(log.contains(QLatin1String(b))) << b << "\n" << log.toStdString();
}

TEST_F(SetCommandBus, ModulePasswordChangesInsideTheBracketAndOpensWithTheNewOneAfterwards)
{
    StartWith({QStringLiteral(R"({"type":15,"address":15,"id":"20260015","manufacturer":"QXA","version":72,"medium":7,)"
                              R"("baud":%1,"device":{"module":{"password":"12345678","rotations":5,"litres_per_rotation":10,)"
                              R"("fixed_date":"24.12"}}})")
                   .arg(kBaud)});
    TMeter m = MeterAt(15, 15);
    TSetCommands set(*form);
    // The old password comes before the new one in the arguments. The old one opens the bracket,
    // the new one is written inside it, and a third frame closes it.
    set.SetModulePassword(m, 0x12345678, 0xCAFEBABE);
    const QVector<QByteArray> frames = LongFrames(*sim);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], Frame(15, 0x51, Hex("0F 02 1F 20 20 78 56 34 12")));
    EXPECT_EQ(frames[1], Frame(15, 0x51, Hex("04 FD 16 BE BA FE CA")));
    EXPECT_EQ(frames[2], Frame(15, 0x51, Hex("0F 02 1F 20 A5")));
    const QString log = JoinedLog();
    EXPECT_TRUE(log.contains(QStringLiteral(">> 68|"))) << "the frame log is on";
    // Two pairs from the new password and two from the old one, since both cross the line here.
    for (const char *b : {"BE|BA", "FE|CA", "78|56", "34|12"})
        EXPECT_FALSE(log.contains(QLatin1String(b))) << b << "\n" << log.toStdString();

    // Has to open the bracket with the new password: the simulated module no longer takes the old
    // one.
    set.SetStorageDate(m, QDate(2027, 6, 30), 0xCAFEBABE);
    // Three frames came from the password change, so index 3 is the opening of this bracket and 4
    // the date. The date goes as day 30 (1Eh) and month 6, without a year.
    EXPECT_EQ(LongFrames(*sim).at(4), Frame(15, 0x51, Hex("0F 02 1F 20 B5 1E 06")));
    // The first five characters, the year and its dash, are cut off because the year was not part
    // of what was written.
    EXPECT_EQ(TModuleProtocol(*form).ReadModuleFixedDate(m, 0xCAFEBABE).toString(Qt::ISODate).mid(5),
              QStringLiteral("06-30"));
}

TEST(SetCommandData, NimbraResetAndTelegramSelection)
{
    // The Nimbra reset names the code twice, once in each of its two records. SelectTelegramsData
    // passes its code through as the last byte, whether it picks telegrams (0 to 3) or collision
    // detection (40h, 80h).
    const TDataCase cases[] = {
        {"Nimbra: report the codes of volume and flow", setcmd::NimbraSelectVifData(), "88 07 FD 3A C8 07 FD 3A"},
        {"Nimbra: reset the value of code 3Bh", setcmd::NimbraResetData(0x3B), "2C 3B 99 99 99 99 1C 3B 00 00 00 00"},
        {"one telegram", setcmd::SelectTelegramsData(0), "0F 01 1F 20 5A 00"},
        {"one telegram extended", setcmd::SelectTelegramsData(1), "0F 01 1F 20 5A 01"},
        {"all telegrams", setcmd::SelectTelegramsData(2), "0F 01 1F 20 5A 02"},
        {"one telegram with AR compatibility", setcmd::SelectTelegramsData(3), "0F 01 1F 20 5A 03"},
        {"collision detection off", setcmd::SelectTelegramsData(0x40), "0F 01 1F 20 5A 40"},
    };
    for (const TDataCase &c : cases)
        EXPECT_EQ(c.data.toHex(' ').toUpper(), QByteArray(c.expected)) << c.what;
}

TEST(SetCommandData, ReadoutTelegramCodeInForceAndTheCodesAMeterTakes)
{
    // Codes 0 to 3 stand for themselves and any other stored byte counts as 2, also the 80h that
    // switches collision detection on.
    const std::pair<int, int> inForce[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {0x80, 2}, {0xFF, 2}};
    for (auto [stored, code] : inForce)
        EXPECT_EQ(ReadoutTelegramCodeOf(uint8_t(stored)), code) << stored;

    const QString type = QStringLiteral("Command is not supported for this meter type.");
    const QString firmware = QStringLiteral("Command is not supported for this firmware version.");
    struct TCase {
        int type, variant, code;
        QString refusal;
    };
    // An empty refusal means the code is taken. Code 3 depends on the variant for type 2 alone:
    // variant 1 is refused for its firmware, 2 and 3 take it. Types 4, 5 and 7 are refused by
    // type, as are the codes outside 0 to 3.
    const TCase cases[] = {
        {2, 1, 0, {}},       {2, 1, 2, {}},       {2, 1, 3, firmware}, {2, 2, 3, {}}, {2, 3, 3, {}},
        {4, 6, 1, {}},       {4, 6, 3, type},     {5, 0, 3, type},     {7, 0, 3, type},
        {5, 0, 4, type},     {5, 0, -1, type},
    };
    for (const TCase &c : cases) {
        TMeter m(uint8_t(c.type));
        // Set by hand, as no readout takes place that could fill it in.
        m.Fw2Variant = uint8_t(c.variant);
        EXPECT_EQ(ReadoutTelegramCodeRefusal(m, c.code), c.refusal) << c.type << " v" << c.variant << " code " << c.code;
    }
}

// The simulated meters take only the writes their type knows, worked out
// from the telegrams of each type by hand.
TEST(SimMeterWrites, EachTypeTakesOnlyWhatItKnows)
{
    struct TCase {
        int type;
        const char *data;
        bool taken;
    };
    // The whole of the data must be understood, not just its start: the last row begins with a
    // valid address and location and still fails on the trailing FF. For the Nimbra reset both
    // halves must name the same code, so 3B with 3B passes and 3B with 3C does not. Where a type
    // is listed with a reset, 20 takes 05 45 while 21 and 25 take 07 45, the same bytes
    // ResetMinMaxData builds for them.
    const TCase cases[] = {
        {0, "0F 99 99", true},                         // a meter of unknown type takes everything
        {3, "01 7A 05", true},                         // every type takes a new address
        {20, "01 7A 05", true},
        {3, "0C 79 78 56 34 12", true},
        {20, "0C 79 78 56 34 12", false},              // the Morrow E keeps its ID
        {3, "0C FD 10 23 01 00 00", true},
        {20, "0C FD 10 23 01 00 00", false},
        {1, "04 6D 05 0A 62 13", true},
        {22, "04 6D 05 0A 62 13", false},
        {20, "0F 05 57 04 ED 00 05 0A 62 13", true},
        {21, "0F 05 57 04 ED 00 05 0A 62 13", true},
        {25, "0F 05 57 04 ED 00 05 0A 62 13", false},
        {20, "02 EC 00 62 13", true},
        {1, "02 EC 00 62 13", false},
        {5, "42 EC 7F 62 13", true},
        {1, "42 EC 7F 62 13", false},
        {6, "0F 1F 00 65 09 02 C2 81 14", true},
        {6, "0F 1F 00 65 09 01 B2", true},
        {6, "0F 1F 00 65 09 02 9A 00", true},
        {6, "0F 1F 00 65 09 02 95 FF", true},
        {20, "0F 05 45", true},
        {20, "0F 07 45", false},
        {21, "0F 07 45", true},
        {25, "0F 07 45", true},
        {25, "0F 05 45", false},
        {20, "0F 05 49 76 EC", true},
        {20, "0F 05 54", true},
        {24, "88 07 FD 3A C8 07 FD 3A", true},
        {24, "2C 3B 99 99 99 99 1C 3B 00 00 00 00", true},
        {24, "2C 3B 99 99 99 99 1C 3C 00 00 00 00", false},
        {23, "0F 1F 00 65 09 01 B2", false},
        {2, "04 FD 16 44 33 22 11", true},
        {3, "04 FD 16 44 33 22 11", false},
        {3, "01 7A 05 0C FD 10 23 01 00 00 FF", false},  // a trailing byte that is no record
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SimTypeAccepts(c.type, Hex(c.data)), c.taken) << "type " << c.type << ": " << c.data;
}

namespace {

// A Nimbra that reports the codes of volume and flow in its telegram: the
// second record holds the code of the value its reset takes (59 = 3Bh).
QString NimbraMeter(int address, bool thirdRecord)
{
    QString records = QStringLiteral(R"({"dib":"04","vib":"13","value":1234},{"dib":"01","vib":"FD3A","value":59})");
    // Makes the answer one record too long, which ResetMinMax must treat as a read error.
    if (thirdRecord)
        records += QStringLiteral(R"(,{"dib":"01","vib":"FD3A","value":60})");
    return Meter(address, QStringLiteral("24242424"), kBaud, QStringLiteral(R"("type":24)"),
                 QStringLiteral(R"({"records":[%1]})").arg(records));
}

QString Fw2Meter(int type, int address, int version, const QString &fw2)
{
    // The ops:: is needed: inside this namespace the plain name would find this four-argument
    // function first and not compile. The date-time record starts at a known date, so a test can
    // tell whether a write changed it.
    return ops::Fw2Meter(type, address, version, fw2, QStringLiteral(R"({"records":[{"dib":"04","vib":"06","value":44614},{"dib":"04","vib":"6D","value":"2026-01-01T00:00"}]})"));
}

QString ModuleMeter(int type, int address, int version)
{
    // The ID is "2026" followed by the address padded to four digits: address 15 gives 20260015.
    // All these modules start with the password 12345678 and the fixed date 24.12.
    return QStringLiteral(R"({"type":%1,"address":%2,"id":"2026%3","manufacturer":"QXA","version":%4,"medium":7,)"
                          R"("baud":%5,"device":{"module":{"password":"12345678","rotations":5,"fixed_date":"24.12"}}})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version)
        .arg(kBaud);
}

}  // namespace

TEST_F(SetCommandBus, NimbraResetsWithTheCodeOfItsSecondRecord)
{
    // Both are of type 24 and share an ID; the primary address, 24 or 25, tells them apart.
    StartWith({NimbraMeter(24, false), NimbraMeter(25, true)});
    TMeter m = MeterAt(24, 24);
    TSetCommands set(*form);
    set.ResetMinMax(m);
    QVector<QByteArray> frames = LongFrames(*sim);
    // The first frame asks the meter to report its codes. The readout that follows adds no long
    // frame, and the 59 in its second record becomes the 3B in the reset frame.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], Frame(24, 0x51, Hex("88 07 FD 3A C8 07 FD 3A")));
    EXPECT_EQ(frames[1], Frame(24, 0x51, Hex("2C 3B 99 99 99 99 1C 3B 00 00 00 00")));
    EXPECT_TRUE(JoinedLog().contains(QStringLiteral("Nimbra - Select Volume-VIF and Flow-VIF")));
    EXPECT_TRUE(JoinedLog().contains(QStringLiteral("Nimbra - Reset min/max values")));

    // Three records: the meter did not answer as asked, and nothing is reset.
    ClearLog();
    // Type 24 at address 25, the meter that reports three records.
    TMeter three = MeterAt(24, 25);
    try {
        set.ResetMinMax(three);
        // FAIL ends the test at once and throws nothing the catch below would take.
        FAIL() << "three records must fail";
    } catch (const EQuillonProtocolException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Read error"));
    }
    frames = LongFrames(*sim);
    // Two frames are left from the first meter, so the third is the request for the codes; a
    // fourth would be a reset that must not happen.
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[2], Frame(25, 0x51, Hex("88 07 FD 3A C8 07 FD 3A")));
    EXPECT_FALSE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));
}

TEST_F(SetCommandBus, MorrowBusCreditAtAnUnknownAddressUsesTheDefaultStatusBytes)
{
    StartWith({RecordMeter(20, 20, QStringLiteral("20202020"))});
    // 254 is the address that every meter answers, which works here because a single meter is on
    // the bus.
    TMeter m = MeterAt(20, 254);
    TSetCommands set(*form);
    set.SetBusCredit(m, false);
    set.SetBusCredit(m, true);
    const QVector<QByteArray> frames = LongFrames(*sim);
    // Two frames for each switch. Off and on differ in one bit of the first status byte: 56h
    // against 76h. The frame 0F 05 54 follows in both cases.
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames[0], Frame(254, 0x51, Hex("0F 05 49 56 EC")));
    EXPECT_EQ(frames[1], Frame(254, 0x51, Hex("0F 05 54")));
    EXPECT_EQ(frames[2], Frame(254, 0x51, Hex("0F 05 49 76 EC")));
    EXPECT_EQ(frames[3], Frame(254, 0x51, Hex("0F 05 54")));
    // The mask 4Fh drops the frame count bits 10h and 20h, so both 5Bh and 7Bh, the two forms of
    // the readout request, come out as 4Bh.
    EXPECT_EQ(ShortC(ReceivedFrames(*sim).last()) & 0x4F, 0x4B) << "a readout request ends the switch";
}

TEST_F(SetCommandBus, TypedMeterKeepsSilentOnAWriteItsTypeDoesNotKnow)
{
    StartWith({RecordMeter(20, 20, QStringLiteral("20202020"))});
    TMeter m = MeterAt(20, 20);
    // Type 20 has no customer location, as the table of SimMeterWrites says, so no acknowledge
    // comes and the call must end in an exception.
    EXPECT_ANY_THROW(TSetCommands(*form).SetCustomerLocation(m, 123));
    EXPECT_FALSE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));
}

TEST_F(SetCommandBus, SecondGenerationDateTimeIsTakenOnlyWithTheMeterPassword)
{
    StartWith({Fw2Meter(5, 5, 16, QStringLiteral(R"("password":"A1B2C3D4")"))});
    TMeter m = MeterAt(5, 5);
    TSetCommands set(*form);
    // The type supports the command, so the failure comes from the password alone.
    EXPECT_ANY_THROW(set.SetDateTime(m, kMarch2, *Fw2PasswordFromHex(QStringLiteral("11111111"))));
    EXPECT_FALSE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));
    // The readout must not show the date that was refused.
    EXPECT_NE(ReadValue(m, "6D").toDouble(), DateTimeToSerial(QDateTime(QDate(2011, 3, 2), QTime(10, 5))));

    set.SetDateTime(m, kMarch2, *Fw2PasswordFromHex(QStringLiteral("A1B2C3D4")));
    // Password and date-time travel in one frame, the password first and its pairs in the order
    // typed.
    EXPECT_EQ(LongFrames(*sim).last(),
              Frame(5, 0x51, Hex("04 FD 16 A1 B2 C3 D4 04 6D 05 0A 62 13")));
    EXPECT_NEAR(ReadValue(m, "6D").toDouble(), DateTimeToSerial(QDateTime(QDate(2011, 3, 2), QTime(10, 5))), 1e-9);
}

TEST_F(SetCommandBus, ModuleDateWritesWithAWrongPasswordAreFoundByTheReadBack)
{
    StartWith({ModuleMeter(15, 15, 72), ModuleMeter(16, 16, 73)});
    TSetCommands set(*form);
    const uint32_t wrong = 0x11111111, right = 0x12345678;
    TMeter m15 = MeterAt(15, 15);
    // A try block, where EXPECT_THROW would do for the type alone, because the message has to be
    // looked at as well.
    try {
        set.SetStorageDate(m15, QDate(2027, 6, 30), wrong);
        FAIL() << "a fixed date the module did not take";
    } catch (const EQuillonActionException &e) {
        // The message quotes the date read back, 24.12, so the user learns what the module still
        // holds.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("24.12"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));
    set.SetStorageDate(m15, QDate(2027, 6, 30), right);
    EXPECT_TRUE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));

    for (TMeter m : {MeterAt(15, 15), MeterAt(16, 16)}) {
        // Success lines from the storage date or from the round before would otherwise spoil the
        // check after the wrong password.
        ClearLog();
        // Three days ahead, so a clock running near the present time cannot match the written
        // value by itself when the read-back compares them.
        const QDateTime later = QDateTime::currentDateTime().addDays(3);
        EXPECT_THROW(set.SetDateTime(m, later, wrong), EQuillonActionException) << int(m.MeterType);
        EXPECT_FALSE(JoinedLog().contains(QStringLiteral("Command executed successfully."))) << int(m.MeterType);
        // The same meter and the same time again with the right password, which shows that the
        // password made the difference.
        set.SetDateTime(m, later, right);
        EXPECT_TRUE(JoinedLog().contains(QStringLiteral("Command executed successfully."))) << int(m.MeterType);
    }
}

TEST_F(SetCommandBus, ModulePasswordChangeClaimsNoSuccess)
{
    StartWith({ModuleMeter(15, 15, 72)});
    TMeter m = MeterAt(15, 15);
    // The old password is wrong, yet the call returns without an exception. It can only report in
    // the log that the change is unconfirmed.
    TSetCommands(*form).SetModulePassword(m, 0x11111111, 0xCAFEBABE);
    EXPECT_FALSE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));
    // Compares with the text from TSetCommands itself, so a change of wording needs no change
    // here.
    EXPECT_TRUE(JoinedLog().contains(TSetCommands::ModulePasswordUnconfirmedText()));
}
