/*
 * Shows a module's configuration in a dialog, lets the user change it and takes the entries back
 * on OK. The constructor copies the configuration it is given into m_config, so the caller's
 * object is not touched, and fills the fields from it. Two members tie the fields together: m_exp,
 * the exponent behind the litres per rotation, and m_rotations, the register as a count of
 * rotations. The register text, the flow ranges and the pulse values are derived from them and are
 * rebuilt when ApplyLitres changes m_exp. accept() checks the entries that can be wrong first and
 * then writes the fields to m_config.
 */
#include "devices/modules/Dialog_TavikLume49_Configuration.h"

#include "devices/modules/Dialog_TavikLume_Configuration.h"
#include "meters/Unit_MeterType.h"
#include "meters/Unit_Registry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using modules::TModuleCaption;

// m_exp is the working exponent and may be corrected below, while m_readExp keeps the one that was
// read, so that ApplyLitres can still accept the module's own value when the list does not offer
// it.
TDialogTavikLume49Configuration::TDialogTavikLume49Configuration(int type, const QString &internalName,
                                                                 const TTavikLumeConfig &config, TRegCurrentUser &store,
                                                                 QWidget *parent)
    : QDialog(parent), m_type(type), m_internalName(internalName), m_config(config), m_store(store),
      m_exp(config.LitresPerRotationExp), m_readExp(config.LitresPerRotationExp), m_rotations(config.Rotations)
{
    setWindowTitle(DisplayName(uint8_t(type)) + QLatin1Char(' ') + tr("Configuration"));
    auto *layout = new QVBoxLayout(this);

    auto *reg = new QGroupBox(tr("Register"), this);
    auto *rf = new QFormLayout(reg);
    edRegister = new QLineEdit(reg);
    auto *regRow = new QHBoxLayout;
    regRow->addWidget(edRegister);
    regRow->addWidget(new QLabel(QStringLiteral("m3"), reg));
    rf->addRow(modules::Caption(type, TModuleCaption::RegisterValue), regRow);
    cbLitres = new QComboBox(reg);
    cbLitres->setEditable(true);
    rf->addRow(modules::Caption(type, TModuleCaption::LitresPerRotation), cbLitres);
    cbMedium = new QComboBox(reg);
    const QStringList media = ModuleMediumItems();
    // The position in this list is what ModuleMediumIndex returns and what accept() hands to
    // ModuleMediumCode, so the three items must stay in the order those two functions use.
    cbMedium->addItems({QStringLiteral("6 - ") + media[0], QStringLiteral("7 - ") + media[1], QStringLiteral("22 - ") + media[2]});
    cbMedium->setCurrentIndex(ModuleMediumIndex(config.Medium));
    rf->addRow(modules::Caption(type, TModuleCaption::Medium), cbMedium);
    cbResetReverse = new QCheckBox(tr("Reset Reverse Volume"), reg);
    rf->addRow(cbResetReverse);
    layout->addWidget(reg);

    auto *dates = new QGroupBox(tr("Dates"), this);
    auto *df = new QFormLayout(dates);
    cbBillingDay = new QComboBox(dates);
    cbBillingDay->setEditable(true);
    // The remembered days come first, the fixed items after them. The box is editable, so a day in
    // neither group can be typed; accept() checks it.
    for (int d : modules::ParseBillingDays(m_store.ReadString(SettingsSection(), QStringLiteral("BillingDays"), QString())))
        cbBillingDay->addItem(QString::number(d));
    cbBillingDay->addItems(modules::FixedBillingItems());
    // Days 29 to 31 are shown with the text of BillingDayText, all other values as the plain
    // number: 15 shows as "15". accept() turns either form back with BillingDayOfText.
    cbBillingDay->setCurrentText(config.BillingDay > 28 && config.BillingDay <= 31 ? modules::BillingDayText(config.BillingDay)
                                                                                    : QString::number(config.BillingDay));
    df->addRow(modules::Caption(type, TModuleCaption::BillingDay), cbBillingDay);
    deKeyDate = new QDateEdit(dates);
    deKeyDate->setDisplayFormat(QStringLiteral("dd.MM."));
    const int year = QDate::currentDate().year();
    // A key date that is no date in this year (31 April, or 29 February
    // outside a leap year) shows as the last day of its month.
    QDate key(year, std::clamp(int(config.KeyMonth), 1, 12), 1);
    // Counting days from the first of the month keeps the date valid: 31 April is clamped to 30,
    // and 1 April plus 29 days is 30 April. A day or month of 0 is raised to 1.
    key = key.addDays(std::clamp(int(config.KeyDay), 1, key.daysInMonth()) - 1);
    deKeyDate->setDate(key);
    df->addRow(modules::Caption(type, TModuleCaption::KeyDate), deKeyDate);
    layout->addWidget(dates);

    auto *telegram = new QGroupBox(modules::Caption(type, TModuleCaption::Telegram), this);
    auto *tf = new QFormLayout(telegram);
    seDigits = new QSpinBox(telegram);
    seDigits->setRange(5, 9);
    // A digit count outside 5 to 9 starts as 8. The value matters even while the field is hidden,
    // because RebuildRegister and accept() read it.
    seDigits->setValue(config.Digits >= 5 && config.Digits <= 9 ? config.Digits : 8);
    laDigits = new QLabel(modules::Caption(type, TModuleCaption::Digits), telegram);
    tf->addRow(laDigits, seDigits);
    // Both buttons have the same parent, which makes them exclude each other without a button
    // group.
    rbMulti = new QRadioButton(modules::TelegramKindText(0x00), telegram);
    rbEncoder = new QRadioButton(modules::TelegramKindText(0x11), telegram);
    (config.TelegramSelection == 0x11 ? rbEncoder : rbMulti)->setChecked(true);
    tf->addRow(rbMulti);
    tf->addRow(rbEncoder);
    cbIndexFormat = new QComboBox(telegram);
    cbIndexFormat->addItems(modules::IndexFormatItems());
    cbIndexFormat->setCurrentIndex(config.IndexFormat < 3 ? config.IndexFormat : 0);
    tf->addRow(modules::Caption(type, TModuleCaption::IndexFormat), cbIndexFormat);
    layout->addWidget(telegram);

    gbPulse = new QGroupBox(tr("Pulse Output"), this);
    auto *pf = new QFormLayout(gbPulse);
    cbPulseMode = new QComboBox(gbPulse);
    cbPulseMode->addItems(modules::PulseModeItems(type));
    cbPulseMode->setCurrentIndex(config.PulseMode < 8 ? config.PulseMode : 0);
    pf->addRow(modules::Caption(type, TModuleCaption::PulseMode), cbPulseMode);
    cbPulseLength = new QComboBox(gbPulse);
    // The list index is the stored code, so the order is fixed: a PulseDuration of 1 selects 128
    // ms. A code of 3 or more falls back to the first item.
    cbPulseLength->addItems({QStringLiteral("32"), QStringLiteral("128"), QStringLiteral("500")});
    cbPulseLength->setCurrentIndex(config.PulseDuration < 3 ? config.PulseDuration : 0);
    laPulseLength = new QLabel(modules::Caption(type, TModuleCaption::PulseDuration), gbPulse);
    auto *lengthRow = new QHBoxLayout;
    lengthRow->addWidget(cbPulseLength);
    lengthRow->addWidget(new QLabel(QStringLiteral("ms"), gbPulse));
    pf->addRow(laPulseLength, lengthRow);
    cbPulseValue = new QComboBox(gbPulse);
    pf->addRow(modules::Caption(type, TModuleCaption::PulseValue), cbPulseValue);
    // Types other than 16 get the group filled but hidden, and accept() then leaves their pulse
    // settings as they were read.
    gbPulse->setVisible(type == 16);
    gbPulse->setEnabled(type == 16);
    layout->addWidget(gbPulse);

    auto *warnings = new QGroupBox(tr("Warnings"), this);
    auto *wf = new QFormLayout(warnings);
    seLeakFlow = new QDoubleSpinBox(warnings);
    laLeakUnit = new QLabel(warnings);
    auto *leakRow = new QHBoxLayout;
    leakRow->addWidget(seLeakFlow);
    leakRow->addWidget(laLeakUnit);
    wf->addRow(modules::Caption(type, TModuleCaption::LeakFlow), leakRow);
    seLeakPeriod = new QSpinBox(warnings);
    seLeakPeriod->setRange(1, 255);
    // A stored period of 0 shows as 1, the lowest value the field can hold, and OK then stores 1.
    seLeakPeriod->setValue(std::clamp(int(config.LeakPeriod), 1, 255));
    seLeakPeriod->setSuffix(QLatin1Char(' ') + tr("hours"));
    wf->addRow(modules::Caption(type, TModuleCaption::LeakPeriod), seLeakPeriod);
    seBreakFlow = new QDoubleSpinBox(warnings);
    seBreakFlow->setDecimals(3);
    seBreakFlow->setSuffix(QStringLiteral(" m3/h"));
    wf->addRow(modules::Caption(type, TModuleCaption::BreakFlow), seBreakFlow);
    seBreakPeriod = new QSpinBox(warnings);
    seBreakPeriod->setRange(1, 59);
    seBreakPeriod->setValue(std::clamp(int(config.BreakTime), 1, 59));
    seBreakPeriod->setSuffix(QStringLiteral(" min"));
    wf->addRow(modules::Caption(type, TModuleCaption::BreakTime), seBreakPeriod);
    wf->addRow(new QLabel(tr("If ( Flow > Leak Flow ) for complete Leak Period -> Alarm_Leak_Flow"), warnings));
    wf->addRow(new QLabel(tr("If ( Flow > Break Flow ) for complete Break Period -> Alarm_Break_Flow"), warnings));
    layout->addWidget(warnings);

    auto *status = new QGroupBox(modules::Caption(type, TModuleCaption::ErrorMask), this);
    auto *sh = new QHBoxLayout(status);
    lvStatus = new QListWidget(status);
    laStatus = new QLabel(status);
    sh->addWidget(lvStatus);
    sh->addWidget(laStatus);
    layout->addWidget(status);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // QDialog::accept is virtual, so this connection reaches the accept() of this class with its
    // checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The action appears in no menu or button; adding it to the dialog is what makes the shortcut
    // Ctrl+Shift+E work.
    acExpertMode = new QAction(this);
    acExpertMode->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    acExpertMode->setShortcutContext(Qt::WindowShortcut);
    addAction(acExpertMode);
    connect(acExpertMode, &QAction::triggered, this, [this] { ToggleExpert(); });

    // An exponent above 4 cannot be converted, so the user is told and the dialog goes on with 0:
    // a read value of 7 is reported as "0x 07".
    if (m_exp > 4) {
        QMessageBox::warning(this, windowTitle(),
                             tr("Error calculating the register value.\r\n") + tr("Litres per Rotation value is not valid") +
                                 QStringLiteral(" (") + QString::asprintf("0x %.2x", unsigned(m_exp)) + QStringLiteral(")") +
                                 QStringLiteral("\r\n") + tr("Please check ALL the values."));
        m_exp = 0;
    }
    // An exponent of 4 shows as its litres but converts like 1000 l.
    m_exp = std::min(m_exp, 3);
    // From here on m_exp lies within 0 to 3, which the conversions below rely on. The pulse values
    // must be filled before one is selected, and that index is checked against the number of
    // items, which depends on the litres.
    FillLitres();
    RebuildRegister();
    UpdatePulse();
    cbPulseValue->setCurrentIndex(config.PulseValueIndex < cbPulseValue->count() ? config.PulseValueIndex : 0);
    UpdateLeakRange(modules::LeakFlowShown(config.LeakParam, m_exp));
    // The range has to be set before the value, because the spin box clamps a value to the range
    // it has at that moment, and its default maximum is 99.99.
    seBreakFlow->setRange(1, modules::BreakFlowMax(m_exp));
    seBreakFlow->setValue(modules::BreakFlowM3h(config.BreakFlowRot, m_exp));
    FillStatus(config.ErrorMask);
    seDigits->setVisible(false);
    laDigits->setVisible(false);

    // The signals are connected after the fields have been filled, so filling them does not run
    // the handlers. textEdited reports typing but not setText, so a register text that
    // RebuildRegister cuts to fewer digits does not overwrite the full count in m_rotations. A
    // text that does not convert leaves the last good count in place.
    connect(edRegister, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString t = text;
        t.replace(QLatin1Char(' '), QLatin1Char('0'));
        if (const auto r = modules::RotationsFromText(t, m_exp))
            m_rotations = *r;
    });
    // The text is made again from m_rotations, not from the text shown, so lowering the digits and
    // raising them again brings the hidden leading digits back.
    connect(seDigits, &QSpinBox::valueChanged, this, [this] { RebuildRegister(); });
    // Picking an item and then leaving the field calls ApplyLitres twice; the second call finds
    // the exponent unchanged and does nothing.
    connect(cbLitres, &QComboBox::activated, this, [this] { ApplyLitres(cbLitres->currentText(), true); });
    connect(cbLitres->lineEdit(), &QLineEdit::editingFinished, this, [this] { ApplyLitres(cbLitres->currentText(), true); });
    connect(cbPulseMode, &QComboBox::currentIndexChanged, this, [this] { UpdatePulse(); });
    connect(lvStatus, &QListWidget::itemChanged, this,
            [this] { laStatus->setText(QString::asprintf("0x%.4x", unsigned(StatusMask()))); });
}

