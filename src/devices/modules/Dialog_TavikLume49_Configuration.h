#pragma once

// The configuration dialog of the second-generation modules (types 16 and
// 19), titled with the type's name: register and litres per rotation,
// medium, billing and key dates, telegram, pulse output (type 16), the leak
// and break warnings and the status mask. Ctrl+Shift+E switches the hidden
// expert mode, which offers more litres-per-rotation values and status bits
// and the number of digits.

#include "devices/modules/un_module_config.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class TRegCurrentUser;

class TDialogTavikLume49Configuration : public QDialog {
    Q_OBJECT
public:
    // internalName: the type's internal name (the settings section of the
    // remembered billing days); store: where they are kept.
    TDialogTavikLume49Configuration(int type, const QString &internalName, const TTavikLumeConfig &config,
                                    TRegCurrentUser &store, QWidget *parent = nullptr);
    const TTavikLumeConfig &Config() const { return m_config; }
    bool ExpertMode() const { return m_expert; }

    void accept() override;

    QLineEdit *edRegister;
    QComboBox *cbLitres;
    QComboBox *cbMedium;
    QCheckBox *cbResetReverse;
    QComboBox *cbBillingDay;
    QDateEdit *deKeyDate;
    QSpinBox *seDigits;
    QLabel *laDigits;
    QRadioButton *rbMulti;
    QRadioButton *rbEncoder;
    QComboBox *cbIndexFormat;
    QGroupBox *gbPulse;
    QComboBox *cbPulseMode;
    QComboBox *cbPulseLength;
    QLabel *laPulseLength;
    QComboBox *cbPulseValue;
    QDoubleSpinBox *seLeakFlow;
    QLabel *laLeakUnit;
    QSpinBox *seLeakPeriod;
    QDoubleSpinBox *seBreakFlow;
    QSpinBox *seBreakPeriod;
    QListWidget *lvStatus;
    QLabel *laStatus;
    QAction *acExpertMode;

private:
    void ToggleExpert();
    void FillLitres();
    void FillStatus(uint16_t mask);
    uint16_t StatusMask() const;
    // Applies a litres-per-rotation text; false (with the error shown) when
    // it is not valid.
    bool ApplyLitres(const QString &text, bool showError);
    void RebuildRegister();
    void UpdateLeakRange(double keepFlow);
    void UpdatePulse();
    QString SettingsSection() const;

    int m_type;
    QString m_internalName;
    TTavikLumeConfig m_config;
    TRegCurrentUser &m_store;
    int m_exp;
    int m_readExp;
    uint32_t m_rotations;
    bool m_expert = false;
};
