/*
 * Turns the bytes of the two configuration blocks into a TFw2Config and the record into log lines
 * or JSON, driven by two field tables. Each table row ties an offset, a conversion kind and flags
 * to one record member; parsing, logging and JSON walk the same rows and carry each value as a
 * double. Password rows are stored when parsed, but their flag keeps them out of both text forms.
 * Separate functions derive the energy unit and scale factor, convert between energy units and map
 * the readout telegram code. Nothing here keeps state between calls.
 */
#include "devices/fw2/un_fw2_config.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <variant>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_fw2_config {
    Q_DECLARE_TR_FUNCTIONS(un_fw2_config)
};

// How a field's bytes convert and how its log line shows it.
enum class TKind : uint8_t {
    Byte,        // "%.2x"
    Word,        // unsigned 16 bits, "%.4x"
    Long,        // unsigned 32 bits, "%.8x"
    Bcd,         // 8 BCD digits, "%.8d"
    SignedReal,  // signed 32 bits kept as a real number, "%.8f"
    Float,       // IEEE single, "%.8f"
    Float3,      // IEEE single rounded to 3 decimals
    Float5,      // IEEE single truncated to 5 decimals
    Time,        // minutes byte, hours byte; "HH:MM"
    DateG,       // M-Bus type G date, short date format
};

// Bits, so a row can carry several at once; they are tested with & against TField::Flags.
enum TFlag : uint8_t {
    NoFlag = 0,
    Secret = 1,           // never logged, never in JSON
    UnknownWhenZero = 2,  // the log line ends with " UNKNOWN" for 0
    EastSystem = 4,       // the log line ends with " ... " and the system's name
    Repeated = 8,         // the field of block 0x60 again; JSON has it once
};

using TMember = std::variant<uint8_t TFw2Config::*, uint16_t TFw2Config::*, uint32_t TFw2Config::*,
                             double TFw2Config::*>;

// One row of a block table. Offset counts from the first data byte of the block, after header and
// command bytes. Member points to the record field, whose C++ type may differ from the width on
// the wire: Kind decides how many bytes are read, Member only where the result goes.
struct TField {
    uint8_t Offset;
    TKind Kind;
    const char *Name;
    TMember Member;
    uint8_t Flags = NoFlag;
};

// Bytes a kind takes in the block. Kinds not named here count as 4 bytes, so a new kind of another
// width needs its own case, or Parse checks the block length wrongly.
constexpr int Width(TKind k)
{
    switch (k) {
    case TKind::Byte:
        return 1;
    case TKind::Word:
    case TKind::Time:
    case TKind::DateG:
        return 2;
    default:
        return 4;
    }
}