QString TDialogTavikLume49Configuration::SettingsSection() const
{
    // The constructor reads the remembered billing days from this section and accept() writes them
    // there. The name is joined on without a separator, and changing the result would lose the
    // days already stored.
    return QStringLiteral("Meters") + m_internalName;
}

// Lists the litres offered in the current mode and puts the value of m_exp back into the field, so
// a typed text that was not yet applied is dropped.
void TDialogTavikLume49Configuration::FillLitres()
{
    const QSignalBlocker block(cbLitres);
    cbLitres->clear();
    cbLitres->addItems(modules::LitresPerRotationItems(m_type, m_expert));
    // The field shows the module's value even when it is no item.
    cbLitres->setCurrentText(QString::number(modules::LitresPerRotation(m_exp)));
}

// Rebuilds the status list for the current mode, ticking the items whose bit is set in mask, and
// makes mask the new base for StatusMask.
void TDialogTavikLume49Configuration::FillStatus(uint16_t mask)
{
    // Without the blocker, itemChanged would fire while the list is being built and compute a mask
    // from a half-filled list.
    const QSignalBlocker block(lvStatus);
    lvStatus->clear();
    for (const modules::TStatusItem &s : modules::StatusItems(m_type, m_expert)) {
        auto *item = new QListWidgetItem(QLatin1String(s.Name), lvStatus);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(mask & s.Bit ? Qt::Checked : Qt::Unchecked);
    }
    // StatusMask starts from m_config.ErrorMask, so the mask has to be stored before the label is
    // computed.
    m_config.ErrorMask = mask;
    laStatus->setText(QString::asprintf("0x%.4x", unsigned(StatusMask())));
}

