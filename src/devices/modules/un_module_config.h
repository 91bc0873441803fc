#pragma once

// The configuration of a pulse-interface module of the Tavik-Lume and
// Quenby-M V2 families (meter types 15, 16, 18, 19): the record that is read,
// edited, written and compared, the parameter packages the modules keep, the
// conversions their dialogs show (register from rotations, flow limits, leak
// flow, pulse-value and status lists, billing days) and the JSON form used by
// `quillon-cli device config`.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>
#include <optional>

// The module configuration record; a plain value, copied whole between the
// read, the dialog, the write and the verification.
struct TTavikLumeConfig {
    std::array<uint8_t, 4> Id{};            // identification bytes as in the M-Bus header (LSB first)
    std::array<uint8_t, 2> Manufacturer{};  // manufacturer code bytes
    uint8_t Version = 0;
    uint8_t Medium = 0;                     // M-Bus medium: 6 warm water, 7 water, 22 cold water
    double RegisterValue = 0;               // register in m3
    uint32_t Rotations = 0;                 // register in rotations
    uint8_t TelegramSelection = 0;          // 16, 19: 0x00 multi telegram, 0x11 encoder telegram
    uint8_t BillingDay = 0;                 // day of month (29, 30, 31: "or last")
    uint8_t KeyDay = 0;                     // 16, 19: yearly key date
    uint8_t KeyMonth = 0;
    uint8_t Digits = 0;                     // digits of the register, 5 to 9
    uint8_t LitresPerRotationExp = 0;       // 0 = 1 l ... 3 = 1000 l per rotation
    bool ClearRotations = false;            // a request, never read from the module
    uint8_t LeakParam = 0;                  // 15, 18: leak limit time (min); 16, 19: leak flow parameter
    uint8_t LeakPeriod = 0;                 // 16, 19: hours
    uint16_t BreakFlowRot = 0;              // break flow limit, rotations per hour
    uint8_t BreakTime = 0;                  // break limit time, minutes
    uint8_t IndexFormat = 0;                // 16, 19: 0 "BCD 8", 1 "BCD 12", 2 "BCD 8 fixed at m3"
    uint16_t ErrorMask = 0;                 // status bits
    uint8_t PulseValueIndex = 0;            // 15, 16: output pulse value list index
    uint8_t PulseMode = 0;                  // 15, 16
    uint8_t PulseDuration = 0;              // 15, 16: 0 = 32 ms, 1 = 128 ms, 2 = 500 ms

    bool operator==(const TTavikLumeConfig &) const = default;
};

// The medium items of the module dialogs and the item of a medium code.
QStringList ModuleMediumItems();
int ModuleMediumIndex(uint8_t medium);
uint8_t ModuleMediumCode(int index);

