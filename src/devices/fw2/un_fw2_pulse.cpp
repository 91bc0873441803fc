/*
 * Reads, checks, displays and writes two settings of a heat meter: its two external pulse counter
 * inputs and its pulse output. For the inputs, three memory blocks are decoded into a pair of
 * records, and edited records pass a range check before they become command telegrams. For the
 * output, a kind and a shown value are first put into the meter's configuration record, from which
 * the telegrams are then built, so the record must be changed before the write is called. The
 * conversions are plain functions without line traffic, and the class at the end runs them inside
 * complete operations. Refusals are texts, where an empty one means accepted, and the write of the
 * inputs turns them into exceptions.
 */
#include "devices/fw2/un_fw2_pulse.h"

#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_fw2_memmap.h"
#include "mbus/un_mbustypes.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_fw2_pulse {
    // Gives tr() the context name that the QT_TRANSLATE_NOOP entries below also spell out. The two
    // must stay equal, or the marked table and debug texts are no longer found in the translation.
    Q_DECLARE_TR_FUNCTIONS(un_fw2_pulse)
};

constexpr double kNanWeight = 10;          // a pulse weight that reads as no number
constexpr uint32_t kMaxEightDigits = 99999999;
constexpr uint8_t kMaxBusAddress = 250;
constexpr int kMaxDecimals = 3;
constexpr double kMinPulseWeight = 1;
constexpr double kMaxPulseWeight = 99999999;
constexpr int kPauseBefore65Ms = 200;      // the meter takes the output type only after the mode

// Pulse output mode bits.
constexpr uint8_t kMode125 = 0x02;        // the 125 ms volume output is active
constexpr uint8_t kMode125Fixed = 0x04;   // its pulse value cannot be changed
constexpr uint8_t kMode65 = 0x10;         // one of the 65 ms outputs is chosen
constexpr uint8_t kType65Volume = 0x22;   // volume pulses of 65 ms (else energy)

// The order of the rows matters: PulseMedia hands out the first kWaterMedia rows for type 5, so a
// new medium that is not water belongs after the fourth row.
constexpr TPulseMedium kMedia[] = {
    {21, QT_TRANSLATE_NOOP("un_fw2_pulse", "Hot Water"), "m3", "l / pulse"},
    {6, QT_TRANSLATE_NOOP("un_fw2_pulse", "Warm Water"), "m3", "l / pulse"},
    {7, QT_TRANSLATE_NOOP("un_fw2_pulse", "Water"), "m3", "l / pulse"},
    {22, QT_TRANSLATE_NOOP("un_fw2_pulse", "Cold Water"), "m3", "l / pulse"},
    {2, QT_TRANSLATE_NOOP("un_fw2_pulse", "Electricity"), "kWh", "Wh / pulse"},
    {4, QT_TRANSLATE_NOOP("un_fw2_pulse", "Heat outlet"), "kWh", "Wh / pulse"},
    {12, QT_TRANSLATE_NOOP("un_fw2_pulse", "Heat inlet"), "kWh", "Wh / pulse"},
    {13, QT_TRANSLATE_NOOP("un_fw2_pulse", "Heat / Cooling"), "kWh", "Wh / pulse"},
    {3, QT_TRANSLATE_NOOP("un_fw2_pulse", "Gas"), "m3", "l / pulse"},
    {0, QT_TRANSLATE_NOOP("un_fw2_pulse", "Other"), "--", "- / -"},
};
// The meters of type 5 count water only: the first four rows.
constexpr int kWaterMedia = 4;
constexpr int kType5 = 5;

// These are values as shown to the user; ApplyPulseOutput divides the chosen one by the meter's
// scale factor before storing it. The energy steps of the 65 ms output are a tenth of the volume
// steps.
constexpr double kOutput125Values[] = {10, 1};
constexpr double kOutput65VolumeValues[] = {100, 10, 1, 0.1};
constexpr double kOutput65EnergyValues[] = {10, 1, 0.1, 0.01};

// Width and decimals of the index text, by decimals.
constexpr const char *kIndexFormats[kMaxDecimals + 1] = {"%8.0f", "%7.1f", "%6.2f", "%5.3f"};

