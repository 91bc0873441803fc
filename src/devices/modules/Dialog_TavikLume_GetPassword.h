#pragma once

// "Password": the operator mode password of a pulse module, eight
// hexadecimal digits, masked.

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

class TDialogTavikLume_GetPassword : public QDialog {
    Q_OBJECT
public:
    explicit TDialogTavikLume_GetPassword(QWidget *parent = nullptr);
    // The password after OK.
    uint32_t Password() const { return m_password; }
    QLineEdit *PasswordEdit() const { return m_edit; }
    QPushButton *OkButton() const { return m_ok; }

    void accept() override;

private:
    QLineEdit *m_edit;
    QPushButton *m_ok;
    uint32_t m_password = 0;
};

// Shows the dialog; the password, or nothing when cancelled.
std::optional<uint32_t> AskModulePasswordDialog(QWidget *parent);
