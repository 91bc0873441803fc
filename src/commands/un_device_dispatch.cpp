/*
 * Picks the exchange that reads or configures a meter from its type number. Readouts look the type
 * up in a small table of functions and fall back to the M-Bus readout when it has no row.
 * Configuration asks the service devices first and otherwise runs the module configuration, with
 * both results brought to one TFlowOutcome. The same table also keeps types with their own readout
 * out of the check for several meters answering.
 */
#include "commands/un_device_dispatch.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_display_utils.h"

#include <algorithm>
#include <iterator>

namespace {

// A readout with a frame of its own; false when the user cancelled it.
using TOwnReadout = bool (*)(TFormCommunication &form, TMeter &meter, TReadLog log);

bool ReadTavikC0Meter(TFormCommunication &form, TMeter &meter, TReadLog log)
{
    TTavikC0Protocol(form).ReadTavikC0(meter);
    // Its one record in the output window, as a telegram's would be.
    if (log == TReadLog::Logged)
        for (const QString &line : RecordDumpLines(meter.Readout, TDataStructure::Fixed))
            form.Communicator().Log(line);
    return true;
}

bool ReadSorrelMeter(TFormCommunication &form, TMeter &meter, TReadLog)
{
    return TSorrelProtocol(form).ReadSorrel(meter);
}

struct TReadoutRow {
    int Type;
    TOwnReadout Read;
};
// The types read by exchanges of their own. (The Nimbra, type 24, is read
// inside the M-Bus readout frame: RegisterDeviceReadouts gives it to
// TFormCommunication::SetDeviceReadout, so ReadoutMeter below runs it.)
constexpr TReadoutRow kOwnReadouts[] = {
    {17, &ReadTavikC0Meter},
    {26, &ReadSorrelMeter},
};

// The pointer leads into the constant table, so it stays valid and nobody frees it; null means the
// type has no row, as for type 24.
const TReadoutRow *OwnReadoutOf(int type)
{
    const auto it = std::find_if(std::begin(kOwnReadouts), std::end(kOwnReadouts),
                                 [type](const TReadoutRow &row) { return row.Type == type; });
    return it == std::end(kOwnReadouts) ? nullptr : it;
}

}  // namespace

bool HasOwnReadout(int type) { return OwnReadoutOf(type) != nullptr; }

void ReadMeterOfItsType(TFormCommunication &form, TMeter &meter, TReadLog log)
{
    if (const TReadoutRow *row = OwnReadoutOf(meter.MeterType)) {
        row->Read(form, meter, log);
        return;
    }
    form.ReadoutMeter(meter, SndNkeOf(meter), log, -1, TClearFirst::Clear);
}

bool SeveralMetersProbablyAnswered(const TMeter &meter, const std::exception_ptr &failure)
{
    // Each of these rules out a collision at address 254. Type 17, for example, gives false even
    // there, because its readout does not use that address.
    if (!failure || meter.UseSecondaryAddress || meter.Address != mbus::AddrAny || HasOwnReadout(meter.MeterType))
        return false;
    // An exception_ptr shows its type only when rethrown, so the handlers sort the failure here
    // and the last one keeps any other exception from leaving the function.
    try {
        std::rethrow_exception(failure);
    } catch (const EMBusException &) {
        return true;
    } catch (const EComException &e) {
        return e.ReplyIncomplete;
    } catch (...) {
        return false;
    }
}

bool HasDeviceConfigurationFlow(int type)
{
    return HasDeviceConfiguration(type) || service::HasServiceConfiguration(type);
}

TFlowOutcome RunDeviceConfigurationFlow(TFormCommunication &form, TMeter &meter, TModuleDialogs &moduleDialogs,
                                        TServiceDialogs &serviceDialogs, TServiceOutcome *serviceOutcome)
{
    // On this path serviceOutcome is left untouched, and Done means only that the configuration
    // returned without throwing.
    if (!service::HasServiceConfiguration(meter.MeterType)) {
        RunDeviceConfiguration(form, meter, moduleDialogs);
        return TFlowOutcome::Done;
    }
    const TServiceOutcome outcome = RunServiceConfiguration(form, meter, serviceDialogs);
    // Handed over before the mapping, so the caller gets the full service outcome for a cancelled
    // run too.
    if (serviceOutcome)
        *serviceOutcome = outcome;
    switch (outcome.Result) {
    case TServiceResult::Done:
        return TFlowOutcome::Done;
    case TServiceResult::Unconfirmed:
        return TFlowOutcome::Unconfirmed;
    case TServiceResult::Cancelled:
        break;
    }
    return TFlowOutcome::Cancelled;
}
