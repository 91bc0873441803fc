/*
 * Builds the pulse output dialog on a copy of the meter's configuration and turns the checked
 * button and its value text back into a configuration. Values are multiplied by the scale factor
 * for display, and the same factor is passed with the typed number to ApplyPulseOutput. Apply is
 * the single path for the choice: Validate runs it for the message, Config for the result, and
 * accept keeps the dialog open while there is a message. EditPulseOutput writes to the meter only
 * after OK.
 */
#include "devices/fw2/Dialog_PulseOutputs.h"
#include "ui/view_dialog_buttons.h"

#include "meters/Unit_Meter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

// Digits a shown value keeps: enough for every stored single, few enough
// that 0.1 shows as 0.1.
constexpr int kShownDigits = 7;

// Uses the default locale, the same one Apply parses with, so an offered text can be read back
// with its decimal separator.
QString NumberText(double v) { return QLocale().toString(v, 'g', kShownDigits); }

QComboBox *ValueBox(TPulseOutputKind kind, double shown, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    for (double v : PulseOutputValues(kind))
        box->addItem(NumberText(v));
    // On an editable box this sets the text even when no list entry matches, so a stored value
    // outside the list is still shown.
    box->setCurrentText(NumberText(shown));
    return box;
}

}  // namespace

TDialogPulseOutputs::TDialogPulseOutputs(const TMeter &meter, QWidget *parent)
    : QDialog(parent), m_config(meter.Fw2Config), m_scaleFactor(meter.ScaleFactor)
{
    setObjectName(QStringLiteral("TDialogPulseOutputs"));
    setWindowTitle(tr("Set pulse output"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    // Both 65 ms outputs start from the same stored field, so their boxes open with the same
    // number. With a stored 2.5 and a scale factor of 10, each shows 25.
    const double shown125 = m_config.f_fp_impulswertigkeit * m_scaleFactor;
    const double shown65 = m_config.f_FZV_regimp_wertigkeit * m_scaleFactor;
    // The three buttons share the dialog as parent, which makes them exclusive in Qt. Kind relies
    // on this.
    rbFzv125 = new QRadioButton(tr("FZV (125 ms)"), this);
    cbFzv125 = ValueBox(TPulseOutputKind::Fzv125, shown125, this);
    laFzv125 = new QLabel(tr("Liter/Imp"), this);
    rbFzv65 = new QRadioButton(tr("FZV (65 ms)"), this);
    cbFzv65 = ValueBox(TPulseOutputKind::Fzv65, shown65, this);
    laFzv65 = new QLabel(tr("Liter/Imp"), this);
    rbFze65 = new QRadioButton(tr("FZE (65 ms)"), this);
    cbFze65 = ValueBox(TPulseOutputKind::Fze65, shown65, this);
    laFze65 = new QLabel(SmallUnitOf(meter.IndexUnit) + QStringLiteral("/Imp"), this);
    rbFzv125->setObjectName(QStringLiteral("rbFzv125"));
    cbFzv125->setObjectName(QStringLiteral("cbFzv125"));
    rbFzv65->setObjectName(QStringLiteral("rbFzv65"));
    cbFzv65->setObjectName(QStringLiteral("cbFzv65"));
    rbFze65->setObjectName(QStringLiteral("rbFze65"));
    cbFze65->setObjectName(QStringLiteral("cbFze65"));
    int row = 0;
    for (auto [rb, cb, la] : {std::tuple{rbFzv125, cbFzv125, laFzv125}, std::tuple{rbFzv65, cbFzv65, laFzv65},
                              std::tuple{rbFze65, cbFze65, laFze65}}) {
        grid->addWidget(rb, row, 0);
        grid->addWidget(cb, row, 1);
        grid->addWidget(la, row, 2);
        ++row;
    }

    switch (PulseOutputKindOf(m_config)) {
    case TPulseOutputKind::Fzv125:
        rbFzv125->setChecked(true);
        break;
    case TPulseOutputKind::Fzv65:
        rbFzv65->setChecked(true);
        break;
    case TPulseOutputKind::Fze65:
        rbFze65->setChecked(true);
        break;
    }
    // Only the value and its unit are locked. The 125 ms button stays enabled, so that output can
    // still be chosen.
    const bool editable125 = PulseOutput125Editable(m_config);
    cbFzv125->setEnabled(editable125);
    laFzv125->setEnabled(editable125);

    AddOkCancel(this, layout);
}

TPulseOutputKind TDialogPulseOutputs::Kind() const
{
    if (rbFzv125->isChecked())
        return TPulseOutputKind::Fzv125;
    if (rbFzv65->isChecked())
        return TPulseOutputKind::Fzv65;
    return TPulseOutputKind::Fze65;
}

QComboBox *TDialogPulseOutputs::ValueField() const
{
    switch (Kind()) {
    case TPulseOutputKind::Fzv125:
        return cbFzv125;
    case TPulseOutputKind::Fzv65:
        return cbFzv65;
    case TPulseOutputKind::Fze65:
        break;
    }
    return cbFze65;
}

// Reads only the box that belongs to the checked button; text in the other two is ignored. For a
// disabled box the value passed on stays 0.
QString TDialogPulseOutputs::Apply(TFw2Config &config) const
{
    double value = 0;
    // A fixed 125 ms value is not taken, so its text does not matter.
    if (ValueField()->isEnabled()) {
        const QString text = ValueField()->currentText().trimmed();
        bool ok = false;
        value = QLocale().toDouble(text, &ok);
        if (!ok)
            return tr("'%1' is not a valid floating point value.").arg(text);
    }
    return ApplyPulseOutput(config, Kind(), value, m_scaleFactor);
}

TFw2Config TDialogPulseOutputs::Config() const
{
    TFw2Config chosen = m_config;
    // Apply works on the local copy, so a refused choice returns the untouched m_config and no
    // partly changed one.
    return Apply(chosen).isEmpty() ? chosen : m_config;
}

QString TDialogPulseOutputs::Validate() const
{
    TFw2Config config = m_config;
    return Apply(config);
}

void TDialogPulseOutputs::accept()
{
    const QString error = Validate();
    if (!error.isEmpty()) {
        QMessageBox::critical(this, windowTitle(), error);
        ValueField()->setFocus();
        return;
    }
    QDialog::accept();
}

bool EditPulseOutput(QWidget *parent, TMeter &meter)
{
    TDialogPulseOutputs dialog(meter, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Exec returned Accepted only after Validate found no message, and the fields have not changed
    // since, so Config gives the chosen output here.
    meter.Fw2Config = dialog.Config();
    return true;
}
