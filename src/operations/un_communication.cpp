/*
 * Owns the communicator for the serial line or TCP gateway and runs the work with meters on it:
 * opening the port, readout, identity check and bus scan. An operation opens the port if needed,
 * applies the timing options, sets the meter's baud rate, sends the wake-up bytes and selects a
 * meter that uses secondary addressing; its end deselects the meter again. The protocol object
 * works through a plain pointer to the communicator, so a replaced communicator must be attached
 * anew. A cancel request is polled through a callback and at stop points between exchanges, and is
 * cleared when an operation or scan starts.
 */
#include "operations/un_communication.h"

#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_MeterType.h"
#include "meters/Unit_Registry.h"
#include "operations/un_scanned_meters.h"
#include "transport/un_restore.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_communication {
    Q_DECLARE_TR_FUNCTIONS(un_communication)
};

// Type 21 takes the mixed-protocol path in ReadoutMeter, unless a readout of its own is registered
// for it.
constexpr uint8_t kKestrelDuplexType = 21;

// Preparatory commands of the mixed-protocol readout of the KESTREL Duplex:
// the selection of the readout list, then the switch to the mixed protocol.
struct TKestrelStep {
    const char *Label;
    const char *Data;
    // The length is given because Data is binary: the first step has a zero byte in fourth place,
    // where a length taken from the terminator would come out as 3 instead of 36.
    int Length;
};
constexpr TKestrelStep kKestrelSteps[] = {
    {QT_TRANSLATE_NOOP("un_communication", "Kestrel - Select mixed protocol"),
     "\x0F\x07\x4D\x00\x07\x03\x3A\x6A\x6B\x6C\x5B\x00\x3C\x02\x15\x17\x18\x1A"
     "\x1B\x1D\x1E\x20\x21\x23\x24\x26\x27\x29\x2A\x2C\x2D\x2F\x30\x32\x33\x35",
     36},
    {QT_TRANSLATE_NOOP("un_communication", "Kestrel - Switch to mixed protocol"), "\x0F\x07\x55\x4D", 4},
};

// The communicator settings that name the port.
void SetPortSettings(TSerialCommunicator &com, const TPortAddress &port)
{
    // Settings stay in the communicator between openings. A COM number therefore empties Device,
    // or a path from an earlier opening would remain; in the other case ComNumber is left as it
    // was.
    if (port.Kind == TPortKind::ComNumber) {
        com.SetSetting(QStringLiteral("ComNumber"), QString::number(port.Number));
        com.SetSetting(QStringLiteral("Device"), QString());
    } else {
        com.SetSetting(QStringLiteral("Device"), port.Device);
    }
}

// The kind is read back from the settings and not kept in a field. A gateway whose Device text had
// another prefix would make OpenPort build a new communicator at each call.
bool IsTcp(const TSerialCommunicator &com) { return com.GetSetting(QStringLiteral("Device")).startsWith(QLatin1String("tcp://")); }

}  // namespace

TFormCommunication::TFormCommunication(TInteraction &interaction) : TFormCommunication(interaction, RegCurrentUser()) {}

TFormCommunication::TFormCommunication(TInteraction &interaction, TRegCurrentUser &store)
    : m_interaction(interaction), m_store(store)
{
    // The kind of communicator follows the configured port; opening it is left to EnsurePortOpen
    // and OpenPort.
    m_communicator = CreateCommunicator(ConfiguredPort());
    AttachCommunicator();
}

TFormCommunication::~TFormCommunication()
{
    // An exception leaving a destructor ends the program, so a failure to close is dropped.
    try {
        if (m_communicator->IsConnected())
            m_communicator->Disconnect();
    } catch (...) {
        // The port is released by the communicator's destruction anyway.
    }
}

// Must run for the first communicator and for each replacement, since a fresh one has none of
// these settings.
void TFormCommunication::AttachCommunicator()
{
    // The clean-up after an operation (the deselection) runs even when the
    // operation was cancelled: the meter must not stay selected.
    m_communicator->OnCancelQuery = [this] { return IsCancelRequested() && !m_cleaningUp; };
    m_communicator->RemoveEcho = true;
    // m_debugMode keeps the choice, so it survives a change of communicator.
    m_communicator->LogFrames = m_debugMode;
    // OpenPort destroys the old communicator when it moves in the new one; without this line the
    // protocol would go on using a dangling pointer.
    m_protocol.Communicator = m_communicator.get();
}