// Gives a row its name and member from one token, so the two cannot drift apart. The member's name
// is thereby also its log name and its JSON key: renaming a member changes both outputs and makes
// JSON written earlier fail as an unknown field.
#define F(name) #name, &TFw2Config::name
// The rows follow each other without gaps: offset plus width gives the next offset, e.g. 40 + 4 =
// 44 for u16_t1_startzeit. The last one ends at 79 + 4 = 83 bytes. The order is also that of the
// log lines.
const TField kBlock60[] = {
    {0, TKind::Word, F(u16_fw_version)},
    {2, TKind::SignedReal, F(u32_wz_ein1)},
    {6, TKind::SignedReal, F(u32_wz_ein2)},
    {10, TKind::Float, F(f_wz_ein1_volrez)},
    {14, TKind::Float, F(f_wz_ein2_volrez)},
    {18, TKind::Bcd, F(u32_wz_ein1_identnr)},
    {22, TKind::Bcd, F(u32_wz_ein2_identnr)},
    {26, TKind::Byte, F(u8_busadr_ein1)},
    {27, TKind::Byte, F(u8_busadr_ein2)},
    {28, TKind::Bcd, F(u32_fab_nr_ein1)},
    {32, TKind::Bcd, F(u32_fab_nr_ein2)},
    {36, TKind::Byte, F(u8_mes_media_ein1)},
    {37, TKind::Byte, F(u8_mes_media_ein2)},
    {38, TKind::Byte, F(u8_scaling_ein1)},
    {39, TKind::Byte, F(u8_scaling_ein2)},
    {40, TKind::Float5, F(f_t1_vergleich)},
    {44, TKind::Time, F(u16_t1_startzeit)},
    {46, TKind::Time, F(u16_t1_endzeit)},
    {48, TKind::Float3, F(f_delta_kaelte)},
    {52, TKind::Float3, F(f_tdiff_kaelte)},
    {56, TKind::Byte, F(u8_akt_t1mode)},
    {57, TKind::Byte, F(u8_scaling)},
    {58, TKind::Byte, F(u8_eep_typ)},
    {59, TKind::Byte, F(u8_system_flags)},
    {60, TKind::Byte, F(u8_east_configuration), EastSystem},
    {61, TKind::Bcd, F(u32_fab_nr)},
    {65, TKind::Bcd, F(u32_cust_loc)},
    {69, TKind::Byte, F(u8_pulsemode)},
    {70, TKind::Float3, F(f_FZV_regimp_wertigkeit), UnknownWhenZero},
    {74, TKind::Float3, F(f_fp_impulswertigkeit), UnknownWhenZero},
    {78, TKind::Byte, F(u8_FZV_regimp_typ)},
    {79, TKind::SignedReal, F(u32_flow_treshold)},
};

// Also 83 bytes without gaps (82 + 1). The two Repeated rows write the same members as their
// counterparts in kBlock60, so the block parsed last decides their value.
const TField kBlock61[] = {
    {0, TKind::Word, F(u16_fw_version), Repeated},
    {2, TKind::Long, F(u32_disp_flag_1)},
    {6, TKind::Long, F(u32_disp_flag_2)},
    {10, TKind::Long, F(u32_disp_flag_3)},
    {14, TKind::Long, F(u32_disp_flag_4)},
    {18, TKind::Long, F(u32_disp_flag_5)},
    {22, TKind::Long, F(u32_disp_flag_6)},
    {26, TKind::Word, F(u16_error_word)},
    {28, TKind::Long, F(u32_log_start)},
    {32, TKind::Word, F(u16_log_pointer)},
    {34, TKind::Byte, F(u8_system_flags), Repeated},
    {35, TKind::Byte, F(u8_req_ud2_type)},
    {36, TKind::Long, F(u32_pssw_bolus), Secret},
    {40, TKind::Long, F(u32_pssw_basic), Secret},
    {44, TKind::Long, F(u32_pssw_czech), Secret},
    {48, TKind::Long, F(u32_pssw_roman), Secret},
    {52, TKind::Float, F(f_ttresh_bolus)},
    {56, TKind::DateG, F(u16_due_date)},
    {58, TKind::Word, F(u16_avg_sample)},
    {60, TKind::Word, F(u16_log_intrvl)},
    {62, TKind::Long, F(u32_tar_malus_e)},
    {66, TKind::Long, F(u32_tar_malus_i)},
    {70, TKind::Long, F(u32_coo_bonus_e)},
    {74, TKind::Long, F(u32_coo_bonus_i)},
    {78, TKind::Float3, F(f_mixture_coef), UnknownWhenZero},
    {82, TKind::Byte, F(u8_seal), UnknownWhenZero},
};
#undef F

// A double holds every 8, 16 and 32 bit integer exactly, so reading any member type through it
// loses nothing.
double Get(const TFw2Config &c, const TMember &m)
{
    return std::visit([&c](auto p) { return double(c.*p); }, m);
}

// The cast to the member's type checks no range. Values must already fit, which the byte widths
// ensure when parsing and FromJsonValue ensures for JSON.
void Set(TFw2Config &c, const TMember &m, double v)
{
    std::visit([&c, v](auto p) { c.*p = static_cast<std::remove_reference_t<decltype(c.*p)>>(v); }, m);
}

