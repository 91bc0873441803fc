// The display positions of the second-generation meters: the position lists
// of the 12-byte mask and of the display words against masks and words
// worked out by hand, the tab levels, the telegrams, the captions and the
// profile files.

#include "devices/fw2/un_fw2_lcd.h"
#include "files/un_safe_file.h"
#include "meters/Unit_BrennUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Spaces just group the digits for the reader and are removed before decoding, so bytes and whole
// words can be written alike.
QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// The IDs of the listed rows of a level, in the order the dialog shows them.
QVector<int> Listed(const TLcdCatalogue &c, int level)
{
    QVector<int> ids;
    for (int row : c.RowsOfLevel(level))
        ids << c.Items()[row].Item_ID;
    return ids;
}

// Both ends are included; the positions in except are left out, and the result is ascending like
// the order of most levels.
QVector<int> Range(int from, int to, QVector<int> except = {})
{
    QVector<int> ids;
    for (int i = from; i <= to; ++i)
        if (!except.contains(i))
            ids << i;
    return ids;
}

// Tells a position without a row from one whose row has an empty text, which is what a placeholder
// has.
QString TextOf(const TLcdCatalogue &c, int id)
{
    const TLcdItem *item = c.Find(id);
    return item ? item->Text() : QStringLiteral("(no row)");
}

}  // namespace

// ---------------------------------------------------------------------------
// The 12-byte mask

TEST(LcdMask, LevelsFollowTheThresholdsAndOnlyTheChecksumMovesInOrder)
{
    const TLcdCatalogue c = TLcdCatalogue::Mask12(2);
    ASSERT_EQ(c.Items().size(), kLcdMaskPositions);
    // The last position of each level: 0 to 18 are level 0, 19 to 32 level 1, 33 to 54 level 2,
    // and so on up to 88. The loop below steps up until the threshold is no longer smaller than
    // the position.
    const int thresholds[] = {18, 32, 54, 64, 79, 88};
    for (const TLcdItem &item : c.Items()) {
        int level = 0;
        while (thresholds[level] < item.Item_ID)
            ++level;
        EXPECT_EQ(item.Level, level) << item.Item_ID;
        // Position 54 takes place 51 and pushes 51, 52 and 53 one place back; the other positions
        // are ordered by their own number.
        const int order = item.Item_ID == 54 ? 51 : (item.Item_ID >= 51 && item.Item_ID <= 53) ? item.Item_ID + 1
                                                                                              : item.Item_ID;
        EXPECT_EQ(item.Item_Order, order) << item.Item_ID;
        EXPECT_EQ(item.ToShow, item.Item_ID != 0) << item.Item_ID;
    }
}

TEST(LcdMask, TabsShowTheLevelsInTheDisplaysOrder)
{
    const TLcdCatalogue c = TLcdCatalogue::Mask12(7);
    // Level 5 comes second in the tabs, and levels 1 to 4 follow it. Callers have to go through
    // LevelOfTab and must not use a tab's index as its level.
    const int levels[kLcdTabs] = {0, 5, 1, 2, 3, 4};
    for (int tab = 0; tab < kLcdTabs; ++tab)
        EXPECT_EQ(c.LevelOfTab(tab), levels[tab]) << tab;
    // Position 0 is never listed; the checksum comes before the two resolutions.
    EXPECT_EQ(Listed(c, c.LevelOfTab(0)), Range(1, 18));
    EXPECT_EQ(Listed(c, c.LevelOfTab(1)), Range(80, 88));
    EXPECT_EQ(Listed(c, c.LevelOfTab(3)), Range(33, 50) + QVector<int>({54, 51, 52, 53}));
    // The texts are compared letter for letter, in the spelling the catalogue holds.
    EXPECT_EQ(TextOf(c, 0), QStringLiteral("Selection of folowing level"));
    EXPECT_EQ(TextOf(c, 24), QStringLiteral("Counsumption on external counter 1"));
    EXPECT_EQ(TextOf(c, 62), QStringLiteral("Cooling temperature diference"));
    EXPECT_EQ(TextOf(c, 77), QStringLiteral("Reset hours with errors occured"));
}

