// VIF/VIFE tables as data. Each table is a constant array of rows over code
// ranges, sorted by code and checked at compile time; a row says what the
// record gets for every code of its range. Texts stay in the tables as
// untranslated literals and are translated when they are looked up.

#include "mbus/un_mbus_vife.h"

#include "mbus/un_mbus.h"

#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QObject>
#include <QTime>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr const char *kContext = "un_mbus_vife";

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_mbus_vife {
    Q_DECLARE_TR_FUNCTIONS(un_mbus_vife)
};

// ---------------------------------------------------------------------------
// Texts

// Fixed unit symbols, indexed by `Unit`.
constexpr const char *kUnitSymbols[] = {
    "",        "Wh",     "J",      "m3",         "kg",       "s",   "min",
    "h",       "day",    "W",      "J/h",        "m3/h",     "m3/min", "m3/s",
    "kg/h",    "C",      "K",      "bar",        "month",    "year",   "V",
    "A",       "feet3",  "gallon", "gallon/min", "gallon/h", "F",   "t",
};
static_assert(std::size(kUnitSymbols) == 28);

// Quantity codes 0 to 22; 21 has no text of its own (ExtensionText names it).
constexpr const char *kQuantityTexts[] = {
    QT_TRANSLATE_NOOP("un_mbus_vife", "Unknown medium"),          // 0
    QT_TRANSLATE_NOOP("un_mbus_vife", "Energy"),                  // 1
    QT_TRANSLATE_NOOP("un_mbus_vife", "Volume"),                  // 2
    QT_TRANSLATE_NOOP("un_mbus_vife", "Mass"),                    // 3
    QT_TRANSLATE_NOOP("un_mbus_vife", "On Time"),                 // 4
    QT_TRANSLATE_NOOP("un_mbus_vife", "Operating Time"),          // 5
    QT_TRANSLATE_NOOP("un_mbus_vife", "Power"),                   // 6
    QT_TRANSLATE_NOOP("un_mbus_vife", "Volume Flow"),             // 7
    QT_TRANSLATE_NOOP("un_mbus_vife", "Mass Flow"),               // 8
    QT_TRANSLATE_NOOP("un_mbus_vife", "Flow Temperature"),        // 9
    QT_TRANSLATE_NOOP("un_mbus_vife", "Return Temperature"),      // 10
    QT_TRANSLATE_NOOP("un_mbus_vife", "Temperature Difference"),  // 11
    QT_TRANSLATE_NOOP("un_mbus_vife", "External Temperature"),    // 12
    QT_TRANSLATE_NOOP("un_mbus_vife", "Pressure"),                // 13
    QT_TRANSLATE_NOOP("un_mbus_vife", "Time Point (date-time)"),  // 14
    QT_TRANSLATE_NOOP("un_mbus_vife", "Units for H.C.A."),        // 15
    QT_TRANSLATE_NOOP("un_mbus_vife", "Averaging Duration"),      // 16
    QT_TRANSLATE_NOOP("un_mbus_vife", "Actuality Duration"),      // 17
    QT_TRANSLATE_NOOP("un_mbus_vife", "Fabrication Number"),      // 18
    QT_TRANSLATE_NOOP("un_mbus_vife", "Enhanced ID"),             // 19
    QT_TRANSLATE_NOOP("un_mbus_vife", "Bus Address"),             // 20
    nullptr,                                                      // 21
    QT_TRANSLATE_NOOP("un_mbus_vife", "Temperature"),             // 22
};
static_assert(std::size(kQuantityTexts) == 23);

// Names of the records of quantity 21, indexed by ExtensionText.
constexpr const char *kExtensionTexts[] = {
    QT_TRANSLATE_NOOP("un_mbus_vife", "Credit"),                                           // 0
    QT_TRANSLATE_NOOP("un_mbus_vife", "Debit"),                                            // 1
    QT_TRANSLATE_NOOP("un_mbus_vife", "Access Number (transmission count)"),               // 2
    QT_TRANSLATE_NOOP("un_mbus_vife", "Measured Medium"),                                  // 3
    QT_TRANSLATE_NOOP("un_mbus_vife", "Manufacturer"),                                     // 4
    QT_TRANSLATE_NOOP("un_mbus_vife", "Parameter set identification"),                     // 5
    QT_TRANSLATE_NOOP("un_mbus_vife", "Model / Version"),                                  // 6
    QT_TRANSLATE_NOOP("un_mbus_vife", "Hardware version #"),                               // 7
    QT_TRANSLATE_NOOP("un_mbus_vife", "Firmware version #"),                               // 8
    QT_TRANSLATE_NOOP("un_mbus_vife", "Software version #"),                               // 9
    QT_TRANSLATE_NOOP("un_mbus_vife", "Customer location"),                                // 10
    QT_TRANSLATE_NOOP("un_mbus_vife", "Customer"),                                         // 11
    QT_TRANSLATE_NOOP("un_mbus_vife", "Access Code User"),                                 // 12
    QT_TRANSLATE_NOOP("un_mbus_vife", "Access Code Operator"),                             // 13
    QT_TRANSLATE_NOOP("un_mbus_vife", "Access Code System Operator"),                      // 14
    QT_TRANSLATE_NOOP("un_mbus_vife", "Access Code Developer"),                            // 15
    QT_TRANSLATE_NOOP("un_mbus_vife", "Password"),                                         // 16
    QT_TRANSLATE_NOOP("un_mbus_vife", "Error flags (binary)"),                             // 17
    QT_TRANSLATE_NOOP("un_mbus_vife", "Error mask"),                                       // 18
    QT_TRANSLATE_NOOP("un_mbus_vife", "Digital Output (binary)"),                          // 19
    QT_TRANSLATE_NOOP("un_mbus_vife", "Digital Input (binary)"),                           // 20
    QT_TRANSLATE_NOOP("un_mbus_vife", "Baudrate [Baud]"),                                  // 21
    QT_TRANSLATE_NOOP("un_mbus_vife", "Response delay time"),                              // 22
    QT_TRANSLATE_NOOP("un_mbus_vife", "Retry"),                                            // 23
    QT_TRANSLATE_NOOP("un_mbus_vife", "First storage # for cyclic storage"),               // 24
    QT_TRANSLATE_NOOP("un_mbus_vife", "Last storage # for cyclic storage"),                // 25
    QT_TRANSLATE_NOOP("un_mbus_vife", "Size of storage block"),                            // 26
    QT_TRANSLATE_NOOP("un_mbus_vife", "Storage interval"),                                 // 27
    QT_TRANSLATE_NOOP("un_mbus_vife", "Duration since last readout"),                      // 28
    QT_TRANSLATE_NOOP("un_mbus_vife", "Start of tariff"),                                  // 29
    QT_TRANSLATE_NOOP("un_mbus_vife", "Duration of tariff"),                               // 30
    QT_TRANSLATE_NOOP("un_mbus_vife", "Period of tariff"),                                 // 31
    QT_TRANSLATE_NOOP("un_mbus_vife", "dimensinless / no VIF"),                            // 32
    QT_TRANSLATE_NOOP("un_mbus_vife", "Voltage"),                                          // 33
    QT_TRANSLATE_NOOP("un_mbus_vife", "Current"),                                          // 34
    QT_TRANSLATE_NOOP("un_mbus_vife", "Reset counter"),                                    // 35
    QT_TRANSLATE_NOOP("un_mbus_vife", "Cumulation counter"),                               // 36
    QT_TRANSLATE_NOOP("un_mbus_vife", "Control signal"),                                   // 37
    QT_TRANSLATE_NOOP("un_mbus_vife", "Day of week"),                                      // 38
    QT_TRANSLATE_NOOP("un_mbus_vife", "Week number"),                                      // 39
    QT_TRANSLATE_NOOP("un_mbus_vife", "Time point of day change"),                         // 40
    QT_TRANSLATE_NOOP("un_mbus_vife", "State of parameter activation"),                    // 41
    QT_TRANSLATE_NOOP("un_mbus_vife", "Special supplier information"),                     // 42
    QT_TRANSLATE_NOOP("un_mbus_vife", "Duration since last cumulation"),                   // 43
    QT_TRANSLATE_NOOP("un_mbus_vife", "Operating time battery"),                           // 44
    QT_TRANSLATE_NOOP("un_mbus_vife", "Date and time of battery change"),                  // 45
    QT_TRANSLATE_NOOP("un_mbus_vife", "Cold / Warm Temperature Limit"),                    // 46
    QT_TRANSLATE_NOOP("un_mbus_vife", "Cumul. count max power"),                           // 47
    QT_TRANSLATE_NOOP("un_mbus_vife", "Reserved (not implemented in this software)"),      // 48
    QT_TRANSLATE_NOOP("un_mbus_vife", "Day light saving (beginning, ending, deviation)"),  // 49
    QT_TRANSLATE_NOOP("un_mbus_vife", "Listening window management"),                      // 50
    QT_TRANSLATE_NOOP("un_mbus_vife", "Remaining battery life time (days)"),               // 51
    QT_TRANSLATE_NOOP("un_mbus_vife", "#times the meter was stopped"),                     // 52
    QT_TRANSLATE_NOOP("un_mbus_vife", "Reactive energy"),                                  // 53
};
static_assert(std::size(kExtensionTexts) == 54);

