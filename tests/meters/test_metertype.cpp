/*
 * Checks the fixed knowledge about meter types: the parameter row of each id, the command lists,
 * the type groups and the rules that derive a type from a telegram's identification. The rows are
 * plain data looked up by id, and TMeter copies one when it is built. Two results also depend on
 * the settings store: the default operator password in the rows of password module types, and the
 * maker codes that DetectType compares with when none are passed.
 */
#include "meters_test_support.h"

#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"

using MeterTypes = TempStoreTest;

TEST_F(MeterTypes, RowsCarryNamesAndLineDefaults)
{
    struct Case {
        uint8_t id;
        const char *internal;
        const char *display;
        int baud;
        bool sndNke, wakeup;
        char parity;
        int delay, wakeupCount;
        char wakeupByte;
        bool passwordUse;
        int passwordOption;
    };
    // The internal name also forms the settings section, as in "MetersArdentia (New version)" for
    // type 2. A slash separates groups in QSettings keys, so types 6, 19 and 25 have one only in
    // the display name. Renaming an internal name would cut a type off from its stored parameters.
    const Case cases[] = {
        {0, "Unknown", "Unknown", 2400, true, false, 'E', 0, 0, 0, false, 0},
        {2, "Ardentia (New version)", "Ardentia (New version)", 2400, true, true, 'N', 100, 132, 'U', false, 0},
        {6, "Corvane EC", "Corvane E/C", 2400, true, false, 'E', 0, 0, 0, false, 0},
        {12, "Gallow Input 2", "Gallow Input 2", 2400, true, true, 'N', 100, 132, 'U', false, 0},
        {15, "Tavik-Lume (2008)", "Tavik-Lume (2008)", 2400, true, false, 'E', 0, 0, 0, true, 2},
        {17, "Tavik-C0", "Tavik-C0", 2400, false, false, 'E', 0, 0, 0, false, 0},
        {19, "Quenby-M V2.1", "Quenby-M V2.1/V2.2", 2400, true, false, 'E', 0, 0, 0, true, 2},
        {22, "KESTREL Encoder", "KESTREL Encoder", 300, true, false, 'E', 0, 0, 0, false, 0},
        {25, "RZ-7Q", "RZ-7/Q", 2400, false, false, 'E', 0, 0, 0, false, 0},
        {26, "Sorrel", "Sorrel", 300, false, true, 'E', 500, 20, '\0', false, 0},
    };
    for (const Case &c : cases) {
        const TMeterCommParams p = MeterTypeParams(c.id);
        // Many checks share one loop, so the trace adds the row's name to each failure.
        SCOPED_TRACE(c.internal);
        EXPECT_EQ(p.InternalName, c.internal);
        EXPECT_EQ(DisplayName(c.id), c.display);
        EXPECT_EQ(p.Baud, c.baud);
        EXPECT_EQ(p.UseSND_NKE, c.sndNke);
        EXPECT_EQ(p.UseWakeup, c.wakeup);
        EXPECT_EQ(p.WakeupParity, c.parity);
        EXPECT_EQ(p.WakeupDelay, c.delay);
        // The comparison covers length and bytes: type 26 wakes with 20 zero bytes, which would
        // look empty if treated as a C string. A count of 0 gives the empty array of types without
        // wakeup.
        EXPECT_EQ(p.WakeupStr, QByteArray(c.wakeupCount, c.wakeupByte));
        EXPECT_EQ(p.OperatorPasswordUse, c.passwordUse);
        EXPECT_EQ(p.OperatorPasswordOption, c.passwordOption);
    }
    // 26 is the highest supported id; ids beyond it read like id 0 instead of running past the
    // table.
    EXPECT_EQ(DisplayName(27), "Unknown");
    EXPECT_EQ(DisplayName(255), "Unknown");
}

TEST_F(MeterTypes, CommandListsAreKeptWithTheirBlanksAndShared)
{
    // The lists are compared as raw text, blanks included. The blank items hold the place of
    // commands that a type lacks, and the parser has to cope with them.
    EXPECT_EQ(MeterTypeParams(2).CommandList,
              "0,1,3,4,6,7,8,9,10,11,12,13,30,15,16,17,18,19,  ,28,29,14,33     ,42");
    EXPECT_EQ(MeterTypeParams(5).CommandList,
              "0,1,3,4,6, ,8,9,10,  ,12,13,30,15,  ,17,  ,19,  ,28   ,14   ,  ,35,42");
    EXPECT_EQ(MeterTypeParams(17).CommandList, "0, 21");
    // The first id of each group is the reference for the others, so a list changed for one type
    // of a group must be changed for the whole group.
    const std::vector<std::vector<uint8_t>> sameList{{1, 3, 6, 9}, {7, 8, 10}, {15, 18}, {16, 19}};
    for (const auto &group : sameList)
        for (uint8_t id : group)
            EXPECT_EQ(MeterTypeParams(id).CommandList, MeterTypeParams(group.front()).CommandList) << int(id);
}

