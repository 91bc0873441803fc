/*
 * Runs the two tariff dialogs, one with a condition and threshold only, the other with a time
 * window and a bonus/malus tariff as well. Each loads a TTariffChoice into its controls, keeps the
 * starting choice, and builds the result from a copy of it in Choice. UpdateControls follows every
 * change of condition and decides whether OK is enabled, while accept asks Validate for what needs
 * parsing. In the second dialog start, duration and end are kept in step, with m_updating stopping
 * one field's update from triggering another. Call Choice after the dialog was accepted, since
 * text that does not parse is replaced there without a message.
 */
#include "devices/fw2/Dialog_Tariff.h"

#include "devices/fw2/un_tariff.h"

#include "mbus/un_mbustypes.h"
#include "ui/Dialog_SetCommands.h"
#include "ui/view_dialog_buttons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Supplies the translation context for the free functions and both dialogs. It has to match the
// context named in the QT_TRANSLATE_NOOP captions below, or those captions stay untranslated.
struct Dialog_Tariff {
    Q_DECLARE_TR_FUNCTIONS(Dialog_Tariff)
};

// In a setup byte the top bit selects "greater than" and the low four bits hold the condition
// code. 86h is therefore inlet temperature (6) greater than the threshold, and 06h is the same
// condition with lower or equal.
constexpr uint8_t kGreater = 0x80;
constexpr uint8_t kBonusMalusBit = 0x10;
constexpr int kMinutesPerDay = 1440;

// 80h has only the comparison bit and no condition code, so it counts as off just like 0.
bool TariffOff(uint8_t setup) { return setup == 0 || setup == kGreater; }

// A setup that is switched off keeps its off form (0 or 80h); any other becomes 0.
uint8_t OffSetup(uint8_t setup) { return TariffOff(setup) ? setup : 0; }

