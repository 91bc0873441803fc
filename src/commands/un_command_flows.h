#pragma once

// The command flows of the standard set-commands: for one command number,
// the checks in their order (selection, addressing, reading recommended,
// second-generation identification and compatibility), the current value,
// the dialog, the operation, the report to the window and the confirmation.
//
// Every point where the user takes part goes through TCommandDialogs (value
// dialogs), TModuleDialogs (module passwords) and the driver's TInteraction
// (questions, information and error boxes), so a flow runs the same from
// the window, the command-line tool and a test's script. A cancelled dialog
// ends the flow silently and sends nothing.

#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_fw2_config.h"
#include "devices/fw2/un_fw2_pulse.h"
#include "devices/fw2/un_tariff.h"
#include "devices/modules/un_module_command.h"
#include "operations/un_commands.h"

#include <QDate>
#include <QDateTime>

#include <functional>
#include <optional>

class TFlowJournal;
class TFormCommunication;
class TMeter;

enum class TIntegerBase { Hexadecimal, Decimal };

struct TDateTimeAnswer {
    QDateTime Value;        // seconds are 0
    uint32_t Password = 0;  // second-generation types only
};

struct TSimulatedTemperaturesAnswer {
    int ReturnTemperature = 25;
    int Difference = 10;
    uint32_t Password = 0;
};

struct TFlowThresholdAnswer {
    double RawThreshold = 0;  // the entered value times ten to the decimals, truncated
    uint32_t Password = 0;
};

class TCommandDialogs {
public:
    virtual ~TCommandDialogs() = default;
    // "Set primary MBus address", 0 to 250.
    virtual std::optional<int> AskPrimaryAddress(const TMeter &meter, int preset) = 0;
    // "Set meter ID" (hexadecimal) or "Set customer location" (decimal).
    virtual std::optional<uint32_t> AskInteger(const QString &caption, const QString &label, TIntegerBase base,
                                               uint32_t preset) = 0;
    // "Change date/time", with the password field for the second generation.
    virtual std::optional<TDateTimeAnswer> AskDateTime(const TMeter &meter, const QDateTime &preset,
                                                       bool withPassword) = 0;
    // "Change averaging duration": the minutes to send (0 for a day where
    // dayAsZero is set).
    virtual std::optional<int> AskAveragingDuration(const TMeter &meter, int preset, int maximum, bool dayAsZero) = 0;
    // "Change date" titled caption.
    virtual std::optional<QDate> AskDate(const QString &caption, const QDate &preset) = 0;
    // "Set bus credit": on or off.
    virtual std::optional<bool> AskBusCredit(bool preset) = 0;
    // "Collision detection": enabled or disabled.
    virtual std::optional<bool> AskCollisionDetection(bool preset) = 0;
    // "Set password" with its retype field.
    virtual std::optional<uint32_t> AskNewPassword() = 0;
    // "Choose Battery Type": 0 small (AA), 1 large (C).
    virtual std::optional<int> AskBatteryType(int preset) = 0;
    virtual std::optional<TSimulatedTemperaturesAnswer> AskSimulatedTemperatures(
        const TSimulatedTemperaturesAnswer &preset) = 0;
    // "Set flow threshold": the raw threshold and its decimals (0 to 3).
    virtual std::optional<TFlowThresholdAnswer> AskFlowThreshold(double rawThreshold, int decimals) = 0;
    // "Select readout telegrams" of the second generation, preset with the
    // telegram code in force (0 one telegram, 1 one telegram extended,
    // 2 all telegrams, 3 one telegram with AR compatibility); the code chosen.
    virtual std::optional<int> AskReadoutTelegrams(const TMeter &meter, int presetCode) = 0;
};

