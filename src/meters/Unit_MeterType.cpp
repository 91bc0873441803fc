/*
 * Holds the fixed table of meter types and works out which row a meter belongs to. A type id is
 * simply the index of its row, and the group lists, the version table and the detection rules all
 * refer to rows by that number. Detection goes from special cases to general ones: the "N/A"
 * letters, then the fixed data structure, then maker and version, and last an ordered rule list,
 * with 0 when nothing fits. The id found is then given to MeterTypeParams or DisplayName, which
 * turn the row into line parameters or a translated name. The tables are constant; what varies at
 * run time comes from the options, namely the maker codes and the default operator password.
 */
#include "meters/Unit_MeterType.h"

#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Registry.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <array>

namespace {

// One row of the type table as fixed data; the wake-up string is given as a
// repeated byte.
struct TMeterTypeRow {
    // Holds no slash even where the display name does, as in "RZ-7Q" for "RZ-7/Q": a slash would
    // split the settings section into two levels.
    const char *InternalName;
    // The untranslated source text. DisplayName() looks it up under the context "Unit_MeterType",
    // so the QT_TRANSLATE_NOOP entries in the table must use the same context.
    const char *DisplayName;
    const char *CommandList;  // exactly as stored, blanks included
    int32_t Baud;
    bool UseSND_NKE;
    bool UseWakeup;
    char WakeupParity;
    int32_t WakeupDelay;
    int WakeupCount;
    uint8_t WakeupByte;
    bool OperatorPasswordUse;
    uint8_t OperatorPasswordOption;
};

// clang-format off
constexpr std::array<TMeterTypeRow, MeterTypeCount> kMeterTypes{{
    {"Unknown", QT_TRANSLATE_NOOP("Unit_MeterType", "Unknown"), "0", 2400, true, false, 'E', 0, 0, 0, false, 0},  // 0
    {"Ardentia", QT_TRANSLATE_NOOP("Unit_MeterType", "Ardentia"), "0,1,3,4,5,6,7,8,10,11,30,14", 2400, true, false, 'E', 0, 0, 0, false, 0},  // 1
    {"Ardentia (New version)", QT_TRANSLATE_NOOP("Unit_MeterType", "Ardentia (New version)"), "0,1,3,4,6,7,8,9,10,11,12,13,30,15,16,17,18,19,  ,28,29,14,33     ,42", 2400, true, true, 'N', 100, 132, 0x55, false, 0},  // 2
    {"Brisca E", QT_TRANSLATE_NOOP("Unit_MeterType", "Brisca E"), "0,1,3,4,5,6,7,8,10,11,30,14", 2400, true, false, 'E', 0, 0, 0, false, 0},  // 3
    {"Brisca E (New version) WE", QT_TRANSLATE_NOOP("Unit_MeterType", "Brisca E (New version) WE"), "0,1,3,4,6,7,8,9,10,11,12,13,30,15,  ,17,18,19,  ,28   ,14         ,42", 2400, true, true, 'N', 100, 132, 0x55, false, 0},  // 4
    {"Brisca E (New version) EE", QT_TRANSLATE_NOOP("Unit_MeterType", "Brisca E (New version) EE"), "0,1,3,4,6, ,8,9,10,  ,12,13,30,15,  ,17,  ,19,  ,28   ,14   ,  ,35,42", 2400, true, true, 'N', 100, 132, 0x55, false, 0},  // 5
    {"Corvane EC", QT_TRANSLATE_NOOP("Unit_MeterType", "Corvane E/C"), "0,1,3,4,5,6,7,8,10,11,30,14", 2400, true, false, 'E', 0, 0, 0, false, 0},  // 6
    {"Corvane EC (New version)", QT_TRANSLATE_NOOP("Unit_MeterType", "Corvane E/C (New version)"), "0,1,3,4,6,7,8,9,10,11,12,13,30,15,16,17,18,19,28,14,33", 2400, true, true, 'N', 100, 132, 0x55, false, 0},  // 7
    {"Corvane M (New version)", QT_TRANSLATE_NOOP("Unit_MeterType", "Corvane M (New version)"), "0,1,3,4,6,7,8,9,10,11,12,13,30,15,16,17,18,19,28,14,33", 2400, true, true, 'N', 100, 132, 0x55, false, 0},  // 8
    {"Fennick", QT_TRANSLATE_NOOP("Unit_MeterType", "Fennick"), "0,1,3,4,5,6,7,8,10,11,30,14", 2400, true, false, 'E', 0, 0, 0, false, 0},  // 9
    {"Fennick (New version)", QT_TRANSLATE_NOOP("Unit_MeterType", "Fennick (New version)"), "0,1,3,4,6,7,8,9,10,11,12,13,30,15,16,17,18,19,28,14,33", 2400, true, true, 'N', 100, 132, 0x55, false, 0},  // 10
    {"Gallow Input 1", QT_TRANSLATE_NOOP("Unit_MeterType", "Gallow Input 1"), "0,1,3", 2400, true, true, 'N', 100, 132, 0x55, false, 0},  // 11
    {"Gallow Input 2", QT_TRANSLATE_NOOP("Unit_MeterType", "Gallow Input 2"), "0,1,3", 2400, true, true, 'N', 100, 132, 0x55, false, 0},  // 12
    {"Tavik", QT_TRANSLATE_NOOP("Unit_MeterType", "Tavik"), "0,1,3,21", 2400, true, false, 'E', 0, 0, 0, false, 0},  // 13
    {"Quenby-M", QT_TRANSLATE_NOOP("Unit_MeterType", "Quenby-M"), "0,1,3,21", 2400, true, false, 'E', 0, 0, 0, false, 0},  // 14
    {"Tavik-Lume (2008)", QT_TRANSLATE_NOOP("Unit_MeterType", "Tavik-Lume (2008)"), "0,1,3,4,6,8,9,12,15,17,21", 2400, true, false, 'E', 0, 0, 0, true, 2},  // 15
    {"Tavik-Lume (2011)", QT_TRANSLATE_NOOP("Unit_MeterType", "Tavik-Lume (2011)"), "0,1,3,4,6,8,9,  ,  ,17,21", 2400, true, false, 'E', 0, 0, 0, true, 2},  // 16
    {"Tavik-C0", QT_TRANSLATE_NOOP("Unit_MeterType", "Tavik-C0"), "0, 21", 2400, false, false, 'E', 0, 0, 0, false, 0},  // 17
    {"Quenby-M V2", QT_TRANSLATE_NOOP("Unit_MeterType", "Quenby-M V2"), "0,1,3,4,6,8,9,12,15,17,21", 2400, true, false, 'E', 0, 0, 0, true, 2},  // 18
    {"Quenby-M V2.1", QT_TRANSLATE_NOOP("Unit_MeterType", "Quenby-M V2.1/V2.2"), "0,1,3,4,6,8,9,  ,  ,17,21", 2400, true, false, 'E', 0, 0, 0, true, 2},  // 19
    {"Morrow E", QT_TRANSLATE_NOOP("Unit_MeterType", "Morrow E"), "0,1,6,12,14", 2400, true, false, 'E', 0, 0, 0, false, 0},  // 20
    {"KESTREL Duplex", QT_TRANSLATE_NOOP("Unit_MeterType", "KESTREL Duplex"), "0,1,6,8,12", 2400, false, false, 'E', 0, 0, 0, false, 0},  // 21
    {"KESTREL Encoder", QT_TRANSLATE_NOOP("Unit_MeterType", "KESTREL Encoder"), "0,1,3", 300, true, false, 'E', 0, 0, 0, false, 0},  // 22
    {"Encoder XT90 MBus", QT_TRANSLATE_NOOP("Unit_MeterType", "Encoder XT90 MBus"), "0,1,41,42", 2400, false, false, 'E', 0, 0, 0, false, 0},  // 23
    {"Nimbra", QT_TRANSLATE_NOOP("Unit_MeterType", "Nimbra"), "0,1,3,4,8,21", 2400, false, false, 'E', 0, 0, 0, false, 0},  // 24
    {"RZ-7Q", QT_TRANSLATE_NOOP("Unit_MeterType", "RZ-7/Q"), "0,1,3,8", 2400, false, false, 'E', 0, 0, 0, false, 0},  // 25
    {"Sorrel", QT_TRANSLATE_NOOP("Unit_MeterType", "Sorrel"), "0,21", 300, false, true, 'E', 500, 20, 0x00, false, 0},  // 26
}};
// clang-format on

constexpr bool InGroup(std::span<const uint8_t> group, uint8_t id)
{
    for (uint8_t g : group)
        if (g == id)
            return true;
    return false;
}

// These lists hold row numbers of kMeterTypes. Inserting or moving a row there means changing
// every list and detection table below.
constexpr std::array<uint8_t, 4> kFirstGeneration{1, 3, 6, 9};
constexpr std::array<uint8_t, 6> kSecondGeneration{2, 4, 5, 7, 8, 10};
constexpr std::array<uint8_t, 2> kBriscaNewVersion{4, 5};
// Both ids are also in a generation group, so the group tests still hold for them; they are only
// left out of the supported list. No detection table yields them.
constexpr std::array<uint8_t, 2> kHidden{9, 10};
// Must name the rows with OperatorPasswordUse set, because MeterTypeParams fills in the password
// by this list and not by the row's flag.
constexpr std::array<uint8_t, 4> kPasswordModules{15, 16, 18, 19};

// Stops the build when rows 15 or 19 have shifted. Rows 16 and 18 are not covered by it.
static_assert(kMeterTypes[19].OperatorPasswordUse && kMeterTypes[15].OperatorPasswordUse);

// ---- Type detection ----

struct TVersionRange {
    // Both ends belong to the range; a single version has From equal to To.
    uint8_t From, To;
};

// Versions of the heat meters of makers A, B and C (media 04h and 0Ch).
struct TVersionType {
    TVersionRange Versions;
    uint8_t Type;
};
// The ranges do not overlap, so their order has no effect. Versions in the gaps, such as 18 to 24,
// find nothing here and go on to the rules.
constexpr std::array<TVersionType, 11> kHeatMeterVersions{{
    {{0, 7}, 6},
    {{8, 10}, 7},
    {{25, 26}, 7},
    {{11, 13}, 2},
    {{17, 17}, 2},
    {{14, 15}, 4},
    {{16, 16}, 5},
    {{27, 27}, 5},
    {{48, 55}, 1},
    {{96, 96}, 3},
    {{112, 113}, 8},
}};

// One bit per maker, so that a rule can name several at once and a meter can count as several.
enum TMaker : uint8_t { MakerA = 1, MakerB = 2, MakerC = 4, MakerD = 8, MakerE = 16, MakerF = 32 };

// The rules tried in order when the maker and version steps found nothing.
// An empty version or medium list matches any; RecordCount -1 matches any.
struct TDetectRule {
    std::array<TVersionRange, 3> Versions;
    // How many entries of Versions are in use. The rest are filled with zeros and would match
    // version 0 if they were counted.
    uint8_t VersionCount;
    std::array<uint8_t, 3> Media;
    uint8_t MediaCount;
    // One common bit is enough to match. Unlike the version and medium lists, an empty mask would
    // match nothing.
    uint8_t Makers;
    int RecordCount;
    uint8_t Type;
};

// The first match wins, so the order matters where rules overlap. A meter of maker B with version
// 25, medium 07h and 11 records fits both the rule for type 22 and the one for type 20, and gets
// 22 because that rule comes first.
constexpr std::array<TDetectRule, 12> kDetectRules{{
    {{{{44, 44}}}, 1, {}, 0, MakerD, -1, 24},
    {{{{1, 1}}}, 1, {0x07}, 1, MakerD, -1, 21},
    {{{{23, 32}, {144, 151}}}, 2, {0x07}, 1, MakerD | MakerB | MakerE, -1, 22},
    {{{{53, 54}, {144, 144}}}, 2, {0x07}, 1, MakerA | MakerF, -1, 23},
    {{}, 0, {0x06, 0x07, 0x17}, 3, MakerB, 11, 20},
    {{{{64, 71}}}, 1, {0x07}, 1, MakerA | MakerC, -1, 13},
    {{{{80, 80}}}, 1, {0x06, 0x07, 0x16}, 3, MakerA, -1, 14},
    {{{{81, 81}}}, 1, {0x06, 0x07, 0x16}, 3, MakerA, -1, 18},
    {{{{82, 82}}}, 1, {0x06, 0x07, 0x16}, 3, MakerA, -1, 19},
    {{{{72, 72}}}, 1, {0x06, 0x07, 0x16}, 3, MakerA, -1, 15},
    {{{{73, 73}}}, 1, {0x06, 0x07, 0x16}, 3, MakerA, -1, 16},
    {{{{22, 22}}}, 1, {0x07}, 1, MakerC | MakerD, -1, 25},
}};

bool RuleMatches(const TDetectRule &rule, uint8_t version, uint8_t medium, uint8_t maker, qsizetype records)
{
    // A meter whose letters match no configured code has no bits set and fails here for every
    // rule.
    if (!(rule.Makers & maker))
        return false;
    if (rule.VersionCount) {
        bool hit = false;
        for (int i = 0; i < rule.VersionCount; ++i)
            hit = hit || (version >= rule.Versions[std::size_t(i)].From && version <= rule.Versions[std::size_t(i)].To);
        if (!hit)
            return false;
    }
    if (rule.MediaCount) {
        bool hit = false;
        for (int i = 0; i < rule.MediaCount; ++i)
            hit = hit || medium == rule.Media[std::size_t(i)];
        if (!hit)
            return false;
    }
    return rule.RecordCount < 0 || records == rule.RecordCount;
}

// The maker bits whose configured code equals the letters (several when the
// configuration gives two makers the same code).
uint8_t MakerBits(const QString &letters, const TMakerCodes &makers)
{
    uint8_t bits = 0;
    const std::array<std::pair<const QString *, TMaker>, 6> codes{{
        {&makers.A, MakerA}, {&makers.B, MakerB}, {&makers.C, MakerC},
        {&makers.D, MakerD}, {&makers.E, MakerE}, {&makers.F, MakerF},
    }};
    // An empty configured code is skipped, as it would otherwise match a meter without letters. If
    // A and B are both set to the same code, that code gives 1 | 2 = 3 and the meter passes the
    // tests for either maker.
    for (const auto &[code, bit] : codes)
        if (!code->isEmpty() && letters == *code)
            bits |= bit;
    return bits;
}

}  // namespace

