#pragma once

// The window's answers to the standard set-commands' value dialogs: each
// question of a command flow becomes the command's modal dialog on the GUI
// thread. Called from the operation thread, a call blocks it until the user
// has answered; a cancelled dialog answers nothing.

#include "commands/un_command_flows.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class TGuiCommandDialogs : public QObject, public TCommandDialogs {
    Q_OBJECT
public:
    // parent: the window the dialogs belong to. Create it on the GUI thread.
    explicit TGuiCommandDialogs(QWidget *parent);

    std::optional<int> AskPrimaryAddress(const TMeter &meter, int preset) override;
    std::optional<uint32_t> AskInteger(const QString &caption, const QString &label, TIntegerBase base,
                                       uint32_t preset) override;
    std::optional<TDateTimeAnswer> AskDateTime(const TMeter &meter, const QDateTime &preset,
                                               bool withPassword) override;
    std::optional<int> AskAveragingDuration(const TMeter &meter, int preset, int maximum, bool dayAsZero) override;
    std::optional<QDate> AskDate(const QString &caption, const QDate &preset) override;
    std::optional<bool> AskBusCredit(bool preset) override;
    std::optional<bool> AskCollisionDetection(bool preset) override;
    std::optional<uint32_t> AskNewPassword() override;
    std::optional<int> AskBatteryType(int preset) override;
    std::optional<TSimulatedTemperaturesAnswer> AskSimulatedTemperatures(
        const TSimulatedTemperaturesAnswer &preset) override;
    std::optional<TFlowThresholdAnswer> AskFlowThreshold(double rawThreshold, int decimals) override;
    std::optional<int> AskReadoutTelegrams(const TMeter &meter, int presetCode) override;

private:
    template <typename F>
    auto OnGuiThread(F f) -> decltype(f());

    QPointer<QWidget> m_parent;
};
