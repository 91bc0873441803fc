#pragma once

// "Set password" of a pulse module: the old password, the new one and the
// new one again, eight hexadecimal digits each, masked. The write itself is
// the module set-command's.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TDialogTavikLume_SetPassword : public QDialog {
    Q_OBJECT
public:
    explicit TDialogTavikLume_SetPassword(QWidget *parent = nullptr);
    uint32_t OldPassword() const { return m_old; }
    uint32_t NewPassword() const { return m_new; }

    void accept() override;

    QLineEdit *edOld;
    QLineEdit *edNew;
    QLineEdit *edRetype;
    QPushButton *buOk;

private:
    void UpdateOk();
    uint32_t m_old = 0;
    uint32_t m_new = 0;
};
