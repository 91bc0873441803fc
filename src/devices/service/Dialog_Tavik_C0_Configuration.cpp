/*
 * Edits the meter ID, the consumption and the output resolution of a Tavik-C0 record. The
 * constructor shows the record's values, and accept() turns the fields back into the record's
 * form. Both buttons pass through MeterIdIsNumber(), which keeps the dialog open on an ID that is
 * not a number. The decimal separator is taken from the default locale when the form is built and
 * again on OK, so that locale has to stay the same in between.
 */
#include "devices/service/Dialog_Tavik_C0_Configuration.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QVBoxLayout>

TDialogTavikC0_Configuration::TDialogTavikC0_Configuration(const TConfigTavikC0 &config, QWidget *parent)
    : QDialog(parent), m_config(config)
{
    setWindowTitle(tr("Tavik-C0 Configuration"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    const QChar sep = QLocale().decimalPoint().at(0);

    edMeterId = new QLineEdit(config.MeterIdText, this);
    edMeterId->setMaxLength(8);
    auto *idRow = new QHBoxLayout;
    idRow->addWidget(edMeterId);
    idRow->addWidget(new QLabel(tr("(8 digits)"), this));
    form->addRow(tr("Meter ID"), idRow);

    edConsumption = new QLineEdit(this);
    // Six digits, the locale's separator and three more digits, with _ marking a blank place.
    // text() leaves the blanks out, so a partly filled field gives accept() a shorter string.
    edConsumption->setInputMask(QStringLiteral("000000") + sep + QStringLiteral("000;_"));
    edConsumption->setText(tavikc0::ConsumptionFieldText(config, sep));
    auto *consumptionRow = new QHBoxLayout;
    consumptionRow->addWidget(edConsumption);
    consumptionRow->addWidget(new QLabel(tr("(6 + 3 digits)"), this));
    form->addRow(tr("Consumption"), consumptionRow);
    form->addRow(new QLabel(tr("Please enter the consumption in CUBIC METERS using 9 digits ") + QLatin1Char('\n') +
                                tr("(resolution up to liters)"),
                            this));

    cbResolution = new QComboBox(this);
    cbResolution->addItems({tr("m3"), tr("liter")});
    // Item 1 stands for litres; another stored value is shown as m3 and saved as cubic metres on
    // OK.
    cbResolution->setCurrentIndex(config.Resolution == tavikc0::kResolutionLitres ? 1 : 0);
    form->addRow(tr("Protocol output resolution"), cbResolution);
    form->addRow(new QLabel(tr("Please select the resolution (unit) of the Consumption which will ") + QLatin1Char('\n') +
                                tr("be used by the meter in the protocol"),
                            this));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool TDialogTavikC0_Configuration::MeterIdIsNumber()
{
    bool ok = false;
    // An empty field fails the conversion; a number has to lie within eight digits.
    const qlonglong id = edMeterId->text().trimmed().toLongLong(&ok);
    if (ok && id >= 0 && id <= 99999999)
        return true;
    QMessageBox::critical(this, windowTitle(), tr("'%1' is not a valid integer value").arg(edMeterId->text()));
    edMeterId->setFocus();
    return false;
}

void TDialogTavikC0_Configuration::accept()
{
    if (!MeterIdIsNumber())
        return;
    const QChar sep = QLocale().decimalPoint().at(0);
    // The check above has already made sure that this conversion succeeds. The precision of 8 pads
    // with zeros: 12345 becomes 00012345.
    m_config.MeterIdText = QString::asprintf("%.8lld", edMeterId->text().trimmed().toLongLong());
    m_config.ConsumptionText = tavikc0::ConsumptionFromField(edConsumption->text(), sep);
    m_config.Resolution = cbResolution->currentIndex() == 1 ? tavikc0::kResolutionLitres : tavikc0::kResolutionCubicMetres;
    QDialog::accept();
}

void TDialogTavikC0_Configuration::reject()
{
    // The Escape key ends up here too, so it is held back by a bad ID just like the button.
    if (!MeterIdIsNumber())
        return;
    QDialog::reject();
}