// Replaces only NaN. Zero, negative and infinite weights pass through and are left to
// PulseInputRefusal.
double WeightOf(double single) { return std::isnan(single) ? kNanWeight : single; }

// The fields of the three memory blocks, read where the bytes are there;
// a field that is missing or does not convert clears ok.
class TFieldReader {
public:
    // Keeps a reference, not a copy, so the byte array must outlive the reader; a temporary must
    // not be passed in.
    explicit TFieldReader(const QByteArray &bytes) : m_bytes(bytes) {}
    bool Ok() const { return m_ok; }
    // The length is tested before the conversion touches the data. Eight BCD digits give at most
    // 99999999, which fits the 32-bit result. On failure the caller gets 0 and learns of it only
    // through Ok().
    uint32_t Bcd(int at)
    {
        double v = 0;
        if (!Has(at, 4) || !TryBcdToFloat(m_bytes.constData() + at, 4, v)) {
            m_ok = false;
            return 0;
        }
        return uint32_t(v);
    }
    // Missing bytes clear ok, but four bytes that read as NaN do not: they yield the weight 10 and
    // the decode still counts as converted.
    double Single(int at)
    {
        if (!Has(at, 4)) {
            m_ok = false;
            return kNanWeight;
        }
        return WeightOf(Real32ToFloat(m_bytes.mid(at, 4)));
    }
    // The index is read as signed, so a negative count stays negative here instead of turning into
    // a huge positive one.
    double Signed32(int at)
    {
        if (!Has(at, 4)) {
            m_ok = false;
            return 0;
        }
        return SignedBinToFloat(m_bytes.constData() + at, 4);
    }
    uint8_t Byte(int at)
    {
        if (!Has(at, 1)) {
            m_ok = false;
            return 0;
        }
        return uint8_t(m_bytes.at(at));
    }

private:
    bool Has(int at, int n) const { return m_bytes.size() >= at + n; }
    const QByteArray &m_bytes;
    // Once cleared it is never set again, so one check after all fields covers every read before
    // it.
    bool m_ok = true;
};

// Twelve significant digits in the 'g' format keep 0.01 from showing binary rounding noise. The
// decimal separator follows the default locale.
QString NumberText(double v) { return QLocale().toString(v, 'g', 12); }

QString ValuesText(std::span<const double> values)
{
    QStringList texts;
    for (double v : values)
        texts << NumberText(v);
    return texts.join(QStringLiteral(", "));
}

// Binary fractions such as 0.1 rarely compare equal after a conversion, hence the tolerance. It is
// relative for large b and has a floor of 1e-9 for b up to 1, so 0.01 and 0.1 stay far apart.
bool SameValue(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Each command of this unit starts with the byte 20h, followed by its code and then its arguments.
QByteArray Command(char code, const QByteArray &arguments) { return QByteArray(1, '\x20') + code + arguments; }

}  // namespace

// ---------------------------------------------------------------------------
// Records

TPulseInputs DefaultPulseInputs()
{
    TPulseInputs inputs;
    for (size_t i = 0; i < inputs.size(); ++i) {
        TPulseInputConfig &c = inputs[i];
        c.Id = 0;
        // The inputs get different bus addresses, 2 for the first and 3 for the second.
        c.BusAddress = uint8_t(2 + i);
        c.Update = false;
        c.FabricationNumber = 0;
        // Code 6 is among the water rows of kMedia, so the default medium is also valid for a type
        // 5 meter.
        c.Medium = 6;
        c.CounterIndex = 0;
        c.Scaling = 10;
        c.PulseWeight = kNanWeight;
    }
    return inputs;
}

TPulseInputs PulseInputsFromConfig(const TFw2Config &config)
{
    TPulseInputs inputs;
    // The values are given by position, in the field order that DefaultPulseInputs follows. Update
    // starts as false, so values merely read are not sent back unless a caller asks for it.
    inputs[0] = TPulseInputConfig{config.u32_wz_ein1_identnr, config.u8_busadr_ein1, false, config.u32_fab_nr_ein1,
                                  config.u8_mes_media_ein1,   config.u32_wz_ein1,    config.u8_scaling_ein1,
                                  WeightOf(config.f_wz_ein1_volrez)};
    inputs[1] = TPulseInputConfig{config.u32_wz_ein2_identnr, config.u8_busadr_ein2, false, config.u32_fab_nr_ein2,
                                  config.u8_mes_media_ein2,   config.u32_wz_ein2,    config.u8_scaling_ein2,
                                  WeightOf(config.f_wz_ein2_volrez)};
    return inputs;
}