// Function field texts.
constexpr const char *kFunctionTexts[] = {
    QT_TRANSLATE_NOOP("un_mbus_vife", "Inst. Value"),          // 0
    QT_TRANSLATE_NOOP("un_mbus_vife", "Maximum Value"),        // 1
    QT_TRANSLATE_NOOP("un_mbus_vife", "Minimum Value"),        // 2
    QT_TRANSLATE_NOOP("un_mbus_vife", "Error Value"),          // 3
    QT_TRANSLATE_NOOP("un_mbus_vife", "Value at fixed date"),  // 4
    QT_TRANSLATE_NOOP("un_mbus_vife", "Current value"),        // 5
    QT_TRANSLATE_NOOP("un_mbus_vife", "Historic value"),       // 6
};

// Medium codes 0 to 31: the EN 13757-3 media 0 to 15, then the media of the
// fixed data structure.
constexpr const char *kMediumTexts[] = {
    QT_TRANSLATE_NOOP("un_mbus_vife", "Other"),                 // 0
    QT_TRANSLATE_NOOP("un_mbus_vife", "Oil"),                   // 1
    QT_TRANSLATE_NOOP("un_mbus_vife", "Electricity"),           // 2
    QT_TRANSLATE_NOOP("un_mbus_vife", "Gas"),                   // 3
    QT_TRANSLATE_NOOP("un_mbus_vife", "Heat outlet"),           // 4
    QT_TRANSLATE_NOOP("un_mbus_vife", "Steam"),                 // 5
    QT_TRANSLATE_NOOP("un_mbus_vife", "Warm Water"),            // 6
    QT_TRANSLATE_NOOP("un_mbus_vife", "Water"),                 // 7
    QT_TRANSLATE_NOOP("un_mbus_vife", "Heat Cost Allocator."),  // 8
    QT_TRANSLATE_NOOP("un_mbus_vife", "Compressed air"),        // 9
    QT_TRANSLATE_NOOP("un_mbus_vife", "Cooling outlet"),        // 10
    QT_TRANSLATE_NOOP("un_mbus_vife", "Cooling inlet"),         // 11
    QT_TRANSLATE_NOOP("un_mbus_vife", "Heat inlet"),            // 12
    QT_TRANSLATE_NOOP("un_mbus_vife", "Heat / Cooling"),        // 13
    QT_TRANSLATE_NOOP("un_mbus_vife", "Bus / System"),          // 14
    QT_TRANSLATE_NOOP("un_mbus_vife", "Unknown medium"),        // 15
    nullptr,                                                    // 16
    nullptr,                                                    // 17
    nullptr,                                                    // 18
    nullptr,                                                    // 19
    nullptr,                                                    // 20
    QT_TRANSLATE_NOOP("un_mbus_vife", "Hot Water"),             // 21
    QT_TRANSLATE_NOOP("un_mbus_vife", "Cold Water"),            // 22
    QT_TRANSLATE_NOOP("un_mbus_vife", "Dual water"),            // 23
    QT_TRANSLATE_NOOP("un_mbus_vife", "Pressure"),              // 24
    QT_TRANSLATE_NOOP("un_mbus_vife", "A/D Converter"),         // 25
    QT_TRANSLATE_NOOP("un_mbus_vife", "Heat cost allocator"),   // 26
    QT_TRANSLATE_NOOP("un_mbus_vife", "Gas Mode 2"),            // 27
    QT_TRANSLATE_NOOP("un_mbus_vife", "Heat Mode 2"),           // 28
    QT_TRANSLATE_NOOP("un_mbus_vife", "Hot Water Mode 2"),      // 29
    QT_TRANSLATE_NOOP("un_mbus_vife", "Water Mode 2"),          // 30
    QT_TRANSLATE_NOOP("un_mbus_vife", "H.C.A Mode 2"),          // 31
};
static_assert(std::size(kMediumTexts) == 32);

// Medium code of the 4-bit medium of a fixed-structure block.
constexpr uint8_t kFixedMedia[16] = {0, 1, 2, 3, 4, 5, 6, 7, 26, 15, 27, 28, 29, 30, 31, 15};

