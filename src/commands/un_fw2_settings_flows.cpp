// The flows of the second-generation device settings: LCD positions (and
// the first generation's LCD option), cooling limits, pulse inputs, pulse
// output and correction factor. Each reads the value in force, asks for the
// new one, refuses what the meter cannot hold before anything is sent,
// writes, and reads the change back: success only when the meter shows it.

#include "commands/un_flow.h"

#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_fw2_lcd.h"
#include "devices/fw2/un_fw2_pulse.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_fw2_settings_flows {
    Q_DECLARE_TR_FUNCTIONS(un_fw2_settings_flows)
};

using setcmd::TTypeGroup;

// Whether a value read back is the one written: the meter keeps it as a
// single, and reads give it rounded to three decimals.
bool SameSingle(double read, double written)
{
    // Both sides are rounded to three decimals, so unequal values lie at least 0.001 apart and
    // half of that separates them. A written 2.0004 becomes 2.000 and matches a read 2.000, while
    // a read 2.001 does not. The extra 1e-9 absorbs binary rounding.
    return std::abs(read - RoundTo3Decimals(double(float(written)))) < 0.0005 + 1e-9;
}

// A counter index may count on between its write and the read-back, but
// never back and never by much in those seconds.
constexpr double kIndexCountedOnMax = 100;

// Whether the inputs read back show what was written: the IDs and addresses
// always, the other values where they were written.
bool ShowsPulseInputs(const TPulseInputs &written, const TPulseInputs &read)
{
    for (std::size_t i = 0; i < written.size(); ++i) {
        const TPulseInputConfig &w = written[i];
        const TPulseInputConfig &r = read[i];
        if (r.Id != w.Id || r.BusAddress != w.BusAddress)
            return false;
        if (!w.Update)
            continue;
        // Only the whole part of the wanted index is compared: for 1234.7 a reading from 1234 to
        // 1334 passes.
        const double index = std::trunc(w.CounterIndex);
        // The tolerance for the pulse weight grows with the value, as the steps of a single do:
        // 1e-6 up to a weight of 1, and 0.001 at a weight of 1000.
        if (r.FabricationNumber != w.FabricationNumber || r.Medium != w.Medium || r.Scaling != w.Scaling
            || r.CounterIndex < index || r.CounterIndex > index + kIndexCountedOnMax
            || std::abs(r.PulseWeight - double(float(w.PulseWeight))) > 1e-6 * std::max(1.0, std::abs(w.PulseWeight)))
            return false;
    }
    return true;
}

// Whether the output the configuration chose carries a value the meter offers.
QString PulseOutputRefusal(const TMeter &meter)
{
    const TPulseOutputKind kind = PulseOutputKindOf(meter.Fw2Config);
    // With this kind and a value that is not editable there is nothing to check; the empty string
    // counts as accepted.
    if (kind == TPulseOutputKind::Fzv125 && !PulseOutput125Editable(meter.Fw2Config))
        return {};
    const double value = kind == TPulseOutputKind::Fzv125 ? meter.Fw2Config.f_fp_impulswertigkeit
                                                          : meter.Fw2Config.f_FZV_regimp_wertigkeit;
    // The check works on a copy, so whatever ApplyPulseOutput stores in its argument, the meter's
    // configuration stays as it was edited.
    TFw2Config probe = meter.Fw2Config;
    return ApplyPulseOutput(probe, kind, value * meter.ScaleFactor, meter.ScaleFactor);
}

}  // namespace

