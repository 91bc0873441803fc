/*
 * Turns the setting bytes read from a pulse-interface module into a TTavikLumeConfig record, and
 * converts, checks, compares and prints that record. ParsePackage and SetIdentity fill it,
 * ApplyModuleConfigJson makes the wanted record from the current one and an edited document, and
 * ModuleConfigDifferences judges a read-back against what was wanted. Nothing here talks to a
 * module or keeps state between calls. The type number picks the byte layout, the permitted fields
 * and the texts. The register is kept as whole rotations, and its m3 follow from
 * LitresPerRotationExp, so changing that exponent changes the m3 of an unchanged count.
 */
#include "devices/modules/un_module_config.h"

#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace modules {

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_module_config {
    Q_DECLARE_TR_FUNCTIONS(un_module_config)
};

// Indexed by the litres-per-rotation exponent: 0 to 3 stand for 1, 10, 100 and 1000 litres. There
// is no entry beyond 3, so an exponent read from a module must be clamped or tested before it is
// used as an index.
constexpr uint64_t kPow10[] = {1, 10, 100, 1000};

// Least significant byte first: the bytes 34 12 give 0x1234. The casts to uint8_t come before the
// shift because char may be signed, and a byte from 80h up would otherwise spread its sign into
// the high bits. The caller must have checked that at + 1 is inside the array.
uint16_t Le16(const QByteArray &b, int at) { return uint16_t(uint8_t(b.at(at)) | (uint8_t(b.at(at + 1)) << 8)); }

// A small guard against the representation error of a decimal value in a
// double (12345.67 m3 must give 1234567 rotations, not 1234566).
constexpr double kTruncGuard = 1e-7;

// The guard points away from zero, so negative values are treated alike: 1234566.99999999 becomes
// 1234567, while 1234566.9 stays 1234566. NaN comes out as NaN, so the callers have to test the
// result.
double TruncGuarded(double v) { return std::trunc(v + (v >= 0 ? kTruncGuard : -kTruncGuard)); }

}  // namespace

// The four types served here. The second generation has its own package layout, and pulse output
// exists in one type of each generation, so the two predicates below cut across each other: 15 is
// first with pulse, 16 second with pulse, 18 first without, 19 second without.
bool IsModuleType(int type) { return type == 15 || type == 16 || type == 18 || type == 19; }
bool IsSecondGeneration(int type) { return type == 16 || type == 19; }
bool HasPulseOutput(int type) { return type == 15 || type == 16; }

// The lengths follow from the highest index that ParsePackage reads. Type 15 ends with three pulse
// bytes at 12 to 14, which type 18 lacks. Both second-generation types have 17 bytes, although the
// last three are used for type 16 only. An unknown type also gets 17.
int PackageLength(int type)
{
    if (type == 15)
        return 15;
    if (type == 18)
        return 12;
    return 17;
}

// Takes the settings from the package by the type's layout. The register and the identity are not
// part of it and keep the values the caller has set, as do the fields the type does not have, such
// as KeyDay for types 15 and 18. The two layouts share only the billing day's position, so an
// index must not be carried over from one branch to the other.
void ParsePackage(int type, const QByteArray &p, TTavikLumeConfig &c)
{
    auto at = [&p](int i) { return uint8_t(p.at(i)); };
    // Must come before the first use of at(), which requires a valid index. A short package leaves
    // the whole record as it was, without any sign to the caller; a longer one is accepted and its
    // tail ignored.
    if (p.size() < PackageLength(type))
        return;
    if (!IsSecondGeneration(type)) {
        c.BillingDay = at(1);
        c.ErrorMask = Le16(p, 4);
        c.BreakFlowRot = Le16(p, 6);
        c.BreakTime = at(8);
        c.LeakParam = at(9);
        c.LitresPerRotationExp = at(10);
        c.Digits = at(11);
        if (type == 15) {
            c.PulseMode = at(12);
            c.PulseDuration = at(13);
            c.PulseValueIndex = at(14);
        }
    } else {
        c.TelegramSelection = at(0);
        c.BillingDay = at(1);
        c.KeyDay = at(2);
        c.KeyMonth = at(3);
        c.BreakFlowRot = Le16(p, 4);
        c.BreakTime = at(6);
        c.LeakParam = at(7);
        c.LitresPerRotationExp = at(8);
        c.Digits = at(9);
        c.LeakPeriod = at(10);
        c.IndexFormat = at(11);
        c.ErrorMask = Le16(p, 12);
        if (type == 16) {
            c.PulseMode = at(14);
            c.PulseDuration = at(15);
            c.PulseValueIndex = at(16);
        }
    }
    // The package has no byte for this: it is an order to the module, not a setting it holds.
    // Resetting it keeps a request left in the caller's record from surviving a read.
    c.ClearRotations = false;
}

// Eight bytes: the identification and the manufacturer, both least significant byte first, then
// version and medium. SetIdentity reads the same order back, so the two have to change together.
QByteArray IdentityBytes(const TTavikLumeConfig &c)
{
    QByteArray b;
    for (uint8_t v : c.Id)
        b += char(v);
    for (uint8_t v : c.Manufacturer)
        b += char(v);
    return b + char(c.Version) + char(c.Medium);
}

// Reverse of IdentityBytes. Fewer than eight bytes change nothing, so the identity preset by the
// caller stays; bytes after the eighth are ignored.
void SetIdentity(TTavikLumeConfig &c, const QByteArray &b)
{
    if (b.size() < 8)
        return;
    for (int i = 0; i < 4; ++i)
        c.Id[std::size_t(i)] = uint8_t(b.at(i));
    c.Manufacturer = {uint8_t(b.at(4)), uint8_t(b.at(5))};
    c.Version = uint8_t(b.at(6));
    c.Medium = uint8_t(b.at(7));
}

// ---------------------------------------------------------------------------

int LitresPerRotation(int exp) { return exp >= 0 && exp <= 3 ? int(kPow10[exp]) : 0; }