TEST_F(MeterTypes, SupportsCommandParsesTheLists)
{
    struct Case { uint8_t type; int command; bool supported; };
    // A command counts as supported when one whole item equals its number after blanks are
    // dropped. The padded "33     " therefore matches 33, a blank item matches nothing, and "41"
    // does not match 4.
    const Case cases[] = {
        {2, 14, true},   // after "29" and a blank item
        {2, 33, true},   // "33     ,42"
        {2, 42, true},
        {2, 2, false},
        {4, 16, false},  // the position holds only blanks
        {4, 28, true},   // "28   ,14"
        {5, 7, false},
        {5, 35, true},
        {17, 21, true},  // "0, 21"
        {17, 0, true},
        {1, 5, true},
        {1, 2, false},
        {16, 12, false},
        {0, 0, true},
        {0, 1, false},
        {26, 21, true},
        {23, 41, true},
        {23, 4, false},  // no partial match inside "41"
    };
    for (const Case &c : cases)
        EXPECT_EQ(TMeter(c.type).SupportsCommand(c.command), c.supported)
            << "type " << int(c.type) << " command " << c.command;
    // QString::toInt turns an empty text into 0, so an empty item compared as a number would
    // wrongly report command 0.
    EXPECT_FALSE(CommandListContains("1,,2", 0));
    EXPECT_FALSE(CommandListContains("01", 1)) << "decimal text without leading zeros";
}

TEST_F(MeterTypes, GroupsAndSupportedList)
{
    QVector<uint8_t> first, second, brisca, hidden;
    // The loop goes past the last id, 26, so the group functions must also answer false for ids
    // without a row.
    for (uint8_t id = 0; id < 30; ++id) {
        if (IsFirstGenerationType(id)) first << id;
        if (IsSecondGenerationType(id)) second << id;
        if (IsBriscaNewVersionType(id)) brisca << id;
        if (IsHiddenType(id)) hidden << id;
    }
    EXPECT_EQ(first, (QVector<uint8_t>{1, 3, 6, 9}));
    EXPECT_EQ(second, (QVector<uint8_t>{2, 4, 5, 7, 8, 10}));
    EXPECT_EQ(brisca, (QVector<uint8_t>{4, 5}));
    EXPECT_EQ(hidden, (QVector<uint8_t>{9, 10}));
    const QVector<uint8_t> supported = SupportedMeterTypeIds();
    // Ids 1 to 26 without the hidden 9 and 10 leave 24 entries; id 0, "Unknown", is not offered.
    EXPECT_EQ(supported.size(), 24);
    EXPECT_EQ(supported.front(), 1);
    EXPECT_EQ(supported.back(), 26);
    EXPECT_FALSE(supported.contains(9));
    EXPECT_FALSE(supported.contains(10));
}

TEST_F(MeterTypes, DefaultOperatorPasswordIsTheSetting)
{
    for (uint8_t id = 0; id < MeterTypeCount; ++id)
        EXPECT_EQ(MeterTypeParams(id).OperatorPasswordValue, IsPasswordModuleType(id) ? 0x1234u : 0u) << int(id);
    m_store->WriteInteger("MeterDefaults", "DefaultOperatorPassword", 0x42);
    // Meters built after the write take the new default at once, without reopening the store. Type
    // 17 is no password module type and keeps 0.
    for (uint8_t id : {15, 16, 18, 19})
        EXPECT_EQ(TMeter(id).CommParams.OperatorPasswordValue, 0x42u) << int(id);
    EXPECT_EQ(TMeter(17).CommParams.OperatorPasswordValue, 0u);
}

namespace {

TCounterList Records(int n)
{
    // The records are empty because the cases below vary only their number.
    return TCounterList(n);
}

}  // namespace