// The dialogs of the second-generation device settings. Each returns
// nothing (or false) when the user cancels; nothing is sent then.
class TFw2SettingsDialogs {
public:
    virtual ~TFw2SettingsDialogs() = default;
    // First generation: "All items" (true) or "Minimum items" (false).
    virtual std::optional<bool> AskLcdOption(bool presetAllItems) = 0;
    // The 12-byte mask edited for a meter of meterType.
    virtual std::optional<QByteArray> EditLcdPositions(const QByteArray &mask12, int meterType) = 0;
    // The display words of meter.Fw2Config edited in place.
    virtual bool EditDisplayFlags(TMeter &meter) = 0;
    // "Set cooling meter params": the limits to write (the difference negative).
    virtual std::optional<TFw2Cooling> AskCooling(const TMeter &meter, const TFw2Cooling &current) = 0;
    // "Set correction factor".
    virtual std::optional<double> AskCorrectionFactor(const TMeter &meter, double current) = 0;
    // "Set pulse input params".
    virtual std::optional<TPulseInputs> EditPulseInputs(const TMeter &meter, const TPulseInputs &inputs) = 0;
    // "Set pulse output": the output settings of meter.Fw2Config edited in place.
    virtual bool EditPulseOutput(TMeter &meter) = 0;
    // "Set tariff parameters" of the first (secondGeneration false) or the
    // second generation, from what was read; with the protocol choices.
    virtual std::optional<TTariffChoice> AskTariff(const TMeter &meter, const TTariffChoice &start,
                                                   bool secondGeneration) = 0;
};

// Codes of the reports a flow gives the window for its readings rows.
namespace ReportCode {
inline constexpr int Address = 1;
inline constexpr int MeterId = 3;
inline constexpr int BaudRate300 = 41;
inline constexpr int BaudRate2400 = 42;
inline constexpr int Compatibility = 1001;
}  // namespace ReportCode

struct TCommandFlowContext {
    TFormCommunication &Form;
    TCommandDialogs &Dialogs;
    TModuleDialogs &ModuleDialogs;
    // The "reading recommended" warning and the readout it may start.
    std::function<TReadAdvice(const TMeter &)> AskReading;
    std::function<void(TMeter &)> ReadFirst;
    // A value for the window's readings row of a code (see ReportCode).
    std::function<void(int code, const QString &text)> Report;
    // The meter the caller's own list holds at a primary address, named for
    // a message ("type 3, ID 12345678"); empty when the list has none there.
    // A new primary address held by another meter is refused.
    std::function<QString(int address)> AddressHolder = {};
    // Writes a new primary address although a meter answers there (the
    // technician's explicit override; never a plain Yes).
    bool Force = false;
    // The dialogs of the device settings (commands 10, 11, 18, 19, 20 and
    // 33); without them those commands are refused.
    TFw2SettingsDialogs *Fw2Dialogs = nullptr;
    // Where the tariff's change protocols are written (made when missing).
    QString ProtocolFolder = {};
    // Where every change is recorded; none: not recorded.
    TFlowJournal *Journal = nullptr;
};

// How a flow ended. Done: the meter shows the change (or, where nothing
// can be read back, acknowledged it on a line where no earlier answer can
// stand in for the acknowledge). Unconfirmed: written, but nothing can show
// that the meter took it (a module's password). Cancelled: the user ended
// it at a dialog or question before anything was written.
enum class TFlowOutcome { Done, Unconfirmed, Cancelled };

// Why a meter cannot take a readout telegram code (the dialog's own check);
// empty when it can.
QString ReadoutTelegramCodeRefusal(const TMeter &meter, int code);

// Whether a command number has its flow here.
bool HasSetCommandFlow(int number);
// Runs the flow of command number on meter (a copy the caller takes back).
TFlowOutcome RunSetCommandFlow(TCommandFlowContext &context, TMeter &meter, int number);

// A "Password (hex)" field of the second generation: up to eight
// hexadecimal digits, padded on the right with "0", read as four bytes in
// the order written, the first the least significant; an empty text is 0.
// Nothing when a character is no hexadecimal digit or the text is too long.
std::optional<uint32_t> Fw2PasswordFromHex(const QString &text);