namespace {

// The register value of a rotation count in m3, uncut: whole m3 and the
// 3 - exp decimals that a rotation of 10^exp litres has. In integers, so
// that no digit is lost to rounding.
QString VolumeText(uint64_t rotations, int exp, QChar separator)
{
    exp = std::clamp(exp, 0, 3);
    // In 64 bits, because a 32-bit rotation count times 1000 litres exceeds 32 bits. The caller
    // has to keep the count small enough for the product; the JSON check sends only counts below
    // 1e15 here, at most 1e18 litres.
    const uint64_t litres = rotations * kPow10[exp];
    QString text = QString::number(litres / 1000);
    if (exp < 3) {
        // Example: 1234567 rotations with exponent 1 are 12345670 litres. The whole part is 12345,
        // the remainder 670 divided by 10 gives 67, and padding to 3 - 1 = 2 places gives
        // "12345.67". The padding matters for small remainders: 50 litres must read "05", not "5".
        // With exponent 3 there are no decimals and no separator.
        const uint64_t fraction = (litres % 1000) / kPow10[exp];
        text += separator + QStringLiteral("%1").arg(fraction, 3 - exp, 10, QLatin1Char('0'));
    }
    return text;
}

// Rotations of a register value in m3, truncated as a register counts them;
// not limited to 32 bits, so that a value too large can be named.
double RotationsOfValue(double m3, int exp)
{
    // 12345.67 m3 with exponent 1 is 12345670 litres and so 1234567 rotations. The result stays a
    // double, so callers can compare a value beyond 32 bits with the limit before they convert it.
    return TruncGuarded(m3 * 1000.0 / double(kPow10[std::clamp(exp, 0, 3)]));
}

// Builds the refusal with the largest value that would fit. With 5 digits and exponent 1 that is
// 99999 rotations of 10 litres, shown as 999.99 m3. The digits are clamped as in MaxRotations, so
// the number named and the limit applied agree.
QString RegisterTooLarge(const QString &value, int exp, int digits)
{
    digits = std::clamp(digits, 5, 9);
    return un_module_config::tr("The register value %1 m3 does not fit into the %2 digits of the module's register: "
                                "with %3 l per rotation the largest register value is %4 m3.")
        .arg(value)
        .arg(digits)
        .arg(LitresPerRotation(std::clamp(exp, 0, 3)))
        .arg(VolumeText(MaxRotations(digits), exp, QLatin1Char('.')));
}

}  // namespace

// Shows the count as a register with that many digits would. The separator takes one more place,
// except with exponent 3, where there is none. Digits is not clamped here; ModuleConfigLines does
// that before the call.
QString RegisterText(uint64_t rotations, int exp, int digits, QChar separator)
{
    exp = std::clamp(exp, 0, 3);
    QString text = VolumeText(rotations, exp, separator);
    const int width = digits + (exp < 3 ? 1 : 0);
    // With exponent 1 the text "12345.67" has 8 characters. For 6 digits the width is 7 and the
    // leading digit falls away, giving "2345.67"; for 8 digits the width is 9 and a zero is added,
    // giving "012345.67". The cut affects the display only; RegisterError is what reports a count
    // that does not fit.
    if (text.size() > width)
        text = text.right(width);
    else if (text.size() < width)
        text = QString(width - text.size(), QLatin1Char('0')) + text;
    return text;
}

