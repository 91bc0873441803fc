#pragma once

// The dialog "Meter params": how one meter is reached (primary or secondary
// address, baud rate, SND_NKE), its wake-up sequence where its type uses one,
// and the operator password handling of the password-protected module types.
// The meter changes only when the user accepts with valid entries.

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TFrSecAddr;
class TMeter;

class TDialogMeterParams : public QDialog {
    Q_OBJECT
public:
    // Presets every control from meter; the meter is written only by accept().
    explicit TDialogMeterParams(TMeter &meter, QWidget *parent = nullptr);

    // A refused entry: the message shown and the control that gets the focus.
    struct TValidationError {
        QString Text;
        QWidget *Field = nullptr;
    };
    // Checks the entries in the order the dialog does on OK.
    std::optional<TValidationError> Validate() const;
    // Writes the entries into the meter (after a successful Validate).
    void StoreToMeter() const;

    // Controls, for the window's own tests and screenshots.
    QRadioButton *PrimaryButton() const { return rbPrimary; }
    QRadioButton *SecondaryButton() const { return rbSecondary; }
    QSpinBox *AddressField() const { return seAddress; }
    TFrSecAddr *SecondaryAddressFrame() const { return frSecAddr; }
    QCheckBox *SndNkeBox() const { return cbSndNke; }
    QComboBox *BaudRateList() const { return cbBaudRate; }
    QGroupBox *WakeupPanel() const { return gbWakeup; }
    QCheckBox *WakeupBox() const { return cbWakeup; }
    QLineEdit *WakeupCharField() const { return edWakeupChar; }
    QSpinBox *WakeupCountField() const { return seWakeupCount; }
    QComboBox *WakeupParityList() const { return cbWakeupParity; }
    QSpinBox *WakeupDelayField() const { return seWakeupDelay; }
    QGroupBox *PasswordPanel() const { return gbPassword; }
    QRadioButton *PasswordOptionButton(int option) const;
    QLineEdit *PasswordField() const { return edPassword; }

public slots:
    // Validates; an error is shown in a box and the dialog stays open with the
    // focus on the field, else the meter is written and the dialog closes.
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void BuildUi();
    void RetranslateUi();
    void LoadFromMeter();
    void UpdateAddressControls();
    void UpdateWakeupControls();
    void UpdatePasswordControls();
    bool WakeupEditable() const;

    TMeter &m_meter;
    bool m_showWakeup = false;
    bool m_showPassword = false;

    QGroupBox *gbMain = nullptr;
    QRadioButton *rbPrimary = nullptr;
    QRadioButton *rbSecondary = nullptr;
    QLabel *laAddress = nullptr;
    QSpinBox *seAddress = nullptr;
    TFrSecAddr *frSecAddr = nullptr;
    QCheckBox *cbSndNke = nullptr;
    QLabel *laBaudRate = nullptr;
    QComboBox *cbBaudRate = nullptr;
    QGroupBox *gbWakeup = nullptr;
    QCheckBox *cbWakeup = nullptr;
    QLabel *laWakeupChar = nullptr;
    QLineEdit *edWakeupChar = nullptr;
    QLabel *laWakeupCount = nullptr;
    QSpinBox *seWakeupCount = nullptr;
    QLabel *laWakeupParity = nullptr;
    QComboBox *cbWakeupParity = nullptr;
    QLabel *laWakeupDelay = nullptr;
    QSpinBox *seWakeupDelay = nullptr;
    QGroupBox *gbPassword = nullptr;
    QRadioButton *rbPasswordNone = nullptr;
    QRadioButton *rbPasswordAsk = nullptr;
    QRadioButton *rbPasswordAlways = nullptr;
    QLineEdit *edPassword = nullptr;
    QLabel *laPasswordHex = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QPushButton *buOk = nullptr;
    QPushButton *buCancel = nullptr;
};

// Shows the dialog for meter; true when the user accepted (the meter changed).
bool EditMeterParams(QWidget *parent, TMeter &meter);
