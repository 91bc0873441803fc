/*
 * Edits the settings of a meter's two pulse inputs in one dialog and returns them as a new
 * TPulseInputs. The constructor builds the same set of fields for each counter, switches off what
 * the meter type does not offer, and only then works out which fields are enabled. Afterwards the
 * signal handlers keep the fields in step: visibility with the meter ID, medium with the units,
 * decimals with the index. On OK accept calls Validate, which gathers the fields through Inputs,
 * and EditPulseInputs calls Inputs again for the result; Cancel returns an empty optional.
 */
#include "devices/fw2/Dialog_PulseInputs.h"
#include "ui/view_dialog_buttons.h"

#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kType5 = 5;
constexpr int kMaxAddress = 250;
constexpr double kMinPulseValue = 1;
constexpr double kMaxPulseValue = 99999999;
constexpr int kPulseValueDecimals = 3;
constexpr int kIndexDigits = 8;

// Marked here for translation but kept in English; tr() translates them when the dialog is built.
// The context must equal the class name, or tr() would not find them.
const char *const kGroupTitles[2] = {QT_TRANSLATE_NOOP("TDiSetPulIn", "Counter 1"),
                                     QT_TRANSLATE_NOOP("TDiSetPulIn", "Counter 2")};
const char *const kVisibleTexts[2] = {QT_TRANSLATE_NOOP("TDiSetPulIn", "Counter 1 visible on the MBus"),
                                      QT_TRANSLATE_NOOP("TDiSetPulIn", "Counter 2 visible on the MBus")};
const char *const kChangeTexts[2] = {QT_TRANSLATE_NOOP("TDiSetPulIn", "Counter 1 - change values"),
                                     QT_TRANSLATE_NOOP("TDiSetPulIn", "Counter 2 - change values")};

// The mask, the text put into it and the parser all take the separator from here, so that they
// agree.
QChar DecimalSeparator() { return QLocale().decimalPoint().at(0); }

// Eight digits, the decimals after the locale's separator; every digit may
// be left blank (a blank counts as 0).
QString IndexMask(int decimals)
{
    // The digits always add up to eight: 0 decimals give 00000000, 3 give 00000, the separator and
    // 000.
    QString mask(kIndexDigits - decimals, QLatin1Char('0'));
    if (decimals > 0)
        mask += DecimalSeparator() + QString(decimals, QLatin1Char('0'));
    return mask;
}

// Pads with zeros to eight places: 42 becomes 00000042.
QString EightDigitText(uint32_t v) { return QString::asprintf("%.8u", v); }

// A number of 1 to 8 digits.
std::optional<uint32_t> EightDigitNumber(const QString &text)
{
    // Eight digits at most, so the value is 99999999 or less and fits uint32_t. Empty text has no
    // match and gives nothing, where toUInt alone would give 0.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toUInt();
}

QString MediumText(const TPulseMedium &m) { return QCoreApplication::translate("un_fw2_pulse", m.Name); }

}  // namespace

TDiSetPulIn::TDiSetPulIn(const TMeter &meter, const TPulseInputs &inputs, QWidget *parent)
    : QDialog(parent), m_meterType(meter.MeterType), m_inputs(inputs)
{
    setObjectName(QStringLiteral("TDiSetPulIn"));
    setWindowTitle(tr("Set pulse input params") + QLatin1Char(' ') + DisplayName(meter.MeterType));
    if (m_meterType == kType5) {
        const uint8_t east = meter.Fw2Config.u8_east_configuration;
        // Type 5 alone takes these from its east configuration byte; other types keep the defaults
        // of the members.
        m_secondOnBus = SecondInputOnBus(east);
        m_decimalsFixed[size_t(FixedDecimalsInput(east))] = true;
    }
    auto *layout = new QVBoxLayout(this);
    auto *groups = new QHBoxLayout;
    layout->addLayout(groups);
    for (int k = 0; k < 2; ++k) {
        BuildCounter(k);
        groups->addWidget(Counters[size_t(k)].gbCounter);
    }
    // Unticking now, with the signals connected, runs VisibleToggled and so clears the ID as well;
    // Inputs then returns ID 0 and no update for counter 2.
    if (!m_secondOnBus) {
        Counters[1].cbVisible->setChecked(false);
        Counters[1].cbChange->setChecked(false);
    }
    for (int k = 0; k < 2; ++k)
        UpdateEnabled(k);

    AddOkCancel(this, layout);
}

