#include "transport/Dialog_PortList.h"

#include "transport/Frame_PortList.h"

#include <QEvent>
#include <QListWidget>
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
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_frame, &TFramePortList::PortActivated, this, &QDialog::accept);
    retranslateUi();
}

void TDialogPortList::retranslateUi()
{
    m_ok->setText(tr("OK"));
    m_cancel->setText(tr("Cancel"));
}

void TDialogPortList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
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
    TDialogPortList dialog(parent);
    dialog.setWindowTitle(caption);
    for (const QString &item : extraItems)
        dialog.FramePortList1()->AddExtraItem(item);
    dialog.FramePortList1()->SelectPort(port);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const int chosen = dialog.FramePortList1()->SelectedPort();
    if (chosen <= 0)
        return false;
    port = chosen;
    return true;
}
