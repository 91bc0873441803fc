/*
 * Keeps the list of LCD positions a meter can show, converts it to and from the meter's two
 * storage forms, and reads or writes them over the protocol. The constant tables give names,
 * levels and fixed positions; TLcdCatalogue turns them into items whose flags the user edits. The
 * 12-byte form passes through ApplyMask and Mask, the six-word form through ApplyWords and
 * WriteWords. TFw2Lcd does the transfers: the words travel by way of meter.Fw2Config, the mask as
 * plain bytes. First-generation meters have just a two-byte option instead of a list, and profile
 * files hold the 12-byte mask.
 */
#include "devices/fw2/un_fw2_lcd.h"

#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_fw2_memmap.h"
#include "files/un_safe_file.h"
#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_fw2_lcd {
    Q_DECLARE_TR_FUNCTIONS(un_fw2_lcd)
};

// ---------------------------------------------------------------------------
// The 89 positions of the 12-byte mask. Level: the first k whose threshold
// (18, 32, 54, 64, 79, 88) is at least the position; the order is the
// position but for the four last rows of level 2, where the checksum comes
// before the two resolutions and the return point.

struct TMaskRow {
    // Also the bit number in the mask: position 54 is bit 6 of byte 6.
    int8_t Id;
    // Place within the level when listed; it has no influence on the bit that is written.
    int8_t Order;
    // Level of the mask layout. It is not the tab number: kMaskTabLevels maps one to the other.
    int8_t Level;
    bool Fixed;  // the user may not change it; its flag is the default
    const char *Name;
};

