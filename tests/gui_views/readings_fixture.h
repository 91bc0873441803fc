/*
 * Builds meters and records in memory, so that views can be tested without reading a device. The
 * meter fills its readout with generated records; the error flags record is made separately, for a
 * test to append where it needs one.
 */
#pragma once

// Small meters for the "Readings" tests: a few plain records, a chosen
// status byte, type and data structure.

#include "meters/Unit_Meter.h"

#include <cmath>

inline TCounterResult MakeRecord(uint8_t quantity, const QString &value, const QString &unit, int tariff = 0,
                                 int64_t storage = 0, int subUnit = 0)
{
    TCounterResult r;
    r.Quantity = quantity;
    r.ValueText = value;
    r.UnitText = unit;
    r.Tariff = tariff;
    r.StorageNumber = storage;
    r.SubUnit = subUnit;
    // A text that is no number gives 0 here, while ValueText keeps it.
    r.RawValue = value.toDouble();
    r.Value = r.RawValue;
    return r;
}

// The "Error flags (binary)" record of a pulse-interface module.
inline TCounterResult MakeErrorFlags(double raw)
{
    TCounterResult r;
    r.Quantity = 21;
    r.ExtensionText = 17;
    r.ValueKind = 1;
    r.RawValue = raw;
    r.Value = raw;
    // NaN stands for a missing value and leaves the text empty.
    r.ValueText = std::isnan(raw) ? QString() : QString::number(raw, 'f', 0);
    return r;
}

inline TMeter MakeMeter(uint8_t type, uint8_t status, int records, bool fixed = false)
{
    TMeter meter(type);
    meter.LastAddress = 5;
    meter.FixedStructure = fixed;
    meter.SecondaryAddress.Id = 0x12345678;
    meter.SecondaryAddress.Manufacturer = 0x2C2D;
    meter.SecondaryAddress.ManufacturerText = QStringLiteral("KAM");
    meter.SecondaryAddress.Version = 0x1A;
    meter.SecondaryAddress.Medium = 4;
    meter.SecondaryAddress.Status = status;
    // Values differ per record while the other fields repeat: k = 4 gives "5.5", quantity 4,
    // tariff 1, storage 0.
    for (int k = 0; k < records; ++k)
        meter.Readout.append(MakeRecord(static_cast<uint8_t>(k % 8), QString::number(k + 1) + QStringLiteral(".5"),
                                        QStringLiteral("kWh"), k % 3, k % 2, 0));
    return meter;
}