TEST_F(MeterTypes, DetectTypeFromIdentification)
{
    struct Case {
        const char *letters;
        int version, medium, records;
        TDataStructure structure;
        uint8_t expected;
    };
    using S = TDataStructure;
    // With the Fixed structure the number of records matters: 2 gives type 2, 14 or 28 give type
    // 26, and 3 gives 0. The same identification can thus mean two types: QXA version 46 is type
    // 26 with 14 fixed records but type 11 with the Variable structure. There, maker, version and
    // medium decide together: version 144 is type 23 for QXA and 22 for QXB. Version 200 of QXB
    // also needs 11 records; with 12 it stays unknown. Type 0 is the answer when no rule fits.
    const Case cases[] = {
        {"N/A", 0, 0, 0, S::Variable, 17},
        {"N/A", 0, 0, 28, S::Fixed, 17},
        {"QXB", 0, 0, 2, S::Fixed, 2},
        {"ABC", 0, 0, 28, S::Fixed, 26},
        {"QXA", 46, 0x04, 14, S::Fixed, 26},
        {"QXA", 0, 0, 3, S::Fixed, 0},
        // heat meters of makers A, B, C
        {"QXB", 0, 0x04, 0, S::Variable, 6},
        {"QXC", 7, 0x0C, 0, S::Variable, 6},
        {"QXA", 8, 0x04, 0, S::Variable, 7},
        {"QXA", 26, 0x04, 0, S::Variable, 7},
        {"QXA", 13, 0x04, 0, S::Variable, 2},
        {"QXA", 17, 0x04, 0, S::Variable, 2},
        {"QXA", 15, 0x04, 0, S::Variable, 4},
        {"QXA", 27, 0x04, 0, S::Variable, 5},
        {"QXB", 55, 0x04, 0, S::Variable, 1},
        {"QXB", 96, 0x04, 0, S::Variable, 3},
        {"QXB", 113, 0x0C, 0, S::Variable, 8},
        {"QXB", 13, 0x07, 0, S::Variable, 0},  // wrong medium
        {"QXD", 13, 0x04, 0, S::Variable, 0},  // wrong maker
        // pulse inputs of maker A, any medium
        {"QXA", 46, 0x04, 0, S::Variable, 11},
        {"QXA", 47, 0x00, 0, S::Variable, 12},
        {"QXB", 46, 0x04, 0, S::Variable, 0},
        // the remaining rules in order
        {"QXD", 44, 0x00, 0, S::Variable, 24},
        {"QXD", 1, 0x07, 0, S::Variable, 21},
        {"QXD", 1, 0x06, 0, S::Variable, 0},
        {"QXE", 23, 0x07, 0, S::Variable, 22},
        {"QXB", 151, 0x07, 0, S::Variable, 22},
        {"QXA", 144, 0x07, 0, S::Variable, 23},
        {"QXB", 144, 0x07, 0, S::Variable, 22},
        {"QXF", 53, 0x07, 0, S::Variable, 23},
        {"QXB", 200, 0x07, 11, S::Variable, 20},
        {"QXB", 200, 0x17, 11, S::Variable, 20},
        {"QXB", 200, 0x07, 12, S::Variable, 0},
        {"QXC", 64, 0x07, 0, S::Variable, 13},
        {"QXA", 71, 0x07, 0, S::Variable, 13},
        {"QXA", 80, 0x16, 0, S::Variable, 14},
        {"QXA", 81, 0x06, 0, S::Variable, 18},
        {"QXA", 82, 0x07, 0, S::Variable, 19},
        {"QXA", 72, 0x07, 0, S::Variable, 15},
        {"QXA", 73, 0x07, 0, S::Variable, 16},
        {"QXA", 73, 0x04, 0, S::Variable, 0},
        {"QXC", 22, 0x07, 0, S::Variable, 25},
        {"QXD", 22, 0x07, 0, S::Variable, 25},
        {"QXA", 22, 0x07, 0, S::Variable, 0},
        {"qxa", 46, 0x04, 0, S::Variable, 0},  // letters compare case-sensitively
        {"___", 0, 0xFF, 0, S::Variable, 0},
    };
    for (const Case &c : cases) {
        // The header is built anew for each case, so no field carries over from the previous one.
        TTelegramHeader id;
        id.ManufacturerText = c.letters;
        id.Version = uint8_t(c.version);
        id.Medium = uint8_t(c.medium);
        EXPECT_EQ(DetectType(id, Records(c.records), c.structure), c.expected)
            << c.letters << " version " << c.version << " medium " << c.medium << " records " << c.records;
    }
}

TEST_F(MeterTypes, DetectTypeUsesTheConfiguredMakerCodes)
{
    TTelegramHeader id;
    id.ManufacturerText = "ZZZ";
    id.Version = 46;
    id.Medium = 0x04;
    EXPECT_EQ(DetectType(id, {}, TDataStructure::Variable), 0);
    // Once ZZZ is stored as code A, version 46 is detected as type 11, just as QXA is in the table
    // above. The codes are read at the time of the call.
    m_store->WriteString("TypeDetection", "MakerCodeA", "ZZZ");
    EXPECT_EQ(DetectType(id, {}, TDataStructure::Variable), 11);
    // Codes passed in replace the stored ones, and their position gives the role: DDD is fourth,
    // so version 44 gives type 24 as it does for QXD.
    const TMakerCodes codes{"AAA", "BBB", "CCC", "DDD", "EEE", "FFF"};
    id.ManufacturerText = "DDD";
    id.Version = 44;
    EXPECT_EQ(DetectType(id, {}, TDataStructure::Variable, codes), 24);
}
