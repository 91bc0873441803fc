#include "transport/Dialog_PortList.h"

#include "transport/Frame_PortList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TDialogPortList::TDialogPortList(QWidget *parent) : QDialog(parent), m_frame(new TFramePortList(this)) { setup(); }

TDialogPortList::TDialogPortList(TFramePortList *frame, QWidget *parent) : QDialog(parent), m_frame(frame)
{
    m_frame->setParent(this);
    setup();
}

void TDialogPortList::setup()
{
    setObjectName(QStringLiteral("DialogPortList"));
    m_frame->setObjectName(QStringLiteral("FramePortList1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_frame, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("ButtonOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_frame, &TFramePortList::PortActivated, this, &QDialog::accept);
    resize(320, 360);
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
