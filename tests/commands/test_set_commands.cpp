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

using namespace ops;

namespace {


const QDateTime kMarch2 = QDateTime(QDate(2011, 3, 2), QTime(10, 5, 37));

struct TDataCase {
    const char *what;
    QByteArray data;
    const char *expected;
};

}  // namespace

TEST(SetCommandData, UserDataOfEveryWrite)
{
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
    const std::pair<int, int> cases[] = {{300, 0xB8}, {2400, 0xBB}, {9600, 0xBD}, {19200, 0xBE}, {1200, 0}, {4800, 0}};
    for (auto [rate, ci] : cases)
        EXPECT_EQ(setcmd::BaudRateCI(rate), ci) << rate;
}

TEST(SetCommandData, SecondGenerationPasswordFieldKeepsThePairsInTheOrderTyped)
{
    const std::pair<const char *, std::optional<uint32_t>> cases[] = {
        {"11223344", 0x44332211u}, {"12", 0x00000012u}, {"", 0u}, {"a1B2", 0x0000B2A1u},
        {"123456789", std::nullopt}, {"12 4", std::nullopt}, {"+1", std::nullopt}, {"G0", std::nullopt}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Fw2PasswordFromHex(QString::fromLatin1(text)), expected) << text;
    // Sent as four bytes least significant first, the typed pairs come out in the order typed.
    EXPECT_EQ(setcmd::PasswordBytes(*Fw2PasswordFromHex(QStringLiteral("11223344"))), Hex("11 22 33 44"));
}

namespace {

constexpr int kBaud = 9600;

// A meter whose telegram carries a customer location and a date-time, so a
// readout shows what the set-commands wrote.
QString RecordMeter(int type, int address, const QString &id, int baud = kBaud)
{
    return Meter(address, id, baud, QStringLiteral(R"("type":%1)").arg(type),
                 QStringLiteral(R"({"records":[{"dib":"04","vib":"13","value":5},)"
                                R"({"dib":"0C","vib":"FD10","data":"11111111"},)"
                                R"({"dib":"04","vib":"6D","data":"00000101"}]})"));
}

TMeter MeterAt(uint8_t type, uint8_t address, int baud = kBaud)
{
    TMeter m(type);
    m.CommParams.Baud = baud;
    m.CommParams.UseWakeup = false;
    m.Address = address;
    return m;
}


QByteArray Frame(uint8_t a, uint8_t ci, const QByteArray &data) { return BuildSndUD(a, ci, data); }

class SetCommandBus : public TBusTest {
protected:
    void StartWith(const QStringList &meters)
    {
        Start(Scenario(meters));
        form->SetDebugMode(true);
    }
    // The value text of the first record with this VIB after a fresh readout.
    QString ReadValue(TMeter &m, const char *vib)
    {
        form->ReadoutMeter(m, TSndNke::Send, TReadLog::Silent, -1, TClearFirst::Clear);
        for (const TCounterResult &r : m.Readout)
            if (r.VIB.toByteArray() == Hex(vib))
                return r.ValueText;
        return QStringLiteral("<none>");
    }
    QString JoinedLog() { return Log().join(QLatin1Char('\n')); }
};

}  // namespace

TEST_F(SetCommandBus, AddressOfASecondaryAddressedMeterGoesTo253BetweenSelectionAndDeselection)
{
    StartWith({RecordMeter(0, 3, QStringLiteral("12345678"))});
    TMeter m = MeterAt(0, 3);
    m.UseSecondaryAddress = true;
    m.SecondaryAddress.Id = 0x12345678;
    m.SecondaryAddress.Manufacturer = TextToManufacturer(QStringLiteral("QXA"));
    m.SecondaryAddress.Version = 1;
    m.SecondaryAddress.Medium = 4;
    TSetCommands(*form).SetPrimaryAddress(m, 7);
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    ASSERT_GE(frames.size(), 3);
    EXPECT_EQ(frames.at(frames.size() - 2), Hex("68 06 06 68 53 FD 51 01 7A 07 23 16"));
    EXPECT_EQ(frames.at(frames.size() - 3).mid(4, 3), Hex("53 FD 52")) << "the selection before";
    EXPECT_EQ(frames.last(), Hex("10 40 FD 3D 16")) << "the deselection after";
    EXPECT_EQ(m.Address, 7);
    EXPECT_EQ(m.LastAddress, 7);
    EXPECT_TRUE(JoinedLog().contains(QStringLiteral("Setting address to 7...")));
    EXPECT_TRUE(JoinedLog().contains(QStringLiteral("Command executed successfully.")));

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
    set.SetDateTime(m, kMarch2, 0);
    const QVector<QByteArray> frames = LongFrames(*sim);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], Frame(4, 0x51, Hex("0C 79 78 56 34 12")));
    EXPECT_EQ(frames[1], Frame(4, 0x51, Hex("0C FD 10 23 01 00 00")));
    EXPECT_EQ(frames[2], Frame(4, 0x51, Hex("04 6D 05 0A 62 13")));
    EXPECT_EQ(m.SecondaryAddress.Id, 0x12345678u);

    form->ReadoutMeter(m, TSndNke::Send, TReadLog::Silent, -1, TClearFirst::Clear);
    EXPECT_EQ(m.SecondaryAddress.Id, 0x12345678u);
    QStringList texts;
    for (const TCounterResult &r : m.Readout)
        texts << r.ValueText;
    EXPECT_TRUE(texts.contains(QStringLiteral("123"))) << texts.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(m.Readout.size(), 3);
    EXPECT_EQ(m.Readout.at(2).ValueKind, 5);
    EXPECT_NEAR(m.Readout.at(2).ValueText.toDouble(), DateTimeToSerial(QDateTime(QDate(2011, 3, 2), QTime(10, 5))), 1e-9)
        << "the date-time record as written, without seconds: " << m.Readout.at(2).ValueText.toStdString();
}