TPulseInputsDecoded DecodePulseInputs(int meterType, const QByteArray &values, const QByteArray &ids,
                                      const QByteArray &params)
{
    TPulseInputsDecoded d;
    TFieldReader v(values), i(ids), p(params);
    // Types 4 and 5 keep both pulse weights first, then both IDs; the others
    // keep each input's ID and weight together, the second pair from byte 10.
    const bool weightsFirst = meterType == 4 || meterType == kType5;
    // Offsets for the second input (k = 1): index at byte 4 of values; with weights first, weight
    // at 4 and ID at 12 of ids, otherwise ID at 10 and weight at 14, which ends exactly at byte
    // 18. In params the bus address is at 1, the fabrication number at 6, the medium at 11 and the
    // scaling at 13.
    for (int k = 0; k < 2; ++k) {
        TPulseInputConfig &c = d.Inputs[size_t(k)];
        c.CounterIndex = v.Signed32(4 * k);
        if (weightsFirst) {
            c.PulseWeight = i.Single(4 * k);
            c.Id = i.Bcd(8 + 4 * k);
        } else {
            c.Id = i.Bcd(10 * k);
            c.PulseWeight = i.Single(10 * k + 4);
        }
        c.BusAddress = p.Byte(k);
        c.FabricationNumber = p.Bcd(2 + 4 * k);
        c.Medium = p.Byte(10 + k);
        c.Scaling = p.Byte(12 + k);
        c.Update = false;
    }
    // One failed field in any block marks the whole result, both inputs together, as not
    // converted.
    d.Converted = v.Ok() && i.Ok() && p.Ok();
    return d;
}

// ---------------------------------------------------------------------------
// Telegrams

QVector<TPulseInputCommand> PulseInputCommands(const TPulseInputConfig &input1, const TPulseInputConfig &input2)
{
    // The argument order is fixed by the telegram and differs from the record's field order. The
    // index goes out as its plain digits; the scaling byte beside it carries the decimal point.
    auto full = [](const TPulseInputConfig &c) {
        return FloatToBcd(c.FabricationNumber, 4) + FloatToBcd(c.CounterIndex, 4) + char(c.Medium) + char(c.Scaling) +
               fw2::SingleBytes(c.PulseWeight);
    };
    QVector<TPulseInputCommand> out = {
        {QT_TRANSLATE_NOOP("un_fw2_pulse", "Counter 1, writing Meter ID"), Command('\x7C', FloatToBcd(input1.Id, 4))},
        {QT_TRANSLATE_NOOP("un_fw2_pulse", "Counter 2, writing Meter ID"), Command('\x7D', FloatToBcd(input2.Id, 4))},
        {QT_TRANSLATE_NOOP("un_fw2_pulse", "Counter 1, writing MBus address"),
         Command('\x7A', QByteArray(1, char(input1.BusAddress)))},
        {QT_TRANSLATE_NOOP("un_fw2_pulse", "Counter 2, writing MBus address"),
         Command('\x7B', QByteArray(1, char(input2.BusAddress)))},
    };
    // IDs and bus addresses are always written, while the block with index and weight goes out
    // only on request, so the list holds four to six commands. Both inputs' IDs come first, then
    // both addresses.
    if (input1.Update)
        out.append({QT_TRANSLATE_NOOP("un_fw2_pulse",
                                      "Counter 1, writing FabNo, MeterIndex, Media, Scaling, Pulse weight"),
                    Command('\x7E', full(input1))});
    if (input2.Update)
        out.append({QT_TRANSLATE_NOOP("un_fw2_pulse",
                                      "Counter 2, writing FabNo, MeterIndex, Media, Scaling, Pulse weight"),
                    Command('\x7F', full(input2))});
    return out;
}

// ---------------------------------------------------------------------------
// What the dialogs offer

std::span<const TPulseMedium> PulseMedia(int meterType)
{
    if (meterType == kType5)
        return std::span<const TPulseMedium>(kMedia, kWaterMedia);
    return kMedia;
}