// Reads a register value typed in m3. Comma and point both separate the decimals, and a blank
// between digits counts as zero, so "12 45,6" is 12045.6. Blanks at the ends are trimmed first and
// do not count. Decimals finer than one rotation are cut: "12345,67" gives 1234567 rotations with
// exponent 1 and 123456 with exponent 2.
std::optional<uint32_t> RotationsFromText(const QString &text, int exp)
{
    exp = std::clamp(exp, 0, 3);
    QString t = text.trimmed();
    t.replace(QLatin1Char(' '), QLatin1Char('0'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot);
    QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    // One side may be empty, so ".5" and "5." are valid, but a lone separator is not. A second
    // separator stays in the fraction and is refused by the digit test that follows.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    for (const QString &part : {whole, fraction})
        for (QChar ch : part)
            if (!ch.isDigit())
                return std::nullopt;
    // Padding on the right makes the fraction a count of litres: "5" becomes 500, "67" becomes
    // 670. More than three decimals are dropped.
    fraction = (fraction + QStringLiteral("000")).left(3);
    const uint64_t litres = (whole.isEmpty() ? 0 : whole.toULongLong()) * 1000 + fraction.toULongLong();
    const uint64_t rotations = litres / kPow10[exp];
    // The length test also disposes of whole parts too long for the conversion above; up to 12
    // digits times 1000 fits into 64 bits. The count itself must fit the 32-bit Rotations field.
    if (whole.size() > 12 || rotations > 0xFFFFFFFFu)
        return std::nullopt;
    return uint32_t(rotations);
}

// Saturates instead of failing: NaN and negative values give 0, values beyond 32 bits give the
// largest count. The tests precede the cast because converting an out-of-range double to an
// integer is undefined. Code that must refuse a large value has to test it beforehand, as
// ApplyModuleConfigJson does.
uint32_t RotationsFromValue(double m3, int exp)
{
    const double r = RotationsOfValue(m3, exp);
    if (!(r >= 0))
        return 0;
    return r > 4294967295.0 ? 0xFFFFFFFFu : uint32_t(r);
}

double RegisterValueOf(uint32_t rotations, int exp)
{
    // The product is formed in 64 bits and stays below 2^53, so the double holds the litres
    // exactly and only the division by 1000 rounds.
    return double(uint64_t(rotations) * kPow10[std::clamp(exp, 0, 3)]) / 1000.0;
}

// The largest count a register of that many digits can show: 5 digits give 99999, 9 give
// 999999999. The upper clamp also protects the arithmetic, since ten digits would overflow
// uint32_t. A digit count outside 5 to 9, such as 0 in an unread record, is treated as the nearest
// limit.
uint32_t MaxRotations(int digits)
{
    uint32_t max = 1;
    for (int i = std::clamp(digits, 5, 9); i > 0; --i)
        max *= 10;
    return max - 1;
}

// The test is on rotations alone, because the digits count rotations, not m3. The litres per
// rotation matter only for the values named in the message.
std::optional<QString> RegisterError(const TTavikLumeConfig &config)
{
    if (config.Rotations <= MaxRotations(config.Digits))
        return std::nullopt;
    return RegisterTooLarge(VolumeText(config.Rotations, config.LitresPerRotationExp, QLatin1Char('.')),
                            config.LitresPerRotationExp, config.Digits);
}

// 300 rotations per hour with exponent 1 are 3000 litres per hour, so 3 m3/h.
double BreakFlowM3h(uint16_t rotationsPerHour, int exp)
{
    return double(LitresPerRotation(std::clamp(exp, 0, 3))) * rotationsPerHour / 1000.0;
}

// Reverse of BreakFlowM3h, cut to whole rotations: 3 m3/h with exponent 1 gives 300. The limit to
// 65535 is applied before the cast because the field has 16 bits; a negative flow gives 0.
uint16_t BreakFlowRotations(double m3h, int exp)
{
    const double l = LitresPerRotation(std::clamp(exp, 0, 3));
    const double r = TruncGuarded(std::min(65535.0, m3h * 1000.0 / l));
    if (!std::isfinite(r) || r < 0)
        return 0;
    return uint16_t(r);
}

// One rotation per hour more than the 16-bit field can hold: 65.536 m3/h with exponent 0.
// BreakFlowRotations brings a flow of this size down to 65535 rotations.
double BreakFlowMax(int exp) { return 65536.0 * LitresPerRotation(std::clamp(exp, 0, 3)) / 1000.0; }

namespace {
// Litres per rotation in the unit the leak flow is shown in. Exponent 3 has factor 1 because its
// unit is m3/h, and 1000 litres are 1 m3. It must stay in step with the units in LeakFlowRange.
int LeakFactor(int exp) { return exp == 1 ? 10 : exp == 2 ? 100 : 1; }
}  // namespace

// The upper limit is the flow of one rotation per minute, 60 times LeakFactor, and the lower one
// the flow of one rotation per hour. Unit is only marked for translation here; a caller that wants
// it in the user's language has to translate it.
TLeakFlowRange LeakFlowRange(int exp)
{
    switch (exp) {
    case 1:
        return {10, 600, QT_TRANSLATE_NOOP("un_module_config", "l/h")};
    case 2:
        return {100, 6000, QT_TRANSLATE_NOOP("un_module_config", "l/h")};
    case 3:
        return {1, 60, QT_TRANSLATE_NOOP("un_module_config", "m3/h")};
    default:
        return {1, 60, QT_TRANSLATE_NOOP("un_module_config", "l/h")};
    }
}

// LeakParam is the time in minutes for one rotation, so the flow is 60 / LeakParam rotations per
// hour times the litres of each. A parameter of 7 with exponent 0 gives 60 / 7 = 8.57, shown as
// 8.6 l/h.
double LeakFlowShown(uint8_t leakParam, int exp)
{
    // A parameter of 0 (no limit time) would divide by zero: the field
    // shows the largest flow it offers instead.
    if (leakParam == 0)
        return LeakFlowRange(exp).Max;
    const double v = LeakFactor(exp) * 60.0 / leakParam;
    // With 10 or 100 litres per rotation the flow is cut to whole l/h. A parameter of 7 with
    // exponent 1 gives 600 / 7 = 85.7 and shows 85; LeakParamFromFlow then finds 600 / 85 = 7.06
    // and returns to 7.
    if (exp == 1 || exp == 2)
        return std::trunc(v);
    return std::round(v * 10.0) / 10.0;  // halves away from zero
}

// Reverse of LeakFlowShown: 10 l/h with exponent 0 gives 60 / 10 = 6 minutes. A flow that is zero,
// negative or not finite gives 59, the longest time and so the smallest leak. So does 1 l/h, whose
// 60 minutes exceed the largest parameter.
uint8_t LeakParamFromFlow(double flow, int exp)
{
    if (!(flow > 0) || !std::isfinite(flow))
        return 59;
    const double p = TruncGuarded(LeakFactor(exp) * 60.0 / flow);
    if (p < 0 || p > 59)
        return 59;
    return uint8_t(p);
}

// Without expert mode type 19 offers 1, type 16 offers 10 and 100, and types 15 and 18 offer
// nothing. ApplyModuleConfigJson also uses the list as its set of permitted values and searches it
// for the plain number, so the items must not carry a unit.
QStringList LitresPerRotationItems(int type, bool expert)
{
    QStringList items;
    if (type == 19)
        items << QStringLiteral("1");
    if (type == 16 || expert)
        items << QStringLiteral("10") << QStringLiteral("100");
    if (expert)
        items << QStringLiteral("1000");
    return items;
}

// The position in a row is the PulseValueIndex, so the order must not change. The argument is the
// litres per rotation itself, not the exponent, and each row starts with the value of one
// rotation. Other litres give an empty list, for which ItemOf shows the bare index. The padding
// blanks are trimmed there too.
QStringList PulseValueItems(int litresPerRotation)
{
    switch (litresPerRotation) {
    case 1:
        return {"1 l   ", "2.5 l ", "5 l   ", "10 l  ", "25 l  ", "50 l  ", "100 l ", "250 l ", "500 l ", "1 m3  "};
    case 10:
        return {"10l   ", "25 l  ", "50 l  ", "100 l ", "250 l ", "500 l ", "1 m3  ", "2.5 m3", "5 m3  ", "10 m3 "};
    case 100:
        return {"100 l ", "250 l ", "500 l ", "1 m3  ", "2.5 m3", "5 m3  ", "10 m3 ", "25 m3 ", "50 m3 ", "100 m3"};
    case 1000:
        return {"1 m3  ", "2.5 m3", "5 m3  ", "10 m3 ", "25 m3 ", "50 m3 ", "100 m3", "250 m3", "500 m3", "1000 m3"};
    default:
        return {};
    }
}

// The list is also the permission to change bits: ApplyModuleConfigJson lets a second-generation
// module change just the bits offered here. Without expert mode they add up to 0x0737 for type 19
// and 0x0F37 for type 16; expert mode completes them to 0xFFFF.
QVector<TStatusItem> StatusItems(int type, bool expert)
{
    QVector<TStatusItem> items = {{"Status_NoInit", 0x0200},     {"Status_Admin", 0x0400},
                                  {"Status_Operator", 0x0100},   {"Alarm_Return_Flow", 0x0001},
                                  {"Alarm_Leak_Flow", 0x0002},   {"Alarm_Break_Flow", 0x0004},
                                  {"Alarm_Remove", 0x0010},      {"Alarm_Low_Power", 0x0020}};
    if (type == 16 || expert)
        items.append({"Alarm_Magnet", 0x0800});
    if (expert)
        items += QVector<TStatusItem>{{"Alarm_Warm_Boot", 0x0040},   {"Alarm_Firmware", 0x0080},
                                      {"Alarm_System_Halt", 0x0008}, {"Error_Tamper_Coil", 0x1000},
                                      {"Error_Pickup_Coil", 0x2000}, {"Error_Storage", 0x4000},
                                      {"Error_Hardware", 0x8000}};
    return items;
}

// Item n describes bit n, and ModuleConfigLines prints what follows the first blank as the bit's
// name. Both the order and the blank after the hexadecimal value have to stay.
QStringList ErrorMaskItems()
{
    return {"0x0001 ALARM_FLOW_RETURN", "0x0002 ALARM_FLOW_LEAKAGE", "0x0004 ALARM_ FLOW_BREAK",
            "0x0008 ALARM_HALT",        "0x0010 ALARM_TAMPER",       "0x0020 ALARM_POWER_LOW",
            "0x0040 ALARM_WARM_BOOT",   "0x0080 ALARM_SOFTWARE",     "0x0100 STATUS_OPEN",
            "0x0200 STATUS_NO_INIT",    "0x0400 STATUS_SERVICE",     "0x0800 ALARM_MAGNET",
            "0x1000 ERROR_TAMPER_DEFECTED", "0x2000 ERROR_PICKUP",   "0x4000 ERROR_STORAGE",
            "0x8000 ERROR_HARDWARE"};
}

// Bits without an item keep their value. With the normal list of type 19, which has no item for
// 0x0800, clearing Alarm_Return_Flow turns 0x0801 into 0x0800. If the lists differ in length, the
// surplus entries are ignored.
uint16_t ApplyStatusList(uint16_t mask, const QVector<TStatusItem> &items, const QVector<bool> &checked)
{
    for (qsizetype i = 0; i < items.size() && i < checked.size(); ++i) {
        if (checked[i])
            mask |= items[i].Bit;
        else
            mask &= uint16_t(~items[i].Bit);
    }
    return mask;
}

// Reads the number at the start of a text, so "29 or last" gives 29 in whatever language the rest
// is. Reading stops at the first other character or after three digits. 0 means that no usable day
// was found, as for an empty text or for 32 and above.
int BillingDayOfText(const QString &text)
{
    int n = 0;
    int digits = 0;
    for (QChar ch : text) {
        if (!ch.isDigit() || digits >= 3)
            break;
        n = n * 10 + ch.digitValue();
        ++digits;
    }
    if (digits == 0 || n >= 32)
        return 0;
    return n;
}

// Gives the days sorted and without duplicates, an order that RememberBillingDay relies on. Parts
// that are no number or lie outside 1 to 28 are dropped silently: "15,x,31,5,15" gives 5 and 15.
// The days 29 to 31 are not stored because FixedBillingItems supplies them.
QVector<int> ParseBillingDays(const QString &stored)
{
    QVector<int> days;
    for (const QString &part : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int d = part.trimmed().toInt(&ok);
        if (ok && d >= 1 && d <= 28 && !days.contains(d))
            days << d;
    }
    std::sort(days.begin(), days.end());
    return days;
}

// Expects a sorted list, as ParseBillingDays returns it, since lower_bound finds the place to
// insert: 10 added to 1, 15 gives 1, 10, 15. The list comes by value, so the caller must use the
// result.
QVector<int> RememberBillingDay(QVector<int> days, int day)
{
    if (day >= 1 && day <= 28 && !days.contains(day)) {
        days.insert(std::lower_bound(days.begin(), days.end(), day), day);
    }
    return days;
}

QString BillingDaysText(const QVector<int> &days)
{
    QStringList parts;
    for (int d : days)
        parts << QString::number(d);
    return parts.join(QLatin1Char(','));
}

// Item n stands for day 29 + n, which BillingDayText relies on. The number stays in front and
// outside the translated part, so that BillingDayOfText can read it back.
QStringList FixedBillingItems()
{
    return {QStringLiteral("29 ") + un_module_config::tr("or last"), QStringLiteral("30 ") + un_module_config::tr("or last"),
            QStringLiteral("31 ") + un_module_config::tr("or last")};
}

QString BillingDayText(int day)
{
    if (day >= 29 && day <= 31)
        return FixedBillingItems().at(day - 29);
    return QString::number(day);
}

// ---------------------------------------------------------------------------
// Fields: one table drives the comparison, the JSON form and its checks.

namespace {

enum TFieldKind { fkByte, fkWord, fkBool, fkReal, fkRotations };
// Which types a field belongs to.
enum TTypes : uint8_t { T15 = 1, T16 = 2, T18 = 4, T19 = 8, TAll = 15, TGen2 = T16 | T19, TPulse = T15 | T16 };

// One row of the field table. Name is both the key in the JSON form and the name that FieldValue
// and SetField look for, so it must be spelt alike in all three places.
struct TField {
    const char *Name;
    uint8_t Types;
    bool Compared;  // part of the read-back comparison
};

// A new setting needs a row here and a branch in both FieldValue and SetField; its limits belong
// in ApplyModuleConfigJson. RegisterValue is not marked as compared because
// ModuleConfigDifferences checks it separately with a tolerance, and ClearRotations because it is
// an order that cannot be read back.
constexpr TField kFields[] = {
    {"Medium", TAll, true},          {"RegisterValue", TAll, false},    {"Rotations", TAll, false},
    {"TelegramSelection", TGen2, true}, {"BillingDay", TAll, true},     {"KeyDay", TGen2, true},
    {"KeyMonth", TGen2, true},       {"Digits", TAll, true},            {"LitresPerRotationExp", TAll, true},
    {"ClearRotations", TAll, false}, {"LeakParam", TAll, true},         {"LeakPeriod", TGen2, true},
    {"BreakFlowRot", TAll, true},    {"BreakTime", TAll, true},         {"IndexFormat", TGen2, true},
    {"ErrorMask", TAll, true},       {"PulseValueIndex", TPulse, true}, {"PulseMode", TPulse, true},
    {"PulseDuration", TPulse, true},
};

// An unknown type gives 0, which matches no row of kFields: its JSON form then has the identity
// only, and an edited document is refused at its first setting.
uint8_t TypeBit(int type) { return type == 15 ? T15 : type == 16 ? T16 : type == 18 ? T18 : type == 19 ? T19 : 0; }

// The value of a numeric field (all but RegisterValue and ClearRotations).
double FieldValue(const TTavikLumeConfig &c, const QString &name)
{
    if (name == QLatin1String("Medium")) return c.Medium;
    if (name == QLatin1String("RegisterValue")) return c.RegisterValue;
    if (name == QLatin1String("Rotations")) return c.Rotations;
    if (name == QLatin1String("TelegramSelection")) return c.TelegramSelection;
    if (name == QLatin1String("BillingDay")) return c.BillingDay;
    if (name == QLatin1String("KeyDay")) return c.KeyDay;
    if (name == QLatin1String("KeyMonth")) return c.KeyMonth;
    if (name == QLatin1String("Digits")) return c.Digits;
    if (name == QLatin1String("LitresPerRotationExp")) return c.LitresPerRotationExp;
    if (name == QLatin1String("ClearRotations")) return c.ClearRotations ? 1 : 0;
    if (name == QLatin1String("LeakParam")) return c.LeakParam;
    if (name == QLatin1String("LeakPeriod")) return c.LeakPeriod;
    if (name == QLatin1String("BreakFlowRot")) return c.BreakFlowRot;
    if (name == QLatin1String("BreakTime")) return c.BreakTime;
    if (name == QLatin1String("IndexFormat")) return c.IndexFormat;
    if (name == QLatin1String("ErrorMask")) return c.ErrorMask;
    if (name == QLatin1String("PulseValueIndex")) return c.PulseValueIndex;
    if (name == QLatin1String("PulseMode")) return c.PulseMode;
    if (name == QLatin1String("PulseDuration")) return c.PulseDuration;
    // A table name without a branch above ends here and reads 0 from both records, so the
    // comparison would never report a difference in it.
    return 0;
}

// Narrows the number to the field's type without checking it; the limits are the caller's task.
// ApplyModuleConfigJson works on a copy and discards it when a value is refused, so the current
// record stays unchanged. An unknown name changes nothing.
void SetField(TTavikLumeConfig &c, const QString &name, double v)
{
    if (name == QLatin1String("Medium")) c.Medium = uint8_t(v);
    else if (name == QLatin1String("RegisterValue")) c.RegisterValue = v;
    else if (name == QLatin1String("Rotations")) c.Rotations = uint32_t(v);
    else if (name == QLatin1String("TelegramSelection")) c.TelegramSelection = uint8_t(v);
    else if (name == QLatin1String("BillingDay")) c.BillingDay = uint8_t(v);
    else if (name == QLatin1String("KeyDay")) c.KeyDay = uint8_t(v);
    else if (name == QLatin1String("KeyMonth")) c.KeyMonth = uint8_t(v);
    else if (name == QLatin1String("Digits")) c.Digits = uint8_t(v);
    else if (name == QLatin1String("LitresPerRotationExp")) c.LitresPerRotationExp = uint8_t(v);
    else if (name == QLatin1String("ClearRotations")) c.ClearRotations = v != 0;
    else if (name == QLatin1String("LeakParam")) c.LeakParam = uint8_t(v);
    else if (name == QLatin1String("LeakPeriod")) c.LeakPeriod = uint8_t(v);
    else if (name == QLatin1String("BreakFlowRot")) c.BreakFlowRot = uint16_t(v);
    else if (name == QLatin1String("BreakTime")) c.BreakTime = uint8_t(v);
    else if (name == QLatin1String("IndexFormat")) c.IndexFormat = uint8_t(v);
    else if (name == QLatin1String("ErrorMask")) c.ErrorMask = uint16_t(v);
    else if (name == QLatin1String("PulseValueIndex")) c.PulseValueIndex = uint8_t(v);
    else if (name == QLatin1String("PulseMode")) c.PulseMode = uint8_t(v);
    else if (name == QLatin1String("PulseDuration")) c.PulseDuration = uint8_t(v);
}

// The bytes are stored least significant first and printed in reverse: 78 56 34 12 gives
// "12345678". The digits A to F come out in capitals, which is why a document's Id is put in
// capitals before it is compared.
QString IdText(const TTavikLumeConfig &c)
{
    return QString::asprintf("%02X%02X%02X%02X", c.Id[3], c.Id[2], c.Id[1], c.Id[0]);
}

QString ManufacturerText(const TTavikLumeConfig &c)
{
    return ManufacturerToText(uint16_t(c.Manufacturer[0] | (c.Manufacturer[1] << 8)));
}

}  // namespace

bool CompareModuleConfig(int type, const TTavikLumeConfig &read, const TTavikLumeConfig &wanted)
{
    return ModuleConfigDifferences(type, read, wanted).isEmpty();
}

// An empty list means that the module holds what was wanted. The register is compared for any type
// and with a tolerance, which leaves room for water counted between the write and the read-back:
// wanted 100 and read 101 agree, 101.1 does not. The negated comparison makes a NaN count as a
// difference.
QStringList ModuleConfigDifferences(int type, const TTavikLumeConfig &read, const TTavikLumeConfig &wanted)
{
    QStringList out;
    const uint8_t bit = TypeBit(type);
    // (1.1 m3 apart is a difference, also where the subtraction of the two
    // doubles comes out a hair below 1.1)
    if (!(std::fabs(wanted.RegisterValue - read.RegisterValue) < 1.1 - 1e-9))
        out << QStringLiteral("RegisterValue: wanted %1, read %2")
                   .arg(FloatToText(wanted.RegisterValue), FloatToText(read.RegisterValue));
    // These fields are compared exactly. They are whole numbers of at most 32 bits, which a double
    // holds without loss, so the inequality below is reliable.
    for (const TField &f : kFields) {
        if (!f.Compared || !(f.Types & bit))
            continue;
        const QString name = QLatin1String(f.Name);
        const double w = FieldValue(wanted, name);
        const double r = FieldValue(read, name);
        if (w != r)
            out << QStringLiteral("%1: wanted %2, read %3").arg(name).arg(w).arg(r);
    }
    return out;
}

// Writes the identity and the fields the type has. Each key is one that ApplyModuleConfigJson
// accepts for the same type, so the object can be edited and given back whole.
QJsonObject ModuleConfigToJson(int type, const TTavikLumeConfig &c)
{
    QJsonObject o;
    o.insert(QStringLiteral("Id"), IdText(c));
    o.insert(QStringLiteral("Manufacturer"), ManufacturerText(c));
    o.insert(QStringLiteral("Version"), c.Version);
    const uint8_t bit = TypeBit(type);
    for (const TField &f : kFields) {
        if (!(f.Types & bit))
            continue;
        const QString name = QLatin1String(f.Name);
        // Written as a JSON boolean because ApplyModuleConfigJson refuses a number for this key.
        if (name == QLatin1String("ClearRotations"))
            o.insert(name, c.ClearRotations);
        else
            o.insert(name, FieldValue(c, name));
    }
    return o;
}


// Makes the wanted record from the current one: identity first, then each key by itself, then the
// rules that join several fields, and the register last. Keys left out keep the current value. The
// first violation ends the call with no record and the reason in error; success clears error.
std::optional<TTavikLumeConfig> ApplyModuleConfigJson(int type, const TTavikLumeConfig &current,
                                                      const QJsonObject &edited, bool expert, QString &error)
{
    const uint8_t bit = TypeBit(type);
    TTavikLumeConfig c = current;
    // A clear has to be requested by the document itself; one left over in the current record is
    // not repeated.
    c.ClearRotations = false;
    // The register is kept as given, in doubles, next to the record. The field in c is clamped and
    // narrowed, and a number that is too large must still be recognised and named in the refusal.
    double valueGiven = current.RegisterValue;
    double rotationsGiven = current.Rotations;
    auto fail = [&error](const QString &field, const QString &why) {
        error = QStringLiteral("field \"%1\": %2").arg(field, why);
        return std::nullopt;
    };
    // Identity: read-only, but a file may name the module it is meant for.
    if (edited.contains(QStringLiteral("Id")) && edited.value(QStringLiteral("Id")).toString().toUpper() != IdText(current))
        return fail(QStringLiteral("Id"), QStringLiteral("the file is for module %1, this module is %2")
                                              .arg(edited.value(QStringLiteral("Id")).toString(), IdText(current)));
    if (edited.contains(QStringLiteral("Manufacturer")) &&
        edited.value(QStringLiteral("Manufacturer")).toString().toUpper() != ManufacturerText(current))
        return fail(QStringLiteral("Manufacturer"), QStringLiteral("this module is of %1").arg(ManufacturerText(current)));
    // A Version that is no number reads as -1, which no stored version equals, so it is refused
    // like a wrong one. The Id and Manufacturer tests work the same way: a value that is no string
    // reads as an empty text and does not match.
    if (edited.contains(QStringLiteral("Version")) && edited.value(QStringLiteral("Version")).toDouble(-1) != current.Version)
        return fail(QStringLiteral("Version"), QStringLiteral("this module has version %1").arg(current.Version));

    // The object's keys come in its own order, not by dependency: BreakTime, Digits and KeyDay are
    // met before RegisterValue. Rules over several fields therefore have to wait until the loop
    // has ended.
    for (auto it = edited.begin(); it != edited.end(); ++it) {
        const QString key = it.key();
        // The identity was tested above and is never changed. "comment" is a free remark for the
        // reader of the document; other unknown keys are errors, so a misspelt setting does not
        // pass unnoticed.
        if (key == QLatin1String("Id") || key == QLatin1String("Manufacturer") || key == QLatin1String("Version") ||
            key == QLatin1String("comment"))
            continue;
        const TField *field = nullptr;
        for (const TField &f : kFields)
            if (key == QLatin1String(f.Name))
                field = &f;
        if (!field)
            return fail(key, QStringLiteral("unknown field"));
        if (!(field->Types & bit))
            return fail(key, QStringLiteral("a module of type %1 has no such setting").arg(type));
        const QJsonValue v = it.value();
        if (key == QLatin1String("ClearRotations")) {
            if (!v.isBool())
                return fail(key, QStringLiteral("must be true or false"));
            c.ClearRotations = v.toBool();
            continue;
        }
        if (!v.isDouble())
            return fail(key, QStringLiteral("must be a number"));
        const double d = v.toDouble();
        if (key != QLatin1String("RegisterValue") && d != std::trunc(d))
            return fail(key, QStringLiteral("must be a whole number"));
        // The register is checked against the digits once every field is
        // in (the digits may be edited too), with the value as given.
        if (key == QLatin1String("RegisterValue"))
            valueGiven = d;
        else if (key == QLatin1String("Rotations"))
            rotationsGiven = d;
        // The clamp bounds the number before SetField narrows it. The tests below look at d, the
        // number as written, so 256 given for a one-byte field is judged as 256 and not as what is
        // left of it.
        SetField(c, key, std::clamp(d, -1.0, 4294967295.0));
        auto range = [&](double lo, double hi) -> bool { return d >= lo && d <= hi; };
        QString bad;
        if (key == QLatin1String("Medium") && d != 6 && d != 7 && d != 22)
            bad = QStringLiteral("must be 6 (warm water), 7 (water) or 22 (cold water)");
        else if (key == QLatin1String("TelegramSelection") && d != 0 && d != 0x11)
            bad = QStringLiteral("must be 0 (multi telegram) or 17 (0x11, encoder telegram)");
        else if (key == QLatin1String("BillingDay") && !range(1, IsSecondGeneration(type) ? 31 : 28))
            bad = QStringLiteral("must be from 1 to %1").arg(IsSecondGeneration(type) ? 31 : 28);
        else if (key == QLatin1String("KeyMonth") && !range(1, 12))
            bad = QStringLiteral("must be from 1 to 12");
        else if (key == QLatin1String("KeyDay") && !range(1, 31))
            bad = QStringLiteral("must be from 1 to 31");
        else if (key == QLatin1String("Digits") && !range(5, 9))
            bad = QStringLiteral("must be from 5 to 9");
        else if (key == QLatin1String("LeakParam") && !range(1, 59))
            bad = QStringLiteral("must be from 1 to 59");
        else if (key == QLatin1String("LeakPeriod") && !range(1, 255))
            bad = QStringLiteral("must be from 1 to 255");
        else if (key == QLatin1String("BreakFlowRot") && !range(1, 65535))
            bad = QStringLiteral("must be from 1 to 65535");
        else if (key == QLatin1String("BreakTime") && !range(1, 59))
            bad = QStringLiteral("must be from 1 to 59");
        else if (key == QLatin1String("IndexFormat") && !range(0, 2))
            bad = QStringLiteral("must be 0, 1 or 2");
        else if (key == QLatin1String("ErrorMask") && !range(0, 65535))
            bad = QStringLiteral("must be from 0 to 65535");
        else if (key == QLatin1String("PulseValueIndex") && !range(0, 9))
            bad = QStringLiteral("must be from 0 to 9");
        else if (key == QLatin1String("PulseMode") && !range(0, type == 16 ? 7 : 6))
            bad = QStringLiteral("must be from 0 to %1").arg(type == 16 ? 7 : 6);
        else if (key == QLatin1String("PulseDuration") && !range(0, 2))
            bad = QStringLiteral("must be 0 (32 ms), 1 (128 ms) or 2 (500 ms)");
        else if ((key == QLatin1String("Rotations") || key == QLatin1String("RegisterValue")) && !(d >= 0))
            bad = QStringLiteral("must not be negative");
        else if (key == QLatin1String("LitresPerRotationExp")) {
            // Only a changed value has to be in the list. A module that already holds a value not
            // offered can still have its other settings edited. For type 16 without expert mode, a
            // change to 2 (100 litres) passes and a change to 0 (1 litre) does not.
            if (!range(0, 3))
                bad = QStringLiteral("must be from 0 to 3");
            else if (d != current.LitresPerRotationExp && IsSecondGeneration(type) &&
                     !LitresPerRotationItems(type, expert).contains(QString::number(LitresPerRotation(int(d)))))
                bad = un_module_config::tr("Litres per Rotation value is not valid");
        }
        if (!bad.isEmpty())
            return fail(key, bad);
    }
    // The settings the Quenby-M V2 dialog shows read-only.
    if (type == 18 && (c.Digits != current.Digits || c.LitresPerRotationExp != current.LitresPerRotationExp))
        return fail(c.Digits != current.Digits ? QStringLiteral("Digits") : QStringLiteral("LitresPerRotationExp"),
                    QStringLiteral("cannot be changed on this module type"));
    // The second generation changes the digits only in expert mode.
    if (IsSecondGeneration(type) && !expert && c.Digits != current.Digits)
        return fail(QStringLiteral("Digits"), QStringLiteral("can be changed in expert mode only (--expert)"));
    // Status bits the second generation's list does not offer keep their value.
    if (IsSecondGeneration(type) && c.ErrorMask != current.ErrorMask) {
        uint16_t offered = 0;
        for (const TStatusItem &s : StatusItems(type, expert))
            offered |= s.Bit;
        // The exclusive-or marks the changed bits, and the mask leaves those not offered. For type
        // 19 without expert mode, going from 0x0001 to 0x0003 passes, while 0x0801 is refused
        // because of 0x0800. The message names just the refused bits.
        if ((c.ErrorMask ^ current.ErrorMask) & ~offered)
            return fail(QStringLiteral("ErrorMask"),
                        QString::asprintf("bits 0x%.4x cannot be changed%s", unsigned((c.ErrorMask ^ current.ErrorMask) & ~offered),
                                          expert ? "" : " (more in expert mode, --expert)"));
    }
    // Either key is enough to check the merged date: with 31 held as KeyDay, a document that only
    // sets KeyMonth to 4 is refused, because 31 April does not exist. If neither key is given, the
    // date held by the module is not judged.
    if (IsSecondGeneration(type) && edited.contains(QStringLiteral("KeyDay")) + edited.contains(QStringLiteral("KeyMonth")) > 0) {
        if (!QDate::isValid(2024, c.KeyMonth, c.KeyDay))  // a leap year admits 29 February
            return fail(QStringLiteral("KeyDay"), QStringLiteral("%1.%2. is no date").arg(c.KeyDay).arg(c.KeyMonth));
    }
    // The register: given as m3 or as rotations. A document read from the
    // module carries both; the one that was edited counts, and two edits
    // must agree.
    const bool valueEdited = edited.contains(QStringLiteral("RegisterValue")) &&
                             std::fabs(valueGiven - current.RegisterValue) > 1e-9;
    const bool rotationsEdited = edited.contains(QStringLiteral("Rotations")) && rotationsGiven != current.Rotations;
    // The register the module is to hold must fit its digits: a value too
    // large is refused, never cut or clamped. A lowered digit count needs a
    // register that fits it (the register is written after the digits).
    const int exp = std::clamp(int(c.LitresPerRotationExp), 0, 3);
    // Tested on the uncut value, before RotationsFromValue could saturate it, and with the wanted
    // digits and exponent. For 5 digits and exponent 1, 1000 m3 makes 100000 rotations, more than
    // 99999, and is refused.
    if (valueEdited && RotationsOfValue(valueGiven, exp) > MaxRotations(c.Digits))
        return fail(QStringLiteral("RegisterValue"),
                    RegisterTooLarge(QString::number(valueGiven, 'g', 15), exp, c.Digits));
    // The limit of 1e15 concerns the message only: below it the count times 1000 fits the 64-bit
    // arithmetic of VolumeText, above it the value is printed from the double.
    if (!valueEdited && rotationsEdited && rotationsGiven > MaxRotations(c.Digits))
        return fail(QStringLiteral("Rotations"),
                    RegisterTooLarge(rotationsGiven < 1e15 ? VolumeText(uint64_t(rotationsGiven), exp, QLatin1Char('.'))
                                                           : QString::number(rotationsGiven * kPow10[exp] / 1000, 'g', 15),
                                     exp, c.Digits));
    // The register was not edited but the digits were, so the count already held must fit the new
    // number of digits. Without a change of digits it is not tested, so a module whose count is
    // already too large can still have other settings edited.
    if (!valueEdited && !rotationsEdited && c.Digits != current.Digits) {
        if (const auto tooLarge = RegisterError(c))
            return fail(QStringLiteral("Digits"), *tooLarge);
    }
    // An edited value is brought to whole rotations and converted back, so both register fields
    // describe the same state: 12.349 m3 with exponent 1 gives 1234 rotations and 12.34 m3. In the
    // other branch 1000 rotations, 10 m3 with exponent 1, become 100 m3 when the exponent is
    // changed to 2.
    if (valueEdited) {
        const uint32_t r = RotationsFromValue(valueGiven, exp);
        if (rotationsEdited && r != c.Rotations)
            return fail(QStringLiteral("Rotations"), QStringLiteral("does not match RegisterValue (%1 rotations)").arg(r));
        c.Rotations = r;
        c.RegisterValue = RegisterValueOf(r, c.LitresPerRotationExp);
    } else {
        // Edited rotations, or the litres per rotation changed: the
        // rotations stay, the m3 follow.
        c.RegisterValue = rotationsEdited || c.LitresPerRotationExp != current.LitresPerRotationExp
                              ? RegisterValueOf(c.Rotations, c.LitresPerRotationExp)
                              : current.RegisterValue;
    }
    error.clear();
    return c;
}

}  // namespace modules

