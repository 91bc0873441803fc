/*
 * Runs the port list as a modal dialog and hands the choice back through ShowPortDialog. Both
 * constructors end in setup, which has the shared layout function place the frame and supply the
 * two buttons. OK and an activated port both pass through accept, which checks the choice before
 * the dialog may close. ShowPortDialog then reads the port from the frame while the dialog object
 * still exists.
 */
#include "transport/Dialog_PortList.h"

#include "transport/Frame_PortList.h"

#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

TDialogPortList::TDialogPortList(QWidget *parent) : QDialog(parent), m_frame(new TFramePortList(this)) { setup(); }

TDialogPortList::TDialogPortList(TFramePortList *frame, QWidget *parent) : QDialog(parent), m_frame(frame)
{
    setup();
}

void TDialogPortList::setup()
{
    setObjectName(QStringLiteral("DialogPortList"));
    const TPortListButtons buttons = LayOutPortList(this, m_frame);
    m_ok = buttons.Ok;
    m_cancel = buttons.Cancel;
    connect(m_ok, &QPushButton::clicked, this, &TDialogPortList::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_frame, &TFramePortList::PortActivated, this, &TDialogPortList::accept);
    // Must come after the buttons are assigned, as it writes to both.
    retranslateUi();
}

void TDialogPortList::retranslateUi()
{
    m_ok->setText(tr("OK"));
    m_cancel->setText(tr("Cancel"));
    m_ok->setAccessibleName(tr("OK"));
    m_cancel->setAccessibleName(tr("Cancel"));
}

void TDialogPortList::accept()
{
    QString error;
    // Only a choice that comes with an error text is refused. With nothing chosen and no error the
    // dialog closes as accepted, and ShowPortDialog turns that into false.
    if (!m_frame->ChosenPort(&error) && !error.isEmpty()) {
        QMessageBox::critical(this, windowTitle(), error);
        m_frame->OtherPortField()->setFocus();
        return;
    }
    QDialog::accept();
}

void TDialogPortList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Puts the keyboard in the list at each showing, so a port can be picked without the mouse.
    m_frame->ListBoxPorts()->setFocus();
}

void TDialogPortList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

bool ShowPortDialog(QWidget *parent, const QString &caption, int &port, const QStringList &extraItems)
{
    TPortAddress chosen{TPortKind::ComNumber, port, {}};
    // A device path or gateway does not fit into an int, so choosing one returns false here and
    // leaves port unchanged, even after OK.
    if (!ShowPortDialog(parent, caption, chosen, extraItems) || chosen.Kind != TPortKind::ComNumber)
        return false;
    port = chosen.Number;
    return true;
}

bool ShowPortDialog(QWidget *parent, const QString &caption, TPortAddress &port, const QStringList &extraItems)
{
    TDialogPortList dialog(parent);
    dialog.setWindowTitle(caption);
    for (const QString &item : extraItems)
        dialog.FramePortList1()->AddExtraItem(item);
    // The extra lines are added before this, so the selection is made in the complete list.
    dialog.FramePortList1()->SelectPortAddress(port);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const std::optional<TPortAddress> chosen = dialog.FramePortList1()->ChosenPort();
    if (!chosen)
        return false;
    // Written only on success; each earlier return leaves the caller's value as it was.
    port = *chosen;
    return true;
}
