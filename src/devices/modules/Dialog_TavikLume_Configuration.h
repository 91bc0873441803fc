#pragma once

// "Tavik-Lume Configuration" (type 15) and "Quenby-M (New version)
// Configuration" (type 18): the first-generation module dialogs. The
// register is shown from the rotation counter like the module's wheel
// register, the break flow in m3/h beside the module's rotations per hour.

#include "devices/modules/un_module_config.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

class TDialogTavikLumeConfiguration : public QDialog {
    Q_OBJECT
public:
    // type 15 or 18; the record fills the controls.
    TDialogTavikLumeConfiguration(int type, const TTavikLumeConfig &config, QWidget *parent = nullptr);
    // The edited record (after OK).
    const TTavikLumeConfig &Config() const { return m_config; }

    void accept() override;

    // Controls, for tests.
    QLineEdit *edRegister;
    QSpinBox *seDigits;
    QComboBox *cbLitres;
    QCheckBox *cbClearRotations;
    QSpinBox *seBillingDay;
    QSpinBox *seLeakTime;
    QSpinBox *seBreakTime;
    QDoubleSpinBox *seBreakFlow;
    QLabel *laBreakRotations;
    QComboBox *cbMedium;
    QComboBox *cbPulseMode;
    QComboBox *cbPulseDuration;
    QLabel *laPulseDuration;
    QComboBox *cbPulseValue;
    QListWidget *lvErrorMask;
    QLabel *laErrorMask;

private:
    void RebuildRegister();
    void UpdateBreakRotations();
    void UpdatePulse();
    void UpdateMask();
    int Exp() const;

    int m_type;
    TTavikLumeConfig m_config;
    uint32_t m_rotations;
};

class TDiQuenbyV2Configuration : public TDialogTavikLumeConfiguration {
    Q_OBJECT
public:
    explicit TDiQuenbyV2Configuration(const TTavikLumeConfig &config, QWidget *parent = nullptr)
        : TDialogTavikLumeConfiguration(18, config, parent)
    {
    }
};