QString TimeText(int minutes)
{
    // Hours wrap at midnight, so callers may pass a start plus a duration. 18:00 plus 720 minutes
    // is 1800, and 1800 / 60 % 24 gives 06:00.
    return QStringLiteral("%1:%2").arg(minutes / 60 % 24, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The five conditions and, for the second generation, the time window.
struct TConditionRow {
    // Serves both as the low bits of the setup byte and as the button's id in the group, so
    // checkedId can be put into a setup without a lookup.
    int Code;
    const char *Caption;
};
constexpr TConditionRow kConditions[] = {
    {2, QT_TRANSLATE_NOOP("Dialog_Tariff", "Average power")},
    {4, QT_TRANSLATE_NOOP("Dialog_Tariff", "Volume flow")},
    {6, QT_TRANSLATE_NOOP("Dialog_Tariff", "Inlet temperature")},
    {8, QT_TRANSLATE_NOOP("Dialog_Tariff", "Outlet temperature")},
    {10, QT_TRANSLATE_NOOP("Dialog_Tariff", "Temperature difference")},
};

// The buttons belong to the box while the group belongs to the owner. The group is what makes
// checkedId return a condition code, or -1 when nothing is checked.
QButtonGroup *AddConditions(QWidget *owner, QGroupBox *box, bool withTime)
{
    auto *group = new QButtonGroup(owner);
    auto *layout = new QVBoxLayout(box);
    for (const TConditionRow &row : kConditions) {
        auto *rb = new QRadioButton(Dialog_Tariff::tr(row.Caption), box);
        group->addButton(rb, row.Code);
        layout->addWidget(rb);
    }
    if (withTime) {
        auto *rb = new QRadioButton(Dialog_Tariff::tr("Start/Stop time"), box);
        group->addButton(rb, tariff_ui::kTimeCode);
        layout->addWidget(rb);
    }
    return group;
}

// The comparison buttons, the threshold edit and its unit in one row.
QWidget *ThresholdRow(QWidget *parent, QRadioButton *&greater, QRadioButton *&lower, QLineEdit *&edit, QLabel *&unit)
{
    // Gives its controls back through the reference parameters. The two comparison buttons get
    // this widget as their own parent, so they exclude each other without affecting the condition
    // or logic buttons.
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    greater = new QRadioButton(Dialog_Tariff::tr("is greater than"), w);
    lower = new QRadioButton(Dialog_Tariff::tr("is lower or equall to"), w);
    auto *line = new QHBoxLayout;
    edit = new QLineEdit(w);
    edit->setObjectName(QStringLiteral("edThreshold"));
    unit = new QLabel(w);
    line->addWidget(edit, 1);
    line->addWidget(unit);
    layout->addWidget(greater);
    layout->addWidget(lower);
    layout->addLayout(line);
    return w;
}

QLabel *Note(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Loads the condition and comparison of a setup into the controls.
void LoadCondition(uint8_t setup, QButtonGroup *conditions, QRadioButton *greater, QRadioButton *lower)
{
    // Code 0, as in an off setup, is in no row of kConditions, so button() can return null and no
    // condition is then checked. The comparison is set in either case, which leaves one of the two
    // buttons checked after loading.
    if (QAbstractButton *b = conditions->button(setup & 0x0F))
        b->setChecked(true);
    (setup & kGreater ? greater : lower)->setChecked(true);
}

// The threshold text as a number; nothing when it does not convert.
std::optional<double> ThresholdOf(const QString &text)
{
    double value = 0;
    // The finite test also turns away infinity and NaN, which a text conversion may accept as
    // numbers.
    if (!TextToFloat(text.trimmed(), value) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString NotANumber(const QString &text) { return Dialog_Tariff::tr("'%1' is not a valid floating point value.").arg(text); }

}  // namespace

namespace tariff_ui {

// The colon is optional, so "06:30" and "0630" both give 6 * 60 + 30 = 390. Both parts need two
// digits; "06:3" from a half-filled field gives nothing.
std::optional<int> MinutesOfText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d\\d):?(\\d\\d)$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    if (hour > 23 || minute > 60)
        return std::nullopt;
    return hour * 60 + minute;
}

}  // namespace tariff_ui

// ---------------------------------------------------------------------------

TdiSetTariff1::TdiSetTariff1(const TTariffChoice &start, QWidget *parent) : QDialog(parent), m_start(start)
{
    setObjectName(QStringLiteral("TdiSetTariff1"));
    setWindowTitle(Dialog_Tariff::tr("Set tariff parameters"));
    auto *layout = new QVBoxLayout(this);
    cbEnable = new QCheckBox(Dialog_Tariff::tr("Enable tariff function on meter"), this);
    layout->addWidget(cbEnable);
    auto *gbCondition = new QGroupBox(Dialog_Tariff::tr("Condition"), this);
    bgCondition = AddConditions(this, gbCondition, false);
    layout->addWidget(gbCondition);
    layout->addWidget(ThresholdRow(this, rbGreater, rbLowerOrEqual, edThreshold, laUnit));
    layout->addWidget(Note(this, Dialog_Tariff::tr("The value may differ slightly from the programmed as the meter "
                                                   "operates with an internal data format...")));
    cbSaveProtocol = new QCheckBox(Dialog_Tariff::tr("Save changes to protocol"), this);
    cbOpenProtocol = new QCheckBox(Dialog_Tariff::tr("Open the protocol file"), this);
    // The hidden box still carries the OpenProtocol value from the starting choice through to
    // Choice.
    cbOpenProtocol->setVisible(false);
    layout->addWidget(cbSaveProtocol);
    layout->addWidget(cbOpenProtocol);
    buOk = AddOkCancel(this, layout)->button(QDialogButtonBox::Ok);

    // The controls are loaded before the signals are connected, so UpdateControls does not run on
    // half-loaded fields. The call at the end then sets the first state.
    cbEnable->setChecked(!TariffOff(start.Setup));
    LoadCondition(start.Setup, bgCondition, rbGreater, rbLowerOrEqual);
    edThreshold->setText(FloatToText(start.Threshold));
    cbSaveProtocol->setChecked(start.SaveProtocol);
    cbOpenProtocol->setChecked(start.OpenProtocol);

    connect(cbEnable, &QCheckBox::toggled, this, &TdiSetTariff1::UpdateControls);
    connect(bgCondition, &QButtonGroup::idToggled, this, &TdiSetTariff1::UpdateControls);
    // Loading has checked one button of the pair, so every later switch between them also toggles
    // rbGreater and watching this one is enough.
    connect(rbGreater, &QRadioButton::toggled, this, &TdiSetTariff1::UpdateControls);
    connect(edThreshold, &QLineEdit::textChanged, this, &TdiSetTariff1::UpdateControls);
    UpdateControls();
}

void TdiSetTariff1::UpdateControls()
{
    const bool on = cbEnable->isChecked();
    for (QAbstractButton *b : bgCondition->buttons())
        b->setEnabled(on);
    rbGreater->setEnabled(on);
    rbLowerOrEqual->setEnabled(on);
    edThreshold->setEnabled(on);
    // With no condition checked the id is -1, which would become 255 as a byte; max turns it into
    // 0 first.
    laUnit->setText(tariff::ThresholdUnit(uint8_t(std::max(bgCondition->checkedId(), 0))));
    // Switching the tariff off needs no other entry. Otherwise OK waits for a condition, a
    // comparison and some threshold text; whether that text is a number is tested only in
    // Validate.
    buOk->setEnabled(!on || (!edThreshold->text().trimmed().isEmpty()
                             && (rbGreater->isChecked() || rbLowerOrEqual->isChecked()) && bgCondition->checkedId() > 0));
}

QString TdiSetTariff1::Validate() const
{
    // With the tariff off the threshold is not checked, so leftover text in the disabled field
    // cannot block OK.
    if (cbEnable->isChecked() && !ThresholdOf(edThreshold->text()))
        return NotANumber(edThreshold->text());
    return {};
}

void TdiSetTariff1::accept()
{
    const QString error = Validate();
    if (!error.isEmpty()) {
        ShowEntryError(this, edThreshold, error);
        return;
    }
    QDialog::accept();
}

TTariffChoice TdiSetTariff1::Choice() const
{
    // Starting from m_start keeps the members this dialog has no control for.
    TTariffChoice c = m_start;
    // Volume flow (4) with "is greater than" gives 84h, and with "is lower or equal" 04h. With the
    // box unchecked, a starting 84h becomes 0 while a starting 80h stays 80h.
    if (cbEnable->isChecked())
        c.Setup = uint8_t(bgCondition->checkedId() | (rbGreater->isChecked() ? kGreater : 0));
    else
        c.Setup = OffSetup(m_start.Setup);
    // After OK with the tariff enabled the text is known to parse. The 0 therefore stands in only
    // for unreadable text left while the tariff is off.
    c.Threshold = ThresholdOf(edThreshold->text()).value_or(0);
    c.SaveProtocol = cbSaveProtocol->isChecked();
    c.OpenProtocol = cbOpenProtocol->isChecked();
    return c;
}

// ---------------------------------------------------------------------------

TdiSetTariff2::TdiSetTariff2(const TTariffChoice &start, int meterType, QWidget *parent)
    : QDialog(parent), m_start(start), m_type(meterType)
{
    setObjectName(QStringLiteral("TdiSetTariff2"));
    setWindowTitle(Dialog_Tariff::tr("Set tariff parameters"));
    // LogicChanged reports through this function object and does not open a message box itself, so
    // the way of telling the user can be exchanged.
    Inform = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };
    auto *layout = new QVBoxLayout(this);

    auto *gbLogic = new QGroupBox(Dialog_Tariff::tr("Tariff Logic"), this);
    auto *logic = new QVBoxLayout(gbLogic);
    rbOff = new QRadioButton(Dialog_Tariff::tr("Tariff Off"), gbLogic);
    rbCondition = new QRadioButton(Dialog_Tariff::tr("Condition Tariff On"), gbLogic);
    rbBonusMalus = new QRadioButton(Dialog_Tariff::tr("Bonus / Malus Tariff On"), gbLogic);
    logic->addWidget(rbOff);
    logic->addWidget(rbCondition);
    logic->addWidget(rbBonusMalus);
    layout->addWidget(gbLogic);

    gbCondition = new QGroupBox(Dialog_Tariff::tr("Condition Tariff"), this);
    auto *conditionRow = new QHBoxLayout;
    auto *conditionBox = new QGroupBox(gbCondition);
    conditionBox->setFlat(true);
    bgCondition = AddConditions(this, conditionBox, true);
    swPages = new QStackedWidget(gbCondition);
    // The order of the pages matters: UpdateControls selects index 0 for the threshold and index 1
    // for the time window.
    swPages->addWidget(ThresholdRow(swPages, rbGreater, rbLowerOrEqual, edThreshold, laUnit));
    auto *timePage = new QWidget(swPages);
    auto *timeForm = new QFormLayout(timePage);
    edStart = new QLineEdit(timePage);
    // The mask admits digits only, and text() leaves out unfilled places. That is why
    // StartOrEndEdited can count digits to see whether a time is complete.
    edStart->setInputMask(QStringLiteral("99:99;_"));
    edEnd = new QLineEdit(timePage);
    edEnd->setInputMask(QStringLiteral("99:99;_"));
    seHours = new QSpinBox(timePage);
    seHours->setRange(0, 23);
    seHours->setSuffix(QLatin1Char(' ') + Dialog_Tariff::tr("hours"));
    seMinutes = new QSpinBox(timePage);
    seMinutes->setRange(0, 60);
    seMinutes->setSuffix(QLatin1Char(' ') + Dialog_Tariff::tr("minutes"));
    auto *duration = new QHBoxLayout;
    duration->addWidget(seHours);
    duration->addWidget(seMinutes);
    timeForm->addRow(Dialog_Tariff::tr("Start time"), edStart);
    timeForm->addRow(Dialog_Tariff::tr("Duration"), duration);
    timeForm->addRow(Dialog_Tariff::tr("End time"), edEnd);
    swPages->addWidget(timePage);
    conditionRow->addWidget(conditionBox);
    conditionRow->addWidget(swPages, 1);
    gbCondition->setLayout(conditionRow);
    layout->addWidget(gbCondition);

    gbBonusMalus = new QGroupBox(Dialog_Tariff::tr("Bonus / Malus Tariff"), this);
    auto *bm = new QFormLayout(gbBonusMalus);
    seTemperatureLimit = new QSpinBox(gbBonusMalus);
    seTemperatureLimit->setRange(0, 130);
    bm->addRow(Dialog_Tariff::tr("Temperature Limit [C]"), seTemperatureLimit);
    bm->addRow(Note(gbBonusMalus, Dialog_Tariff::tr("Bonus / Malus tariff is available only for Brisca E (New Version with FW2).")));
    layout->addWidget(gbBonusMalus);

    gbPassword = new QGroupBox(Dialog_Tariff::tr("Bonus / Malus Tariff Password"), this);
    auto *pw = new QFormLayout(gbPassword);
    edPassword = new THexPasswordEdit(gbPassword);
    pw->addRow(Dialog_Tariff::tr("Password (hex)"), edPassword);
    pw->addRow(Note(gbPassword, Dialog_Tariff::tr("Bonus / Malus password is required if it already differs from default "
                                                  "manufacturer value (0). If it is not set, the value you enter here will "
                                                  "be used as a new password.")));
    pw->addRow(Note(gbPassword, Dialog_Tariff::tr("Warning: Password can be set only once. If it already differs from the "
                                                  "default manufacturer value (0) you will not be able to change it again.")));
    layout->addWidget(gbPassword);

    cbSaveProtocol = new QCheckBox(Dialog_Tariff::tr("Save changes to protocol"), this);
    cbOpenProtocol = new QCheckBox(Dialog_Tariff::tr("Open the protocol file"), this);
    cbOpenProtocol->setVisible(false);
    layout->addWidget(cbSaveProtocol);
    layout->addWidget(cbOpenProtocol);
    buOk = AddOkCancel(this, layout)->button(QDialogButtonBox::Ok);

    // Loading.
    m_updating = true;
    // Taken from the setup as loaded and not changed afterwards; LogicChanged uses it to hold the
    // bonus/malus button.
    m_bonusMalusWasActive = (start.Setup & kBonusMalusBit) != 0;
    (m_bonusMalusWasActive ? rbBonusMalus : TariffOff(start.Setup) ? rbOff : rbCondition)->setChecked(true);
    LoadCondition(start.Setup, bgCondition, rbGreater, rbLowerOrEqual);
    edThreshold->setText(FloatToText(start.Threshold));
    // A start time out of range is replaced by 06:00 and a duration outside 1 to 1439 minutes by
    // 720, so a choice without usable times opens as 06:00 to 18:00.
    int startMinutes = 6 * 60;
    if (start.StartHour >= 0 && start.StartHour < 24 && start.StartMinute >= 0 && start.StartMinute < 60)
        startMinutes = start.StartHour * 60 + start.StartMinute;
    const int durationMinutes = start.DurationMinutes >= 1 && start.DurationMinutes <= 1439 ? start.DurationMinutes : 720;
    edStart->setText(TimeText(startMinutes));
    seHours->setValue(durationMinutes / 60);
    seMinutes->setValue(durationMinutes % 60);
    // The sum may pass midnight, which TimeText wraps: 22:00 plus 600 minutes is 1920 and shows as
    // 08:00.
    edEnd->setText(TimeText(startMinutes + durationMinutes));
    // Clamped to the range of the spin box, then rounded to whole degrees, so 65.5 loads as 66.
    seTemperatureLimit->setValue(int(std::lround(std::clamp(start.TemperatureLimit, 0.0, 130.0))));
    cbSaveProtocol->setChecked(start.SaveProtocol);
    cbOpenProtocol->setChecked(start.OpenProtocol);
    m_updating = false;

    // A switch toggles two buttons, the one released and the one pressed. Acting only on the
    // pressed one gives a single LogicChanged call per switch.
    for (QRadioButton *rb : {rbOff, rbCondition, rbBonusMalus})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                LogicChanged();
        });
    connect(bgCondition, &QButtonGroup::idToggled, this, &TdiSetTariff2::UpdateControls);
    connect(rbGreater, &QRadioButton::toggled, this, &TdiSetTariff2::UpdateControls);
    connect(edThreshold, &QLineEdit::textChanged, this, &TdiSetTariff2::UpdateControls);
    // The signal textEdited comes from typing only and not from setText. The end time written by
    // DurationEdited therefore does not come back here as an edit.
    connect(edStart, &QLineEdit::textEdited, this, [this] { StartOrEndEdited(false); });
    connect(edEnd, &QLineEdit::textEdited, this, [this] { StartOrEndEdited(true); });
    // Unlike textEdited, valueChanged also fires when code sets the value, so DurationEdited needs
    // the m_updating guard.
    connect(seHours, &QSpinBox::valueChanged, this, &TdiSetTariff2::DurationEdited);
    connect(seMinutes, &QSpinBox::valueChanged, this, &TdiSetTariff2::DurationEdited);
    UpdateControls();
}