// Least significant byte first, so the loop starts at the last byte: 34 12 gives 1234h. The cast
// to uint8_t stops a byte of 80h or more from being sign-extended into the higher bits. The caller
// must have checked that at + width lies inside d.
uint32_t Unsigned(const QByteArray &d, int at, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(d.at(at + i));
    return v;
}

// Building the bit pattern arithmetically makes the result independent of the host's byte order;
// memcpy then reinterprets it without breaking the aliasing rules.
float Single(const QByteArray &d, int at)
{
    const uint32_t bits = Unsigned(d, at, 4);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The value of a field from its bytes; false when they do not convert.
bool Convert(const TField &f, const QByteArray &d, double &value)
{
    const int at = f.Offset;
    switch (f.Kind) {
    case TKind::Byte:
    case TKind::Word:
    case TKind::Long:
    case TKind::Time:
        value = Unsigned(d, at, Width(f.Kind));
        return true;
    // Going through int32_t keeps the sign: FF FF FF FF becomes -1, not 4294967295.
    case TKind::SignedReal:
        value = double(int32_t(Unsigned(d, at, 4)));
        return true;
    // A separate variable is used so that value stays untouched on failure. A negative result
    // counts as a failed conversion too.
    case TKind::Bcd: {
        double v = 0;
        if (!TryBcdToFloat(d.constData() + at, 4, v) || v < 0)
            return false;
        value = v;
        return true;
    }
    case TKind::Float:
        value = double(Single(d, at));
        return true;
    case TKind::Float3:
        value = RoundTo3Decimals(double(Single(d, at)));
        return true;
    case TKind::Float5:
        value = TruncateTo5Decimals(Single(d, at));
        return true;
    case TKind::DateG: {
        TDateTime date = 0;
        if (!TryDateGToDate(d.mid(at, 2), date))
            return false;
        value = date;
        return true;
    }
    }
    return false;
}

QString TimeText(uint16_t v) { return QString::asprintf("%.2d:%.2d", v >> 8, v & 0xFF); }

// Formats the stored value rather than the raw bytes, so rounding and truncation have already
// happened.
QString LogValue(const TField &f, double v)
{
    QString text;
    switch (f.Kind) {
    case TKind::Byte:
        text = QString::asprintf("%.2x", unsigned(v));
        break;
    case TKind::Word:
        text = QString::asprintf("%.4x", unsigned(v));
        break;
    case TKind::Long:
        text = QString::asprintf("%.8x", unsigned(v));
        break;
    case TKind::Bcd:
        text = QString::asprintf("%.8d", int(v));
        break;
    case TKind::SignedReal:
    case TKind::Float:
    case TKind::Float3:
    case TKind::Float5:
        text = QString::asprintf("%.8f", v);
        break;
    case TKind::Time:
        text = TimeText(uint16_t(v));
        break;
    case TKind::DateG:
        text = QLocale().toString(SerialToDate(v), QLocale::ShortFormat);
        break;
    }
    // A Float3 field is rounded before it gets here, so a meter value of 0.0004 has become 0 and
    // is marked as well.
    if ((f.Flags & UnknownWhenZero) && v == 0)
        text += QStringLiteral(" UNKNOWN");
    if (f.Flags & EastSystem)
        text += QStringLiteral(" ... ") + EastConfigurationText(uint8_t(v));
    return text;
}

// Walks one table over the data of one block. The table size is deduced, so rows can be added
// without keeping a count.
template <size_t N>
void Parse(const TField (&fields)[N], const QByteArray &data, TFw2Config &config, QStringList *detail)
{
    for (const TField &f : fields) {
        // The test is per field: with 79 data bytes of the main block, u8_FZV_regimp_typ at 78 is
        // still converted, while u32_flow_treshold at 79 is set to 0.
        if (f.Offset + Width(f.Kind) > data.size()) {
            // A short block has no such field.
            Set(config, f.Member, 0);
        } else {
            double v = 0;
            if (Convert(f, data, v))
                Set(config, f.Member, v);
        }
        // The value is read back from the record, so a field whose bytes did not convert is logged
        // with the value it kept.
        if (detail && !(f.Flags & Secret))
            *detail << QLatin1String(f.Name) + QStringLiteral(" = ") + LogValue(f, Get(config, f.Member));
    }
}

// JSON has no NaN or infinity, so a real number that is not finite becomes null. A due date of 0
// means none and becomes null too, the form FromJsonValue turns back into 0.
QJsonValue JsonValue(const TField &f, double v)
{
    switch (f.Kind) {
    case TKind::Time:
        return TimeText(uint16_t(v));
    case TKind::DateG:
        return v == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(SerialToDate(v).toString(Qt::ISODate));
    case TKind::SignedReal:
    case TKind::Float:
    case TKind::Float3:
    case TKind::Float5:
        return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
    default:
        return qint64(v);
    }
}

// The value of a field from its JSON form; false when it does not fit.
bool FromJsonValue(const TField &f, const QJsonValue &j, double &v)
{
    switch (f.Kind) {
    // Each part may be up to 255 rather than 23 or 59, so whatever two bytes the meter held can be
    // written as text and taken back. "06:30" gives 6 * 256 + 30 = 1566, the same word the bytes
    // 1E 06 give in Convert.
    case TKind::Time: {
        const QStringList parts = j.toString().split(QLatin1Char(':'));
        bool okH = false, okM = false;
        const int h = parts.size() == 2 ? parts[0].toInt(&okH) : -1;
        const int m = parts.size() == 2 ? parts[1].toInt(&okM) : -1;
        if (!okH || !okM || h < 0 || h > 255 || m < 0 || m > 255)
            return false;
        v = double((h << 8) | m);
        return true;
    }
    case TKind::DateG: {
        if (j.isNull()) {
            v = 0;
            return true;
        }
        // A JSON value that is not a string yields an empty text here, which is no valid date and
        // is refused.
        const QDate d = QDate::fromString(j.toString(), Qt::ISODate);
        if (!d.isValid())
            return false;
        v = DateToSerial(d);
        return true;
    }
    // The limits are those of int32_t, the type Convert reads these fields as; fractions are
    // refused.
    case TKind::SignedReal:
        v = j.toDouble();
        return j.isDouble() && v == std::trunc(v) && v >= -2147483648.0 && v <= 2147483647.0;
    case TKind::Float:
    case TKind::Float3:
    case TKind::Float5:
        v = j.toDouble();
        return j.isDouble() && std::isfinite(v);
    case TKind::Bcd:
        v = j.toDouble();
        return j.isDouble() && v == std::trunc(v) && v >= 0 && v <= 99999999;
    // Whole numbers within the field's width on the wire: 255 passes for a Byte, 256 and 1.5 do
    // not.
    default: {
        v = j.toDouble();
        const double max = f.Kind == TKind::Byte ? 0xFF : f.Kind == TKind::Word ? 0xFFFF : 4294967295.0;
        return j.isDouble() && v == std::trunc(v) && v >= 0 && v <= max;
    }
    }
}

// Visits each field that may appear in text form, once. Fw2ConfigLines and both JSON directions go
// through here, which keeps their sets of fields identical.
template <typename Fn>
void ForEachJsonField(Fn fn)
{
    for (const TField &f : kBlock60)
        fn(f);
    // Only this table has Secret or Repeated rows, so only it is filtered. A secret field added to
    // kBlock60 would need the same test in the loop above.
    for (const TField &f : kBlock61)
        if (!(f.Flags & (Secret | Repeated)))
            fn(f);
}

double Pow10(int e) { return std::pow(10.0, e); }

}  // namespace