TEST_F(SetCommandBus, BaudRateSwitchIsAcknowledgedAtTheOldRateAndTheMeterAnswersAtTheNew)
{
    StartWith({RecordMeter(0, 5, QStringLiteral("55555555"), 2400)});
    TMeter m = MeterAt(0, 5, 2400);
    TSetCommands(*form).SetBaudRate(m, 9600);
    ASSERT_FALSE(LongFrames(*sim).isEmpty());
    EXPECT_EQ(LongFrames(*sim).last(), Hex("68 03 03 68 53 05 BD 15 16"));
    TMeter fast = MeterAt(0, 5, 9600);
    EXPECT_EQ(ReadValue(fast, "13"), QStringLiteral("0.005"));
}

TEST_F(SetCommandBus, RefusalsSendNothing)
{
    StartWith({RecordMeter(0, 6, QStringLiteral("66666666"))});
    TMeter m = MeterAt(0, 6);
    TSetCommands set(*form);
    EXPECT_THROW(set.SetBaudRate(m, 1200), EQuillonProtocolException);
    EXPECT_THROW(set.SetAveragingDuration(m, 60), EQuillonActionException) << "type 0 has no averaging";
    EXPECT_THROW(set.ResetMinMax(m), EQuillonActionException);
    EXPECT_THROW(set.ClearErrors(m), EQuillonActionException);
    EXPECT_THROW(set.SelectTelegrams(m, 0x80), EQuillonActionException);
    EXPECT_THROW(set.SetPassword(m, 1), EQuillonActionException);
    EXPECT_THROW(set.SetDateTime(m, kMarch2, 0), EQuillonActionException);
    EXPECT_THROW(set.SetPrimaryAddress(m, 251), EQuillonActionException);
    TMeter firstGeneration = MeterAt(1, 6);
    EXPECT_THROW(set.SetAveragingDuration(firstGeneration, 1440), EQuillonActionException)
        << "a day does not fit the one byte of three-minute steps";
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
    m.Fw2Config.u32_flow_treshold = 1234.9;
    TSetCommands set(*form);
    set.SetSimulatedTemperatures(m, 0xA1B2C3D4, 300, 5);
    set.SetFlowThreshold(m, 0xA1B2C3D4);
    const QVector<QByteArray> frames = LongFrames(*sim);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], Frame(8, 0x51, Hex("0F 04 1F 20 43 D4 C3 B2 A1 2C 01 05 00")));
    EXPECT_EQ(frames[1], Frame(8, 0x51, Hex("0F 04 1F 20 41 D4 C3 B2 A1 D2 04 00 00")));
    const QString log = JoinedLog();
    EXPECT_TRUE(log.contains(QStringLiteral(">> 68|"))) << "the frame log is on";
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
    set.SetModulePassword(m, 0x12345678, 0xCAFEBABE);
    const QVector<QByteArray> frames = LongFrames(*sim);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], Frame(15, 0x51, Hex("0F 02 1F 20 20 78 56 34 12")));
    EXPECT_EQ(frames[1], Frame(15, 0x51, Hex("04 FD 16 BE BA FE CA")));
    EXPECT_EQ(frames[2], Frame(15, 0x51, Hex("0F 02 1F 20 A5")));
    const QString log = JoinedLog();
    EXPECT_TRUE(log.contains(QStringLiteral(">> 68|"))) << "the frame log is on";
    for (const char *b : {"BE|BA", "FE|CA", "78|56", "34|12"})
        EXPECT_FALSE(log.contains(QLatin1String(b))) << b << "\n" << log.toStdString();

    set.SetStorageDate(m, QDate(2027, 6, 30), 0xCAFEBABE);
    EXPECT_EQ(LongFrames(*sim).at(4), Frame(15, 0x51, Hex("0F 02 1F 20 B5 1E 06")));
    EXPECT_EQ(TModuleProtocol(*form).ReadModuleFixedDate(m, 0xCAFEBABE).toString(Qt::ISODate).mid(5),
              QStringLiteral("06-30"));
}
