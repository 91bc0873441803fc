#pragma once

// Where a second-generation firmware meter keeps each value in its RAM: one
// row per memory entry, one column per layout (meter type and, for types 2
// and 4, the layout variant found by identification). The exceptions to the
// plain table lookup are rules beside it in AddressOf.

#include <array>
#include <cstdint>
#include <optional>

class TMeter;

// The memory entries; the numbers are the rows of the map.
enum TFw2MemEntry : uint8_t {
    mmSystemFlags = 0,
    mmCompilerVersion = 1,
    mmScaling = 2,
    mmDailyPointer = 3,
    mmFabricationNumber = 4,
    mmCounterValues = 5,
    mmCounterIds = 6,
    mmCounterParams = 7,
    mmCounterMedia = 8,
    mmLoggerPointer = 9,
    mmCooling = 10,
    mmLcdPositions = 11,
    mmPassword = 12,
    mmTariffMode = 13,
    mmTariffLimit = 14,
    mmMemorySize = 15,
    mmCorrectionFactor = 16,
};
constexpr int kFw2MemEntryCount = 17;

// The memory types of the read and write telegrams.
constexpr uint8_t kFw2Ram = 0x00;
constexpr uint8_t kFw2Eeprom = 0x10;

// The layouts, one column each.
enum class TFw2Layout : uint8_t {
    Type2Variant1,
    Type2Variant2,
    Type4Variant4,
    Type4Variants5To7,
    Type5,
    Other,  // types 7, 8 and 10, and type 2 where its own columns have no address
};
constexpr int kFw2LayoutCount = 6;

class TFw2MemMap {
public:
    TFw2MemMap() = delete;

    // The address of entry in the memory of a meter of that type and
    // variant; none for an entry the layout does not have, a meter outside
    // the second-generation family or an unidentified type-4 meter.
    static std::optional<uint16_t> AddressOf(int entry, uint8_t meterType, uint8_t variant);
    static std::optional<uint16_t> AddressOf(int entry, const TMeter &meter);
    // The bytes read at an entry (the LCD positions: the 12-byte mask).
    static int LengthOf(int entry, uint8_t meterType);

    // The counter parameters of a type-7 meter whose compiler version lies
    // in this range sit at kType7CounterParamsMoved instead.
    static constexpr uint16_t kType7CounterParamsMoved = 0x052C;
    static constexpr bool Type7CounterParamsMoved(uint16_t compilerVersion)
    {
        return compilerVersion >= 206 && compilerVersion <= 255;
    }
    // Where the compiler version is read for that rule.
    static constexpr uint16_t kType7CompilerVersionAddress = 0xFFDC;

    // One row of the table; 0 is an empty cell.
    struct TRow {
        uint8_t Length;
        std::array<uint16_t, kFw2LayoutCount> Address;
    };
    static const std::array<TRow, kFw2MemEntryCount> &Table();
};