// Combinable VIFE texts; %s and %d are filled in order.
constexpr const char *kVifeTexts[] = {
    QT_TRANSLATE_NOOP("un_mbus_vife", "per second"),                                                // 0
    QT_TRANSLATE_NOOP("un_mbus_vife", "per minute"),                                                // 1
    QT_TRANSLATE_NOOP("un_mbus_vife", "per hour"),                                                  // 2
    QT_TRANSLATE_NOOP("un_mbus_vife", "per day"),                                                   // 3
    QT_TRANSLATE_NOOP("un_mbus_vife", "per week"),                                                  // 4
    QT_TRANSLATE_NOOP("un_mbus_vife", "per month"),                                                 // 5
    QT_TRANSLATE_NOOP("un_mbus_vife", "per year"),                                                  // 6
    QT_TRANSLATE_NOOP("un_mbus_vife", "per revolution / measurement"),                              // 7
    QT_TRANSLATE_NOOP("un_mbus_vife", "increment per input pulse on input channel #%d"),            // 8
    QT_TRANSLATE_NOOP("un_mbus_vife", "increment per output pulse on output channel #%d"),          // 9
    QT_TRANSLATE_NOOP("un_mbus_vife", "per liter"),                                                 // 10
    QT_TRANSLATE_NOOP("un_mbus_vife", "per m3"),                                                    // 11
    QT_TRANSLATE_NOOP("un_mbus_vife", "per kg"),                                                    // 12
    QT_TRANSLATE_NOOP("un_mbus_vife", "per K"),                                                     // 13
    QT_TRANSLATE_NOOP("un_mbus_vife", "per kWh"),                                                   // 14
    QT_TRANSLATE_NOOP("un_mbus_vife", "per GJ"),                                                    // 15
    QT_TRANSLATE_NOOP("un_mbus_vife", "per kW"),                                                    // 16
    QT_TRANSLATE_NOOP("un_mbus_vife", "per K.l"),                                                   // 17
    QT_TRANSLATE_NOOP("un_mbus_vife", "per V"),                                                     // 18
    QT_TRANSLATE_NOOP("un_mbus_vife", "per A"),                                                     // 19
    QT_TRANSLATE_NOOP("un_mbus_vife", "multiplied by s"),                                           // 20
    QT_TRANSLATE_NOOP("un_mbus_vife", "multiplied by s/V"),                                         // 21
    QT_TRANSLATE_NOOP("un_mbus_vife", "multiplied by s/A"),                                         // 22
    QT_TRANSLATE_NOOP("un_mbus_vife", "start date/time of"),                                        // 23
    QT_TRANSLATE_NOOP("un_mbus_vife", "VIF contains uncorrected unit instead of corrected unit"),   // 24
    QT_TRANSLATE_NOOP("un_mbus_vife", "Accumulation only if positive contributions"),               // 25
    QT_TRANSLATE_NOOP("un_mbus_vife", "Accumulation of abs value only if negative contributions"),  // 26
    QT_TRANSLATE_NOOP("un_mbus_vife", "%s limit value"),                                            // 27
    QT_TRANSLATE_NOOP("un_mbus_vife", "Number of exceeds of %s limit"),                             // 28
    QT_TRANSLATE_NOOP("un_mbus_vife", "Date/time of %s of %s %s limit exceed"),                     // 29
    QT_TRANSLATE_NOOP("un_mbus_vife", "Duration of %s %s limit exceed (%d)"),                       // 30
    QT_TRANSLATE_NOOP("un_mbus_vife", "Duration of %s (%d)"),                                       // 31
    QT_TRANSLATE_NOOP("un_mbus_vife", "Date/time of %s of %s"),                                     // 32
    QT_TRANSLATE_NOOP("un_mbus_vife", "Multiplicative correction factor 10^%d"),                    // 33
    QT_TRANSLATE_NOOP("un_mbus_vife", "Additive correction constant 10^%d * unit"),                 // 34
    QT_TRANSLATE_NOOP("un_mbus_vife", "future value"),                                              // 35
    QT_TRANSLATE_NOOP("un_mbus_vife", "Slave to master error notification"),                        // 36 (no code selects it)
    QT_TRANSLATE_NOOP("un_mbus_vife", "Value during %s limit exceed"),                              // 37
    QT_TRANSLATE_NOOP("un_mbus_vife", "Leakage values"),                                            // 38
    QT_TRANSLATE_NOOP("un_mbus_vife", "Overflow values"),                                           // 39
};
static_assert(std::size(kVifeTexts) == 40);

// The words put into the %s places of the VIFE texts.
enum class Word : uint8_t { None, Lower, Upper, Begin, End, First, Last };
constexpr const char *kWords[] = {
    nullptr,
    QT_TRANSLATE_NOOP("un_mbus_vife", "lower"),
    QT_TRANSLATE_NOOP("un_mbus_vife", "upper"),
    QT_TRANSLATE_NOOP("un_mbus_vife", "begin"),
    QT_TRANSLATE_NOOP("un_mbus_vife", "end"),
    QT_TRANSLATE_NOOP("un_mbus_vife", "first"),
    QT_TRANSLATE_NOOP("un_mbus_vife", "last"),
};

constexpr const char *kUnknownQuantity = QT_TRANSLATE_NOOP("un_mbus_vife", "Error : Unknown counter medium");
constexpr const char *kUnknownExtension = QT_TRANSLATE_NOOP("un_mbus_vife", "Error : Unknown extension of VIF-Code");
constexpr const char *kUnknownFunction = QT_TRANSLATE_NOOP("un_mbus_vife", "Error : Unknown value type");
constexpr const char *kUnknownMedium = QT_TRANSLATE_NOOP("un_mbus_vife", "Error : Unknown medium");
constexpr const char *kUnknownVife = QT_TRANSLATE_NOOP("un_mbus_vife", "Error : Unknown VIFE");
constexpr const char *kInvalidValue = QT_TRANSLATE_NOOP("un_mbus_vife", "MBus - invalid value");

// Translated table texts are made once per language and kept for the life
// of the program: a lookup is two pointer reads, and a text can be held or
// copied on any thread without counting references. A change of the
// installed translators (the application object receives LanguageChange)
// starts a new generation, whose texts are made at their next lookup; the
// texts of earlier generations stay valid for whoever still holds them (a
// few kilobytes per change of language).
std::atomic<unsigned> g_languageGeneration{0};

struct TKeptText {
    unsigned generation = 0;
    std::u16string characters;
    QString text;  // over `characters`, which never move
};

std::mutex g_keptMutex;

// Guarded by g_keptMutex; a deque keeps its elements in place. Never freed,
// so that texts handed out stay readable while the program shuts down.
std::deque<TKeptText> &keptTexts()
{
    static auto *texts = new std::deque<TKeptText>;
    return *texts;
}

// One slot for each text of Table, and a last one for its "unknown" text.
template <const auto &Table>
std::array<std::atomic<const TKeptText *>, std::size(Table) + 1> g_slots{};

[[gnu::noinline]] const QString &makeKeptText(std::atomic<const TKeptText *> &slot, const char *source,
                                              unsigned generation)
{
    const std::lock_guard lock(g_keptMutex);
    if (const TKeptText *kept = slot.load(std::memory_order_acquire); kept && kept->generation == generation)
        return kept->text;
    TKeptText &kept = keptTexts().emplace_back();
    kept.generation = generation;
    if (source) {
        const QString translated = un_mbus_vife::tr(source);
        kept.characters.assign(reinterpret_cast<const char16_t *>(translated.constData()), std::size_t(translated.size()));
        kept.text = QString::fromRawData(reinterpret_cast<const QChar *>(kept.characters.c_str()),
                                         qsizetype(kept.characters.size()));
    }
    slot.store(&kept, std::memory_order_release);
    return kept.text;
}

// The translation of source (null text for none), kept in slot.
const QString &keptText(std::atomic<const TKeptText *> &slot, const char *source)
{
    const unsigned generation = g_languageGeneration.load(std::memory_order_acquire);
    const TKeptText *kept = slot.load(std::memory_order_acquire);
    if (kept && kept->generation == generation) [[likely]]
        return kept->text;
    return makeKeptText(slot, source, generation);
}

class LanguageWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            g_languageGeneration.fetch_add(1, std::memory_order_relaxed);
        return QObject::eventFilter(watched, event);
    }
};

// Runs in the application's thread whenever an application object is made.
void watchLanguage()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new LanguageWatch(app));
    g_languageGeneration.fetch_add(1, std::memory_order_relaxed);
}

template <const auto &Table>
const QString &cachedText(int index)
{
    return keptText(g_slots<Table>[std::size_t(index)], Table[std::size_t(index)]);
}

// The text of Table[index], or the translated `unknown` text for an index
// outside the table.
template <const auto &Table>
const QString &tableText(int index, const char *unknown)
{
    if (index < 0 || std::size_t(index) >= std::size(Table))
        return keptText(g_slots<Table>[std::size(Table)], unknown);
    return cachedText<Table>(index);
}

// ---------------------------------------------------------------------------
// Value helpers