// nearbyint follows the current rounding mode, by default half to even: 0.0625 gives 62.5, then
// 62, and so 0.062.
double RoundTo3Decimals(double value) { return std::nearbyint(value * 1000.0) / 1000.0; }

double TruncateTo5Decimals(float value)
{
    if (!std::isfinite(value))
        return double(value);
    // Cut the single's shortest decimal form, not its binary value: 2.3 is
    // kept as 2.2999999523..., which multiplied out would lose a digit.
    char text[64];
    // Without a precision to_chars writes the shortest digits that read back as the same single.
    // The buffer holds the fixed form of any finite single, whose longest cases are the very small
    // values with their leading zeros.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string digits(text, result.ptr);
    const std::size_t point = digits.find('.');
    // point + 6 keeps the point and five decimals: 1.2345678 becomes "1.23456". Cutting text drops
    // digits towards zero for negative values too.
    if (point != std::string::npos && digits.size() > point + 6)
        digits.resize(point + 6);
    double cut = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), cut);
    return cut;
}

void ParseFw2Block(TFw2Block block, const QByteArray &data, TFw2Config &config, QStringList *detail)
{
    if (block == TFw2Block::Main)
        Parse(kBlock60, data, config, detail);
    else
        Parse(kBlock61, data, config, detail);
}

