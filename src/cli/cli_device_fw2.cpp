/*
 * Reads the settings of fw2 meters from the command line and writes edited ones back. Reading
 * turns what the meter reports into a JSON record and matching text lines; a configuration that is
 * already valid is used before further requests go out on the line. Applying goes the other way:
 * CheckFw2SettingsJson tests the record by meter type alone, then runFw2DeviceConfig runs one
 * command flow per section, and CliFw2Dialogs answers the questions of that flow from the section.
 * Two things are shared between the flow loop and the dialogs object: the section, which must be
 * set before a flow starts, and the error text, which is reported after the session has ended.
 */
#include "cli/cli_device_fw2.h"

#include "cli/cli_common.h"
#include "commands/un_command_flows.h"
#include "commands/un_device_dispatch.h"
#include "commands/un_set_commands.h"
#include "commands/un_unanswered_dialogs.h"
#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_fw2_lcd.h"
#include "devices/fw2/un_fw2_pulse.h"
#include "devices/fw2/un_tariff.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "operations/un_commands.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <array>
#include <cmath>

namespace cli {
namespace {

// Free functions have no tr() of their own, so this empty struct lends them one. Its name is the
// translation context, so renaming it would cut the texts off from their translations.
struct cli_device_fw2 {
    Q_DECLARE_TR_FUNCTIONS(cli_device_fw2)
};

// The sections of the record, each the setting of one command, in the
// order the commands run.
struct TSection {
    // Number passed to SupportsCommand and RunSetCommandFlow, and the case label in
    // CheckFw2SettingsJson. A new section needs a case there too, or its value passes unchecked
    // through the default branch.
    int Command;
    // Field name in the record, both when it is read and when it is applied, and also the key of
    // the section's result under "outcomes".
    const char *Key;
};
constexpr std::array<TSection, 6> kSections{{
    {10, "Lcd"},
    {11, "Tariff"},
    {18, "Cooling"},
    {19, "PulseInputs"},
    {20, "PulseOutput"},
    {33, "CorrectionFactor"},
}};

// These two words are part of the record format: LcdToJson writes them and applyPositions compares
// them exactly, so a changed spelling makes records saved earlier unusable.
const char *kMaskLayout = "mask";
const char *kWordsLayout = "display_words";

// Links an output kind to its word in the record. PulseOutputToJson searches by Kind and
// EditPulseOutput by Key, so both must be unique in the table.
struct TOutputName {
    TPulseOutputKind Kind;
    const char *Key;
    const char *Caption;
};
constexpr std::array<TOutputName, 3> kOutputs{{
    {TPulseOutputKind::Fzv125, "fzv125", "FZV (125 ms)"},
    {TPulseOutputKind::Fzv65, "fzv65", "FZV (65 ms)"},
    {TPulseOutputKind::Fze65, "fze65", "FZE (65 ms)"},
}};

// Decides the shape of the Lcd section: a first generation meter has a single AllItems choice, the
// others a list of positions.
bool IsFirstGeneration(int type) { return setcmd::GroupOf(uint8_t(type)) == setcmd::TTypeGroup::FirstGeneration; }

// --- The record as JSON.

QJsonObject LcdToJson(const TLcdCatalogue &catalogue)
{
    QJsonArray positions;
    // Going tab by tab, then row by row, gives the record the same order as the text of LcdLines.
    // Item_ID alone identifies a position when the record is applied, so the order may be changed
    // by hand.
    for (int tab = 0; tab < kLcdTabs; ++tab) {
        const int level = catalogue.LevelOfTab(tab);
        for (int index : catalogue.RowsOfLevel(level)) {
            const TLcdItem &item = catalogue.Items().at(index);
            positions.append(QJsonObject{{QStringLiteral("Item_ID"), item.Item_ID},
                                         {QStringLiteral("Level"), item.Level},
                                         {QStringLiteral("Item_Order"), item.Item_Order},
                                         {QStringLiteral("Name"), item.Text()},
                                         {QStringLiteral("Show"), item.Flag},
                                         {QStringLiteral("CanEdit"), item.CanEdit}});
        }
    }
    return {{QStringLiteral("Layout"),
             QLatin1String(catalogue.Layout() == TLcdLayout::Mask12 ? kMaskLayout : kWordsLayout)},
            {QStringLiteral("Positions"), positions}};
}

// Id and FabricationNumber are written as text padded to eight digits, so 12345 becomes
// "00012345"; a JSON number would lose the leading zeros. applyPulseInput accepts text as well as
// numbers, which lets this record be applied again as it stands.
QJsonObject PulseInputToJson(const TPulseInputConfig &input)
{
    return {{QStringLiteral("Id"), QStringLiteral("%1").arg(input.Id, 8, 10, QLatin1Char('0'))},
            {QStringLiteral("BusAddress"), input.BusAddress},
            {QStringLiteral("Update"), input.Update},
            {QStringLiteral("FabricationNumber"), QStringLiteral("%1").arg(input.FabricationNumber, 8, 10, QLatin1Char('0'))},
            {QStringLiteral("Medium"), input.Medium},
            {QStringLiteral("CounterIndex"), input.CounterIndex},
            {QStringLiteral("Scaling"), input.Scaling},
            {QStringLiteral("PulseWeight"), input.PulseWeight}};
}

// Reads meter.Fw2Config without asking the meter, so the configuration must have been filled in
// before the call.
QJsonObject PulseOutputToJson(const TMeter &meter)
{
    const TFw2Config &c = meter.Fw2Config;
    const TPulseOutputKind kind = PulseOutputKindOf(c);
    // The pulse value sits in a different field depending on the output kind: the 125 ms output
    // has its own, the two 65 ms outputs share the other.
    const double raw = kind == TPulseOutputKind::Fzv125 ? c.f_fp_impulswertigkeit : c.f_FZV_regimp_wertigkeit;
    QString key;
    for (const TOutputName &o : kOutputs)
        if (o.Kind == kind)
            key = QLatin1String(o.Key);
    // Value is the stored weight times the meter's ScaleFactor: a raw 0.01 with a factor of 10 is
    // written as 0.1. EditPulseOutput reads back only Output and Value; the four fields named
    // after the configuration are there for information, and editing them changes nothing.
    return {{QStringLiteral("Output"), key},
            {QStringLiteral("Value"), RoundTo3Decimals(raw * meter.ScaleFactor)},
            {QStringLiteral("u8_pulsemode"), c.u8_pulsemode},
            {QStringLiteral("f_fp_impulswertigkeit"), c.f_fp_impulswertigkeit},
            {QStringLiteral("u8_FZV_regimp_typ"), c.u8_FZV_regimp_typ},
            {QStringLiteral("f_FZV_regimp_wertigkeit"), c.f_FZV_regimp_wertigkeit}};
}

// With second set, the record also gets the time, bonus/malus and temperature fields. AskTariff
// accepts these under the same flag, so the two lists of names must be kept in step.
QJsonObject TariffToJson(const TTariffReading &r, bool second)
{
    // SaveProtocol is written as false whatever the meter holds, because it is a request made when
    // applying and not a reading. FabricationNumber, Unit, CurrentEnergy and EnergyUnit are
    // skipped by AskTariff, so they can stay in a record that is applied.
    QJsonObject o{{QStringLiteral("FabricationNumber"), double(r.FabricationNumber)},
                  {QStringLiteral("Setup"), r.Setup},
                  {QStringLiteral("Threshold"), r.Threshold},
                  {QStringLiteral("Unit"), tariff::ThresholdUnit(tariff::ConditionOf(r.Setup))},
                  {QStringLiteral("CurrentEnergy"), r.CurrentEnergy},
                  {QStringLiteral("EnergyUnit"), r.EnergyUnit},
                  {QStringLiteral("SaveProtocol"), false}};
    if (second) {
        o.insert(QStringLiteral("TimeCondition"), r.Extras.TimeCondition != 0);
        o.insert(QStringLiteral("StartHour"), r.Extras.StartHour);
        o.insert(QStringLiteral("StartMinute"), r.Extras.StartMinute);
        o.insert(QStringLiteral("Duration"), r.Extras.Duration);
        o.insert(QStringLiteral("BonusMalus"), r.Extras.BonusMalus != 0);
        o.insert(QStringLiteral("TemperatureLimit"), r.Extras.TemperatureLimit);
    }
    return o;
}

// --- The record as a technician reads it.

QStringList LcdLines(const TLcdCatalogue &catalogue)
{
    QStringList lines{CommandCaption(10) + QStringLiteral(": ")
                      + (catalogue.Layout() == TLcdLayout::Mask12 ? cli_device_fw2::tr("LCD positions (12-byte mask)")
                                                                  : cli_device_fw2::tr("LCD positions (display words)"))};
    for (int tab = 0; tab < kLcdTabs; ++tab) {
        const int level = catalogue.LevelOfTab(tab);
        lines << QStringLiteral("  ") + LcdTabCaption(tab);
        for (int index : catalogue.RowsOfLevel(level)) {
            const TLcdItem &item = catalogue.Items().at(index);
            // The last three texts go in through one arg() call, which fills %2 to %4 together.
            // Chained calls would treat a percent sign followed by a digit inside an item's name
            // as another placeholder.
            lines << QStringLiteral("    %1 %2: %3%4")
                         .arg(item.Item_Order, 2)
                         .arg(item.Text(), item.Flag ? cli_device_fw2::tr("shown") : cli_device_fw2::tr("hidden"),
                              item.CanEdit ? QString() : QStringLiteral(" (") + cli_device_fw2::tr("fixed") + QLatin1Char(')'));
        }
    }
    return lines;
}

QStringList PulseInputLines(int meterType, const TPulseInputs &inputs)
{
    QStringList lines;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const TPulseInputConfig &in = inputs[i];
        // Null when the meter type does not list this medium code. The line then shows the bare
        // number and leaves both units empty.
        const TPulseMedium *medium = FindPulseMedium(meterType, in.Medium);
        const QString mediumName = medium ? QCoreApplication::translate("un_fw2_pulse", medium->Name)
                                          : QString::number(in.Medium);
        // The order of the arg() calls matters, since each fills the lowest placeholder left: Id
        // takes %1, the bus note %2, the address %3 and the fabrication number %4. The final call
        // fills %5 to %9 at once.
        lines << (i == 0 ? cli_device_fw2::tr("Counter 1") : cli_device_fw2::tr("Counter 2"))
                     + QStringLiteral(": ")
                     + cli_device_fw2::tr("Meter ID %1%2, MBus Address %3, Fabrication Number %4, Medium %5, Index %6 %7, "
                                          "Pulse value %8 %9")
                           .arg(in.Id, 8, 10, QLatin1Char('0'))
                           .arg(in.Id == 0 ? QStringLiteral(" (") + cli_device_fw2::tr("not on the MBus") + QLatin1Char(')')
                                           : QString())
                           .arg(in.BusAddress)
                           .arg(in.FabricationNumber, 8, 10, QLatin1Char('0'))
                           .arg(mediumName, PulseIndexText(in),
                                medium ? QString::fromLatin1(medium->IndexUnit) : QString(),
                                FloatToText(in.PulseWeight), medium ? QString::fromLatin1(medium->PulseUnit) : QString());
    }
    return lines;
}

QString TariffLine(const TTariffReading &r)
{
    return CommandCaption(11) + QStringLiteral(": ") + TariffSetupText(r.Setup) + QLatin1Char(' ')
           + TariffThresholdText(r.Setup, r.Threshold);
}

}  // namespace

