#pragma once

// The memory and command telegrams of the second-generation firmware meters
// and the operations built on them: identification (layout variant, whether
// the configuration blocks are used, energy unit and scale), the
// configuration read, compiler version, fabrication number, password entry,
// cooling settings and correction factor.
//
// The telegram methods (ReadMemory ... ReadConfiguration) run inside an
// operation frame that the caller has begun and take its target address;
// the value operations (IdentifyFw2 ... WriteCorrectionFactor) are complete
// operations, each in a frame of its own, which the command flows call.

#include "devices/fw2/un_fw2_config.h"
#include "devices/fw2/un_fw2_memmap.h"
#include "operations/un_communication.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

// User data of the requests (after CI 51h), for building and for tests.
namespace fw2 {
QByteArray ReadMemoryData(uint8_t mt, uint16_t address, int n);       // 0F 01 2F mt lo hi n
QByteArray ReadMemoryShortData(uint8_t mt, uint16_t address, int n);  // 0F 2F mt lo hi n
QByteArray ReadMemoryLongData(uint32_t address, int n);               // 0F 04 2F 30 a0..a3 n
QByteArray ReadWordsData(uint8_t address, int n);                     // 0F 07 52 address n
QByteArray WriteMemoryData(uint8_t mt, uint16_t address, const QByteArray &data);  // 0F 1F mt lo hi len data
QByteArray ConfigurationData(TFw2Block block);                        // 0F 04 2F 60|61
// The command form: 0F 01 1F and the command (20h, code and arguments, or a
// RAM write: 00 lo hi len data).
QByteArray CommandData(const QByteArray &command);
QByteArray SingleBytes(double value);  // IEEE single, least significant byte first

// The password a meter stores is combined with a mask by exclusive-or when
// it keeps its configuration in blocks (and on types 4 and 5). The mask is
// fixed by the meter firmware; it is the setting "PasswordMask" of section
// "FW2" (eight hexadecimal digits) with this default.
constexpr uint32_t kDefaultPasswordMask = 0x5A3C96E1;
}  // namespace fw2

// Whether the bytes of a read are a password, kept out of the frame log.
enum class TFw2Secret { No, Yes };

// The cooling-meter limits.
struct TFw2Cooling {
    double InletLimit = 0;       // inlet temperature limit, degrees Celsius
    double DifferenceLimit = 0;  // temperature difference limit (negative), K
};

namespace fw2 {
// The range of the correction factor for water-antifreeze mixtures.
inline constexpr double kCorrectionFactorMin = 0.5;
inline constexpr double kCorrectionFactorMax = 1.5;
}  // namespace fw2
// Why a correction factor cannot be written (out of its range); empty when it can.
QString CorrectionFactorRefusal(double factor);
// Why cooling limits cannot be written (no number, a difference limit that
// is not negative); empty when they can.
QString CoolingRefusal(const TFw2Cooling &cooling);

// The settings a meter without configuration blocks keeps in memory, and
// the energy unit and scale they give.
struct TFw2MemorySettings {
    uint8_t SystemFlags = 0;
    uint16_t CompilerVersion = 0;
    uint8_t Scaling = 0;
    int64_t FabricationNumber = -1;
    TFw2Cooling Cooling;
    double CorrectionFactor = 0;
    TEnergyScale Energy;
};

// What identification found (also left in the meter record).
struct TFw2Identification {
    uint8_t Fw2Variant = 0;
    bool Fw2ConfigValid = false;
    double IndexValue = 0;
    QString IndexUnit;
    double ScaleFactor = 0;
};

class TFw2Protocol {
public:
    explicit TFw2Protocol(TFormCommunication &form);

    // --- Telegrams, inside an operation frame at address a.
    // The n bytes at address of memory type mt (RAM 00h, EEPROM 10h).
    QByteArray ReadMemory(uint8_t a, uint8_t mt, uint16_t address, int n, TFw2Secret secret = TFw2Secret::No);
    // The older form of the first-generation meters and the pulse modules.
    QByteArray ReadMemoryShort(uint8_t a, uint8_t mt, uint16_t address, int n);
    // The 32-bit address form of the data logger.
    QByteArray ReadMemoryLong(uint8_t a, uint32_t address, int n);
    // The word form of the Morrow E: n words at an 8-bit address.
    QByteArray ReadWords(uint8_t a, uint8_t address, int n);
    void WriteMemory(uint8_t a, uint8_t mt, uint16_t address, const QByteArray &data);
    // Sends a command of the command form (see fw2::CommandData), once,
    // waiting for E5h; mask keeps password bytes of command out of the log.
    void SendCommand(uint8_t a, const QByteArray &command, const TSecretSpan &secret = {});
    // Both configuration blocks into meter.Fw2Config: 0 read, 1 the meter
    // answered A2h (compatibility mode, nothing read), 2 no usable block
    // 0x60. The record changes only when both blocks were read.
    int ReadConfiguration(uint8_t a, TMeter &meter, bool detailed);
    // The bytes of a map entry (its table length unless length is given).
    QByteArray ReadEntry(uint8_t a, const TMeter &meter, int entry, int length = -1,
                         TFw2Secret secret = TFw2Secret::No);
    // The address of a map entry; raises "Command is not supported for this
    // firmware version." when the meter's layout has none.
    uint16_t EntryAddress(const TMeter &meter, int entry) const;

