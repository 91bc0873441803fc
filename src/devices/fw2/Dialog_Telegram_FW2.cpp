/*
 * Builds a radio-button choice of readout telegrams and translates it to and from a telegram code.
 * The constructor checks the button of the preset code, Code() turns the checked button back into
 * a code, and Validate() compares that code with the firmware variant. accept() closes the dialog
 * only when Validate() returns no message.
 */
#include "devices/fw2/Dialog_Telegram_FW2.h"
#include "ui/view_dialog_buttons.h"

#include "devices/fw2/un_fw2_config.h"

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The only type with the AR compatibility telegram, and the variants that take it.
constexpr int kTypeWithCompatibility = 2;

}  // namespace

TDialogTelegramFW2::TDialogTelegramFW2(int meterType, int fw2Variant, int presetCode, QWidget *parent)
    : QDialog(parent), m_variant(fw2Variant)
{
    setObjectName(QStringLiteral("TDialogTelegramFW2"));
    setWindowTitle(tr("Select readout telegrams"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(tr("Readout telegrams"), this);
    auto *items = new QVBoxLayout(group);
    rbAll = new QRadioButton(tr("All telegrams"), group);
    rbOne = new QRadioButton(tr("One telegram"), group);
    rbOneExtended = new QRadioButton(tr("One telegram extended"), group);
    items->addWidget(rbAll);
    items->addWidget(rbOne);
    items->addWidget(rbOneExtended);
    // A null pointer marks the item as absent; the code below and Code() test it before use.
    rbCompatibility = nullptr;
    if (meterType == kTypeWithCompatibility) {
        rbCompatibility = new QRadioButton(tr("One telegram with AR compatibility"), group);
        items->addWidget(rbCompatibility);
    }
    layout->addWidget(group);
    laNote = new QLabel(tr("One telegram with AR compatibility - this item is available only for the Ardentia meter "
                           "with the appropriate firmware version."),
                        this);
    laNote->setWordWrap(true);
    laNote->setVisible(rbCompatibility != nullptr);
    layout->addWidget(laNote);

    // "All telegrams" is the fallback for unknown codes, and also for a preset of kOneTelegramAr
    // when this type has no such button.
    QRadioButton *preset = rbAll;
    if (presetCode == kOneTelegram)
        preset = rbOne;
    else if (presetCode == kOneTelegramExtended)
        preset = rbOneExtended;
    else if (presetCode == kOneTelegramAr && rbCompatibility)
        preset = rbCompatibility;
    preset->setChecked(true);

    AddOkCancel(this, layout);
}

int TDialogTelegramFW2::Code() const
{
    if (rbOne->isChecked())
        return kOneTelegram;
    if (rbOneExtended->isChecked())
        return kOneTelegramExtended;
    if (rbCompatibility && rbCompatibility->isChecked())
        return kOneTelegramAr;
    return kAllTelegrams;
}

QString TDialogTelegramFW2::Validate() const
{
    // The item appears for type 2 whatever the variant, so the variant is checked here: variant 1
    // can select it but gets the message.
    if (Code() == kOneTelegramAr && m_variant != 2 && m_variant != 3)
        return tr("Command is not supported for this firmware version.");
    return {};
}

void TDialogTelegramFW2::accept()
{
    const QString error = Validate();
    if (!error.isEmpty()) {
        QMessageBox::critical(this, windowTitle(), error);
        // The button exists here, because Validate() fails only when Code() found it checked.
        rbCompatibility->setFocus();
        return;
    }
    QDialog::accept();
}