// The result points into the static table and stays valid. The search covers only what the type
// offers: code 2 finds Electricity for type 4 but gives null for type 5.
const TPulseMedium *FindPulseMedium(int meterType, uint8_t code)
{
    for (const TPulseMedium &m : PulseMedia(meterType))
        if (m.Code == code)
            return &m;
    return nullptr;
}

// Returns the text for the first field that fails, or an empty string when the input may be
// written.
QString PulseInputRefusal(int meterType, const TPulseInputConfig &input)
{
    if (input.Id > kMaxEightDigits)
        return un_fw2_pulse::tr("The meter ID has more than 8 digits.");
    if (input.BusAddress > kMaxBusAddress)
        return un_fw2_pulse::tr("The MBus address must lie between 0 and 250.");
    // The other fields are sent only with "change values".
    if (!input.Update)
        return {};
    if (input.FabricationNumber > kMaxEightDigits)
        return un_fw2_pulse::tr("The fabrication number has more than 8 digits.");
    if (!FindPulseMedium(meterType, input.Medium))
        return un_fw2_pulse::tr("The medium is not one this meter counts.");
    if (input.Scaling > kMaxDecimals)
        return un_fw2_pulse::tr("The number of decimal digits must lie between 0 and 3.");
    // The condition is written as a negated range so that NaN, for which every comparison is
    // false, is refused too. The upper limit is what four BCD bytes can hold.
    if (!(input.CounterIndex >= 0 && input.CounterIndex <= kMaxEightDigits))
        return un_fw2_pulse::tr("The index must lie between 0 and 99999999 without its decimal point.");
    if (!(input.PulseWeight >= kMinPulseWeight && input.PulseWeight <= kMaxPulseWeight))
        return un_fw2_pulse::tr("The pulse value must lie between 1 and 99999999.");
    return {};
}

// Keeps the result within kIndexFormats, which has entries for 0 to 3 decimals only, whatever
// scaling byte the meter delivered.
int ShownDecimals(uint8_t scaling) { return std::min<int>(scaling, kMaxDecimals); }