// Id 54 shows how Id and Order part: with order 51 it is listed after 50 and before 51 to 53,
// whose orders are 52 to 54. The names are literals marked for lupdate and are translated later,
// in TLcdItem::Text.
constexpr TMaskRow kMaskRows[] = {
    {0, 0, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Selection of folowing level")},
    {1, 1, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {2, 2, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cumulated heat energy")},
    {3, 3, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Heat/cooling energy cumulated on appointed date")},
    {4, 4, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cumulated volume")},
    {5, 5, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Display test")},
    {6, 6, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Pulse value of flow rate sensor")},
    {7, 7, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of heat energy")},
    {8, 8, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of cold energy")},
    {9, 9, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption on external counter 1")},
    {10, 10, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption on external counter 2")},
    {11, 11, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow")},
    {12, 12, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power")},
    {13, 13, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Inlet temperature")},
    {14, 14, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return temperature")},
    {15, 15, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Temperature difference")},
    {16, 16, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Client number")},
    {17, 17, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Primary MBus address")},
    {18, 18, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Secondary MBus address")},

    {19, 19, 1, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Selection of month")},
    {20, 20, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption of heat energy")},
    {21, 21, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption of volume")},
    {22, 22, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of heat energy")},
    {23, 23, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of cold energy")},
    {24, 24, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Counsumption on external counter 1")},
    {25, 25, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Counsumption on external counter 2")},
    {26, 26, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum flow with date")},
    {27, 27, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum flow with time")},
    {28, 28, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum power with date")},
    {29, 29, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum power with time")},
    {30, 30, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Hours with errors occured")},
    {31, 31, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Hours without power supply")},
    {32, 32, 1, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {33, 33, 2, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {34, 34, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum flow with date")},
    {35, 35, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum flow with time")},
    {36, 36, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum power with date")},
    {37, 37, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum power with time")},
    {38, 38, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum inlet temperature")},
    {39, 39, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum return temperature")},
    {40, 40, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System date of counter")},
    {41, 41, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System time of counter")},
    {42, 42, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Next appointed date")},
    {43, 43, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Number of work days")},
    {44, 44, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Battery Voltage")},
    {45, 45, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Hours with errors occured")},
    {46, 46, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Hours without power supply")},
    {47, 47, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Primary MBus address")},
    {48, 48, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Secondary MBus address")},
    {49, 49, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Data transfer mode")},
    {50, 50, 2, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Current firmware version")},
    {51, 52, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "High resolution of energy")},
    {52, 53, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "High resolution of volume")},
    {53, 54, 2, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},
    {54, 51, 2, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Current Code Checksum")},

    {55, 55, 3, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {56, 56, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Average sample time for flow and power")},
    {57, 57, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power concerning average sample time")},
    {58, 58, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Flow concerning average sample time")},
    {59, 59, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Settings for tariff function")},
    {60, 60, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Settings for tariff function")},
    {61, 61, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cooling toggle temperature")},
    {62, 62, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cooling temperature diference")},
    {63, 63, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Correction factor of water/glycol")},
    {64, 64, 3, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {65, 65, 4, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Password input display")},
    {66, 66, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Primary MBus address")},
    {67, 67, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Secondary MBus address")},
    {68, 68, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Client number")},
    {69, 69, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Average sample time")},
    {70, 70, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Data transfer mode")},
    {71, 71, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Pulse value on external flow rate, sensor 1")},
    {72, 72, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Pulse value on external flow rate, sensor 2")},
    {73, 73, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System date of counter")},
    {74, 74, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System time of counter")},
    {75, 75, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Set next appointed date")},
    {76, 76, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Reset all maximum values")},
    {77, 77, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Reset hours with errors occured")},
    {78, 78, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Reset hours with no power supply")},
    {79, 79, 4, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {80, 80, 5, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {81, 81, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cumulated heat energy on appointed date")},
    {82, 82, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Check number for internal data")},
    {83, 83, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cumulated volume on appointed date")},
    {84, 84, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of heat energy on appointed date")},
    {85, 85, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of cold energy on appointed date")},
    {86, 86, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption on external counter 1")},
    {87, 87, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption on external counter 2")},
    {88, 88, 5, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},
};

// Runs at compile time. Checks that each row's Id equals its index, that its level is one of the
// tabs' and that the table is complete, so a row lost or doubled while editing stops the build.
constexpr bool MaskRowsInOrder()
{
    int i = 0;
    for (const TMaskRow &r : kMaskRows)
        if (r.Id != i++ || r.Level < 0 || r.Level >= kLcdTabs)
            return false;
    return i == kLcdMaskPositions;
}
static_assert(MaskRowsInOrder(), "one row per position 0 to 88, in order");

// The position whose default differs by type: shown only on type 2.
constexpr int kPulseValuePosition = 6;

// ---------------------------------------------------------------------------
// The listed positions of the display words: bit K of word Level + 1. Name
// is the text of the usual case, Alt that of the other case (heat meters:
// type 4; flow meters: the open system); Alt null: the same text; an empty
// text: the position is not listed in that case (a placeholder).

struct TWordRow {
    // Index of the display word, from 0, and at the same time the tab.
    int8_t Level;
    // Bit in that word, 0 to 31. Together with Level it gives the item's ID, 32 * Level + K.
    int8_t K;
    // The user may not change it. Its flag still comes from the meter's word, unlike a fixed row
    // of the mask, which has a default.
    bool Fixed;
    const char *Name;
    // Null and empty differ: null falls back to Name, while an empty text takes the position off
    // the list.
    const char *Alt = nullptr;
};

// For meter types 2 and 4. The two differ in one row, bit 5 of level 0, which type 4 names
// "Position Flow Sensor". Repeated texts within a level are separate positions, told apart by
// their bits.
constexpr TWordRow kHeatRows[] = {
    {0, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {0, 1, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cumulated heat energy")},
    {0, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Heat/cooling energy cumulated on appointed date")},
    {0, 3, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cumulated volume")},
    {0, 4, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Display test")},
    {0, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Pulse value of flow rate sensor"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Position Flow Sensor")},
    {0, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of heat energy")},
    {0, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of cold energy")},
    {0, 8, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption on external counter 1")},
    {0, 9, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption on external counter 2")},
    {0, 10, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow")},
    {0, 11, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power")},
    {0, 12, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Inlet temperature")},
    {0, 13, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return temperature")},
    {0, 14, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Temperature difference")},
    {0, 15, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Client number")},
    {0, 16, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Primary MBus address")},
    {0, 17, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Secondary MBus address")},

    {1, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {1, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Heat/cooling energy cumulated on appointed date")},
    {1, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Current Code Checksum")},
    {1, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume")},
    {1, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Tariff Energy")},
    {1, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Cooling Energy")},
    {1, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume External Meter 1")},
    {1, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume External Meter 2")},
    {1, 8, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {2, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Selection of month")},
    {2, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption of heat energy")},
    {2, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption of volume")},
    {2, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of heat energy")},
    {2, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Tariff function: consumption of cold energy")},
    {2, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Counsumption on external counter 1")},
    {2, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Counsumption on external counter 2")},
    {2, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum flow with date")},
    {2, 8, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum flow with time")},
    {2, 9, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum power with date")},
    {2, 10, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum power with time")},
    {2, 11, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Failure Time")},
    {2, 12, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power Failure Time")},
    {2, 13, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {3, 0, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum flow with date")},
    {3, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum flow with time")},
    {3, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum power with date")},
    {3, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum power with time")},
    {3, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum inlet temperature")},
    {3, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Maximum return temperature")},
    {3, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System date of counter")},
    {3, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System time of counter")},
    {3, 8, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Next appointed date")},
    {3, 9, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Operating Time")},
    {3, 10, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Battery Voltage")},
    {3, 11, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Failure Time")},
    {3, 12, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power Failure Time")},
    {3, 13, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Primary MBus address")},
    {3, 14, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Secondary MBus address")},
    {3, 15, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Data transfer mode")},
    {3, 16, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Current firmware version")},
    {3, 17, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Current Code Checksum")},
    {3, 18, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "High resolution of energy")},
    {3, 19, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "High resolution of volume")},
    {3, 20, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {4, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {4, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Averaging Interval Flow/Volume")},
    {4, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power concerning average sample time")},
    {4, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Flow concerning average sample time")},
    {4, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Settings for tariff function")},
    {4, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Settings for tariff function")},
    {4, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Switchover Point Cooling Inlet Temperature")},
    {4, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Switchover Point Cooling Temperature Difference")},
    {4, 8, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Correction factor of water/glycol")},
    {4, 9, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {5, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Password input display")},
    {5, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Primary MBus address")},
    {5, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Secondary MBus address")},
    {5, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Client number")},
    {5, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Averaging Interval Flow/Volume")},
    {5, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Data transfer mode")},
    {5, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Pulse value on external flow rate, sensor 1")},
    {5, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Pulse value on external flow rate, sensor 2")},
    {5, 8, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System date of counter")},
    {5, 9, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System time of counter")},
    {5, 10, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Set next appointed date")},
    {5, 11, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Reset all maximum values")},
    {5, 12, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Reset hours with errors occured")},
    {5, 13, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Reset hours with no power supply")},
    {5, 14, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},
};

// For all types but 2 and 4; Alt applies to the open system. Missing bits, such as 12 in level 3
// or 1 and 5 in level 4, are not listed and keep what the meter holds. Bit 15 of level 0 exists
// just in the open system, bit 14 of level 3 just in the others.
constexpr TWordRow kFlowRows[] = {
    {0, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {0, 1, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cumulated heat energy")},
    {0, 2, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass")},
    {0, 3, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Cumulated volume")},
    {0, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Circuit In"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Control")},
    {0, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Circuit Out"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Control")},
    {0, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Circuit Difference"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Difference")},
    {0, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Circuit Difference Limit"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Difference")},
    {0, 8, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Display test")},
    {0, 9, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Position Flow Sensor")},
    {0, 10, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Flow")},
    {0, 11, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow")},
    {0, 12, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Circuit In"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Flow Control")},
    {0, 13, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Circuit Out"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Control")},
    {0, 14, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Circuit Difference"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Flow Difference")},
    {0, 15, false, "", QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Difference")},
    {0, 16, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power")},
    {0, 17, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Inlet temperature")},
    {0, 18, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return temperature")},
    {0, 19, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Temperature difference")},
    {0, 20, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Client number")},
    {0, 21, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Failure Time")},
    {0, 22, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power Failure Time")},
    {0, 23, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Idle Time")},

    {1, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {1, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Heat/cooling energy cumulated on appointed date")},
    {1, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Mass")},
    {1, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume")},
    {1, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume Circuit In"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Mass Control")},
    {1, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume Circuit Out"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume Control")},
    {1, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume Circuit Difference"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Mass Difference")},
    {1, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume Circuit Difference Limit"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Volume Difference")},
    {1, 8, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Failure Time")},
    {1, 9, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Power Failure Time")},
    {1, 10, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Due Date Idle Time")},
    {1, 11, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {2, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Selection of month")},
    {2, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption of heat energy")},
    {2, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass")},
    {2, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Consumption of volume")},
    {2, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Circuit In"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Control")},
    {2, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Circuit Out"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Control")},
    {2, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Circuit Difference"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Difference")},
    {2, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Circuit Difference Limit"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Difference")},
    {2, 8, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Failure Time")},
    {2, 9, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power Failure Time")},
    {2, 10, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Idle Time")},
    {2, 11, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {3, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {3, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Flow")},
    {3, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow")},
    {3, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Circuit In"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Flow Control")},
    {3, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Circuit Out"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Control")},
    {3, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Circuit Difference"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Mass Flow Difference")},
    {3, 6, false, "", QT_TRANSLATE_NOOP("un_fw2_lcd", "Volume Flow Difference")},
    {3, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Power")},
    {3, 8, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Inlet temperature")},
    {3, 9, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return temperature")},
    {3, 10, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System date of counter")},
    {3, 11, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System time of counter")},
    {3, 13, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Pulse Ratio Sensor Circuit In"), QT_TRANSLATE_NOOP("un_fw2_lcd", "Pulse Ratio Sensor Control")},
    {3, 14, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Pulse Ratio Sensor Circuit Out"), ""},
    {3, 15, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Operating Time")},
    {3, 16, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Calibration Date End")},
    {3, 17, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Battery Voltage")},
    {3, 18, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Primary MBus address")},
    {3, 19, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Secondary MBus address")},
    {3, 20, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Data transfer mode")},
    {3, 21, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Current firmware version")},
    {3, 22, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Current Code Checksum")},
    {3, 23, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "High resolution of energy")},
    {3, 24, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "High resolution of volume")},
    {3, 25, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {4, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Error display")},
    {4, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Simulated Return Temperature")},
    {4, 3, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Simulated Minimal Temperature Difference")},
    {4, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Limit Volume Flow")},
    {4, 6, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},

    {5, 0, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Password input display")},
    {5, 1, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Primary MBus address")},
    {5, 2, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Secondary MBus address")},
    {5, 4, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Data transfer mode")},
    {5, 5, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System date of counter")},
    {5, 6, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "System time of counter")},
    {5, 7, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Reset all maximum values")},
    {5, 8, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Reset hours with errors occured")},
    {5, 9, false, QT_TRANSLATE_NOOP("un_fw2_lcd", "Reset hours with no power supply")},
    {5, 10, true, QT_TRANSLATE_NOOP("un_fw2_lcd", "Return point")},
};


// Compile-time check of a word table of any length. Strictly rising IDs rule out two rows for one
// bit, where the later would silently replace the earlier; gaps are allowed.
template <size_t N>
constexpr bool WordRowsInOrder(const TWordRow (&rows)[N])
{
    int last = -1;
    for (const TWordRow &r : rows) {
        // Level 3 with bit 11 gives 107 and bit 13 gives 109, so the missing 108 passes. The range
        // test on K matters too: bit 32 of level 0 would have the ID of bit 0 of level 1.
        const int id = 32 * r.Level + r.K;
        if (id <= last || r.Level < 0 || r.Level >= kLcdTabs || r.K < 0 || r.K > 31)
            return false;
        last = id;
    }
    return true;
}
static_assert(WordRowsInOrder(kHeatRows) && WordRowsInOrder(kFlowRows), "positions ascending within the words");

// Six words of 32 bits, so the IDs run from 0 to 191.
constexpr int kWordPositions = 32 * kLcdTabs;
constexpr uint8_t kOpenSystem = 1;  // u8_east_configuration: open system, primary circulation

// The mask's tabs show level 0, then the archive (5), then levels 1 to 4.
constexpr int kMaskTabLevels[kLcdTabs] = {0, 5, 1, 2, 3, 4};

constexpr int kMaxProfileRead = 4096;  // a profile is 12 bytes; anything much larger is not one

}  // namespace

// ---------------------------------------------------------------------------
// Items and words

QString TLcdItem::Text() const
{
    // Translated at each call and not when the list is built, so the text follows a change of
    // language. The context must match the one in the tables' QT_TRANSLATE_NOOP. Rows without a
    // name give an empty text.
    return Name && *Name ? QCoreApplication::translate("un_fw2_lcd", Name) : QString();
}

// Flag 1 of the configuration becomes word 0, the user level; numbers in the configuration are
// thus one above the tab. SetDisplayWords is the exact reverse and must keep the same order.
TDisplayWords DisplayWordsOf(const TFw2Config &c)
{
    return {c.u32_disp_flag_1, c.u32_disp_flag_2, c.u32_disp_flag_3,
            c.u32_disp_flag_4, c.u32_disp_flag_5, c.u32_disp_flag_6};
}

// Changes the configuration in memory and sends nothing; WriteDisplayFlags does the sending.
void SetDisplayWords(TFw2Config &c, const TDisplayWords &w)
{
    c.u32_disp_flag_1 = w[0];
    c.u32_disp_flag_2 = w[1];
    c.u32_disp_flag_3 = w[2];
    c.u32_disp_flag_4 = w[3];
    c.u32_disp_flag_5 = w[4];
    c.u32_disp_flag_6 = w[5];
}

// Lowest byte first, built by shifting so that the host's byte order plays no part: 0x00012345
// becomes 45 23 01 00. Six words give 24 bytes.
QByteArray DisplayWordsBytes(const TDisplayWords &words)
{
    QByteArray b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            b += char((w >> (8 * i)) & 0xFF);
    return b;
}

// Reverse of DisplayWordsBytes. Fewer than 24 bytes give no result rather than half-filled words;
// bytes beyond the 24th are ignored.
std::optional<TDisplayWords> DisplayWordsFromBytes(const QByteArray &bytes)
{
    if (bytes.size() < 4 * kLcdTabs)
        return std::nullopt;
    TDisplayWords words{};
    // Starts with the highest byte of each word, so that shifting left by 8 each time ends with
    // the first byte lowest: 45 23 01 00 gives 0x00012345 again.
    for (int k = 0; k < kLcdTabs; ++k)
        for (int i = 3; i >= 0; --i)
            words[k] = (words[k] << 8) | uint8_t(bytes.at(4 * k + i));
    return words;
}

// ---------------------------------------------------------------------------
// The position list

TLcdCatalogue TLcdCatalogue::Mask12(int meterType)
{
    // Builds the list of the 12-byte layout, one item per table row and in the table's order,
    // hidden position 0 included, so that its bit is still part of the mask.
    TLcdCatalogue c;
    c.m_layout = TLcdLayout::Mask12;
    // Must be set before ApplyMask below, which needs the type for the default of position 6.
    c.m_meterType = meterType;
    for (const TMaskRow &r : kMaskRows) {
        TLcdItem item;
        item.Item_ID = r.Id;
        item.Item_Order = r.Order;
        item.Name = r.Name;
        item.Level = r.Level;
        item.CanEdit = !r.Fixed;
        // Position 0 (the selection of the following level) is never listed.
        item.ToShow = r.Id != 0;
        c.m_items << item;
    }
    // An empty mask sets the starting state: editable positions off, fixed ones on, except
    // position 6 on types other than 2. Mask() would then begin with 77 for type 2 and 37 for the
    // others.
    c.ApplyMask(QByteArray());
    return c;
}

// Builds the list of the six-word layout. The flags do not come from a meter yet; call ApplyWords
// for that. The east configuration has no influence on types 2 and 4.
TLcdCatalogue TLcdCatalogue::DisplayWords(int meterType, uint8_t eastConfiguration)
{
    const bool heat = meterType == 2 || meterType == 4;
    // Selects the second text column: type 4 among the heat meters, the open system among the
    // others. Any configuration other than 1 takes the usual texts, also one that
    // DisplayFlagsCaption calls unknown.
    const bool alt = heat ? meterType == 4 : eastConfiguration == kOpenSystem;
    TLcdCatalogue c;
    c.m_layout = TLcdLayout::DisplayWords;
    c.m_meterType = meterType;
    // Every bit of the six words is a row: the unlisted ones keep their bits.
    for (int id = 0; id < kWordPositions; ++id) {
        // Item_ID equals the index in m_items, which the table filling below relies on to reach an
        // item without searching.
        TLcdItem item;
        item.Item_ID = id;
        item.Item_Order = id % 32;
        item.Level = id / 32;
        c.m_items << item;
    }
    // Generic, because the two tables are arrays of different length and therefore of different
    // type.
    auto fill = [&](const auto &rows) {
        for (const TWordRow &r : rows) {
            // In the open system, row 14 of level 3 has an empty Alt and is skipped. Row 16, whose
            // Alt is null, keeps "Calibration Date End" in both cases.
            const char *name = alt && r.Alt ? r.Alt : r.Name;
            if (!*name)
                continue;  // not a position in this case
            TLcdItem &item = c.m_items[32 * r.Level + r.K];
            item.Name = name;
            item.ToShow = true;
            item.CanEdit = !r.Fixed;
        }
    };
    if (heat)
        fill(kHeatRows);
    else
        fill(kFlowRows);
    return c;
}

// Searches by ID and gives nullptr for an unknown one. The pointer leads into m_items, so it must
// not be kept once the list changes.
TLcdItem *TLcdCatalogue::Find(int itemId)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [itemId](const TLcdItem &i) { return i.Item_ID == itemId; });
    return it == m_items.end() ? nullptr : &*it;
}

// Borrows the search above; the cast is sound in so far as that search changes no item, and the
// result is const again.
const TLcdItem *TLcdCatalogue::Find(int itemId) const { return const_cast<TLcdCatalogue *>(this)->Find(itemId); }

// Translates a tab to the level whose rows it shows. A tab outside 0 to 5 gives -1, a level no row
// has, so RowsOfLevel then returns an empty list.
int TLcdCatalogue::LevelOfTab(int tab) const
{
    if (tab < 0 || tab >= kLcdTabs)
        return -1;
    // In the mask layout tab 1 shows level 5 and tab 2 shows level 1. That puts the appointed-date
    // rows on tab 1 and the monthly rows on tab 2, as in the word layout, so one set of captions
    // serves both.
    return m_layout == TLcdLayout::Mask12 ? kMaskTabLevels[tab] : tab;
}

// Returns indexes into m_items, not item IDs, and leaves out rows that are not to be shown.
QVector<int> TLcdCatalogue::RowsOfLevel(int level) const
{
    QVector<int> rows;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].ToShow && m_items[i].Level == level)
            rows << i;
    // Matters for level 2 of the mask: positions 50 to 54 come out as 50, 54, 51, 52, 53.
    // Elsewhere the table order is already the display order.
    std::stable_sort(rows.begin(), rows.end(),
                     [this](int a, int b) { return m_items[a].Item_Order < m_items[b].Item_Order; });
    return rows;
}

// Returns false and changes nothing for an unknown ID or a fixed position, so the caller can tell
// that an edit was refused.
bool TLcdCatalogue::SetFlag(int itemId, bool flag)
{
    TLcdItem *item = Find(itemId);
    if (!item || !item->CanEdit)
        return false;
    item->Flag = flag;
    return true;
}

// Switches a whole level on or off. Fixed positions keep their flag, so "all off" can still leave
// some on. The argument is a level, not a tab; LevelOfTab converts.
void TLcdCatalogue::SetLevel(int level, bool flag)
{
    for (TLcdItem &item : m_items)
        if (item.CanEdit && item.Level == level)
            item.Flag = flag;
}

// Sets every flag anew from the mask, so earlier edits are lost. Fixed positions get their default
// whatever the mask says; the bits of a mask read from a meter or a profile cannot change them.
void TLcdCatalogue::ApplyMask(const QByteArray &mask12)
{
    // Bytes the mask lacks read as 0.
    auto bit = [&mask12](int position) {
        // Position 9 is byte 1, bit 1, so a second byte of 02 switches on position 9 and none of
        // its neighbours.
        const int byte = position / 8;
        return byte < mask12.size() && (uint8_t(mask12.at(byte)) >> (position % 8)) & 1;
    };
    for (TLcdItem &item : m_items) {
        // The default is on, except for position 6 on types other than 2. That position is fixed,
        // so its default is also its final value.
        item.Flag = !(item.Item_ID == kPulseValuePosition && m_meterType != 2);
        if (item.CanEdit)
            item.Flag = bit(item.Item_ID);
    }
}

// Reverse of ApplyMask for the editable positions. Fixed ones are written with their defaults, so
// a mask that had other values there does not come back byte for byte.
QByteArray TLcdCatalogue::Mask() const
{
    QByteArray mask(kLcdMaskBytes, '\0');
    // The mask has 96 bits for 89 positions. The spare bits 89 to 95 are written as 1, which makes
    // the last byte FE, or FF once position 88 is on.
    for (int position = kLcdMaskPositions; position < 8 * kLcdMaskBytes; ++position)
        mask[position / 8] = char(uint8_t(mask.at(position / 8)) | (1u << (position % 8)));
    // The upper limit keeps an item with a higher ID from writing past the 12 bytes. The step
    // through uint8_t avoids setting bits in a sign-extended char.
    for (const TLcdItem &item : m_items)
        if (item.Flag && item.Item_ID >= 0 && item.Item_ID < 8 * kLcdMaskBytes)
            mask[item.Item_ID / 8] = char(uint8_t(mask.at(item.Item_ID / 8)) | (1u << (item.Item_ID % 8)));
    return mask;
}

// Takes over every bit, also for fixed and unlisted positions, so that the items mirror the meter.
// This differs from ApplyMask, where fixed positions ignore the input.
void TLcdCatalogue::ApplyWords(const TDisplayWords &words)
{
    for (TLcdItem &item : m_items)
        if (item.Item_ID >= 0 && item.Item_ID < kWordPositions)
            item.Flag = (words[item.Item_ID / 32] >> (item.Item_ID % 32)) & 1u;
}

// Changes just the bits of listed positions in the words passed in. The caller should hand over
// the words read from the meter: for a heat meter, bits 18 to 31 of word 0 belong to no row and
// stay as they were.
void TLcdCatalogue::WriteWords(TDisplayWords &words) const
{
    for (const TLcdItem &item : m_items) {
        if (!item.ToShow || item.Item_ID < 0 || item.Item_ID >= kWordPositions)
            continue;
        // ID 42 is word 1, bit 10, so the bit value below is 0x400.
        uint32_t &word = words[item.Item_ID / 32];
        const uint32_t bit = 1u << (item.Item_ID % 32);
        // Clears as well as sets, because the word may come in with the bit already on.
        word = item.Flag ? (word | bit) : (word & ~bit);
    }
}

// ---------------------------------------------------------------------------
// Captions

QString LcdTabCaption(int tab)
{
    // Joins two names of the same level, as in "Archive Level ( Statistics Level II )".
    auto pair = [](const QString &level, const QString &second) {
        return level + QStringLiteral(" ( ") + second + QStringLiteral(" )");
    };
    // Expects a tab number, not a level: in the mask layout the two differ from tab 1 on. A number
    // outside 0 to 5 gives an empty caption.
    switch (tab) {
    case 0:
        return un_fw2_lcd::tr("User Level");
    case 1:
        return pair(un_fw2_lcd::tr("Appointed Date Level"), un_fw2_lcd::tr("Statistics Level I"));
    case 2:
        return pair(un_fw2_lcd::tr("Archive Level"), un_fw2_lcd::tr("Statistics Level II"));
    case 3:
        return pair(un_fw2_lcd::tr("Service Level"), un_fw2_lcd::tr("Service Level I"));
    case 4:
        return pair(un_fw2_lcd::tr("Control Level"), un_fw2_lcd::tr("Service Level II"));
    case 5:
        return un_fw2_lcd::tr("Setup Level");
    default:
        return QString();
    }
}

// Title for the word layout: the command's name and the meter's, and for type 5 also the kind of
// system, since that decides which texts the list uses.
QString DisplayFlagsCaption(int meterType, uint8_t eastConfiguration)
{
    QString caption = un_fw2_lcd::tr("Set LCD positions") + QLatin1Char(' ') + DisplayName(uint8_t(meterType));
    if (meterType == 5) {
        QString system;
        switch (eastConfiguration) {
        // Four configuration values share the closed-system name. Others, such as 3, are named
        // unknown, though DisplayWords lists the closed system's rows for them.
        case 0:
        case 2:
        case 4:
        case 8:
            system = un_fw2_lcd::tr("Closed System / Standard");
            break;
        case kOpenSystem:
            system = un_fw2_lcd::tr("Open System");
            break;
        default:
            system = un_fw2_lcd::tr("Unknown");
        }
        caption += QLatin1Char(' ') + system;
    }
    return caption;
}

// ---------------------------------------------------------------------------
// Telegrams

namespace {

// The commands of the command form (after 0F 01 1F).
QByteArray MaskCommand(const QByteArray &mask12) { return QByteArray("\x20\x2A", 2) + mask12; }
// Two command bytes and 24 data bytes, 26 in all; the mask command above has 14. The second
// command byte, 2A or 2B, tells the two forms apart.
QByteArray WordsCommand(const TDisplayWords &words) { return QByteArray("\x20\x2B", 2) + DisplayWordsBytes(words); }

}  // namespace

namespace fw2lcd {

// Gives the telegram data without sending it. It shares MaskCommand with
// TFw2Lcd::WriteLcdPositions, so a change of the command bytes reaches both.
QByteArray WriteLcdPositionsData(const QByteArray &mask12) { return fw2::CommandData(MaskCommand(mask12)); }

// Counterpart for the six words, sharing WordsCommand with WriteDisplayFlags.
QByteArray WriteDisplayFlagsData(const TDisplayWords &words) { return fw2::CommandData(WordsCommand(words)); }

// SetLcdOption sends exactly this, and ReadLcdOption compares against the same two byte pairs; a
// change here must be made there as well.
QByteArray LcdOptionData(bool allItems)
{
    // The option is a memory write of two bytes.
    return fw2::WriteMemoryData(kFw2Ram, kLcdOptionAddress,
                                allItems ? QByteArray("\x27\x00", 2) : QByteArray("\x36\xFF", 2));
}

}  // namespace fw2lcd

// ---------------------------------------------------------------------------
// Profiles

namespace {

// Throws in every case, which the attribute tells the compiler. Load and save share it, so a wrong
// length gives the same message in both directions.
[[noreturn]] void NotAProfile(const QString &path)
{
    throw EQuillonActionException(
        un_fw2_lcd::tr("%1 is not an LCD positions profile: such a file holds exactly 12 bytes.")
            .arg(files::DisplayPath(path)));
}

}  // namespace

// Returns the raw mask; ApplyMask brings it into a list. The content is not examined beyond its
// length, as each 12 bytes are a possible mask and fixed positions are settled by ApplyMask.
QByteArray LoadLcdProfile(const QString &path)
{
    const QByteArray bytes = files::ReadFileBounded(path, kMaxProfileRead);
    // The length must match exactly: 11 or 13 bytes are refused, not padded or cut.
    if (bytes.size() != kLcdMaskBytes)
        NotAProfile(path);
    return bytes;
}

void SaveLcdProfile(const QString &path, const QByteArray &mask12)
{
    // Tested before the write, so a mask of the wrong length leaves an existing file as it was.
    if (mask12.size() != kLcdMaskBytes)
        NotAProfile(path);
    files::WriteFileWhole(path, mask12);
}

// Qt's file dialogs take the pattern from the parentheses, so a translation must keep "(*.lcd)"
// unchanged.
QString LcdProfileFilter() { return un_fw2_lcd::tr("LCD positions profile (*.lcd)"); }

// ---------------------------------------------------------------------------
// Operations

namespace {

void Log(TFormCommunication &form, const QString &text, TLogColour colour = TLogColour::WindowText)
{
    form.Communicator().Log(text, colour);
}

// Called first in each operation on the position list, so that a wrong meter type ends with a
// message before anything is sent.
void RequireSecondGeneration(const TMeter &meter)
{
    if (!IsSecondGenerationType(meter.MeterType))
        throw EQuillonActionException(un_fw2_lcd::tr("Command is not supported for this meter type."));
}

// The same guard for the two-byte option, which the second generation's operations do not use.
void RequireFirstGeneration(const TMeter &meter)
{
    if (!IsFirstGenerationType(meter.MeterType))
        throw EQuillonActionException(un_fw2_lcd::tr("Command is not supported for this meter type."));
}

}  // namespace

// Keeps a reference, so the form must outlive this object.
TFw2Lcd::TFw2Lcd(TFormCommunication &form) : m_form(form) {}

// Returns the 12 mask bytes and leaves the meter object's display words alone; the caller passes
// them to ApplyMask. Use it for meters with the mask layout, since ReadDisplayFlags reads the same
// memory entry as words.
QByteArray TFw2Lcd::ReadLcdPositions(TMeter &meter)
{
    RequireSecondGeneration(meter);
    TFw2Protocol fw2(m_form);
    return RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        Log(m_form, un_fw2_lcd::tr("Reading LCD positions..."));
        // The address is looked up for this meter through the memory map entry, not fixed in the
        // code. The lambda's result becomes the result of RunOperation.
        return fw2.ReadMemory(a, kFw2Ram, fw2.EntryAddress(meter, mmLcdPositions), kLcdMaskBytes);
    });
}

// Reads 24 bytes from the entry where ReadLcdPositions reads 12, and stores them in
// meter.Fw2Config. The words are stored after the operation has ended, so a read that throws
// leaves the old ones in place.
void TFw2Lcd::ReadDisplayFlags(TMeter &meter)
{
    RequireSecondGeneration(meter);
    TFw2Protocol fw2(m_form);
    const QByteArray bytes = RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        Log(m_form, un_fw2_lcd::tr("Reading LCD positions..."));
        return fw2.ReadMemory(a, kFw2Ram, fw2.EntryAddress(meter, mmLcdPositions), 4 * kLcdTabs);
    });
    // ReadMemory returns exactly the bytes asked for.
    SetDisplayWords(meter.Fw2Config, *DisplayWordsFromBytes(bytes));
}

// Sends the words that meter.Fw2Config holds at this moment. After an edit the order is therefore
// WriteWords, SetDisplayWords, then this call; without the second step the old words would go out
// again.
void TFw2Lcd::WriteDisplayFlags(TMeter &meter, TSuccessLine success)
{
    RequireSecondGeneration(meter);
    TFw2Protocol fw2(m_form);
    RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        Log(m_form, un_fw2_lcd::tr("Setting LCD positions..."));
        fw2.SendCommand(a, WordsCommand(DisplayWordsOf(meter.Fw2Config)));
        // Follows the send inside the operation, so an exception from SendCommand skips the line.
        // Callers that report success themselves can leave it out through the argument.
        if (success == TSuccessLine::Logged)
            Log(m_form, un_fw2_lcd::tr("Command executed successfully."), TLogColour::Success);
    });
}

// Unlike WriteDisplayFlags, takes its data as an argument and changes nothing in the meter object.
// The mask normally comes from TLcdCatalogue::Mask or from a profile.
void TFw2Lcd::WriteLcdPositions(TMeter &meter, const QByteArray &mask12, TSuccessLine success)
{
    RequireSecondGeneration(meter);
    // A mask of another length would set positions the user never saw.
    if (mask12.size() != kLcdMaskBytes)
        throw EQuillonActionException(un_fw2_lcd::tr("The LCD positions mask must be 12 bytes."));
    TFw2Protocol fw2(m_form);
    RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        Log(m_form, un_fw2_lcd::tr("Setting LCD positions..."));
        // SendCommand gets the short command; the public WriteLcdPositionsData wraps the same
        // bytes into complete telegram data.
        fw2.SendCommand(a, MaskCommand(mask12));
        if (success == TSuccessLine::Logged)
            Log(m_form, un_fw2_lcd::tr("Command executed successfully."), TLogColour::Success);
    });
}

// For first-generation meters, which know no single positions here: allItems picks one of two byte
// pairs that are written to a fixed RAM address.
void TFw2Lcd::SetLcdOption(TMeter &meter, bool allItems, TSuccessLine success)
{
    RequireFirstGeneration(meter);
    // The one operation in this unit that runs with retries off; the reads and the two list writes
    // have them on.
    RunOperation(m_form, meter, TRetries::Off, [&](uint8_t a) {
        Log(m_form, un_fw2_lcd::tr("Setting LCD positions..."));
        // Sends a plain memory write as user data, where the list writes go through
        // TFw2Protocol::SendCommand.
        m_form.Protocol().SendUserDataAck(a, mbus::CI_DATA_SEND, fw2lcd::LcdOptionData(allItems));
        if (success == TSuccessLine::Logged)
            Log(m_form, un_fw2_lcd::tr("Command executed successfully."), TLogColour::Success);
    });
}

// Reads back what SetLcdOption writes: true for all items, false for the reduced display. An empty
// result means that the read worked but found another value; a failed read ends in an exception
// instead.
std::optional<bool> TFw2Lcd::ReadLcdOption(TMeter &meter)
{
    RequireFirstGeneration(meter);
    TFw2Protocol fw2(m_form);
    const QByteArray b = RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        return fw2.ReadMemoryShort(a, kFw2Ram, fw2lcd::kLcdOptionAddress, 2);
    });
    // Both bytes must match. A pair such as 27 FF belongs to neither setting and ends in the empty
    // result.
    if (b == QByteArray("\x27\x00", 2))
        return true;
    if (b == QByteArray("\x36\xFF", 2))
        return false;
    return std::nullopt;
}
