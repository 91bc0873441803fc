/*
 * Gives both dialog interfaces a default answer for their questions, so that a derived class
 * overrides only those it can answer. An empty optional, or false from the two Edit methods,
 * stands for a cancelled dialog. The classes hold no state and ignore their arguments.
 */
#pragma once

// Dialogs of the command flows answered only in part (by the command-line
// tool from a file, by a test or a benchmark): every question not
// overridden is cancelled, as a user would close it.

#include "commands/un_command_flows.h"

class TUnansweredCommandDialogs : public TCommandDialogs {
public:
    std::optional<int> AskPrimaryAddress(const TMeter &, int) override { return {}; }
    std::optional<uint32_t> AskInteger(const QString &, const QString &, TIntegerBase, uint32_t) override { return {}; }
    std::optional<TDateTimeAnswer> AskDateTime(const TMeter &, const QDateTime &, bool) override { return {}; }
    std::optional<int> AskAveragingDuration(const TMeter &, int, int, bool) override { return {}; }
    std::optional<QDate> AskDate(const QString &, const QDate &) override { return {}; }
    // The empty braces make an optional without a value, which differs from one holding false: the
    // first is a cancel, the second would be the answer "off". The same holds for
    // AskCollisionDetection.
    std::optional<bool> AskBusCredit(bool) override { return {}; }
    std::optional<bool> AskCollisionDetection(bool) override { return {}; }
    std::optional<uint32_t> AskNewPassword() override { return {}; }
    std::optional<int> AskBatteryType(int) override { return {}; }
    std::optional<TSimulatedTemperaturesAnswer> AskSimulatedTemperatures(const TSimulatedTemperaturesAnswer &) override
    {
        return {};
    }
    std::optional<TFlowThresholdAnswer> AskFlowThreshold(double, int) override { return {}; }
    std::optional<int> AskReadoutTelegrams(const TMeter &, int) override { return {}; }
};

class TUnansweredModuleDialogs : public TModuleDialogs {
public:
    std::optional<uint32_t> AskPassword(const TMeter &) override { return {}; }
    // The configuration is passed by reference for editing; it is left untouched here, and false
    // reports that there is nothing to take over.
    bool EditModuleConfig(const TMeter &, TTavikLumeConfig &) override { return false; }
    bool EditTavikConfig(const TMeter &, TTavikConfiguration &, uint8_t &) override { return false; }
    std::optional<int> ChooseTelegramSelection(const TMeter &, int) override { return {}; }
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &) override { return {}; }
};