// A stop point between two exchanges. Unlike OnCancelQuery it makes no exception for m_cleaningUp,
// so it does not belong in a clean-up.
void TFormCommunication::CheckCancel()
{
    if (IsCancelRequested())
        m_communicator->RaiseError(un_communication::tr("Communication terminated by the user."), TErrorSetUp::Without);
}

// ---------------------------------------------------------------------------
// Port

TPortAddress TFormCommunication::ConfiguredPort() const
{
    // The override is the port offered for this run. It wins over the stored port until ChoosePort
    // resets it.
    if (m_portOverride)
        return *m_portOverride;
    return StoredPort();
}

TPortAddress TFormCommunication::StoredPort() const
{
    const TOptions options(m_store);
    // A typed port (device path, gateway) is kept beside the COM number and wins while it is set.
    const QString device = options.COMDevice();
    if (!device.isEmpty()) {
        const std::optional<TPortAddress> port = ParsePortText(device);
        // A device text that cannot be parsed, or that parses to a COM number, is passed over, and
        // the stored COM number is used.
        if (port && port->Kind != TPortKind::ComNumber)
            return *port;
    }
    return TPortAddress{TPortKind::ComNumber, options.COMNumber(), {}};
}

// An open port is left alone even if the configured port has changed since. Whoever changes it
// must close the port first, as ChoosePort does.
void TFormCommunication::EnsurePortOpen()
{
    if (!m_communicator->IsConnected())
        OpenPort(ConfiguredPort());
}

void TFormCommunication::OpenPort(int n) { OpenPort(TPortAddress{TPortKind::ComNumber, n, {}}); }

void TFormCommunication::OpenPort(const TPortAddress &port)
{
    // A TCP gateway needs a communicator of its own kind; the callbacks the
    // views attached move over to the new one.
    if ((port.Kind == TPortKind::TcpGateway) != IsTcp(*m_communicator)) {
        // Created before the old one is closed: if this throws, the old communicator is still in
        // place.
        auto fresh = CreateCommunicator(port);
        // OnCancelQuery is not among the callbacks moved over, because AttachCommunicator sets it.
        fresh->OnBusyChange = m_communicator->OnBusyChange;
        fresh->OnLog = m_communicator->OnLog;
        fresh->OnStatus = m_communicator->OnStatus;
        fresh->OnProgress = m_communicator->OnProgress;
        if (m_communicator->IsConnected())
            m_communicator->Disconnect();
        m_communicator = std::move(fresh);
        AttachCommunicator();
    }
    // Taken only after the possible replacement; a reference taken earlier would point to the
    // destroyed communicator.
    TSerialCommunicator &com = *m_communicator;
    SetPortSettings(com, port);
    // Each opening starts at 2400 baud with 8 data bits, even parity and 1 stop bit. PrepareLine
    // and the scans set the rate they need afterwards.
    com.SetSetting(QStringLiteral("BaudRate"), QStringLiteral("2400"));
    com.SetSetting(QStringLiteral("Parity"), QStringLiteral("E"));
    com.SetSetting(QStringLiteral("DataBits"), QStringLiteral("8"));
    com.SetSetting(QStringLiteral("StopBits"), QStringLiteral("1"));
    // A failure of this Connect reaches the caller; the steps below it are best effort.
    com.Connect();

    // Wakes converters and optical heads that wait for a line change: the
    // settings are applied once more to the open port (quietly: the log shows
    // the opening once), the modem lines pulse and one "/" goes out with 7 data
    // bits. Lines that cannot do this (pseudo-terminals, gateways) skip what
    // they cannot do.
    auto ignoreFailure = [](auto step) {
        // Each step has its own try block, so a line that refuses one of them, say SetDTR, still
        // gets the rest.
        try {
            step();
        } catch (...) {
        }
    };
    using TLogIt = TCommunicator::TLogIt;
    ignoreFailure([&] { com.Connect(TLogIt::No); });
    ignoreFailure([&] { com.SetDTR(false, TLogIt::No); });
    ignoreFailure([&] { com.SetRTS(false, TLogIt::No); });
    ignoreFailure([&] { com.Delay(400); });
    ignoreFailure([&] { com.SetDTR(true, TLogIt::No); });
    ignoreFailure([&] { com.SetRTS(false, TLogIt::No); });
    ignoreFailure([&] { com.SetDataBits(7, TLogIt::No); });
    ignoreFailure([&] { com.Send(QByteArrayLiteral("/")); });
    // M-Bus frames use 8 data bits, so the line must not stay at the 7 used for the single
    // character.
    ignoreFailure([&] { com.SetDataBits(8, TLogIt::No); });
    ignoreFailure([&] { com.Delay(500); });
}

