/*
 * Edits a module configuration record in a dialog, with the rotation counter in m_rotations as the
 * source of the register text. The constructor fills the controls from the record, connects them
 * and then runs the update methods once, since the register text, the rotations per hour and the
 * pulse values depend on the litres per rotation. Typing in the register feeds m_rotations, while
 * changing the digits or litres rewrites the text from it. accept() checks the register on a copy
 * and writes m_config only after both checks pass, so a refused or cancelled dialog leaves the
 * record as it was given.
 */
#include "devices/modules/Dialog_TavikLume_Configuration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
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
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using modules::TModuleCaption;

namespace {

// Builds the mask from the text of a zero register, so the separator stands where RegisterText
// puts it for this exponent and digit count.
QString InputMaskOf(int exp, int digits)
{
    // Every position a required digit; the separator as a literal.
    QString mask = modules::RegisterText(0, exp, digits, QLocale().decimalPoint().at(0));
    // In a Qt input mask '9' demands a digit, whereas '0' would let the position stay blank.
    mask.replace(QLatin1Char('0'), QLatin1Char('9'));
    // The part after the semicolon makes the underscore the sign for an unfilled position.
    return mask + QStringLiteral(";_");
}

}  // namespace


TDialogTavikLumeConfiguration::TDialogTavikLumeConfiguration(int type, const TTavikLumeConfig &config, QWidget *parent)
    : QDialog(parent), m_type(type), m_config(config), m_rotations(config.Rotations)
{
    setWindowTitle(type == 18 ? tr("Quenby-M (New version) Configuration") : tr("Tavik-Lume Configuration"));
    auto *layout = new QVBoxLayout(this);

    auto *reg = new QGroupBox(tr("Register"), this);
    auto *rf = new QFormLayout(reg);
    edRegister = new QLineEdit(reg);
    edRegister->setObjectName(QStringLiteral("edRegister"));
    auto *regRow = new QHBoxLayout;
    regRow->addWidget(edRegister);
    regRow->addWidget(new QLabel(QStringLiteral("m3"), reg));
    rf->addRow(modules::Caption(type, TModuleCaption::RegisterValue), regRow);
    seDigits = new QSpinBox(reg);
    seDigits->setRange(5, 9);
    // A digit count outside 5 to 9 becomes 8, not the nearest bound: 4 and 10 both give 8.
    seDigits->setValue(config.Digits >= 5 && config.Digits <= 9 ? config.Digits : 8);
    rf->addRow(modules::Caption(type, TModuleCaption::Digits), seDigits);
    cbLitres = new QComboBox(reg);
    cbLitres->addItems({QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("1000")});
    // The index is the exponent of ten, so the order of the items matters: index 2 is 100 litres.
    // An exponent above 3 falls back to 1 litre.
    cbLitres->setCurrentIndex(config.LitresPerRotationExp <= 3 ? config.LitresPerRotationExp : 0);
    rf->addRow(modules::Caption(type, TModuleCaption::LitresPerRotation), cbLitres);
    cbClearRotations = new QCheckBox(tr("Clear rotation counters"), reg);
    rf->addRow(cbClearRotations);
    // Type 18 shows both values but does not let them be changed; accept() still reads them from
    // these controls.
    if (type == 18) {
        seDigits->setEnabled(false);
        cbLitres->setEnabled(false);
    }
    layout->addWidget(reg);

    auto *billing = new QGroupBox(tr("Billing day"), this);
    auto *bf = new QFormLayout(billing);
    seBillingDay = new QSpinBox(billing);
    seBillingDay->setRange(1, 28);
    // Unlike the digits, the day goes to the nearest bound: 0 becomes 1 and 31 becomes 28.
    seBillingDay->setValue(std::clamp(int(config.BillingDay), 1, 28));
    bf->addRow(modules::Caption(type, TModuleCaption::BillingDay), seBillingDay);
    layout->addWidget(billing);

    auto *limits = new QGroupBox(tr("Limits"), this);
    auto *lf = new QFormLayout(limits);
    // Makes a minutes field. A value outside 1 to 59 starts at 5, so both 0 and 60 show 5 min, and
    // OK stores that 5.
    auto minutes = [limits](int value) {
        auto *s = new QSpinBox(limits);
        s->setRange(1, 59);
        s->setValue(value >= 1 && value <= 59 ? value : 5);
        s->setSuffix(QStringLiteral(" min"));
        return s;
    };
    seLeakTime = minutes(config.LeakParam);
    lf->addRow(modules::Caption(type, TModuleCaption::LeakTime), seLeakTime);
    seBreakTime = minutes(config.BreakTime);
    lf->addRow(modules::Caption(type, TModuleCaption::BreakTime), seBreakTime);
    seBreakFlow = new QDoubleSpinBox(limits);
    seBreakFlow->setRange(1, 1000);
    seBreakFlow->setDecimals(3);
    seBreakFlow->setSuffix(QStringLiteral(" m3/h"));
    // Exp() reads cbLitres, so that box must be created and set before this line.
    const double flow = modules::BreakFlowM3h(config.BreakFlowRot, Exp());
    // A converted flow outside 1 to 1000 m3/h is replaced by 65, and OK then stores the rotations
    // for 65.
    seBreakFlow->setValue(flow >= 1 && flow <= 1000 ? flow : 65);
    laBreakRotations = new QLabel(limits);
    auto *flowRow = new QHBoxLayout;
    flowRow->addWidget(seBreakFlow);
    flowRow->addWidget(laBreakRotations);
    lf->addRow(modules::Caption(type, TModuleCaption::BreakFlow), flowRow);
    layout->addWidget(limits);

    auto *medium = new QGroupBox(modules::Caption(type, TModuleCaption::Medium), this);
    auto *mv = new QVBoxLayout(medium);
    cbMedium = new QComboBox(medium);
    cbMedium->addItems(ModuleMediumItems());
    cbMedium->setCurrentIndex(ModuleMediumIndex(config.Medium));
    mv->addWidget(cbMedium);
    auto *note = new QLabel(tr("Changing the measured medium requires a service mode. If you are changing the medium, "
                               "please enter the correct service mode password in Meter params."),
                            medium);
    note->setWordWrap(true);
    mv->addWidget(note);
    layout->addWidget(medium);

    // These controls are created for both types because UpdatePulse() and UpdateMask() use them
    // without asking for the type. The dialog is their parent and deletes them even when they are
    // in no layout.
    cbPulseMode = new QComboBox(this);
    cbPulseDuration = new QComboBox(this);
    cbPulseValue = new QComboBox(this);
    laPulseDuration = new QLabel(modules::Caption(type, TModuleCaption::PulseDuration), this);
    lvErrorMask = new QListWidget(this);
    laErrorMask = new QLabel(this);
    if (type == 15) {
        auto *pulse = new QGroupBox(tr("Pulse output"), this);
        auto *pf = new QFormLayout(pulse);
        cbPulseMode->addItems(modules::PulseModeItems(type));
        cbPulseMode->setCurrentIndex(config.PulseMode < 7 ? config.PulseMode : 0);
        pf->addRow(modules::Caption(type, TModuleCaption::PulseMode), cbPulseMode);
        cbPulseDuration->addItems({QStringLiteral("32"), QStringLiteral("128"), QStringLiteral("500")});
        // The record holds the position in this list, not milliseconds: 1 means 128 ms.
        cbPulseDuration->setCurrentIndex(config.PulseDuration < 3 ? config.PulseDuration : 0);
        auto *durationRow = new QHBoxLayout;
        durationRow->addWidget(cbPulseDuration);
        durationRow->addWidget(new QLabel(QStringLiteral("ms"), pulse));
        pf->addRow(laPulseDuration, durationRow);
        pf->addRow(modules::Caption(type, TModuleCaption::PulseValue), cbPulseValue);
        layout->addWidget(pulse);

        auto *mask = new QGroupBox(modules::Caption(type, TModuleCaption::ErrorMask), this);
        auto *mk = new QHBoxLayout(mask);
        // Row i stands for bit i, so the order of ErrorMaskItems() must not change and it needs at
        // least 16 entries. A mask of 0x0005 ticks rows 0 and 2.
        for (int i = 0; i < 16; ++i) {
            auto *item = new QListWidgetItem(modules::ErrorMaskItems().at(i), lvErrorMask);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(config.ErrorMask & (1u << i) ? Qt::Checked : Qt::Unchecked);
        }
        mk->addWidget(lvErrorMask);
        mk->addWidget(laErrorMask);
        layout->addWidget(mask);
        // Connected after the rows are filled, so that setting the ticks does not run UpdateMask()
        // for each row.
        connect(lvErrorMask, &QListWidget::itemChanged, this, [this] { UpdateMask(); });
        connect(cbPulseMode, &QComboBox::currentIndexChanged, this, [this] { UpdatePulse(); });
    } else {
        // Children of the dialog that no layout places would otherwise appear on top of the other
        // controls in its corner.
        for (QWidget *w : std::initializer_list<QWidget *>{cbPulseMode, cbPulseDuration, cbPulseValue, laPulseDuration,
                                                           lvErrorMask, laErrorMask})
            w->hide();
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // textEdited comes only from the user's typing, not from setText(). RebuildRegister()
    // therefore cannot feed a text cut to fewer digits back into m_rotations, and raising the
    // digits again brings the full register back. A text that does not convert keeps the last good
    // counter.
    connect(edRegister, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString t = text;
        t.replace(QLatin1Char(' '), QLatin1Char('0'));
        if (const auto r = modules::RotationsFromText(t, Exp()))
            m_rotations = *r;
    });
    connect(seDigits, &QSpinBox::valueChanged, this, [this] { RebuildRegister(); });
    // The counter itself stays; its reading in m3, the break rotations and the pulse values are
    // worked out again for the new litres.
    connect(cbLitres, &QComboBox::currentIndexChanged, this, [this] {
        RebuildRegister();
        UpdateBreakRotations();
        UpdatePulse();
    });
    connect(seBreakFlow, &QDoubleSpinBox::valueChanged, this, [this] { UpdateBreakRotations(); });

    // The pulse values exist only after UpdatePulse() has filled the list, so the index from the
    // record is applied after it. An index past the end selects the first entry.
    const int pulseValue = config.PulseValueIndex;
    RebuildRegister();
    UpdateBreakRotations();
    UpdatePulse();
    cbPulseValue->setCurrentIndex(pulseValue < cbPulseValue->count() ? pulseValue : 0);
    UpdateMask();
}

