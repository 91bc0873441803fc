#pragma once

// Two devices that speak protocols of their own beside (or instead of) the
// M-Bus link layer:
//
// The Tavik-C0 service interface ("device": {"tavik_c0": {...}}): ASCII
// request lines ended by CR. "SW?vers" answers the version; "SW*r" answers
// "SR;IR<id as 8 hex digits>;RB<index>,<multiplier>,<unit code>;" CR LF, or
// the five bytes "SR" 05h 00h CR when the module behind it does not answer;
// "SW\"V;IR<8 digits>;RB<9 digits>" followed by "X,8" (litres) or ",0"
// (cubic metres) sets the identification and the register (in litres) and
// answers with the new IR and RB fields.
//
// The Sorrel heat meter ("device": {"sorrel": {...}}): its readout in two
// packets (the first after a REQ_UD2 with FCB 0, the second with FCB 1),
// fixed data structure, seven counter pairs each, showing its clock and
// its storage dates; and the register frames 10h C R D S 16h (S the sum of
// C, R and D, D two BCD digits) acknowledged with 06h while it is in
// programming mode: C 10h registers 20 to 28 minute, hour, day, month, year
// and 30 their check; C 11h registers 92 to 98 day and month of the two
// storage dates, 100 the primary address and 102 the check with the storage
// code; C 31h the closing frames. A check is (5 + the sum of both nibbles
// of each value) modulo 16; a wrong check is not acknowledged and nothing
// of its group is taken. 10 21 66 00 87 16 answers three bytes, the second
// the storage code.

#include "sim_device.h"

#include <QJsonObject>

// Checks the "tavik_c0" and "sorrel" parts of a meter's device; throws
// ESimFieldError naming the field.
void CheckSimServiceDevice(const TSimMeterConfig &config);
// The device of either part; nothing when the meter has neither.
std::unique_ptr<TSimDevice> MakeSimServiceDevice(const TSimMeterConfig &config);