void TFormCommunication::ClosePort()
{
    m_communicator->Disconnect();
    // A request left over from this connection must not stop the work on the next one.
    m_cancelled = false;
}

// The result tells whether a port is open at the end, not whether the user chose one: closing the
// dialog while a port is open gives true.
bool TFormCommunication::ChoosePort(const QString &caption)
{
    TOptions options(m_store);
    TPortAddress preselected = StoredPort();
    // The offered line is preselected when it is in use or when nothing is open. With another port
    // open, the stored one is preselected.
    if (m_offeredPort && (UsesOfferedPort() || !IsConnected()))
        preselected = TPortAddress{TPortKind::ComNumber, m_offeredNumber, {}};
    // Only the field that the kind uses is compared: the number for COM ports, the device text for
    // the others. Ports of different kinds do not match.
    auto samePort = [](const TPortAddress &a, const TPortAddress &b) {
        return a.Kind == b.Kind && (a.Kind == TPortKind::ComNumber ? a.Number == b.Number : a.Device == b.Device);
    };
    // Another round comes only after a failed attempt that the user answers with Yes; the other
    // paths return.
    for (;;) {
        const std::optional<TPortAddress> chosen = m_interaction.ChoosePortAddress(caption, preselected);
        if (!chosen)
            return IsConnected();
        const TPortAddress k = *chosen;
        try {
            if (m_offeredPort && k.Kind == TPortKind::ComNumber && k.Number == m_offeredNumber) {
                // The offered line, for this run only: the stored port stays.
                if (IsConnected() && !UsesOfferedPort())
                    ClosePort();
                // Set before EnsurePortOpen, which opens whatever ConfiguredPort names at that
                // moment.
                m_portOverride = m_offeredPort;
                EnsurePortOpen();
                return IsConnected();
            }
            // Choosing the stored port again keeps it open. With an override in force the open
            // port is the offered one, so it is closed even when the choice equals the stored
            // port.
            if (IsConnected() && (!samePort(k, StoredPort()) || m_portOverride))
                ClosePort();
            if (!IsConnected()) {
                m_portOverride.reset();
                OpenPort(k);
                if (k.Kind == TPortKind::ComNumber) {
                    // The options are written only after OpenPort has returned, so a port that
                    // fails to open is not stored. COMDevice is emptied too, because a device kept
                    // there would win over the number in StoredPort.
                    options.SetCOMNumber(k.Number);
                    options.SetCOMDevice(QString());
                } else {
                    options.SetCOMDevice(k.Device);
                }
            }
            return IsConnected();
        } catch (const std::exception &e) {
            const QString text = QString::fromUtf8(e.what()) + QStringLiteral("\r\n") +
                                 un_communication::tr("Do you want to select another COM?");
            if (m_interaction.Ask(TAskKind::Error, {}, text, TAskButtons::YesCancel) != TAskAnswer::Yes)
                return IsConnected();
            // The next round starts from the choice that failed, so that a small correction does
            // not mean choosing all over again.
            preselected = k;
        }
    }
}

// ---------------------------------------------------------------------------
// Line

void TFormCommunication::SetBaudRate(int rate) { m_communicator->SetBaudRate(rate); }

// Read back from the communicator, so that during a scan it gives the rate of the current pass. A
// setting that is not a number gives 0.
int TFormCommunication::CurrentBaudRate() const
{
    return m_communicator->GetSetting(QStringLiteral("BaudRate")).toInt();
}

void TFormCommunication::SetDebugMode(bool on)
{
    m_debugMode = on;
    m_communicator->LogFrames = on;
}

