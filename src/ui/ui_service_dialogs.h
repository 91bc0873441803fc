#pragma once

// The window's answers to a service-device command (Tavik-C0, Sorrel): the
// configuration dialogs, modal on the GUI thread. Called from the operation
// thread, a call blocks it until the user has answered.

#include "devices/service/un_service_command.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class TGuiServiceDialogs : public QObject, public TServiceDialogs {
    Q_OBJECT
public:
    // parent: the window the dialogs belong to; create it on the GUI thread.
    explicit TGuiServiceDialogs(QWidget *parent) : m_parent(parent) {}

    bool EditTavikC0Config(const TMeter &meter, TConfigTavikC0 &config) override;
    bool EditSorrelConfig(const TMeter &meter, TSorrelConfig &config) override;

private:
    QPointer<QWidget> m_parent;
};
