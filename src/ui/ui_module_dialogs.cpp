/*
 * Answers module commands by running the matching dialog through OnGuiThread and handing back what
 * the user entered. The edit methods work on copies and write to the caller's arguments only after
 * the dialog was accepted, so false means nothing changed. The calls share the parent window, held
 * as a QPointer that turns null when the window is destroyed, and the store reference.
 */
#include "ui/ui_module_dialogs.h"

#include "ui/ui_blocking_call.h"

#include "devices/modules/Dialog_TavikLume49_Configuration.h"
#include "devices/modules/Dialog_TavikLume_Configuration.h"
#include "devices/modules/Dialog_TavikLume_GetPassword.h"
#include "devices/modules/Dialog_TavikLume_SetPassword.h"
#include "devices/modules/Dialog_Tavik_AB_Configuration.h"
#include "devices/service/Dialog_NimbraConfig.h"

#include <QMetaObject>
#include <QThread>

// The parent is kept only for the dialogs and is not passed to QObject, so the creator must delete
// this object. The store is held by reference and must outlive it.
TGuiModuleDialogs::TGuiModuleDialogs(QWidget *parent, TRegCurrentUser &store)
    : m_parent(parent), m_store(store)
{
}

template <typename F>
auto TGuiModuleDialogs::OnGuiThread(F f) -> decltype(f())
{
    return CallInThreadOf(this, std::move(f));
}

std::optional<uint32_t> TGuiModuleDialogs::AskPassword(const TMeter &)
{
    return OnGuiThread([this] { return AskModulePasswordDialog(m_parent); });
}

bool TGuiModuleDialogs::EditModuleConfig(const TMeter &meter, TTavikLumeConfig &config)
{
    // The lambda gets copies of the few meter values it needs, so the GUI thread never touches the
    // caller's meter or config.
    const int type = meter.MeterType;
    const QString internalName = meter.CommParams.InternalName;
    const TTavikLumeConfig in = config;
    const auto out = OnGuiThread([this, type, internalName, in]() -> std::optional<TTavikLumeConfig> {
        // The meter type picks the dialog; only the second-generation one also takes the internal
        // name and the store. Both give back the same config type, so the code after the call need
        // not know which one ran.
        if (modules::IsSecondGeneration(type)) {
            TDialogTavikLume49Configuration dialog(type, internalName, in, m_store, m_parent);
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog.Config();
        }
        TDialogTavikLumeConfiguration dialog(type, in, m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Config();
    });
    if (!out)
        return false;
    config = *out;
    return true;
}

bool TGuiModuleDialogs::EditTavikConfig(const TMeter &meter, TTavikConfiguration &config, uint8_t &medium)
{
    const int type = meter.MeterType;
    const TTavikConfiguration in = config;
    const uint8_t inMedium = medium;
    // Config and medium come back as one pair, so an accepted dialog updates both and a cancelled
    // one neither.
    const auto out = OnGuiThread([this, type, in, inMedium]() -> std::optional<std::pair<TTavikConfiguration, uint8_t>> {
        TDialogTavikABConfiguration dialog(type, in, inMedium, m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return std::make_pair(dialog.Config(), dialog.Medium());
    });
    if (!out)
        return false;
    config = out->first;
    medium = out->second;
    return true;
}

std::optional<int> TGuiModuleDialogs::ChooseTelegramSelection(const TMeter &, int preset)
{
    return OnGuiThread([this, preset] { return ChooseModuleTelegramDialog(m_parent, preset); });
}

std::optional<TModulePasswordChange> TGuiModuleDialogs::AskPasswordChange(const TMeter &)
{
    // The return type is spelled out because the two return statements have different types, which
    // a lambda cannot deduce.
    return OnGuiThread([this]() -> std::optional<TModulePasswordChange> {
        TDialogTavikLume_SetPassword dialog(m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return TModulePasswordChange{dialog.OldPassword(), dialog.NewPassword()};
    });
}

bool TGuiModuleDialogs::EditNimbraConfig(const TMeter &, TNimbraConfig &config)
{
    return EditInThreadOf<TDialogNimbraConfig>(this, m_parent, config);
}
