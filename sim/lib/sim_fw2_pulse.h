#pragma once

// The two pulse inputs and the pulse output of a second-generation meter as
// its firmware keeps them. The inputs live in RAM (index, ID and pulse
// weight, bus address, fabrication number, medium and decimals, at the
// places of the meter's layout); the configuration block 60h reports them
// and the output settings. The commands 20 7A..7F write the inputs, 20 65
// and 20 6A the output. An input with an ID answers on the bus as a meter of
// its own at its address: SND_NKE, and REQ_UD2 with its ID, its medium and
// its index.

#include "sim_scenario.h"

#include <QByteArray>
#include <QJsonObject>

#include <array>
#include <cstdint>
#include <optional>

// One input as the scenario gives it (device.fw2.pulse_inputs[k]).
struct TSimPulseInputSetup {
    uint32_t Id = 0;                 // decimal, up to 8 digits; 0: not on the bus
    uint8_t Address = 0;
    uint32_t FabricationNumber = 0;  // decimal, up to 8 digits
    uint8_t Medium = 7;              // water
    int32_t Index = 0;               // in units of 10^-Scaling
    uint8_t Scaling = 3;             // the inputs count in thousandths
    double PulseWeight = 1.0;
};

// The pulse output as the scenario gives it (device.fw2.pulse_output).
struct TSimPulseOutputSetup {
    uint8_t Mode = 0;         // bit 1: 125 ms volume pulses, bit 2: their value fixed, bit 4: a 65 ms output
    double Value125 = 1.0;    // value of the 125 ms pulses
    uint8_t Type65 = 0x01;    // 22h volume, 00h energy pulses of 65 ms
    double Value65 = 0.01;    // value of the 65 ms pulses
};

struct TSimFw2PulseSetup {
    std::array<TSimPulseInputSetup, 2> Inputs;
    TSimPulseOutputSetup Output;
};

// Reads pulse_inputs and pulse_output of a device.fw2 object; throws
// ESimFieldError naming the field.
TSimFw2PulseSetup ParseSimFw2Pulse(const QJsonObject &fw2);

// Where a firmware keeps the inputs in RAM.
struct TSimPulsePlaces {
    uint16_t Values = 0;   // the two indexes, signed 32 bits
    uint16_t Ids = 0;      // IDs (BCD) and pulse weights (single)
    uint16_t Params = 0;   // addresses, fabrication numbers, media, decimals
    uint16_t Media = 0;    // the two media again, where the logger reads them
    bool WeightsFirst = false;  // types 4 and 5: both weights, then both IDs
};
// newLayout: type 4 from build 521 on; type7Moved: builds 206 to 255 of type 7.
TSimPulsePlaces SimPulsePlaces(int type, bool newLayout, uint16_t compilerVersion);

class TSimFw2Pulse {
public:
    TSimFw2Pulse(const TSimFw2PulseSetup &setup, const TSimPulsePlaces &places);

    // Puts the inputs of the setup into ram.
    void WriteInitial(QByteArray &ram) const;

    // One input as ram holds it now.
    struct TInput {
        QByteArray IdBcd;        // 4 bytes, least significant pair first
        uint8_t Address = 0;
        QByteArray FabricationBcd;
        uint8_t Medium = 0;
        int32_t Index = 0;
        uint8_t Scaling = 0;
        QByteArray WeightSingle;  // 4 bytes
    };
    TInput Input(const QByteArray &ram, int k) const;
    const TSimPulseOutputSetup &Output() const { return m_output; }

    // A command after 0F 01 1F: E5h when taken, empty when refused (wrong
    // length, a value the firmware cannot hold); nothing when it is not one
    // of the pulse commands. note gets the reason of a refusal.
    std::optional<QByteArray> Command(QByteArray &ram, const QByteArray &command, QString &note);

    // The block-60h bytes of the inputs (offsets 2 to 39) and of the output
    // (offsets 69 to 78).
    QByteArray Block60Inputs(const QByteArray &ram) const;
    QByteArray Block60Output() const;

    // A short frame with C field c to address (not the meter's own): the
    // answer of an input on the bus there, else nothing.
    std::optional<QByteArray> AnswerAt(const QByteArray &ram, uint8_t c, uint8_t address,
                                       const TSimMeterConfig &meter);

    QJsonObject StateJson(const QByteArray &ram) const;

private:
    void Put(QByteArray &ram, int at, const QByteArray &bytes) const;

    TSimPulsePlaces m_at;
    TSimPulseOutputSetup m_output;
    std::array<TSimPulseInputSetup, 2> m_initial;
    uint8_t m_access = 0;
};
