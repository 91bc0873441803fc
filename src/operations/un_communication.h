#pragma once

// The communication driver: the single owner of the line and of the M-Bus
// protocol, and the frame in which every meter operation runs (port check,
// timing options, baud rate, wake-up sequence, addressing by primary or
// secondary address, and the clean-up that deselects the meter whatever
// happens). The readout and the bus scan are its operations; later ones
// (set-commands, device protocols) build on the same frame.
//
// It is no window: the "Communication" window that shows a scan's progress is
// a thin view attached through TScanProgressView, and every question to the
// user goes through TInteraction.
//
// Threads: the operations are synchronous and run on one operation thread at
// a time. RequestCancel may be called from any thread; the running wait of
// the line notices it within 100 ms.

#include "mbus/un_mbusp.h"
#include "meters/Unit_Meter.h"
#include "operations/un_interaction.h"
#include "transport/un_cmm_factory.h"

#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class TRegCurrentUser;
class TScannedMeters;

// The small window that shows a running bus scan and offers Cancel.
class TScanProgressView {
public:
    virtual ~TScanProgressView() = default;
    // The scan starts: show the window with message, the value fields empty.
    virtual void ShowScan(const QString &message) = 0;
    // The address and attempt being tried at the line's baud rate.
    virtual void ShowScanProgress(const QString &baudRate, const QString &address, const QString &attempt) = 0;
    // The scan ended (normally or not).
    virtual void HideScan() = 0;
};

// Whether an operation raises the protocol's retry count to 3 for its duration.
enum class TRetries { Off, On };
// Who writes the closing line of a write: the operation itself once every
// acknowledge came, or its caller after it read the change back.
enum class TSuccessLine { Logged, LeftToCaller };
// Readout choices.
enum class TSndNke { Skip, Send };
// SND_NKE before a readout when the meter's parameters ask for it.
inline TSndNke SndNkeOf(const TMeter &meter) { return meter.CommParams.UseSND_NKE ? TSndNke::Send : TSndNke::Skip; }
enum class TClearFirst { Keep, Clear };

// The scan options, read from the settings (section "Options") or given by
// the caller (the command-line flags).
struct TScanOptions {
    bool WildCard = false;
    QVector<int> BaudRates = {2400};
    int RetryCount = 1;
    int RangeFrom = 0;
    int RangeTo = 20;
    bool Broadcast = true;
};

// Reply timing of the line; unset fields come from the options "FirstReaction"
// and "TimeoutScl", read afresh for every operation.
struct TTimingOverride {
    std::optional<int> FirstReaction;
    std::optional<double> TimeoutScale;
    std::optional<TReplyTiming> Timing;  // default: the option "ReplyTiming"
};

class TFormCommunication {
public:
    // interaction: how the operations reach the user; store: the settings
    // (options and the stored "COMNumber").
    explicit TFormCommunication(TInteraction &interaction);
    TFormCommunication(TInteraction &interaction, TRegCurrentUser &store);
    ~TFormCommunication();
    TFormCommunication(const TFormCommunication &) = delete;
    TFormCommunication &operator=(const TFormCommunication &) = delete;

    TSerialCommunicator &Communicator() { return *m_communicator; }
    TProtocolQuillon &Protocol() { return m_protocol; }
    TInteraction &Interaction() { return m_interaction; }
    TRegCurrentUser &Store() { return m_store; }

    // --- Cancel. RequestCancel is safe from any thread.
    void RequestCancel() { m_cancelled = true; }
    bool IsCancelRequested() const { return m_cancelled || (m_stopFlag && m_stopFlag->load()); }
    // A flag that cancels every operation while it is set, also those started
    // after it was set (the command-line tool's interrupt); not owned.
    void SetStopFlag(const std::atomic<bool> *flag) { m_stopFlag = flag; }
    // Raises "Communication terminated by the user." when cancel was requested.
    void CheckCancel();