namespace flows {

// The first generation has a single yes-or-no option. The second has display words, taken from the
// configuration or read alone on variants 5 and 6, and otherwise a positions mask. Each way ends
// in a Write with its own read-back.
void TFlow::SetLcd()
{
    TFw2Lcd lcd(c.Form);
    if (group == TTypeGroup::FirstGeneration) {
        const std::optional<bool> allItems = Fw2Dialogs().AskLcdOption(true);
        if (!allItems)
            return Cancel();
        Write([&] { lcd.SetLcdOption(m, *allItems, TSuccessLine::LeftToCaller); },
              [&] {
                  // Two optionals are compared: allItems holds a value here, so a read that yields
                  // none counts as not shown.
                  const std::optional<bool> read = lcd.ReadLcdOption(m);
                  return read == allItems ? TReadBack::Shows : TReadBack::DoesNotShow;
              });
        Confirm(TConfirm::Display);
        return;
    }
    if (group != TTypeGroup::SecondGeneration)
        NotForType();
    IdentifyAndCheck();
    if (m.Fw2ConfigValid || m.Fw2Variant == 5 || m.Fw2Variant == 6) {
        // The display words: from the configuration, or read on their own.
        if (!m.Fw2ConfigValid)
            lcd.ReadDisplayFlags(m);
        // The dialog edits the words inside m.Fw2Config itself, so the old ones are kept to be put
        // back on a cancel.
        const TDisplayWords before = DisplayWordsOf(m.Fw2Config);
        if (!Fw2Dialogs().EditDisplayFlags(m)) {
            SetDisplayWords(m.Fw2Config, before);
            return Cancel();
        }
        // The wanted words are taken before the write, so the read-back compares against a fixed
        // copy and not against m.
        const TDisplayWords wanted = DisplayWordsOf(m.Fw2Config);
        Write([&] { lcd.WriteDisplayFlags(m, TSuccessLine::LeftToCaller); },
              [&] {
                  if (m.Fw2ConfigValid)
                      return ReadBackConfiguration([&](const TFw2Config &read) { return DisplayWordsOf(read) == wanted; });
                  // The words are read into a copy, which leaves m holding the wanted ones.
                  TMeter read = m;
                  lcd.ReadDisplayFlags(read);
                  return DisplayWordsOf(read.Fw2Config) == wanted ? TReadBack::Shows : TReadBack::DoesNotShow;
              });
    } else {
        const QByteArray mask = lcd.ReadLcdPositions(m);
        const std::optional<QByteArray> wanted = Fw2Dialogs().EditLcdPositions(mask, m.MeterType);
        if (!wanted)
            return Cancel();
        // A mask of the wrong length is stopped here, ahead of Write, so no part of it reaches the
        // meter.
        if (wanted->size() != kLcdMaskBytes)
            throw EQuillonActionException(
                un_fw2_settings_flows::tr("An LCD positions mask has %1 bytes, not %2.").arg(kLcdMaskBytes).arg(wanted->size()));
        Write([&] { lcd.WriteLcdPositions(m, *wanted, TSuccessLine::LeftToCaller); },
              [&] { return lcd.ReadLcdPositions(m) == *wanted ? TReadBack::Shows : TReadBack::DoesNotShow; });
    }
    Confirm(TConfirm::Display);
}

void TFlow::SetCooling()
{
    if (group != TTypeGroup::SecondGeneration)
        NotForType();
    IdentifyAndCheck();
    TFw2Protocol fw2(c.Form);
    const TFw2Cooling current = m.Fw2ConfigValid ? TFw2Cooling{m.Fw2Config.f_delta_kaelte, m.Fw2Config.f_tdiff_kaelte}
                                                 : fw2.ReadCooling(m);
    const std::optional<TFw2Cooling> wanted = Fw2Dialogs().AskCooling(m, current);
    if (!wanted)
        return Cancel();
    if (const QString refusal = CoolingRefusal(*wanted); !refusal.isEmpty())
        throw EQuillonActionException(refusal);
    // Both limits must match. The two read-backs below share this test, whether the limits come
    // from the whole configuration or from a read of their own.
    const auto shows = [&](const TFw2Cooling &read) {
        return SameSingle(read.InletLimit, wanted->InletLimit) && SameSingle(read.DifferenceLimit, wanted->DifferenceLimit);
    };
    Write([&] { fw2.WriteCooling(m, *wanted, TSuccessLine::LeftToCaller); },
          [&] {
              if (m.Fw2ConfigValid)
                  return ReadBackConfiguration(
                      [&](const TFw2Config &read) { return shows({read.f_delta_kaelte, read.f_tdiff_kaelte}); });
              TMeter read = m;
              return shows(fw2.ReadCooling(read)) ? TReadBack::Shows : TReadBack::DoesNotShow;
          });
    // The configuration in memory follows only after a confirmed change, and in the form a read
    // would give: 0.1 as a single is about 0.1000000015 and is stored as 0.1. Without the
    // rounding, memory and a later read could differ in the last digits.
    if (outcome == TFlowOutcome::Done && m.Fw2ConfigValid) {
        m.Fw2Config.f_delta_kaelte = RoundTo3Decimals(double(float(wanted->InletLimit)));
        m.Fw2Config.f_tdiff_kaelte = RoundTo3Decimals(double(float(wanted->DifferenceLimit)));
    }
    Confirm(TConfirm::ReadAgain);
}

void TFlow::SetPulseInputs()
{
    if (group != TTypeGroup::SecondGeneration)
        NotForType();
    IdentifyAndCheck();
    TFw2Pulse pulse(c.Form);
    TPulseInputs inputs = m.Fw2ConfigValid ? PulseInputsFromConfig(m.Fw2Config) : pulse.ReadPulseInputs(m);
    // Update starts cleared for both inputs. One that comes back from the dialog still cleared is
    // checked by ShowsPulseInputs for its ID and bus address alone.
    for (TPulseInputConfig &input : inputs)
        input.Update = false;
    const std::optional<TPulseInputs> wanted = Fw2Dialogs().EditPulseInputs(m, inputs);
    if (!wanted)
        return Cancel();
    // Both inputs are checked before the one write that carries them, so a fault in the second
    // cannot leave the first already changed.
    for (const TPulseInputConfig &input : *wanted)
        if (const QString refusal = PulseInputRefusal(m.MeterType, input); !refusal.isEmpty())
            throw EQuillonActionException(refusal);
    Write([&] { pulse.WritePulseInputs(m, (*wanted)[0], (*wanted)[1], TSuccessLine::LeftToCaller); },
          [&] {
              if (m.Fw2ConfigValid)
                  return ReadBackConfiguration(
                      [&](const TFw2Config &read) { return ShowsPulseInputs(*wanted, PulseInputsFromConfig(read)); });
              TMeter read = m;
              bool defaults = false;
              const TPulseInputs shown = pulse.ReadPulseInputs(read, &defaults, TFw2Pulse::TReadBox::Quiet);
              // When the read reports defaults, its values neither prove nor disprove the write,
              // so the result is Unknown and not a failure.
              if (defaults)
                  return TReadBack::Unknown;
              return ShowsPulseInputs(*wanted, shown) ? TReadBack::Shows : TReadBack::DoesNotShow;
          });
    Confirm(TConfirm::Done);
}

// The dialog edits m.Fw2Config in place. Every way out other than a confirmed change, be it a
// cancel, a refusal or a read-back that does not end in Done, has to restore the configuration
// saved beforehand.
void TFlow::SetPulseOutput()
{
    if (group != TTypeGroup::SecondGeneration)
        NotForType();
    IdentifyAndCheck();
    if (!m.Fw2ConfigValid)
        NotForFirmware();
    const TFw2Config before = m.Fw2Config;
    if (!Fw2Dialogs().EditPulseOutput(m)) {
        m.Fw2Config = before;
        return Cancel();
    }
    if (const QString refusal = PulseOutputRefusal(m); !refusal.isEmpty()) {
        m.Fw2Config = before;
        throw EQuillonActionException(refusal);
    }
    // This copy fixes what the read-back must show, independent of what happens to m during the
    // write.
    const TFw2Config wanted = m.Fw2Config;
    TFw2Pulse pulse(c.Form);
    Write([&] { pulse.WritePulseOutput(m, TSuccessLine::LeftToCaller); },
          [&] {
              return ReadBackConfiguration([&](const TFw2Config &read) {
                  if (read.u8_pulsemode != wanted.u8_pulsemode)
                      return false;
                  // Bit 0x02 of the pulse mode decides which value counts: mode 0x03 compares
                  // f_fp_impulswertigkeit, mode 0x01 compares the type and value of the FZV
                  // output. The other one is left out of the comparison.
                  if (wanted.u8_pulsemode & 0x02)
                      return SameSingle(read.f_fp_impulswertigkeit, wanted.f_fp_impulswertigkeit);
                  return read.u8_FZV_regimp_typ == wanted.u8_FZV_regimp_typ
                         && SameSingle(read.f_FZV_regimp_wertigkeit, wanted.f_FZV_regimp_wertigkeit);
              });
          });
    if (outcome != TFlowOutcome::Done)
        m.Fw2Config = before;
    Confirm(TConfirm::Done);
}

void TFlow::SetCorrectionFactor()
{
    if (group != TTypeGroup::SecondGeneration)
        NotForType();
    // Only type 2 is identified first. For the other types Fw2ConfigValid is used as it stands on
    // entry, and without a valid configuration the factor is read from the meter.
    if (m.MeterType == 2)
        IdentifyAndCheck();
    TFw2Protocol fw2(c.Form);
    const double current = m.Fw2ConfigValid ? m.Fw2Config.f_mixture_coef : fw2.ReadCorrectionFactor(m);
    const std::optional<double> factor = Fw2Dialogs().AskCorrectionFactor(m, current);
    if (!factor)
        return Cancel();
    if (const QString refusal = CorrectionFactorRefusal(*factor); !refusal.isEmpty())
        throw EQuillonActionException(refusal);
    // A closed seal ends the command inside the write, before anything is sent.
    Write([&] { fw2.WriteCorrectionFactor(m, *factor, TSuccessLine::LeftToCaller); },
          [&] {
              if (m.Fw2ConfigValid)
                  return ReadBackConfiguration([&](const TFw2Config &read) { return SameSingle(read.f_mixture_coef, *factor); });
              TMeter read = m;
              return SameSingle(fw2.ReadCorrectionFactor(read), *factor) ? TReadBack::Shows : TReadBack::DoesNotShow;
          });
    // As with the cooling limits, the stored factor changes only on a confirmed write and is
    // rounded the way reads are.
    if (outcome == TFlowOutcome::Done && m.Fw2ConfigValid)
        m.Fw2Config.f_mixture_coef = RoundTo3Decimals(double(float(*factor)));
    Confirm(TConfirm::Display);
}

}  // namespace flows