QString CoolingLine(const TFw2Cooling &c)
{
    return CommandCaption(18) + QStringLiteral(": ")
           + cli_device_fw2::tr("Inlet temperature %1 °C, temperature difference %2 K")
                 .arg(FloatToText(c.InletLimit), FloatToText(c.DifferenceLimit));
}

// Takes the finished JSON object and not the meter, so the text shows the same rounded value as
// the record. It stands outside the unnamed namespace, hence the static.
static QString PulseOutputLine(const QJsonObject &o)
{
    return CommandCaption(20) + QStringLiteral(": %1, %2")
                                    .arg(o.value(QStringLiteral("Output")).toString(),
                                         FloatToText(o.value(QStringLiteral("Value")).toDouble()));
}

// Prints three decimals even for whole factors, so 1 appears as 1.000.
QString CorrectionFactorLine(double factor) { return CommandCaption(33) + QStringLiteral(": %1").arg(factor, 0, 'f', 3); }

namespace {


// --- The record of --apply answers the commands' dialogs.

class CliFw2Dialogs : public TFw2SettingsDialogs {
public:
    QJsonObject section;  // the section of the command that runs
    QString error;        // why the section was refused

    // The meter's current choice is ignored. The type is checked explicitly because toBool() would
    // turn a missing or null value into false, which here means minimum items.
    std::optional<bool> AskLcdOption(bool) override
    {
        const QJsonValue v = section.value(QStringLiteral("AllItems"));
        if (!v.isBool())
            return refuse(QStringLiteral("Lcd.AllItems must be true (all items) or false (minimum items)"));
        return v.toBool();
    }
    // Starts from the mask the flow passes in, so positions the record leaves out keep their
    // present state. On a refusal applyPositions has already set the error.
    std::optional<QByteArray> EditLcdPositions(const QByteArray &mask12, int meterType) override
    {
        TLcdCatalogue catalogue = TLcdCatalogue::Mask12(meterType);
        catalogue.ApplyMask(mask12);
        if (!applyPositions(catalogue, kMaskLayout))
            return std::nullopt;
        return catalogue.Mask();
    }
    // Works on copies of the display words and stores them in meter.Fw2Config only after all given
    // positions were accepted. A refused record therefore leaves the configuration as it was.
    bool EditDisplayFlags(TMeter &meter) override
    {
        TLcdCatalogue catalogue = TLcdCatalogue::DisplayWords(meter.MeterType, meter.Fw2Config.u8_east_configuration);
        TDisplayWords words = DisplayWordsOf(meter.Fw2Config);
        catalogue.ApplyWords(words);
        if (!applyPositions(catalogue, kWordsLayout))
            return false;
        catalogue.WriteWords(words);
        SetDisplayWords(meter.Fw2Config, words);
        return true;
    }
    // A limit that is missing or is not a number falls back to the current one. Through
    // CheckFw2SettingsJson this cannot happen, as it demands both.
    std::optional<TFw2Cooling> AskCooling(const TMeter &, const TFw2Cooling &current) override
    {
        TFw2Cooling c = current;
        c.InletLimit = section.value(QStringLiteral("InletLimit")).toDouble(current.InletLimit);
        c.DifferenceLimit = section.value(QStringLiteral("DifferenceLimit")).toDouble(current.DifferenceLimit);
        return c;
    }
    std::optional<double> AskCorrectionFactor(const TMeter &, double) override
    {
        // The record holds a bare number here, so runFw2DeviceConfig wraps it in an object under
        // the section's own key; this lookup depends on that wrapping.
        return section.value(QStringLiteral("CorrectionFactor")).toDouble();
    }
    // Overlays the given fields on the meter's inputs, so fields left out keep their values.
    // CheckFw2SettingsJson calls this as well, with default inputs, which is why it must not need
    // a connection.
    std::optional<TPulseInputs> EditPulseInputs(const TMeter &meter, const TPulseInputs &inputs) override
    {
        TPulseInputs edited = inputs;
        const QJsonArray list = section.value(QStringLiteral("PulseInputs")).toArray();
        for (int i = 0; i < 2 && i < list.size(); ++i) {
            const QString failure = applyPulseInput(list.at(i).toObject(), edited[std::size_t(i)]);
            // The failure text begins with the field name and joins on with a dot, as in
            // "PulseInputs[1].BusAddress must be from 0 to 250". The refusal further down concerns
            // the input as a whole and follows a colon.
            if (!failure.isEmpty())
                return refuse(QStringLiteral("PulseInputs[%1].%2").arg(i).arg(failure));
            // Checked only once all fields are in place, because the rules depend on the meter
            // type and on the merged input, not on the order in which the fields appear.
            const QString refusal = PulseInputRefusal(meter.MeterType, edited[std::size_t(i)]);
            if (!refusal.isEmpty())
                return refuse(QStringLiteral("PulseInputs[%1]: %2").arg(i).arg(refusal));
        }
        return edited;
    }
    std::optional<uint32_t> bonusPassword;  // --password for the bonus/malus tariff
    // Starts from the choice the flow offers and overwrites what the record names. Each branch
    // tests name and form together, so a known field with a wrong value falls through to the same
    // refusal as an unknown one. Fields for the second kind of tariff are refused when second is
    // false.
    std::optional<TTariffChoice> AskTariff(const TMeter &, const TTariffChoice &start, bool second) override
    {
        TTariffChoice c = start;
        // Cleared first, so saving the protocol happens only when the record asks for it and is
        // not inherited from the starting choice.
        c.SaveProtocol = false;
        for (auto it = section.begin(); it != section.end(); ++it) {
            const QString k = it.key();
            const QJsonValue v = it.value();
            // Tests sign, limit and fraction before the narrowing casts below: with a limit of
            // 255, both 256 and 12.5 are refused. It guards only the form; an hour of 99 gets
            // through here.
            const auto whole = [&](int max) { return v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= max && v.toDouble() == std::trunc(v.toDouble()); };
            if (k == QLatin1String("Setup") && whole(255))
                c.Setup = uint8_t(v.toInt());
            else if (k == QLatin1String("Threshold") && v.isDouble())
                c.Threshold = v.toDouble();
            else if (k == QLatin1String("SaveProtocol") && v.isBool())
                c.SaveProtocol = v.toBool();
            else if (second && k == QLatin1String("TimeCondition") && v.isBool())
                c.TimeCondition = v.toBool();
            else if (second && k == QLatin1String("StartHour") && whole(255))
                c.StartHour = v.toInt();
            else if (second && k == QLatin1String("StartMinute") && whole(255))
                c.StartMinute = v.toInt();
            else if (second && k == QLatin1String("Duration") && whole(65535))
                c.DurationMinutes = v.toInt();
            else if (second && k == QLatin1String("BonusMalus") && v.isBool())
                c.BonusMalus = v.toBool();
            else if (second && k == QLatin1String("TemperatureLimit") && v.isDouble())
                c.TemperatureLimit = v.toDouble();
            else if (!QStringList{QStringLiteral("FabricationNumber"), QStringLiteral("Unit"), QStringLiteral("CurrentEnergy"),
                                  QStringLiteral("EnergyUnit")}.contains(k))
                return refuse(QStringLiteral("Tariff.%1: unknown field or a value of the wrong form").arg(k));
        }
        // The time condition is the setup's condition 12.
        if (c.TimeCondition)
            c.Setup = uint8_t(tariff::kStartStopTime | (c.Setup & tariff::kGreaterThan));
        if (c.BonusMalus)
            c.Password = bonusPassword.value_or(0);
        return c;
    }
    // Changes meter.Fw2Config directly and reports failure by false plus the error text, as there
    // is no optional to return.
    bool EditPulseOutput(TMeter &meter) override
    {
        const QString key = section.value(QStringLiteral("Output")).toString();
        for (const TOutputName &o : kOutputs)
            if (key == QLatin1String(o.Key)) {
                // ScaleFactor goes along because Value in the record is already multiplied by it,
                // see PulseOutputToJson.
                const QString failure = ApplyPulseOutput(meter.Fw2Config, o.Kind,
                                                         section.value(QStringLiteral("Value")).toDouble(), meter.ScaleFactor);
                if (!failure.isEmpty()) {
                    error = QStringLiteral("PulseOutput: ") + failure;
                    return false;
                }
                return true;
            }
        error = QStringLiteral("PulseOutput.Output must be \"fzv125\", \"fzv65\" or \"fze65\"");
        return false;
    }

private:
    // The nullopt type converts to whichever optional the caller returns, so one helper serves the
    // LCD, pulse input and tariff dialogs.
    std::nullopt_t refuse(const QString &why)
    {
        error = why;
        return std::nullopt;
    }
    // The "Show" of each position given; a position the meter's layout does
    // not list, or a fixed one changed, refuses the record.
    bool applyPositions(TLcdCatalogue &catalogue, const char *layout)
    {
        // The layout is compared before the positions, since a record taken from a meter with the
        // other layout lists positions of a different catalogue. A record without a Layout is
        // refused as well.
        const QString given = section.value(QStringLiteral("Layout")).toString();
        if (given != QLatin1String(layout)) {
            error = QStringLiteral("Lcd: the record is for the layout \"%1\", the meter has \"%2\"")
                        .arg(given, QLatin1String(layout));
            return false;
        }
        for (const QJsonValue &v : section.value(QStringLiteral("Positions")).toArray()) {
            const QJsonObject p = v.toObject();
            // A missing Item_ID becomes -1, so that it is not mistaken for position 0.
            const int id = p.value(QStringLiteral("Item_ID")).toInt(-1);
            const bool show = p.value(QStringLiteral("Show")).toBool();
            const TLcdItem *item = catalogue.Find(id);
            if (!item || !item->ToShow) {
                error = QStringLiteral("Lcd: position %1 is not one of this meter's display positions").arg(id);
                return false;
            }
            // SetFlag is tried only when the state differs. A record read from the meter also
            // contains the fixed positions, and it can be applied again as long as these are
            // unchanged.
            if (item->Flag != show && !catalogue.SetFlag(id, show)) {
                error = QStringLiteral("Lcd: position %1 (%2) is fixed and cannot be changed").arg(id).arg(item->Text());
                return false;
            }
        }
        return true;
    }
    // Returns an empty text on success, otherwise a message starting with the field name. Fields
    // handled before a failure stay written in the input, so the caller must pass a copy it can
    // discard, as EditPulseInputs does.
    static QString applyPulseInput(const QJsonObject &o, TPulseInputConfig &in)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString k = it.key();
            const QJsonValue v = it.value();
            // Takes a JSON number or a text holding one, because the padded Id and
            // FabricationNumber are written as text. On failure the target is left alone.
            const auto number = [&v](double &into) {
                bool ok = v.isDouble();
                double d = v.toDouble();
                if (v.isString())
                    d = v.toString().toDouble(&ok);
                if (ok)
                    into = d;
                return ok;
            };
            double d = 0;
            // Handled ahead of the numeric fields, since a boolean would fail the number test
            // below.
            if (k == QLatin1String("Update")) {
                if (!v.isBool())
                    return k + QStringLiteral(" must be true or false");
                in.Update = v.toBool();
                continue;
            }
            if (!number(d) || !std::isfinite(d))
                return k + QStringLiteral(" must be a number");
            // Must hold before the casts to the narrow integer types; without it, 256 stored in
            // eight bits would become 0.
            const auto whole = [&](double max) { return d >= 0 && d <= max && d == std::trunc(d); };
            if (k == QLatin1String("Id") || k == QLatin1String("FabricationNumber")) {
                if (!whole(99999999))
                    return k + QStringLiteral(" must be a whole number of up to 8 digits");
                (k == QLatin1String("Id") ? in.Id : in.FabricationNumber) = uint32_t(d);
            } else if (k == QLatin1String("BusAddress")) {
                if (!whole(250))
                    return k + QStringLiteral(" must be from 0 to 250");
                in.BusAddress = uint8_t(d);
            } else if (k == QLatin1String("Medium")) {
                if (!whole(255))
                    return k + QStringLiteral(" must be a medium code");
                in.Medium = uint8_t(d);
            } else if (k == QLatin1String("Scaling")) {
                if (!whole(255))
                    return k + QStringLiteral(" must be from 0 to 3");
                in.Scaling = uint8_t(d);
            } else if (k == QLatin1String("CounterIndex")) {
                // Only known to be finite at this point, as is PulseWeight. Fractions are allowed,
                // and further limits are left to PulseInputRefusal.
                in.CounterIndex = d;
            } else if (k == QLatin1String("PulseWeight")) {
                in.PulseWeight = d;
            } else {
                return k + QStringLiteral(": unknown field");
            }
        }
        return {};
    }
};

}  // namespace

