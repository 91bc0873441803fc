/*
 * Shows the progress of a bus scan in a small dialog and passes the user's wish to stop on to the
 * driver. The constructor registers the dialog as the driver's scan view and the destructor
 * withdraws it. ShowScan, ShowScanProgress and HideScan touch no widget themselves: they post the
 * work to the dialog's own thread, where it runs in the order one caller posted it. The Cancel
 * button, F7 and Escape meet in RequestCancel, while closing the window bypasses it.
 */
#include "operations/Form_Communication.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

TFormCommunicationView::TFormCommunicationView(TFormCommunication &driver, QWidget *parent)
    // A dialog of the main window: the window manager keeps it above its
    // parent, so Cancel cannot disappear behind the main window.
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_driver(driver)
{
    setObjectName(QStringLiteral("FormCommunication"));
    laMessage = new QLabel(this);
    laMessage->setObjectName(QStringLiteral("laMessage"));
    laBaudRate = new QLabel(this);
    laBaudRateValue = new QLabel(this);
    laAddress = new QLabel(this);
    laAddressValue = new QLabel(this);
    laAttempt = new QLabel(this);
    laAttemptValue = new QLabel(this);
    laBaudRateValue->setObjectName(QStringLiteral("laBaudRateValue"));
    laAddressValue->setObjectName(QStringLiteral("laAddressValue"));
    laAttemptValue->setObjectName(QStringLiteral("laAttemptValue"));
    buCancel = new QPushButton(this);
    buCancel->setObjectName(QStringLiteral("buCancel"));
    // Cancel is the active control but never the default button: Enter,
    // pressed out of habit during a long scan, must not end it. Escape,
    // F7 and a click still cancel.
    buCancel->setDefault(false);
    buCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(laBaudRate, 0, 0);
    grid->addWidget(laBaudRateValue, 0, 1);
    grid->addWidget(laAddress, 1, 0);
    grid->addWidget(laAddressValue, 1, 1);
    grid->addWidget(laAttempt, 2, 0);
    grid->addWidget(laAttemptValue, 2, 1);
    grid->setColumnStretch(1, 1);
    auto *box = new QVBoxLayout(this);
    box->addWidget(laMessage);
    box->addLayout(grid);
    box->addWidget(buCancel, 0, Qt::AlignHCenter);
    setMinimumWidth(280);

    connect(buCancel, &QPushButton::clicked, this, &TFormCommunicationView::RequestCancel);
    // "Abort communication" (F7) works here as in the main window; Escape
    // rejects the dialog, which cancels too.
    auto *abort = new QShortcut(QKeySequence(Qt::Key_F7), this);
    connect(abort, &QShortcut::activated, this, &TFormCommunicationView::RequestCancel);
    RetranslateUi();
    ClearValues();
    // Comes last, so the labels exist and hold their empty state before the driver learns of the
    // view.
    m_driver.SetScanView(this);
}

TFormCommunicationView::~TFormCommunicationView()
{
    // The driver outlives the view and must not keep its pointer. Calls still queued for the
    // dialog are dropped by Qt when it is destroyed.
    m_driver.SetScanView(nullptr);
}

void TFormCommunicationView::RetranslateUi()
{
    setWindowTitle(tr("Communication"));
    laBaudRate->setText(tr("Baud rate"));
    laAddress->setText(tr("Address"));
    laAttempt->setText(tr("Attempt"));
    buCancel->setText(tr("Cancel"));
}

void TFormCommunicationView::ClearValues()
{
    laMessage->setText(QStringLiteral("---"));
    laBaudRateValue->clear();
    laAddressValue->clear();
    laAttemptValue->clear();
}

void TFormCommunicationView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    // The message and the values are not retranslated; they keep their text until the next queued
    // update.
    QDialog::changeEvent(event);
}

void TFormCommunicationView::RequestCancel()
{
    // The driver is told first, so whoever receives the signal finds the request already made.
    m_driver.RequestCancel();
    emit CancelRequested();
}

void TFormCommunicationView::closeEvent(QCloseEvent *event)
{
    // The base handler is left out on purpose: QDialog::closeEvent calls reject(), which here
    // would cancel the scan.
    event->accept();
    hide();
}

void TFormCommunicationView::reject()
{
    RequestCancel();
    // Hides the dialog at once, whereas the Cancel button leaves it up until HideScan.
    QDialog::reject();
}

void TFormCommunicationView::ShowScan(const QString &message)
{
    // The lambda holds its own copy of the text, since the caller has moved on by the time it
    // runs.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            // Removes the last scan's values, which would otherwise show until the first progress
            // call.
            ClearValues();
            laMessage->setText(message);
            show();
            raise();
            buCancel->setFocus();
        },
        Qt::QueuedConnection);
}

void TFormCommunicationView::ShowScanProgress(const QString &baudRate, const QString &address, const QString &attempt)
{
    QMetaObject::invokeMethod(
        this,
        [this, baudRate, address, attempt] {
            laBaudRateValue->setText(baudRate);
            laAddressValue->setText(address);
            laAttemptValue->setText(attempt);
        },
        Qt::QueuedConnection);
}

void TFormCommunicationView::HideScan()
{
    QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
}