QString PulseIndexText(const TPulseInputConfig &input, QChar decimalSeparator)
{
    const int decimals = ShownDecimals(input.Scaling);
    // Divides by the real scaling, not the limited one, so the magnitude stays right: index
    // 1234567 with scaling 5 is 12.34567 and shows three decimals.
    const double value = input.CounterIndex / std::pow(10.0, input.Scaling);
    QString text = QString::asprintf(kIndexFormats[decimals], value).replace(QLatin1Char(' '), QLatin1Char('0'));
    // Pads to eight digits, plus one place for the point if there is one. Index 12345 with scaling
    // 2 becomes "123.45" and then "000123.45".
    text = text.rightJustified(decimals > 0 ? 9 : 8, QLatin1Char('0'));
    if (decimals > 0)
        text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

// The reverse of PulseIndexText: the separator is dropped and the digits are joined to the
// unscaled index. With two decimals, "000123.45" gives 12345 and "12.5" gives 1250, because the
// fraction is filled up with zeros.
std::optional<double> PulseIndexFromText(const QString &text, int decimals, QChar decimalSeparator)
{
    QString t = QString(text).replace(QLatin1Char(' '), QLatin1Char('0'));
    const qsizetype point = t.indexOf(decimalSeparator);
    QString whole = point < 0 ? t : t.left(point);
    QString fraction = point < 0 ? QString() : t.mid(point + 1);
    // Surplus decimals are rejected rather than rounded, so the stored index is always what was
    // typed.
    if (fraction.size() > decimals)
        return std::nullopt;
    const QString digits = whole + fraction.leftJustified(decimals, QLatin1Char('0'));
    if (digits.isEmpty())
        return 0.0;
    // QChar::isDigit also accepts digits of other scripts, so the second test keeps to 0 to 9. A
    // sign or a second separator fails here as well.
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    bool ok = false;
    // Fails when the number exceeds 64 bits. The limit of eight digits is not applied here but in
    // PulseInputRefusal.
    const qulonglong n = digits.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return double(n);
}

int FixedDecimalsInput(uint8_t eastConfiguration) { return eastConfiguration == 1 ? 0 : 1; }

bool SecondInputOnBus(uint8_t eastConfiguration) { return eastConfiguration != 1; }

// ---------------------------------------------------------------------------
// The pulse output

TPulseOutputKind PulseOutputKindOf(const TFw2Config &config)
{
    // The 125 ms bit takes precedence over the 65 ms type byte.
    if (config.u8_pulsemode & kMode125)
        return TPulseOutputKind::Fzv125;
    // Both bits of 22h must be set; 02h or 20h alone counts as energy.
    if ((config.u8_FZV_regimp_typ & kType65Volume) == kType65Volume)
        return TPulseOutputKind::Fzv65;
    return TPulseOutputKind::Fze65;
}

bool PulseOutput125Editable(const TFw2Config &config) { return (config.u8_pulsemode & kMode125Fixed) == 0; }

std::span<const double> PulseOutputValues(TPulseOutputKind kind)
{
    switch (kind) {
    case TPulseOutputKind::Fzv125:
        return kOutput125Values;
    case TPulseOutputKind::Fzv65:
        return kOutput65VolumeValues;
    case TPulseOutputKind::Fze65:
        break;
    }
    return kOutput65EnergyValues;
}

// All checks come before the first assignment, so a refusal leaves config untouched. The shown
// value is ignored only for a 125 ms output whose value is fixed; then neither the offered list
// nor the scale factor is consulted.
QString ApplyPulseOutput(TFw2Config &config, TPulseOutputKind kind, double shownValue, double scaleFactor)
{
    const bool valueUsed = kind != TPulseOutputKind::Fzv125 || PulseOutput125Editable(config);
    if (valueUsed) {
        const std::span<const double> offered = PulseOutputValues(kind);
        if (std::none_of(offered.begin(), offered.end(), [&](double v) { return SameValue(shownValue, v); }))
            return un_fw2_pulse::tr("The pulse value must be one of %1.").arg(ValuesText(offered));
        // A meter not identified has no scale: its value would be no number.
        if (!(scaleFactor > 0) || !std::isfinite(scaleFactor))
            return un_fw2_pulse::tr("The pulse value cannot be converted: the meter's scale factor is not known.");
    }
    if (kind == TPulseOutputKind::Fzv125) {
        // EDh clears bits 02h and 10h, so the 65 ms choice goes off as the 125 ms output goes on,
        // and the other bits stay, the fixed flag among them: 14h becomes 06h.
        config.u8_pulsemode = uint8_t((config.u8_pulsemode & 0xED) | kMode125);
        if (valueUsed)
            config.f_fp_impulswertigkeit = shownValue / scaleFactor;
        return {};
    }
    // The opposite switch: FDh clears only the 125 ms bit and 10h is set, so 06h becomes 14h. The
    // 125 ms weight in the record keeps its value.
    config.u8_pulsemode = uint8_t((config.u8_pulsemode & 0xFD) | kMode65);
    config.u8_FZV_regimp_typ = kind == TPulseOutputKind::Fzv65 ? kType65Volume : 0x00;
    config.f_FZV_regimp_wertigkeit = shownValue / scaleFactor;
    return {};
}

// The telegram carries the mode together with the 125 ms weight, so that weight is sent even when
// a 65 ms output is chosen.
QByteArray PulseOutputModeCommand(const TFw2Config &config)
{
    return Command('\x65', QByteArray(1, char(config.u8_pulsemode)) + fw2::SingleBytes(config.f_fp_impulswertigkeit));
}

QByteArray PulseOutput65Command(const TFw2Config &config)
{
    return Command('\x6A',
                   QByteArray(1, char(config.u8_FZV_regimp_typ)) + fw2::SingleBytes(config.f_FZV_regimp_wertigkeit));
}

// ---------------------------------------------------------------------------
// Operations

TFw2Pulse::TFw2Pulse(TFormCommunication &form) : m_form(form) {}

TPulseInputs TFw2Pulse::ReadPulseInputs(TMeter &meter, bool *usedDefaults, TReadBox box)
{
    TFw2Protocol fw2(m_form);
    // The three blocks are read and decoded in one operation, with retries on. Cancelling is
    // checked between the reads.
    const TPulseInputsDecoded decoded = RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        m_form.Communicator().Log(un_fw2_pulse::tr("Reading external counter settings..."));
        const QByteArray values = fw2.ReadEntry(a, meter, mmCounterValues, 8);
        m_form.CheckCancel();
        const QByteArray ids = fw2.ReadEntry(a, meter, mmCounterIds, 18);
        m_form.CheckCancel();
        // The address is asked for instead of using ReadEntry, because the counter parameters of
        // some type 7 meters do not sit where the map's table says.
        const QByteArray params = fw2.ReadMemory(a, kFw2Ram, fw2.CounterParamsAddressAt(a, meter), 14);
        return DecodePulseInputs(meter.MeterType, values, ids, params);
    });
    if (usedDefaults)
        *usedDefaults = !decoded.Converted;
    // Partly decoded values are discarded and both inputs get defaults. Without the box nothing is
    // reported here, so such a caller has to look at usedDefaults to tell defaults from values
    // read.
    if (!decoded.Converted) {
        if (box == TReadBox::Shown)
            m_form.Interaction().ShowError(
                un_fw2_pulse::tr("Error reading current meter configuration. Default values will be used."));
        return DefaultPulseInputs();
    }
    // A read-back says nothing of its own: its flow decides the outcome.
    if (box == TReadBox::Shown)
        m_form.Communicator().Log(un_fw2_pulse::tr("Command executed successfully."), TLogColour::Success);
    return decoded.Inputs;
}

