/*
 * Holds the fixed table of meter commands and answers questions about it: which commands exist,
 * what their translated texts are, and which of them a given meter offers. The panel state keeps a
 * list of visible numbers, rebuilt from the table at each change of meter, so the table order
 * carries through to the panel. Captions and hints stay untranslated in the table and are
 * translated at each call, so a change of language needs no rebuild here. The free check functions
 * hold no state: two refuse by throwing, and the third may run a read before the command goes on.
 */
#include "operations/un_commands.h"

#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace {

constexpr TFlowState B = TFlowState::Built;
constexpr TFlowState N = TFlowState::NotYet;

// clang-format off
constexpr std::array<TCommandInfo, 28> kCommands{{
    {0, "ac00_Read", QT_TRANSLATE_NOOP("un_commands", "Readout Start"),
     QT_TRANSLATE_NOOP("un_commands", "This command reads the meter using REQ_UD2 request and current meter parameters. If successful then obtained results are shown in a result window."), B},
    {1, "ac01_AddressPrimary", QT_TRANSLATE_NOOP("un_commands", "Set primary MBus address"),
     QT_TRANSLATE_NOOP("un_commands", "Primary address is used to distinguish meters while sending mbus requests. It should be unique among meters connected to the same serial line (COM). Its range is from 0 to 250. Every meter listen also at broadcast address 254. If  the search utility (File/Search for meters) cannot find any meter, it could be due to primary address conflict. In this case connect the meters one by one and set their addresses to be unique or use secondary address scan method (Tools/Options - Scanning)."), B},
    {3, "ac03_MeterID", QT_TRANSLATE_NOOP("un_commands", "Set meter ID"),
     QT_TRANSLATE_NOOP("un_commands", "Use this command to change the meter identification number. Together with manufacturer code, version number and medium code forms a secondary MBus address. Secondary address should be unique among all meters."), B},
    {4, "ac04_CustomerLocation", QT_TRANSLATE_NOOP("un_commands", "Set customer location"),
     QT_TRANSLATE_NOOP("un_commands", "This number is an additional value to identify the meter."), B},
    {6, "ac06_SystemDateTime", QT_TRANSLATE_NOOP("un_commands", "Set system date and time"),
     QT_TRANSLATE_NOOP("un_commands", "This command sets meter's system date and time."), B},
    {7, "ac07_AveragingDuration", QT_TRANSLATE_NOOP("un_commands", "Set averaging duration"),
     QT_TRANSLATE_NOOP("un_commands", "It is the time interval in which the values dependent on time change (e.g. flow rate, power) are calculated. The smallest unit  of this interval is approximatelly 3 minutes."), B},
    {8, "ac08_ResetMinMax", QT_TRANSLATE_NOOP("un_commands", "Reset min/max values"),
     QT_TRANSLATE_NOOP("un_commands", "Use this command to clear all maximum and minimum values stored in meter's memory."), B},
    {9, "ac09_ClearErrors", QT_TRANSLATE_NOOP("un_commands", "Clear errors"),
     QT_TRANSLATE_NOOP("un_commands", "Clears several errorwords and counted up errorstates."), B},
    {10, "ac10_SetLCD", QT_TRANSLATE_NOOP("un_commands", "Set LCD option"),
     QT_TRANSLATE_NOOP("un_commands", "Allows to set how many information will LCD display. With this command you can either hide all LCD positions (LCD will display a minimum of the most important values) or  open all LCD positions (in this case LCD will display all possible values)."), B},
    {11, "ac11_TariffSet", QT_TRANSLATE_NOOP("un_commands", "Set tariff parameters"),
     QT_TRANSLATE_NOOP("un_commands", "Allows  enabling tariff function on meter and setting a tariff counting condition. If the condition is satisfied the meter count then medium flow according to different tariff."), B},
    {12, "ac12_SetFixedDate", QT_TRANSLATE_NOOP("un_commands", "Set storage date"),
     QT_TRANSLATE_NOOP("un_commands", "At that date, the meter copies the registered amount and stores it in a second memory."), B},
    {13, "ac13_DataLoggerRead", QT_TRANSLATE_NOOP("un_commands", "Read data logger values"),
     QT_TRANSLATE_NOOP("un_commands", "This command reads meter's EEPROM to obtain stored data logger values."), B},
    {14, "ac14_BusCreditSet", QT_TRANSLATE_NOOP("un_commands", "Set bus credit"),
     QT_TRANSLATE_NOOP("un_commands", "When you set buss credit on, the meter will answer only 16 mbus requests a day. After  answering the last request thhe meter turns to a sleep mode and save so the battery power. The meter will then wake up again at midnight next day."), B},
    {15, "ac15_TelegramsSelect", QT_TRANSLATE_NOOP("un_commands", "Select readout telegrams"),
     QT_TRANSLATE_NOOP("un_commands", "This command specifies the format of REQ_UD2 answer telegram."), B},
    {16, "ac16_CollissionDetect", QT_TRANSLATE_NOOP("un_commands", "Collision detection"),
     QT_TRANSLATE_NOOP("un_commands", "This command allows to enable or disable collision detection"), B},
    {17, "ac17_PasswordSet", QT_TRANSLATE_NOOP("un_commands", "Set password"),
     QT_TRANSLATE_NOOP("un_commands", "This command sets a password for changing meter's system date and time."), B},
    {18, "ac18_CoolingSet", QT_TRANSLATE_NOOP("un_commands", "Set cooling meter params"),
     QT_TRANSLATE_NOOP("un_commands", "This command programs the meter to count consumption of cooling energy."), B},
    {19, "ac19_PulseInputSet", QT_TRANSLATE_NOOP("un_commands", "Set pulse input params"), nullptr, B},
    {20, "ac20_SetPulseOutput", QT_TRANSLATE_NOOP("un_commands", "Set pulse output params"), nullptr, B},
    {21, "ac21_MeterConfiguration", QT_TRANSLATE_NOOP("un_commands", "Device configuration"),
     QT_TRANSLATE_NOOP("un_commands", "Displays a dialog which allows to modify some device parameters in one time."), B},
    {28, "ac28_DataLoggerSetup", QT_TRANSLATE_NOOP("un_commands", "Data Logger Setup"),
     QT_TRANSLATE_NOOP("un_commands", "Set the parameters for data logger"), B},
    {29, "ac29_ChooseBatteryType", QT_TRANSLATE_NOOP("un_commands", "Choose Battery Type"),
     QT_TRANSLATE_NOOP("un_commands", "Choose battery type of the meter battery"), B},
    {30, "ac30_DailyConsumptionRead", QT_TRANSLATE_NOOP("un_commands", "Read daily consumption"),
     QT_TRANSLATE_NOOP("un_commands", "This command reads meter's EEPROM to obtain stored daily readings. Values and also their graphic representations will be displayed in separate tabs of Results window."), B},
    {33, "ac33_CorrectionFactorSet", QT_TRANSLATE_NOOP("un_commands", "Set correction factor"),
     QT_TRANSLATE_NOOP("un_commands", "This command programs the meter correction factor for water-antifreeze-mixtures."), B},
    {34, "ac34_SimulatedTemperaturesSet", QT_TRANSLATE_NOOP("un_commands", "Set simulated temperatures"),
     QT_TRANSLATE_NOOP("un_commands", "This command sets the simulated return temperature and the (simulated) minimal temperature difference."), B},
    {35, "ac35_TresholdExternalWater", QT_TRANSLATE_NOOP("un_commands", "Set flow threshold"),
     QT_TRANSLATE_NOOP("un_commands", "This command sets the flow threshold for counting volume difference of external water circulation."), B},
    {41, "ac41_BaudRate000300", QT_TRANSLATE_NOOP("un_commands", "Set Baud Rate 300"),
     QT_TRANSLATE_NOOP("un_commands", "Change baud rate to 300 Baud."), B},
    {42, "ac42_Baudrate002400", QT_TRANSLATE_NOOP("un_commands", "Set Baud Rate 2400"),
     QT_TRANSLATE_NOOP("un_commands", "Change baud rate to 2400 Baud."), B},
}};
// clang-format on

