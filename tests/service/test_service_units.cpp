// The Tavik-C0 and Sorrel protocols without a line: the ASCII reply test,
// the read reply parsing, the request lines and register frames against
// bytes worked out by hand, the check nibbles, the text form of the frame
// log and the records of the configuration dialogs.

#include "devices/service/Unit_Sorrel.h"
#include "devices/service/Unit_Tavik_C0.h"
#include "mbus/un_mbusp.h"
#include "transport/un_cmm.h"

#include <gtest/gtest.h>

namespace {

// Calls the protocol functions directly on bytes and records built in memory, so no port is opened
// and no test needs another to run first. The Tavik-C0 tests go from reply to reading to counter
// record, and from meter to dialog record to request line or JSON; the Sorrel tests go from
// register values to frames and check nibbles. The last test gives scenario texts to the
// simulator's parser and expects the error to name the faulty field.
QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

TEST(TavikC0Protocol, AsciiReplyCompleteTable)
{
    // The explicit lengths matter: "SR\x05\x00\r" has a zero byte at index 3, and a QByteArray
    // built from the pointer alone would stop there with three bytes.
    const struct {
        QByteArray received;
        bool complete;
    } cases[] = {
        {QByteArray("SR\x05\x00\r", 5), true},   // five bytes ending with CR
        {QByteArray("SR\x05\x00\n", 5), false},  // five bytes, not CR
        {QByteArray("SR\r", 3), false},          // too short for either rule
        {QByteArray("SR;\r\n", 5), false},       // five bytes end with LF, not CR
        {QByteArray("SR;IR\r\n", 7), true},      // more than five ending CR LF
        {QByteArray("SR;IR1\r", 7), false},      // more than five ending CR only
        {QByteArray("SR;IR12\n\r", 9), false},   // LF CR is no line end
        {QByteArray(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tavikc0::IsAsciiReplyComplete(c.received), c.complete) << c.received.toHex().toStdString();
}

TEST(TavikC0Protocol, ReplyWithLitresGivesOneVolumeRecordAndTheIdentification)
{
    const QByteArray reply = "SR;IR12345678;RB000123,0,8;\r\n";
    QStringList fields;
    const tavikc0::TTavikC0Reading r = tavikc0::ParseReadReply(reply, &fields);
    // The eight ID digits are read as hexadecimal, so the number shows the same digits in hex as
    // the reply does; it is not decimal 12345678.
    EXPECT_EQ(r.Id, 0x12345678u);
    EXPECT_EQ(r.Index, 123);
    EXPECT_EQ(r.Unit, QStringLiteral("l"));
    EXPECT_EQ(r.Quantity, 2);
    EXPECT_EQ(fields, (QStringList{QStringLiteral(" Index parsed : 000123"), QStringLiteral(" Multiplier parsed : 0"),
                                   QStringLiteral(" Unit parsed : 8")}));
    const TCounterResult rec = tavikc0::ReadingRecord(r);
    EXPECT_EQ(rec.Value, 123);
    EXPECT_EQ(rec.RawValue, 123);
    EXPECT_EQ(rec.ValueText, QStringLiteral("123"));
    EXPECT_EQ(rec.UnitText, QStringLiteral("l"));
    EXPECT_EQ(rec.Quantity, 2);
}

// The index is not multiplied: 789 with multiplier field 2 stays 789. The unit falls back to m3
// when its code is absent, unknown or not closed by ";", so such a reply is still accepted. The
// blanks in two rows keep those replies well above the 20 bytes that are refused as too short.
TEST(TavikC0Protocol, ReplyFieldsTable)
{
    const struct {
        const char *reply;
        qint64 index;
        const char *unit;
        int quantity;
    } cases[] = {
        {"SR;IR12345678;RB456;    \r\n", 456, "m3", 2},         // no multiplier field
        {"SR;IR12345678;RB789,2,10;\r\n", 789, "kWh", 1},       // energy
        {"SR;IR12345678;RB789,2,9;\r\n", 789, "Wh", 1},
        {"SR;IR12345678;RB789,2,11;\r\n", 789, "m3", 2},        // unknown code
        {"SR;IR12345678;RB789,2,8      \r\n", 789, "m3", 2},    // no ";" after the unit
        {"SR;IR12345678;RB000042,1,4;\r\n", 42, "US gal", 2},
    };
    for (const auto &c : cases) {
        const tavikc0::TTavikC0Reading r = tavikc0::ParseReadReply(QByteArray(c.reply));
        EXPECT_EQ(r.Index, c.index) << c.reply;
        EXPECT_EQ(r.Unit, QLatin1String(c.unit)) << c.reply;
        EXPECT_EQ(r.Quantity, c.quantity) << c.reply;
    }
}

TEST(TavikC0Protocol, UnreadableRepliesTable)
{
    for (const char *reply : {"SR;IR12345678;RB1,\r\n",                // 20 bytes: too short
                              "SR;XX12345678;RB000123,0,8;\r\n",       // no IR
                              "SR;IR12345678;XX000123,0,8;\r\n",       // no RB
                              "SR;IR12345678;RB000123 0 8     \r\n",   // index without a separator
                              "SR;IR12345678;RB0001x3,0,8;\r\n",       // index not a number
                              "SR;IR1234567Z;RB000123,0,8;\r\n"}) {    // ID not hexadecimal
        try {
            tavikc0::ParseReadReply(QByteArray(reply));
            ADD_FAILURE() << reply;
        } catch (const EQuillonProtocolException &e) {
            // The fixed text names Varda; the "SR;" behind it is the start of the reply, so the
            // message shows what was received.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error decoding Varda protocol. SR;"))) << e.Message().toStdString();
        }
    }
}

TEST(TavikC0Protocol, ConfigureLines)
{
    TConfigTavikC0 c{QStringLiteral("12345678"), QStringLiteral("000123456"), tavikc0::kResolutionLitres};
    // In litres the digits get an X and the unit code is 8; in cubic metres there is no X and the
    // code is 0. The nine digits go out as given, so padding has to be done before this call.
    EXPECT_EQ(tavikc0::ConfigureRequest(c), QByteArray("SW\"V;IR12345678;RB000123456X,8\r"));
    c.Resolution = tavikc0::kResolutionCubicMetres;
    EXPECT_EQ(tavikc0::ConfigureRequest(c), QByteArray("SW\"V;IR12345678;RB000123456,0\r"));
}

TEST(TavikC0Protocol, PresetAndConsumptionField)
{
    TMeter m(17);
    EXPECT_EQ(tavikc0::PresetConfig(m).MeterIdText, QStringLiteral("12345678")) << "FFFFFFFF is replaced";
    EXPECT_EQ(tavikc0::PresetConfig(m).ConsumptionText, QStringLiteral("000000"));
    m.SecondaryAddress.Id = 0x20260017;
    tavikc0::TTavikC0Reading r;
    r.Index = 123456;
    r.Unit = QStringLiteral("l");
    m.Readout << tavikc0::ReadingRecord(r);
    const TConfigTavikC0 c = tavikc0::PresetConfig(m);
    EXPECT_EQ(c.MeterIdText, QStringLiteral("20260017"));
    EXPECT_EQ(c.ConsumptionText, QStringLiteral("123456"));
    EXPECT_EQ(c.Resolution, 8);
    // The digits are filled to nine and the separator goes before the last three: 123456 becomes
    // 000123456 and then 000123,456.
    EXPECT_EQ(tavikc0::ConsumptionFieldText(c, QLatin1Char(',')), QStringLiteral("000123,456"));
    // Going back drops the separator but keeps the padding, so the text has the nine digits that
    // ConfigFromJson accepts, not the six of the preset.
    EXPECT_EQ(tavikc0::ConsumptionFromField(QStringLiteral("000123,456"), QLatin1Char(',')), QStringLiteral("000123456"));
    // With resolution 0 the digits are whole cubic metres, so 123 fills the part before the
    // separator. As litres the same digits would read 000000.123.
    const TConfigTavikC0 m3{QStringLiteral("1"), QStringLiteral("123"), 0};
    EXPECT_EQ(tavikc0::ConsumptionFieldText(m3, QLatin1Char('.')), QStringLiteral("000123.000"));
    EXPECT_EQ(tavikc0::ConsumptionFieldText(TConfigTavikC0{}, QLatin1Char('.')), QStringLiteral("000000.000"));
}

TEST(TavikC0Protocol, JsonFormChecksTheFields)
{
    TConfigTavikC0 c;
    EXPECT_TRUE(tavikc0::ConfigFromJson({{"MeterIdText", "12345678"}, {"ConsumptionText", "000123456"}, {"Resolution", 8}}, c).isEmpty());
    EXPECT_EQ(c, (TConfigTavikC0{QStringLiteral("12345678"), QStringLiteral("000123456"), 8}));
    EXPECT_EQ(tavikc0::ConfigToJson(c)["ConsumptionText"].toString(), QStringLiteral("000123456"));
    // One fault a row: seven ID digits, a letter in the ID, six digits of consumption, a
    // resolution other than 0 and 8, an ID given as a number, and an unknown key.
    for (const QJsonObject &bad : {QJsonObject{{"MeterIdText", "1234567"}, {"ConsumptionText", "000123456"}, {"Resolution", 8}},
                                   QJsonObject{{"MeterIdText", "1234567A"}, {"ConsumptionText", "000123456"}, {"Resolution", 8}},
                                   QJsonObject{{"MeterIdText", "12345678"}, {"ConsumptionText", "123456"}, {"Resolution", 8}},
                                   QJsonObject{{"MeterIdText", "12345678"}, {"ConsumptionText", "000123456"}, {"Resolution", 3}},
                                   QJsonObject{{"MeterIdText", 12345678}, {"ConsumptionText", "000123456"}, {"Resolution", 0}},
                                   QJsonObject{{"MeterIdText", "12345678"}, {"ConsumptionText", "000123456"}, {"Resolution", 0}, {"X", 1}}}) {
        // Starts as the accepted record. The last two rows carry resolution 0 against its 8, so a
        // field stored before the refusal would be seen.
        TConfigTavikC0 out = c;
        EXPECT_FALSE(tavikc0::ConfigFromJson(bad, out).isEmpty());
        EXPECT_EQ(out, c) << "a refused record changes nothing";
    }
}

TEST(TextFrameLog, ControlBytesAsHashAndHexOtherBytesAsCharacters)
{
    EXPECT_EQ(TCommunicator::FormatTextLine(TLogDirection::Sent, QByteArray("SW*r\r")), QStringLiteral(">> SW*r#0D"));
    EXPECT_EQ(TCommunicator::FormatTextLine(TLogDirection::Received, QByteArray("SR\x05\x00\r", 5)),
              QStringLiteral("<< SR#05#00#0D"));
    EXPECT_EQ(TCommunicator::FormatTextLine(TLogDirection::Received, QByteArray("SR;IR1;\r\n")),
              QStringLiteral("<< SR;IR1;#0D#0A"));
}

TEST(SorrelProtocol, DateTimeFramesAndCheckOfTheWorkedExample)
{
    // 2014-03-09 10:05: minute, hour, day, month, year, check.
    EXPECT_EQ(sorrel::RegisterFrame(0x10, 20, 5), Hex("10 10 14 05 29 16"));
    // A frame is 10h, function, register, value, sum, 16h. The register is binary (22 is 16h) but
    // the value is BCD (10 is sent as 10h). The sum covers the three bytes between: 10h + 16h +
    // 10h = 36h.
    EXPECT_EQ(sorrel::RegisterFrame(0x10, 22, 10), Hex("10 10 16 10 36 16"));
    EXPECT_EQ(sorrel::RegisterFrame(0x10, 24, 9), Hex("10 10 18 09 31 16"));
    EXPECT_EQ(sorrel::RegisterFrame(0x10, 26, 3), Hex("10 10 1A 03 2D 16"));
    EXPECT_EQ(sorrel::RegisterFrame(0x10, 28, 14), Hex("10 10 1C 14 40 16"));
    // The start value 5 and then the nibbles: 5 + 5 + 10 + 9 + 3 + 14 = 46, and 46 mod 16 = 14.
    EXPECT_EQ(sorrel::SorrelCheck({5, 10, 9, 3, 14}), 14);
    // The check goes into register 30 in BCD like the date values, so 14 is sent as 14h and not as
    // 0Eh.
    EXPECT_EQ(sorrel::RegisterFrame(0x10, 30, 14), Hex("10 10 1E 14 42 16"));
}

TEST(SorrelProtocol, CheckNibblesAreThoseOfTheBinaryValues)
{
    EXPECT_EQ(sorrel::SorrelCheck({}), 5);
    // 0x1F: nibbles 1 and F; 250 = 0xFA: F and A.
    EXPECT_EQ(sorrel::SorrelCheck({0x1F}), (5 + 1 + 15) % 16);
    // The check takes 250 whole, although a frame would carry it modulo 100; reducing it to 50
    // (32h) first would give 5 + 3 + 2 = 10 instead of 14.
    EXPECT_EQ(sorrel::SorrelCheck({250}), (5 + 15 + 10) % 16);
    // Storage dates 30.06 and 31.12, address 26, storage code 0x35 (5).
    EXPECT_EQ(sorrel::SorrelCheck({30, 6, 31, 12, 26, 5}), (5 + (14 + 1) + 6 + (15 + 1) + 12 + (10 + 1) + 5) % 16);
    // A value above 99 is sent modulo 100.
    EXPECT_EQ(sorrel::RegisterFrame(0x11, 102, 14 * 16 + 5), Hex("10 11 66 29 A0 16"));
    // Asks for register 102 (66h), the one written in the frame above, with function 21h and value
    // 0: 21h + 66h + 00h = 87h.
    EXPECT_EQ(sorrel::StorageCodeRequest(), Hex("10 21 66 00 87 16"));
}

TEST(SorrelProtocol, StorageDatesOfACommonYearOnly)
{
    EXPECT_FALSE(sorrel::IsValidStorageDay(29, 2));
    EXPECT_TRUE(sorrel::IsValidStorageDay(28, 2));
    EXPECT_FALSE(sorrel::IsValidStorageDay(31, 4));
    EXPECT_TRUE(sorrel::IsValidStorageDay(31, 12));
    // 2000 is a leap year, so 29 February is a valid QDate here and the refusal has to come from
    // the rule for storage days.
    TSorrelConfig c{5, QDateTime(QDate(2026, 3, 9), QTime(10, 5)), QDate(2000, 2, 29), QDate(2000, 12, 31)};
    EXPECT_FALSE(sorrel::ConfigRefusal(c).isEmpty()) << "29 February is refused";
    c.Date1 = QDate(2000, 2, 28);
    EXPECT_TRUE(sorrel::ConfigRefusal(c).isEmpty());
    c.Address = 100;
    EXPECT_FALSE(sorrel::ConfigRefusal(c).isEmpty()) << "two BCD digits cannot carry address 100";
}

TEST(SorrelProtocol, JsonForm)
{
    TSorrelConfig c;
    // Storage dates are written month first and without a year, so 06-30 is 30 June. The lines
    // below read c, hence ASSERT.
    ASSERT_TRUE(sorrel::ConfigFromJson({{"Address", 7}, {"DateTime", "2014-03-09T10:05"}, {"Date1", "06-30"}, {"Date2", "12-31"}}, c).isEmpty());
    EXPECT_EQ(c.Address, 7);
    EXPECT_EQ(c.DateTime, QDateTime(QDate(2014, 3, 9), QTime(10, 5)));
    EXPECT_EQ(c.Date1.day(), 30);
    EXPECT_EQ(c.Date2.month(), 12);
    EXPECT_EQ(sorrel::ConfigToJson(c)["Date1"].toString(), QStringLiteral("06-30"));
    TSorrelConfig out;
    EXPECT_FALSE(sorrel::ConfigFromJson({{"Address", 7}, {"DateTime", "2014-03-09T10:05"}, {"Date1", "02-29"}, {"Date2", "12-31"}}, out).isEmpty());
    EXPECT_FALSE(sorrel::ConfigFromJson({{"Address", 7.5}, {"DateTime", "2014-03-09T10:05"}, {"Date1", "06-30"}, {"Date2", "12-31"}}, out).isEmpty());
    EXPECT_FALSE(sorrel::ConfigFromJson({{"Address", 7}, {"DateTime", "yesterday"}, {"Date1", "06-30"}, {"Date2", "12-31"}}, out).isEmpty());
}

}  // namespace

#include "sim_scenario.h"

namespace {

TEST(ServiceScenario, DeviceFieldsAreCheckedForKindAndRange)
{
    const auto load = [](const QString &meter) {
        return ParseScenario(QStringLiteral(R"({"meters":[%1]})").arg(meter).toUtf8(), QStringLiteral("s.json"));
    };
    // %1 stands for the members of the device object. A case gives just the field it is about, so
    // the members left out must not be errors themselves.
    const QString tavik = QStringLiteral(R"({"type":17,"address":17,"id":"1","manufacturer":"QXA","version":1,"medium":7,)"
                                         R"("telegrams":[{"records":[{"dib":"04","vib":"13","value":1}]}],"device":{"tavik_c0":{%1}}})");
    const QString sorrelMeter = QStringLiteral(R"({"type":%1,"address":26,"id":"1",)"
                                               R"("telegrams":[{"fixed":[{"medium":4,"units":[5,62],"values":[1,1]}]}],"device":{"sorrel":{%2}}})");
    EXPECT_NO_THROW(load(tavik.arg(R"("id":"ABCDEF01","index":5,"unit":10,"module_answers":false)")));
    EXPECT_NO_THROW(load(sorrelMeter.arg(26).arg(R"("clock":"2026-01-02T03:04","storage_dates":["02-28","12-31"])")));
    // The expected path ends at the element (storage_dates[0]) for a bad date but at the list for
    // a wrong count. The last row has an empty sorrel object, so it is the object on a meter of
    // type 25 that is refused.
    const struct {
        QString meter;
        const char *field;
    } bad[] = {
        {tavik.arg(R"("unit":11)"), "device.tavik_c0.unit"},
        {tavik.arg(R"("unit":"8")"), "device.tavik_c0.unit"},
        {tavik.arg(R"("id":"1234567")"), "device.tavik_c0.id"},
        {tavik.arg(R"("index":-1)"), "device.tavik_c0.index"},
        {tavik.arg(R"("module_answers":1)"), "device.tavik_c0.module_answers"},
        {tavik.arg(R"("colour":1)"), "device.tavik_c0.colour"},
        {sorrelMeter.arg(26).arg(R"("storage_dates":["02-29","12-31"])"), "device.sorrel.storage_dates[0]"},
        {sorrelMeter.arg(26).arg(R"("storage_dates":["06-30"])"), "device.sorrel.storage_dates"},
        {sorrelMeter.arg(26).arg(R"("clock":"yesterday")"), "device.sorrel.clock"},
        {sorrelMeter.arg(26).arg(R"("storage_code":256)"), "device.sorrel.storage_code"},
        {sorrelMeter.arg(26).arg(R"("acknowledge_limit":1.5)"), "device.sorrel.acknowledge_limit"},
        {sorrelMeter.arg(25).arg(QString()), "device.sorrel"},
    };
    for (const auto &c : bad) {
        try {
            load(c.meter);
            ADD_FAILURE() << c.field;
        } catch (const ESimScenarioError &e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(QLatin1String(c.field))) << e.what();
        }
    }
}

}  // namespace