// ---------------------------------------------------------------------------
// The dialogs' captions and value lists. The texts stand under the contexts
// of the two configuration dialogs, which take their labels from here.

namespace {

// In the order of ModuleMediumItems: warm water, water, cold water. Both lists must keep the same
// order, as the index is what links them.
constexpr uint8_t kMediumCodes[3] = {6, 7, 22};

// The context names used for the lookup at run time. They must equal the literals in the
// QT_TRANSLATE_NOOP marks below, which the translation tool reads from the source text; otherwise
// the texts stay untranslated.
constexpr const char *kFirstDialog = "TDialogTavikLumeConfiguration";
constexpr const char *kSecondDialog = "TDialogTavikLume49Configuration";

struct TCaptionRow {
    modules::TModuleCaption Caption;
    const char *First;   // the first-generation dialog's label (types 15, 18); nullptr: none
    const char *Second;  // the second-generation dialog's label (types 16, 19); nullptr: none
};

using C = modules::TModuleCaption;
// Searched by caption, so the order of the rows is free. The marks leave the texts as they are;
// Caption translates them at each call. A nullptr states that this generation's dialog has no such
// field.
constexpr TCaptionRow kCaptions[] = {
    {C::RegisterValue, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Register value"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Register Value")},
    {C::Digits, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Number of digits in register"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Number of digits in register")},
    {C::LitresPerRotation, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Liters per rotation"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Liters per Rotation")},
    {C::Medium, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Measured Medium"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Measured Medium")},
    {C::BillingDay, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Billing day"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Billing day (Month)")},
    {C::KeyDate, nullptr, QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Key Date (Year)")},
    {C::Telegram, nullptr, QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Telegram")},
    {C::IndexFormat, nullptr, QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Index Format")},
    {C::LeakTime, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Limit time for leakage"), nullptr},
    {C::LeakFlow, nullptr, QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Leak Flow")},
    {C::LeakPeriod, nullptr, QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Leak Period")},
    {C::BreakTime, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Limit time for break"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Break Period")},
    {C::BreakFlow, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Limit flow for break"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Break Flow")},
    {C::PulseMode, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Pulse mode"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Pulse Mode")},
    {C::PulseDuration, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Pulse duration"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Pulse Length")},
    {C::PulseValue, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Output pulse value"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Pulse Value")},
    {C::ErrorMask, QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Error Mask"),
     QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Status")},
};

// In both lists the position is the PulseMode code. The first generation has 0 to 6, the second 0
// to 7, the same limits ApplyModuleConfigJson applies to types 15 and 16. Entries without a mark,
// such as "B1", come back from the translation unchanged.
const char *const kFirstPulseModes[] = {
    QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "Off pulse output"), "B1", "B2", "B3", "B4",
    QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "B5 (NAMUR with direction)"),
    QT_TRANSLATE_NOOP("TDialogTavikLumeConfiguration", "B6 (NAMUR with balanced pulses)")};