void TDiSetPulIn::BuildCounter(int k)
{
    TCounterFields &f = Counters[size_t(k)];
    const TPulseInputConfig &in = m_inputs[size_t(k)];
    const QString n = QString::number(k + 1);
    auto named = [&n](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name) + n);
        return w;
    };

    f.gbCounter = new QGroupBox(tr(kGroupTitles[k]), this);
    auto *form = new QFormLayout(f.gbCounter);

    f.cbVisible = new QCheckBox(tr(kVisibleTexts[k]), f.gbCounter);
    named(f.cbVisible, "cbVisible");
    // Visibility is read from the ID: 0 is hidden, anything else visible, as Inputs writes it.
    f.cbVisible->setChecked(in.Id != 0);
    form->addRow(f.cbVisible);

    auto *eightDigits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), this);
    f.edMeterId = new QLineEdit(EightDigitText(in.Id), f.gbCounter);
    named(f.edMeterId, "edMeterId");
    f.edMeterId->setMaxLength(8);
    f.edMeterId->setValidator(eightDigits);
    // Kept so that hiding and showing the counter again brings the ID back.
    if (in.Id != 0)
        m_lastId[size_t(k)] = f.edMeterId->text();
    form->addRow(tr("Meter ID"), f.edMeterId);

    f.seAddress = new QSpinBox(f.gbCounter);
    named(f.seAddress, "seAddress");
    f.seAddress->setRange(0, kMaxAddress);
    f.seAddress->setValue(in.BusAddress);
    form->addRow(tr("MBus Address"), f.seAddress);

    f.cbChange = new QCheckBox(tr(kChangeTexts[k]), f.gbCounter);
    named(f.cbChange, "cbChange");
    f.cbChange->setChecked(in.Update);
    form->addRow(f.cbChange);

    f.edFabNo = new QLineEdit(EightDigitText(in.FabricationNumber), f.gbCounter);
    named(f.edFabNo, "edFabNo");
    f.edFabNo->setMaxLength(8);
    f.edFabNo->setValidator(eightDigits);
    form->addRow(tr("Fabrication Number"), f.edFabNo);

    f.cbMedium = new QComboBox(f.gbCounter);
    named(f.cbMedium, "cbMedium");
    for (const TPulseMedium &m : PulseMedia(m_meterType))
        f.cbMedium->addItem(MediumText(m), int(m.Code));
    // A code the list does not have selects the first item.
    f.cbMedium->setCurrentIndex(std::max(0, f.cbMedium->findData(int(in.Medium))));
    form->addRow(tr("Medium"), f.cbMedium);

    // The decimals the index text is written with; IndexOf and DecimalsChanged rely on it matching
    // the mask.
    m_decimals[size_t(k)] = ShownDecimals(in.Scaling);
    f.seDecimals = new QSpinBox(f.gbCounter);
    named(f.seDecimals, "seDecimals");
    f.seDecimals->setRange(0, 3);
    f.seDecimals->setValue(m_decimals[size_t(k)]);
    form->addRow(tr("Number of decimal digits"), f.seDecimals);

    f.edIndex = new QLineEdit(f.gbCounter);
    named(f.edIndex, "edIndex");
    // The mask comes first, because setText fits the text into the mask in force.
    f.edIndex->setInputMask(IndexMask(m_decimals[size_t(k)]));
    f.edIndex->setText(PulseIndexText(in, DecimalSeparator()));
    f.laIndexUnit = new QLabel(f.gbCounter);
    auto *indexRow = new QHBoxLayout;
    indexRow->addWidget(f.edIndex);
    indexRow->addWidget(f.laIndexUnit);
    form->addRow(tr("Index"), indexRow);

    f.sePulseValue = new QDoubleSpinBox(f.gbCounter);
    named(f.sePulseValue, "sePulseValue");
    // Decimals before range and value, as the spin box rounds to the decimals it has at that
    // moment.
    f.sePulseValue->setDecimals(kPulseValueDecimals);
    f.sePulseValue->setRange(kMinPulseValue, kMaxPulseValue);
    f.sePulseValue->setValue(std::isfinite(in.PulseWeight) ? in.PulseWeight : kMinPulseValue);
    f.laPulseUnit = new QLabel(f.gbCounter);
    auto *pulseRow = new QHBoxLayout;
    pulseRow->addWidget(f.sePulseValue);
    pulseRow->addWidget(f.laPulseUnit);
    form->addRow(tr("Pulse value"), pulseRow);
    UpdateUnits(k);

    // Connected last, so filling the fields above triggers no handler.
    connect(f.cbVisible, &QCheckBox::toggled, this, [this, k](bool on) { VisibleToggled(k, on); });
    connect(f.edMeterId, &QLineEdit::textChanged, this, [this, k](const QString &text) {
        // Zero and empty text are not remembered; otherwise the 00000000 set on hiding would wipe
        // the ID to restore.
        if (text.toUInt() != 0)
            m_lastId[size_t(k)] = text;
    });
    connect(f.cbChange, &QCheckBox::toggled, this, [this, k] { UpdateEnabled(k); });
    connect(f.cbMedium, &QComboBox::currentIndexChanged, this, [this, k] { UpdateUnits(k); });
    connect(f.seDecimals, &QSpinBox::valueChanged, this, [this, k](int d) { DecimalsChanged(k, d); });
}

