#include "ui/ui_service_dialogs.h"

#include "ui/ui_blocking_call.h"

#include "devices/service/Dialog_SorrelConfig.h"
#include "devices/service/Dialog_Tavik_C0_Configuration.h"

namespace {

// Opens a dialog of type Dialog on config on the GUI thread; true with its
// record on OK.
template <typename Dialog, typename Config>
bool EditOnGuiThread(QObject *context, QWidget *parent, Config &config)
{
    const Config in = config;
    const auto out = CallInThreadOf(context, [parent, in]() -> std::optional<Config> {
        Dialog dialog(in, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Config();
    });
    if (!out)
        return false;
    config = *out;
    return true;
}

}  // namespace

bool TGuiServiceDialogs::EditTavikC0Config(const TMeter &, TConfigTavikC0 &config)
{
    return EditOnGuiThread<TDialogTavikC0_Configuration>(this, m_parent, config);
}

bool TGuiServiceDialogs::EditSorrelConfig(const TMeter &, TSorrelConfig &config)
{
    return EditOnGuiThread<TDialogSorrelConfig>(this, m_parent, config);
}