    // --- Port.
    // A port given by the caller (a "COM n" text, a device path or
    // "tcp://host:port") that replaces the stored "COMNumber" for this object.
    void SetPortOverride(const TPortAddress &port) { m_portOverride = port; }
    // The port the next opening uses: the override, else the stored one.
    TPortAddress ActivePort() const { return m_portOverride ? *m_portOverride : StoredPort(); }
    // A line that is no COM port (the simulated demo bus), offered by the
    // port choice under the list number `number` (after COM256). Choosing it
    // makes it the override for this object; nothing is stored.
    void OfferPort(const TPortAddress &port, int number)
    {
        m_offeredPort = port;
        m_offeredNumber = number;
    }
    // True while the offered line is the one in use.
    bool UsesOfferedPort() const
    {
        return m_offeredPort && m_portOverride && m_portOverride->Device == m_offeredPort->Device;
    }
    // The port EnsurePortOpen opens: the override, else the stored "COMNumber".
    TPortAddress ConfiguredPort() const;
    // The port of the settings: the typed port ("COMDevice") when one is set,
    // else "COMNumber".
    TPortAddress StoredPort() const;
    // Opens the configured port when the line is not open.
    void EnsurePortOpen();
    // The port-open sequence on port n (a COM number) or any port address.
    void OpenPort(int n);
    void OpenPort(const TPortAddress &port);
    void ClosePort();
    // The port list through the interaction; true when a port is open afterwards.
    bool ChoosePort(const QString &caption);

    // --- Line.
    void SetBaudRate(int rate);
    int CurrentBaudRate() const;
    bool IsBusy() const { return m_communicator->IsBusy(); }
    bool IsConnected() const { return m_communicator->IsConnected(); }
    QString GetDescription() const { return m_communicator->GetDescription(); }

    // --- Debug mode: extra log lines and the frame log.
    void SetDebugMode(bool on);
    bool DebugMode() const { return m_debugMode; }

    // --- Reply timing (the command-line flags override the options).
    void SetTimingOverride(const TTimingOverride &timing) { m_timing = timing; }
    // TimeoutOffset, TimeoutScale and the reply timing of the line from the
    // options (or the override).
    void ApplyTimingOptions();
    // The reply timing the next operation uses.
    TReplyTiming EffectiveReplyTiming() const;
    // The first reaction and timeout scale the next operation uses.
    int EffectiveFirstReaction() const;
    double EffectiveTimeoutScale() const;

    // --- Scan progress (the protocol's OnScanProgress during a scan).
    void SetScanView(TScanProgressView *view) { m_scanView = view; }
    void ShowScanProgress(const QString &address, int attempt);

    // --- Operation frame.
    // Prepares the line for meter and addresses it; returns the address to use
    // (253 when the meter was selected by its secondary address).
    uint8_t BeginOperation(TMeter &meter, TRetries retries);
    // The first steps of BeginOperation for the devices with frames of their
    // own (no addressing, no wake-up): the port, the timing options, a fresh
    // cancel state and the meter's baud rate.
    void PrepareLine(const TMeter &meter);
    // Deselects a meter addressed by secondary address and restores the retry
    // count; never fails.
    void EndOperation(TMeter &meter, TRetries retries);
    // The wake-up bytes of meter, when its parameters ask for them.
    void SendWakeupSequence(const TMeter &meter);
    // While one lives, a requested cancel does not stop the line: for the
    // clean-up exchanges that must still run after a cancel (switching a
    // meter back to its baud rate).
    class TCleanUpScope {
    public:
        explicit TCleanUpScope(TFormCommunication &form) : m_form(form), m_was(form.m_cleaningUp)
        {
            form.m_cleaningUp = true;
        }
        ~TCleanUpScope() { m_form.m_cleaningUp = m_was; }
        TCleanUpScope(const TCleanUpScope &) = delete;
        TCleanUpScope &operator=(const TCleanUpScope &) = delete;

    private:
        TFormCommunication &m_form;
        bool m_was;
    };

    // --- Readout: all telegrams (maxTelegrams -1) or the first maxTelegrams.
    void ReadoutMeter(TMeter &meter, TSndNke sndNke, TReadLog log, int maxTelegrams, TClearFirst clearFirst);
    // A device family's own readout of a meter type (registered by the
    // device layer); it runs in place of the M-Bus readout with the address
    // of the operation frame.
    using TDeviceReadout = std::function<void(TFormCommunication &, TMeter &meter, uint8_t &address,
                                              TReadLog log, int maxTelegrams)>;
    void SetDeviceReadout(uint8_t meterType, TDeviceReadout readout);

    // --- Identity. Before a device protocol reads a meter's memory with its
    // type's layout, and before anything is written, the meter that answers
    // at the chosen address must be the chosen one: reads it (all telegrams,
    // on a copy, not logged as a readout) and checks and binds it with
    // CheckAndBindIdentity. Raises the line's failure when nothing answers.
    void VerifyChosenMeter(TMeter &meter);

