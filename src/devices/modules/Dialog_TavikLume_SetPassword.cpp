/*
 * Collects an old and a new password as hexadecimal text and turns them into two 32-bit numbers.
 * Each change of a field runs UpdateOk(), which guards the OK button by length and by the repeated
 * entry, and accept() then converts the texts. The numbers are meant to be read only after the
 * dialog was accepted.
 */
#include "devices/modules/Dialog_TavikLume_SetPassword.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TDialogTavikLume_SetPassword::TDialogTavikLume_SetPassword(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Set password"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    auto field = [this, form](const QString &label) {
        auto *edit = new QLineEdit(this);
        edit->setMaxLength(8);
        edit->setEchoMode(QLineEdit::Password);
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(new QLabel(QStringLiteral("hex"), this));
        form->addRow(label, row);
        // The cursor is put back because setText() moves it to the end; setText() does not emit
        // textEdited, so there is no recursion.
        connect(edit, &QLineEdit::textEdited, this, [edit](const QString &t) {
            const int pos = edit->cursorPosition();
            edit->setText(t.toUpper());
            edit->setCursorPosition(pos);
        });
        // UpdateOk() reads all three fields, so no text may be set before the three pointers below
        // are assigned.
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
        return edit;
    };
    edOld = field(tr("Old password"));
    edNew = field(tr("New password"));
    edRetype = field(tr("Retype new password"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buOk = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UpdateOk();
}

void TDialogTavikLume_SetPassword::UpdateOk()
{
    // The repeated entry needs no length check of its own, as it must equal the new password.
    buOk->setEnabled(edOld->text().size() == 8 && edNew->text().size() == 8 && edRetype->text() == edNew->text());
}

void TDialogTavikLume_SetPassword::accept()
{
    // The repeated entry is not converted, being equal to the new one. If the new password fails,
    // m_old is already set although the dialog stays open.
    for (QLineEdit *edit : {edOld, edNew}) {
        bool ok = false;
        const uint32_t value = edit->text().toUInt(&ok, 16);
        if (!ok) {
            // The text itself is a password and is not repeated.
            QMessageBox::critical(this, windowTitle(), tr("Error converting hexadecimal value."));
            edit->setFocus();
            return;
        }
        (edit == edOld ? m_old : m_new) = value;
    }
    QDialog::accept();
}
