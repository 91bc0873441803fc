/*
 * Asks for a password of eight hexadecimal digits and hands it back as a 32-bit number. Typing is
 * turned to upper case, the length decides whether OK is enabled, and accept() does the
 * conversion, which alone detects characters that are not hexadecimal. AskModulePasswordDialog()
 * wraps the whole exchange in one modal call.
 */
#include "devices/modules/Dialog_TavikLume_GetPassword.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TDialogTavikLume_GetPassword::TDialogTavikLume_GetPassword(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Password"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Operator mode password required"), this));
    auto *row = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edPassword"));
    m_edit->setMaxLength(8);
    m_edit->setEchoMode(QLineEdit::Password);
    row->addWidget(m_edit);
    row->addWidget(new QLabel(QStringLiteral("hex"), this));
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Upper case as typed; OK only with all eight characters.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &t) {
        // setText() moves the cursor to the end, so its position is restored for typing in the
        // middle. It does not emit textEdited, so this handler does not call itself.
        const int pos = m_edit->cursorPosition();
        m_edit->setText(t.toUpper());
        m_edit->setCursorPosition(pos);
    });
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_ok->setEnabled(t.size() == 8); });
    // The empty field has sent no textChanged yet, so the button is disabled by hand.
    m_ok->setEnabled(false);
}

void TDialogTavikLume_GetPassword::accept()
{
    bool ok = false;
    // Eight hexadecimal digits are exactly 32 bits, so the full range up to FFFFFFFF fits.
    const uint32_t value = m_edit->text().toUInt(&ok, 16);
    if (!ok) {
        // The message shows one asterisk per character instead of the password.
        QMessageBox::critical(this, windowTitle(),
                              tr("'%1' is not a valid hexadecimal value").arg(QString(m_edit->text().size(), QLatin1Char('*'))));
        m_edit->setFocus();
        return;
    }
    m_password = value;
    QDialog::accept();
}

std::optional<uint32_t> AskModulePasswordDialog(QWidget *parent)
{
    TDialogTavikLume_GetPassword dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Password();
}
