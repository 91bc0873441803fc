/*
 * Holds the entry dialogs for the values that commands set in a meter: addresses, numbers,
 * durations, dates, passwords and on/off choices. Each constructor fills its fields from presets,
 * and the caller reads the result through the getters once the dialog is accepted. Where an entry
 * can be wrong, accept() is the gate: it reports the error, puts the focus back on the field and
 * keeps the dialog open. Nothing is sent to a meter here. The password field and its check are
 * shared by the dialogs that ask for one.
 */
#include "ui/Dialog_SetCommands.h"
#include "ui/view_dialog_buttons.h"

#include "operations/un_commands.h"

#include "commands/un_command_flows.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// The texts the dialogs of this unit share.
struct Dialog_SetCommands {
    Q_DECLARE_TR_FUNCTIONS(Dialog_SetCommands)
};

// Durations are in minutes. The minimum is itself a multiple of the step, so rounding down never
// falls below it. The question in accept() spells out the divisor 3 in its text, so a new step
// needs a new text as well.
constexpr int kAveragingStep = 3;
constexpr int kAveragingMinimum = 3;
constexpr int kOneHour = 60;
constexpr int kOneDay = 1440;

}  // namespace

// ---------------------------------------------------------------------------

THexPasswordEdit::THexPasswordEdit(QWidget *parent) : QLineEdit(parent)
{
    // Eight hex digits are the most that fit the 32-bit password.
    setMaxLength(8);
    setEchoMode(QLineEdit::Password);
    setText(QStringLiteral("00000000"));
    // textEdited fires for typing but not for setText(), so rewriting the text here does not call
    // the handler again. setText() moves the cursor to the end; without restoring it, typing in
    // the middle of the text would jump.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = cursorPosition();
        setText(t.toUpper());
        setCursorPosition(pos);
    });
}

// Empty when the text does not convert. Error() is built on this, so both agree on what is
// acceptable.
std::optional<uint32_t> THexPasswordEdit::Password() const
{
    return Fw2PasswordFromHex(text());
}

QString THexPasswordEdit::Error() const
{
    if (Password())
        return {};
    // The entry is shown as stars only, so the message box does not reveal what the field hides: a
    // refused entry of three characters appears as (***).
    return tr("Error converting hexadecimal value.") + QStringLiteral(" (") + QString(text().size(), QLatin1Char('*'))
           + QLatin1Char(')');
}

// The message box is modal, so the focus moves to the field only after the user has closed it.
void ShowEntryError(QWidget *dialog, QWidget *field, const QString &message)
{
    QMessageBox::critical(dialog, dialog->windowTitle(), message);
    field->setFocus();
}

// Checks and reports in one step. On false the user has already seen the error, and the caller
// only has to leave the dialog open.
bool PasswordAccepted(QWidget *dialog, THexPasswordEdit *edit)
{
    const QString error = edit->Error();
    if (error.isEmpty())
        return true;
    ShowEntryError(dialog, edit, error);
    return false;
}

// ---------------------------------------------------------------------------

