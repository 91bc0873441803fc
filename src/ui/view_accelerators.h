#pragma once

// Alt-key accelerators made from the translated texts, so every language has
// them without "&" in its translations: each entry gets the first letter of
// its text that no other entry of the same menu or window uses; a text that
// already has one keeps it. Run again after a change of language.

class QMenu;
class QWidget;

// Every action of the menu.
void AssignMenuAccelerators(QMenu *menu);
// The buttons, check boxes and radio buttons of a window, and its labels
// that name a buddy control.
void AssignAccelerators(QWidget *window);