// A combo box without a selection reports -1; raising it to 0 keeps the later cast to uint8_t from
// giving 255.
int TDialogTavikLumeConfiguration::Exp() const { return std::max(0, cbLitres->currentIndex()); }

void TDialogTavikLumeConfiguration::RebuildRegister()
{
    const QChar sep = QLocale().decimalPoint().at(0);
    // The mask goes first: setText() fits the text to the mask in force, and the old one may have
    // another length or separator position.
    edRegister->setInputMask(InputMaskOf(Exp(), seDigits->value()));
    edRegister->setText(modules::RegisterText(m_rotations, Exp(), seDigits->value(), sep));
}

void TDialogTavikLumeConfiguration::UpdateBreakRotations()
{
    // The m3/h value is what the user sets and the rotations follow. At 10 litres per rotation, 65
    // m3/h correspond to 6500 rotations per hour.
    laBreakRotations->setText(QString::number(modules::BreakFlowRotations(seBreakFlow->value(), Exp())) +
                              QStringLiteral(" rot/h"));
}

void TDialogTavikLumeConfiguration::UpdatePulse()
{
    // clear() drops the selection, so the index is saved first. The choice is kept by position,
    // not by value: the same row may name another pulse value after the litres change.
    const int keep = cbPulseValue->currentIndex();
    cbPulseValue->clear();
    cbPulseValue->addItems(modules::PulseValueItems(modules::LitresPerRotation(Exp())));
    // If the new list is too short for the old position, the first entry that addItems() selected
    // stays.
    if (keep >= 0 && keep < cbPulseValue->count())
        cbPulseValue->setCurrentIndex(keep);
    // Without this check setVisible() would bring back the controls that the constructor hid for
    // type 18.
    if (m_type == 15) {
        const int mode = cbPulseMode->currentIndex();
        // The duration is offered only for modes 1 to 4 of the seven.
        const bool shown = mode != 0 && mode != 5 && mode != 6;
        cbPulseDuration->setVisible(shown);
        laPulseDuration->setVisible(shown);
    }
}