TMeterCommParams MeterTypeParams(uint8_t typeId)
{
    // An id of 27 or more falls back to row 0 instead of reading past the table.
    const TMeterTypeRow &row = kMeterTypes[typeId < MeterTypeCount ? typeId : 0];
    TMeterCommParams p;
    p.InternalName = QString::fromLatin1(row.InternalName);
    p.CommandList = QString::fromLatin1(row.CommandList);
    p.Baud = row.Baud;
    p.UseSND_NKE = row.UseSND_NKE;
    p.UseWakeup = row.UseWakeup;
    p.WakeupParity = row.WakeupParity;
    p.WakeupDelay = row.WakeupDelay;
    // Expands the count and byte into the real string: 132 and 0x55 give 132 bytes of 55h, and a
    // count of 0 gives an empty string.
    p.WakeupStr = QByteArray(row.WakeupCount, char(row.WakeupByte));
    p.OperatorPasswordUse = row.OperatorPasswordUse;
    p.OperatorPasswordOption = row.OperatorPasswordOption;
    // The option is read on each call, so a changed default takes effect the next time parameters
    // are fetched. Other types get 0 without the option being read.
    p.OperatorPasswordValue = IsPasswordModuleType(typeId) ? TOptions().DefaultOperatorPassword() : 0;
    return p;
}