// The mask is 12 bytes with position n in bit n % 8 of byte n / 8, the lowest bit first. Position
// 19 is therefore bit 3 of byte 2, the 08 in the expected masks.
struct TMaskCase {
    const char *name;
    int type;
    const char *read;     // the mask the meter holds
    const char *written;  // the mask the unchanged list writes back
};

class LcdMaskRoundTrip : public ::testing::TestWithParam<TMaskCase> {};

// Applies a mask and writes it back with no change by the user. Editable positions come back as
// read, while fixed ones take the default of the meter type. In the mixed case byte 6 is read as
// 1B; the fixed positions 50, 53, 54 and 55 add E4, which gives FF.
TEST_P(LcdMaskRoundTrip, FixedPositionsTakeTheirDefaultsAndTheTopBitsAreSet)
{
    TLcdCatalogue c = TLcdCatalogue::Mask12(GetParam().type);
    c.ApplyMask(Hex(GetParam().read));
    EXPECT_EQ(c.Mask().toHex(' '), Hex(GetParam().written).toHex(' '));
}

// Fixed positions: 0, 1, 2, 4, 5, 6 (byte 0), 19 (byte 2), 32, 33 (byte 4),
// 50, 53, 54, 55 (byte 6), 64, 65 (byte 8), 79 (byte 9), 80 (byte 10), 88.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LcdMaskRoundTrip,
    ::testing::Values(
        TMaskCase{"AllZeroType2", 2, "00 00 00 00 00 00 00 00 00 00 00 00", "77 00 08 00 03 00 E4 00 03 80 01 FF"},
        TMaskCase{"AllZeroType7", 7, "00 00 00 00 00 00 00 00 00 00 00 00", "37 00 08 00 03 00 E4 00 03 80 01 FF"},
        TMaskCase{"AllSetType2", 2, "FF FF FF FF FF FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FF FF FF FF FF"},
        // Position 6 is fixed: on type 7 it is always written 0.
        TMaskCase{"AllSetType7", 7, "FF FF FF FF FF FF FF FF FF FF FF FF", "BF FF FF FF FF FF FF FF FF FF FF FF"},
        // Editable bits stay; fixed ones are replaced; 89 to 95 always 1.
        TMaskCase{"MixedType4", 4, "88 A5 00 00 00 00 1B 00 00 00 00 00", "BF A5 08 00 03 00 FF 00 03 80 01 FF"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LcdMask, FixedRowsRefuseAndCheckAllTouchesOnlyEditableRowsOfTheLevel)
{
    TLcdCatalogue c = TLcdCatalogue::Mask12(7);
    c.ApplyMask(QByteArray(12, '\0'));
    // SetFlag reports a refusal by returning false, for fixed positions as well as for a number
    // that has no row.
    EXPECT_FALSE(c.SetFlag(6, true));
    EXPECT_FALSE(c.SetFlag(0, false));
    EXPECT_FALSE(c.SetFlag(200, true));
    EXPECT_TRUE(c.SetFlag(3, true));
    c.SetLevel(5, true);  // the archive: 81 to 87
    // Byte 0 is the default 37 plus bit 3 for position 3, which gives 3F. Byte 10 already had the
    // fixed position 80 in bit 0, and 81 to 87 fill the rest to FF.
    EXPECT_EQ(c.Mask().toHex(' '), Hex("3F 00 08 00 03 00 E4 00 03 80 FF FF").toHex(' '));
    c.SetLevel(0, false);
    // Position 3 was set by the test and is editable, so clearing the level takes it away again.
    EXPECT_FALSE(c.Find(3)->Flag);
    EXPECT_TRUE(c.Find(1)->Flag) << "fixed rows keep their flag";
}

// ---------------------------------------------------------------------------
// The display words

TEST(LcdWords, ListedPositionsOfHeatAndFlowMeters)
{
    // The second argument selects the system of a flow meter: 0 is closed, 1 is open. It changes
    // which positions are listed and what their texts say.
    const TLcdCatalogue heat2 = TLcdCatalogue::DisplayWords(2, 0);
    const TLcdCatalogue heat4 = TLcdCatalogue::DisplayWords(4, 1);
    const TLcdCatalogue closed = TLcdCatalogue::DisplayWords(5, 0);
    const TLcdCatalogue open = TLcdCatalogue::DisplayWords(7, 1);
    // Six words of 32 bits. A position's number is 32 times its level plus its bit, which is why
    // the checks below write 96 + n for level 3 and 64 + n for level 2.
    ASSERT_EQ(heat2.Items().size(), 192);
    // Unlike the mask, the words have their levels in the order of the tabs.
    for (int tab = 0; tab < kLcdTabs; ++tab)
        EXPECT_EQ(heat2.LevelOfTab(tab), tab);

    EXPECT_EQ(Listed(heat2, 0), Range(0, 17));
    EXPECT_EQ(Listed(heat2, 3), Range(96, 116));
    EXPECT_EQ(TextOf(heat2, 5), QStringLiteral("Pulse value of flow rate sensor"));
    EXPECT_EQ(TextOf(heat4, 5), QStringLiteral("Position Flow Sensor"));
    EXPECT_EQ(TextOf(heat4, 6), QStringLiteral("Tariff function: consumption of heat energy")) << "open system: no matter";
    EXPECT_EQ(TextOf(heat2, 64 + 5), QStringLiteral("Counsumption on external counter 1"));

    // Position 15 of level 0 and 6 of level 3 exist only in the open system,
    // 14 of level 3 only in the closed one; 12 of level 3 in neither.
    EXPECT_EQ(Listed(closed, 0), Range(0, 23, {15}));
    EXPECT_EQ(Listed(open, 0), Range(0, 23));
    EXPECT_EQ(Listed(closed, 3), Range(96, 121, {96 + 6, 96 + 12}));
    EXPECT_EQ(Listed(open, 3), Range(96, 121, {96 + 12, 96 + 14}));
    // Just bits 0, 2, 3, 4 and 6 of the fifth word have a meaning here; the others are
    // placeholders and are not listed.
    EXPECT_EQ(Listed(closed, 4), (QVector<int>{128, 130, 131, 132, 134}));
    EXPECT_EQ(Listed(closed, 5), Range(160, 170, {163}));
    EXPECT_EQ(TextOf(open, 15), QStringLiteral("Volume Flow Difference"));
    EXPECT_EQ(TextOf(closed, 4), QStringLiteral("Volume Circuit In"));
    EXPECT_EQ(TextOf(open, 4), QStringLiteral("Mass Control"));
    EXPECT_EQ(TextOf(closed, 96 + 13), QStringLiteral("Pulse Ratio Sensor Circuit In"));
    EXPECT_EQ(TextOf(open, 96 + 13), QStringLiteral("Pulse Ratio Sensor Control"));
    // The placeholder still has a row, since a missing one would give "(no row)". The row is
    // needed to carry its bit through to the write.
    EXPECT_TRUE(TextOf(closed, 15).isEmpty());
    EXPECT_FALSE(closed.Find(96 + 21)->CanEdit) << "the firmware version is fixed on flow meters";
    EXPECT_TRUE(heat2.Find(96 + 16)->CanEdit) << "and editable on heat meters";
}

// One level is unchecked while all bits are set, so the bits left in expectedWord are exactly the
// ones the user cannot change: fixed positions and placeholders.
struct TWordsCase {
    const char *name;
    int type;
    uint8_t east;
    int level;                // unchecked with "Uncheck all items" on all-set words
    uint32_t expectedWord;    // that level's word written back
};

class LcdWordsUncheck : public ::testing::TestWithParam<TWordsCase> {};

TEST_P(LcdWordsUncheck, PlaceholdersAndFixedPositionsKeepTheirBits)
{
    const TWordsCase &w = GetParam();
    TLcdCatalogue c = TLcdCatalogue::DisplayWords(w.type, w.east);
    TDisplayWords words;
    // Starting from all ones makes each bit that is cleared show up in the result.
    words.fill(0xFFFFFFFFu);
    c.ApplyWords(words);
    c.SetLevel(w.level, false);
    // Writes the catalogue back into the same six words, which still hold what was read.
    c.WriteWords(words);
    // For the closed system's user level the remaining bits are 0 to 3 (0x0F), 8 (0x100), 15
    // (0x8000) and 24 to 31, together 0xFF00810F. The words of the five other levels must come
    // back unchanged.
    for (int level = 0; level < kLcdTabs; ++level)
        EXPECT_EQ(words[level], level == w.level ? w.expectedWord : 0xFFFFFFFFu) << level;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LcdWordsUncheck,
    ::testing::Values(
        // Fixed 0 to 3 and 8; 15 a placeholder in the closed system; 24 to 31 placeholders.
        TWordsCase{"FlowClosedUserLevel", 7, 0, 0, 0xFF00810Fu},
        TWordsCase{"FlowOpenUserLevel", 8, 1, 0, 0xFF00010Fu},
        // Fixed 0, 6; placeholders 1, 5 and 7 to 31.
        TWordsCase{"FlowControlLevel", 5, 0, 4, 0xFFFFFFE3u},
        // Heat, level 3: only the return point (20) is fixed; 21 to 31 placeholders.
        TWordsCase{"HeatServiceLevel", 2, 0, 3, 0xFFF00000u},
        // Heat, level 0: fixed 0, 1, 3, 4; 18 to 31 placeholders.
        TWordsCase{"HeatUserLevel", 4, 0, 0, 0xFFFC001Bu}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LcdWords, ClosedSystemPlaceholderKeepsItsBitWhateverTheUserDoes)
{
    TLcdCatalogue c = TLcdCatalogue::DisplayWords(10, 0);
    // Bit 15 is the only one set, so the fixed positions of this level are read as 0.
    TDisplayWords words{0x00008000u, 0, 0, 0, 0, 0};
    c.ApplyWords(words);
    // A placeholder refuses a single change just as a fixed position does.
    EXPECT_FALSE(c.SetFlag(15, false));
    c.SetLevel(0, true);
    c.WriteWords(words);
    // Every editable position of level 0 set, 15 kept, fixed 0-3 and 8 as read (0).
    EXPECT_EQ(words[0], 0x00FFFEF0u);
}

TEST(LcdWords, BytesAreLittleEndianWordsInOrder)
{
    // The words are chosen so that their bytes, lowest first, count up from 01 to 18 hex; a
    // swapped byte or word shows at once.
    const TDisplayWords words{0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du, 0x14131211u, 0x18171615u};
    const QByteArray bytes = DisplayWordsBytes(words);
    EXPECT_EQ(bytes, Hex("0102030405060708090A0B0C0D0E0F101112131415161718"));
    EXPECT_EQ(DisplayWordsFromBytes(bytes), words);
    // One byte short of the 24 gives no value at all, not a partly filled set of words.
    EXPECT_EQ(DisplayWordsFromBytes(bytes.left(23)), std::nullopt);
    TFw2Config config;
    SetDisplayWords(config, words);
    // The configuration's fields are numbered from 1, the array from 0, so word 0 goes to
    // u32_disp_flag_1 and word 5 to u32_disp_flag_6.
    EXPECT_EQ(config.u32_disp_flag_1, 0x04030201u);
    EXPECT_EQ(config.u32_disp_flag_6, 0x18171615u);
    EXPECT_EQ(DisplayWordsOf(config), words);
}

// ---------------------------------------------------------------------------
// Telegrams and captions

TEST(LcdTelegrams, UserDataOfTheWrites)
{
    // The 12 mask bytes follow the five leading bytes unchanged and in order.
    EXPECT_EQ(fw2lcd::WriteLcdPositionsData(Hex("77 00 08 00 03 00 E4 00 03 80 01 FF")),
              Hex("0F 01 1F 20 2A 77 00 08 00 03 00 E4 00 03 80 01 FF"));
    // The words are sent lowest byte first, so 0x0000FFFF goes out as FF FF 00 00. The leading
    // bytes differ from those of the mask in the fifth one, 2B for 2A.
    EXPECT_EQ(fw2lcd::WriteDisplayFlagsData({0xFFFFFFFFu, 0x0000FFFFu, 0x12345678u, 0, 0, 0x80000001u}),
              Hex("0F 01 1F 20 2B FFFFFFFF FFFF0000 78563412 00000000 00000000 01000080"));
    // Both settings share the first six bytes and differ in the last two.
    EXPECT_EQ(fw2lcd::LcdOptionData(true), Hex("0F 1F 00 65 09 02 27 00"));
    EXPECT_EQ(fw2lcd::LcdOptionData(false), Hex("0F 1F 00 65 09 02 36 FF"));
}

TEST(LcdCaptions, TabsAndDialogCaption)
{
    EXPECT_EQ(LcdTabCaption(0), QStringLiteral("User Level"));
    EXPECT_EQ(LcdTabCaption(1), QStringLiteral("Appointed Date Level ( Statistics Level I )"));
    EXPECT_EQ(LcdTabCaption(2), QStringLiteral("Archive Level ( Statistics Level II )"));
    EXPECT_EQ(LcdTabCaption(3), QStringLiteral("Service Level ( Service Level I )"));
    EXPECT_EQ(LcdTabCaption(4), QStringLiteral("Control Level ( Service Level II )"));
    EXPECT_EQ(LcdTabCaption(5), QStringLiteral("Setup Level"));
    // The system is named for flow meter type 5 but not for type 2. Of the values tried, 1 is the
    // open system and 8 the closed one, while 3 gives a caption with "Unknown" and no failure.
    EXPECT_EQ(DisplayFlagsCaption(2, 1), QStringLiteral("Set LCD positions Ardentia (New version)"));
    EXPECT_EQ(DisplayFlagsCaption(5, 8), QStringLiteral("Set LCD positions Brisca E (New version) EE Closed System / Standard"));
    EXPECT_EQ(DisplayFlagsCaption(5, 1), QStringLiteral("Set LCD positions Brisca E (New version) EE Open System"));
    EXPECT_EQ(DisplayFlagsCaption(5, 3), QStringLiteral("Set LCD positions Brisca E (New version) EE Unknown"));
    EXPECT_EQ(LcdProfileFilter(), QStringLiteral("LCD positions profile (*.lcd)"));
}

// ---------------------------------------------------------------------------
// Profiles

TEST(LcdProfile, RoundTripOntoAnotherTypeKeepsThatTypesFixedDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("all.lcd"));
    TLcdCatalogue type2 = TLcdCatalogue::Mask12(2);
    type2.ApplyMask(QByteArray(12, char(0xFF)));
    SaveLcdProfile(path, type2.Mask());
    // The file gives back the saved mask as it is; adapting it to a meter type is left to
    // ApplyMask.
    EXPECT_EQ(LoadLcdProfile(path), QByteArray(12, char(0xFF)));

    TLcdCatalogue type8 = TLcdCatalogue::Mask12(8);
    // The profile has position 6 set, but type 8 fixes it at 0. Byte 0 therefore changes from FF
    // to BF, and a profile cannot carry a fixed position over to another type.
    type8.ApplyMask(LoadLcdProfile(path));
    EXPECT_FALSE(type8.Find(6)->Flag);
    EXPECT_EQ(uint8_t(type8.Mask().at(0)), 0xBF);
}

TEST(LcdProfile, AFileOfAnotherSizeOrKindIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Nothing at all, one byte too few, one too many and twice the size: the length has to be
    // exactly 12.
    for (int size : {0, 11, 13, 24}) {
        const QString path = dir.filePath(QStringLiteral("p%1.lcd").arg(size));
        // Written directly, because SaveLcdProfile refuses these lengths itself.
        files::WriteFileWhole(path, QByteArray(size, char(0x55)));
        try {
            LoadLcdProfile(path);
            // Reached when the load did not throw. Without it, an accepted file would pass the
            // test unnoticed.
            ADD_FAILURE() << size << " bytes were taken";
        } catch (const EQuillonActionException &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("is not an LCD positions profile"))) << e.Message().toStdString();
            // The message names the file, so the user can tell which one was refused.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("p%1.lcd").arg(size)));
        }
    }
    // A folder and a missing file cannot be read at all, which is a file error and a different
    // exception type from the refusal of a wrong content above.
    QDir(dir.path()).mkdir(QStringLiteral("folder.lcd"));
    EXPECT_THROW(LoadLcdProfile(dir.filePath(QStringLiteral("folder.lcd"))), EFileException);
    EXPECT_THROW(LoadLcdProfile(dir.filePath(QStringLiteral("missing.lcd"))), EFileException);
    // Saving writes exactly the 12 bytes, nothing of another length.
    EXPECT_THROW(SaveLcdProfile(dir.filePath(QStringLiteral("short.lcd")), QByteArray(11, '\0')), EQuillonActionException);
    // The refused save must leave no file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("short.lcd"))));
}
