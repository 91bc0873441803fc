#pragma once

// "Sorrel - Configuration": the new primary address, the date and time and
// the two storage dates (day and month) the meter takes in programming mode.

#include "devices/service/Unit_Sorrel.h"

#include <QDialog>

class QDateEdit;
class QSpinBox;
class QTimeEdit;

class TDialogSorrelConfig : public QDialog {
    Q_OBJECT
public:
    explicit TDialogSorrelConfig(const TSorrelConfig &config, QWidget *parent = nullptr);
    const TSorrelConfig &Config() const { return m_config; }

    // OK only when both storage dates are dates of a common year.
    void accept() override;

    QSpinBox *seAddress;
    QDateEdit *edDate;
    QTimeEdit *edTime;
    QSpinBox *seDay1, *seMonth1, *seDay2, *seMonth2;

private:
    TSorrelConfig m_config;
};