void TDialogTavikLumeConfiguration::UpdateMask()
{
    // Collects the ticks into bits, row 0 being the lowest: rows 0 and 4 give 0x0011. For type 18
    // the list is empty and the result is 0 in a hidden label.
    uint16_t mask = 0;
    for (int i = 0; i < lvErrorMask->count(); ++i)
        if (lvErrorMask->item(i)->checkState() == Qt::Checked)
            mask |= uint16_t(1u << i);
    laErrorMask->setText(QString::asprintf("0x%.4x", unsigned(mask)));
}

// Returning without calling the base method keeps the dialog open, so each failed check shows its
// message, puts the focus back on the register and stops there.
void TDialogTavikLumeConfiguration::accept()
{
    QString text = edRegister->text();
    text.replace(QLatin1Char(' '), QLatin1Char('0'));
    const auto rotations = modules::RotationsFromText(text, Exp());
    if (!rotations) {
        QMessageBox::critical(this, windowTitle(), tr("'%1' is not a valid floating point value").arg(text));
        edRegister->setFocus();
        return;
    }
    // The field shows the register cut to the digits chosen; the register
    // meant is the module's or the one typed last. One that needs more
    // digits (after the digits were lowered) is refused, not cut.
    TTavikLumeConfig meant = m_config;
    // If the field equals the counter cut to the chosen digits, the full counter is meant. With
    // 99999 as the maximum for 5 digits, a counter of 12345678 leaves 45678; finding 45678 in the
    // field means 12345678, which is then checked at full size. The sum is made in 64 bits so that
    // adding 1 cannot wrap to a zero divisor.
    meant.Rotations = *rotations == m_rotations % (uint64_t(modules::MaxRotations(seDigits->value())) + 1) ? m_rotations : *rotations;
    meant.LitresPerRotationExp = uint8_t(Exp());
    meant.Digits = uint8_t(seDigits->value());
    // RegisterError() yields a message for a register that is refused and nothing otherwise.
    if (const auto tooLarge = modules::RegisterError(meant)) {
        QMessageBox::critical(this, windowTitle(), *tooLarge);
        edRegister->setFocus();
        return;
    }
    // Nothing below can fail, so the record is changed as a whole or not at all.
    TTavikLumeConfig &c = m_config;
    c.Medium = ModuleMediumCode(cbMedium->currentIndex());
    c.BillingDay = uint8_t(seBillingDay->value());
    c.LitresPerRotationExp = uint8_t(Exp());
    c.Rotations = *rotations;
    // Derived from the same counter and exponent as the fields above, so that the three agree in
    // the record.
    c.RegisterValue = modules::RegisterValueOf(*rotations, Exp());
    c.Digits = uint8_t(seDigits->value());
    c.ClearRotations = cbClearRotations->isChecked();
    c.LeakParam = uint8_t(seLeakTime->value());
    c.BreakTime = uint8_t(seBreakTime->value());
    // Converted with the present exponent: after a change of the litres the m3/h stay and the
    // stored rotations differ.
    c.BreakFlowRot = modules::BreakFlowRotations(seBreakFlow->value(), Exp());
    // For type 18 the pulse fields and the mask keep the values they came with; the hidden, empty
    // controls would overwrite them with zeros.
    if (m_type == 15) {
        c.PulseMode = uint8_t(std::max(0, cbPulseMode->currentIndex()));
        c.PulseDuration = uint8_t(std::max(0, cbPulseDuration->currentIndex()));
        c.PulseValueIndex = uint8_t(std::max(0, cbPulseValue->currentIndex()));
        uint16_t mask = 0;
        for (int i = 0; i < lvErrorMask->count(); ++i)
            if (lvErrorMask->item(i)->checkState() == Qt::Checked)
                mask |= uint16_t(1u << i);
        c.ErrorMask = mask;
    }
    QDialog::accept();
}