// Refuses a logic the meter type does not allow by checking another button. That setChecked enters
// this method again through the toggled signal, and the inner call passes both tests and runs
// UpdateControls, so the outer one just returns.
void TdiSetTariff2::LogicChanged()
{
    if (m_updating)
        return;
    // Bonus/malus can be chosen for types 4 and 5 only. The same test limits the lock below, so
    // other types may leave the bonus/malus button even when the loaded setup had its bit set.
    const bool bonusMalusType = m_type == 4 || m_type == 5;
    if (rbBonusMalus->isChecked() && !bonusMalusType) {
        Inform(Dialog_Tariff::tr("Command is not supported for this meter type."));
        rbOff->setChecked(true);
        return;
    }
    // The meter keeps the bonus/malus tariff once it was switched on.
    if (!rbBonusMalus->isChecked() && bonusMalusType && m_bonusMalusWasActive) {
        Inform(Dialog_Tariff::tr("Tariff bonus / malus activated, cannot be deactivated"));
        rbBonusMalus->setChecked(true);
        return;
    }
    UpdateControls();
}

void TdiSetTariff2::UpdateControls()
{
    const bool condition = rbCondition->isChecked();
    const bool bonusMalus = rbBonusMalus->isChecked();
    // Disabling the group box also disables the condition buttons and both pages inside it.
    gbCondition->setEnabled(condition);
    seTemperatureLimit->setEnabled(bonusMalus);
    gbPassword->setEnabled(bonusMalus && (m_type == 4 || m_type == 5));
    const bool time = bgCondition->checkedId() == tariff_ui::kTimeCode;
    swPages->setCurrentIndex(time ? 1 : 0);
    laUnit->setText(tariff::ThresholdUnit(uint8_t(std::max(bgCondition->checkedId(), 0))));
    // A time window needs neither threshold nor comparison here; its start and duration are
    // checked in Validate.
    const bool conditionComplete = bgCondition->checkedId() > 0
                                   && (time || (!edThreshold->text().trimmed().isEmpty()
                                                && (rbGreater->isChecked() || rbLowerOrEqual->isChecked())));
    // Only the condition tariff can hold OK back. A bonus/malus password is not looked at until OK
    // is pressed.
    buOk->setEnabled(!condition || conditionComplete);
}

