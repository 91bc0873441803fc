#pragma once

// The "Communication" window: the view of the communication driver that
// shows a running bus scan (baud rate, address, attempt) and offers Cancel.
// The driver calls it from the operation thread; every call is handed to the
// GUI thread queued, so the scan never waits for the window.

#include "operations/un_communication.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TFormCommunicationView : public QDialog, public TScanProgressView {
    Q_OBJECT
public:
    // driver: whose RequestCancel the Cancel button calls; it must outlive the view.
    explicit TFormCommunicationView(TFormCommunication &driver, QWidget *parent = nullptr);
    ~TFormCommunicationView() override;

    // TScanProgressView, callable from any thread.
    void ShowScan(const QString &message) override;
    void ShowScanProgress(const QString &baudRate, const QString &address, const QString &attempt) override;
    void HideScan() override;

    // The Cancel button (tests press it).
    QPushButton *CancelButton() const { return buCancel; }

signals:
    // The user asked to stop the scan here (Cancel, F7, Escape).
    void CancelRequested();

protected:
    void changeEvent(QEvent *event) override;
    // Closing the window only hides it: the scan goes on, and Cancel, F7
    // and "Abort communication" still stop it.
    void closeEvent(QCloseEvent *event) override;
    // Escape cancels the scan, as Cancel does.
    void reject() override;

private:
    void RetranslateUi();
    void ClearValues();
    void RequestCancel();

    TFormCommunication &m_driver;
    QLabel *laMessage;
    QLabel *laBaudRate;
    QLabel *laBaudRateValue;
    QLabel *laAddress;
    QLabel *laAddressValue;
    QLabel *laAttempt;
    QLabel *laAttemptValue;
    QPushButton *buCancel;
};
