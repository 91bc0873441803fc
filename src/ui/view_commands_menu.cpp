#include "ui/view_commands_menu.h"

#include "operations/Frame_Commands.h"
#include "operations/un_commands.h"
#include "ui/view_accelerators.h"

#include <QAction>
#include <QMenu>

void FillCommandsMenu(QMenu *menu, const TFrameCommands &panel)
{
    menu->clear();
    for (QAction *a : panel.Actions()) {
        if (!a->isVisible())
            continue;
        // The Alt keys of the previous meter's set may clash in this one.
        a->setText(CommandCaption(a->data().toInt()));
        menu->addAction(a);
    }
    AssignMenuAccelerators(menu);
    menu->menuAction()->setEnabled(!menu->isEmpty());
}