// Builds the text purely from meter.Fw2Config and sends nothing. It does not test Fw2ConfigValid,
// so the caller must have a filled configuration. The LCD part assumes the display word layout.
QStringList Fw2ConfigSettingsLines(const TMeter &meter)
{
    const TFw2Config &c = meter.Fw2Config;
    const int type = meter.MeterType;
    QStringList lines;
    if (meter.SupportsCommand(10)) {
        TLcdCatalogue catalogue = TLcdCatalogue::DisplayWords(type, c.u8_east_configuration);
        catalogue.ApplyWords(DisplayWordsOf(c));
        lines << LcdLines(catalogue);
    }
    if (meter.SupportsCommand(11))
        lines << TariffLine(TariffFromConfig(meter));
    if (meter.SupportsCommand(18))
        lines << CoolingLine(TFw2Cooling{c.f_delta_kaelte, c.f_tdiff_kaelte});
    if (meter.SupportsCommand(19))
        lines << PulseInputLines(type, PulseInputsFromConfig(c));
    if (meter.SupportsCommand(20))
        lines << PulseOutputLine(PulseOutputToJson(meter));
    if (meter.SupportsCommand(33))
        lines << CorrectionFactorLine(c.f_mixture_coef);
    return lines;
}

bool HasFw2Settings(int meterType)
{
    const setcmd::TTypeGroup group = setcmd::GroupOf(uint8_t(meterType));
    return group == setcmd::TTypeGroup::FirstGeneration || group == setcmd::TTypeGroup::SecondGeneration;
}

