#pragma once

// The user of a benchmark's operations: nobody. Errors and questions are
// answered at once, so nothing ever waits for a person.

#include "operations/un_interaction.h"

class TSilentInteraction : public TInteraction {
public:
    void ShowError(const QString &) override {}
    void ShowInformation(const QString &) override {}
    TAskAnswer Ask(TAskKind, const QString &, const QString &, TAskButtons) override { return TAskAnswer::No; }
    std::optional<int> ChoosePort(const QString &, int) override { return std::nullopt; }
};
