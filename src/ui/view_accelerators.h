#pragma once

// Alt-key accelerators made from the translated texts, so every language has
// them without "&" in its translations: each entry gets the first letter of
// its text that no other entry of the same menu or window uses; a text that
// already has one keeps it. Run again after a change of language.

#include <QObject>

class QMenu;
class QWidget;

// Every action of the menu.
void AssignMenuAccelerators(QMenu *menu);
// The buttons, check boxes and radio buttons of a window, and its labels
// that name a buddy control.
void AssignAccelerators(QWidget *window);

// For every label of a form row whose field is a row of controls, the first
// control that takes the focus becomes its buddy; every control named by a
// label without an accessible name of its own takes the label's text.
void AssignBuddiesAndAccessibleNames(QWidget *window);

// Gives each of the program's own dialogs, whenever it is shown, its
// buddies, accessible names and accelerators (after a change of language
// too), so dialogs built in code need not each remember to; and makes every
// dialog but the message boxes wide enough for its title (FitWidthToTitle).
class TDialogAccelerators : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