// The unit symbols as strings over characters that live as long as the
// program: assigning, copying or dropping one neither allocates nor counts
// references (which costs more than the rest of setting a record's unit).
const QString &unitSymbol(int index)
{
    struct TSymbols {
        std::array<std::u16string, std::size(kUnitSymbols)> characters;
        std::array<QString, std::size(kUnitSymbols)> texts;
    };
    // Never freed, like the translated texts.
    static const TSymbols *symbols = [] {
        auto *s = new TSymbols;
        for (std::size_t i = 0; i < s->texts.size(); ++i) {
            for (const char *p = kUnitSymbols[i]; *p; ++p)
                s->characters[i] += char16_t(uint8_t(*p));  // Latin-1
            s->texts[i] = QString::fromRawData(reinterpret_cast<const QChar *>(s->characters[i].data()),
                                               qsizetype(s->characters[i].size()));
        }
        return s;
    }();
    return symbols->texts[std::size_t(index)];
}

// Raw data bytes as text, for values that cannot be written as a number.
QString bytesAsText(const QByteArray &data)
{
    return QString::fromLatin1(data);
}

// Rebuilds the data field bytes of a record that decoded to a number, for
// callers that do not pass them. Variable-length fields cannot be rebuilt.
QByteArray dataBytesOf(const TCounterResult &record)
{
    const double raw = record.RawValue;
    if (!std::isfinite(raw))
        return {};
    static constexpr int8_t kIntLength[16] = {0, 1, 2, 3, 4, 0, 6, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    static constexpr int8_t kBcdLength[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 6, 0};
    const int field = record.DataField & 0x0F;
    if (field == 5)
        return FloatToReal32(raw);
    if (kBcdLength[field] > 0)
        return raw >= 0 ? FloatToBcd(raw, kBcdLength[field]) : QByteArray();
    if (kIntLength[field] > 0) {
        if (raw < -9.2e18 || raw > 9.2e18)
            return {};
        auto bits = uint64_t(int64_t(raw));
        QByteArray bytes(kIntLength[field], '\0');
        for (auto &b : bytes) {
            b = char(bits & 0xFF);
            bits >>= 8;
        }
        return bytes;
    }
    return {};
}

// ---------------------------------------------------------------------------
// VIF table rows

// Unit of a row: an index into kUnitSymbols, or the time unit chosen by the
// two low bits of the code.
enum class Unit : uint8_t {
    None, Wh, J, m3, kg, s, min, h, day, W, J_h, m3_h, m3_min, m3_s, kg_h, C, K, bar,
    month, year, V, A, feet3, gallon, gallon_min, gallon_h, F, t,
    TimeNn,  // "s", "min", "h", "day" by nn
};
static_assert(int(Unit::t) == 27);

// How the exponent of a row is found.
enum class Exp : uint8_t {
    None,       // unscaled
    Fixed,      // 10^e
    LowBits,    // 10^(low bits of the code + e); the row spans the low bits
    CodeMinus,  // 10^(code - e)
};

// What a row does with the value.
enum class Act : uint8_t {
    Number,         // Value scaled by the exponent, ValueText its number text
    Nothing,        // quantity and extension text only
    DateG,          // type G date of the data bytes; a failure gives "0"
    DateTimeF,      // type F date-time of the data bytes; a failure gives "0"
    UnsignedData,   // the data bytes as an unsigned binary number
    NotSupported,   // the code is refused
    Hex32,          // the truncated value in hexadecimal
    DateOrTime,     // type G date for data field 2, else type F date-time
    DateTimeFEnds,  // type F date-time; a failure ends the record
    NumberOrBytes,  // the number, or the data bytes when there is none
    TimeOfDayBcd,   // fixed structure: hh mm ss in BCD bytes 2, 1, 0
    DateBcd,        // fixed structure: dd mm yy in BCD bytes 0, 1, 2
};

// How the extension text of a row is found.
enum class Ext : uint8_t { Keep, Fixed, CodeMinus };

constexpr uint8_t kKeepQuantity = 0xFF;

struct VifRow {
    uint8_t first;
    uint8_t last;
    uint8_t quantity;  // kKeepQuantity leaves it as it is
    Ext ext;
    int8_t extValue;
    Unit unit;
    Exp exp;
    int8_t expValue;
    Act act;
    uint8_t kind;  // ValueKind for the rows that set a value
};

constexpr uint8_t K = kKeepQuantity;

// Primary VIF, codes 00h to 7Ah.
constexpr VifRow kPrimaryVif[] = {
    // first, last, quantity, extension text (how, value), unit, exponent (how, value), action, value kind
    {0x00, 0x07, 1,  Ext::Keep, 0, Unit::Wh,     Exp::LowBits, -3, Act::Number,       0},
    {0x08, 0x0F, 1,  Ext::Keep, 0, Unit::J,      Exp::LowBits, 0,  Act::Number,       0},
    {0x10, 0x17, 2,  Ext::Keep, 0, Unit::m3,     Exp::LowBits, -6, Act::Number,       0},
    {0x18, 0x1F, 3,  Ext::Keep, 0, Unit::kg,     Exp::LowBits, -3, Act::Number,       0},
    {0x20, 0x23, 4,  Ext::Keep, 0, Unit::TimeNn, Exp::None,    0,  Act::Number,       0},
    {0x24, 0x27, 5,  Ext::Keep, 0, Unit::TimeNn, Exp::None,    0,  Act::Number,       0},
    {0x28, 0x2F, 6,  Ext::Keep, 0, Unit::W,      Exp::LowBits, -3, Act::Number,       0},
    {0x30, 0x37, 6,  Ext::Keep, 0, Unit::J_h,    Exp::LowBits, 0,  Act::Number,       0},
    {0x38, 0x3F, 7,  Ext::Keep, 0, Unit::m3_h,   Exp::LowBits, -6, Act::Number,       0},
    {0x40, 0x47, 7,  Ext::Keep, 0, Unit::m3_min, Exp::LowBits, -7, Act::Number,       0},
    {0x48, 0x4F, 7,  Ext::Keep, 0, Unit::m3_s,   Exp::LowBits, -9, Act::Number,       0},
    {0x50, 0x57, 8,  Ext::Keep, 0, Unit::kg_h,   Exp::LowBits, -3, Act::Number,       0},
    {0x58, 0x5B, 9,  Ext::Keep, 0, Unit::C,      Exp::LowBits, -3, Act::Number,       0},
    {0x5C, 0x5F, 10, Ext::Keep, 0, Unit::C,      Exp::LowBits, -3, Act::Number,       0},
    {0x60, 0x63, 11, Ext::Keep, 0, Unit::K,      Exp::LowBits, -3, Act::Number,       0},
    {0x64, 0x67, 12, Ext::Keep, 0, Unit::C,      Exp::LowBits, -3, Act::Number,       0},
    {0x68, 0x6B, 13, Ext::Keep, 0, Unit::bar,    Exp::LowBits, -3, Act::Number,       0},
    {0x6C, 0x6C, 14, Ext::Keep, 0, Unit::None,   Exp::None,    0,  Act::DateG,        4},
    {0x6D, 0x6D, 14, Ext::Keep, 0, Unit::None,   Exp::None,    0,  Act::DateTimeF,    5},
    {0x6E, 0x6E, 15, Ext::Keep, 0, Unit::None,   Exp::None,    0,  Act::Number,       0},
    {0x6F, 0x6F, K,  Ext::Keep, 0, Unit::None,   Exp::None,    0,  Act::NotSupported, 0},
    {0x70, 0x73, 16, Ext::Keep, 0, Unit::TimeNn, Exp::None,    0,  Act::Number,       0},
    {0x74, 0x77, 17, Ext::Keep, 0, Unit::TimeNn, Exp::None,    0,  Act::Number,       0},
    {0x78, 0x78, 18, Ext::Keep, 0, Unit::None,   Exp::None,    0,  Act::Number,       1},
    {0x79, 0x79, 19, Ext::Keep, 0, Unit::None,   Exp::None,    0,  Act::Number,       1},
    {0x7A, 0x7A, 20, Ext::Keep, 0, Unit::None,   Exp::None,    0,  Act::UnsignedData, 1},
};

// Extension table after VIF FBh. Codes without a row are reserved: quantity
// 21 with extension text 48 and nothing else.
constexpr VifRow kFbExtension[] = {
    // first, last, quantity, extension text (how, value), unit, exponent (how, value), action, value kind
    {0x00, 0x01, 1,  Ext::Keep,  0,  Unit::Wh,         Exp::LowBits, 5,  Act::Number, 0},  // 10^(n-1) x 10^6
    {0x02, 0x03, 21, Ext::Fixed, 53, Unit::Wh,         Exp::LowBits, 3,  Act::Number, 0},  // 10^n x 10^3
    {0x08, 0x09, 1,  Ext::Keep,  0,  Unit::J,          Exp::LowBits, 8,  Act::Number, 0},  // 10^(n-1) x 10^9
    {0x10, 0x11, 2,  Ext::Keep,  0,  Unit::m3,         Exp::LowBits, 2,  Act::Number, 0},
    {0x18, 0x19, 3,  Ext::Keep,  0,  Unit::t,          Exp::LowBits, 2,  Act::Number, 0},
    {0x21, 0x21, 2,  Ext::Keep,  0,  Unit::feet3,      Exp::Fixed,   -1, Act::Number, 0},
    {0x22, 0x23, 2,  Ext::Keep,  0,  Unit::gallon,     Exp::LowBits, -1, Act::Number, 0},
    // The volume flows in gallons keep the quantity "Volume".
    {0x24, 0x24, 2,  Ext::Keep,  0,  Unit::gallon_min, Exp::Fixed,   -3, Act::Number, 0},
    {0x25, 0x25, 2,  Ext::Keep,  0,  Unit::gallon_min, Exp::None,    0,  Act::Number, 0},
    {0x26, 0x26, 2,  Ext::Keep,  0,  Unit::gallon_h,   Exp::None,    0,  Act::Number, 0},
    {0x28, 0x29, 6,  Ext::Keep,  0,  Unit::W,          Exp::LowBits, 5,  Act::Number, 0},  // 10^(n-1) x 10^6
    {0x30, 0x31, 6,  Ext::Keep,  0,  Unit::J_h,        Exp::LowBits, 8,  Act::Number, 0},  // 10^(n-1) x 10^9
    {0x58, 0x5B, 9,  Ext::Keep,  0,  Unit::F,          Exp::LowBits, -3, Act::Number, 0},
    {0x5C, 0x5F, 10, Ext::Keep,  0,  Unit::F,          Exp::LowBits, -3, Act::Number, 0},
    {0x60, 0x63, 11, Ext::Keep,  0,  Unit::F,          Exp::LowBits, -3, Act::Number, 0},
    {0x64, 0x67, 12, Ext::Keep,  0,  Unit::F,          Exp::LowBits, -3, Act::Number, 0},
    {0x70, 0x73, 21, Ext::Fixed, 46, Unit::F,          Exp::LowBits, -3, Act::Number, 0},
    {0x74, 0x77, 21, Ext::Fixed, 46, Unit::C,          Exp::LowBits, -3, Act::Number, 0},
    {0x78, 0x7F, 21, Ext::Fixed, 47, Unit::W,          Exp::LowBits, -3, Act::Number, 0},
};
constexpr VifRow kFbReserved = {0x00, 0x7F, 21, Ext::Fixed, 48, Unit::None, Exp::None, 0, Act::Nothing, 0};

// Extension table after VIF FDh; the quantity is 21 for every code.
constexpr VifRow kFdExtension[] = {
    // first, last, quantity, extension text (how, value), unit, exponent (how, value), action, value kind
    {0x00, 0x03, K, Ext::Fixed,     0,         Unit::None,   Exp::LowBits, -3,  Act::Number,        0},
    {0x04, 0x07, K, Ext::Fixed,     1,         Unit::None,   Exp::LowBits, -3,  Act::Number,        0},
    {0x08, 0x16, K, Ext::CodeMinus, 6,         Unit::None,   Exp::None,    0,   Act::Number,        0},
    {0x17, 0x17, K, Ext::Fixed,     17,        Unit::None,   Exp::None,    0,   Act::Hex32,         0},
    {0x18, 0x18, K, Ext::CodeMinus, 6,         Unit::None,   Exp::None,    0,   Act::Number,        0},
    {0x19, 0x19, K, Ext::Fixed,     48,        Unit::None,   Exp::None,    0,   Act::Nothing,       0},
    {0x1A, 0x1E, K, Ext::CodeMinus, 7,         Unit::None,   Exp::None,    0,   Act::Number,        0},
    {0x1F, 0x1F, K, Ext::Fixed,     48,        Unit::None,   Exp::None,    0,   Act::Nothing,       0},
    {0x20, 0x22, K, Ext::CodeMinus, 8,         Unit::None,   Exp::None,    0,   Act::Number,        0},
    {0x23, 0x23, K, Ext::Fixed,     48,        Unit::None,   Exp::None,    0,   Act::Nothing,       0},
    {0x24, 0x27, K, Ext::Fixed,     27,        Unit::TimeNn, Exp::None,    0,   Act::Number,        0},
    {0x28, 0x28, K, Ext::Fixed,     27,        Unit::month,  Exp::None,    0,   Act::Number,        1},
    {0x29, 0x29, K, Ext::Fixed,     27,        Unit::year,   Exp::None,    0,   Act::Number,        1},
    {0x2A, 0x2B, K, Ext::Fixed,     48,        Unit::None,   Exp::None,    0,   Act::Nothing,       0},
    {0x2C, 0x2F, K, Ext::Fixed,     28,        Unit::TimeNn, Exp::None,    0,   Act::Number,        0},
    {0x30, 0x30, K, Ext::Fixed,     29,        Unit::None,   Exp::None,    0,   Act::DateOrTime,    0},
    {0x31, 0x33, K, Ext::Fixed,     30,        Unit::TimeNn, Exp::None,    0,   Act::Number,        0},
    {0x34, 0x37, K, Ext::Fixed,     31,        Unit::TimeNn, Exp::None,    0,   Act::Number,        0},
    {0x38, 0x38, K, Ext::Fixed,     31,        Unit::month,  Exp::None,    0,   Act::Number,        1},
    {0x39, 0x39, K, Ext::Fixed,     31,        Unit::year,   Exp::None,    0,   Act::Number,        1},
    {0x3A, 0x3A, K, Ext::Fixed,     32,        Unit::None,   Exp::None,    0,   Act::NumberOrBytes, 2},
    {0x3B, 0x3F, K, Ext::Fixed,     48,        Unit::None,   Exp::None,    0,   Act::Nothing,       0},
    {0x40, 0x4F, K, Ext::Fixed,     33,        Unit::V,      Exp::LowBits, -9,  Act::Number,        0},
    {0x50, 0x5F, K, Ext::Fixed,     34,        Unit::A,      Exp::LowBits, -12, Act::Number,        0},
    {0x60, 0x67, K, Ext::CodeMinus, 0x60 - 35, Unit::None,   Exp::None,    0,   Act::Number,        0},  // 35 to 42
    {0x68, 0x68, K, Ext::Fixed,     43,        Unit::h,      Exp::None,    0,   Act::Number,        0},
    {0x69, 0x69, K, Ext::Fixed,     43,        Unit::day,    Exp::None,    0,   Act::Number,        0},
    {0x6A, 0x6A, K, Ext::Fixed,     43,        Unit::month,  Exp::None,    0,   Act::Number,        1},
    {0x6B, 0x6B, K, Ext::Fixed,     43,        Unit::year,   Exp::None,    0,   Act::Number,        1},
    {0x6C, 0x6C, K, Ext::Fixed,     44,        Unit::h,      Exp::None,    0,   Act::Number,        0},
    {0x6D, 0x6D, K, Ext::Fixed,     44,        Unit::day,    Exp::None,    0,   Act::Number,        0},
    {0x6E, 0x6E, K, Ext::Fixed,     44,        Unit::month,  Exp::None,    0,   Act::Number,        1},
    {0x6F, 0x6F, K, Ext::Fixed,     44,        Unit::year,   Exp::None,    0,   Act::Number,        1},
    {0x70, 0x70, K, Ext::Fixed,     45,        Unit::None,   Exp::None,    0,   Act::DateTimeFEnds, 5},
    {0x71, 0x71, K, Ext::Fixed,     48,        Unit::None,   Exp::None,    0,   Act::Nothing,       0},
    {0x72, 0x72, K, Ext::Fixed,     49,        Unit::None,   Exp::None,    0,   Act::Nothing,       0},
    {0x73, 0x73, K, Ext::Fixed,     50,        Unit::None,   Exp::None,    0,   Act::Nothing,       0},
    {0x74, 0x74, K, Ext::Fixed,     51,        Unit::day,    Exp::None,    0,   Act::Number,        1},
    {0x75, 0x75, K, Ext::Fixed,     52,        Unit::None,   Exp::None,    0,   Act::Number,        1},
    {0x76, 0x7F, K, Ext::Fixed,     48,        Unit::None,   Exp::None,    0,   Act::Nothing,       0},
};

// Units of the counters of a fixed data structure, unit codes 0 to 63. Codes
// 58 to 61 are reserved and 62 (same unit as counter 1, historic) is resolved
// by the decoder: neither has a row, so nothing is assigned.
constexpr VifRow kFixedUnits[] = {
    // first, last, quantity, extension text (how, value), unit, exponent (how, value), action, value kind
    {0,  0,  14, Ext::Keep, 0, Unit::None, Exp::None,      0,  Act::TimeOfDayBcd, 3},
    {1,  1,  14, Ext::Keep, 0, Unit::None, Exp::None,      0,  Act::DateBcd,      4},
    {2,  10, 1,  Ext::Keep, 0, Unit::Wh,   Exp::CodeMinus, 2,  Act::Number,       0},
    {11, 19, 1,  Ext::Keep, 0, Unit::J,    Exp::CodeMinus, 8,  Act::Number,       0},
    {20, 28, 6,  Ext::Keep, 0, Unit::W,    Exp::CodeMinus, 20, Act::Number,       0},
    {29, 37, 6,  Ext::Keep, 0, Unit::J_h,  Exp::CodeMinus, 26, Act::Number,       0},
    {38, 46, 2,  Ext::Keep, 0, Unit::m3,   Exp::CodeMinus, 44, Act::Number,       0},
    {47, 55, 7,  Ext::Keep, 0, Unit::m3_h, Exp::CodeMinus, 53, Act::Number,       0},
    {56, 56, 22, Ext::Keep, 0, Unit::C,    Exp::Fixed,     -3, Act::Number,       0},
    {57, 57, 15, Ext::Keep, 0, Unit::None, Exp::None,      0,  Act::Number,       1},
    {63, 63, 0,  Ext::Keep, 0, Unit::None, Exp::None,      0,  Act::Number,       1},
};

// Rows sorted by code, without overlaps; a row that takes its exponent from
// the low bits spans exactly those bits.
template <std::size_t N>
constexpr bool wellFormed(const VifRow (&rows)[N], int maxCode)
{
    int next = 0;
    for (const VifRow &r : rows) {
        if (r.first < next || r.last < r.first || r.last > maxCode)
            return false;
        if (r.exp == Exp::LowBits) {
            const int span = r.last - r.first + 1;
            if ((span & (span - 1)) != 0 || (r.first & (span - 1)) != 0)
                return false;
        }
        next = r.last + 1;
    }
    return true;
}
static_assert(wellFormed(kPrimaryVif, 0x7A));
static_assert(wellFormed(kFbExtension, 0x7F));
static_assert(wellFormed(kFdExtension, 0x7F));
static_assert(wellFormed(kFixedUnits, 63));

// Index of the row of every code 00h to 7Fh (0xFF: no row), built at compile time.
template <std::size_t N>
constexpr std::array<uint8_t, 128> rowIndex(const VifRow (&rows)[N])
{
    static_assert(N < 0xFF);
    std::array<uint8_t, 128> index{};
    for (auto &i : index)
        i = 0xFF;
    for (std::size_t i = 0; i < N; ++i)
        for (int code = rows[i].first; code <= rows[i].last; ++code)
            index[std::size_t(code)] = uint8_t(i);
    return index;
}
constexpr auto kPrimaryIndex = rowIndex(kPrimaryVif);
constexpr auto kFbIndex = rowIndex(kFbExtension);
constexpr auto kFdIndex = rowIndex(kFdExtension);
constexpr auto kFixedIndex = rowIndex(kFixedUnits);

// Every FDh code has a row: the extension table leaves no code unnamed.
constexpr bool coversAll(const std::array<uint8_t, 128> &index, int maxCode)
{
    for (int code = 0; code <= maxCode; ++code)
        if (index[std::size_t(code)] == 0xFF)
            return false;
    return true;
}
static_assert(coversAll(kPrimaryIndex, 0x7A));
static_assert(coversAll(kFdIndex, 0x7F));

template <std::size_t N>
const VifRow *findRow(const VifRow (&rows)[N], const std::array<uint8_t, 128> &index, int code)
{
    if (code < 0 || code > 0x7F || index[std::size_t(code)] == 0xFF)
        return nullptr;
    return &rows[index[std::size_t(code)]];
}

int exponentOf(const VifRow &row, int code)
{
    switch (row.exp) {
    case Exp::None:
        return 0;
    case Exp::Fixed:
        return row.expValue;
    case Exp::LowBits:
        return (code & (row.last - row.first)) + row.expValue;
    case Exp::CodeMinus:
        return code - row.expValue;
    }
    return 0;
}

const QString &unitOf(const VifRow &row, int code)
{
    if (row.unit == Unit::TimeNn)
        return unitSymbol(int(Unit::s) + (code & 3));
    return unitSymbol(int(row.unit));
}

QString invalidValue()
{
    return un_mbus_vife::tr(kInvalidValue);
}

[[noreturn]] void throwNotSupported()
{
    throw EMBusException(QCoreApplication::translate("un_mbus", "Mbus frame error : ") +
                         QCoreApplication::translate("un_mbus", "Feature is not currently supported."));
}

void setNumber(TCounterResult &record, int exponent)
{
    record.Value = exponent == 0 ? record.RawValue : ScaleByPowerOfTen(record.RawValue, exponent);
    record.ValueText = ScaledToText(record.RawValue, exponent);
}

// The truncated value in the fixed format "0x%.8x".
QString hexText(double value)
{
    char buffer[32];
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return FloatToText(value);
    const auto v = int64_t(value);
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<uint32_t>::max())
        std::snprintf(buffer, sizeof buffer, "0x%.8x", unsigned(uint32_t(v)));
    else
        std::snprintf(buffer, sizeof buffer, "0x%.8llx", static_cast<unsigned long long>(v));
    return QString::fromLatin1(buffer);
}

