#pragma once

// "Nimbra - Configuration": the password (masked) and the Nimbra's settings
// in three groups (global, date and time, medium and unit). OK checks every
// field (whole numbers of up to eight digits) and keeps the dialog open with
// the focus on a field that is not one.

#include "devices/service/Unit_Nimbra.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimeEdit;

class TDialogNimbraConfig : public QDialog {
    Q_OBJECT
public:
    explicit TDialogNimbraConfig(const TNimbraConfig &config, QWidget *parent = nullptr);
    // The edited record after OK.
    const TNimbraConfig &Config() const { return m_config; }

    void accept() override;

    // For tests.
    QLineEdit *PasswordEdit() const { return edPassword; }
    QLineEdit *MeterIdEdit() const { return edMeterId; }
    QLineEdit *CustomerLocationEdit() const { return edCustomerLocation; }
    QLineEdit *IndexEdit() const { return edIndex; }
    QDateEdit *DateEdit() const { return deDate; }
    QLabel *WeekdayLabel() const { return laWeekday; }
    QComboBox *PulseValueBox() const { return cbPulseValue; }
    QComboBox *MediumBox() const { return cbMedium; }
    QComboBox *UnitBox() const { return cbUnit; }
    QSpinBox *BillingDaySpin() const { return seBillingDay; }

private:
    void ShowWeekday();

    TNimbraConfig m_config;
    QLineEdit *edPassword;
    QLineEdit *edMeterId;
    QLineEdit *edFabricationNumber;
    QLineEdit *edCustomerLocation;
    QDateEdit *deDate;
    QTimeEdit *teTime;
    QLabel *laWeekday;
    QDateEdit *deNextDueDate;
    QSpinBox *seBillingDay;
    QSpinBox *seBillingHour;
    QComboBox *cbMedium;
    QComboBox *cbUnit;
    QComboBox *cbPulseValue;
    QLineEdit *edIndex;
};
