#pragma once

// The pulse inputs and the pulse output of the second-generation heat
// meters. Each of the two inputs counts the pulses of an external meter
// (water, gas, electricity, heat) into an index and can answer on the M-Bus
// as a meter of its own (its ID and primary address). The output sends
// volume pulses of 125 ms, or volume or energy pulses of 65 ms.
//
// The records, their memory layout, the telegrams that write them, the
// dialogs' lists and conversions, and the operations.

#include "devices/fw2/un_fw2_config.h"
#include "operations/un_communication.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

class TMeter;

// One pulse input ("Counter 1", "Counter 2").
struct TPulseInputConfig {
    uint32_t Id = 0;                 // ID on the M-Bus (eight BCD digits); 0: not on the bus
    uint8_t BusAddress = 0;          // 0 to 250
    bool Update = false;             // also write fabrication number, index, medium, decimals, pulse value
    uint32_t FabricationNumber = 0;  // of the external meter
    uint8_t Medium = 0;              // M-Bus medium code
    double CounterIndex = 0;         // in units of 10^-Scaling
    uint8_t Scaling = 0;             // decimal digits of the index, 0 to 3
    double PulseWeight = 0;          // value of one pulse (litres or watt-hours, by medium)
    bool operator==(const TPulseInputConfig &) const = default;
};
using TPulseInputs = std::array<TPulseInputConfig, 2>;

// After a read that could not be converted: index 0, ID 0, pulse weight 10,
// fabrication number 0, medium 6, scaling 10, addresses 2 and 3.
TPulseInputs DefaultPulseInputs();
// The inputs of a meter with configuration blocks (Update false).
TPulseInputs PulseInputsFromConfig(const TFw2Config &config);

// The three memory blocks of a meter read from memory: mmCounterValues
// (8 bytes), mmCounterIds (18), mmCounterParams (14). Converted is false
// when a field did not convert (an invalid BCD digit); the other fields are
// converted all the same. A pulse weight that reads as NaN becomes 10.
struct TPulseInputsDecoded {
    TPulseInputs Inputs;
    bool Converted = true;
};
TPulseInputsDecoded DecodePulseInputs(int meterType, const QByteArray &values, const QByteArray &ids,
                                      const QByteArray &params);

// One write of the pulse inputs: the debug-mode log text and the command
// bytes after 0F 01 1F.
struct TPulseInputCommand {
    const char *DebugText;  // untranslated, context "un_fw2_pulse"
    QByteArray Command;     // 20 7C.. 20 7F and the arguments
};
// In order: IDs 1 and 2, addresses 1 and 2, then the full records of the
// inputs with Update. Numbers of more than eight digits keep their lowest eight.
QVector<TPulseInputCommand> PulseInputCommands(const TPulseInputConfig &input1, const TPulseInputConfig &input2);

// The media an input may count, in the dialog's order; type 5 offers the
// four waters only.
struct TPulseMedium {
    uint8_t Code;
    const char *Name;       // untranslated, context "un_fw2_pulse"
    const char *IndexUnit;  // "m3", "kWh" or "--"
    const char *PulseUnit;  // "l / pulse", "Wh / pulse" or "- / -"
};
std::span<const TPulseMedium> PulseMedia(int meterType);
// The row of a code in the type's list; null when the list has no such code.
const TPulseMedium *FindPulseMedium(int meterType, uint8_t code);

// Why an input cannot be written (address, decimals, medium, pulse value,
// ID or fabrication number out of range); empty when it can.
QString PulseInputRefusal(int meterType, const TPulseInputConfig &input);
// The index as the dialog shows it: CounterIndex / 10^Scaling with the
// decimals, zero-padded to 8 characters (9 with decimals).
// A Scaling above 3 (the defaults carry 10) is shown with 3 decimals.
QString PulseIndexText(const TPulseInputConfig &input, QChar decimalSeparator = QLatin1Char('.'));
// The decimals the dialog shows for a Scaling: at most 3.
int ShownDecimals(uint8_t scaling);
// CounterIndex of an index text as PulseIndexText writes it, read digit by
// digit (blanks count as 0, so nothing is lost to floating point): the text's
// number times 10^decimals. Nothing when it holds other characters or more
// than decimals digits after the separator.
std::optional<double> PulseIndexFromText(const QString &text, int decimals, QChar decimalSeparator = QLatin1Char('.'));

// For type 5: which input's decimals are fixed (0 or 1) by the system byte,
// and whether input 2 may be put on the bus.
int FixedDecimalsInput(uint8_t eastConfiguration);
bool SecondInputOnBus(uint8_t eastConfiguration);

// The pulse output.
enum class TPulseOutputKind { Fzv125, Fzv65, Fze65 };
// The output the configuration has chosen.
TPulseOutputKind PulseOutputKindOf(const TFw2Config &config);
// Whether the 125 ms pulse value may be changed (bit 2 of u8_pulsemode clear).
bool PulseOutput125Editable(const TFw2Config &config);
// The values each output offers, as the meter is shown them (litres or the
// small energy unit per pulse).
std::span<const double> PulseOutputValues(TPulseOutputKind kind);
// Sets the output of config as the dialog's OK does: kind, and its value as
// shown (multiplied by scaleFactor); the 125 ms value only when editable.
// Empty when done, else why not (config unchanged): a value not offered.
QString ApplyPulseOutput(TFw2Config &config, TPulseOutputKind kind, double shownValue, double scaleFactor);
// The user data after 0F 01 1F: 20 65 mode single, and 20 6A type single.
QByteArray PulseOutputModeCommand(const TFw2Config &config);
QByteArray PulseOutput65Command(const TFw2Config &config);

// The operations, each a complete operation in the frame of the
// communication driver.
class TFw2Pulse {
public:
    explicit TFw2Pulse(TFormCommunication &form);

    // The inputs from memory (retries on). A conversion failure shows "Error
    // reading current meter configuration. Default values will be used." and
    // gives the defaults (usedDefaults set then); a quiet read (a read-back)
    // shows no box.
    enum class TReadBox { Shown, Quiet };
    TPulseInputs ReadPulseInputs(TMeter &meter, bool *usedDefaults = nullptr, TReadBox box = TReadBox::Shown);
    // The writes of PulseInputCommands, each sent once.
    void WritePulseInputs(TMeter &meter, const TPulseInputConfig &input1, const TPulseInputConfig &input2,
                          TSuccessLine success = TSuccessLine::Logged);
    // The output of meter.Fw2Config: the mode, and for a 65 ms output after
    // 200 ms its type and value.
    void WritePulseOutput(TMeter &meter, TSuccessLine success = TSuccessLine::Logged);

private:
    TFormCommunication &m_form;
};
