// The memory map against the meters' documented layouts: every entry for
// every type and variant, and the exceptions to the plain table.

#include "devices/fw2/un_fw2_memmap.h"

#include "meters/Unit_Meter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The layouts as documented: entry, length, then the addresses for type 2
// variant 1, type 2 variant 2, type 4 variant 4, type 4 variants 5 to 7,
// type 5 and the other types (0: no address in that column).
struct TDocRow {
    int Entry;
    int Length;
    uint16_t T2v1, T2v2, T4v4, T4v5, T5, Other;
};
constexpr TDocRow kDocumented[] = {
    {0, 1, 0x102B, 0x1075, 0x1075, 0x1075, 0x1075, 0x102B},
    {1, 2, 0xFFDC, 0xFFBC, 0xFFBC, 0xFFBC, 0xFFBC, 0xFFDC},
    {2, 1, 0x027C, 0x11D5, 0x02B6, 0x02D5, 0x02D1, 0x027C},
    {3, 2, 0x02B8, 0x1290, 0x0342, 0x1290, 0x038C, 0x02B8},
    {4, 4, 0, 0, 0x025E, 0x118A, 0x0286, 0x021E},
    {5, 8, 0, 0, 0x0218, 0x111C, 0x021C, 0x0210},
    {6, 18, 0, 0, 0x0232, 0x114E, 0x024E, 0x0254},
    {7, 14, 0, 0, 0x0244, 0x1160, 0x0260, 0x0526},
    {8, 2, 0, 0, 0x024E, 0x116A, 0x026A, 0x0530},
    {9, 2, 0, 0, 0x0346, 0x1294, 0x0390, 0x0348},
    {10, 8, 0, 0, 0x0284, 0x11B0, 0x02AC, 0x0240},
    {11, 12, 0, 0, 0x02AA, 0x11E2, 0x02D2, 0x0270},
    {12, 4, 0, 0, 0x0296, 0x11C2, 0x02BE, 0x024A},
    {13, 1, 0, 0, 0x028C, 0x11B8, 0x02B4, 0x023C},
    {14, 4, 0, 0, 0x027C, 0x11A8, 0x02A4, 0x0234},
    {15, 2, 0, 0, 0x054A, 0x152D, 0x061D, 0x0346},
    {16, 4, 0x1024, 0x1070, 0x1024, 0x1024, 0x1024, 0x1024},
};

std::optional<uint16_t> At(int entry, int type, int variant)
{
    return TFw2MemMap::AddressOf(entry, uint8_t(type), uint8_t(variant));
}

// A type-2 meter falls back to the other types' column where its own is empty.
uint16_t Type2(uint16_t own, uint16_t other) { return own ? own : other; }

}  // namespace

TEST(Fw2MemMap, EveryEntryOfEveryLayoutAsDocumented)
{
    for (const TDocRow &r : kDocumented) {
        SCOPED_TRACE(r.Entry);
        EXPECT_EQ(At(r.Entry, 2, 1), Type2(r.T2v1, r.Other));
        EXPECT_EQ(At(r.Entry, 2, 2), Type2(r.T2v2, r.Other));
        EXPECT_EQ(At(r.Entry, 4, 4), r.T4v4);
        for (int v : {5, 6, 7})
            EXPECT_EQ(At(r.Entry, 4, v), r.T4v5);
        EXPECT_EQ(At(r.Entry, 5, 0), r.T5);
        for (int type : {7, 8, 10})
            EXPECT_EQ(At(r.Entry, type, 0), r.Other);
        EXPECT_EQ(TFw2MemMap::LengthOf(r.Entry, 7), r.Length);
    }
}

TEST(Fw2MemMap, Exceptions)
{
    // Entries 0 to 3 of a type-2 meter exist only in variants 1 and 2.
    for (int entry = 0; entry <= 3; ++entry)
        for (int v : {0, 3}) {
            EXPECT_FALSE(At(entry, 2, v)) << entry << " v" << v;
        }
    // Entry 16 of a type-2 meter: 0x1024 in variant 1, 0x1070 in every other one.
    EXPECT_EQ(At(16, 2, 1), 0x1024);
    for (int v : {0, 2, 3})
        EXPECT_EQ(At(16, 2, v), 0x1070);
    // Entries 0, 1 and 16 of a type-4 meter whatever its variant (even unidentified);
    // the others need the variant.
    for (int v : {0, 4, 5, 6, 7}) {
        EXPECT_EQ(At(0, 4, v), 0x1075);
        EXPECT_EQ(At(1, 4, v), 0xFFBC);
        EXPECT_EQ(At(16, 4, v), 0x1024);
    }
    EXPECT_FALSE(At(2, 4, 0));
    // No entry above 16, nothing for a meter outside the family.
    EXPECT_FALSE(At(17, 5, 0));
    EXPECT_FALSE(At(-1, 5, 0));
    for (int type : {0, 1, 3, 6, 9, 11, 20})
        EXPECT_FALSE(At(0, type, 0)) << type;
    // The memory size is one byte on types 4 and 5.
    EXPECT_EQ(TFw2MemMap::LengthOf(15, 4), 1);
    EXPECT_EQ(TFw2MemMap::LengthOf(15, 5), 1);
    EXPECT_EQ(TFw2MemMap::LengthOf(15, 2), 2);
}

TEST(Fw2MemMap, DocumentedExamples)
{
    // Entry 2 of a type-4 meter: 0x02B6 in variant 4, 0x02D5 in variant 6;
    // entry 16 of a type-2 meter in variant 3: 0x1070.
    TMeter m4(4);
    m4.Fw2Variant = 4;
    EXPECT_EQ(TFw2MemMap::AddressOf(mmScaling, m4), 0x02B6);
    m4.Fw2Variant = 6;
    EXPECT_EQ(TFw2MemMap::AddressOf(mmScaling, m4), 0x02D5);
    TMeter m2(2);
    m2.Fw2Variant = 3;
    EXPECT_EQ(TFw2MemMap::AddressOf(mmCorrectionFactor, m2), 0x1070);
}

TEST(Fw2MemMap, MovedCounterParametersOfType7)
{
    EXPECT_FALSE(TFw2MemMap::Type7CounterParamsMoved(205));
    EXPECT_TRUE(TFw2MemMap::Type7CounterParamsMoved(206));
    EXPECT_TRUE(TFw2MemMap::Type7CounterParamsMoved(255));
    EXPECT_FALSE(TFw2MemMap::Type7CounterParamsMoved(256));
    EXPECT_EQ(TFw2MemMap::kType7CounterParamsMoved, 0x052C);
}
