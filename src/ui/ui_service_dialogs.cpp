/*
 * Both edits go through the shared helper EditInThreadOf and differ only in the dialog class and
 * config type; its result is returned as it is.
 */
#include "ui/ui_service_dialogs.h"

#include "ui/ui_blocking_call.h"

#include "devices/service/Dialog_SorrelConfig.h"
#include "devices/service/Dialog_Tavik_C0_Configuration.h"


bool TGuiServiceDialogs::EditTavikC0Config(const TMeter &, TConfigTavikC0 &config)
{
    return EditInThreadOf<TDialogTavikC0_Configuration>(this, m_parent, config);
}

bool TGuiServiceDialogs::EditSorrelConfig(const TMeter &, TSorrelConfig &config)
{
    return EditInThreadOf<TDialogSorrelConfig>(this, m_parent, config);
}
