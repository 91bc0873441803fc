/*
 * Runs a "set" command on a meter, chosen by its number in a table that maps numbers to flow
 * methods. Run refuses what the meter type alone rules out, verifies that the chosen meter
 * answers, then lets the flow ask its dialog, check the answer and hand the change to Write. Write
 * sends it, reads it back where the flow supplies a way to, and sorts the result into shown, not
 * shown or unconfirmed. The flow object holds the state of a single run (outcome, old and new
 * value, whether anything was sent), and RecordInJournal turns that state into one journal entry
 * whether the flow returned or threw. Order matters throughout: a flow announces its values with
 * Change before it validates them, and sends nothing before Run's verification has passed.
 */
#include "commands/un_command_flows.h"
#include "commands/un_flow.h"
#include "commands/un_flow_journal.h"

#include "commands/un_set_commands.h"
#include "devices/fw2/un_fw2.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"
#include "mbus/un_mbusp.h"
#include "mbus/un_mbustypes.h"
#include "operations/un_communication.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <cmath>

namespace {

// Values as the journal keeps them.
QString HexId(uint32_t id)
{
    // Pads to eight digits, so 0x1234 is kept as "00001234" and IDs of different size stay
    // comparable in the journal.
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
}

QString IsoMinutes(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

QString OnOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_command_flows {
    Q_DECLARE_TR_FUNCTIONS(un_command_flows)
};

using setcmd::TTypeGroup;

// Offered in the ID dialog when the meter has no known ID, since the marker below would be a
// useless preset.
constexpr uint32_t kIdPreset = 0x12345678;
// Marks a secondary address without a known ID; SetId and RecordInJournal test for it before they
// use the ID.
constexpr uint32_t kNoId = 0xFFFFFFFFu;
// Bit of the FW2 system flags that marks a hydraulic system with external circulation.
constexpr uint8_t kHydraulicSystemFlag = 0x04;

// A meter's date types carry two digits of the year, and a year field of 0
// reads as the current year: 2001 to 2099.
void CheckMeterDate(const QDate &date)
{
    if (!date.isValid() || date.year() < 2001 || date.year() > 2099)
        throw EQuillonActionException(un_command_flows::tr("A meter's date holds the years 2001 to 2099 only: %1 cannot be "
                                                           "written.")
                                          .arg(date.toString(Qt::ISODate)));
}
[[noreturn]] void UseDeviceConfiguration()
{
    throw EQuillonActionException(un_command_flows::tr("Command is not supported for this firmware version.") + QLatin1Char(' ')
                                  + un_command_flows::tr("Please use the following command :") + QLatin1Char(' ')
                                  + CommandCaption(CommandNo::MeterConfiguration));
}

// Readouts of a read-back, and the pauses before them.
constexpr int kReadBackAttempts = 3;
// Indexed by the attempt number, so the first readout starts at once, the second after one second
// and the third after three more.
constexpr std::array<int, 3> kReadBackPauseMs = {0, 1000, 3000};

// How long a meter's clock may differ from the time written to it, once the
// time since the write is counted (its clock may tick between them).
constexpr qint64 kClockToleranceSecs = 120;

// The number of a command's current value in a readout (a date as its day
// number); nothing when the readout holds no such value.
std::optional<double> CommandValueNumber(const TMeter &read, int command)
{
    // A record that carries an error text is treated like a missing one, so a faulty reading never
    // counts as proof for or against a change.
    const TCounterResult *r = read.CommandValueRecord(command);
    double value = 0;
    if (!r || !r->ErrorText.isEmpty() || !TextToFloat(r->ValueText, value))
        return std::nullopt;
    return value;
}

// The averaging duration of a readout in minutes, whatever time unit its
// record uses (VIF 70h to 73h: seconds, minutes, hours, days).
std::optional<double> AveragingMinutes(const TMeter &read)
{
    // r may be null here. It is used only after value has been tested, because CommandValueNumber
    // looks up the same record and gives nothing when there is none.
    const TCounterResult *r = read.CommandValueRecord(7);
    const std::optional<double> value = CommandValueNumber(read, 7);
    if (!value || r->VIB.isEmpty() || (uint8_t(r->VIB.at(0)) & 0x7C) != 0x70)
        return std::nullopt;
    // Indexed by the low two bits of the VIF. A record of 900 with VIF 70h gives 900 / 60 = 15
    // minutes, and 1 with 73h gives 1440. The mask 0x7C above ignores the extension bit, so F0h is
    // read like 70h.
    static constexpr double kMinutesPerUnit[4] = {1.0 / 60, 1, 60, 1440};
    return *value * kMinutesPerUnit[uint8_t(r->VIB.at(0)) & 0x03];
}

}  // namespace

namespace flows {

// Must go on throwing: callers such as Run and Fw2Dialogs use the pointer they have just tested
// directly after this call, with no return of their own.
void NotForType() { throw EQuillonActionException(un_command_flows::tr("Command is not supported for this meter type.")); }
void NotForFirmware()
{
    throw EQuillonActionException(un_command_flows::tr("Command is not supported for this firmware version."));
}

namespace {

// clang-format off
constexpr TFlowRow kFlowTable[] = {
    {1, &TFlow::SetAddress},
    {3, &TFlow::SetId},
    {4, &TFlow::SetLocation},
    {6, &TFlow::SetDateTime},
    {7, &TFlow::SetAveraging},
    {8, &TFlow::ResetMinMax},
    {9, &TFlow::ClearErrors},
    {10, &TFlow::SetLcd},
    {11, &TFlow::SetTariff},
    {12, &TFlow::SetStorageDate},
    {14, &TFlow::SetBusCredit},
    {15, &TFlow::SelectReadoutTelegrams},
    {16, &TFlow::SetCollisionDetection},
    {17, &TFlow::SetPassword},
    {18, &TFlow::SetCooling},
    {19, &TFlow::SetPulseInputs},
    {20, &TFlow::SetPulseOutput},
    {29, &TFlow::ChooseBatteryType},
    {33, &TFlow::SetCorrectionFactor},
    {34, &TFlow::SetSimulatedTemperatures},
    {35, &TFlow::SetFlowThreshold},
    {41, &TFlow::SetBaud300},
    {42, &TFlow::SetBaud2400},
};
// clang-format on

constexpr bool FlowNumbersAscending()
{
    // The comparison is strict, so a number entered twice fails the build as well as one out of
    // order. FindFlow would otherwise silently run the first of two rows.
    for (std::size_t i = 1; i < std::size(kFlowTable); ++i)
        if (kFlowTable[i - 1].Number >= kFlowTable[i].Number)
            return false;
    return true;
}
static_assert(FlowNumbersAscending());

// Gives null for a number without a flow; Run turns that into the "not supported" refusal.
const TFlowRow *FindFlow(int number)
{
    for (const TFlowRow &row : kFlowTable)
        if (row.Number == number)
            return &row;
    return nullptr;
}

}  // namespace

std::span<const TFlowRow> FlowTable() { return kFlowTable; }

// The setter object is told to leave the success line to this class, because Write can only claim
// success once the read-back has been judged. The group is worked out once here from the meter
// type and steers the branches of the flows.
TFlow::TFlow(TCommandFlowContext &c, TMeter &meter)
    : c(c), m(meter), set(c.Form, TSuccessLine::LeftToCaller), group(setcmd::GroupOf(meter.MeterType))
{
}

// Passes on two callbacks, one that asks the user whether to read first and one that does the
// reading, so that the presets the flow takes from the meter's values can be current.
void TFlow::CheckReading()
{
    CheckReadingRecommended(m, [this] { return c.AskReading(m); }, [this] { c.ReadFirst(m); });
}

// Refreshes the firmware details held in m. Flows read Fw2Variant, Fw2ConfigValid and Fw2Config
// only after this call or IdentifyAndCheck.
void TFlow::Identify()
{
    TFw2Protocol(c.Form).IdentifyFw2(m, SndNkeOf(m));
}

// As Identify, but also hands over a callback that reports the compatibility value 255 to the
// caller's window if the protocol invokes it.
void TFlow::IdentifyAndCheck()
{
    TFw2Protocol(c.Form).IdentifyOutOfCompatibility(m, [this] { c.Report(ReportCode::Compatibility, QStringLiteral("255")); });
}

// Shows the closing message box. Flows may call it unconditionally after Write, because an outcome
// other than Done is filtered out first.
void TFlow::Confirm(TConfirm confirm)
{
    // A change that is not confirmed has said so already.
    if (outcome != TFlowOutcome::Done)
        return;
    switch (confirm) {
    case TConfirm::ReadAgain:
        c.Form.Interaction().ShowInformation(
            un_command_flows::tr("Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that "
               "required changes were made please read the meter again."));
        break;
    case TConfirm::Display:
        c.Form.Interaction().ShowInformation(
            un_command_flows::tr("Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that "
               "required changes were made please check the display of the meter."));
        break;
    case TConfirm::Done:
        c.Form.Interaction().ShowInformation(un_command_flows::tr("Command executed successfully."));
        break;
    case TConfirm::None:
        break;
    }
}

// Keeps the text as well as logging it: the last message logged becomes the journal entry's
// message when the flow ends without an exception.
void TFlow::Log(const QString &text)
{
    m_lastMessage = text;
    c.Form.Communicator().Log(text, TLogColour::WindowText);
}

// Overwrites the last message, so where the acknowledge was missing but the read-back shows the
// value, the journal carries the success line and not the remark logged before it.
void TFlow::LogSuccess()
{
    m_lastMessage = un_command_flows::tr("Command executed successfully.");
    c.Form.Communicator().Log(m_lastMessage, TLogColour::Success);
}

// Ends a change whose result is open. It does not throw, so the flow goes on after Write and can
// put m back to the state it last knew to be true.
void TFlow::Unconfirmed(const QString &text)
{
    outcome = TFlowOutcome::Unconfirmed;
    Log(text);
    c.Form.Interaction().ShowWarning(text);
}

TFw2SettingsDialogs &TFlow::Fw2Dialogs()
{
    if (!c.Fw2Dialogs)
        NotForType();
    return *c.Fw2Dialogs;
}

// The index is capped at the last entry, so raising the number of attempts alone repeats the
// longest pause instead of reading past the array.
void TFlow::WaitBeforeReadBack(int attempt)
{
    if (attempt > 0)
        c.Form.Communicator().Delay(kReadBackPauseMs[std::min<size_t>(size_t(attempt), kReadBackPauseMs.size() - 1)]);
}

// Holds the refusals that need only the meter's type, group and addressing. Run calls it before
// the meter is contacted, so an unsuitable meter costs no traffic and no dialog. A new flow with
// type limits needs its case here; numbers without one pass through to their flow.
void TFlow::RefuseBeforeTraffic(int number)
{
    const int type = m.MeterType;
    const bool fw2OrModule = group == TTypeGroup::SecondGeneration || group == TTypeGroup::Module;
    switch (number) {
    case 1:
    case 3:
    case 8:
    case 14:
        CheckAddressing(m);
        break;
    case 6:
        CheckAddressing(m);
        // Builds the data for the current time only to see whether this type has an encoding at
        // all; an empty result means it has none. Nothing is sent. The averaging case does the
        // same with 15 minutes.
        if (setcmd::DateTimeData(type, QDateTime::currentDateTime(), 0).isEmpty())
            NotForType();
        break;
    case 7:
        if (group != TTypeGroup::Module && setcmd::AveragingData(type, 15).isEmpty())
            NotForType();
        break;
    case 9:
        if (!fw2OrModule)
            NotForType();
        break;
    case 12:
        CheckAddressing(m);
        if (type == 16 || type == 19)
            UseDeviceConfiguration();
        break;
    case 15:
        if (!fw2OrModule)
            NotForType();
        if (type == 16 || type == 19)
            UseDeviceConfiguration();
        break;
    case 17:
        if (!fw2OrModule)
            NotForType();
        break;
    case 16:
        if (group != TTypeGroup::SecondGeneration)
            NotForType();
        break;
    case 29:
        if (type != 2)
            NotForType();
        break;
    case 10:
    case 11:
        if (group != TTypeGroup::FirstGeneration && group != TTypeGroup::SecondGeneration)
            NotForType();
        break;
    case 18:
    case 19:
    case 20:
    case 33:
        if (group != TTypeGroup::SecondGeneration)
            NotForType();
        break;
    case 34:
    case 35:
        if (type != 5)
            NotForType();
        break;
    default:
        break;
    }
    // Modules and type 24 are let through although the data lookup is not asked about them; for
    // the other types an empty result is a refusal. Type 20 has the same exemption for the bus
    // credit below.
    if (number == 8 && group != TTypeGroup::Module && type != 24 && setcmd::ResetMinMaxData(type).isEmpty())
        NotForType();
    if (number == 14 && type != 20 && setcmd::BusCreditData(type, true).isEmpty())
        NotForType();
}

// Runs one command from selection to journal entry and returns the outcome, or rethrows what
// stopped it. A refusal raised before the try block leaves no journal entry; one raised inside it
// does.
TFlowOutcome TFlow::Run(int number)
{
    CheckSelection(&m);
    const TFlowRow *row = FindFlow(number);
    if (!row)
        NotForType();
    RefuseBeforeTraffic(number);
    // Copied before verification and the flow can alter m, so that the journal can name the
    // address the meter had at the start.
    const TMeter before = m;
    try {
        // The meter that answers must be the one chosen before anything is
        // written to it; a template of the supported list is bound to it here.
        c.Form.VerifyChosenMeter(m);
        (this->*row->Run)();
    } catch (const EQuillonException &e) {
        // Nothing sent and no line failure: a check refused the change.
        const bool lineFailure = dynamic_cast<const EComException *>(&e) || dynamic_cast<const EMBusException *>(&e);
        // A cancel counts as Cancelled only while nothing has been sent. Once m_sent is set the
        // meter may have changed, so the same cancel is journalled as a failure together with its
        // message.
        if (!m_sent && c.Form.IsCancelRequested())
            outcome = TFlowOutcome::Cancelled;
        // The last argument separates Refused from Failed: an address of 251 turned down by a
        // check is Refused, while a timeout during verification is Failed although nothing was
        // written yet.
        RecordInJournal(number, before, outcome == TFlowOutcome::Cancelled ? QString() : e.Message(),
                        !m_sent && !lineFailure);
        // The journal entry is a side effect only; the caller still receives the original
        // exception and has to show it.
        throw;
    }
    RecordInJournal(number, before, {}, false);
    return outcome;
}

// Remembers both values for the journal. Flows call it before they validate the entry, so that a
// refused value is recorded too: an attempt to set address 251 leaves an entry with 251 as its new
// value.
void TFlow::Change(const QString &oldValue, const QString &newValue)
{
    m_oldValue = oldValue;
    m_newValue = newValue;
}

// Writes the journal entry from the state the flow left behind. Without a journal, or when the
// flow ended with no change and no failure, nothing is written. An empty failure text means the
// flow either finished or was cancelled before sending.
void TFlow::RecordInJournal(int number, const TMeter &before, const QString &failure, bool refused)
{
    if (!c.Journal || (failure.isEmpty() && m_noChange))
        return;
    TJournalEntry entry;
    entry.Command = number;
    entry.Caption = CommandCaption(number);
    entry.AddressBefore = before.Address;
    entry.OldValue = m_oldValue;
    entry.NewValue = m_newValue;
    if (!failure.isEmpty()) {
        entry.Outcome = refused ? TJournalOutcome::Refused : TJournalOutcome::Failed;
        entry.Message = failure;
    } else if (outcome == TFlowOutcome::Cancelled) {
        entry.Outcome = TJournalOutcome::Cancelled;
        entry.Message = un_command_flows::tr("Cancelled before anything was sent.");
    } else {
        // Confirmed needs a read-back that showed the value. An unconfirmed change is also filed
        // as Acknowledged, and it is then the message that tells the two apart.
        entry.Outcome = m_readBackShows ? TJournalOutcome::Confirmed : TJournalOutcome::Acknowledged;
        entry.Message = m_lastMessage;
    }
    // The identity the meter had when the change began (its address may
    // have moved since).
    TMeter identity = m;
    // Falls back to the header held at the start when m has no ID, so that the entry can still be
    // tied to a meter.
    if (identity.SecondaryAddress.Id == kNoId)
        identity.SecondaryAddress = before.SecondaryAddress;
    // A non-empty answer is the reason the entry could not be kept. It is shown as a warning and
    // not thrown, since the change to the meter has been dealt with by now.
    const QString refusedByJournal = c.Journal->Record(entry, identity);
    if (!refusedByJournal.isEmpty()) {
        c.Form.Communicator().Log(refusedByJournal, TLogColour::WindowText);
        c.Form.Interaction().ShowWarning(refusedByJournal);
    }
}

void TFlow::ResetMinMax()
{
    // Only type 2 is identified first; other types go straight to the write.
    if (m.MeterType == 2)
        IdentifyAndCheck();
    Write([&] { set.ResetMinMax(m); });
    Confirm(TConfirm::ReadAgain);
}

// Without a read-back function, success rests on the acknowledge. No closing message box is shown;
// the log line is the only sign of success.
void TFlow::ClearErrors()
{
    if (m.MeterType == 2)
        IdentifyAndCheck();
    Write([&] { set.ClearErrors(m); });
}

void TFlow::SetCollisionDetection()
{
    // For type 2 the command depends on the firmware: only variant 1 passes, and that is known
    // only after the identification.
    if (m.MeterType == 2) {
        Identify();
        if (m.Fw2Variant != 1)
            NotForFirmware();
    }
    const std::optional<bool> enabled = c.Dialogs.AskCollisionDetection(true);
    if (!enabled)
        return Cancel();
    Change({}, OnOff(*enabled));
    // Collision detection travels through the telegram selection command, with 0x80 for on and
    // 0x40 for off in place of a telegram code.
    Write([&] { set.SelectTelegrams(m, *enabled ? 0x80 : 0x40); });
}

void TFlow::ChooseBatteryType()
{
    // The battery command is open to variant 1 only, so the variant is read before the user is
    // asked. The old value stays empty in the journal because none is read from the meter.
    Identify();
    if (m.Fw2Variant != 1)
        NotForFirmware();
    const std::optional<int> battery = c.Dialogs.AskBatteryType(0);
    if (!battery)
        return Cancel();
    Change({}, *battery == 0 ? QStringLiteral("small (AA)") : QStringLiteral("large (C)"));
    Write([&] { set.SetBatteryType(m, *battery); });
    Confirm(TConfirm::Done);
}

void TFlow::SetSimulatedTemperatures()
{
    const auto answer = c.Dialogs.AskSimulatedTemperatures(TSimulatedTemperaturesAnswer{});
    if (!answer)
        return Cancel();
    // Only the temperatures are recorded; the password from the same answer goes to the write and
    // stays out of the journal.
    Change({}, QStringLiteral("return %1 °C, difference %2 K").arg(answer->ReturnTemperature).arg(answer->Difference));
    Write([&] { set.SetSimulatedTemperatures(m, answer->Password, answer->ReturnTemperature, answer->Difference); });
    Confirm(TConfirm::ReadAgain);
}

// Sends a change and decides what may be claimed about it. A read-back that shows the value wins
// even over a missing acknowledge; one that shows another value throws. If the read-back fails,
// the change is unconfirmed. Where there is nothing to read back, the acknowledge decides, unless
// the caller passes a text in unconfirmed or the acknowledge may be a late one. Both functions run
// before this returns, so they may capture the caller's locals by reference.
void TFlow::Write(const std::function<void()> &write, const std::function<TReadBack()> &readBack,
                  const QString &unconfirmed)
{
    // A line failure of the write (no acknowledge, a damaged one) leaves
    // open whether the meter took it: only a read-back can tell.
    auto lineFailure = [this](const QString &text, QString &into) {
        // The bare throw passes on the exception being handled, so this lambda may only be called
        // from inside a catch block. With a cancel requested, the line failure ends the flow
        // instead of being noted.
        if (c.Form.IsCancelRequested())
            throw;
        into = text;
    };
    QString writeFailure;
    // Set before the call and not after it: if the write throws halfway, the meter may already
    // have taken the data, and the journal must not call that refused or cancelled.
    m_sent = true;
    try {
        write();
    } catch (const EComException &e) {
        lineFailure(e.Message(), writeFailure);
    } catch (const EMBusException &e) {
        lineFailure(e.Message(), writeFailure);
    }
    // The cancel check stands between write and read-back, so a cancelled run does not start the
    // readouts with their pauses.
    c.Form.CheckCancel();

    // This start value also serves flows without a read-back function: they take the path below
    // that relies on the acknowledge.
    TReadBack found = TReadBack::NotReadable;
    QString readFailure;
    if (readBack) {
        try {
            found = readBack();
        } catch (const EComException &e) {
            lineFailure(e.Message(), readFailure);
            found = TReadBack::Unknown;
        } catch (const EMBusException &e) {
            lineFailure(e.Message(), readFailure);
            found = TReadBack::Unknown;
        } catch (const EQuillonProtocolException &e) {
            // A memory image of the wrong length: the value could not be read.
            lineFailure(e.Message(), readFailure);
            found = TReadBack::Unknown;
        }
    }
    switch (found) {
    case TReadBack::Shows:
        m_readBackShows = true;
        if (!writeFailure.isEmpty())
            Log(un_command_flows::tr("The acknowledge did not come, but the meter shows the new value."));
        LogSuccess();
        return;
    case TReadBack::DoesNotShow:
        // Thrown, so the flow's lines after Write are skipped and Run files the change as Failed.
        // A line failure of the write is added in brackets as the likely cause.
        throw EQuillonActionException(
            un_command_flows::tr("The meter does not show the new value: it did not take the change.")
            + (writeFailure.isEmpty() ? QString() : QStringLiteral(" (") + writeFailure + QLatin1Char(')')));
    // The text says first what is known of the write, its acknowledge or its failure, and ends
    // with the reason the read-back failed if there is one.
    case TReadBack::Unknown:
        Unconfirmed((writeFailure.isEmpty() ? un_command_flows::tr("The meter acknowledged the change.")
                                            : writeFailure)
                    + QLatin1Char(' ')
                    + un_command_flows::tr("It could not be read back afterwards, so the change is not confirmed. "
                                           "Please read the meter.")
                    + (readFailure.isEmpty() ? QString() : QStringLiteral(" (") + readFailure + QLatin1Char(')')));
        return;
    case TReadBack::NotReadable:
        break;
    }
    // From here on no value was seen, so each remaining doubt is tested in turn, and success is
    // logged only if none applies.
    if (!writeFailure.isEmpty()) {
        Unconfirmed(writeFailure + QLatin1Char(' ')
                    + un_command_flows::tr("Whether the meter took the change cannot be read back: it is not "
                                           "confirmed."));
        return;
    }
    if (!unconfirmed.isEmpty()) {
        Unconfirmed(unconfirmed);
        return;
    }
    // An acknowledge that may belong to an earlier request proves nothing about this one, so it is
    // not reported as success.
    if (set.AckMayBeLate()) {
        Unconfirmed(TMbusProtocol::AckMayBeLateText());
        return;
    }
    LogSuccess();
}

// Takes the probe by value and returns the filled copy, so a readout never alters the flow's own
// meter. A line failure gives nothing, which lets the caller try again; with a cancel requested it
// is passed on, and other exceptions leave untouched.
std::optional<TMeter> TFlow::ReadAt(TMeter probe, int maxTelegrams)
{
    try {
        c.Form.ReadoutMeter(probe, TSndNke::Skip, TReadLog::Silent, maxTelegrams, TClearFirst::Clear);
        return probe;
    } catch (const EComException &) {
        if (c.Form.IsCancelRequested())
            throw;
    } catch (const EMBusException &) {
        if (c.Form.IsCancelRequested())
            throw;
    }
    return std::nullopt;
}

// Checks a change that alters how the meter is reached: address, ID or baud rate. Each attempt
// looks at the new place first and then at the old one. The expected ID at the new place proves
// the move, and the old ID at the old place disproves it. Any other ID belongs to neither case and
// gives Unknown at once, since a further attempt could not tell whose answer it is. One telegram
// is enough because only the ID is compared.
TReadBack TFlow::ReadBackMove(const TMeter &after, uint32_t idAfter, const TMeter &before, uint32_t idBefore)
{
    Log(un_command_flows::tr("Reading the meter back..."));
    for (int attempt = 0; attempt < kReadBackAttempts; ++attempt) {
        WaitBeforeReadBack(attempt);
        if (const auto read = ReadAt(after, 1)) {
            if (read->SecondaryAddress.Id == idAfter)
                return TReadBack::Shows;
            return read->SecondaryAddress.Id == idBefore ? TReadBack::DoesNotShow : TReadBack::Unknown;
        }
        if (const auto read = ReadAt(before, 1))
            return read->SecondaryAddress.Id == idBefore ? TReadBack::DoesNotShow : TReadBack::Unknown;
    }
    return TReadBack::Unknown;
}

// Reads the meter in full and lets the caller judge the value. Only a failed readout is repeated:
// a readout without the value gives NotReadable and a differing value DoesNotShow, both at the
// first answer.
TReadBack TFlow::ReadBackValue(const std::function<std::optional<bool>(const TMeter &read)> &shows)
{
    Log(un_command_flows::tr("Reading the meter back..."));
    for (int attempt = 0; attempt < kReadBackAttempts; ++attempt) {
        WaitBeforeReadBack(attempt);
        const std::optional<TMeter> read = ReadAt(LineCopy(m), -1);
        if (!read)
            continue;
        const std::optional<bool> found = shows(*read);
        if (!found)
            return TReadBack::NotReadable;
        return *found ? TReadBack::Shows : TReadBack::DoesNotShow;
    }
    return TReadBack::Unknown;
}

// Reads the settings into a copy, so that m keeps its configuration whatever the meter answers.
// Line failures are left to Write, which turns them into Unknown.
TReadBack TFlow::ReadBackConfiguration(const std::function<bool(const TFw2Config &read)> &shows)
{
    Log(un_command_flows::tr("Reading the meter back..."));
    TMeter read = m;
    if (TFw2Protocol(c.Form).ReadCurrentSettings(read) != 0)
        return TReadBack::NotReadable;
    return shows(read.Fw2Config) ? TReadBack::Shows : TReadBack::DoesNotShow;
}

// Stops an address change that would put two meters on one address, where their answers would
// collide. It asks the caller's list first, as that costs no traffic, and then the line. The
// context's Force flag skips both.
void TFlow::RefuseAddressInUse(int address)
{
    if (c.Force)
        return;
    const QString held = c.AddressHolder ? c.AddressHolder(address) : QString();
    if (!held.isEmpty())
        throw EQuillonActionException(un_command_flows::tr("Address %1 is in use by %2.").arg(address).arg(held));
    // The line too: a meter the list does not hold may answer there.
    TMeter probe = LineCopy(m);
    // Everything that identifies the chosen meter is cleared and primary addressing is forced, so
    // that whatever meter sits at the address can answer. The copy keeps only the way to reach the
    // line.
    probe.MeterType = MeterTypeUnknown;
    probe.Address = uint8_t(address);
    probe.LastAddress = uint8_t(address);
    probe.UseSecondaryAddress = false;
    probe.SecondaryAddress = TTelegramHeader();
    Log(un_command_flows::tr("Checking that address %1 is free...").arg(address));
    QString answered;
    try {
        c.Form.ReadoutMeter(probe, TSndNke::Skip, TReadLog::Silent, 1, TClearFirst::Clear);
        answered = MeterDescription(DetectTypeOf(probe), probe.SecondaryAddress);
    } catch (const EComException &e) {
        // A timeout is the good case here: nobody answered, so the address counts as free. Any
        // other line error says nothing about the address and is passed on.
        if (c.Form.IsCancelRequested() || !e.IsTimeout)
            throw;
    } catch (const EMBusException &) {
        if (c.Form.IsCancelRequested())
            throw;
        // A damaged answer is still an answer, possibly from several meters at once, so the
        // address counts as taken.
        answered = un_command_flows::tr("a meter whose answer could not be read");
    }
    if (!answered.isEmpty())
        throw EQuillonActionException(un_command_flows::tr("Address %1 is in use by %2.").arg(address).arg(answered));
}

// Moves the meter to a new primary address and keeps m in step with where it can be reached. The
// ID does not change, so the read-back looks for the same ID at both addresses.
void TFlow::SetAddress()
{
    const std::optional<int> address = c.Dialogs.AskPrimaryAddress(m, m.Address);
    if (!address)
        return Cancel();
    if (*address == m.Address) {
        c.Form.Interaction().ShowInformation(un_command_flows::tr("You have not changed the address. No action will be taken."));
        return NoChange();
    }
    Change(QString::number(m.Address), QString::number(*address));
    // Comes before the casts to uint8_t: without it an entry of 256 would wrap to 0 and address
    // another meter. In M-Bus the values above 250 are reserved or have special uses.
    if (*address < 0 || *address > 250)
        throw EQuillonActionException(un_command_flows::tr("Invalid primary address %1.").arg(*address));
    RefuseAddressInUse(*address);
    // Taken before Write, because the setter works on m itself; the branch for an unconfirmed
    // change restores the address from this copy.
    const TMeter before = LineCopy(m);
    TMeter after = before;
    after.Address = uint8_t(*address);
    after.LastAddress = uint8_t(*address);
    // The new place is probed by primary address even if the meter was chosen by its secondary
    // one, since the primary address is what has to be proved.
    after.UseSecondaryAddress = false;
    const uint32_t id = m.SecondaryAddress.Id;
    Write([&] { set.SetPrimaryAddress(m, *address); }, [&] { return ReadBackMove(after, id, before, id); });
    // Where the meter is now, whatever the acknowledge said.
    if (outcome == TFlowOutcome::Done) {
        m.Address = uint8_t(*address);
        m.LastAddress = uint8_t(*address);
        c.Report(ReportCode::Address, QString::number(*address));
    } else {
        m.Address = before.Address;
        m.LastAddress = before.LastAddress;
    }
    Confirm(TConfirm::ReadAgain);
}

// Writes a new ID, which is held as eight hexadecimal digits that must all be decimal ones. The
// journal keeps it as those digits, the report as a plain number: 0x12345678 is journalled as
// "12345678" and reported as "305419896".
void TFlow::SetId()
{
    CheckReading();
    const uint32_t preset = m.SecondaryAddress.Id == kNoId ? kIdPreset : m.SecondaryAddress.Id;
    const std::optional<uint32_t> id =
        c.Dialogs.AskInteger(un_command_flows::tr("Set meter ID"), un_command_flows::tr("Meter ID"), TIntegerBase::Hexadecimal, preset);
    if (!id)
        return Cancel();
    Change(HexId(m.SecondaryAddress.Id), HexId(*id));
    // Walks the eight digits from the lowest up and refuses A to F. For 0x1234567A the first step
    // yields 10, and the entry is turned down before anything is sent.
    for (int shift = 0; shift < 32; shift += 4)
        if (((*id >> shift) & 0x0F) > 9)
            throw EQuillonActionException(un_command_flows::tr("Invalid entry") + QStringLiteral(" (")
                                          + QStringLiteral("%1").arg(*id, 8, 16, QLatin1Char('0')).toUpper()
                                          + QLatin1Char(')'));
    const TMeter before = LineCopy(m);
    TMeter after = before;
    // A meter reached by secondary address is selected by its ID, so the probe for the new place
    // must carry the new one.
    after.SecondaryAddress.Id = *id;
    const uint32_t old = m.SecondaryAddress.Id;
    Write([&] { set.SetMeterId(m, *id); }, [&] { return ReadBackMove(after, *id, before, old); });
    // Set in either case, since the setter had m in hand: the new ID is kept only when the change
    // is Done, otherwise the old one is put back.
    m.SecondaryAddress.Id = outcome == TFlowOutcome::Done ? *id : old;
    // The window's readings row takes the ID as the decimal value of its 32 bits.
    if (outcome == TFlowOutcome::Done)
        c.Report(ReportCode::MeterId, QString::number(*id));
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SetLocation()
{
    CheckReading();
    bool ok = false;
    const qlonglong shown = m.CommandValueText(4).Text.toLongLong(&ok);
    // A value that is no number, is negative or exceeds eight digits would be no valid entry, so
    // the dialog then starts at 0.
    const uint32_t preset = ok && shown >= 0 && shown <= 99999999 ? uint32_t(shown) : 0;
    const std::optional<uint32_t> location =
        c.Dialogs.AskInteger(un_command_flows::tr("Set customer location"), un_command_flows::tr("Customer location"), TIntegerBase::Decimal, preset);
    if (!location)
        return Cancel();
    Change(ok ? QString::number(shown) : QString(), QString::number(*location));
    if (*location > 99999999)
        throw EQuillonActionException(un_command_flows::tr("Invalid entry") + QStringLiteral(" (%1)").arg(*location));
    Write([&] { set.SetCustomerLocation(m, *location); },
          [&] {
              return ReadBackValue([&](const TMeter &read) -> std::optional<bool> {
                  const auto value = CommandValueNumber(read, 4);
                  if (!value)
                      return std::nullopt;
                  // Comparing as double is exact here, because values of up to eight digits have
                  // no rounding in that type.
                  return *value == double(*location);
              });
          });
    Confirm(TConfirm::ReadAgain);
}

// Sets the meter's clock. The groups differ in three ways: the first generation accepts only a
// later time, the second has its password verified before the write, and a module asks for its
// password in a dialog of its own.
void TFlow::SetDateTime()
{
    CheckReading();
    const TCommandValue current = m.CommandValueText(6);
    bool ok = false;
    const double serial = current.Text.toDouble(&ok);
    QDateTime now = QDateTime::currentDateTime();
    // An unreadable clock falls back to the computer's time for the dialog only. The journal's old
    // value then stays empty, and the forward-only check is skipped for want of something to
    // compare with.
    const QDateTime currentValue = ok ? SerialToDateTime(serial) : now;
    const auto answer = c.Dialogs.AskDateTime(m, currentValue.isValid() ? currentValue : now,
                                              group == TTypeGroup::SecondGeneration);
    if (!answer)
        return Cancel();
    Change(ok ? IsoMinutes(currentValue) : QString(), IsoMinutes(answer->Value));
    CheckMeterDate(answer->Value.date());
    uint32_t password = answer->Password;
    if (group == TTypeGroup::FirstGeneration && ok && answer->Value < currentValue) {
        c.Form.Interaction().ShowInformation(un_command_flows::tr("The date can be set only forward for this type of the meter."));
        return NoChange();
    }
    // The password is settled before the timer starts and the write begins, so time spent in a
    // dialog does not count as running time of the clock.
    if (group == TTypeGroup::SecondGeneration) {
        Identify();
        TFw2Protocol(c.Form).VerifyPassword(m, password);
    } else if (group == TTypeGroup::Module) {
        const std::optional<uint32_t> modulePassword = AskModulePassword(m, c.ModuleDialogs);
        if (!modulePassword)
            return Cancel();
        password = *modulePassword;
    }
    // Started just before the write, because the read-back has to allow for the time that passed
    // since, including pauses and repeated readouts.
    QElapsedTimer since;
    since.start();
    // A module reads its clock back inside the write.
    std::function<TReadBack()> readBack;
    if (group != TTypeGroup::Module)
        readBack = [&] {
            return ReadBackValue([&](const TMeter &read) -> std::optional<bool> {
                const auto serial = CommandValueNumber(read, 6);
                if (!serial)
                    return std::nullopt;
                const QDateTime shown = SerialToDateTime(*serial);
                // The time written is moved on by the time elapsed. If 12:00:00 was written and
                // the readout ends 5 seconds later, 12:00:05 is expected; a clock showing 12:01:00
                // is 55 seconds off and passes.
                const QDateTime expected = answer->Value.addMSecs(since.elapsed());
                return shown.isValid() && std::abs(expected.secsTo(shown)) <= kClockToleranceSecs;
            });
        };
    Write([&] { set.SetDateTime(m, answer->Value, password); }, readBack);
    Confirm(TConfirm::ReadAgain);
}

// Sets the averaging duration. The preset comes from the last readout, or 15 when that holds no
// number, and for the second generation from the configuration just identified.
void TFlow::SetAveraging()
{
    CheckReading();
    bool ok = false;
    int preset = m.CommandValueText(7).Text.toInt(&ok);
    if (!ok)
        preset = 15;
    if (group == TTypeGroup::SecondGeneration) {
        IdentifyAndCheck();
        if (m.Fw2ConfigValid || m.MeterType == 4 || m.MeterType == 5)
            preset = m.Fw2Config.u16_avg_sample;
    }
    // Tells the dialog for which meters a full day is carried as 0: type 3, and second generation
    // meters without a valid configuration other than types 4 and 5.
    const bool dayAsZero = m.MeterType == 3
                           || (group == TTypeGroup::SecondGeneration && !m.Fw2ConfigValid && m.MeterType != 4
                               && m.MeterType != 5);
    const int maximum = group == TTypeGroup::FirstGeneration && m.MeterType != 3 ? 765 : 1440;
    const std::optional<int> minutes = c.Dialogs.AskAveragingDuration(m, preset, maximum, dayAsZero);
    if (!minutes)
        return Cancel();
    Change(QString::number(preset), QString::number(*minutes));
    // A day may be carried as 0; the first generation counts three-minute steps.
    const int written = group == TTypeGroup::FirstGeneration ? *minutes / 3 * 3 : *minutes;
    // The read-back compares with the rounded value, not with the entry: 20 minutes on a first
    // generation meter gives 20 / 3 * 3 = 18, and 18 is what it will show.
    Write([&] { set.SetAveragingDuration(m, *minutes); },
          [&] {
              return ReadBackValue([&](const TMeter &read) -> std::optional<bool> {
                  const auto value = AveragingMinutes(read);
                  if (!value)
                      return std::nullopt;
                  // Puts both spellings of a day on one value: a meter that shows 0 after 1440 was
                  // written has taken the change.
                  const auto day = [](double v) { return v == 0 ? 1440.0 : v; };
                  return day(*value) == day(written);
              });
          });
    Confirm(TConfirm::ReadAgain);
}

// Sets the yearly storage date. Where the preset comes from depends on the group: the
// configuration, the last readout or, for a module, a readout that needs its password. Other types
// start from 31 December of the current year.
void TFlow::SetStorageDate()
{
    const int type = m.MeterType;
    QDate preset(QDate::currentDate().year(), 12, 31);
    uint32_t password = 0;
    if (group == TTypeGroup::SecondGeneration) {
        Identify();
        preset = m.Fw2ConfigValid ? SerialToDate(m.Fw2Config.u16_due_date) : QDate::currentDate();
    } else if (type == 20 || type == 21) {
        CheckReading();
        bool ok = false;
        const double serial = m.CommandValueText(12).Text.toDouble(&ok);
        preset = ok ? SerialToDate(serial) : QDate::currentDate();
    } else if (group == TTypeGroup::Module) {
        const std::optional<uint32_t> modulePassword = AskModulePassword(m, c.ModuleDialogs);
        if (!modulePassword)
            return Cancel();
        // The same password is used to read the date here and to write it below, so the user is
        // asked only once.
        password = *modulePassword;
        preset = TModuleProtocol(c.Form).ReadModuleFixedDate(m, password);
    }
    // A stored date may be unset or impossible; the dialog then gets today's date instead.
    if (!preset.isValid())
        preset = QDate::currentDate();
    const std::optional<QDate> date = c.Dialogs.AskDate(CommandCaption(12), preset);
    if (!date)
        return Cancel();
    Change(preset.toString(Qt::ISODate), date->toString(Qt::ISODate));
    // A module has no year in its fixed date.
    if (group != TTypeGroup::Module)
        CheckMeterDate(*date);
    // A module reads its fixed date back inside the write; types 20 and 21 show it in their readout.
    std::function<TReadBack()> readBack;
    if (type == 20 || type == 21)
        readBack = [&] {
            return ReadBackValue([&](const TMeter &read) -> std::optional<bool> {
                const auto serial = CommandValueNumber(read, 12);
                if (!serial)
                    return std::nullopt;
                return SerialToDate(*serial) == *date;
            });
        };
    else if (group == TTypeGroup::SecondGeneration && m.Fw2ConfigValid)
        // The second generation's configuration holds its due date.
        readBack = [&] {
            // Must identify again: without it the comparison would use the configuration held from
            // before and not what the meter has now.
            Identify();
            if (!m.Fw2ConfigValid)
                return TReadBack::NotReadable;
            return SerialToDate(m.Fw2Config.u16_due_date) == *date ? TReadBack::Shows : TReadBack::DoesNotShow;
        };
    // For types without a read-back function it is empty, and Write then relies on the
    // acknowledge.
    Write([&] { set.SetStorageDate(m, *date, password); }, readBack);
    Confirm(TConfirm::ReadAgain);
}

// Switches the bus credit on or off. The preset is the flag in force only for type 20 at an
// address of its own; otherwise the dialog starts with on.
void TFlow::SetBusCredit()
{
    if (m.MeterType == 2)
        IdentifyAndCheck();
    bool preset = true;
    if (m.MeterType == 20 && m.Address < 254)
        preset = set.GetBusCredit(m);
    // Set ahead of the dialog, so it moves even if the user cancels, and set once more after the
    // write.
    m.BusCreditTime = DateTimeToSerial(QDateTime::currentDateTime());
    const std::optional<bool> on = c.Dialogs.AskBusCredit(preset);
    if (!on)
        return Cancel();
    Change({}, OnOff(*on));
    // The second generation and type 20 (at its own address) show the flag.
    std::function<TReadBack()> readBack;
    // Uses the same reading call as the preset. It makes a single attempt, and a line failure in
    // it ends as Unknown in Write.
    if (group == TTypeGroup::SecondGeneration || (m.MeterType == 20 && m.Address < 254))
        readBack = [&] { return set.GetBusCredit(m) == *on ? TReadBack::Shows : TReadBack::DoesNotShow; };
    Write([&] { set.SetBusCredit(m, *on); }, readBack);
    m.BusCreditTime = DateTimeToSerial(QDateTime::currentDateTime());
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SelectReadoutTelegrams()
{
    // The modules have a telegram selection of their own (types 16 and 19
    // are told to use the device configuration).
    if (group == TTypeGroup::Module) {
        // This path does not go through Write, so the callback does its bookkeeping: it records
        // the values and marks the change as sent. A cancel before the callback runs therefore
        // still counts as nothing sent.
        const bool written = RunModuleTelegramSelection(c.Form, m, c.ModuleDialogs, [this](int held, int chosen) {
            Change(QString::number(held), QString::number(chosen));
            m_sent = true;
        });
        if (!written)
            return Cancel();
        // The module's selection was read back inside.
        m_readBackShows = true;
        return;
    }
    int preset = kAllTelegrams;
    // Whether the identification shows the code in force.
    bool shown = false;
    switch (m.MeterType) {
    case 2:
        IdentifyAndCheck();
        // A meter without configuration blocks has no code to show: the
        // record may still hold another meter's or nothing at all.
        shown = m.Fw2ConfigValid;
        break;
    // For type 4 the code is trusted from variant 6 on that exact number only; with other variants
    // the dialog starts from the default and no read-back is made.
    case 4:
        Identify();
        shown = m.Fw2Variant == 6;
        break;
    case 5:
        Identify();
        shown = true;
        break;
    default:
        break;
    }
    if (shown)
        preset = ReadoutTelegramCodeOf(m.Fw2Config.u8_req_ud2_type);
    const std::optional<int> code = c.Dialogs.AskReadoutTelegrams(m, preset);
    if (!code)
        return Cancel();
    // The default preset is not a value read from the meter, so the old value is left empty unless
    // the code in force is known.
    Change(shown ? QString::number(preset) : QString(), QString::number(*code));
    // The dialog keeps itself open on a code the meter cannot take; a code
    // from elsewhere (a script) is refused here before anything is sent.
    const QString refusal = ReadoutTelegramCodeRefusal(m, *code);
    if (!refusal.isEmpty())
        throw EQuillonActionException(refusal);
    std::function<TReadBack()> readBack;
    // Only a meter that could show its code before the change is asked for it afterwards; with the
    // others the acknowledge has to do.
    if (shown)
        readBack = [&] {
            Identify();
            // Types 4 and 5 are compared without the valid mark, as elsewhere in these flows;
            // other types need it before their code means anything.
            if (!m.Fw2ConfigValid && m.MeterType != 4 && m.MeterType != 5)
                return TReadBack::NotReadable;
            return ReadoutTelegramCodeOf(m.Fw2Config.u8_req_ud2_type) == *code ? TReadBack::Shows
                                                                               : TReadBack::DoesNotShow;
        };
    Write([&] { set.SelectTelegrams(m, uint8_t(*code)); }, readBack);
    // Reported only for a change that is Done, so the window does not move on an unconfirmed one.
    if (m.MeterType == 2 && outcome == TFlowOutcome::Done)
        c.Report(ReportCode::Compatibility, QStringLiteral("255"));
}

// Sets a first password on a second generation meter, or replaces the password of a module. The
// first can be read back and so confirmed; the second cannot.
void TFlow::SetPassword()
{
    if (group == TTypeGroup::SecondGeneration) {
        IdentifyAndCheck();
        TFw2Protocol fw2(c.Form);
        // Zero means that no password is set. Any other value ends the flow before the user is
        // asked for a new one.
        if (fw2.ReadPassword(m) != 0)
            throw EQuillonActionException(un_command_flows::tr("Password is already set. It is not possible to change it."));
        const std::optional<uint32_t> password = c.Dialogs.AskNewPassword();
        if (!password)
            return Cancel();
        // A placeholder text goes to the journal instead of the password, here and for the module
        // below.
        Change({}, PasswordNotRecorded());
        // The meter would look as if it had none, since the check above reads 0 as "not set".
        if (*password == 0)
            throw EQuillonActionException(un_command_flows::tr("A password of 0 is no password: please enter another one."));
        Write([&] { set.SetPassword(m, *password); },
              [&] { return fw2.ReadPassword(m) == *password ? TReadBack::Shows : TReadBack::DoesNotShow; });
        Confirm(TConfirm::Done);
        return;
    }
    // The module's own dialog asks the old password beside the new one,
    // both as a module reads them (most significant pair first).
    const std::optional<TModulePasswordChange> change = c.ModuleDialogs.AskPasswordChange(m);
    if (!change)
        return Cancel();
    Change(PasswordNotRecorded(), PasswordNotRecorded());
    // The module acknowledges a wrong old password too: no success is claimed.
    Write([&] { set.SetModulePassword(m, change->Old, change->New); }, {}, TSetCommands::ModulePasswordUnconfirmedText());
}

// Sets the flow threshold of a meter with external circulation. The configuration is read first,
// both to learn whether the meter has the feature and to preset the dialog.
void TFlow::SetFlowThreshold()
{
    TFw2Protocol fw2(c.Form);
    TFormCommunication &form = c.Form;
    int read = 0;
    {
        // The inner block ends the operation scope before the dialog opens, so it is not held
        // while the user thinks. Retries are off for this one readout.
        const TOperationScope operation(form, m, TRetries::Off);
        read = fw2.ReadConfiguration(operation.Address(), m, false);
    }
    // A meter without the feature refuses the command: nothing was changed.
    if (read != 0 || !(m.Fw2Config.u8_system_flags & kHydraulicSystemFlag))
        throw EQuillonActionException(un_command_flows::tr("Command is not supported for this meter type.") + QLatin1Char(' ')
                                      + un_command_flows::tr("Command requires") + QStringLiteral(": ")
                                      + un_command_flows::tr("Open System, primary Circulation") + QLatin1Char(' ')
                                      + un_command_flows::tr("Closed System, Czech Feature"));
    const auto answer = c.Dialogs.AskFlowThreshold(m.Fw2Config.u32_flow_treshold, std::min<int>(m.Fw2Config.u8_scaling, 3));
    if (!answer)
        return Cancel();
    Change(QString::number(m.Fw2Config.u32_flow_treshold), QString::number(answer->RawThreshold));
    // Refuses infinite, undefined and negative values and those above the largest signed 32-bit
    // number before the value goes into the unsigned configuration field.
    if (!std::isfinite(answer->RawThreshold) || answer->RawThreshold < 0 || answer->RawThreshold > 2147483647.0)
        throw EQuillonActionException(un_command_flows::tr("Invalid entry") + QStringLiteral(" (%1)").arg(answer->RawThreshold));
    // Must precede Write: the setter is given no threshold as an argument and gets it through m's
    // configuration.
    m.Fw2Config.u32_flow_treshold = answer->RawThreshold;
    Write([&] { set.SetFlowThreshold(m, answer->Password); });
    Confirm(TConfirm::ReadAgain);
}

// Shared by the baud rate commands; number is the command's own and doubles as the report code.
// Since the meter answers at the new rate once it has changed, the proof is the same ID answering
// at that rate.
void TFlow::SetBaud(int number, int rate)
{
    if (group == TTypeGroup::SecondGeneration) {
        Identify();
        // A second generation meter other than types 4 and 5 needs a valid configuration for this
        // command; the others are refused before the write.
        if (!m.Fw2ConfigValid && m.MeterType != 4 && m.MeterType != 5)
            NotForFirmware();
    }
    const TMeter before = LineCopy(m);
    TMeter after = before;
    after.CommParams.Baud = rate;
    const uint32_t id = m.SecondaryAddress.Id;
    Change(QString::number(before.CommParams.Baud), QString::number(rate));
    Write([&] { set.SetBaudRate(m, rate); }, [&] { return ReadBackMove(after, id, before, id); });
    if (outcome == TFlowOutcome::Done)
        c.Report(number, QString::number(rate));
    Confirm(TConfirm::ReadAgain);
}

}  // namespace flows

// Returns the reason a code cannot be written, or an empty text if it can. Codes must lie between
// the two named limits, both included, and the upper one is open only to type 2 with firmware
// variant 2 or 3. The variant must have been identified before, as SelectReadoutTelegrams does.
QString ReadoutTelegramCodeRefusal(const TMeter &meter, int code)
{
    if (code < kOneTelegram || code > kOneTelegramAr)
        return un_command_flows::tr("Command is not supported for this meter type.");
    if (code != kOneTelegramAr)
        return {};
    // Only an Ardentia with the firmware for it offers the telegram with AR compatibility.
    if (meter.MeterType != 2)
        return un_command_flows::tr("Command is not supported for this meter type.");
    if (meter.Fw2Variant != 2 && meter.Fw2Variant != 3)
        return un_command_flows::tr("Command is not supported for this firmware version.");
    return {};
}

// Looks in the same table that Run uses, so a number that is found here has a flow to run. It says
// nothing about whether a given meter supports it.
bool HasSetCommandFlow(int number)
{
    for (const flows::TFlowRow &row : flows::FlowTable())
        if (row.Number == number)
            return true;
    return false;
}

// Builds a new flow object for each run, so no outcome or sent mark carries over to the next
// command. Exceptions from Run reach the caller.
TFlowOutcome RunSetCommandFlow(TCommandFlowContext &context, TMeter &meter, int number)
{
    return flows::TFlow(context, meter).Run(number);
}

// Turns typed hexadecimal digits into the password's number, first pair lowest. Short text is
// filled with zeros on the right: "1234" becomes "12340000" and gives 0x00003412. Empty text gives
// 0; more than eight characters or any other character gives nothing.
std::optional<uint32_t> Fw2PasswordFromHex(const QString &text)
{
    if (text.size() > 8)
        return std::nullopt;
    const QString padded = text.leftJustified(8, QLatin1Char('0'));
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        // toInt gives 0 for a character it cannot read, the same as for a real 0, so the character
        // itself is tested below before the digit is used.
        const int digit = QStringView(padded).mid(i, 1).toString().toInt(nullptr, 16);
        const QChar ch = padded.at(i);
        const bool hex = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))
                         || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'));
        if (!hex)
            return std::nullopt;
        // Byte i / 2 from the pair in the order written, the first pair the least significant.
        value |= uint32_t(digit) << (8 * (i / 2) + (i % 2 == 0 ? 4 : 0));
    }
    return value;
}