// Fixed structure: a time of day or a date from one BCD byte per part.
void applyFixedDateTime(TCounterResult &record, const QByteArray &counter, Act act)
{
    if (counter.size() < 3) {
        record.ValueText = record.ErrorText = invalidValue();
        record.ValueKind = 2;
        return;
    }
    const auto part = [&](int i) { return int(BcdToFloat(counter.constData() + i, 1)); };
    if (act == Act::TimeOfDayBcd) {
        const QTime time(part(2), part(1), part(0));
        if (!time.isValid()) {
            record.ValueText = record.ErrorText = invalidValue();
            record.ValueKind = 2;
            return;
        }
        record.ValueText = FloatToText(time.msecsSinceStartOfDay() / 86400000.0);
        return;
    }
    const QDate today = QDate::currentDate();
    const int day = part(0);
    int month = part(1);
    int year = part(2);
    if (year < 1900)
        year = today.year();
    if (month < 1 || month > 12)
        month = today.month();
    QDate date;
    if (day < 1 || day > 31) {
        record.ErrorText = invalidValue();
        date = QDate(1899, 12, 31);
    } else {
        date = QDate(year, month, day);
        if (date.isValid() && date > today)
            date = QDate(year - 1, month, day);
        if (!date.isValid()) {
            record.ValueText = record.ErrorText = invalidValue();
            record.ValueKind = 2;
            return;
        }
    }
    record.ValueText = FloatToText(DateToSerial(date));
}