    // --- Bus scan into list, with the stored scan options or the given ones.
    TScanOptions StoredScanOptions() const;
    void ScanMeters(TScannedMeters &list);
    void ScanMeters(TScannedMeters &list, const TScanOptions &options);
    void ScanPrimaryAddresses(TScannedMeters &list, const TScanOptions &options);
    void ScanSecondaryAddresses(TScannedMeters &list, const TScanOptions &options);

private:
    void AttachCommunicator();
    void ReadKestrelDuplex(TMeter &meter, uint8_t &address);
    TScanContext MakeScanContext(TScannedMeters &list);
    // Opens the port, reads the timing options and runs one scan pass per
    // baud rate of the options until the user cancels.
    void ScanOverBaudRates(TScannedMeters &list, const TScanOptions &options,
                           const std::function<void(TScanContext &context)> &pass);
    void Log(const QString &text) { m_communicator->Log(text); }

    TInteraction &m_interaction;
    TRegCurrentUser &m_store;
    std::unique_ptr<TSerialCommunicator> m_communicator;
    TProtocolQuillon m_protocol;
    std::atomic<bool> m_cancelled{false};
    const std::atomic<bool> *m_stopFlag = nullptr;
    bool m_cleaningUp = false;  // the deselection after an operation is not cancelled
    bool m_debugMode = false;
    std::optional<TPortAddress> m_portOverride;
    std::optional<TPortAddress> m_offeredPort;
    int m_offeredNumber = 0;
    TTimingOverride m_timing;
    TScanProgressView *m_scanView = nullptr;
    std::map<uint8_t, TDeviceReadout> m_deviceReadouts;
};

// The operation frame of a scope: BeginOperation when it is made, and
// EndOperation when the scope is left, also through an exception.
class TOperationScope {
public:
    TOperationScope(TFormCommunication &form, TMeter &meter, TRetries retries)
        : m_form(form), m_meter(meter), m_retries(retries), m_address(form.BeginOperation(meter, retries))
    {
    }
    ~TOperationScope() { m_form.EndOperation(m_meter, m_retries); }
    TOperationScope(const TOperationScope &) = delete;
    TOperationScope &operator=(const TOperationScope &) = delete;
    // The address the operation's telegrams go to.
    uint8_t Address() const { return m_address; }

private:
    TFormCommunication &m_form;
    TMeter &m_meter;
    TRetries m_retries;
    uint8_t m_address;
};

// Runs step(address) in an operation frame (TOperationScope): line failures
// name the meter as the far end, and a cancel asked for before the frame was
// ready ends the operation before its first telegram.
template <typename Step>
auto RunOperation(TFormCommunication &form, TMeter &meter, TRetries retries, Step step)
{
    const TOperationScope operation(form, meter, retries);
    form.Communicator().SourceName = MbusSlaveName();
    form.CheckCancel();
    return step(operation.Address());
}

// Raises "Meter type does not match (found %s)." (an EQuillonActionException)
// when the meter has a type other than 0 and its identification, records and
// structure detect another one; the meter's readout records are cleared then.
void CheckMeterType(TMeter &meter);

// Whether answered (a readout of the meter at chosen's address) is the meter
// chosen: its type by the type rules, unless chosen has type 0, and every
// part of chosen's secondary address that is known (F digits and an all-F
// manufacturer, version or medium are wildcards). Empty when it is, else the
// message naming what was expected and what answered.
QString IdentityMismatch(const TMeter &chosen, const TMeter &answered);
// Raises IdentityMismatch as an EQuillonActionException; when it matches,
// chosen takes answered's identification and structure (a template of the
// supported list is bound to the meter that answered) and a type 0 the
// detected type.
void CheckAndBindIdentity(TMeter &chosen, const TMeter &answered);
// A meter with meter's type, line parameters, addresses and identification,
// without its results: for a readout that must leave the meter as it is.
TMeter LineCopy(const TMeter &meter);
// What is known of a meter for a message: "Ardentia, ID 12345678, ABC".
QString MeterDescription(uint8_t type, const TTelegramHeader &identification);
// Whether a type is identified by an M-Bus readout (the ASCII meter is not).
bool HasMbusIdentification(int type);
