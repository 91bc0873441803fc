#pragma once

// How each command of the commands panel runs: one row per command number
// that has a flow, naming the kind of work (a readout, a flow of the value
// dialogs, the device's own configuration dialogs, a long read that fills
// result tabs). The window and the command-line tool look a command up here
// instead of knowing the numbers, so adding a flow is one row.

#include <optional>

enum class TCommandRoute {
    Readout,              // the read of the meter's type, then the window's post-read processing
    SetCommand,           // a flow of RunSetCommandFlow (set-commands and device settings)
    DeviceConfiguration,  // the device's own configuration dialogs (RunDeviceConfigurationFlow)
    History,              // data logger and daily consumption reads and the logger setup
};

// The route of a command number; nothing for a number without a flow.
std::optional<TCommandRoute> CommandRoute(int number);
// Whether a command number has a flow.
inline bool HasCommandFlow(int number) { return CommandRoute(number).has_value(); }
