/*
 * Turns messages and questions into modal message boxes, and port choices into a call of the
 * installed chooser. Every dialog goes through OnGuiThread, which hands a lambda to the thread
 * this object lives in and passes its result back, so the object has to live on the GUI thread.
 * ChoosePort is a narrowed form of ChoosePortAddress.
 */
#include "ui/ui_interaction.h"

#include "ui/ui_blocking_call.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

TGuiInteraction::TGuiInteraction(QObject *parent) : QObject(parent) {}

// Defined here and not in the header, so it can be used only from this source file.
template <typename F>
auto TGuiInteraction::OnGuiThread(F f) -> decltype(f())
{
    return CallInThreadOf(this, std::move(f));
}

namespace {

QString AppTitle()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QApplication::applicationName() : name;
}

}  // namespace

void TGuiInteraction::ShowError(const QString &text)
{
    OnGuiThread([this, text] { QMessageBox::critical(m_parent, AppTitle(), text); });
}

void TGuiInteraction::ShowInformation(const QString &text)
{
    OnGuiThread([this, text] { QMessageBox::information(m_parent, AppTitle(), text); });
}

void TGuiInteraction::ShowWarning(const QString &text)
{
    OnGuiThread([this, text] { QMessageBox::warning(m_parent, AppTitle(), text); });
}

TAskAnswer TGuiInteraction::Ask(TAskKind kind, const QString &title, const QString &text, TAskButtons buttons)
{
    // The box is built, run and destroyed inside the lambda, because widgets may be used only on
    // the GUI thread.
    return OnGuiThread([=, this] {
        QMessageBox::StandardButtons offered;
        QMessageBox::StandardButton preferred = QMessageBox::NoButton;
        switch (buttons) {
        case TAskButtons::YesNo:
            offered = QMessageBox::Yes | QMessageBox::No;
            preferred = QMessageBox::Yes;
            break;
        case TAskButtons::YesCancel:
            offered = QMessageBox::Yes | QMessageBox::Cancel;
            preferred = QMessageBox::Yes;
            break;
        case TAskButtons::OkCancel:
            offered = QMessageBox::Ok | QMessageBox::Cancel;
            preferred = QMessageBox::Ok;
            break;
        }
        QMessageBox::Icon icon = QMessageBox::Question;
        QString caption = title;
        // A title from the caller wins; only an empty one is replaced by a caption that fits the
        // kind.
        if (kind == TAskKind::Warning) {
            icon = QMessageBox::Warning;
            if (caption.isEmpty())
                caption = tr("Warning");
        } else if (kind == TAskKind::Error) {
            icon = QMessageBox::Critical;
            if (caption.isEmpty())
                caption = tr("Error");
        } else if (caption.isEmpty()) {
            caption = tr("Confirmation");
        }
        QMessageBox box(icon, caption, text, offered, m_parent);
        box.setDefaultButton(preferred);
        // Escape or the close button counts as No in a Yes/No box and as Cancel in the others.
        switch (box.exec()) {
        case QMessageBox::Yes:
            return TAskAnswer::Yes;
        case QMessageBox::No:
            return TAskAnswer::No;
        case QMessageBox::Ok:
            return TAskAnswer::Ok;
        default:
            return TAskAnswer::Cancel;
        }
    });
}

std::optional<int> TGuiInteraction::ChoosePort(const QString &caption, int preselected)
{
    // A preselected 3 travels as {ComNumber, 3, {}}. An address of another kind has no number to
    // return, so it ends like a cancelled choice.
    const std::optional<TPortAddress> port =
        ChoosePortAddress(caption, TPortAddress{TPortKind::ComNumber, preselected, {}});
    if (!port || port->Kind != TPortKind::ComNumber)
        return std::nullopt;
    return port->Number;
}

std::optional<TPortAddress> TGuiInteraction::ChoosePortAddress(const QString &caption, const TPortAddress &preselected)
{
    return OnGuiThread([=, this]() -> std::optional<TPortAddress> {
        // Until SetPortChooser has been called, the answer is empty and no dialog opens.
        if (!m_portChooser)
            return std::nullopt;
        return m_portChooser(m_parent, caption, preselected);
    });
}