void TdiSetTariff2::ShowInvalid(const QString &text)
{
    QMessageBox::critical(this, windowTitle(), Dialog_Tariff::tr("Invalid entry") + QStringLiteral(" (") + text + QLatin1Char(')'));
}

// Recomputes the duration after the user typed a start or end time. The message concerns only the
// field being edited; if the other one is incomplete, the duration is left as it is.
void TdiSetTariff2::StartOrEndEdited(bool endEdited)
{
    QLineEdit *edited = endEdited ? edEnd : edStart;
    // Only a time of four digits is a time.
    if (edited->text().count(QRegularExpression(QStringLiteral("\\d"))) < 4)
        return;
    const std::optional<int> start = tariff_ui::MinutesOfText(edStart->text());
    const std::optional<int> end = tariff_ui::MinutesOfText(edEnd->text());
    if (!(endEdited ? end : start)) {
        ShowInvalid(edited->text());
        return;
    }
    if (!start || !end)
        return;
    const int duration = tariff::DurationMinutes(*start / 60, *start % 60, *end / 60, *end % 60);
    // Without the flag the first setValue would run DurationEdited with the new hours and the old
    // minutes, and overwrite the end time the user may be typing.
    m_updating = true;
    // The remainder keeps the hours within the 0 to 23 of the spin box. A duration of 1440 would
    // show as 0 hours 0 minutes, which Validate refuses.
    seHours->setValue(duration / 60 % 24);
    seMinutes->setValue(duration % 60);
    m_updating = false;
}