QString DisplayName(uint8_t typeId)
{
    const TMeterTypeRow &row = kMeterTypes[typeId < MeterTypeCount ? typeId : 0];
    // Translated on every call and not kept, so the name follows a change of language.
    return QCoreApplication::translate("Unit_MeterType", row.DisplayName);
}

bool CommandListContains(const QString &commandList, int command)
{
    const QString wanted = QString::number(command);
    const QStringList items = SplitCommaText(commandList);
    // Whole items are compared as text, so command 1 is not found in "10,11".
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const QString &item) { return !item.isEmpty() && item == wanted; });
}

bool IsFirstGenerationType(uint8_t typeId) { return InGroup(kFirstGeneration, typeId); }
bool IsSecondGenerationType(uint8_t typeId) { return InGroup(kSecondGeneration, typeId); }
bool IsBriscaNewVersionType(uint8_t typeId) { return InGroup(kBriscaNewVersion, typeId); }
bool IsHiddenType(uint8_t typeId) { return InGroup(kHidden, typeId); }
bool IsPasswordModuleType(uint8_t typeId) { return InGroup(kPasswordModules, typeId); }

QVector<uint8_t> SupportedMeterTypeIds()
{
    QVector<uint8_t> ids;
    // Starts at 1 to leave out "Unknown". With the two hidden ids skipped, 24 ids remain.
    for (uint8_t id = 1; id < MeterTypeCount; ++id)
        if (!IsHiddenType(id))
            ids << id;
    return ids;
}