// Applies one row to a record.
void applyRow(TCounterResult &record, const VifRow &row, int code, uint8_t dataField, const QByteArray &data)
{
    if (row.act == Act::NotSupported)
        throwNotSupported();
    if (row.quantity != kKeepQuantity)
        record.Quantity = row.quantity;
    if (row.ext == Ext::Fixed)
        record.ExtensionText = row.extValue;
    else if (row.ext == Ext::CodeMinus)
        record.ExtensionText = code - row.extValue;
    if (row.act == Act::Nothing)
        return;
    record.UnitText = unitOf(row, code);

    switch (row.act) {
    case Act::Number:
        setNumber(record, exponentOf(row, code));
        break;
    case Act::DateG:
    case Act::DateTimeF:
    {
        // A date that does not decode shows as "0" without an error. A
        // 6-byte field (data field code 6) holds a date-time with seconds
        // (type I); the 4-byte one is type F.
        TDateTime serial = 0;
        const bool ok = row.act == Act::DateG ? TryDateGToDate(data, serial)
                        : dataField == 6      ? TryDateTimeIToDateTime(data, serial)
                                              : TryDateTimeFToDateTime(data, serial);
        if (!ok) {
            record.ValueText = QStringLiteral("0");
            record.ValueKind = 2;
            record.ErrorText.clear();
            return;
        }
        record.ValueText = FloatToText(serial);
        break;
    }
    case Act::UnsignedData:
        record.Value = UnsignedBinToFloat(data);
        record.ValueText = FloatToText(record.Value);
        break;
    case Act::Hex32:
        record.ValueText = hexText(record.Value);
        break;
    case Act::DateOrTime: {
        const bool isDate = dataField == 2;
        TDateTime serial = 0;
        if (!(isDate ? TryDateGToDate(data, serial) : TryDateTimeFToDateTime(data, serial))) {
            record.ValueText = record.ErrorText = invalidValue();
            record.ValueKind = 2;
            return;
        }
        record.ValueText = FloatToText(serial);
        record.ValueKind = isDate ? 4 : 5;
        return;
    }
    case Act::DateTimeFEnds:
        record.ValueText = FloatToText(DateTimeFToDateTime(data));
        break;
    case Act::NumberOrBytes:
        setNumber(record, 0);
        if (!std::isfinite(record.Value))
            record.ValueText = bytesAsText(data);
        break;
    case Act::TimeOfDayBcd:
    case Act::DateBcd:
        record.ValueKind = row.kind;
        applyFixedDateTime(record, data, row.act);
        return;
    case Act::Nothing:
    case Act::NotSupported:
        break;
    }
    record.ValueKind = row.kind;
}