// Runs at the start of each operation and scan, so changed options take effect with the next one,
// and a newly created communicator gets them too.
void TFormCommunication::ApplyTimingOptions()
{
    m_communicator->TimeoutOffset = EffectiveFirstReaction();
    m_communicator->TimeoutScale = EffectiveTimeoutScale();
    m_communicator->ReplyTiming = EffectiveReplyTiming();
}

TReplyTiming TFormCommunication::EffectiveReplyTiming() const
{
    if (m_timing.Timing)
        return *m_timing.Timing;
    // Without an override the stored value decides: 1 gives Standard, any other value Configured.
    return TOptions(m_store).ReplyTiming() == 1 ? TReplyTiming::Standard : TReplyTiming::Configured;
}

int TFormCommunication::EffectiveFirstReaction() const
{
    return m_timing.FirstReaction.value_or(TOptions(m_store).FirstReaction());
}

double TFormCommunication::EffectiveTimeoutScale() const
{
    return m_timing.TimeoutScale.value_or(double(TOptions(m_store).TimeoutScl()));
}

void TFormCommunication::ShowScanProgress(const QString &address, int attempt)
{
    if (m_scanView)
        m_scanView->ShowScanProgress(QString::number(CurrentBaudRate()), address, QString::number(attempt));
}

// ---------------------------------------------------------------------------
// Operation frame

void TFormCommunication::PrepareLine(const TMeter &meter)
{
    // The port comes first: opening it may replace the communicator and sets 2400 baud, which
    // would undo a timing or rate applied earlier.
    EnsurePortOpen();
    ApplyTimingOptions();
    m_cancelled = false;
    SetBaudRate(meter.CommParams.Baud);
}

// Returns the address to use in the frames that follow: the meter's primary address, or the common
// address of a selected meter once the selection has succeeded.
uint8_t TFormCommunication::BeginOperation(TMeter &meter, TRetries retries)
{
    PrepareLine(meter);
    // Sent before the retry count is raised, so a failure here leaves no count to put back.
    SendWakeupSequence(meter);
    if (retries == TRetries::On)
        m_protocol.RetryCount = 3;
    if (!meter.UseSecondaryAddress)
        return meter.Address;
    try {
        m_protocol.Select(meter.SelectionAddress());
    } catch (...) {
        // A meter that was not selected needs no deselection.
        if (retries == TRetries::On)
            m_protocol.RetryCount = 1;
        throw;
    }
    return mbus::AddrSelected;
}

// Needs the same retries value as BeginOperation; with On there and another value here, the count
// of 3 would stay in force for later work.
void TFormCommunication::EndOperation(TMeter &meter, TRetries retries)
{
    if (meter.UseSecondaryAddress) {
        m_cleaningUp = true;
        m_protocol.Deselect();
        m_cleaningUp = false;
    }
    if (retries == TRetries::On)
        m_protocol.RetryCount = 1;
}

void TFormCommunication::SendWakeupSequence(const TMeter &meter)
{
    const TMeterCommParams &p = meter.CommParams;
    if (!p.UseWakeup || p.WakeupStr.isEmpty())
        return;
    TSerialCommunicator &com = *m_communicator;
    Log(un_communication::tr("Sending wakeup sequence..."));
    // The transmission time at the parity in force before the change.
    int t = com.CharTime(int(p.WakeupStr.size()));
    // t is the time to send the whole sequence. Second-generation types add the meter's own delay,
    // the others double the time: a t of 500 becomes 500 + WakeupDelay or 1000.
    if (IsSecondGenerationType(meter.MeterType))
        t += p.WakeupDelay;
    else
        t *= 2;
    // Only the first letter counts, so "E" and "Even" give the same result. An empty setting is
    // taken as E, the parity OpenPort sets.
    const QString before = com.GetSetting(QStringLiteral("Parity")).left(1);
    const QChar parityBefore = before.isEmpty() ? QLatin1Char('E') : before.at(0);
    try {
        com.SetParity(QLatin1Char(p.WakeupParity));
        QByteArray bytes = p.WakeupStr;
        com.Listen(bytes, t);
    } catch (...) {
        // The parity is put back on both ways out; otherwise the frames that follow would carry
        // the parity of the wake-up sequence.
        com.SetParity(parityBefore);
        throw;
    }
    com.SetParity(parityBefore);
}

// ---------------------------------------------------------------------------
// Readout

