#pragma once

// The modal port dialog of "COM number...": the port list with "OK" and
// "Cancel".

#include "transport/un_cmm_factory.h"

#include <QDialog>
#include <QStringList>

class QPushButton;
class TFramePortList;

class TDialogPortList : public QDialog {
    Q_OBJECT
public:
    explicit TDialogPortList(QWidget *parent = nullptr);
    // Same with a given list frame (tests hand in one filled from a fixed inventory).
    TDialogPortList(TFramePortList *frame, QWidget *parent);

    TFramePortList *FramePortList1() const { return m_frame; }
    QPushButton *ButtonOK() const { return m_ok; }
    QPushButton *ButtonCancel() const { return m_cancel; }

    // OK: refused (with a message, the dialog stays) when the typed port names none.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setup();
    void retranslateUi();

    TFramePortList *m_frame = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Shows the port dialog with the caption and port selected; on OK stores
// the chosen port (1 to 256) in port and returns true, on Cancel returns false
// and leaves port alone.
// extraItems: lines that are no COM port, offered after COM256 (numbers 257 on).
bool ShowPortDialog(QWidget *parent, const QString &caption, int &port, const QStringList &extraItems = {});
// The same for any port: a COM number, or a device path or gateway typed in
// the edit line.
bool ShowPortDialog(QWidget *parent, const QString &caption, TPortAddress &port, const QStringList &extraItems = {});