    // --- Reads and writes inside an operation frame at address a.
    int ReadCurrentSettingsAt(uint8_t a, TMeter &meter);
    uint16_t ReadCompilerVersionAt(uint8_t a, const TMeter &meter);
    // -1 for a type without a fabrication number (nothing is sent then).
    int64_t ReadFabricationNumberAt(uint8_t a, const TMeter &meter);
    uint32_t ReadPasswordAt(uint8_t a, const TMeter &meter);
    TFw2Cooling ReadCoolingAt(uint8_t a, const TMeter &meter);
    // The writes leave their success line to the caller.
    void WriteCoolingAt(uint8_t a, const TMeter &meter, const TFw2Cooling &cooling);
    double ReadCorrectionFactorAt(uint8_t a, const TMeter &meter);
    void WriteCorrectionFactorAt(uint8_t a, const TMeter &meter, double factor);
    // The address of the counter parameters (entry 7): reads the compiler
    // version of a type-7 meter, whose newer builds moved them.
    uint16_t CounterParamsAddressAt(uint8_t a, const TMeter &meter);

    // --- Complete operations.
    // Sets Fw2Variant, Fw2ConfigValid (and Fw2Config), IndexValue, IndexUnit
    // and ScaleFactor of meter; types other than 2, 4 and 5 are left as they are.
    TFw2Identification IdentifyFw2(TMeter &meter, TSndNke sendReset);
    // Identification (with SND_NKE when the meter's parameters ask for it)
    // before a command that needs the meter out of compatibility mode: while
    // it is an Ardentia in that mode (variant 3) the user is asked to switch
    // it off. No ends the command with "Communication canceled"; Yes selects
    // "All telegrams" (the first item of the readout-telegram selection),
    // calls switchedOff (the flows report 1001 "255") and identifies again.
    void IdentifyOutOfCompatibility(TMeter &meter, const std::function<void()> &switchedOff);
    int ReadCurrentSettings(TMeter &meter);
    uint16_t ReadCompilerVersion(TMeter &meter);
    int64_t ReadFabricationNumber(TMeter &meter);
    uint32_t ReadPassword(TMeter &meter);
    // Raises "Password is not correct." when the meter's password is another.
    void VerifyPassword(TMeter &meter, uint32_t entered);
    TFw2Cooling ReadCooling(TMeter &meter);
    void WriteCooling(TMeter &meter, const TFw2Cooling &cooling, TSuccessLine success = TSuccessLine::Logged);
    double ReadCorrectionFactor(TMeter &meter);
    void WriteCorrectionFactor(TMeter &meter, double factor, TSuccessLine success = TSuccessLine::Logged);
    // The settings of an identified meter without configuration blocks, read
    // from its memory map.
    TFw2MemorySettings ReadMemorySettings(TMeter &meter);

    // The password mask in force (the setting or its default).
    uint32_t PasswordMask() const;
    // Waits ms inside an operation, ending early with the cancel message
    // when the user cancels (the pauses a meter needs between commands).
    void Pause(int ms);

private:
    // Runs step inside an operation frame for meter.
    template <typename Step>
    auto Run(TMeter &meter, Step step);
    // The SND_UD of a read, the pause, and the REQ_UD2 whose reply must be
    // replyLength bytes (given the time of expectedBytes); returns the reply.
    QByteArray ReadImage(uint8_t a, const QByteArray &request, int replyLength, int expectedBytes, bool retries,
                         const TSecretSpan &replySecret);
    void Log(const QString &text, TLogColour colour = TLogColour::WindowText);
    void RequireFamily(const TMeter &meter) const;

    TFormCommunication &m_form;
    TProtocolQuillon &m_protocol;
};
