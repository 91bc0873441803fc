// Scenario files: the telegrams built from records, and the refusal of
// malformed files with the file, the meter and the field named.

#include "sim_scenario.h"
#include "sim_telegram.h"

#include "mbus/un_mbus.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Checks the scenario parser from two sides: valid JSON must lead to the exact bytes a meter
// sends, and invalid JSON must raise ESimScenarioError with a message that leads to the mistake.
// For the first, Parse wraps the meters' JSON in a scenario, and UserDataOf builds one answer
// frame and cuts out its user data for comparison with hex text. For the second, a table of whole
// files goes straight to ParseScenario. Parser and frame builder are tested together, so a wrong
// byte may come from either.
TSimScenario Parse(const QString &meters, const QString &bus = QStringLiteral("{}"))
{
    return ParseScenario(QStringLiteral(R"({"bus":%1,"meters":[%2]})").arg(bus, meters).toUtf8(), QStringLiteral("demo.json"));
}

// Cuts out what lies between CI and checksum: 7 bytes come before it (68h, length twice, 68h, C,
// A, CI) and 2 after it (checksum, 16h), hence size minus 9. In the variable structure its first
// 12 bytes are the header (ID 4, manufacturer 2, version, medium, access number, status, signature
// 2), so callers use mid(12) to reach the records.
QByteArray UserDataOf(const TSimMeterConfig &m, int telegram = 0)
{
    const QByteArray frame = BuildAnswerFrame(m.Telegrams.at(telegram), m, static_cast<uint8_t>(m.Address), 0);
    CheckLongFrame(frame);
    return frame.mid(7, frame.size() - 9);
}

}  // namespace

struct TRecordCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    const char *record;   // JSON of one record
    const char *bytes;    // the record on the wire (DIB, VIB, data)
};

class SimRecords : public ::testing::TestWithParam<TRecordCase> {};

// Integers go out least significant byte first: 12345 is 3039h and becomes 39 30 00 00, -2 in two
// bytes becomes FE FF, and 2^40 sets just the sixth byte of an int48. BCD does the same with pairs
// of digits, so 12345678 becomes 78 56 34 12.
TEST_P(SimRecords, RecordsAreEncodedByTheirDataField)
{
    const TRecordCase &c = GetParam();
    const TSimScenario s = Parse(QStringLiteral(R"({"address":1,"id":"1","manufacturer":"QXA","version":1,"medium":4,
        "telegrams":[{"records":[%1]}]})").arg(QString::fromLatin1(c.record)));
    EXPECT_EQ(UserDataOf(s.Meters[0]).mid(12).toHex(' '), QByteArray::fromHex(c.bytes).toHex(' '));
}

// Dates split the year. For 2024-12-31 the low three bits of 24 (0) sit above day 31, giving 1Fh,
// and the upper bits (3) above month 12, giving 3Ch. For 2026-12-16T10:30, minute and hour come
// first as 1Eh and 0Ah; day 16 with low year bits 2 gives 50h, and the month again 3Ch. Text
// starts with its length and runs backwards, so ABC is 03 43 42 41. "data" is sent as written, and
// DIB 00 carries no value.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimRecords,
    ::testing::Values(
        TRecordCase{"int32", R"({"dib":"04","vib":"06","value":12345})", "04 06 39 30 00 00"},
        TRecordCase{"int16_negative", R"({"dib":"02","vib":"5A","value":-2})", "02 5A FE FF"},
        TRecordCase{"int48", R"({"dib":"06","vib":"13","value":1099511627776})", "06 13 00 00 00 00 00 01"},
        TRecordCase{"bcd8", R"({"dib":"0C","vib":"13","value":12345678})", "0C 13 78 56 34 12"},
        TRecordCase{"real", R"({"dib":"05","vib":"3E","value":1.5})", "05 3E 00 00 C0 3F"},
        TRecordCase{"date_g", R"({"dib":"02","vib":"6C","value":"2024-12-31"})", "02 6C 1F 3C"},
        TRecordCase{"datetime_f", R"({"dib":"04","vib":"6D","value":"2026-12-16T10:30"})", "04 6D 1E 0A 50 3C"},
        TRecordCase{"text", R"({"dib":"0D","vib":"FD11","value":"ABC"})", "0D FD 11 03 43 42 41"},
        TRecordCase{"storage_and_tariff", R"({"dib":"8410","vib":"06","value":1})", "84 10 06 01 00 00 00"},
        TRecordCase{"raw_data", R"({"dib":"02","vib":"FD17","data":"0400"})", "02 FD 17 04 00"},
        TRecordCase{"no_data", R"({"dib":"00","vib":"06"})", "00 06"}),
    [](const auto &info) { return std::string(info.param.name); });