TMakerCodes TMakerCodes::FromOptions()
{
    const TOptions options;
    return {options.MakerCodeA(), options.MakerCodeB(), options.MakerCodeC(),
            options.MakerCodeD(), options.MakerCodeE(), options.MakerCodeF()};
}

uint8_t DetectType(const TTelegramHeader &identification, const TCounterList &records, TDataStructure structure,
                   const TMakerCodes &makers)
{
    const QString &letters = identification.ManufacturerText;
    // Tested before the data structure, so these letters decide the type whatever the records
    // hold.
    if (letters == QLatin1String("N/A"))
        return 17;
    // With the fixed structure only the number of records decides. Maker, version and medium are
    // not looked at, and any count other than 2, 14 or 28 gives 0.
    if (structure == TDataStructure::Fixed) {
        const qsizetype n = records.size();
        if (n == 2)
            return 2;
        if (n == 14 || n == 28)
            return 26;
        return 0;
    }
    const uint8_t version = identification.Version;
    const uint8_t medium = identification.Medium;
    const uint8_t maker = MakerBits(letters, makers);

    uint8_t result = 0;
    // For these two media the version alone picks the type once the maker is A, B or C. Maker B
    // with medium 04h and version 12 falls in the range 11 to 13 and gives type 2.
    if ((medium == 0x04 || medium == 0x0C) && (maker & (MakerA | MakerB | MakerC))) {
        for (const TVersionType &v : kHeatMeterVersions)
            if (version >= v.Versions.From && version <= v.Versions.To) {
                result = v.Type;
                break;
            }
    }
    // Applies to every medium. The heat meter table has no range holding 46 or 47, so a type found
    // above is never replaced here.
    if (maker & MakerA) {
        if (version == 46)
            result = 11;
        else if (version == 47)
            result = 12;
    }
    if (result != 0)
        return result;
    // Also reached by heat meters whose version is not in the table. A meter of maker D with
    // version 44 gets type 24 here whatever its medium.
    for (const TDetectRule &rule : kDetectRules)
        if (RuleMatches(rule, version, medium, maker, records.size()))
            return rule.Type;
    return 0;
}

uint8_t DetectType(const TTelegramHeader &identification, const TCounterList &records, TDataStructure structure)
{
    // Reads all six maker codes from the options on each call, so a changed code counts from the
    // next detection on.
    return DetectType(identification, records, structure, TMakerCodes::FromOptions());
}
