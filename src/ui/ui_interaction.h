#pragma once

// The window's side of the interaction interface: every question an
// operation asks in the middle of its work becomes a real modal dialog on the
// GUI thread. Called from the operation thread, a call blocks that thread
// until the user has answered; called on the GUI thread (the port choice at
// start-up), it shows the dialog directly.

#include "operations/un_interaction.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class TGuiInteraction : public QObject, public TInteraction {
    Q_OBJECT
public:
    explicit TGuiInteraction(QObject *parent = nullptr);

    // The window the dialogs belong to (none: they stand alone, as at start-up).
    void SetDialogParent(QWidget *parent) { m_parent = parent; }
    QWidget *DialogParent() const { return m_parent; }

    // Shows the port list with caption and the port preselected; returns the
    // port the user confirmed. The start-up sets it to the port dialog.
    using TPortChooser = std::function<std::optional<TPortAddress>(QWidget *parent, const QString &caption,
                                                                   const TPortAddress &preselected)>;
    void SetPortChooser(TPortChooser chooser) { m_portChooser = std::move(chooser); }

    void ShowError(const QString &text) override;
    void ShowInformation(const QString &text) override;
    void ShowWarning(const QString &text) override;
    TAskAnswer Ask(TAskKind kind, const QString &title, const QString &text, TAskButtons buttons) override;
    std::optional<int> ChoosePort(const QString &caption, int preselected) override;
    std::optional<TPortAddress> ChoosePortAddress(const QString &caption, const TPortAddress &preselected) override;

private:
    // Runs f on the GUI thread and returns its result, blocking the caller
    // when it is another thread.
    template <typename F>
    auto OnGuiThread(F f) -> decltype(f());

    QPointer<QWidget> m_parent;
    TPortChooser m_portChooser;
};