// QXA packs its letters as 17, 24 and 1 in five bits each: 17 * 1024 + 24 * 32 + 1 = 4701h, sent
// as 01 47. Version 48 follows as 30h, then medium 04, access number 00 and status 04.
TEST(SimTelegrams, HeaderCarriesTheMetersIdentityAndMoreFollows)
{
    const TSimScenario s = Parse(QStringLiteral(R"({"address":5,"id":"12345678","manufacturer":"QXA","version":48,"medium":4,"telegrams":[
        {"records":[{"dib":"04","vib":"06","value":1}],"status":4},
        {"records":[{"dib":"04","vib":"06","value":2}],"mfr_data":"AABB"}]})"));
    const QByteArray first = UserDataOf(s.Meters[0], 0);
    EXPECT_EQ(first.left(10).toHex(' '), QByteArray("78 56 34 12 01 47 30 04 00 04"));
    // DIF 1Fh (more records follow) comes from the telegram's position; the JSON does not mention
    // it.
    EXPECT_EQ(static_cast<uint8_t>(first.back()), 0x1F);
    const QByteArray second = UserDataOf(s.Meters[0], 1);
    // In the last telegram 0Fh introduces the manufacturer data instead, so no further telegram is
    // announced.
    EXPECT_EQ(second.right(3).toHex(' '), QByteArray("0f aa bb"));
    EXPECT_EQ(s.Meters[0].Manufacturer, TextToManufacturer(QStringLiteral("QXA")));
}

// Mode 2 sends multi-byte values most significant byte first and is marked by bit 04h of the CI,
// so 72h becomes 76h. 258 is 0102h and goes out as 01 02, where mode 1 would send 02 01. DIB and
// VIB keep their order.
TEST(SimTelegrams, Mode2ReversesHeaderIdAndValues)
{
    const TSimScenario s = Parse(QStringLiteral(R"({"address":5,"id":"12345678","manufacturer":"QXA","version":1,"medium":7,
        "telegrams":[{"mode2":true,"records":[{"dib":"02","vib":"13","value":258}]}]})"));
    EXPECT_EQ(s.Meters[0].Telegrams[0].CI, 0x76);
    const QByteArray data = UserDataOf(s.Meters[0]);
    EXPECT_EQ(data.left(4).toHex(' '), QByteArray("12 34 56 78"));
    EXPECT_EQ(data.mid(12).toHex(' '), QByteArray("02 13 01 02"));
}

// The fixed structure is 16 bytes: ID, access number, status, two unit bytes and two four-byte
// counters, here in BCD. It has no place for manufacturer or version, so the JSON gives none. The
// unit bytes are 80h | 9 = 89h and 40h | 62 = 7Eh.
TEST(SimTelegrams, FixedStructureBlocks)
{
    const TSimScenario s = Parse(QStringLiteral(R"({"address":5,"id":"00001234",
        "telegrams":[{"status":2,"fixed":[{"medium":6,"units":[9,62],"values":[1234,99]}]}]})"));
    EXPECT_EQ(s.Meters[0].Telegrams[0].CI, 0x73);
    // Medium 6 = 0110b: low two bits into the first unit byte, high two into the second.
    EXPECT_EQ(UserDataOf(s.Meters[0]).toHex(' '), QByteArray("34 12 00 00 00 02 89 7e 34 12 00 00 99 00 00 00"));
}

// The JSON gives only an address and a ready frame, so the identity must come from the frame's
// header, low byte first: 11 22 33 44 reads as 44332211h and 01 47 as 4701h.
TEST(SimTelegrams, HexTelegramGivesTheIdentity)
{
    const QByteArray frame = BuildLongFrame(0x08, 7, 0x72, QByteArray::fromHex("11223344 0147 30 07 01 00 0000 0413 01000000"));
    const TSimScenario s = Parse(QStringLiteral(R"({"address":9,"telegrams":[{"hex":"%1"}]})").arg(QString::fromLatin1(frame.toHex(' '))));
    const TSimMeterConfig &m = s.Meters[0];
    EXPECT_EQ(m.Id, 0x44332211u);
    EXPECT_EQ(m.Manufacturer, 0x4701);
    EXPECT_EQ(m.Version, 0x30);
    EXPECT_EQ(m.Medium, 0x07);
    // Sent with the meter's own address, otherwise as given.
    const QByteArray sent = BuildAnswerFrame(m.Telegrams[0], m, 9, 0);
    // Compares from the CI to the last data byte. The frame was built for address 7 and is sent
    // with 9, so the address byte and the checksum differ and are left out.
    EXPECT_EQ(sent.mid(6, sent.size() - 8), frame.mid(6, frame.size() - 8));
    EXPECT_EQ(static_cast<uint8_t>(sent.at(5)), 9);
}