void TFw2Pulse::WritePulseInputs(TMeter &meter, const TPulseInputConfig &input1, const TPulseInputConfig &input2,
                                 TSuccessLine success)
{
    // Nothing goes out unless both inputs can be written whole.
    for (const TPulseInputConfig *input : {&input1, &input2}) {
        // Both inputs are checked before the operation starts, so a bad second input also keeps
        // the first from being written.
        const QString refusal = PulseInputRefusal(meter.MeterType, *input);
        if (!refusal.isEmpty())
            throw EQuillonActionException(refusal);
    }
    TFw2Protocol fw2(m_form);
    // Retries are off for this write, unlike for the read. The commands go out one by one in list
    // order, and cancelling is checked before each.
    RunOperation(m_form, meter, TRetries::Off, [&](uint8_t a) {
        m_form.Communicator().Log(un_fw2_pulse::tr("Writing external counter settings..."));
        for (const TPulseInputCommand &c : PulseInputCommands(input1, input2)) {
            m_form.CheckCancel();
            if (m_form.DebugMode())
                m_form.Communicator().Log(un_fw2_pulse::tr(c.DebugText));
            fw2.SendCommand(a, c.Command);
        }
    });
    if (success == TSuccessLine::Logged)
        m_form.Communicator().Log(un_fw2_pulse::tr("Command executed successfully."), TLogColour::Success);
}

void TFw2Pulse::WritePulseOutput(TMeter &meter, TSuccessLine success)
{
    // Sends the configuration as it stands in the meter record; ApplyPulseOutput must have put the
    // new choice there beforehand.
    const TFw2Config &config = meter.Fw2Config;
    // A value that is no number would reach the meter as one.
    if (!std::isfinite(config.f_fp_impulswertigkeit) || !std::isfinite(config.f_FZV_regimp_wertigkeit))
        throw EQuillonActionException(
            un_fw2_pulse::tr("The pulse value cannot be converted: the meter's scale factor is not known."));
    TFw2Protocol fw2(m_form);
    RunOperation(m_form, meter, TRetries::Off, [&](uint8_t a) {
        m_form.Communicator().Log(un_fw2_pulse::tr("Writing pulse output..."));
        fw2.SendCommand(a, PulseOutputModeCommand(config));
        // Leaves only the operation's lambda: with the 125 ms output the mode telegram is enough,
        // and the success line below is still logged.
        if (config.u8_pulsemode & kMode125)
            return;
        fw2.Pause(kPauseBefore65Ms);
        fw2.SendCommand(a, PulseOutput65Command(config));
    });
    if (success == TSuccessLine::Logged)
        m_form.Communicator().Log(un_fw2_pulse::tr("Command executed successfully."), TLogColour::Success);
}
