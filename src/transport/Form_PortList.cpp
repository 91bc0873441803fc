#include "transport/Form_PortList.h"

#include "transport/Frame_PortList.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

TFormPortList::TFormPortList(QWidget *parent) : QWidget(parent, Qt::Window), m_frame(new TFramePortList(this))
{
    setup();
}

TFormPortList::TFormPortList(TFramePortList *frame, QWidget *parent) : QWidget(parent, Qt::Window), m_frame(frame)
{
    setup();
}

void TFormPortList::setup()
{
    setObjectName(QStringLiteral("FormPortList"));
    const TPortListButtons buttons = LayOutPortList(this, m_frame);
    m_ok = buttons.Ok;
    m_cancel = buttons.Cancel;
    m_ok->setAutoDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &TFormPortList::ButtonOKClick);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_frame, &TFramePortList::PortActivated, this, &TFormPortList::ButtonOKClick);
    retranslateUi();
}

void TFormPortList::retranslateUi()
{
    m_ok->setText(tr("OK"));
    m_cancel->setText(tr("Cancel"));
}

void TFormPortList::ShowPortWindow(const QString &caption, int port)
{
    setWindowTitle(caption);
    m_frame->SelectPort(port);
    show();
    raise();
    activateWindow();
}

void TFormPortList::showEvent(QShowEvent *event)
{
    m_result = TPortWindowResult::Cancelled;
    m_number = 0;
    QWidget::showEvent(event);
    m_frame->ListBoxPorts()->setFocus();
}

void TFormPortList::ButtonOKClick()
{
    const int port = m_frame->SelectedPort();
    if (port <= 0)
        return;  // nothing chosen: the window stays open
    m_result = TPortWindowResult::Confirmed;
    m_number = port;
    close();
}

void TFormPortList::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; the caller reads the result and frees it.
    // Ignoring the close keeps the application from ending when this is the
    // only window yet (at start-up, before the main window exists).
    event->ignore();
    hide();
    emit Finished(m_result, m_number);
}

void TFormPortList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ButtonOKClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormPortList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