void TFormCommunication::SetDeviceReadout(uint8_t meterType, TDeviceReadout readout)
{
    // An empty function removes the entry, so an entry found by ReadoutMeter can be called without
    // a further test.
    if (readout)
        m_deviceReadouts[meterType] = std::move(readout);
    else
        m_deviceReadouts.erase(meterType);
}

// Begins the operation, resets the link if asked, reads through the registered readout or the
// general one, and then notes address and time. An exception on the way skips those last notes.
void TFormCommunication::ReadoutMeter(TMeter &meter, TSndNke sndNke, TReadLog log, int maxTelegrams,
                                      TClearFirst clearFirst)
{
    const TOperationScope operation(*this, meter, TRetries::On);
    uint8_t address = operation.Address();  // then the address the meter answered from

    CheckCancel();
    if (sndNke == TSndNke::Send) {
        m_protocol.SndNke(address);
        CheckCancel();
        // The SND_NKE to 253 has deselected the meter.
        if (meter.UseSecondaryAddress)
            m_protocol.Select(meter.SelectionAddress());
    }
    CheckCancel();
    // Cleared only once selection and SND_NKE have gone through, so a meter that fails before this
    // point keeps its earlier records.
    if (clearFirst == TClearFirst::Clear)
        meter.Readout.clear();

    const auto device = m_deviceReadouts.find(meter.MeterType);
    // A registered readout takes the place of the general one completely, for type 21 as well. The
    // write-back of header and structure below is then not done, so the function has to look after
    // them itself.
    if (device != m_deviceReadouts.end()) {
        device->second(*this, meter, address, log, maxTelegrams);
    } else {
        TReadState state;
        // The state starts from what is known of the meter, and keep carries back what the
        // telegrams changed.
        state.Address = address;
        state.Header = meter.SecondaryAddress;
        state.FixedStructure = meter.FixedStructure;
        state.Mode2 = meter.Mode2;
        // The identification and structure of the last telegram decoded stay
        // with the meter even when a later telegram fails.
        auto keep = [&] {
            meter.SecondaryAddress = state.Header;
            meter.FixedStructure = state.FixedStructure;
            meter.Mode2 = state.Mode2;
        };
        try {
            if (meter.MeterType == kKestrelDuplexType) {
                // The preparatory commands must be acknowledged before the readout, since they
                // select the list and the protocol it is answered in.
                ReadKestrelDuplex(meter, address);
                m_protocol.ReadMeter(state, meter.Readout, -1, TReadLog::Logged, TFcb::Clear);
            } else {
                m_protocol.ReadMeterPrimary(state, meter.Readout, maxTelegrams, log, TFcb::Clear);
            }
        } catch (...) {
            keep();
            throw;
        }
        keep();
        address = state.Address;
    }

    // LastAddress takes the address of the answer in either case; Address follows only with the
    // option. A meter asked at 254 that answers as 5 gets LastAddress 5, but keeps 254 as its
    // Address when the option is off.
    meter.LastAddress = address;
    if (TOptions(m_store).UpdateAddress())
        meter.Address = address;
    // Reached only after a successful readout; a failed one leaves the earlier time in place.
    meter.LastReadTime = DateTimeToSerial(QDateTime::currentDateTime());
}

void TFormCommunication::ReadKestrelDuplex(TMeter &, uint8_t &address)
{
    TSerialCommunicator &com = *m_communicator;
    // The count found on entry is kept and handed to TRestore, so the steps' own count is not
    // meant to outlast this method.
    const int retriesBefore = m_protocol.RetryCount;
    m_protocol.RetryCount = 3;
    TRestore<int> restore(m_protocol.RetryCount, retriesBefore);
    for (const TKestrelStep &step : kKestrelSteps) {
        m_protocol.Request = BuildSndUD(address, mbus::CI_DATA_SEND, QByteArray(step.Data, step.Length));
        // Worked out for each step, because the two requests differ in length: 36 and 4 data
        // bytes.
        com.TotalTimeout = com.ReplyTime(int(m_protocol.Request.size()), 1);
        m_protocol.ExecuteWithRetries(un_communication::tr(step.Label), &TMbusProtocol::AckExchange);
        CheckCancel();
    }
}

