#pragma once

// The one place that knows which meter types are read and configured by a
// device family's own exchanges instead of the M-Bus readout and the module
// configuration: the readout of "Readout Start", of the readout offered
// before a command and of the command-line tool's read and scan --read; and
// the "Device configuration" command. A new device type is one row in the
// tables of the .cpp file.

#include "commands/un_command_flows.h"
#include "devices/service/un_service_command.h"

// Reads meter the way its type is read: the service devices with their own
// frames (no addressing, no SND_NKE), every other type with the M-Bus
// readout (SND_NKE first when the meter's parameters ask for it, all
// telegrams, the readout cleared first). A cancel during a device's own
// readout ends it quietly with what was read.
void ReadMeterOfItsType(TFormCommunication &form, TMeter &meter, TReadLog log = TReadLog::Logged);
// Whether a type has a readout of its own (not the M-Bus readout).
bool HasOwnReadout(int type);

// Whether a failed readout of meter points to several meters answering at
// once: the meter is asked at address 254, which every meter on the bus
// answers, and what came back was no valid answer (damaged, cut off, or
// answers run into each other). Silence, a cancel and other failures do not
// count.
bool SeveralMetersProbablyAnswered(const TMeter &meter, const std::exception_ptr &failure);

// Whether "Device configuration" has a flow for a type (modules, first
// modules, service devices).
bool HasDeviceConfigurationFlow(int type);
// Runs "Device configuration" for meter's type. Reports for the window's
// readings rows go to reports when given.
TFlowOutcome RunDeviceConfigurationFlow(TFormCommunication &form, TMeter &meter, TModuleDialogs &moduleDialogs,
                                        TServiceDialogs &serviceDialogs, TServiceOutcome *serviceOutcome = nullptr);
