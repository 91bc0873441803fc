#pragma once

// "Set tariff parameters": the two dialogs of the tariff register, one for
// the first generation (on or off, one condition against a threshold) and
// one for the second (off, a condition tariff with a threshold or a daily
// start/stop window, or the bonus/malus tariff of types 4 and 5 with its
// temperature limit and password). Each starts from what was read from the
// meter and gives the choice back; the checks of what the meter can hold
// are the tariff unit's, the dialogs only see that the entries convert.

#include "devices/fw2/un_tariff.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class THexPasswordEdit;


namespace tariff_ui {
// The condition codes of the setup byte, in the dialogs' order.
inline constexpr int kConditionCodes[] = {2, 4, 6, 8, 10};
inline constexpr int kTimeCode = 12;
// "hh:mm" as minutes of the day; nothing when the text has no four digits
// or the hour is above 23 or the minute above 60.
std::optional<int> MinutesOfText(const QString &text);
}  // namespace tariff_ui

// The first generation.
class TdiSetTariff1 : public QDialog {
    Q_OBJECT
public:
    TdiSetTariff1(const TTariffChoice &start, QWidget *parent = nullptr);
    TTariffChoice Choice() const;
    // Empty when OK may close the dialog, else the message.
    QString Validate() const;
    void accept() override;

    QCheckBox *cbEnable;
    QButtonGroup *bgCondition;  // ids: the condition codes
    QRadioButton *rbGreater;
    QRadioButton *rbLowerOrEqual;
    QLineEdit *edThreshold;
    QLabel *laUnit;
    QCheckBox *cbSaveProtocol;
    QCheckBox *cbOpenProtocol;
    QPushButton *buOk;

private:
    void UpdateControls();
    TTariffChoice m_start;
};

// The second generation.
class TdiSetTariff2 : public QDialog {
    Q_OBJECT
public:
    TdiSetTariff2(const TTariffChoice &start, int meterType, QWidget *parent = nullptr);
    TTariffChoice Choice() const;
    QString Validate() const;
    void accept() override;

    // The information boxes of the editing rules (replaceable for tests).
    std::function<void(const QString &)> Inform;

    QRadioButton *rbOff;
    QRadioButton *rbCondition;
    QRadioButton *rbBonusMalus;
    QGroupBox *gbCondition;
    QButtonGroup *bgCondition;  // ids: the condition codes, 12 for the start/stop time
    QStackedWidget *swPages;    // 0 threshold, 1 time window
    QRadioButton *rbGreater;
    QRadioButton *rbLowerOrEqual;
    QLineEdit *edThreshold;
    QLabel *laUnit;
    QLineEdit *edStart;
    QSpinBox *seHours;
    QSpinBox *seMinutes;
    QLineEdit *edEnd;
    QGroupBox *gbBonusMalus;
    QSpinBox *seTemperatureLimit;
    QGroupBox *gbPassword;
    THexPasswordEdit *edPassword;
    QCheckBox *cbSaveProtocol;
    QCheckBox *cbOpenProtocol;
    QPushButton *buOk;

private:
    void UpdateControls();
    void LogicChanged();
    void StartOrEndEdited(bool endEdited);
    void DurationEdited();
    void ShowInvalid(const QString &text);

    TTariffChoice m_start;
    int m_type;
    bool m_bonusMalusWasActive = false;
    bool m_updating = false;
};