// Checks a record before a connection exists, using a TMeter built from the type alone. Returns
// the first problem found, or an empty text. What depends on the connected meter, such as its
// display positions, is left to the dialogs.
QString CheckFw2SettingsJson(int meterType, const QJsonObject &edited)
{
    TMeter meter{uint8_t(meterType)};
    for (auto it = edited.begin(); it != edited.end(); ++it) {
        const TSection *section = nullptr;
        for (const TSection &s : kSections)
            if (it.key() == QLatin1String(s.Key))
                section = &s;
        if (!section)
            return QStringLiteral("field \"%1\": unknown field").arg(it.key());
        if (!meter.SupportsCommand(section->Command))
            return QStringLiteral("field \"%1\": ").arg(it.key())
                   + cli_device_fw2::tr("Command is not supported for this meter type.");
        const QJsonValue v = it.value();
        switch (section->Command) {
        case 10:
            if (!v.isObject())
                return QStringLiteral("Lcd must be an object");
            // Only the outer shape is tested. Whether the listed positions exist or are fixed
            // depends on the meter's layout, which applyPositions checks during the flow.
            if (IsFirstGeneration(meterType) ? !v.toObject().value(QStringLiteral("AllItems")).isBool()
                                             : !v.toObject().value(QStringLiteral("Positions")).isArray())
                return IsFirstGeneration(meterType) ? QStringLiteral("Lcd.AllItems must be true or false")
                                                    : QStringLiteral("Lcd.Positions must be a list of positions");
            break;
        case 11:
            // The fields inside are examined by AskTariff, because the accepted ones depend on the
            // kind of tariff the flow asks for.
            if (!v.isObject())
                return QStringLiteral("Tariff must be an object");
            break;
        case 18: {
            const QJsonObject c = v.toObject();
            if (!v.isObject() || !c.value(QStringLiteral("InletLimit")).isDouble()
                || !c.value(QStringLiteral("DifferenceLimit")).isDouble())
                return QStringLiteral("Cooling must be {\"InletLimit\": number, \"DifferenceLimit\": number}");
            const QString refusal = CoolingRefusal({c.value(QStringLiteral("InletLimit")).toDouble(),
                                                    c.value(QStringLiteral("DifferenceLimit")).toDouble()});
            if (!refusal.isEmpty())
                return QStringLiteral("Cooling: ") + refusal;
            break;
        }
        case 19: {
            // Exactly two entries are demanded here, since EditPulseInputs would ignore a third
            // and leave the second input unchanged if it were absent.
            if (!v.isArray() || v.toArray().size() != 2)
                return QStringLiteral("PulseInputs must be a list of the two inputs");
            CliFw2Dialogs probe;
            // The whole record can serve as the section, because EditPulseInputs looks up only the
            // "PulseInputs" key.
            probe.section = edited;
            // Runs the same editing code as the real flow, on default inputs because the meter's
            // own are not known yet. A refusal that mentions Scaling is let through at this stage;
            // the edit runs again on the inputs the flow supplies.
            if (!probe.EditPulseInputs(meter, DefaultPulseInputs()) && !probe.error.contains(QStringLiteral("Scaling")))
                return probe.error;
            break;
        }
        case 20:
            // The name in Output is not compared here; EditPulseOutput does that against kOutputs.
            if (!v.isObject() || !v.toObject().value(QStringLiteral("Value")).isDouble())
                return QStringLiteral("PulseOutput must be {\"Output\": \"fzv125\"|\"fzv65\"|\"fze65\", \"Value\": number}");
            break;
        case 33: {
            if (!v.isDouble())
                return QStringLiteral("CorrectionFactor must be a number");
            const QString refusal = CorrectionFactorRefusal(v.toDouble());
            if (!refusal.isEmpty())
                return refusal;
            break;
        }
        default:
            break;
        }
    }
    return {};
}

