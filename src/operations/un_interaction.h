#pragma once

// The one way an operation reaches the user in the middle of its work: error
// and information boxes, Yes/No confirmations, the choice of a port, and
// (as the commands arrive) value dialogs and password entries.
//
// The window implements it with real dialogs (its calls block the operation
// thread until the GUI thread has the answer), the command-line tool from its
// arguments, the tests with scripted answers. So every operation and command
// flow runs without a window.

#include "transport/un_cmm_factory.h"

#include <QString>

#include <optional>

// What kind of box a question is asked in (icon and title of a dialog).
enum class TAskKind { Confirmation, Warning, Error };
// The buttons offered with a question.
enum class TAskButtons { YesNo, YesCancel, OkCancel };
// The button the user pressed.
enum class TAskAnswer { Yes, No, Ok, Cancel };

class TInteraction {
public:
    virtual ~TInteraction() = default;

    // An error box with the message of a failure.
    virtual void ShowError(const QString &text) = 0;
    // An information box (for example "read the meter again").
    virtual void ShowInformation(const QString &text) = 0;
    // A warning box: something the user must know that is neither a failure
    // nor a success (a change written that nothing could confirm).
    virtual void ShowWarning(const QString &text) { ShowInformation(text); }
    // A question; title empty means the kind's usual title.
    virtual TAskAnswer Ask(TAskKind kind, const QString &title, const QString &text, TAskButtons buttons) = 0;
    // The port list with caption and port preselected; the COM number the
    // user confirmed, or nothing when the list was dismissed.
    virtual std::optional<int> ChoosePort(const QString &caption, int preselected) = 0;
    // The same where the user may also give a port that is no COM number (a
    // device path, tcp://host:port); by default only COM numbers are offered.
    virtual std::optional<TPortAddress> ChoosePortAddress(const QString &caption, const TPortAddress &preselected)
    {
        const std::optional<int> n =
            ChoosePort(caption, preselected.Kind == TPortKind::ComNumber ? preselected.Number : 0);
        if (!n)
            return std::nullopt;
        return TPortAddress{TPortKind::ComNumber, *n, {}};
    }
};