void TDiSetPulIn::VisibleToggled(int k, bool visible)
{
    TCounterFields &f = Counters[size_t(k)];
    if (visible) {
        if (!m_lastId[size_t(k)].isEmpty())
            f.edMeterId->setText(m_lastId[size_t(k)]);
    } else {
        f.edMeterId->setText(EightDigitText(0));
    }
    UpdateEnabled(k);
}

void TDiSetPulIn::DecimalsChanged(int k, int decimals)
{
    // The index keeps its value; only its decimals change.
    TPulseInputConfig shown;
    shown.Scaling = uint8_t(decimals);
    // Has to be read before m_decimals and the mask change, since IndexOf parses the old text with
    // the old number of decimals.
    const double index = IndexOf(k).value_or(0);
    // Shifts by the difference in decimals: from 1 to 3 the count grows by 10 to the power 2, so
    // 125 becomes 12500; unreadable text counts as 0.
    shown.CounterIndex = index * std::pow(10.0, decimals - m_decimals[size_t(k)]);
    m_decimals[size_t(k)] = decimals;
    QLineEdit *edit = Counters[size_t(k)].edIndex;
    edit->setInputMask(IndexMask(decimals));
    edit->setText(PulseIndexText(shown, DecimalSeparator()));
}

void TDiSetPulIn::UpdateEnabled(int k)
{
    TCounterFields &f = Counters[size_t(k)];
    const bool onBus = k == 0 || m_secondOnBus;
    f.cbVisible->setEnabled(onBus);
    f.edMeterId->setEnabled(onBus && f.cbVisible->isChecked());
    f.seAddress->setEnabled(onBus);
    f.cbChange->setEnabled(onBus);
    const bool change = onBus && f.cbChange->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(f.edFabNo), static_cast<QWidget *>(f.cbMedium),
                       static_cast<QWidget *>(f.edIndex), static_cast<QWidget *>(f.sePulseValue)})
        w->setEnabled(change);
    // Needs a second condition, as the type 5 configuration can fix the decimals of an input.
    f.seDecimals->setEnabled(change && !m_decimalsFixed[size_t(k)]);
}

