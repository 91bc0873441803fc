#include "devices/fw2/un_fw2_memmap.h"

#include "meters/Unit_Meter.h"

namespace {

using TRow = TFw2MemMap::TRow;

// Columns: type 2 variant 1, type 2 variant 2, type 4 variant 4, type 4
// variants 5 to 7, type 5, other types.
constexpr std::array<TRow, kFw2MemEntryCount> kMap{{
    /* mmSystemFlags       */ {1, {0x102B, 0x1075, 0x1075, 0x1075, 0x1075, 0x102B}},
    /* mmCompilerVersion   */ {2, {0xFFDC, 0xFFBC, 0xFFBC, 0xFFBC, 0xFFBC, 0xFFDC}},
    /* mmScaling           */ {1, {0x027C, 0x11D5, 0x02B6, 0x02D5, 0x02D1, 0x027C}},
    /* mmDailyPointer      */ {2, {0x02B8, 0x1290, 0x0342, 0x1290, 0x038C, 0x02B8}},
    /* mmFabricationNumber */ {4, {0, 0, 0x025E, 0x118A, 0x0286, 0x021E}},
    /* mmCounterValues     */ {8, {0, 0, 0x0218, 0x111C, 0x021C, 0x0210}},
    /* mmCounterIds        */ {18, {0, 0, 0x0232, 0x114E, 0x024E, 0x0254}},
    /* mmCounterParams     */ {14, {0, 0, 0x0244, 0x1160, 0x0260, 0x0526}},
    /* mmCounterMedia      */ {2, {0, 0, 0x024E, 0x116A, 0x026A, 0x0530}},
    /* mmLoggerPointer     */ {2, {0, 0, 0x0346, 0x1294, 0x0390, 0x0348}},
    /* mmCooling           */ {8, {0, 0, 0x0284, 0x11B0, 0x02AC, 0x0240}},
    /* mmLcdPositions      */ {12, {0, 0, 0x02AA, 0x11E2, 0x02D2, 0x0270}},
    /* mmPassword          */ {4, {0, 0, 0x0296, 0x11C2, 0x02BE, 0x024A}},
    /* mmTariffMode        */ {1, {0, 0, 0x028C, 0x11B8, 0x02B4, 0x023C}},
    /* mmTariffLimit       */ {4, {0, 0, 0x027C, 0x11A8, 0x02A4, 0x0234}},
    /* mmMemorySize        */ {2, {0, 0, 0x054A, 0x152D, 0x061D, 0x0346}},
    /* mmCorrectionFactor  */ {4, {0x1024, 0x1070, 0x1024, 0x1024, 0x1024, 0x1024}},
}};

constexpr int Col(TFw2Layout layout) { return int(layout); }

// The other types and type 5 fill every cell; type 2 leaves the rows 4 to 15
// to the other types' column.
constexpr bool ColumnsComplete()
{
    for (const TRow &row : kMap)
        for (TFw2Layout l : {TFw2Layout::Type4Variant4, TFw2Layout::Type4Variants5To7, TFw2Layout::Type5,
                             TFw2Layout::Other})
            if (row.Address[Col(l)] == 0)
                return false;
    return true;
}
static_assert(ColumnsComplete(), "every entry has an address for types 4, 5 and the other types");
// Entries 0, 1 and 16 of a type-4 meter do not depend on its variant.
static_assert(kMap[mmSystemFlags].Address[2] == kMap[mmSystemFlags].Address[3] &&
              kMap[mmCompilerVersion].Address[2] == kMap[mmCompilerVersion].Address[3] &&
              kMap[mmCorrectionFactor].Address[2] == kMap[mmCorrectionFactor].Address[3]);

std::optional<uint16_t> Cell(int entry, TFw2Layout layout)
{
    const uint16_t a = kMap[size_t(entry)].Address[size_t(Col(layout))];
    if (a == 0)
        return std::nullopt;
    return a;
}

}  // namespace

const std::array<TRow, kFw2MemEntryCount> &TFw2MemMap::Table() { return kMap; }

std::optional<uint16_t> TFw2MemMap::AddressOf(int entry, uint8_t meterType, uint8_t variant)
{
    if (entry < 0 || entry >= kFw2MemEntryCount)
        return std::nullopt;
    switch (meterType) {
    case 2:
        if (entry == mmCorrectionFactor)
            return Cell(entry, variant == 1 ? TFw2Layout::Type2Variant1 : TFw2Layout::Type2Variant2);
        if (entry <= mmDailyPointer) {
            // Variant 3 and an unidentified meter have no address here: their
            // values come from the configuration blocks.
            if (variant == 1)
                return Cell(entry, TFw2Layout::Type2Variant1);
            if (variant == 2)
                return Cell(entry, TFw2Layout::Type2Variant2);
            return std::nullopt;
        }
        return Cell(entry, TFw2Layout::Other);
    case 4:
        if (variant == 4)
            return Cell(entry, TFw2Layout::Type4Variant4);
        if (variant >= 5 && variant <= 7)
            return Cell(entry, TFw2Layout::Type4Variants5To7);
        // Before identification only the entries that every variant shares.
        if (entry == mmSystemFlags || entry == mmCompilerVersion || entry == mmCorrectionFactor)
            return Cell(entry, TFw2Layout::Type4Variant4);
        return std::nullopt;
    case 5:
        return Cell(entry, TFw2Layout::Type5);
    case 7:
    case 8:
    case 10:
        return Cell(entry, TFw2Layout::Other);
    default:
        return std::nullopt;
    }
}

std::optional<uint16_t> TFw2MemMap::AddressOf(int entry, const TMeter &meter)
{
    return AddressOf(entry, meter.MeterType, meter.Fw2Variant);
}

int TFw2MemMap::LengthOf(int entry, uint8_t meterType)
{
    if (entry < 0 || entry >= kFw2MemEntryCount)
        return 0;
    if (entry == mmMemorySize)
        return meterType == 4 || meterType == 5 ? 1 : 2;
    return kMap[size_t(entry)].Length;
}