// Without edited the settings are read and reported; with it the sections present are applied. The
// record should have passed CheckFw2SettingsJson first, as several dialogs fall back to default
// values when a field has the wrong type.
int runFw2DeviceConfig(CommandReport &report, const LineOptions &line, TMeter &meter,
                       const std::optional<QJsonObject> &edited, bool yes, std::optional<uint32_t> bonusPassword)
{
    return runReported(report, [&] {
        QJsonObject &result = report.result();
        QStringList lines;
        CliFw2Dialogs dialogs;
        dialogs.bonusPassword = bonusPassword;
        // Keeps the worst result of the sections. Done is never assigned later, so an unconfirmed
        // Lcd followed by a completed Tariff still ends as unconfirmed.
        TFlowOutcome worst = TFlowOutcome::Done;
        QString shownReason;
        {
            // The inner block limits the session's lifetime: it ends before text is printed or the
            // result is reported. Whatever is needed afterwards must be copied into the variables
            // declared above.
            LineSession session(line);
            session.interaction().answerYes(yes);
            session.warnShortReplyWindow({meter.CommParams.Baud});
            session.collectLog(report.log());
            TFormCommunication &form = session.form();
            if (!edited) {
                // Comes before the type is read from meter, so the generation is decided on what
                // this call leaves there.
                form.VerifyChosenMeter(meter);
                const int type = meter.MeterType;
                TFw2Lcd lcd(form);
                if (IsFirstGeneration(type)) {
                    // No value means the option could not be determined; the record then holds
                    // null and the text says unknown. Such an Lcd section is refused when applied,
                    // until it is set to true or false or taken out.
                    const std::optional<bool> all = lcd.ReadLcdOption(meter);
                    result.insert(QStringLiteral("Lcd"), QJsonObject{{QStringLiteral("AllItems"),
                                                                      all ? QJsonValue(*all) : QJsonValue()}});
                    if (meter.SupportsCommand(11)) {
                        const TTariffReading r = TTariffProtocol(form).ReadTariffFirstGeneration(meter);
                        result.insert(QStringLiteral("Tariff"), TariffToJson(r, false));
                        lines << TariffLine(r);
                    }
                    lines << CommandCaption(10) + QStringLiteral(": ")
                                 + (!all   ? cli_device_fw2::tr("unknown")
                                    : *all ? cli_device_fw2::tr("All items")
                                           : cli_device_fw2::tr("Minimum items"));
                } else {
                    TFw2Protocol fw2(form);
                    // Must precede the sections below, which use Fw2ConfigValid and Fw2Variant to
                    // choose between the stored configuration and separate requests.
                    fw2.IdentifyFw2(meter, SndNkeOf(meter));
                    if (meter.SupportsCommand(10)) {
                        TLcdCatalogue catalogue = TLcdCatalogue::Mask12(type);
                        // Display words are used with a valid configuration or for variants 5 and
                        // 6. In the latter case, ReadDisplayFlags has to run first, since the
                        // words are then taken from meter.Fw2Config. Other meters are asked for
                        // the 12-byte mask.
                        if (meter.Fw2ConfigValid || meter.Fw2Variant == 5 || meter.Fw2Variant == 6) {
                            if (!meter.Fw2ConfigValid)
                                lcd.ReadDisplayFlags(meter);
                            catalogue = TLcdCatalogue::DisplayWords(type, meter.Fw2Config.u8_east_configuration);
                            catalogue.ApplyWords(DisplayWordsOf(meter.Fw2Config));
                        } else {
                            catalogue.ApplyMask(lcd.ReadLcdPositions(meter));
                        }
                        result.insert(QStringLiteral("Lcd"), LcdToJson(catalogue));
                        lines << LcdLines(catalogue);
                    }
                    if (meter.SupportsCommand(11)) {
                        TTariffProtocol tp(form);
                        // A valid configuration already contains the tariff, which saves a
                        // request. Cooling, pulse inputs and the correction factor below follow
                        // the same pattern.
                        const TTariffReading r = meter.Fw2ConfigValid ? TariffFromConfig(meter) : tp.ReadTariffSecondGeneration(meter);
                        result.insert(QStringLiteral("Tariff"), TariffToJson(r, true));
                        lines << TariffLine(r);
                    }
                    if (meter.SupportsCommand(18)) {
                        const TFw2Cooling c = meter.Fw2ConfigValid
                                                  ? TFw2Cooling{meter.Fw2Config.f_delta_kaelte, meter.Fw2Config.f_tdiff_kaelte}
                                                  : fw2.ReadCooling(meter);
                        result.insert(QStringLiteral("Cooling"),
                                      QJsonObject{{QStringLiteral("InletLimit"), c.InletLimit},
                                                  {QStringLiteral("DifferenceLimit"), c.DifferenceLimit}});
                        lines << CoolingLine(c);
                    }
                    if (meter.SupportsCommand(19)) {
                        const TPulseInputs inputs = meter.Fw2ConfigValid ? PulseInputsFromConfig(meter.Fw2Config)
                                                                         : TFw2Pulse(form).ReadPulseInputs(meter);
                        result.insert(QStringLiteral("PulseInputs"),
                                      QJsonArray{PulseInputToJson(inputs[0]), PulseInputToJson(inputs[1])});
                        lines << PulseInputLines(type, inputs);
                    }
                    // Unlike the other sections, this one has no separate request, so it is left
                    // out of the record when the configuration is not valid.
                    if (meter.SupportsCommand(20) && meter.Fw2ConfigValid) {
                        const QJsonObject o = PulseOutputToJson(meter);
                        result.insert(QStringLiteral("PulseOutput"), o);
                        lines << PulseOutputLine(o);
                    }
                    if (meter.SupportsCommand(33)) {
                        const double factor =
                            meter.Fw2ConfigValid ? meter.Fw2Config.f_mixture_coef : fw2.ReadCorrectionFactor(meter);
                        result.insert(QStringLiteral("CorrectionFactor"), factor);
                        lines << CorrectionFactorLine(factor);
                    }
                }
            } else {
                // Each section runs its command's flow, in the panel's order.
                TUnansweredCommandDialogs commandDialogs;
                TUnansweredModuleDialogs moduleDialogs;
                QJsonObject outcomes;
                // The order comes from kSections and not from the record, where the keys are
                // sorted by name.
                for (const TSection &s : kSections) {
                    const QString key = QLatin1String(s.Key);
                    if (!edited->contains(key))
                        continue;
                    // The dialogs look fields up in an object. Lcd, Tariff, Cooling and
                    // PulseOutput are objects already; PulseInputs is a list and CorrectionFactor
                    // a number, so a factor of 1.05 is wrapped as {"CorrectionFactor": 1.05}.
                    dialogs.section = edited->value(key).isObject() ? edited->value(key).toObject()
                                                                    : QJsonObject{{key, edited->value(key)}};
                    TCommandFlowContext context{form, commandDialogs, moduleDialogs,
                                                [yes](const TMeter &) { return yes ? TReadAdvice::ReadFirst : TReadAdvice::Ignore; },
                                                [&form](TMeter &m) { ReadMeterOfItsType(form, m); },
                                                [](int, const QString &) {}};
                    context.Fw2Dialogs = &dialogs;
                    context.Journal = session.journal();
                    const TFlowOutcome outcome = RunSetCommandFlow(context, meter, s.Command);
                    outcomes.insert(key, outcome == TFlowOutcome::Done          ? QStringLiteral("done")
                                         : outcome == TFlowOutcome::Unconfirmed ? QStringLiteral("unconfirmed")
                                                                                 : QStringLiteral("cancelled"));
                    // Stops the run. If Lcd is done and Tariff is cancelled, outcomes lists these
                    // two, and later sections are neither run nor mentioned. An unconfirmed
                    // section does not stop the ones after it.
                    if (outcome == TFlowOutcome::Cancelled) {
                        worst = outcome;
                        break;
                    }
                    if (outcome == TFlowOutcome::Unconfirmed)
                        worst = outcome;
                }
                result.insert(QStringLiteral("outcomes"), outcomes);
                const CliInteraction &interaction = session.interaction();
                // Copied as text because the interaction belongs to the session, which ends with
                // this block.
                shownReason = !interaction.errors().isEmpty() ? interaction.errors().constLast() : QString();
            }
        }
        if (!line.json)
            for (const QString &l : std::as_const(lines))
                out() << l << '\n';
        if (!edited)
            return report.succeed();
        // A refusal by the dialogs also ends the flow, so it is reported first: its text names the
        // field at fault, where the general outcome would only tell that the command did not
        // complete.
        if (!dialogs.error.isEmpty())
            return report.fail(QStringLiteral("--apply: %1").arg(dialogs.error));
        return reportFlowOutcome(report, worst, shownReason);
    });
}

}  // namespace cli