void TDiSetPulIn::UpdateUnits(int k)
{
    TCounterFields &f = Counters[size_t(k)];
    const TPulseMedium *m = FindPulseMedium(m_meterType, uint8_t(f.cbMedium->currentData().toInt()));
    f.laIndexUnit->setText(m ? QLatin1String(m->IndexUnit) : QString());
    f.laPulseUnit->setText(m ? QLatin1String(m->PulseUnit) : QString());
}

std::optional<double> TDiSetPulIn::IndexOf(int k) const
{
    // displayText keeps the mask's blanks in place; text() would drop them and shift the digits.
    return PulseIndexFromText(Counters[size_t(k)].edIndex->displayText(), m_decimals[size_t(k)], DecimalSeparator());
}

TPulseInputs TDiSetPulIn::Inputs() const
{
    // Starts from what the dialog was given, so a field skipped below keeps its old value.
    TPulseInputs out = m_inputs;
    for (int k = 0; k < 2; ++k) {
        const TCounterFields &f = Counters[size_t(k)];
        TPulseInputConfig &c = out[size_t(k)];
        c.Id = f.cbVisible->isChecked() ? EightDigitNumber(f.edMeterId->text()).value_or(0) : 0;
        c.BusAddress = uint8_t(f.seAddress->value());
        c.Update = f.cbChange->isChecked();
        // Without "change values" nothing below is sent: the record keeps
        // what it had (a failed read's 10 decimals too).
        if (!c.Update)
            continue;
        c.FabricationNumber = EightDigitNumber(f.edFabNo->text()).value_or(0);
        c.Medium = uint8_t(f.cbMedium->currentData().toInt());
        c.Scaling = uint8_t(f.seDecimals->value());
        // -1 marks an index that cannot be read; after a successful Validate it does not occur.
        c.CounterIndex = IndexOf(k).value_or(-1);
        c.PulseWeight = f.sePulseValue->value();
    }
    return out;
}

// Returns the first failure, counter 1 before counter 2, and sets *field to the widget to focus;
// on success *field is left alone.
QString TDiSetPulIn::Validate(QWidget **field) const
{
    const TPulseInputs inputs = Inputs();
    for (int k = 0; k < 2; ++k) {
        const TCounterFields &f = Counters[size_t(k)];
        const QString counter = tr(kGroupTitles[k]) + QStringLiteral(": ");
        auto fail = [&](QWidget *w, const QString &message) {
            if (field)
                *field = w;
            return counter + message;
        };
        if (f.cbVisible->isChecked() && !EightDigitNumber(f.edMeterId->text()))
            return fail(f.edMeterId, tr("The meter ID must be a number of up to 8 digits."));
        if (f.cbChange->isChecked()) {
            if (!EightDigitNumber(f.edFabNo->text()))
                return fail(f.edFabNo, tr("The fabrication number must be a number of up to 8 digits."));
            if (!IndexOf(k))
                return fail(f.edIndex, tr("The index is not a number."));
        }
        // Asked last, so the rules of the meter type see numbers that have already been read
        // properly.
        const QString refusal = PulseInputRefusal(m_meterType, inputs[size_t(k)]);
        // Without the tick for changing values the index field is disabled and cannot take the
        // focus, so the address gets it.
        if (!refusal.isEmpty())
            return fail(f.cbChange->isChecked() ? static_cast<QWidget *>(f.edIndex) : f.seAddress, refusal);
    }
    return {};
}

// Closes the dialog only when Validate finds nothing; otherwise the input stays for correction.
void TDiSetPulIn::accept()
{
    QWidget *field = nullptr;
    const QString error = Validate(&field);
    if (!error.isEmpty()) {
        QMessageBox::critical(this, windowTitle(), error);
        if (field)
            field->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<TPulseInputs> EditPulseInputs(QWidget *parent, const TMeter &meter, const TPulseInputs &inputs)
{
    TDiSetPulIn dialog(meter, inputs, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Inputs();
}
