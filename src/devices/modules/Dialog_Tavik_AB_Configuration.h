#pragma once

// "Tavik Configuration" (type 13: consumption, backward buffer, pulse mode
// and D-value) and "Quenby-M Configuration" (type 14: consumption, backward
// buffer and measured medium).

#include "devices/modules/Unit_Tavik_AB.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

class TDialogTavikABConfiguration : public QDialog {
    Q_OBJECT
public:
    // type 13 or 14; medium only for 14.
    TDialogTavikABConfiguration(int type, const TTavikConfiguration &config, uint8_t medium, QWidget *parent = nullptr);
    const TTavikConfiguration &Config() const { return m_config; }
    uint8_t Medium() const { return m_medium; }

    void accept() override;

    QLineEdit *edConsumption;
    QLineEdit *edBackward;
    QCheckBox *cbClearBackward;
    QComboBox *cbMode;
    QComboBox *cbDValue;
    QComboBox *cbMedium;

private:
    int m_type;
    TTavikConfiguration m_config;
    uint8_t m_medium;
};

class TDiQuenbyConfiguration : public TDialogTavikABConfiguration {
    Q_OBJECT
public:
    TDiQuenbyConfiguration(const TTavikConfiguration &config, uint8_t medium, QWidget *parent = nullptr)
        : TDialogTavikABConfiguration(14, config, medium, parent)
    {
    }
};

// "Select readout telegrams" of types 15 and 18: the index chosen, nothing on Cancel.
std::optional<int> ChooseModuleTelegramDialog(QWidget *parent, int preset);
