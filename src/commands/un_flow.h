#pragma once

// The frame every command flow runs in (inside the commands layer only): the
// shared checks, the write whose outcome a read-back decides, the
// confirmation boxes, and one method per command. The standard set-commands
// live in un_command_flows.cpp, the second-generation device settings (LCD,
// cooling, pulse inputs and output, correction factor) in
// un_fw2_settings_flows.cpp; the table of command numbers to methods is
// FlowTable().

#include "commands/un_command_flows.h"
#include "commands/un_set_commands.h"

#include <functional>
#include <optional>
#include <span>

namespace flows {

// The box that ends a command: none, "please read the meter again",
// "please check the display of the meter", or a plain success.
enum class TConfirm { None, ReadAgain, Display, Done };

// What reading a changed value back found.
enum class TReadBack { Shows, DoesNotShow, Unknown, NotReadable };

[[noreturn]] void NotForType();
[[noreturn]] void NotForFirmware();

class TFlow {
public:
    TFlow(TCommandFlowContext &c, TMeter &meter);

    TFlowOutcome Run(int number);

    // --- The standard set-commands.
    void SetAddress();
    void SetId();
    void SetLocation();
    void SetDateTime();
    void SetAveraging();
    void ResetMinMax();
    void ClearErrors();
    void SetStorageDate();
    void SetBusCredit();
    void SelectReadoutTelegrams();
    void SetCollisionDetection();
    void SetPassword();
    void ChooseBatteryType();
    void SetSimulatedTemperatures();
    void SetFlowThreshold();
    void SetBaud300() { SetBaud(41, 300); }
    void SetBaud2400() { SetBaud(42, 2400); }

    // --- The second-generation device settings.
    void SetLcd();
    void SetCooling();
    void SetPulseInputs();
    void SetPulseOutput();
    void SetCorrectionFactor();
    void SetTariff();

private:
    // The values of the change for the journal, as a technician reads them:
    // what the meter held (empty where it was not read) and what it is to hold.
    void Change(const QString &oldValue, const QString &newValue);
    // The flow ends without a change to make (the value is as wanted, or
    // the meter cannot take it and said so): no journal entry.
    void NoChange() { m_noChange = true; }
    // The journal entry of the run that ended with outcome, or with an
    // error (failure not empty).
    void RecordInJournal(int number, const TMeter &before, const QString &failure, bool refused);
    void CheckReading();
    // (D) The second-generation identification.
    void Identify();
    // (D) and (C): the identification, and a meter in compatibility mode
    // switched out of it with the user's consent.
    void IdentifyAndCheck();
    void Confirm(TConfirm confirm);
    void Cancel() { outcome = TFlowOutcome::Cancelled; }
    void Log(const QString &text);
    void LogSuccess();
    // Written, but nothing shows that the meter took it: said in the log and
    // a warning, never as a success.
    void Unconfirmed(const QString &text);
    // The dialogs of the second-generation settings; refuses the command
    // when the caller has none.
    TFw2SettingsDialogs &Fw2Dialogs();

    // The refusals that need no line, before the meter is even identified.
    void RefuseBeforeTraffic(int number);
    // Runs a write whose outcome readBack decides: success only when the
    // meter shows the new value, a failure only when it shows that it did
    // not take it, else not confirmed. Without a read-back (or where the
    // meter cannot show the value) the acknowledge decides, unless it may be
    // the late answer of an earlier request.
    // A write that nothing can confirm, not even its acknowledge, gives
    // unconfirmed (the text says why) in place of the success line.
    void Write(const std::function<void()> &write, const std::function<TReadBack()> &readBack = {},
               const QString &unconfirmed = {});
    // The meter read from probe's address and line parameters (a copy, not
    // logged as a readout); nothing when no valid answer came.
    std::optional<TMeter> ReadAt(TMeter probe, int maxTelegrams);
    // Where a change moves the meter (its address, ID or baud rate): it must
    // answer as after; answering as before shows the change was not taken.
    TReadBack ReadBackMove(const TMeter &after, uint32_t idAfter, const TMeter &before, uint32_t idBefore);
    // A new readout of the meter, judged by shows: whether it shows the new
    // value, or nothing when the readout holds no such value.
    TReadBack ReadBackValue(const std::function<std::optional<bool>(const TMeter &read)> &shows);
    // A meter's configuration blocks read again (the identification), judged
    // by shows; not readable when the meter keeps no blocks.
    TReadBack ReadBackConfiguration(const std::function<bool(const TFw2Config &read)> &shows);
    // A meter still busy with a late answer cannot be read at once: the
    // read-back is tried again after a pause that grows.
    void WaitBeforeReadBack(int attempt);
    // Nothing may answer at a primary address the meter is to take.
    void RefuseAddressInUse(int address);
    void SetBaud(int number, int rate);

    TCommandFlowContext &c;
    TMeter &m;
    TSetCommands set;
    setcmd::TTypeGroup group;
    TFlowOutcome outcome = TFlowOutcome::Done;
    // What the journal needs of the run.
    bool m_sent = false;             // a write went out
    bool m_readBackShows = false;    // a read-back showed the change
    bool m_noChange = false;
    QString m_oldValue;
    QString m_newValue;
    QString m_lastMessage;
};

// The command numbers that have a flow, each with its method, in number order.
struct TFlowRow {
    int Number;
    void (TFlow::*Run)();
};
std::span<const TFlowRow> FlowTable();

}  // namespace flows
