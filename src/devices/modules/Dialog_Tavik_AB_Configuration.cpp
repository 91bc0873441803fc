/*
 * Edits the consumption and backward buffer of a module, with mode and D-value for type 13 or the
 * medium for type 14, and offers a separate choice of readout telegrams. The constructor turns the
 * record into texts with the locale's decimal separator, and accept() reads them back. Its checks
 * come before the first write to the record, so a refused entry changes nothing. The telegram
 * choice is a plain function that returns the position of the chosen item.
 */
#include "devices/modules/Dialog_Tavik_AB_Configuration.h"

#include "devices/modules/Dialog_TavikLume_Configuration.h"
#include "devices/modules/Unit_Tavik_Lume.h"
#include "mbus/un_mbustypes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

TDialogTavikABConfiguration::TDialogTavikABConfiguration(int type, const TTavikConfiguration &config, uint8_t medium,
                                                         QWidget *parent)
    : QDialog(parent), m_type(type), m_config(config), m_medium(medium)
{
    setWindowTitle(type == 14 ? tr("Quenby-M Configuration") : tr("Tavik Configuration"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    const QString sep = QLocale().decimalPoint();
    edConsumption = new QLineEdit(this);
    if (type == 14) {
        // Five integer and three decimal digits must be given.
        const double shown = config.Consumption >= 0 ? std::min(config.Consumption, 99999.999) : 0.0;
        // The format pads to nine characters and the blanks become zeros, which gives the five
        // digits, separator and three digits of the mask: 12.5 becomes 00012.500. The cap above
        // keeps larger values from outgrowing it.
        QString text = QString::asprintf("%9.3f", shown).replace(QLatin1Char(' '), QLatin1Char('0'));
        edConsumption->setInputMask(QStringLiteral("00000") + sep + QStringLiteral("000;_"));
        // asprintf() writes a point in any locale, so it is exchanged for the separator used in
        // the mask.
        edConsumption->setText(text.replace(QLatin1Char('.'), sep));
    } else {
        edConsumption->setText(QString::asprintf("%9.3f", config.Consumption).trimmed().replace(QLatin1Char('.'), sep));
    }
    form->addRow(tr("Consumption") + QStringLiteral(" (m3)"), edConsumption);
    edBackward = new QLineEdit(QString::number(config.BackwardBuffer), this);
    edBackward->setReadOnly(true);
    form->addRow(tr("Backward buffer"), edBackward);
    cbClearBackward = new QCheckBox(tr("Clear backward buffer"), this);
    form->addRow(cbClearBackward);
    cbMode = new QComboBox(this);
    cbDValue = new QComboBox(this);
    cbMedium = new QComboBox(this);
    if (type == 13) {
        cbMode->addItems({QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3"), QStringLiteral("B4")});
        // A mode that is not in the list gives index -1 and leaves the box empty; accept() then
        // insists on a choice.
        cbMode->setCurrentIndex(cbMode->findText(config.Mode));
        form->addRow(tr("Mode"), cbMode);
        for (double v : tavik::DValues())
            cbDValue->addItem(QLocale().toString(v), v);
        // The lookup compares the formatted texts, not the numbers. A float such as 0.1 is
        // slightly off once widened to double, but the default six significant digits show it as
        // 0.1 again. No match leaves the box empty.
        cbDValue->setCurrentIndex(cbDValue->findText(QLocale().toString(double(config.DValue))));
        form->addRow(tr("D-Value") + QStringLiteral(" (l/imp)"), cbDValue);
        cbMedium->hide();
    } else {
        cbMedium->addItems(ModuleMediumItems());
        cbMedium->setCurrentIndex(ModuleMediumIndex(medium));
        form->addRow(tr("Measured Medium"), cbMedium);
        cbMode->hide();
        cbDValue->hide();
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TDialogTavikABConfiguration::accept()
{
    QString text = edConsumption->text().trimmed();
    const QString sep = QLocale().decimalPoint();
    // Comma and point both count as the decimal separator, so 12.5 and 12,5 read the same. Grouped
    // input such as 1,234.5 ends up with two separators and is refused.
    text.replace(QLatin1Char(','), sep).replace(QLatin1Char('.'), sep);
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    if (!ok || value < 0) {
        QMessageBox::critical(this, windowTitle(),
                              tr("'%1' is not a valid floating point value").arg(text) + QStringLiteral(" (") +
                                  QStringLiteral("DecimalSeparator=") + sep + QStringLiteral(")"));
        edConsumption->setFocus();
        return;
    }
    if (m_type == 13) {
        // Both selections are checked before either is stored.
        if (cbMode->currentIndex() < 0) {
            QMessageBox::critical(this, windowTitle(), tr("Mode is empty."));
            cbMode->setFocus();
            return;
        }
        if (cbDValue->currentIndex() < 0) {
            QMessageBox::critical(this, windowTitle(), tr("D-Value is empty"));
            cbDValue->setFocus();
            return;
        }
        m_config.Mode = cbMode->currentText();
        // Taken from the number kept with the item, so the displayed text need not be parsed.
        m_config.DValue = float(cbDValue->currentData().toDouble());
    } else {
        // Type 14 offers neither choice and stores fixed values. The medium is updated only here;
        // for type 13 it stays as passed in.
        m_config.Mode = QStringLiteral("B1");
        m_config.DValue = 1;
        m_medium = ModuleMediumCode(cbMedium->currentIndex());
    }
    m_config.Consumption = value;
    // On return this field is an order rather than the count shown: -1 asks for clearing, 0 does
    // not. The value read from the module is not carried back.
    m_config.BackwardBuffer = cbClearBackward->isChecked() ? -1 : 0;
    QDialog::accept();
}

// The result is the index into TelegramSelectionItems(), counted from 0, or nothing when
// cancelled.
std::optional<int> ChooseModuleTelegramDialog(QWidget *parent, int preset)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QCoreApplication::translate("Dialog_Telegram_TavikLume", "Select readout telegrams"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *group = new QGroupBox(QCoreApplication::translate("Dialog_Telegram_TavikLume", "Readout telegrams"), &dialog);
    auto *gl = new QVBoxLayout(group);
    // The group makes the buttons exclusive and maps them to ids but does not own them; they
    // belong to the group box.
    QButtonGroup buttons;
    const QStringList items = modules::TelegramSelectionItems();
    for (int i = 0; i < items.size(); ++i) {
        // The item text itself is the translation key, so changing it in the list also needs a
        // change in the translations.
        auto *rb = new QRadioButton(QCoreApplication::translate("Dialog_Telegram_TavikLume", items[i].toUtf8().constData()), group);
        buttons.addButton(rb, i);
        gl->addWidget(rb);
        // A preset outside the list, such as -1, leaves no button checked.
        rb->setChecked(i == preset);
    }
    layout->addWidget(group);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // checkedId() is -1 without a selection, so OK with nothing chosen counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || buttons.checkedId() < 0)
        return std::nullopt;
    return buttons.checkedId();
}