TDialogAddressPrimary::TDialogAddressPrimary(int preset, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDialogAddressPrimary"));
    setWindowTitle(tr("Set primary MBus address"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    seAddress = new QSpinBox(this);
    seAddress->setObjectName(QStringLiteral("seAddress"));
    // The range must be set before the value: a spin box starts with 0 to 99 and would cut a
    // preset of 120 to 99. A preset beyond 250, such as 253, opens as 250.
    seAddress->setRange(0, 250);
    seAddress->setAccelerated(true);
    seAddress->setValue(preset);
    form->addRow(tr("New primary MBus address"), seAddress);
    layout->addLayout(form);
    AddOkCancel(this, layout);
}

int TDialogAddressPrimary::Address() const { return seAddress->value(); }

// ---------------------------------------------------------------------------

TDialogInteger::TDialogInteger(const QString &caption, const QString &label, TBase base, uint32_t preset,
                               QWidget *parent)
    : QDialog(parent), m_base(base)
{
    setObjectName(QStringLiteral("TDialogInteger"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edValue = new QLineEdit(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    // Eight characters reach at most FFFFFFFF or 99999999, both within 32 bits, so Value() cannot
    // overflow.
    edValue->setMaxLength(8);
    // A hexadecimal preset is padded to eight upper-case digits, so 171 shows as 000000AB; a
    // decimal one shows without padding.
    edValue->setText(base == TBase::Hexadecimal ? QStringLiteral("%1").arg(preset, 8, 16, QLatin1Char('0')).toUpper()
                                                : QString::number(preset));
    form->addRow(label, edValue);
    layout->addLayout(form);
    AddOkCancel(this, layout);
}

QString TDialogInteger::Validate() const
{
    const QString text = edValue->text();
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return tr("'%1' is not a valid integer value").arg(text);
    // Reading a signed number lets "-5" be told apart from text that is no number, so each gets
    // its own message.
    if (number < 0)
        return tr("Invalid entry") + QStringLiteral(" (") + text + QLatin1Char(')');
    return {};
}

// Reads the field in the dialog's base and gives 0 for text that does not convert, so it is meant
// to be called after acceptance.
uint32_t TDialogInteger::Value() const
{
    const QString text = edValue->text().trimmed();
    return m_base == TBase::Hexadecimal ? text.toUInt(nullptr, 16) : text.toUInt(nullptr, 10);
}

void TDialogInteger::accept()
{
    const QString error = Validate();
    if (!error.isEmpty()) {
        ShowEntryError(this, edValue, error);
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------

TDialogAveragingDuration::TDialogAveragingDuration(int preset, int maximum, bool dayAsZero, QWidget *parent)
    : QDialog(parent), m_dayAsZero(dayAsZero)
{
    setObjectName(QStringLiteral("TDialogAveragingDuration"));
    setWindowTitle(tr("Change averaging duration"));
    // A day (also sent as 0) always shows as 1440, whatever the type's maximum.
    const bool day = preset == 0 || preset == kOneDay;
    // The parameter itself is widened, since both the spin box range and the hint below use it.
    // With a maximum of 60 and a preset of 0 the box opens at 1440 instead of being cut to 60.
    if (day)
        maximum = kOneDay;
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    seDuration = new QSpinBox(this);
    seDuration->setObjectName(QStringLiteral("seDuration"));
    seDuration->setRange(kAveragingMinimum, maximum);
    seDuration->setSingleStep(kAveragingStep);
    seDuration->setValue(day ? kOneDay : preset);
    auto *row = new QHBoxLayout;
    row->addWidget(seDuration);
    row->addWidget(new QLabel(tr("min"), this));
    form->addRow(tr("New averaging duration"), row);
    layout->addLayout(form);
    laHint = new QLabel(tr("Valid range is from %1 to %2 with step of %3 minutes")
                            .arg(kAveragingMinimum)
                            .arg(maximum)
                            .arg(kAveragingStep),
                        this);
    layout->addWidget(laHint);
    auto *quick = new QHBoxLayout;
    buHour = new QPushButton(tr("One hour (60 min)"), this);
    buDay = new QPushButton(tr("One day (1440 min)"), this);
    // Push buttons in a dialog are auto-default; turned off here so that Enter does not set a
    // quick value instead of confirming the dialog.
    buHour->setAutoDefault(false);
    buDay->setAutoDefault(false);
    quick->addWidget(buHour);
    quick->addWidget(buDay);
    layout->addLayout(quick);
    connect(buHour, &QPushButton::clicked, this, [this] { seDuration->setValue(kOneHour); });
    connect(buDay, &QPushButton::clicked, this, [this] {
        // The maximum is raised first because setValue() clamps: with a maximum of 60, setting
        // 1440 would leave 60 in the box.
        seDuration->setMaximum(std::max(seDuration->maximum(), kOneDay));
        seDuration->setValue(kOneDay);
    });
    AddOkCancel(this, layout);
    // accept() asks through this callable rather than opening the box itself. Cancelling or
    // closing the box counts as a refusal.
    AskRounding = [this](const QString &text) {
        return QMessageBox::question(this, windowTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Ok)
               == QMessageBox::Ok;
    };
}

// Gives the next lower multiple of the step, or nothing when the value already is one: 100 leaves
// a remainder of 1 and gives 99, while 99 gives nothing. The spin box step does not prevent such
// values, as they can be typed.
std::optional<int> TDialogAveragingDuration::RoundedValue() const
{
    const int v = seDuration->value();
    if (v % kAveragingStep == 0)
        return std::nullopt;
    return v - v % kAveragingStep;
}

// The value to send: with m_dayAsZero set, 1440 becomes 0, the other form of a day that the
// constructor also accepts as a preset. Other values pass unchanged.
int TDialogAveragingDuration::Minutes() const
{
    const int v = seDuration->value();
    return m_dayAsZero && v == kOneDay ? 0 : v;
}

void TDialogAveragingDuration::accept()
{
    if (const std::optional<int> rounded = RoundedValue()) {
        const QString text = tr("Value must be changed to the nearest lower value which is divisible by 3 (%1 min).")
                                 .arg(*rounded)
                             + QLatin1Char('\n') + tr("Do you want to continue?");
        // A refusal keeps the dialog open with the typed value untouched.
        if (!AskRounding(text))
            return;
        // Written back to the spin box because Minutes() reads it from there; otherwise the caller
        // would still get the unrounded number.
        seDuration->setValue(*rounded);
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------

TDialogDateTimeSetup::TDialogDateTimeSetup(const QDateTime &preset, bool withPassword, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TDialogDateTimeSetup"));
    setWindowTitle(tr("Change date/time"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    deDate = new QDateEdit(preset.date(), this);
    deDate->setObjectName(QStringLiteral("deDate"));
    deDate->setCalendarPopup(true);
    teTime = new QTimeEdit(preset.time(), this);
    teTime->setObjectName(QStringLiteral("teTime"));
    teTime->setDisplayFormat(QStringLiteral("HH:mm"));
    form->addRow(tr("New system date"), deDate);
    form->addRow(tr("New system time"), teTime);
    // The password field exists even when it is not asked for, because accept() and Password() use
    // it without a null check. Hiding the form row takes its label away too.
    edPassword = new THexPasswordEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    form->addRow(tr("Password (hex)"), edPassword);
    form->setRowVisible(edPassword, withPassword);
    layout->addLayout(form);
    buNow = new QPushButton(tr("Use PC date and time"), this);
    buNow->setAutoDefault(false);
    layout->addWidget(buNow);
    connect(buNow, &QPushButton::clicked, this, [this] {
        // The clock is read once for both fields; two readings around midnight could pair the old
        // date with the new time.
        const QDateTime now = QDateTime::currentDateTime();
        deDate->setDate(now.date());
        teTime->setTime(now.time());
    });
    AddOkCancel(this, layout);
}

QDateTime TDialogDateTimeSetup::Value() const
{
    const QTime t = teTime->time();
    // The field shows only hours and minutes, but its time may still carry seconds from the preset
    // or the PC clock. They are dropped here, so 10:15:42 gives 10:15:00.
    return QDateTime(deDate->date(), QTime(t.hour(), t.minute()));
}

// accept() lets no unreadable password through while the row is shown, so the fallback only
// matters when this is called without acceptance.
uint32_t TDialogDateTimeSetup::Password() const { return edPassword->Password().value_or(0); }

void TDialogDateTimeSetup::accept()
{
    // isVisibleTo() tells whether the row was hidden in the constructor, even while the dialog
    // itself is not on screen; isVisible() would be false then and skip the check.
    if (!edPassword->isVisibleTo(this) || PasswordAccepted(this, edPassword))
        QDialog::accept();
}

// ---------------------------------------------------------------------------

TDialogDateSetup::TDialogDateSetup(const QString &caption, const QDate &preset, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDialogDateSetup"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    deDate = new QDateEdit(preset, this);
    deDate->setObjectName(QStringLiteral("deDate"));
    deDate->setCalendarPopup(true);
    form->addRow(tr("New date"), deDate);
    edPassword = new THexPasswordEdit(this);
    form->addRow(tr("Password (hex)"), edPassword);
    form->setRowVisible(edPassword, false);
    layout->addLayout(form);
    AddOkCancel(this, layout);
}

QDate TDialogDateSetup::Value() const { return deDate->date(); }

// ---------------------------------------------------------------------------

TDialogTwoChoices::TDialogTwoChoices(const QString &caption, const QString &first, const QString &second,
                                     const QString &note, bool firstPreset, QWidget *parent, const QString &group)
    : QDialog(parent)
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    // Radio buttons exclude each other only among siblings. Both start under the dialog, and with
    // a group title the box's layout moves both into the box, so they remain a pair.
    rbFirst = new QRadioButton(first, this);
    rbSecond = new QRadioButton(second, this);
    rbFirst->setObjectName(QStringLiteral("rbFirst"));
    rbSecond->setObjectName(QStringLiteral("rbSecond"));
    (firstPreset ? rbFirst : rbSecond)->setChecked(true);
    if (group.isEmpty()) {
        layout->addWidget(rbFirst);
        layout->addWidget(rbSecond);
    } else {
        auto *box = new QGroupBox(group, this);
        auto *items = new QVBoxLayout(box);
        items->addWidget(rbFirst);
        items->addWidget(rbSecond);
        layout->addWidget(box);
    }
    laNote = new QLabel(note, this);
    laNote->setWordWrap(true);
    // Without a note the label is hidden, so it takes no room in the layout.
    laNote->setVisible(!note.isEmpty());
    layout->addWidget(laNote);
    AddOkCancel(this, layout);
}

// One of the two is checked from the start and a click cannot clear it, so false means the second
// choice.
bool TDialogTwoChoices::FirstChosen() const { return rbFirst->isChecked(); }

// Like the other Make functions, returns a new dialog that the parent deletes if there is one;
// without a parent the caller has to. FirstChosen() then means "on".
TDialogTwoChoices *MakeBusCreditDialog(bool on, QWidget *parent)
{
    auto *d = new TDialogTwoChoices(
        TDialogTwoChoices::tr("Set bus credit"), TDialogTwoChoices::tr("Set bus credit on"),
        TDialogTwoChoices::tr("Set bus credit off"),
        TDialogTwoChoices::tr("Setting the bus credit off can decrease battery lifetime ")
            + TDialogTwoChoices::tr("depending on the frequency of reading."),
        on, parent);
    d->setObjectName(QStringLiteral("TDialogBusCredit"));
    return d;
}

TDialogTwoChoices *MakeCollisionDetectionDialog(bool enabled, QWidget *parent)
{
    auto *d = new TDialogTwoChoices(TDialogTwoChoices::tr("Collision detection"),
                                    TDialogTwoChoices::tr("Collision detection is ENABLED"),
                                    TDialogTwoChoices::tr("Collision detection is DISABLED"), {}, enabled, parent);
    d->setObjectName(QStringLiteral("TDialogCollisionDetection"));
    return d;
}

// Index 0 preselects the small battery, and any other index the large one. FirstChosen() is true
// for small, so the caller has to turn it back into an index.
TDialogTwoChoices *MakeBatteryTypeDialog(int index, QWidget *parent)
{
    auto *d = new TDialogTwoChoices(TDialogTwoChoices::tr("Choose Battery Type"),
                                    TDialogTwoChoices::tr("Select battery type small (AA)"),
                                    TDialogTwoChoices::tr("Select battery type large (C)"), {}, index == 0, parent);
    d->setObjectName(QStringLiteral("TDialogBatteryType"));
    return d;
}

// The one Make function that passes a group title, so its choices stand in a "Display" frame. The
// window title comes from the command's own caption.
TDialogTwoChoices *MakeLcdOptionDialog(bool allItems, QWidget *parent)
{
    auto *d = new TDialogTwoChoices(CommandCaption(10), TDialogTwoChoices::tr("All items"),
                                    TDialogTwoChoices::tr("Minimum items"), QString(), allItems, parent,
                                    TDialogTwoChoices::tr("Display"));
    d->setObjectName(QStringLiteral("TDialogLcdOption"));
    return d;
}

// ---------------------------------------------------------------------------

TDialogSetPassword::TDialogSetPassword(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TDialogSetPassword"));
    setWindowTitle(tr("Set password"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edPassword = new THexPasswordEdit(this);
    edRetype = new THexPasswordEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edRetype->setObjectName(QStringLiteral("edRetype"));
    form->addRow(tr("Password (hex)"), edPassword);
    form->addRow(tr("Retype password"), edRetype);
    layout->addLayout(form);
    laWarning = new QLabel(tr("Warning: Password can be set only once. If it already differs from the default "
                              "manufacturer value (0) it will not be able to change it again."),
                           this);
    laWarning->setWordWrap(true);
    layout->addWidget(laWarning);
    // The OK button is kept because UpdateOk switches it and accept() asks for its state.
    buOk = AddOkCancel(this, layout)->button(QDialogButtonBox::Ok);
    // textChanged rather than textEdited: the field's change to upper case goes through setText(),
    // which only textChanged reports, so the comparison ends on the final text.
    connect(edPassword, &QLineEdit::textChanged, this, &TDialogSetPassword::UpdateOk);
    connect(edRetype, &QLineEdit::textChanged, this, &TDialogSetPassword::UpdateOk);
    // Sets the button for the initial texts, as no change signal has arrived yet.
    UpdateOk();
}

void TDialogSetPassword::UpdateOk()
{
    buOk->setEnabled(edPassword->text() == edRetype->text());
}

// Checking the first field is enough: accept() gets here only when OK is enabled, which means that
// both texts are equal.
QString TDialogSetPassword::Validate() const
{
    return edPassword->Error();
}

void TDialogSetPassword::accept()
{
    // accept() is a slot that can be called without the button, so the match is tested here as
    // well.
    if (!buOk->isEnabled())
        return;
    const QString error = Validate();
    if (!error.isEmpty()) {
        ShowEntryError(this, edPassword, error);
        return;
    }
    // Stored only after both checks, so a cancelled or refused entry leaves m_password as it was.
    m_password = edPassword->Password().value_or(0);
    QDialog::accept();
}

// ---------------------------------------------------------------------------

TDialogSimulatedTemperatures::TDialogSimulatedTemperatures(int returnTemperature, int difference, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TDialogSimulatedTemperatures"));
    setWindowTitle(tr("Set simulated temperatures"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // The meter keeps each as a signed 16-bit number.
    seReturn = new QSpinBox(this);
    seDifference = new QSpinBox(this);
    // The range comes before the presets, since the default range of 0 to 99 would turn a negative
    // preset into 0.
    for (QSpinBox *s : {seReturn, seDifference})
        s->setRange(-32768, 32767);
    seReturn->setValue(returnTemperature);
    seDifference->setValue(difference);
    edPassword = new THexPasswordEdit(this);
    form->addRow(tr("Simulated return temperature"), seReturn);
    form->addRow(tr("Simulated minimal temperature difference"), seDifference);
    form->addRow(tr("Password (hex)"), edPassword);
    layout->addLayout(form);
    AddOkCancel(this, layout);
}

int TDialogSimulatedTemperatures::ReturnTemperature() const { return seReturn->value(); }
int TDialogSimulatedTemperatures::Difference() const { return seDifference->value(); }
uint32_t TDialogSimulatedTemperatures::Password() const { return edPassword->Password().value_or(0); }

void TDialogSimulatedTemperatures::accept()
{
    if (PasswordAccepted(this, edPassword))
        QDialog::accept();
}

// ---------------------------------------------------------------------------

namespace {

// Width and decimals of the flow threshold field by the meter's decimals:
// eight places in all.
constexpr const char *kThresholdFormats[4] = {"%8.0f", "%7.1f", "%6.2f", "%5.3f"};
// Each mask has the length and the point position of the format with the same index, so a printed
// value falls into place digit by digit. Change the two tables together.
constexpr const char *kThresholdMasks[4] = {"99999999", "99999.9", "999.99", "9.999"};

// Keeps the index inside the four-entry tables whatever the meter reports: -1 becomes 0 and 5
// becomes 3.
int ClampDecimals(int decimals) { return std::clamp(decimals, 0, 3); }

}  // namespace

TDialogFlowThreshold::TDialogFlowThreshold(double rawThreshold, int decimals, QWidget *parent)
    : QDialog(parent), m_decimals(ClampDecimals(decimals))
{
    setObjectName(QStringLiteral("TDialogFlowThreshold"));
    setWindowTitle(tr("Set flow threshold"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edThreshold = new QLineEdit(this);
    edThreshold->setObjectName(QStringLiteral("edThreshold"));
    // The mask is set before the text, so that the preset is fitted into its positions.
    edThreshold->setInputMask(QString::fromLatin1(kThresholdMasks[m_decimals]));
    edThreshold->setText(DisplayText(rawThreshold, m_decimals));
    auto *row = new QHBoxLayout;
    row->addWidget(edThreshold);
    row->addWidget(new QLabel(QStringLiteral("m3/h"), this));
    form->addRow(tr("Flow threshold"), row);
    edPassword = new THexPasswordEdit(this);
    form->addRow(tr("Password (hex)"), edPassword);
    layout->addLayout(form);
    AddOkCancel(this, layout);
}

QString TDialogFlowThreshold::DisplayText(double rawThreshold, int decimals)
{
    // Clamped again because this function is also given decimals directly, not only the checked
    // m_decimals.
    decimals = ClampDecimals(decimals);
    // The raw threshold counts units of the last decimal. With 2 decimals, 1234 is divided by 100
    // and printed six wide as " 12.34"; the blank then becomes a zero, giving "012.34", so that
    // every digit place of the mask is filled.
    const QString text = QString::asprintf(kThresholdFormats[decimals], rawThreshold / std::pow(10.0, decimals));
    return QString(text).replace(QLatin1Char(' '), QLatin1Char('0'));
}

// The reverse of DisplayText, done on the digits rather than through a double, so no rounding
// error can creep in. "012.34" with 2 decimals splits into "012" and "34", which join to "01234"
// and give 1234.
uint32_t TDialogFlowThreshold::RawFromText(const QString &text, int decimals)
{
    decimals = ClampDecimals(decimals);
    QString digits = QString(text).remove(QLatin1Char(' '));
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    // Brings the fraction to exactly the meter's decimals: "1.5" with 3 decimals becomes "1" and
    // "500", so 1500. Extra decimals are cut off, not rounded.
    fraction = fraction.left(decimals).leftJustified(decimals, QLatin1Char('0'));
    bool ok = false;
    const qulonglong raw = (whole + fraction).toULongLong(&ok);
    // Text that is no number gives 0, as does an empty field without decimals.
    if (!ok)
        return 0;
    // Larger numbers stop at the 32-bit maximum instead of wrapping round to a small threshold.
    // The masks allow at most 99999999, so this concerns only text passed in directly.
    return uint32_t(std::min<qulonglong>(raw, 0xFFFFFFFFull));
}

// Uses the same m_decimals that chose the mask and the displayed text; another count would shift
// the value by powers of ten.
uint32_t TDialogFlowThreshold::RawThreshold() const { return RawFromText(edThreshold->text(), m_decimals); }
uint32_t TDialogFlowThreshold::Password() const { return edPassword->Password().value_or(0); }

// Only the password is checked here: the mask already limits the threshold to digits.
void TDialogFlowThreshold::accept()
{
    if (PasswordAccepted(this, edPassword))
        QDialog::accept();
}