const char *const kSecondPulseModes[] = {
    QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Off - I1 = Off / I2 = Off"),
    QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "B1 - I1 = bal. pulse / I2 = Error"),
    QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "B2 - I1 = fwd. pulse / I2 = rev. pulse"),
    QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "B3 - I1 = pulse / I2 = direction"),
    QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "B4 - I1 = bal. pulse / I2 = Error"),
    QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "B5 - I1 = Namur fwd/rev / I2 = Off (Opto-OD)"),
    QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "B6 - I1 = bal. Namur / I2 = Off (OD-AM)"),
    QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "B7 - I1 = bal. pulse / I2= bal. pulse")};

// The pulse durations of both dialogs, in ms, item n for code n.
constexpr int kPulseDurations[] = {32, 128, 500};

QString Translated(const char *context, const char *text) { return QCoreApplication::translate(context, text); }

// An item of a list for a code, or the code itself when the list has no such item.
QString ItemOf(const QStringList &items, int index)
{
    // Codes come from the module and may lie outside the list, so they are tested before at(). An
    // unknown code is shown as its number: 12 in a list of ten gives "12".
    return index >= 0 && index < items.size() ? items.at(index).trimmed() : QString::number(index);
}

}  // namespace

QStringList ModuleMediumItems()
{
    return {QCoreApplication::translate("Dialog_TavikLume_Configuration", "Warm Water"),
            QCoreApplication::translate("Dialog_TavikLume_Configuration", "Water"),
            QCoreApplication::translate("Dialog_TavikLume_Configuration", "Cold Water")};
}