QStringList Fw2ConfigLines(const TFw2Config &config)
{
    QStringList lines;
    ForEachJsonField([&](const TField &f) {
        lines << QLatin1String(f.Name) + QStringLiteral(" = ") + LogValue(f, Get(config, f.Member));
    });
    return lines;
}

QString EastConfigurationText(uint8_t value)
{
    switch (value) {
    case 0:
        return un_fw2_config::tr("Closed System, external Circulation / Standard");
    case 1:
        return un_fw2_config::tr("Open System, primary Circulation");
    case 2:
        return un_fw2_config::tr("Closed System, Romanian Feature");
    case 4:
        return un_fw2_config::tr("Closed System, Czech Feature");
    case 8:
        return un_fw2_config::tr("Closed System, no calculation of differences");
    default:
        return un_fw2_config::tr("Unknown");
    }
}

QJsonObject Fw2ConfigToJson(const TFw2Config &config)
{
    QJsonObject o;
    ForEachJsonField([&](const TField &f) { o.insert(QLatin1String(f.Name), JsonValue(f, Get(config, f.Member))); });
    return o;
}

QString Fw2ConfigFromJson(const QJsonObject &json, TFw2Config &config)
{
    // Changes go to a copy, so an error in a later field cannot leave config half updated.
    TFw2Config result = config;
    QStringList known;
    QString error;
    ForEachJsonField([&](const TField &f) {
        const QString name = QLatin1String(f.Name);
        known << name;
        // The lambda cannot end the walk, so after the first error it only goes on collecting
        // names. A field missing from the JSON keeps its present value.
        if (!error.isEmpty() || !json.contains(name))
            return;
        double v = 0;
        if (!FromJsonValue(f, json.value(name), v))
            error = un_fw2_config::tr("Invalid value of %1.").arg(name);
        else
            Set(result, f.Member, v);
    });
    if (!error.isEmpty())
        return error;
    // The password fields are never added to known, so JSON that names one is refused here like
    // any other unknown key. A bad value is reported before an unknown field.
    for (auto it = json.begin(); it != json.end(); ++it)
        if (!known.contains(it.key()))
            return un_fw2_config::tr("Unknown field %1.").arg(it.key());
    config = result;
    return {};
}

// The order of the tests decides when several bits are set: flags 12h give "Gcal", not "GJ".
TEnergyScale EnergyUnitFromConfig(uint8_t systemFlags, uint8_t scaling)
{
    TEnergyScale s;
    if (systemFlags & 0x10)
        s.Unit = QStringLiteral("Gcal");
    else if (systemFlags & 0x02)
        s.Unit = QStringLiteral("GJ");
    else if (systemFlags & 0x20)
        s.Unit = QStringLiteral("kWh");
    else
        s.Unit = QStringLiteral("MWh");
    // Scaling 3 gives 1, scaling 5 gives 0.01 and scaling 0 gives 1000. The cast keeps the
    // difference signed.
    s.Factor = Pow10(3 - int(scaling));
    return s;
}