struct TBadCase {
    const char *name;
    const char *json;     // the whole file
    // The place: a line, the top level, the bus, or a meter by its index from 0, with the address
    // once that is known.
    const char *where;    // expected in the message
    // The quoted field, as a path below the meter or bus object; array indices count from 0.
    const char *field;    // expected in the message
};

class SimBadScenario : public ::testing::TestWithParam<TBadCase> {};

// Returning normally reaches FAIL, and an exception of another type escapes the handler and fails
// the test too. The file name must open the message, but place and field are looked up as
// substrings, so the other wording can change without touching the table.
TEST_P(SimBadScenario, MessageNamesFileMeterAndField)
{
    const TBadCase &c = GetParam();
    try {
        ParseScenario(QByteArray(c.json), QStringLiteral("site.json"));
        FAIL() << "accepted";
    } catch (const ESimScenarioError &e) {
        const QString msg = QString::fromUtf8(e.what());
        EXPECT_TRUE(msg.startsWith(QLatin1String("site.json: "))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QLatin1String(c.where))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QLatin1String(c.field))) << msg.toStdString();
    }
}

// A macro, because only literals join with their neighbours at compile time. It has no braces and
// no comma at either end, so each case supplies those, and it leaves out the address, which the
// cases vary.
#define METER_OK R"("id":"1","manufacturer":"QXA","version":1,"medium":4)"
// One valid telegram, so that a case using it is refused for the field under test and not for
// missing telegrams.
#define TEL R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":1}]}])"

