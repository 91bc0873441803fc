#pragma once

// The "Commands" main menu: the commands panel's own actions for the selected
// meter, so every command is reachable from the menu bar by keyboard. The
// entries are the panel's actions themselves: the same captions, the same
// enabled state, and triggering one runs the same path as the panel's button.

class QMenu;
class TFrameCommands;

// Fills menu with the commands the panel shows, in the panel's order, each
// with an Alt key of its own in this menu; the menu is disabled while the
// panel shows none. Call whenever the panel's commands change.
void FillCommandsMenu(QMenu *menu, const TFrameCommands &panel);
