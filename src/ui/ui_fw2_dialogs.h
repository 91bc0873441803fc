#pragma once

// The window's answers to the dialogs of the second-generation device
// settings (LCD, cooling, pulse inputs and output, correction factor): each
// becomes its modal dialog on the GUI thread while the operation thread
// waits; a cancelled dialog answers nothing.

#include "commands/un_command_flows.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class TGuiFw2Dialogs : public QObject, public TFw2SettingsDialogs {
    Q_OBJECT
public:
    // parent: the window the dialogs belong to. Create it on the GUI thread.
    explicit TGuiFw2Dialogs(QWidget *parent);

    std::optional<bool> AskLcdOption(bool presetAllItems) override;
    std::optional<QByteArray> EditLcdPositions(const QByteArray &mask12, int meterType) override;
    bool EditDisplayFlags(TMeter &meter) override;
    std::optional<TFw2Cooling> AskCooling(const TMeter &meter, const TFw2Cooling &current) override;
    std::optional<double> AskCorrectionFactor(const TMeter &meter, double current) override;
    std::optional<TPulseInputs> EditPulseInputs(const TMeter &meter, const TPulseInputs &inputs) override;
    bool EditPulseOutput(TMeter &meter) override;
    std::optional<TTariffChoice> AskTariff(const TMeter &meter, const TTariffChoice &start,
                                           bool secondGeneration) override;

private:
    QPointer<QWidget> m_parent;
};