// Several values just miss what their field can hold. 300 does not fit the one-byte DIB 01, DIB 84
// announces an extension byte that never comes, and medium 16 needs a fifth bit where the fixed
// structure has four. 100000000 rotations need nine digits where eight are set. Two bytes at
// eeprom 1FFFF reach 20000h; 18 bytes at FFFFFFF0 would end at 2 in 32-bit arithmetic and so
// appear to fit. second_meter keeps its first meter valid to show the index moving on to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimBadScenario,
    ::testing::Values(
        TBadCase{"syntax", R"({"meters":[)", "line 1", ""},
        TBadCase{"no_meters", R"({"bus":{}})", "top level", "\"meters\""},
        TBadCase{"bus_field", R"({"bus":{"echo":"yes"},"meters":[]})", "bus", "\"echo\""},
        TBadCase{"bus_unknown", R"({"bus":{"reply_delay":5},"meters":[]})", "bus", "\"reply_delay\""},
        TBadCase{"missing_address", R"({"meters":[{)" METER_OK "," TEL "}]}", "meter 0", "\"address\""},
        TBadCase{"address_range", R"({"meters":[{"address":251,)" METER_OK "," TEL "}]}", "meter 0", "\"address\""},
        TBadCase{"baud", R"({"meters":[{"address":3,"baud":2401,)" METER_OK "," TEL "}]}", "meter 0 (address 3)", "\"baud\""},
        TBadCase{"id_digits", R"({"meters":[{"address":3,"id":"12A","manufacturer":"QXA","version":1,"medium":4,)" TEL "}]}", "meter 0 (address 3)", "\"id\""},
        TBadCase{"manufacturer", R"({"meters":[{"address":3,"id":"1","manufacturer":"qx","version":1,"medium":4,)" TEL "}]}", "meter 0 (address 3)", "\"manufacturer\""},
        TBadCase{"no_telegrams", R"({"meters":[{"address":4,)" METER_OK R"(,"telegrams":[]}]})", "meter 0 (address 4)", "\"telegrams\""},
        TBadCase{"hex_checksum", R"({"meters":[{"address":4,)" METER_OK R"(,"telegrams":[{"hex":"68 03 03 68 08 04 72 00 16"}]}]})", "meter 0 (address 4)", "\"telegrams[0].hex\""},
        TBadCase{"hex_chars", R"({"meters":[{"address":4,)" METER_OK R"(,"telegrams":[{"hex":"68 0G"}]}]})", "meter 0 (address 4)", "\"telegrams[0].hex\""},
        TBadCase{"record_value", R"({"meters":[{"address":4,)" METER_OK R"(,"telegrams":[{"records":[{"dib":"01","vib":"06","value":300}]}]}]})", "meter 0 (address 4)", "\"telegrams[0].records[0].value\""},
        TBadCase{"record_bcd", R"({"meters":[{"address":4,)" METER_OK R"(,"telegrams":[{"records":[{"dib":"09","vib":"06","value":-1}]}]}]})", "meter 0 (address 4)", "\"telegrams[0].records[0].value\""},
        TBadCase{"record_dib", R"({"meters":[{"address":4,)" METER_OK R"(,"telegrams":[{"records":[{"dib":"84","vib":"06","value":1}]}]}]})", "meter 0 (address 4)", "\"telegrams[0].records[0].dib\""},
        TBadCase{"record_date", R"({"meters":[{"address":4,)" METER_OK R"(,"telegrams":[{"records":[{"dib":"02","vib":"6C","value":"31.12.2024"}]}]}]})", "meter 0 (address 4)", "\"telegrams[0].records[0].value\""},
        TBadCase{"fixed_medium", R"({"meters":[{"address":4,"id":"1","telegrams":[{"fixed":[{"medium":16,"units":[1,2],"values":[1,2]}]}]}]})", "meter 0 (address 4)", "\"telegrams[0].fixed[0].medium\""},
        TBadCase{"wakeup", R"({"meters":[{"address":4,)" METER_OK R"(,"wakeup":{"min_count":0},)" TEL "}]}", "meter 0 (address 4)", "\"wakeup.min_count\""},
        TBadCase{"second_meter", R"({"meters":[{"address":4,)" METER_OK "," TEL R"(},{"address":5,)" METER_OK R"(,"parity":"X",)" TEL "}]}", "meter 1 (address 5)", "\"parity\""},
        TBadCase{"unknown_field", R"({"meters":[{"address":4,"adress":5,)" METER_OK "," TEL "}]}", "meter 0 (address 4)", "\"adress\""},
        TBadCase{"faults_answers", R"({"meters":[{"address":4,)" METER_OK R"(,"faults":{"answers":"some"},)" TEL "}]}", "meter 0 (address 4)", "\"faults.answers\""},
        TBadCase{"faults_rate", R"({"meters":[{"address":4,)" METER_OK R"(,"faults":{"drop_rate":2},)" TEL "}]}", "meter 0 (address 4)", "\"faults.drop_rate\""},
        TBadCase{"faults_unknown", R"({"meters":[{"address":4,)" METER_OK R"(,"faults":{"late":1},)" TEL "}]}", "meter 0 (address 4)", "\"faults.late\""},
        // Fields of the wrong kind, fractions and values beyond what a
        // field or a device holds: refused, never read as 0, empty or cut.
        TBadCase{"faults_answers_kind", R"({"meters":[{"address":4,)" METER_OK R"(,"faults":{"answers":5},)" TEL "}]}", "meter 0 (address 4)", "\"faults.answers\""},
        TBadCase{"name_kind", R"({"meters":[{"address":4,"name":5,)" METER_OK "," TEL "}]}", "meter 0 (address 4)", "\"name\""},
        TBadCase{"id_fraction", R"({"meters":[{"address":4,"id":1.5,"manufacturer":"QXA","version":1,"medium":4,)" TEL "}]}", "meter 0 (address 4)", "\"id\""},
        TBadCase{"bus_seed_fraction", R"({"bus":{"seed":1.5},"meters":[]})", "bus", "\"seed\""},
        TBadCase{"fixed_block_kind", R"({"meters":[{"address":4,"id":"1","telegrams":[{"fixed":[5]}]}]})", "meter 0 (address 4)", "\"telegrams[0].fixed[0]\""},
        TBadCase{"fixed_unit_fraction", R"({"meters":[{"address":4,"id":"1","telegrams":[{"fixed":[{"units":[5.5,2],"values":[1,2]}]}]}]})", "meter 0 (address 4)", "\"telegrams[0].fixed[0].units\""},
        TBadCase{"device_unknown", R"({"meters":[{"type":16,"address":4,)" METER_OK "," TEL R"(,"device":{"modul":{}}}]})", "meter 0 (address 4)", "\"device.modul\""},
        TBadCase{"fw2_cooling_text", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"cooling":"cold"}}}]})", "meter 0 (address 4)", "\"device.fw2.cooling\""},
        TBadCase{"fw2_cooling_unknown", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"cooling":{"outlet":5}}}}]})", "meter 0 (address 4)", "\"device.fw2.cooling.outlet\""},
        TBadCase{"fw2_telegram_type", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"telegram_type":9}}}]})", "meter 0 (address 4)", "\"device.fw2.telegram_type\""},
        TBadCase{"fw2_block_lengths_zero", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"block_lengths":[0,0]}}}]})", "meter 0 (address 4)", "\"device.fw2.block_lengths\""},
        TBadCase{"fw2_block_lengths_long", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"block_lengths":[83,84]}}}]})", "meter 0 (address 4)", "\"device.fw2.block_lengths\""},
        TBadCase{"fw2_block_lengths_fraction", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"block_lengths":[70.5,83]}}}]})", "meter 0 (address 4)", "\"device.fw2.block_lengths\""},
        TBadCase{"fw2_scaling_fraction", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"scaling":2.5}}}]})", "meter 0 (address 4)", "\"device.fw2.scaling\""},
        TBadCase{"fw2_fault_kind", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"fault":1}}}]})", "meter 0 (address 4)", "\"device.fw2.fault\""},
        TBadCase{"fw2_password_kind", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"password":12345678}}}]})", "meter 0 (address 4)", "\"device.fw2.password\""},
        TBadCase{"fw2_capacity_zero", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"history":{"capacity":0}}}}]})", "meter 0 (address 4)", "\"device.fw2.history.capacity\""},
        TBadCase{"history_capacity_zero", R"({"meters":[{"type":1,"address":4,)" METER_OK "," TEL R"(,"device":{"history":{"capacity":0}}}]})", "meter 0 (address 4)", "\"device.history.capacity\""},
        TBadCase{"fw2_eeprom_wraps", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"eeprom":{"FFFFFFF0":"00112233445566778899AABBCCDDEEFF0011"}}}}]})", "meter 0 (address 4)", "\"device.fw2.eeprom.FFFFFFF0\""},
        TBadCase{"fw2_eeprom_past_end", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"eeprom":{"1FFFF":"0102"}}}}]})", "meter 0 (address 4)", "\"device.fw2.eeprom.1FFFF\""},
        TBadCase{"fw2_eeprom_kind", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"eeprom":"0102"}}}]})", "meter 0 (address 4)", "\"device.fw2.eeprom\""},
        TBadCase{"fw2_memory_past_end", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"memory":{"FFFF":"0102"}}}}]})", "meter 0 (address 4)", "\"device.fw2.memory.FFFF\""},
        TBadCase{"fw2_memory_value_kind", R"({"meters":[{"type":5,"address":4,)" METER_OK "," TEL R"(,"device":{"fw2":{"memory":{"0233":165}}}}]})", "meter 0 (address 4)", "\"device.fw2.memory.0233\""},
        TBadCase{"module_rotations_digits", R"({"meters":[{"type":16,"address":4,)" METER_OK R"(,"device":{"module":{"rotations":100000000,"digits":8}}}]})", "meter 0 (address 4)", "\"device.module.rotations\""},
        TBadCase{"module_rotations_fraction", R"({"meters":[{"type":16,"address":4,)" METER_OK R"(,"device":{"module":{"rotations":1.5}}}]})", "meter 0 (address 4)", "\"device.module.rotations\""},
        TBadCase{"module_digits", R"({"meters":[{"type":16,"address":4,)" METER_OK R"(,"device":{"module":{"digits":10}}}]})", "meter 0 (address 4)", "\"device.module.digits\""},
        TBadCase{"module_index_format", R"({"meters":[{"type":16,"address":4,)" METER_OK R"(,"device":{"module":{"index_format":3}}}]})", "meter 0 (address 4)", "\"device.module.index_format\""},
        TBadCase{"module_pulse_value", R"({"meters":[{"type":16,"address":4,)" METER_OK R"(,"device":{"module":{"pulse_value":10}}}]})", "meter 0 (address 4)", "\"device.module.pulse_value\""},
        TBadCase{"module_fault_kind", R"({"meters":[{"type":13,"address":4,)" METER_OK R"(,"device":{"module":{"fault":true}}}]})", "meter 0 (address 4)", "\"device.module.fault\""},
        TBadCase{"module_d_value", R"({"meters":[{"type":13,"address":4,)" METER_OK R"(,"device":{"module":{"d_value":0.001}}}]})", "meter 0 (address 4)", "\"device.module.d_value\""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimScenarioFile, MissingFileIsNamed)
{
    // A file that cannot be opened raises the same type as bad content, so one handler covers
    // both.
    EXPECT_THROW(LoadScenario(QStringLiteral("/nonexistent/x.json")), ESimScenarioError);
}
