#pragma once

// The "Device configuration" command of the pulse-interface modules and the
// module branches of the other commands: the operator password, the edit
// of a module's configuration (write what changed, read again, compare) and
// the memory-image configuration of the first modules (types 13 and 14).
//
// Every point where the user takes part goes through TModuleDialogs (the
// window's dialogs, the command-line tool's arguments, a test's script) and
// the driver's TInteraction (information and warning boxes).

#include "devices/modules/Unit_Tavik_AB.h"
#include "devices/modules/Unit_Tavik_Lume.h"

#include <QStringList>
#include <functional>
#include <optional>

struct TModulePasswordChange {
    uint32_t Old = 0;
    uint32_t New = 0;
};

class TModuleDialogs {
public:
    virtual ~TModuleDialogs() = default;
    // The "Password" dialog (operator mode password); nothing when cancelled.
    virtual std::optional<uint32_t> AskPassword(const TMeter &meter) = 0;
    // The configuration dialog of a module type (15, 16, 18, 19), opened on
    // config; true with the edited record on OK.
    virtual bool EditModuleConfig(const TMeter &meter, TTavikLumeConfig &config) = 0;
    // The dialog of types 13 and 14 (medium only for 14).
    virtual bool EditTavikConfig(const TMeter &meter, TTavikConfiguration &config, uint8_t &medium) = 0;
    // "Select readout telegrams" preset with an index 0 to 7; the chosen one.
    virtual std::optional<int> ChooseTelegramSelection(const TMeter &meter, int preset) = 0;
    // "Set password" of a module: the old and the new operator password,
    // eight hexadecimal digits each, read most significant pair first;
    // nothing when cancelled.
    virtual std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &meter) = 0;
};

// The operator password by the meter's password option: 0 gives 0, 2 the
// stored value, 1 asks; nothing when the user cancelled.
std::optional<uint32_t> AskModulePassword(const TMeter &meter, TModuleDialogs &dialogs);

// The record a configuration starts from: the meter's secondary address and
// its last register value.
TTavikLumeConfig StartingModuleRecord(const TMeter &meter);
// Reads the module's configuration (the read of the type's generation) as a
// command of its own: the success line follows the read.
TTavikLumeConfig ReadModuleConfig(TFormCommunication &form, TMeter &meter, uint32_t password);

enum class TConfigureResult { Cancelled, Done, Differs };
struct TConfigureOutcome {
    TConfigureResult Result = TConfigureResult::Cancelled;
    TTavikLumeConfig Read;     // the record read last
    TTavikLumeConfig Wanted;   // the record written last
    QStringList Differences;   // the fields that differ after the last write
};
// The command for types 15, 16, 18, 19: read, edit, write, read again and
// compare. "Command executed successfully." (log and box) comes only when
// the read-back shows every value written. A difference is logged field by
// field with the failure, and the question to run the configuration again
// names the stored password as the likely cause when it was used; Yes asks
// for the password (whatever the stored option says) and reopens the dialog
// with the technician's entries, not with what the module holds. No, or a
// cancel in the retry, ends with Differs.
TConfigureOutcome ConfigureModule(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs);

// The command for types 13 and 14: read, edit, write, read again and
// compare; the record written, nothing when cancelled. A read-back that
// differs is logged and raises EQuillonActionException naming the fields.
std::optional<TTavikConfiguration> ConfigureTavik(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs);

// "Device configuration" for any meter: the device family of its type.
void RunDeviceConfiguration(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs);
// Whether RunDeviceConfiguration has a configuration for a type.
bool HasDeviceConfiguration(int type);

// "Select readout telegrams" for types 15 and 18: read, choose, write, read
// back. beforeWrite (when given) learns the selection held and the one
// chosen just before it is written. False when the user cancelled.
bool RunModuleTelegramSelection(TFormCommunication &form, TMeter &meter, TModuleDialogs &dialogs,
                                const std::function<void(int held, int chosen)> &beforeWrite = {});