// The start time stays fixed and the end time follows the duration. A zero duration is reported
// and leaves the end time as it was, as does a start that cannot be read, though without a
// message.
void TdiSetTariff2::DurationEdited()
{
    if (m_updating)
        return;
    if (seHours->value() == 0 && seMinutes->value() == 0) {
        ShowInvalid(QStringLiteral("0:0"));
        return;
    }
    const std::optional<int> start = tariff_ui::MinutesOfText(edStart->text());
    if (!start)
        return;
    // The remainder carries the end over midnight: 22:00 is 1320, plus 3 hours 30 minutes is 1530,
    // and 1530 % 1440 = 90 gives 01:30.
    const int end = (*start + seHours->value() * 60 + seMinutes->value()) % kMinutesPerDay;
    edEnd->setText(TimeText(end));
}

// Checks only the entries of the chosen logic. The end time is not checked because Choice passes
// on just the start and the duration.
QString TdiSetTariff2::Validate() const
{
    if (rbCondition->isChecked()) {
        if (bgCondition->checkedId() == tariff_ui::kTimeCode) {
            if (!tariff_ui::MinutesOfText(edStart->text()))
                return Dialog_Tariff::tr("Invalid entry") + QStringLiteral(" (") + edStart->text() + QLatin1Char(')');
            // The duration must lie between 1 and 1439 minutes. The spin boxes can reach 23 hours
            // 60 minutes, which is 1440 and is refused like 0.
            if (seHours->value() * 60 + seMinutes->value() == 0 || seHours->value() * 60 + seMinutes->value() >= kMinutesPerDay)
                return Dialog_Tariff::tr("Invalid entry") + QStringLiteral(" (%1:%2)").arg(seHours->value()).arg(seMinutes->value());
        } else if (!ThresholdOf(edThreshold->text())) {
            return NotANumber(edThreshold->text());
        }
    }
    // The password group is enabled for types 4 and 5 only, so the password is not tested on other
    // types.
    if (rbBonusMalus->isChecked() && gbPassword->isEnabled())
        return edPassword->Error();
    return {};
}

