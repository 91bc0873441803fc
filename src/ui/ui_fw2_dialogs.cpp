/*
 * Shows the dialogs of the device settings and brings their results back to the waiting operation
 * thread. Questions with a plain answer return an optional, while the two methods that change a
 * meter go through EditConfigInThreadOf, which lets the dialog work on a copy and takes over the
 * configuration on OK. Values a dialog needs are copied into the lambda before the thread change.
 * The tariff question also reads and updates the stored protocol choices.
 */
#include "ui/ui_fw2_dialogs.h"

#include "devices/fw2/Dialog_Fw2Settings.h"
#include "devices/fw2/Dialog_Lcd.h"
#include "devices/fw2/Dialog_PulseInputs.h"
#include "devices/fw2/Dialog_PulseOutputs.h"
#include "devices/fw2/Dialog_Tariff.h"
#include "meters/Unit_Registry.h"
#include "meters/Unit_Meter.h"
#include "operations/un_commands.h"
#include "ui/Dialog_SetCommands.h"
#include "ui/ui_blocking_call.h"

#include <memory>

namespace {

// Runs edit on a copy of meter in the thread of context; on OK the meter
// takes the configuration the dialog edited.
template <typename Edit>
bool EditConfigInThreadOf(QObject *context, TMeter &meter, Edit edit)
{
    // The dialog works on copies, so the caller's meter stays untouched while it is open and after
    // a cancel.
    const TMeter in = meter;
    const std::optional<TFw2Config> out = CallInThreadOf(context, [in, edit]() -> std::optional<TFw2Config> {
        TMeter edited = in;
        if (!edit(edited))
            return std::nullopt;
        // Only the configuration goes back. Any other field that edit changes in its copy is lost.
        return edited.Fw2Config;
    });
    if (!out)
        return false;
    // Written by the calling thread once the blocking call has returned.
    meter.Fw2Config = *out;
    return true;
}

}  // namespace

TGuiFw2Dialogs::TGuiFw2Dialogs(QWidget *parent) : m_parent(parent) {}

std::optional<bool> TGuiFw2Dialogs::AskLcdOption(bool presetAllItems)
{
    // An accepted second choice gives an optional holding false, which is different from the empty
    // optional of a cancel.
    return CallInThreadOf(this, [this, presetAllItems]() -> std::optional<bool> {
        std::unique_ptr<TDialogTwoChoices> dialog(MakeLcdOptionDialog(presetAllItems, m_parent));
        if (dialog->exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog->FirstChosen();
    });
}

std::optional<QByteArray> TGuiFw2Dialogs::EditLcdPositions(const QByteArray &mask12, int meterType)
{
    // The leading :: selects the free function. Without it the member of the same name would hide
    // it and the three arguments would not fit.
    return CallInThreadOf(this, [this, mask12, meterType] { return ::EditLcdPositions(m_parent, mask12, meterType); });
}

bool TGuiFw2Dialogs::EditDisplayFlags(TMeter &meter)
{
    // edit is called through a const copy, so it must not be a mutable lambda. It carries its own
    // copy of the parent pointer and does not need this object.
    return EditConfigInThreadOf(this, meter, [parent = m_parent](TMeter &m) { return ::EditDisplayFlags(parent, m); });
}

std::optional<TFw2Cooling> TGuiFw2Dialogs::AskCooling(const TMeter &, const TFw2Cooling &current)
{
    return CallInThreadOf(this, [this, current]() -> std::optional<TFw2Cooling> {
        TDialogCooling dialog(current, m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Cooling();
    });
}

std::optional<double> TGuiFw2Dialogs::AskCorrectionFactor(const TMeter &, double current)
{
    return CallInThreadOf(this, [this, current]() -> std::optional<double> {
        TDialogCorrectionFactor dialog(current, m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Factor();
    });
}

std::optional<TPulseInputs> TGuiFw2Dialogs::EditPulseInputs(const TMeter &meter, const TPulseInputs &inputs)
{
    // The dialog needs the meter as well as the inputs, so a full copy goes along.
    const TMeter in = meter;
    return CallInThreadOf(this, [this, in, inputs] { return ::EditPulseInputs(m_parent, in, inputs); });
}

bool TGuiFw2Dialogs::EditPulseOutput(TMeter &meter)
{
    return EditConfigInThreadOf(this, meter, [parent = m_parent](TMeter &m) { return ::EditPulseOutput(parent, m); });
}

std::optional<TTariffChoice> TGuiFw2Dialogs::AskTariff(const TMeter &meter, const TTariffChoice &start,
                                                       bool secondGeneration)
{
    const int type = meter.MeterType;
    return CallInThreadOf(this, [this, start, secondGeneration, type]() -> std::optional<TTariffChoice> {
        // The protocol choices are kept per dialog in the settings store.
        const QString section = QLatin1String(secondGeneration ? "TdiSetTariff2" : "TdiSetTariff1");
        TRegCurrentUser &store = TRegCurrentUser::Instance();
        // The two protocol flags in start are overridden by the stored ones. With nothing stored
        // yet, the protocol is saved but not opened.
        TTariffChoice preset = start;
        preset.SaveProtocol = store.ReadBool(section, QStringLiteral("CheckBoxCreateProtocol"), true);
        preset.OpenProtocol = store.ReadBool(section, QStringLiteral("CheckBoxOpenProtocol"), false);
        std::unique_ptr<QDialog> dialog;
        // The two tariff dialogs are held as a plain QDialog, so choice remembers the concrete
        // type for reading the answer. It points into the dialog without owning it and must be
        // called before dialog is destroyed.
        std::function<TTariffChoice()> choice;
        if (secondGeneration) {
            auto *d = new TdiSetTariff2(preset, type, m_parent);
            dialog.reset(d);
            choice = [d] { return d->Choice(); };
        } else {
            auto *d = new TdiSetTariff1(preset, m_parent);
            dialog.reset(d);
            choice = [d] { return d->Choice(); };
        }
        // A cancel leaves here before the writes below, so the stored protocol choices stay as
        // they were.
        if (dialog->exec() != QDialog::Accepted)
            return std::nullopt;
        const TTariffChoice chosen = choice();
        store.WriteBool(section, QStringLiteral("CheckBoxCreateProtocol"), chosen.SaveProtocol);
        store.WriteBool(section, QStringLiteral("CheckBoxOpenProtocol"), chosen.OpenProtocol);
        return chosen;
    });
}
