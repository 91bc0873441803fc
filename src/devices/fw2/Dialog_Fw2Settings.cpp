/*
 * Builds two small modal-style forms, one for the cooling limits and one for the correction
 * factor. Each constructor fills its spin boxes from the current values, and the caller fetches
 * the entries through Cooling or Factor after the dialog was accepted. Nothing is sent to a meter
 * from here.
 */
#include "devices/fw2/Dialog_Fw2Settings.h"

#include "ui/view_dialog_buttons.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The spin box belongs to the given parent, which deletes it.
QDoubleSpinBox *TemperatureSpin(QWidget *parent, double minimum, double value)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setDecimals(3);
    spin->setRange(minimum, 999.999);
    spin->setSingleStep(0.5);
    spin->setSuffix(QStringLiteral(" \u00B0C"));
    // Decimals and range must be set before the value, because setValue rounds to the one and
    // clamps to the other: 1200 would appear as 999.999. A NaN or infinite reading starts at 0.
    spin->setValue(std::isfinite(value) ? value : 0);
    return spin;
}

}  // namespace

TDialogCooling::TDialogCooling(const TFw2Cooling &current, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDialogCooling"));
    setWindowTitle(tr("Set cooling meter params"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    seInlet = TemperatureSpin(this, -99.999, current.InletLimit);
    seInlet->setObjectName(QStringLiteral("seInlet"));
    // The meter keeps the difference negative; it is entered as its size.
    seDifference = TemperatureSpin(this, 0, std::abs(current.DifferenceLimit));
    seDifference->setObjectName(QStringLiteral("seDifference"));
    form->addRow(tr("Inlet temperature"), seInlet);
    form->addRow(tr("Temperature difference (negative)"), seDifference);
    layout->addLayout(form);
    laNote = new QLabel(tr("The value may differ slightly from the programmed as the meter operates with an internal data "
                           "format..."),
                        this);
    laNote->setWordWrap(true);
    layout->addWidget(laNote);
    AddOkCancel(this, layout);
    setMinimumWidth(380);
}

// Turns the entered size back into the negative form: a stored -3 is shown as 3 and returned as
// -3. Values come back rounded to three decimals, even when the user changed nothing.
TFw2Cooling TDialogCooling::Cooling() const { return {seInlet->value(), -seDifference->value()}; }

TDialogCorrectionFactor::TDialogCorrectionFactor(double current, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDialogCorrectionFactor"));
    setWindowTitle(tr("Set correction factor"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    seFactor = new QDoubleSpinBox(this);
    seFactor->setObjectName(QStringLiteral("seFactor"));
    seFactor->setDecimals(3);
    // The limits come from the fw2 constants, but the note below spells them out as text, so a
    // change to one needs the other.
    seFactor->setRange(fw2::kCorrectionFactorMin, fw2::kCorrectionFactorMax);
    seFactor->setSingleStep(0.05);
    // A reading that is not finite starts at the neutral factor 1.0; a finite one outside the
    // range is shown as the nearest limit.
    seFactor->setValue(std::isfinite(current) ? current : 1.0);
    form->addRow(tr("Correction Factor"), seFactor);
    layout->addLayout(form);
    laNote = new QLabel(tr("The value must range 0,5 - 1,5. To change the value, the meter must be opened for programming "
                           "(seal open)."),
                        this);
    laNote->setWordWrap(true);
    layout->addWidget(laNote);
    AddOkCancel(this, layout);
    setMinimumWidth(380);
}

double TDialogCorrectionFactor::Factor() const { return seFactor->value(); }
