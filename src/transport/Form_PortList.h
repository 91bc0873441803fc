#pragma once

// The port window shown at start-up, before the main window exists: the port
// list with "OK" and "Cancel" as a window of its own (own task-bar entry).
// It does not block: the caller shows it and waits for Finished.

#include "transport/un_cmm_factory.h"

#include <QWidget>

class QPushButton;
class TFramePortList;

// How the port window was left.
enum class TPortWindowResult { Confirmed = 1, Cancelled = 2 };

class TFormPortList : public QWidget {
    Q_OBJECT
public:
    explicit TFormPortList(QWidget *parent = nullptr);
    // Same with a given list frame (tests hand in one filled from a fixed inventory).
    explicit TFormPortList(TFramePortList *frame, QWidget *parent = nullptr);

    // Shows the window with the caption and the port selected, without
    // waiting; the result starts as Cancelled and the number as 0.
    void ShowPortWindow(const QString &caption, int port);
    void ShowPortWindow(const QString &caption, const TPortAddress &port);
    // Confirmed after "OK" (the number is then the chosen port), else Cancelled.
    TPortWindowResult Result() const { return m_result; }
    // The chosen port (1 to 256); 0 unless confirmed.
    int Number() const { return m_number; }
    // The chosen port, also one typed in the edit line; meaningful when confirmed.
    TPortAddress Address() const { return m_address; }

    TFramePortList *FramePortList1() const { return m_frame; }
    QPushButton *ButtonOK() const { return m_ok; }
    QPushButton *ButtonCancel() const { return m_cancel; }

signals:
    // The window was closed (by "OK", "Cancel" or its close button) and hidden.
    void Finished(TPortWindowResult result, int number);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setup();
    void retranslateUi();
    void ButtonOKClick();

    TFramePortList *m_frame = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    TPortWindowResult m_result = TPortWindowResult::Cancelled;
    int m_number = 0;
    TPortAddress m_address;
};