// ---------------------------------------------------------------------------
// Combinable VIFE rows

// The integer put into a %d place: (code & mask) + offset.
struct IntArg {
    bool present;
    uint8_t mask;
    int8_t offset;
};
constexpr IntArg kNoInt{false, 0, 0};
constexpr IntArg kBit0{true, 1, 0};
constexpr IntArg kNn{true, 3, 0};
constexpr IntArg kNnMinus3{true, 3, -3};
constexpr IntArg kNnnMinus6{true, 7, -6};
constexpr IntArg kThree{true, 0, 3};

// Whether the VIFE also corrects the shown value by 10^(its integer).
enum class Rescale : uint8_t { No, Yes };

struct VifeRow {
    uint8_t first;
    uint8_t last;
    int8_t text;       // index into kVifeTexts
    bool textStepsUp;  // text index + (code - first)
    Word words[3];     // filled into the %s places in order
    IntArg number;     // filled into the %d place, after the words
    Rescale rescale;
};

using W = Word;
// Codes without a row (00h-1Fh, 3Dh-3Fh, 44h, 45h, 4Ch, 4Dh, 7Ch) add nothing.
constexpr VifeRow kVifeRows[] = {
    // first, last, text index, text index steps with the code, %s words, %d integer, rescale
    {0x20, 0x27, 0,  true,  {},                             kNoInt,     Rescale::No},
    {0x28, 0x29, 8,  false, {},                             kBit0,      Rescale::No},
    {0x2A, 0x2B, 9,  false, {},                             kBit0,      Rescale::No},
    {0x2C, 0x3C, 10, true,  {},                             kNoInt,     Rescale::No},
    {0x40, 0x40, 27, false, {W::Lower},                     kNoInt,     Rescale::No},
    {0x41, 0x41, 28, false, {W::Lower},                     kNoInt,     Rescale::No},
    {0x42, 0x42, 29, false, {W::Begin, W::First, W::Lower}, kNoInt,     Rescale::No},
    {0x43, 0x43, 29, false, {W::End, W::First, W::Lower},   kNoInt,     Rescale::No},
    {0x46, 0x46, 29, false, {W::Begin, W::Last, W::Lower},  kNoInt,     Rescale::No},
    {0x47, 0x47, 29, false, {W::End, W::Last, W::Lower},    kNoInt,     Rescale::No},
    {0x48, 0x48, 27, false, {W::Upper},                     kNoInt,     Rescale::No},
    {0x49, 0x49, 28, false, {W::Upper},                     kNoInt,     Rescale::No},
    {0x4A, 0x4A, 29, false, {W::Begin, W::First, W::Upper}, kNoInt,     Rescale::No},
    {0x4B, 0x4B, 29, false, {W::End, W::First, W::Upper},   kNoInt,     Rescale::No},
    {0x4E, 0x4E, 29, false, {W::Begin, W::Last, W::Upper},  kNoInt,     Rescale::No},
    {0x4F, 0x4F, 29, false, {W::End, W::Last, W::Upper},    kNoInt,     Rescale::No},
    {0x50, 0x53, 30, false, {W::First, W::Lower},           kNn,        Rescale::No},
    {0x54, 0x57, 30, false, {W::Last, W::Lower},            kNn,        Rescale::No},
    {0x58, 0x5B, 30, false, {W::First, W::Upper},           kNn,        Rescale::No},
    {0x5C, 0x5F, 30, false, {W::Last, W::Upper},            kNn,        Rescale::No},
    {0x60, 0x63, 31, false, {W::First},                     kNn,        Rescale::No},
    {0x64, 0x67, 31, false, {W::Last},                      kNn,        Rescale::No},
    {0x68, 0x68, 37, false, {W::Lower},                     kNoInt,     Rescale::No},
    {0x69, 0x69, 38, false, {},                             kNoInt,     Rescale::No},
    {0x6A, 0x6A, 32, false, {W::Begin, W::First},           kNoInt,     Rescale::No},
    {0x6B, 0x6B, 32, false, {W::End, W::First},             kNoInt,     Rescale::No},
    {0x6C, 0x6C, 37, false, {W::Upper},                     kNoInt,     Rescale::No},
    {0x6D, 0x6D, 39, false, {},                             kNoInt,     Rescale::No},
    {0x6E, 0x6E, 32, false, {W::Begin, W::Last},            kNoInt,     Rescale::No},
    {0x6F, 0x6F, 32, false, {W::End, W::Last},              kNoInt,     Rescale::No},
    {0x70, 0x77, 33, false, {},                             kNnnMinus6, Rescale::Yes},
    {0x78, 0x7B, 34, false, {},                             kNnMinus3,  Rescale::No},
    {0x7D, 0x7D, 33, false, {},                             kThree,     Rescale::Yes},
    {0x7E, 0x7E, 35, false, {},                             kNoInt,     Rescale::No},
};