constexpr bool NumbersAscendingAndInRange()
{
    // One pass proves two rules at compile time: the numbers lie within 0 to 42, and each is
    // larger than the one before. Gaps are fine, as 1 is followed by 3 and 21 by 28.
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        // A new command numbered above 42 stops the build until this bound is raised with it.
        if (kCommands[i].Number < 0 || kCommands[i].Number > 42)
            return false;
        // The comparison is >=, so a duplicate fails as well: 4 after 4 gives 4 >= 4. The first
        // row has no predecessor, hence i > 0.
        if (i > 0 && kCommands[i - 1].Number >= kCommands[i].Number)
            return false;
    }
    return true;
}
// The panel order is the order of the numbers; lookups rely on it.
static_assert(NumbersAscendingAndInRange());

// Types that take no command while addressed by their secondary address.
constexpr std::array<uint8_t, 3> kPrimaryOnlyTypes{20, 21, 22};

// The context must be the one named in the QT_TRANSLATE_NOOP marks. Those marks only make the
// texts known to lupdate; the lookup happens here at run time, and a text without a translation
// comes back as it stands in the source.
QString Tr(const char *text)
{
    return QCoreApplication::translate("un_commands", text);
}

}  // namespace

// The span refers to an array with static storage, so a caller may keep it, or pointers to its
// rows, for the whole run.
std::span<const TCommandInfo> CommandCatalogue()
{
    return kCommands;
}

