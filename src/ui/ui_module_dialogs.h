#pragma once

// The window's answers to a pulse-module command: the password, the
// configuration dialogs of the module types and the telegram selection, as
// modal dialogs on the GUI thread. Called from the operation thread, a call
// blocks it until the user has answered.

#include "devices/modules/un_module_command.h"
#include "devices/service/un_nimbra_command.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class TRegCurrentUser;

class TGuiModuleDialogs : public QObject, public TModuleDialogs, public TNimbraDialogs {
    Q_OBJECT
public:
    // parent: the window the dialogs belong to (not the owner); create it on
    // the GUI thread.
    TGuiModuleDialogs(QWidget *parent, TRegCurrentUser &store);

    std::optional<uint32_t> AskPassword(const TMeter &meter) override;
    bool EditModuleConfig(const TMeter &meter, TTavikLumeConfig &config) override;
    bool EditTavikConfig(const TMeter &meter, TTavikConfiguration &config, uint8_t &medium) override;
    std::optional<int> ChooseTelegramSelection(const TMeter &meter, int preset) override;
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &meter) override;
    bool EditNimbraConfig(const TMeter &meter, TNimbraConfig &config) override;

private:
    template <typename F>
    auto OnGuiThread(F f) -> decltype(f());

    QPointer<QWidget> m_parent;
    TRegCurrentUser &m_store;
};
