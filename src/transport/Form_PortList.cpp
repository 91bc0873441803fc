/*
 * Shows the port list as a window that does not block and reports the outcome through the Finished
 * signal. Showing resets the result to Cancelled, and ButtonOKClick alone changes it to Confirmed.
 * OK, Cancel, Escape and the window's own close button all end in closeEvent, which hides the
 * window and emits the result. The window can therefore be shown again, and freeing it is left to
 * its owner.
 */
#include "transport/Form_PortList.h"

#include "transport/Frame_PortList.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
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
    // Outside a QDialog a push button has this off; with it on, Enter clicks OK while OK has the
    // focus.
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
    // The port is selected before the window appears, so the list never shows an older selection
    // first.
    m_frame->SelectPort(port);
    show();
    raise();
    activateWindow();
}

void TFormPortList::ShowPortWindow(const QString &caption, const TPortAddress &port)
{
    setWindowTitle(caption);
    m_frame->SelectPortAddress(port);
    show();
    raise();
    activateWindow();
}

void TFormPortList::showEvent(QShowEvent *event)
{
    // Each showing starts as cancelled, so a close by any way other than OK needs no code to set
    // the result. The address is not reset and may still hold an earlier choice, so read it only
    // after Confirmed.
    m_result = TPortWindowResult::Cancelled;
    m_number = 0;
    QWidget::showEvent(event);
    m_frame->ListBoxPorts()->setFocus();
}

void TFormPortList::ButtonOKClick()
{
    QString error;
    const std::optional<TPortAddress> port = m_frame->ChosenPort(&error);
    if (!port) {
        // Nothing chosen, or a typed port that names none: the window stays open.
        if (!error.isEmpty()) {
            QMessageBox::critical(this, windowTitle(), error);
            m_frame->OtherPortField()->setFocus();
        }
        return;
    }
    m_result = TPortWindowResult::Confirmed;
    m_address = *port;
    // COM 5 gives 5, while a device path or gateway gives 0 although the result is Confirmed; the
    // caller then needs Address.
    m_number = port->Kind == TPortKind::ComNumber ? port->Number : 0;
    // Comes last because close runs closeEvent at once, which sends the result and number just
    // set.
    close();
}

void TFormPortList::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; the caller reads the result and frees it.
    // Ignoring the close keeps the application from ending when this is the
    // only window yet (at start-up, before the main window exists).
    event->ignore();
    hide();
    // Emitted after hiding, so receivers find the window gone from the screen and the result
    // final.
    emit Finished(m_result, m_number);
}

void TFormPortList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent like Cancel, so Finished is emitted for Escape too. A plain
        // QWidget, unlike a QDialog, does not handle this key by itself.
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
