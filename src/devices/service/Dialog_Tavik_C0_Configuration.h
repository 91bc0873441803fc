#pragma once

// "Tavik-C0 Configuration": the meter ID, the consumption in cubic metres
// with three decimals (litres) and the resolution the module sends its
// register in.

#include "devices/service/Unit_Tavik_C0.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

class TDialogTavikC0_Configuration : public QDialog {
    Q_OBJECT
public:
    explicit TDialogTavikC0_Configuration(const TConfigTavikC0 &config, QWidget *parent = nullptr);
    // The record of the fields (after OK).
    const TConfigTavikC0 &Config() const { return m_config; }

    void accept() override;
    void reject() override;

    QLineEdit *edMeterId;
    QLineEdit *edConsumption;
    QComboBox *cbResolution;

private:
    // The meter ID must be a whole number to close the dialog, by either button.
    bool MeterIdIsNumber();
    TConfigTavikC0 m_config;
};