// A medium that is not in the list gives 0, so the result is a valid index into ModuleMediumItems.
// The way back through ModuleMediumCode therefore restores only 6, 7 and 22; other codes come back
// as 6.
int ModuleMediumIndex(uint8_t medium)
{
    for (int i = 0; i < 3; ++i)
        if (kMediumCodes[i] == medium)
            return i;
    return 0;
}

// The clamp also takes the -1 that a list without a selection reports, and gives the first code
// for it.
uint8_t ModuleMediumCode(int index) { return kMediumCodes[std::clamp(index, 0, 2)]; }

namespace modules {

// Gives an empty text when the generation's dialog has no such field, as for KeyDate with types 15
// and 18. Types other than 16 and 19 use the first dialog's labels.
QString Caption(int type, TModuleCaption caption)
{
    const bool second = IsSecondGeneration(type);
    for (const TCaptionRow &row : kCaptions)
        if (row.Caption == caption) {
            const char *text = second ? row.Second : row.First;
            return text ? Translated(second ? kSecondDialog : kFirstDialog, text) : QString();
        }
    return {};
}

QStringList PulseModeItems(int type)
{
    QStringList items;
    if (IsSecondGeneration(type)) {
        for (const char *text : kSecondPulseModes)
            items << Translated(kSecondDialog, text);
    } else {
        for (const char *text : kFirstPulseModes)
            items << Translated(kFirstDialog, text);
    }
    return items;
}

// The position is the IndexFormat code, 0 to 2.
QStringList IndexFormatItems()
{
    return {QStringLiteral("BCD 8"), QStringLiteral("BCD 12"), Translated(kSecondDialog, QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "BCD 8 fixed at m3"))};
}