// Unlike EnergyUnitFromConfig this tests "kWh" before "GJ" and knows no "Gcal": flags 22h give
// "kWh" here but "GJ" there.
TEnergyScale EnergyUnitFromMemory(uint8_t systemFlags, uint16_t compilerVersion, uint8_t scaling)
{
    TEnergyScale s;
    if (systemFlags & 0x20)
        s.Unit = QStringLiteral("kWh");
    else if (systemFlags & 0x02)
        s.Unit = QStringLiteral("GJ");
    else
        s.Unit = QStringLiteral("MWh");
    s.Factor = Pow10(3 - int(scaling));
    // Both ends belong to the range: with "GJ" and scaling 3, version 209 gives 3.6 and version
    // 210 gives 1.
    const auto in = [compilerVersion](int from, int to) { return compilerVersion >= from && compilerVersion <= to; };
    if (s.Unit == QLatin1String("GJ") && (in(185, 209) || in(258, 265) || in(285, 311)))
        s.Factor *= 3.6;
    return s;
}

namespace {

// Joules in one of an energy unit ("kWh", "GJ", "Gcal", ...); nothing for
// any other text.
std::optional<double> JoulesPer(const QString &unit)
{
    struct TBase {
        const char *Symbol;
        double Joules;
    };
    // No symbol is the ending of another, so the order of the bases does not matter and the first
    // match can decide the result.
    static constexpr TBase kBases[] = {{"Wh", 3600.0}, {"J", 1.0}, {"cal", 4.1868}};
    struct TPrefix {
        char Symbol;
        int Exponent;
    };
    static constexpr TPrefix kPrefixes[] = {{'k', 3}, {'M', 6}, {'G', 9}, {'T', 12}};
    for (const TBase &base : kBases) {
        const QLatin1String symbol(base.Symbol);
        if (!unit.endsWith(symbol))
            continue;
        // What precedes the symbol must be nothing or exactly one known prefix: "kWh" leaves "k"
        // and gives 3600 * 1000 J, while "kkWh" gives nothing. The comparison is case-sensitive.
        const qsizetype prefixLength = unit.size() - symbol.size();
        if (prefixLength == 0)
            return base.Joules;
        if (prefixLength == 1)
            for (const TPrefix &prefix : kPrefixes)
                if (unit.front() == QLatin1Char(prefix.Symbol))
                    return base.Joules * Pow10(prefix.Exponent);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> ConvertEnergy(double value, const QString &from, const QString &to)
{
    const auto fromJoules = JoulesPer(from);
    const auto toJoules = JoulesPer(to);
    if (!fromJoules || !toJoules)
        return std::nullopt;
    // Equal units return the value itself, without the rounding a multiplication and division
    // could add. Otherwise the value goes through joules: 2 kWh to MJ is 2 * 3600000 / 1000000 =
    // 7.2.
    if (*fromJoules == *toJoules)
        return value;
    return value * *fromJoules / *toJoules;
}

// A unit such as "kWh" comes back unchanged, so a caller must compare the result with its input
// before applying a factor of 1000.
QString SmallUnitOf(const QString &unit)
{
    if (unit == QLatin1String("MWh"))
        return QStringLiteral("kWh");
    if (unit == QLatin1String("Gcal"))
        return QStringLiteral("Mcal");
    if (unit == QLatin1String("GJ"))
        return QStringLiteral("MJ");
    return unit;
}

int ReadoutTelegramCodeOf(uint8_t reqUd2Type)
{
    return reqUd2Type == kOneTelegram || reqUd2Type == kOneTelegramExtended || reqUd2Type == kOneTelegramAr
               ? reqUd2Type
               : kAllTelegrams;
}