namespace modules {

// The module generation of a type: 15 and 18 keep the first parameter
// package, 16 and 19 the second.
bool IsModuleType(int type);
bool IsSecondGeneration(int type);
// Types with a pulse output (15, 16).
bool HasPulseOutput(int type);

// Module memory.
inline constexpr uint8_t kTelegramCodeAddress = 0xB0;
inline constexpr uint8_t kFixedDateAddress = 0xB5;
inline constexpr uint8_t kPackageAddress = 0xC0;
// Bytes of the parameter package of a type.
int PackageLength(int type);
// Fills the fields a package holds; the others keep their values.
void ParsePackage(int type, const QByteArray &package, TTavikLumeConfig &config);

// The first eight bytes of a record as the secondary address bytes
// (identification, manufacturer, version, medium) and back.
QByteArray IdentityBytes(const TTavikLumeConfig &config);
void SetIdentity(TTavikLumeConfig &config, const QByteArray &eightBytes);

// --- Conversions of the dialogs.
// Litres per rotation of an exponent (1, 10, 100, 1000).
int LitresPerRotation(int exp);
// The register as a wheel register shows it: rotations x 10^exp / 1000 m3
// with 3 - exp decimals, cut or zero-padded on the left to digits digits
// (plus the separator).
QString RegisterText(uint64_t rotations, int exp, int digits, QChar separator = QLatin1Char('.'));
// Rotations of a register text (the decimal separator may be '.' or ',');
// nothing when the text is no number.
std::optional<uint32_t> RotationsFromText(const QString &text, int exp);
// Rotations of a register value in m3 (as many as a 32-bit count holds; a
// value for an edit is checked with RegisterError first).
uint32_t RotationsFromValue(double m3, int exp);
double RegisterValueOf(uint32_t rotations, int exp);
// The register holds `digits` digits of rotations, whatever the litres per
// rotation: at most 10^digits - 1 rotations (digits outside 5..9 count as
// the nearest of them, as the dialogs show them). Always below 2^32.
uint32_t MaxRotations(int digits);
// Why a module cannot hold the register of a record (its rotations need
// more digits than it has): a message naming the register value and the
// largest one the digits and litres per rotation allow; nothing when it fits.
std::optional<QString> RegisterError(const TTavikLumeConfig &config);
// Break flow: m3/h shown from rotations per hour, and stored back.
double BreakFlowM3h(uint16_t rotationsPerHour, int exp);
uint16_t BreakFlowRotations(double m3h, int exp);
// Maximum of the second-generation break-flow field in m3/h.
double BreakFlowMax(int exp);
// Leak flow of the second generation: its unit ("l/h" or "m3/h"), range,
// the flow shown for a leak parameter and the parameter stored for a flow.
struct TLeakFlowRange {
    double Min, Max;
    const char *Unit;
};
TLeakFlowRange LeakFlowRange(int exp);
double LeakFlowShown(uint8_t leakParam, int exp);
uint8_t LeakParamFromFlow(double flow, int exp);

// --- The configuration dialogs' captions and value lists, shared by the
// dialogs and the text of `quillon-cli device config`: the settings of a
// module as the technician sees them in the window.
enum class TModuleCaption {
    RegisterValue, Digits, LitresPerRotation, Medium, BillingDay, KeyDate, Telegram, IndexFormat,
    LeakTime, LeakFlow, LeakPeriod, BreakTime, BreakFlow, PulseMode, PulseDuration, PulseValue, ErrorMask,
};
// The caption of a setting in the dialog of the type's generation.
QString Caption(int type, TModuleCaption caption);
// The pulse modes of the type's dialog, item n for mode n.
QStringList PulseModeItems(int type);
// The index formats of the second-generation dialog, item n for format n.
QStringList IndexFormatItems();
// The telegram kinds of the second-generation dialog (multi, encoder).
QString TelegramKindText(uint8_t telegramSelection);
// The configuration as the type's dialog shows it: "caption: value unit",
// one line per setting of the type (the text of `device config`; the JSON
// form keeps the record's field names).
QStringList ModuleConfigLines(int type, const TTavikLumeConfig &config);

// Litres-per-rotation items of the second-generation dialog.
QStringList LitresPerRotationItems(int type, bool expert);
// Output pulse values (ten items) for a litres-per-rotation value; empty for
// any other value.
QStringList PulseValueItems(int litresPerRotation);
// One item of a status list: its name and bit.
struct TStatusItem {
    const char *Name;
    uint16_t Bit;
};
QVector<TStatusItem> StatusItems(int type, bool expert);
// The error-mask items of the first-generation dialog, item i for bit i.
QStringList ErrorMaskItems();
// The mask after a status list was edited: the listed bits as checked, the
// others as they were.
uint16_t ApplyStatusList(uint16_t mask, const QVector<TStatusItem> &items, const QVector<bool> &checked);

// Billing days: the day of a text (its leading digits; 0 when there are none
// or it is 32 or more); the remembered list of the settings; the list after
// a day was used.
int BillingDayOfText(const QString &text);
QVector<int> ParseBillingDays(const QString &stored);
QVector<int> RememberBillingDay(QVector<int> days, int day);
QString BillingDaysText(const QVector<int> &days);
// The fixed items "29 or last" ... "31 or last" and the text a day is shown with.
QStringList FixedBillingItems();
QString BillingDayText(int day);

// --- Comparison after a write.
bool CompareModuleConfig(int type, const TTavikLumeConfig &read, const TTavikLumeConfig &wanted);
// The fields compared that differ, each as "Field: wanted X, read Y".
QStringList ModuleConfigDifferences(int type, const TTavikLumeConfig &read, const TTavikLumeConfig &wanted);

// --- JSON form: the fields of the type, named as in the record.
QJsonObject ModuleConfigToJson(int type, const TTavikLumeConfig &config);
// Applies an edited JSON configuration to current (the module's record):
// unknown fields, fields the type does not have, identity fields that name
// another module and values out of range are refused with the field named
// (the result is then empty and error says why). expert admits what the
// dialog's expert mode admits.
std::optional<TTavikLumeConfig> ApplyModuleConfigJson(int type, const TTavikLumeConfig &current,
                                                      const QJsonObject &edited, bool expert, QString &error);

}  // namespace modules