// Only 0x11 is shown as the encoder telegram; each other value counts as the multi telegram,
// including those that ApplyModuleConfigJson would not accept.
QString TelegramKindText(uint8_t telegramSelection)
{
    return telegramSelection == 0x11
               ? Translated(kSecondDialog, QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Encoder Telegram"))
               : Translated(kSecondDialog, QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "Multi Telegram"));
}

// Prints a record as "caption: value" lines, with the fields chosen by generation and pulse
// output. It has to cope with whatever a module returned, so codes outside the lists are shown as
// numbers instead of being used as an index.
QStringList ModuleConfigLines(int type, const TTavikLumeConfig &c)
{
    const bool second = IsSecondGeneration(type);
    const int exp = c.LitresPerRotationExp;
    const int litres = LitresPerRotation(exp);
    QStringList lines;
    const auto line = [&](TModuleCaption caption, const QString &value) {
        lines << Caption(type, caption) + QStringLiteral(": ") + value;
    };
    lines << QStringLiteral("ID: ") + IdText(c) << un_module_config::tr("Manufacturer") + QStringLiteral(": ") + ManufacturerText(c)
          << un_module_config::tr("Version") + QStringLiteral(": ") + QString::number(c.Version);
    // Printed from the rotations, not from RegisterValue, so no digit is lost to rounding. The
    // digits are clamped for the width only; the next line shows the number as the module gave it.
    line(TModuleCaption::RegisterValue,
         RegisterText(c.Rotations, exp, std::clamp(int(c.Digits), 5, 9)) + QStringLiteral(" m3"));
    line(TModuleCaption::Digits, QString::number(c.Digits));
    line(TModuleCaption::LitresPerRotation, QStringLiteral("%1 l").arg(litres));
    line(TModuleCaption::Medium, QStringLiteral("%1 - %2").arg(c.Medium).arg(ModuleMediumItems().at(ModuleMediumIndex(c.Medium))));
    line(TModuleCaption::BillingDay, BillingDayText(c.BillingDay));
    if (second) {
        line(TModuleCaption::KeyDate, QStringLiteral("%1.%2.").arg(c.KeyDay, 2, 10, QLatin1Char('0')).arg(c.KeyMonth, 2, 10, QLatin1Char('0')));
        line(TModuleCaption::Telegram, TelegramKindText(c.TelegramSelection));
        line(TModuleCaption::IndexFormat, ItemOf(IndexFormatItems(), c.IndexFormat));
        const TLeakFlowRange leak = LeakFlowRange(exp);
        // The same LeakParam byte is a flow here and a time in minutes for the first generation
        // below. A value of 7 with exponent 1 reads "85 l/h" here and "7 min" there.
        line(TModuleCaption::LeakFlow, FloatToText(LeakFlowShown(c.LeakParam, exp)) + QLatin1Char(' ') + QLatin1String(leak.Unit));
        line(TModuleCaption::LeakPeriod,
             QStringLiteral("%1 %2").arg(c.LeakPeriod).arg(Translated(kSecondDialog, QT_TRANSLATE_NOOP("TDialogTavikLume49Configuration", "hours"))));
    } else {
        line(TModuleCaption::LeakTime, QStringLiteral("%1 min").arg(c.LeakParam));
    }
    line(TModuleCaption::BreakTime, QStringLiteral("%1 min").arg(c.BreakTime));
    line(TModuleCaption::BreakFlow, FloatToText(BreakFlowM3h(c.BreakFlowRot, exp)) + QStringLiteral(" m3/h"));
    if (HasPulseOutput(type)) {
        line(TModuleCaption::PulseMode, ItemOf(PulseModeItems(type), c.PulseMode));
        line(TModuleCaption::PulseDuration,
             c.PulseDuration < std::size(kPulseDurations) ? QStringLiteral("%1 ms").arg(kPulseDurations[c.PulseDuration])
                                                          : QString::number(c.PulseDuration));
        // The pulse values depend on the litres per rotation. With an exponent outside 0 to 3
        // litres is 0, the list is empty, and the index itself is printed.
        line(TModuleCaption::PulseValue, ItemOf(PulseValueItems(litres), c.PulseValueIndex));
    }
    // The status bits that are set, by their names.
    QStringList set;
    const QStringList names = ErrorMaskItems();
    // Bit n takes the name in item n, without its leading hexadecimal value. A mask of 0x0003
    // prints as "0x0003 (ALARM_FLOW_RETURN, ALARM_FLOW_LEAKAGE)"; with no bit set the brackets are
    // left out.
    for (int bit = 0; bit < 16; ++bit)
        if (c.ErrorMask & (1u << bit))
            set << names.at(bit).section(QLatin1Char(' '), 1);
    line(TModuleCaption::ErrorMask, QString::asprintf("0x%.4X", unsigned(c.ErrorMask))
                                        + (set.isEmpty() ? QString() : QStringLiteral(" (") + set.join(QStringLiteral(", ")) + QLatin1Char(')')));
    return lines;
}

}  // namespace modules
