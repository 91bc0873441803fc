#pragma once

// The small value dialogs of the standard set-commands: primary address,
// integer (meter ID, customer location), averaging duration, date and time,
// date, bus credit, collision detection, password, battery type, simulated
// temperatures and flow threshold, and the hexadecimal password field they
// share. Each validates in accept(): a bad entry shows an error box and the
// dialog stays open with the focus on the field. The validation itself is a
// method returning the message (empty when the entry is good), so it is
// checked without a modal box.

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <optional>

class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

// A "Password (hex)" field: masked, upper case as typed, at most eight
// characters, preset "00000000".
class THexPasswordEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THexPasswordEdit(QWidget *parent = nullptr);
    // The password of the second generation (an empty field counts as "00");
    // nothing when a character is no hexadecimal digit.
    std::optional<uint32_t> Password() const;
    // The error for a text that does not convert (empty when it does). The
    // typed characters are a password and are shown masked.
    QString Error() const;
};

// Shows the error of a failed entry and puts the focus back on its field.
void ShowEntryError(QWidget *dialog, QWidget *field, const QString &message);
// True when the password field converts; else its error is shown.
bool PasswordAccepted(QWidget *dialog, THexPasswordEdit *edit);

// "Set primary MBus address".
class TDialogAddressPrimary : public QDialog {
    Q_OBJECT
public:
    TDialogAddressPrimary(int preset, QWidget *parent = nullptr);
    int Address() const;
    QSpinBox *seAddress;
};

// "Set meter ID" (hexadecimal) and "Set customer location" (decimal).
class TDialogInteger : public QDialog {
    Q_OBJECT
public:
    enum class TBase { Hexadecimal, Decimal };
    TDialogInteger(const QString &caption, const QString &label, TBase base, uint32_t preset,
                   QWidget *parent = nullptr);
    // Empty when the text is a whole number of at least 0, else the message.
    QString Validate() const;
    uint32_t Value() const;
    void accept() override;
    QLineEdit *edValue;

private:
    TBase m_base;
};

// "Change averaging duration".
class TDialogAveragingDuration : public QDialog {
    Q_OBJECT
public:
    TDialogAveragingDuration(int preset, int maximum, bool dayAsZero, QWidget *parent = nullptr);
    // The minutes to send: the shown value, 0 for a day when the meter takes it so.
    int Minutes() const;
    // The nearest lower multiple of 3 when the shown value is none.
    std::optional<int> RoundedValue() const;
    void accept() override;
    // Asks whether to round (OK/Cancel); the dialog's question box by default.
    std::function<bool(const QString &text)> AskRounding;

    QSpinBox *seDuration;
    QLabel *laHint;
    QPushButton *buHour;
    QPushButton *buDay;

private:
    bool m_dayAsZero;
};

// "Change date/time", with the password field for the second generation.
class TDialogDateTimeSetup : public QDialog {
    Q_OBJECT
public:
    TDialogDateTimeSetup(const QDateTime &preset, bool withPassword, QWidget *parent = nullptr);
    QDateTime Value() const;
    uint32_t Password() const;
    void accept() override;
    QDateEdit *deDate;
    QTimeEdit *teTime;
    QPushButton *buNow;
    THexPasswordEdit *edPassword;
};

// "Change date", titled with the command's caption.
class TDialogDateSetup : public QDialog {
    Q_OBJECT
public:
    TDialogDateSetup(const QString &caption, const QDate &preset, QWidget *parent = nullptr);
    QDate Value() const;
    QDateEdit *deDate;
    // Kept for the commands that need it; hidden for every standard set-command.
    THexPasswordEdit *edPassword;
};

// A choice between two radio items (bus credit, collision detection,
// battery type): returns true / index 0 for the first item.
class TDialogTwoChoices : public QDialog {
    Q_OBJECT
public:
    // group: the title of a frame around the two items (none when empty).
    TDialogTwoChoices(const QString &caption, const QString &first, const QString &second, const QString &note,
                      bool firstPreset, QWidget *parent = nullptr, const QString &group = {});
    bool FirstChosen() const;
    QRadioButton *rbFirst;
    QRadioButton *rbSecond;
    QLabel *laNote;
};
// "Set bus credit" (on = first), "Collision detection" (enabled = first),
// "Choose Battery Type" (small = first, index 0).
TDialogTwoChoices *MakeBusCreditDialog(bool on, QWidget *parent);
TDialogTwoChoices *MakeCollisionDetectionDialog(bool enabled, QWidget *parent);
TDialogTwoChoices *MakeBatteryTypeDialog(int index, QWidget *parent);
// "Set LCD option" of the first generation: "All items" (first) or "Minimum items".
TDialogTwoChoices *MakeLcdOptionDialog(bool allItems, QWidget *parent);

// "Set password" of a second-generation meter, with its retype field; the
// digits are read as the meter's password field reads them. (A pulse module
// changes its password in a dialog of its own, with the old one.)
class TDialogSetPassword : public QDialog {
    Q_OBJECT
public:
    explicit TDialogSetPassword(QWidget *parent = nullptr);
    uint32_t Password() const { return m_password; }
    QString Validate() const;
    void accept() override;
    THexPasswordEdit *edPassword;
    THexPasswordEdit *edRetype;
    QLabel *laWarning;
    QPushButton *buOk;

private:
    void UpdateOk();
    uint32_t m_password = 0;
};

// "Set simulated temperatures".
class TDialogSimulatedTemperatures : public QDialog {
    Q_OBJECT
public:
    TDialogSimulatedTemperatures(int returnTemperature, int difference, QWidget *parent = nullptr);
    int ReturnTemperature() const;
    int Difference() const;
    uint32_t Password() const;
    void accept() override;
    QSpinBox *seReturn;
    QSpinBox *seDifference;
    THexPasswordEdit *edPassword;
};

// "Set flow threshold": the raw threshold shown with its decimals (0 to 3).
class TDialogFlowThreshold : public QDialog {
    Q_OBJECT
public:
    TDialogFlowThreshold(double rawThreshold, int decimals, QWidget *parent = nullptr);
    // The text the field shows for a raw threshold: divided by ten to the
    // decimals, written "%8.0f", "%7.1f", "%6.2f" or "%5.3f", blanks as "0".
    static QString DisplayText(double rawThreshold, int decimals);
    // The entered value times ten to the decimals, truncated (worked on the
    // digits, so 1.15 gives 115 and not 114); blanks count as "0".
    static uint32_t RawFromText(const QString &text, int decimals);
    uint32_t RawThreshold() const;
    uint32_t Password() const;
    void accept() override;
    QLineEdit *edThreshold;
    THexPasswordEdit *edPassword;

private:
    int m_decimals;
};
