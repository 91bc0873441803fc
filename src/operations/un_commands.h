#pragma once

// The meter command catalogue: every command the tool offers on a meter, with
// its fixed number (the same number the meter-type command lists contain),
// its action name, caption and hint; which commands a meter's type offers;
// when they may be started; and the checks every command flow shares.
//
// The commands panel is a thin view over TCommandCatalogue; the checks are
// used by the command flows, wherever they run.

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <span>

class TMeter;

// Whether a command's execution flow exists yet. A command without one is
// never shown, so the panel offers no button that does nothing; every other
// command is shown exactly for the types whose command list names it. (The
// core's command table says how each flow runs; a test keeps the two in step.)
enum class TFlowState { Built, NotYet };

// One row of the catalogue. Caption and hint are translatable
// (context "un_commands"); Hint is null for the commands that have none.
struct TCommandInfo {
    int Number;
    const char *ActionName;
    const char *Caption;
    const char *Hint;
    TFlowState Flow;
};

// Command numbers used by name elsewhere.
namespace CommandNo {
inline constexpr int Read = 0;
inline constexpr int AddressPrimary = 1;
inline constexpr int BusCreditSet = 14;
inline constexpr int TelegramsSelect = 15;
inline constexpr int MeterConfiguration = 21;
}  // namespace CommandNo

// The whole catalogue in panel order (top to bottom).
std::span<const TCommandInfo> CommandCatalogue();
// The row of a command number; null when no command has that number.
const TCommandInfo *FindCommand(int number);
// Translated caption and hint of a command (empty for an unknown number or a
// command without a hint).
QString CommandCaption(int number);
QString CommandHint(int number);

// Whether the bus credit command may be shown at all (the base-key option
// "SetBusCredit", read once at start-up).
enum class TBusCreditCommand { Hidden, Shown };
// Which commands the panel shows: only those whose flow exists (the product),
// or every command the type supports (how the catalogue reads once every flow
// is built).
enum class TFlowFilter { BuiltFlowsOnly, AllCommands };

// Whether a meter's type offers a command: its type's command list names it,
// and for the bus credit command the option allows it too.
bool IsCommandAvailable(const TMeter &meter, int number, TBusCreditCommand busCredit);

// The state of the commands panel: which commands the selected meter offers
// and whether they may be started now.
class TCommandCatalogue {
public:
    explicit TCommandCatalogue(TBusCreditCommand busCredit = TBusCreditCommand::Hidden,
                               TFlowFilter filter = TFlowFilter::BuiltFlowsOnly);

    // Recomputes the visible commands for the newly selected meter (none for
    // null).
    void UpdateForMeter(const TMeter *meter);
    // Whether the command's row is shown for the current meter.
    bool IsVisible(int number) const;
    // The shown command numbers in panel order.
    QVector<int> VisibleCommands() const;

    // The panel's own busy flag (check B), set while a long read of the panel
    // runs; safe to read from any thread.
    bool IsBusy() const { return m_busy.load(); }
    void SetBusy(bool busy) { m_busy.store(busy); }
    // The panel is idle when its own flag is clear and the communication
    // driver is not busy.
    bool IsIdle(bool driverBusy) const { return !IsBusy() && !driverBusy; }
    // A shown command is enabled exactly when the panel is idle; a hidden one
    // never is.
    bool IsEnabled(int number, bool driverBusy) const { return IsVisible(number) && IsIdle(driverBusy); }

    TBusCreditCommand BusCredit() const { return m_busCredit; }
    void SetBusCredit(TBusCreditCommand busCredit) { m_busCredit = busCredit; }

private:
    TBusCreditCommand m_busCredit;
    TFlowFilter m_filter;
    QVector<int> m_visible;
    std::atomic<bool> m_busy{false};
};

// ---------------------------------------------------------------------------
// Checks shared by the command flows. Each refusal is an
// EQuillonActionException; nothing is sent to the meter after one.

// (S) A meter must be selected: "No meter selected. Please select a meter first."
void CheckSelection(const TMeter *meter);
// (A) Types 20, 21 and 22 cannot take a command while addressed by their
// secondary address.
void CheckAddressing(const TMeter &meter);

// (R) Reading recommended: a meter never read should be read before a
// command that sets one of its values.
enum class TReadAdvice { ReadFirst, Ignore };
bool ReadingRecommended(const TMeter &meter);
// The three lines of the warning's memo, translated.
QStringList ReadingRecommendedLines();
// When the meter has never been read, asks (the "Warning" with "Readout Start"
// and "Ignore") and runs readFirst (the read command and the post-read
// processing) when the user chose to read; then the command goes on. A failure
// of the read ends the command.
void CheckReadingRecommended(const TMeter &meter, const std::function<TReadAdvice()> &ask,
                             const std::function<void()> &readFirst);

// (B) Sets the panel's busy flag for its lifetime, also when the operation
// fails.
class TCommandBusyScope {
public:
    explicit TCommandBusyScope(TCommandCatalogue &catalogue) : m_catalogue(catalogue) { m_catalogue.SetBusy(true); }
    ~TCommandBusyScope() { m_catalogue.SetBusy(false); }
    TCommandBusyScope(const TCommandBusyScope &) = delete;
    TCommandBusyScope &operator=(const TCommandBusyScope &) = delete;

private:
    TCommandCatalogue &m_catalogue;
};