constexpr bool vifeRowsWellFormed()
{
    int next = 0;
    for (const VifeRow &r : kVifeRows) {
        if (r.first < next || r.last < r.first || r.last > 0x7E)
            return false;
        const int lastText = r.text + (r.textStepsUp ? r.last - r.first : 0);
        if (r.text < 0 || lastText >= int(std::size(kVifeTexts)))
            return false;
        next = r.last + 1;
    }
    return true;
}
static_assert(vifeRowsWellFormed());

constexpr std::array<uint8_t, 128> vifeIndex()
{
    std::array<uint8_t, 128> index{};
    for (auto &i : index)
        i = 0xFF;
    for (std::size_t i = 0; i < std::size(kVifeRows); ++i)
        for (int code = kVifeRows[i].first; code <= kVifeRows[i].last; ++code)
            index[std::size_t(code)] = uint8_t(i);
    return index;
}
constexpr auto kVifeIndex = vifeIndex();

// Fills the %s and %d places of a translated format in order; the text
// between the places is copied in runs.
template <typename Out>
void fillFormat(QStringView format, const QStringView *args, int count, Out &out)
{
    const QChar *f = format.data();
    const qsizetype n = format.size();
    qsizetype runStart = 0;
    int next = 0;
    for (qsizetype i = 0; i + 1 < n && next < count; ++i) {
        if (f[i] == u'%' && (f[i + 1] == u's' || f[i + 1] == u'd')) {
            out.append(f + runStart, i - runStart);
            out.append(args[next].data(), args[next].size());
            ++next;
            ++i;
            runStart = i + 1;
        }
    }
    out.append(f + runStart, n - runStart);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchLanguage)

// ---------------------------------------------------------------------------
// Table routines

void ApplyPrimaryVif(TCounterResult &record, uint8_t code)
{
    ApplyPrimaryVif(record, code, dataBytesOf(record));
}

void ApplyPrimaryVif(TCounterResult &record, uint8_t code, const QByteArray &data)
{
    code &= 0x7F;
    if (const VifRow *row = findRow(kPrimaryVif, kPrimaryIndex, code))
        applyRow(record, *row, code, record.DataField, data);
}

void ApplyFbExtension(TCounterResult &record, uint8_t code)
{
    const VifRow *row = findRow(kFbExtension, kFbIndex, code & 0x7F);
    applyRow(record, row ? *row : kFbReserved, code & 0x7F, record.DataField, {});
}

void ApplyFdExtension(TCounterResult &record, uint8_t code, uint8_t dataField, const QByteArray &data)
{
    record.Quantity = 21;
    if (const VifRow *row = findRow(kFdExtension, kFdIndex, code & 0x7F))
        applyRow(record, *row, code & 0x7F, dataField, data);
}

void ApplyPlainTextUnit(TCounterResult &record, const QString &unit)
{
    record.Value = record.RawValue;
    record.ValueText = FloatToText(record.Value);
    record.UnitText = unit;
    record.ValueKind = 0;
    record.Quantity = unit == QLatin1String("Gcal") ? 1 : 0;
}

void ApplyVife(TCounterResult &record, uint8_t code)
{
    code &= 0x7F;
    if (kVifeIndex[code] == 0xFF)
        return;
    const VifeRow &row = kVifeRows[kVifeIndex[code]];
    const int text = row.text + (row.textStepsUp ? code - row.first : 0);

    QStringView args[4];
    int count = 0;
    for (Word w : row.words)
        if (w != Word::None)
            args[count++] = cachedText<kWords>(int(w));
    int number = 0;
    char16_t numberText[12];
    if (row.number.present) {
        number = (code & row.number.mask) + row.number.offset;
        char digits[12];
        const auto res = std::to_chars(digits, digits + sizeof digits, number);
        const auto length = qsizetype(res.ptr - digits);
        std::copy(digits, res.ptr, numberText);
        args[count++] = QStringView(numberText, length);
    }

    if (row.rescale == Rescale::Yes) {
        double shown = 0;
        if (TextToFloat(record.ValueText, shown))
            record.ValueText = FloatToText(ScaleByPowerOfTen(shown, number));
    }
    // The phrase is put together here and appended to Remark in one step.
    QVarLengthArray<QChar, 128> phrase;
    if (!record.Remark.isEmpty()) {
        phrase.append(QLatin1Char(','));
        phrase.append(QLatin1Char(' '));
    }
    fillFormat(cachedText<kVifeTexts>(text), args, count, phrase);
    record.Remark.append(phrase.constData(), phrase.size());
}

void ApplyFixedUnit(TCounterResult &record, uint8_t unitCode, const QByteArray &counter, bool binary)
{
    // The time and date units are BCD bytes whatever the counter coding.
    Q_UNUSED(binary);
    if (const VifRow *row = findRow(kFixedUnits, kFixedIndex, unitCode & 0x3F))
        applyRow(record, *row, unitCode & 0x3F, record.DataField, counter);
}

// ---------------------------------------------------------------------------
// Text lookups

const QString &QuantityText(int quantity)
{
    return tableText<kQuantityTexts>(quantity, kUnknownQuantity);
}

const QString &ExtensionTextOf(int index)
{
    return tableText<kExtensionTexts>(index, kUnknownExtension);
}

const QString &FunctionText(int function)
{
    return tableText<kFunctionTexts>(function & 0x7F, kUnknownFunction);
}

const QString &MediumText(int medium)
{
    return tableText<kMediumTexts>(medium, kUnknownMedium);
}

const QString &VifeText(int index)
{
    return tableText<kVifeTexts>(index, kUnknownVife);
}

const char *QuantitySourceText(int quantity)
{
    if (quantity < 0 || std::size_t(quantity) >= std::size(kQuantityTexts))
        return kUnknownQuantity;
    return kQuantityTexts[std::size_t(quantity)];
}

const char *ExtensionSourceText(int index)
{
    if (index < 0 || std::size_t(index) >= std::size(kExtensionTexts))
        return kUnknownExtension;
    return kExtensionTexts[std::size_t(index)];
}

int FixedMediumCode(int medium4)
{
    return kFixedMedia[medium4 & 0x0F];
}

const QString &UnitSymbol(int index)
{
    if (index < 0 || std::size_t(index) >= std::size(kUnitSymbols))
        return unitSymbol(0);
    return unitSymbol(index);
}
