#include "ui/ui_service_dialogs.h"

#include "ui/ui_blocking_call.h"

#include "devices/service/Dialog_SorrelConfig.h"
#include "devices/service/Dialog_Tavik_C0_Configuration.h"

bool TGuiServiceDialogs::EditTavikC0Config(const TMeter &, TConfigTavikC0 &config)
{
    const TConfigTavikC0 in = config;
    const auto out = CallInThreadOf(this, [this, in]() -> std::optional<TConfigTavikC0> {
        TDialogTavikC0_Configuration dialog(in, m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Config();
    });
    if (!out)
        return false;
    config = *out;
    return true;
}

bool TGuiServiceDialogs::EditSorrelConfig(const TMeter &, TSorrelConfig &config)
{
    const TSorrelConfig in = config;
    const auto out = CallInThreadOf(this, [this, in]() -> std::optional<TSorrelConfig> {
        TDialogSorrelConfig dialog(in, m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Config();
    });
    if (!out)
        return false;
    config = *out;
    return true;
}