void CheckMeterType(TMeter &meter)
{
    // The type is judged from the meter's own readout, so this check comes after reading. An
    // unknown type accepts whatever was found.
    const uint8_t found = DetectTypeOf(meter);
    if (meter.MeterType == MeterTypeUnknown || found == meter.MeterType)
        return;
    // The records belong to another type, so they are dropped before the refusal and cannot be
    // evaluated as those of the chosen one.
    meter.Readout.clear();
    throw EQuillonActionException(
        QCoreApplication::translate("un_communication", "Meter type does not match (found %1).").arg(DisplayName(found)));
}

namespace {

constexpr int kAsciiMeterType = 17;

// Whether the known digits of a secondary address field match: an F digit
// of the chosen one is a wildcard.
bool IdMatches(uint32_t chosen, uint32_t answered)
{
    // Compares eight digits of four bits, lowest first. A chosen 1234FFFF matches 12345678, as the
    // four F digits are skipped; against 12350000 it fails at shift 16, where 4 meets 5. An F in
    // the answer is no wildcard.
    for (int shift = 0; shift < 32; shift += 4) {
        const uint32_t digit = (chosen >> shift) & 0x0F;
        if (digit != 0x0F && digit != ((answered >> shift) & 0x0F))
            return false;
    }
    return true;
}

// Unknown parts are left out: an ID with all bits set, a manufacturer of 0xFFFF. With the type
// left out as well the text can be empty, a case IdentityMismatch handles.
QString Description(uint8_t type, const TTelegramHeader &h, bool withType)
{
    QStringList parts;
    if (withType)
        parts << DisplayName(type);
    // The ID holds one decimal digit in each four bits, so printing in base 16 shows it as it
    // reads: 0x00123456 gives 00123456.
    if (h.Id != 0xFFFFFFFFu)
        parts << un_communication::tr("ID %1").arg(h.Id, 8, 16, QLatin1Char('0')).toUpper();
    if (h.Manufacturer != 0xFFFF && !h.ManufacturerText.isEmpty())
        parts << h.ManufacturerText;
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QString MeterDescription(uint8_t type, const TTelegramHeader &identification)
{
    return Description(type, identification, true);
}

// Takes over what is needed to reach the meter and decode its telegrams, but neither records nor
// read time. A field that the line operations come to depend on must be added here, or the probe
// runs with its default.
TMeter LineCopy(const TMeter &meter)
{
    TMeter copy(meter.MeterType);
    copy.CommParams = meter.CommParams;
    copy.Address = meter.Address;
    copy.LastAddress = meter.LastAddress;
    copy.SecondaryAddress = meter.SecondaryAddress;
    copy.UseSecondaryAddress = meter.UseSecondaryAddress;
    copy.FixedStructure = meter.FixedStructure;
    copy.Mode2 = meter.Mode2;
    return copy;
}

// False for type 17 alone. VerifyChosenMeter then returns at once, and a command to such a meter
// goes ahead without an identity check.
bool HasMbusIdentification(int type) { return type != kAsciiMeterType; }

// An empty result means that the meter matches. Otherwise the result is the full message, ready
// for the exception.
QString IdentityMismatch(const TMeter &chosen, const TMeter &answered)
{
    const uint8_t found = DetectTypeOf(answered);
    const TTelegramHeader &want = chosen.SecondaryAddress;
    const TTelegramHeader &got = answered.SecondaryAddress;
    const bool typeDiffers = chosen.MeterType != MeterTypeUnknown && found != chosen.MeterType;
    // A chosen field with all bits set is unknown and matches anything: 0xFFFF for the
    // manufacturer, 0xFF for version and medium. One differing known field is enough for a
    // mismatch.
    const bool idDiffers = !IdMatches(want.Id, got.Id) || (want.Manufacturer != 0xFFFF && want.Manufacturer != got.Manufacturer)
                           || (want.Version != 0xFF && want.Version != got.Version)
                           || (want.Medium != 0xFF && want.Medium != got.Medium);
    if (!typeDiffers && !idDiffers)
        return {};
    const QString where = chosen.UseSecondaryAddress
                              ? un_communication::tr("secondary address %1").arg(FormatSecondaryAddress(want))
                              : un_communication::tr("address %1").arg(chosen.Address);
    QString expected = Description(chosen.MeterType, want, chosen.MeterType != MeterTypeUnknown);
    if (expected.isEmpty())
        expected = FormatSecondaryAddress(want);
    // The three texts go in with one arg call, so a percent sign inside one of them is not taken
    // for the place of the next.
    return un_communication::tr("The meter at %1 is not the one chosen: %2 was expected, %3 answered. Nothing more is "
                                "sent to it.")
        .arg(where, expected, Description(found, got, true));
}

// Throws before the first assignment, so a mismatch leaves the chosen meter as it was.
void CheckAndBindIdentity(TMeter &chosen, const TMeter &answered)
{
    const QString mismatch = IdentityMismatch(chosen, answered);
    if (!mismatch.isEmpty())
        throw EQuillonActionException(mismatch);
    if (chosen.MeterType == MeterTypeUnknown)
        chosen.MeterType = DetectTypeOf(answered);
    // Wildcards in the chosen identification give way to the values answered, so a later check
    // compares against this very meter.
    chosen.SecondaryAddress = answered.SecondaryAddress;
    chosen.FixedStructure = answered.FixedStructure;
    chosen.Mode2 = answered.Mode2;
}

void TFormCommunication::VerifyChosenMeter(TMeter &meter)
{
    if (!HasMbusIdentification(meter.MeterType))
        return;
    Log(un_communication::tr("Checking the identity of the meter..."));
    // The readout runs on a copy: the meter's own records stay as they were.
    TMeter probe = LineCopy(meter);
    try {
        ReadoutMeter(probe, SndNkeOf(meter), TReadLog::Silent, -1, TClearFirst::Clear);
    } catch (const EComException &e) {
        // The line's text says that time ran out; this says where and at
        // which step, so that a silent address is not taken for a fault of
        // the command.
        if (!e.IsTimeout)
            throw;
        const QString where = meter.UseSecondaryAddress
                                  ? un_communication::tr("secondary address %1").arg(FormatSecondaryAddress(meter.SecondaryAddress))
                                  : un_communication::tr("primary address %1").arg(meter.Address);
        // The new exception keeps the Timeout kind, so a caller can still tell a silent meter from
        // other line failures.
        throw EComException(un_communication::tr("No answer to the identity check of the meter at %1 (the readout "
                                                 "before the command):")
                                    .arg(where) +
                                QLatin1Char(' ') + e.Message(),
                            EComException::TKind::Timeout);
    }
    // Only the identification, the structure and a type not known before pass to the meter;
    // address and read time set by the readout stay with the probe.
    CheckAndBindIdentity(meter, probe);
}

// ---------------------------------------------------------------------------
// Bus scan

TScanOptions TFormCommunication::StoredScanOptions() const
{
    const TOptions o(m_store);
    TScanOptions s;
    s.WildCard = o.WildCard();
    s.BaudRates = ScanBaudRateValues(o.ScanBaudRates());
    s.RetryCount = o.RetryCount();
    s.RangeFrom = o.RangeFrom();
    s.RangeTo = o.RangeTo();
    // Equal ends are valid and name a single address. For 200 to 10 both ends are replaced, since
    // it is not known which of them is wrong.
    if (s.RangeFrom > s.RangeTo) {
        // A reversed range would scan nothing without a word.
        const TOptionKeyRow &from = OptionKeyRow(TOptionKey::RangeFrom);
        const TOptionKeyRow &to = OptionKeyRow(TOptionKey::RangeTo);
        m_store.WarnOnce(QString::fromLatin1(from.Section), QString::fromLatin1(from.Name),
                         un_communication::tr("The stored address range %1 to %2 is reversed; the default range %3 to %4 is used.")
                             .arg(s.RangeFrom)
                             .arg(s.RangeTo)
                             .arg(from.IntDefault)
                             .arg(to.IntDefault));
        s.RangeFrom = from.IntDefault;
        s.RangeTo = to.IntDefault;
    }
    s.Broadcast = o.Broadcast();
    return s;
}

void TFormCommunication::ScanMeters(TScannedMeters &list) { ScanMeters(list, StoredScanOptions()); }

void TFormCommunication::ScanMeters(TScannedMeters &list, const TScanOptions &options)
{
    const TPortAddress port = ConfiguredPort();
    if (m_scanView)
        m_scanView->ShowScan(port.Kind == TPortKind::ComNumber ? un_communication::tr("Scanning COM%1...").arg(port.Number)
                                                               : un_communication::tr("Scanning %1...").arg(port.Device));
    // The destructor hides the view on each way out, also when the scan throws; without a view it
    // does nothing.
    struct THide {
        TScanProgressView *view;
        ~THide()
        {
            if (view)
                view->HideScan();
        }
    } hide{m_scanView};
    m_cancelled = false;
    Log(un_communication::tr("Searching for meters..."));
    if (options.WildCard)
        ScanSecondaryAddresses(list, options);
    else
        ScanPrimaryAddresses(list, options);
}

// The callbacks hold references to this object and to the list, so the context must not outlive
// the scan. They ask for the baud rate when called, which lets one context serve all the rates.
TScanContext TFormCommunication::MakeScanContext(TScannedMeters &list)
{
    TScanContext context;
    context.IsKnownMeter = [this, &list](uint32_t id) { return list.IsKnownMeter(id, CurrentBaudRate()); };
    context.MeterFound = [this, &list](const TReadState &answer, const TCounterList &records, TFoundBy foundBy) {
        list.MeterFound(answer, records, foundBy, CurrentBaudRate());
    };
    context.CollisionFound = [&list](uint8_t address) { list.AddCollision(address); };
    context.MeterUnread = [this, &list](const TUnreadMeter &meter) {
        // The report is const, so the rate is added to a copy.
        TUnreadMeter unread = meter;
        unread.Baud = CurrentBaudRate();
        list.AddUnread(unread);
    };
    return context;
}

namespace {

// Sets the protocol's scan progress for the scope of a scan.
class TScanHooks {
public:
    explicit TScanHooks(TFormCommunication &form) : m_form(form)
    {
        form.Protocol().OnScanProgress = [&form](const QString &address, int attempt) {
            form.ShowScanProgress(address, attempt);
        };
    }
    ~TScanHooks() { m_form.Protocol().OnScanProgress = nullptr; }
    // A copy would clear the callback in its destructor while the scan is still running.
    TScanHooks(const TScanHooks &) = delete;
    TScanHooks &operator=(const TScanHooks &) = delete;

private:
    TFormCommunication &m_form;
};

}  // namespace

// Runs the given pass once per baud rate, in the order of the list; an empty list ends without a
// pass.
void TFormCommunication::ScanOverBaudRates(TScannedMeters &list, const TScanOptions &options,
                                           const std::function<void(TScanContext &context)> &pass)
{
    EnsurePortOpen();
    ApplyTimingOptions();
    m_cancelled = false;
    TScanHooks hooks(*this);
    TScanContext context = MakeScanContext(list);
    for (int rate : options.BaudRates) {
        // A cancel seen between two rates ends the loop without an error, while an exception from
        // within a pass goes on to the caller.
        if (IsCancelRequested())
            break;
        SetBaudRate(rate);
        pass(context);
    }
}

void TFormCommunication::ScanPrimaryAddresses(TScannedMeters &list, const TScanOptions &options)
{
    try {
        ScanOverBaudRates(list, options, [this, &options](TScanContext &context) {
            m_protocol.ScanPrimary(options.RangeFrom, options.RangeTo, options.RetryCount, options.Broadcast, context);
        });
    } catch (const EComException &e) {
        // Already in the log, written where the line raised it. A cancel the
        // user asked for is no failure to show: the scan just ends.
        if (!IsCancelRequested())
            m_interaction.ShowError(e.Message());
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        // Written to the log here, since errors other than those of the line have not been logged
        // where they arose.
        Log(text);
        m_interaction.ShowError(text);
    }
}

// A line failure ends this scan without a message box, unlike the primary scan. Meters found
// before it stay in the list, because the callbacks add them as they answer.
void TFormCommunication::ScanSecondaryAddresses(TScannedMeters &list, const TScanOptions &options)
{
    try {
        ScanOverBaudRates(list, options, [this, &options](TScanContext &context) {
            m_protocol.ScanSecondary(options.RetryCount, context);
        });
    } catch (const EComException &) {
        // A cancel or a line failure, already in the log: the scan just ends.
        // A probe selects the meters it matches, so none may stay selected.
        if (IsCancelRequested()) {
            m_cleaningUp = true;
            m_protocol.Deselect();
            m_cleaningUp = false;
        }
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        Log(text);
        m_interaction.ShowError(text);
    }
}
