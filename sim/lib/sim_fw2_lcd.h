#pragma once

// The display sequence of a simulated meter as its firmware keeps it.
//
// Second generation: which positions the display steps through lies in RAM
// at the LCD place of the meter's layout, either as a 12-byte mask (bit b of
// byte k is position 8k + b; meters without configuration blocks) or as six
// 32-bit words, one per display level, least significant byte first (meters
// with configuration blocks, whose block 61h carries the same words, and
// type 4 from build 521 on). The command form writes them: 0F 01 1F 20 2A
// and the 12 mask bytes, 0F 01 1F 20 2B and the 24 word bytes.
//
// First generation: two bytes of RAM at 0965h choose all positions (27 00)
// or the minimum set (36 FF); the tool writes them with the memory write and
// reads them back with the older memory read.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// How a second-generation meter keeps its display sequence.
enum class TSimLcdKind { Mask, Words };

struct TSimLcdPlace {
    TSimLcdKind Kind = TSimLcdKind::Mask;
    uint16_t Address = 0;
    int Length() const { return Kind == TSimLcdKind::Mask ? 12 : 24; }
};

// The place of a meter of that type and firmware build; hasBlocks: the
// meter answers the configuration requests.
TSimLcdPlace SimLcdPlace(int type, uint16_t compilerVersion, bool hasBlocks);

// What device.fw2 says about the display (lcd_mask, display_words).
struct TSimLcdSetup {
    std::optional<QByteArray> Mask;                  // 12 bytes
    std::optional<std::array<uint32_t, 6>> Words;
};
// Reads lcd_mask and display_words of device.fw2; throws ESimFieldError.
TSimLcdSetup ParseSimLcd(const QJsonObject &fw2);

// The bytes the meter starts with at its place: the scenario's, else a
// factory sequence (every position of the mask; the words of a meter fresh
// from production).
QByteArray SimLcdInitial(const TSimLcdPlace &place, const TSimLcdSetup &setup);

// A command of the command form after 0F 01 1F 20 (code 2Ah or 2Bh and its
// bytes) applied to ram: empty when taken, else why the firmware refuses it
// (it then keeps silent).
QString SimLcdCommand(QByteArray &ram, const TSimLcdPlace &place, uint8_t code, const QByteArray &bytes);

// First generation: where the option lies, and device.lcd_option ("all",
// "minimum" or the two bytes as four hexadecimal digits; default "all").
constexpr uint16_t kSimLcdOptionAddress = 0x0965;
QByteArray ParseSimLcdOption(const QJsonObject &device);