const TCommandInfo *FindCommand(int number)
{
    // A binary search, correct only because the numbers ascend; with a row out of order it could
    // miss commands that are in the table.
    const auto it = std::lower_bound(kCommands.begin(), kCommands.end(), number,
                                     [](const TCommandInfo &row, int n) { return row.Number < n; });
    // The search stops at the first row not below the number, which need not be the row asked for:
    // 5 stops at the row of 6, and 43 runs to the end. Both tests are therefore needed before a
    // row is handed out.
    return it != kCommands.end() && it->Number == number ? &*it : nullptr;
}

QString CommandCaption(int number)
{
    const TCommandInfo *row = FindCommand(number);
    return row ? Tr(row->Caption) : QString();
}

QString CommandHint(int number)
{
    const TCommandInfo *row = FindCommand(number);
    // Two cases end in an empty text: an unknown number, and a row whose Hint is null, such as 19
    // and 20. Tr is thus called with real texts only.
    return row && row->Hint ? Tr(row->Hint) : QString();
}

// The flow state plays no part in this answer; UpdateForMeter applies that filter itself before it
// asks here.
bool IsCommandAvailable(const TMeter &meter, int number, TBusCreditCommand busCredit)
{
    // A number without a row in the table, 2 for example, is refused even if the meter's type
    // should support it, so there is a caption for each command let through.
    if (!FindCommand(number) || !meter.SupportsCommand(number))
        return false;
    // For a number other than 14 the left side is already true and the option does not matter; 14
    // passes only with Shown.
    return number != CommandNo::BusCreditSet || busCredit == TBusCreditCommand::Shown;
}

// Nothing is visible, and so nothing enabled, until the first UpdateForMeter.
TCommandCatalogue::TCommandCatalogue(TBusCreditCommand busCredit, TFlowFilter filter)
    : m_busCredit(busCredit), m_filter(filter)
{
}

// SetBusCredit only stores its value, so a changed option reaches the visible list at the next
// call of this method.
void TCommandCatalogue::UpdateForMeter(const TMeter *meter)
{
    // Cleared before the null test, so that deselecting a meter leaves none of the previous
    // meter's commands visible.
    m_visible.clear();
    if (!meter)
        return;
    // Walking the table from the top keeps m_visible in panel order without sorting.
    for (const TCommandInfo &row : kCommands) {
        if (m_filter == TFlowFilter::BuiltFlowsOnly && row.Flow != TFlowState::Built)
            continue;
        if (IsCommandAvailable(*meter, row.Number, m_busCredit))
            m_visible << row.Number;
    }
}

bool TCommandCatalogue::IsVisible(int number) const
{
    return m_visible.contains(number);
}

// The caller gets a copy, so it can go on iterating while UpdateForMeter rebuilds the list.
QVector<int> TCommandCatalogue::VisibleCommands() const
{
    return m_visible;
}

// Belongs before the other checks: they take the meter by reference, so a null pointer has to be
// refused before it is dereferenced.
void CheckSelection(const TMeter *meter)
{
    if (!meter)
        throw EQuillonActionException(Tr(QT_TRANSLATE_NOOP("un_commands", "No meter selected. Please select a meter first.")));
}

void CheckAddressing(const TMeter &meter)
{
    // Both conditions must hold for a refusal: a meter of type 21 passes with its primary address,
    // and one of type 17 passes with either kind.
    if (meter.UseSecondaryAddress
        && std::find(kPrimaryOnlyTypes.begin(), kPrimaryOnlyTypes.end(), meter.MeterType) != kPrimaryOnlyTypes.end())
        throw EQuillonActionException(Tr(QT_TRANSLATE_NOOP(
            "un_commands", "This meter type does not support secondary addressing for this command. Please use primary address.")));
}

bool ReadingRecommended(const TMeter &meter)
{
    return !meter.HasBeenRead();
}

QStringList ReadingRecommendedLines()
{
    // One sentence split into three separately translated parts. The first two end in a space, so
    // the parts can also be joined without a separator.
    return {Tr(QT_TRANSLATE_NOOP("un_commands", "It is recommended that you read the meter before starting this ")),
            Tr(QT_TRANSLATE_NOOP("un_commands", "command. This is necessary to get the current value of the ")),
            Tr(QT_TRANSLATE_NOOP("un_commands", "parameter you want to set."))};
}

// The question is put at most once, and only for a meter that has not been read. Ignore simply
// returns, and the command goes on without a read.
void CheckReadingRecommended(const TMeter &meter, const std::function<TReadAdvice()> &ask,
                             const std::function<void()> &readFirst)
{
    if (!ReadingRecommended(meter))
        return;
    // Nothing is caught here: an exception from readFirst passes to the caller, and that is what
    // keeps the command from running after a failed read.
    if (ask() == TReadAdvice::ReadFirst)
        readFirst();
}
