/*
 * Builds the button box, appends it to the given layout and wires it to the dialog, which owns it
 * as parent.
 */
#include "ui/view_dialog_buttons.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {

// Gives the free function a translation context, under which the two button texts are looked up.
struct view_dialog_buttons {
    Q_DECLARE_TR_FUNCTIONS(view_dialog_buttons)
};

}  // namespace

QDialogButtonBox *AddOkCancel(QDialog *dialog, QBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(view_dialog_buttons::tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(view_dialog_buttons::tr("Cancel"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
