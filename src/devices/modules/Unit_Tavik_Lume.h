#pragma once

// The module telegrams of the Tavik-Lume and Quenby-M V2 pulse-interface
// modules (types 15, 16, 18, 19) and the operations built on them.
//
// A module is reached at its M-Bus address like a meter; its settings travel
// in user data that starts with 0Fh and the type's command byte. Writes run
// inside a bracket that opens the module with the operator password (in
// service mode when the medium changes) and closes it again, also after a
// failure. The telegram methods run inside an operation frame begun by the
// caller (the set-commands reuse them); the Read/Write operations are
// complete operations, each in a frame of its own.

#include "devices/modules/un_module_config.h"
#include "operations/un_communication.h"

#include <QByteArray>
#include <QDate>
#include <cstdint>
#include <functional>
#include <optional>

// Whether the module is opened in service mode (needed to change the medium
// of the first generation) or normally.
enum class TModuleMode { Normal, Service };

namespace modules {
// Command byte of a module type: 02h for 15 and 16, 03h for 18 and 19;
// raises "Invalid Tavik-Lume / Quenby-M type for command byte" otherwise.
uint8_t CommandByte(int type);
// User data of the module requests (after CI 51h), for building and tests.
QByteArray OpenData(uint8_t cb, TModuleMode mode, uint32_t password);  // 0F cb 1F 20 20|90 password LSB first
QByteArray CloseData(uint8_t cb, TModuleMode mode);                    // 0F cb 1F 20 A5|98
QByteArray ReadData(uint8_t cb, uint8_t address);                      // 0F cb 2F 20 address
QByteArray WriteData(uint8_t cb, uint8_t code, const QByteArray &data);  // 0F cb 1F 20 code data
QByteArray MediumData(int type, const TTavikLumeConfig &config);       // the medium write of a type
// Module write codes.
enum TModuleCode : uint8_t {
    mcLitresPerRotation = 0x7D,
    mcLeakParam = 0x85,
    mcLeakPeriod = 0x87,
    mcBreakFlow = 0x8D,
    mcBreakTime = 0x8A,
    mcKeyDate = 0xB5,
    mcBillingDay = 0xBA,
    mcDigits = 0x75,
    mcIndexFormat = 0x6D,
    mcPulseMode = 0x6A,
    mcPulseDuration = 0x60,
    mcPulseValue = 0x65,
    mcErrorMask = 0x8E,
    mcClearRotations = 0x7A,
    mcRegister = 0x70,
};
// Readout telegram codes of the telegram-selection command by index 0 to 7.
uint8_t TelegramCodeOfIndex(int index);
int TelegramIndexOfCode(uint8_t code);
// The items of the dialog "Select readout telegrams", index 0 to 7 (untranslated).
QStringList TelegramSelectionItems();
// The operator password typed as up to eight hexadecimal digits, most
// significant pair first (shorter input is padded with "0" on the left).
std::optional<uint32_t> PasswordFromHex(const QString &text);
// Waits ms, ending early with the cancel message when the user cancels.
void Pause(TFormCommunication &form, int ms);
}  // namespace modules

class TModuleProtocol {
public:
    explicit TModuleProtocol(TFormCommunication &form);

    // --- Telegrams, inside an operation frame at address a.
    void OpenModule(uint8_t a, uint8_t cb, TModuleMode mode, uint32_t password);
    void CloseModule(uint8_t a, uint8_t cb, TModuleMode mode);
    // Runs step between OpenModule and CloseModule; the close is sent also
    // when step failed (a failing close then replaces the first error).
    void WithModuleOpen(uint8_t a, uint8_t cb, TModuleMode mode, uint32_t password, const std::function<void()> &step);
    // n bytes at a module memory address: answered directly to the SND_UD...
    QByteArray ModuleReadDirect(uint8_t a, uint8_t cb, int n, uint8_t address);
    // ...or fetched with a REQ_UD2 after the acknowledged SND_UD.
    QByteArray ModuleReadByRequest(uint8_t a, uint8_t cb, int n, uint8_t address);
    // One setting (code and data), acknowledged.
    void ModuleWrite(uint8_t a, uint8_t cb, uint8_t code, const QByteArray &data = {});
    // The readout telegram (an application reset with the code as subcode).
    void SelectTelegram(uint8_t a, uint8_t code);
    // Identification, manufacturer, version and medium of the module's header.
    QByteArray ReadModuleIdentity(uint8_t a);
    void WriteModuleMedium(uint8_t a, int type, const TTavikLumeConfig &config);
    // The register in m3 from the standard telegram (the module's telegram
    // selection is restored afterwards, also after a failure).
    double ReadRegisterByTelegram(uint8_t a, uint8_t cb);

    // --- Complete operations.
    // The configuration reads and write log no success line: a module
    // acknowledges the writes of a wrong operator password and ignores them,
    // so only the command that compares the read-back may claim success.
    // Types 15 and 18: identity, package (in the bracket) and register.
    void ReadModuleConfigA(TMeter &meter, uint32_t password, TTavikLumeConfig &config);
    // Types 16 and 19: package by request and the register of a readout;
    // the identity bytes stay as the caller preset them.
    void ReadModuleConfigB(TMeter &meter, TTavikLumeConfig &config);
    // Writes what differs between wanted and old. A register the module
    // cannot hold (RegisterError) is refused with EQuillonActionException
    // before anything is sent.
    void WriteModuleConfig(TMeter &meter, uint32_t password, const TTavikLumeConfig &wanted,
                           const TTavikLumeConfig &old);
    int ReadModuleTelegramSelection(TMeter &meter);
    void WriteModuleTelegramSelection(TMeter &meter, int index);
    QDate ReadModuleFixedDate(TMeter &meter, uint32_t password);

private:
    template <typename Step>
    auto Run(TMeter &meter, Step step);
    void Log(const QString &text);
    void LogSuccess();

    TFormCommunication &m_form;
    TProtocolQuillon &m_protocol;
};