// Combines the stored mask with the ticks. Ticks and items are matched by position, so m_expert
// must still have the value it had when FillStatus built the list.
uint16_t TDialogTavikLume49Configuration::StatusMask() const
{
    const QVector<modules::TStatusItem> items = modules::StatusItems(m_type, m_expert);
    QVector<bool> checked;
    for (int i = 0; i < lvStatus->count(); ++i)
        checked << (lvStatus->item(i)->checkState() == Qt::Checked);
    return modules::ApplyStatusList(m_config.ErrorMask, items, checked);
}

// Entering expert mode needs a confirmation, leaving it is just announced. The entries made so far
// in the status list are carried over to the new list.
void TDialogTavikLume49Configuration::ToggleExpert()
{
    if (m_expert) {
        QMessageBox::information(this, windowTitle(), tr("Expert mode will be deactivated."));
    } else if (QMessageBox::question(this, windowTitle(), tr("Do you really want to activate expert mode?"),
                                     QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // The mask must be taken before m_expert flips, as the rows still belong to the old mode's
    // items.
    const uint16_t mask = StatusMask();
    m_expert = !m_expert;
    FillLitres();
    FillStatus(mask);
    seDigits->setVisible(m_expert);
    laDigits->setVisible(m_expert);
    seDigits->setEnabled(m_expert);
}

// Takes over a litres text and converts the fields that depend on it. Accepted are the items of
// the current mode and the value the module was read with. Returns false for another text and
// changes nothing; returns true without touching the fields when the exponent stays the same.
bool TDialogTavikLume49Configuration::ApplyLitres(const QString &text, bool showError)
{
    const QString t = text.trimmed();
    const bool isItem = modules::LitresPerRotationItems(m_type, m_expert).contains(t);
    if (!isItem && t != QString::number(modules::LitresPerRotation(std::min(m_readExp, 3)))) {
        if (showError)
            QMessageBox::critical(this, windowTitle(), tr("Litres per Rotation value is not valid"));
        return false;
    }
    // Looks for the exponent whose litres match the text; if 0, 1 and 2 do not match, the loop
    // ends at 3.
    int exp = 0;
    while (exp < 3 && modules::LitresPerRotation(exp) != t.toInt())
        ++exp;
    if (exp == m_exp)
        return true;
    // The module's parameters stay; the flows shown follow the new litres.
    const uint8_t leakParam = modules::LeakParamFromFlow(seLeakFlow->value(), m_exp);
    const uint16_t breakRot = modules::BreakFlowRotations(seBreakFlow->value(), m_exp);
    // The two flows had to be converted to module parameters with the old exponent; everything
    // after this line uses the new one. Assigning m_exp earlier would read the old figures in the
    // wrong scale. m_rotations stays, so the register shows the same rotations in the new scale.
    m_exp = exp;
    RebuildRegister();
    UpdatePulse();
    UpdateLeakRange(modules::LeakFlowShown(leakParam, m_exp));
    seBreakFlow->setRange(1, modules::BreakFlowMax(m_exp));
    seBreakFlow->setValue(modules::BreakFlowM3h(breakRot, m_exp));
    return true;
}

// Shows m_rotations with the current exponent, digits and decimal separator, and limits typing to
// that form.
void TDialogTavikLume49Configuration::RebuildRegister()
{
    const QChar sep = QLocale().decimalPoint().at(0);
    // The text for 0 rotations serves as a pattern: a text of 00000,000 would give the mask
    // 99999,999, with a digit required at each 9 and the separator fixed. The part after the
    // semicolon shows empty places as underscores.
    QString mask = modules::RegisterText(0, m_exp, seDigits->value(), sep);
    mask.replace(QLatin1Char('0'), QLatin1Char('9'));
    edRegister->setInputMask(mask + QStringLiteral(";_"));
    edRegister->setText(modules::RegisterText(m_rotations, m_exp, seDigits->value(), sep));
}

// Fits the leak flow field to m_exp and then shows keepFlow, which the spin box clamps if it lies
// outside the new range.
void TDialogTavikLume49Configuration::UpdateLeakRange(double keepFlow)
{
    const modules::TLeakFlowRange r = modules::LeakFlowRange(m_exp);
    // The decimals come first because the spin box rounds its limits and its value to them.
    // Exponents 1 and 2 use whole numbers, 0 and 3 one decimal.
    seLeakFlow->setDecimals(m_exp == 1 || m_exp == 2 ? 0 : 1);
    seLeakFlow->setRange(r.Min, r.Max);
    seLeakFlow->setValue(keepFlow);
    laLeakUnit->setText(QString::fromLatin1(r.Unit));
}

// Refills the pulse values for the current litres and shows the pulse length where the mode uses
// it. The selection is kept by position, not by text, since the texts change with the litres; if
// the new list is too short, its first item is selected.
void TDialogTavikLume49Configuration::UpdatePulse()
{
    const int keep = cbPulseValue->currentIndex();
    cbPulseValue->clear();
    cbPulseValue->addItems(modules::PulseValueItems(modules::LitresPerRotation(m_exp)));
    if (keep >= 0 && keep < cbPulseValue->count())
        cbPulseValue->setCurrentIndex(keep);
    const int mode = cbPulseMode->currentIndex();
    // Modes 0, 5 and 6 hide the pulse length, but its index is kept and still stored by accept()
    // for type 16.
    const bool shown = mode != 0 && mode != 5 && mode != 6;
    cbPulseLength->setVisible(shown);
    laPulseLength->setVisible(shown);
}

// Each failed check shows a message, sets the focus to its field and returns, which leaves the
// dialog open and the entries unsaved.
void TDialogTavikLume49Configuration::accept()
{
    // The litres come first because the register and both flows are converted with m_exp, and a
    // change here also rebuilds the register text that is read below.
    if (!ApplyLitres(cbLitres->currentText(), true)) {
        cbLitres->setFocus();
        return;
    }
    // BillingDayOfText gives 0 for a text that is no billing day.
    const int day = modules::BillingDayOfText(cbBillingDay->currentText());
    if (day == 0) {
        QMessageBox::critical(this, windowTitle(), tr("Billing day value is not valid"));
        cbBillingDay->setFocus();
        return;
    }
    QString text = edRegister->text();
    text.replace(QLatin1Char(' '), QLatin1Char('0'));
    const auto rotations = modules::RotationsFromText(text, m_exp);
    if (!rotations) {
        QMessageBox::critical(this, windowTitle(), tr("'%1' is not a valid floating point value").arg(text));
        edRegister->setFocus();
        return;
    }
    // The field shows the register cut to the digits chosen; the register
    // meant is the module's or the one typed last. One that needs more
    // digits (after the digits were lowered) is refused, not cut.
    TTavikLumeConfig meant = m_config;
    // The remainder tells whether the field still shows the cut form of m_rotations. If the limit
    // for 8 digits is 99999999, a count of 123456789 shows as 23456789; the remainder equals the
    // field, so the full count is checked and found too large. Any other text counts as newly
    // typed. Widening to 64 bits keeps the + 1 from wrapping.
    meant.Rotations = *rotations == m_rotations % (uint64_t(modules::MaxRotations(seDigits->value())) + 1) ? m_rotations : *rotations;
    meant.LitresPerRotationExp = uint8_t(m_exp);
    meant.Digits = uint8_t(seDigits->value());
    if (const auto tooLarge = modules::RegisterError(meant)) {
        QMessageBox::critical(this, windowTitle(), *tooLarge);
        edRegister->setFocus();
        return;
    }
    TTavikLumeConfig &c = m_config;
    c.ErrorMask = StatusMask();
    c.Rotations = *rotations;
    c.RegisterValue = modules::RegisterValueOf(*rotations, m_exp);
    c.LitresPerRotationExp = uint8_t(m_exp);
    c.Medium = ModuleMediumCode(cbMedium->currentIndex());
    c.ClearRotations = cbResetReverse->isChecked();
    c.BillingDay = uint8_t(day);
    c.KeyDay = uint8_t(deKeyDate->date().day());
    c.KeyMonth = uint8_t(deKeyDate->date().month());
    c.Digits = uint8_t(seDigits->value());
    c.TelegramSelection = rbEncoder->isChecked() ? 0x11 : 0x00;
    // A box without a selection has index -1, which would become 255 in the cast; max turns it
    // into 0.
    c.IndexFormat = uint8_t(std::max(0, cbIndexFormat->currentIndex()));
    if (m_type == 16) {
        c.PulseMode = uint8_t(std::max(0, cbPulseMode->currentIndex()));
        c.PulseDuration = uint8_t(std::max(0, cbPulseLength->currentIndex()));
        c.PulseValueIndex = uint8_t(std::max(0, cbPulseValue->currentIndex()));
    }
    c.LeakPeriod = uint8_t(seLeakPeriod->value());
    // Both flows go back to module parameters with the same m_exp that is stored above, so
    // parameters and exponent belong together.
    c.LeakParam = modules::LeakParamFromFlow(seLeakFlow->value(), m_exp);
    c.BreakTime = uint8_t(seBreakPeriod->value());
    c.BreakFlowRot = modules::BreakFlowRotations(seBreakFlow->value(), m_exp);
    // The stored list is read again rather than taken from the box, which also holds the fixed
    // items. The day is remembered on OK alone, after all checks have passed.
    m_store.WriteString(SettingsSection(), QStringLiteral("BillingDays"),
                        modules::BillingDaysText(modules::RememberBillingDay(
                            modules::ParseBillingDays(m_store.ReadString(SettingsSection(), QStringLiteral("BillingDays"), QString())),
                            day)));
    QDialog::accept();
}