void TdiSetTariff2::accept()
{
    const QString error = Validate();
    if (!error.isEmpty()) {
        // The order matches the checks in Validate: with bonus/malus chosen a message can only
        // concern the password, and otherwise the checked condition tells the time from the
        // threshold. "Tariff Off" gives no message and never gets here.
        QWidget *field = rbBonusMalus->isChecked()                               ? static_cast<QWidget *>(edPassword)
                         : bgCondition->checkedId() == tariff_ui::kTimeCode ? static_cast<QWidget *>(edStart)
                                                                                 : static_cast<QWidget *>(edThreshold);
        ShowEntryError(this, field, error);
        return;
    }
    QDialog::accept();
}

// Collects the fields whatever the logic is; Setup, TimeCondition and BonusMalus tell which of
// them count.
TTariffChoice TdiSetTariff2::Choice() const
{
    TTariffChoice c = m_start;
    c.Threshold = ThresholdOf(edThreshold->text()).value_or(0);
    // An unreadable start time leaves the hour and minute of the starting choice in place.
    if (const std::optional<int> start = tariff_ui::MinutesOfText(edStart->text())) {
        c.StartHour = *start / 60;
        c.StartMinute = *start % 60;
    }
    c.DurationMinutes = seHours->value() * 60 + seMinutes->value();
    c.TemperatureLimit = seTemperatureLimit->value();
    // A password that does not parse becomes 0. With bonus/malus on an enabled group, Validate has
    // already run its check before OK closes the dialog.
    c.Password = edPassword->Password().value_or(0);
    // Both flags are cleared first, since the copy of m_start may carry them from an earlier
    // choice.
    c.TimeCondition = false;
    c.BonusMalus = false;
    if (rbOff->isChecked()) {
        c.Setup = OffSetup(m_start.Setup);
    } else if (rbCondition->isChecked()) {
        c.TimeCondition = bgCondition->checkedId() == tariff_ui::kTimeCode;
        // For a time window the low bits take the time code, and the comparison bit still follows
        // the button on the page that is not shown.
        c.Setup = uint8_t(bgCondition->checkedId() | (rbGreater->isChecked() ? kGreater : 0));
    } else {
        // Bonus/malus is passed on by the flag and not by its bit in Setup: a starting 10h is not
        // an off form and becomes 0 here, with BonusMalus set to true.
        c.Setup = OffSetup(m_start.Setup);
        c.BonusMalus = true;
    }
    c.SaveProtocol = cbSaveProtocol->isChecked();
    c.OpenProtocol = cbOpenProtocol->isChecked();
    return c;
}
