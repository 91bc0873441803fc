/*
 * Builds the About box and fills it with the application information, the path of the session log
 * and the contact lines. The constructor creates and arranges the widgets but sets no visible text
 * itself. RetranslateUi does that, at the end of construction and again on a language change, so
 * an open box follows the new language.
 */
#include "ui/Dialog_About.h"

#include "meters/Unit_BrennUtils.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace {

// The contact memo: up to twelve lines, each translatable.
constexpr std::array<const char *, 8> kContactLines{
    QT_TRANSLATE_NOOP("TDialogAbout", "Maintenance tool for meters and pulse modules on a wired M-Bus."),
    "",
    QT_TRANSLATE_NOOP("TDialogAbout", "quillon: this window (quillon --demo starts it on a simulated bus)."),
    QT_TRANSLATE_NOOP("TDialogAbout", "quillon-cli: scan, read and decode from the command line."),
    QT_TRANSLATE_NOOP("TDialogAbout", "quillon-sim: a simulated M-Bus for training and tests."),
    "",
    QT_TRANSLATE_NOOP("TDialogAbout", "Press F1 for the help on scanning, reading and the commands."),
    QT_TRANSLATE_NOOP("TDialogAbout", "Please report problems to your service contact."),
};
// Stops the build when the table outgrows the memo's limit. The size in the array type must equal
// the number of entries: a larger one would leave null pointers, which ContactLines dereferences.
static_assert(kContactLines.size() <= 12);

}  // namespace

TDialogAbout::TDialogAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogAbout"));
    laIcon = new QLabel(this);
    QIcon icon = QApplication::windowIcon();
    // Without an application icon the style's computer icon stands in, so the label is not left
    // blank.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    laIcon->setPixmap(icon.pixmap(48, 48));
    laIcon->setAlignment(Qt::AlignTop);
    laProductName = new QLabel(this);
    QFont big = laProductName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    laProductName->setFont(big);
    laInternalName = new QLabel(this);
    laVersion = new QLabel(this);
    laLegalNotice = new QLabel(this);
    laLegalNotice->setWordWrap(true);
    laLogFile = new QLabel(this);
    laLogFile->setObjectName(QStringLiteral("laLogFile"));
    laLogFile->setWordWrap(true);
    // Selectable text lets the user copy the version or the log path, for example into a problem
    // report.
    for (QLabel *label : {laProductName, laInternalName, laVersion, laLegalNotice, laLogFile})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    meContact = new QPlainTextEdit(this);
    meContact->setReadOnly(true);
    meContact->setMinimumSize(380, 140);

    auto *buttons = new QDialogButtonBox(this);
    buOk = buttons->addButton(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &TDialogAbout::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(laProductName);
    texts->addWidget(laInternalName);
    texts->addWidget(laVersion);
    texts->addWidget(laLegalNotice);
    texts->addWidget(laLogFile);
    auto *top = new QHBoxLayout;
    top->addWidget(laIcon);
    top->addLayout(texts, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(meContact, 1);
    layout->addWidget(buttons);
    // Has to stay last: RetranslateUi writes to the labels, the memo and the button without null
    // checks.
    RetranslateUi();
}

QStringList TDialogAbout::ContactLines()
{
    QStringList lines;
    // An empty entry is a spacer and skips the translator. The context must match the one in the
    // table's QT_TRANSLATE_NOOP marks, or the lookup fails and the English text shows.
    for (const char *line : kContactLines)
        lines << (*line ? QCoreApplication::translate("TDialogAbout", line) : QString());
    return lines;
}

void TDialogAbout::RetranslateUi()
{
    const TApplicationInfo &info = ApplicationInfo();
    setWindowTitle(tr("About"));
    laProductName->setText(info.ProductName);
    laInternalName->setText(info.InternalName);
    laVersion->setText(tr("Version %1").arg(info.FullVersion));
    laLegalNotice->setText(info.LegalNotice);
    // Where the session log goes when the option is on (Options, "General").
    laLogFile->setText(tr("Log file: %1").arg(QDir::toNativeSeparators(SessionLogFilePath())));
    meContact->setPlainText(ContactLines().join(QLatin1Char('\n')));
    buOk->setText(tr("OK"));
}

void TDialogAbout::changeEvent(QEvent *event)
{
    // The event still goes on to QDialog afterwards, whatever its type.
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}
