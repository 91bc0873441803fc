#pragma once

// "Set pulse output": which pulses the output of a second-generation meter
// gives (volume pulses of 125 ms, volume or energy pulses of 65 ms) and the
// value of a pulse. The values are shown as the meter's scale makes them
// (the stored value times the meter's ScaleFactor); each output offers its
// list of values, and a typed value must be one of them.

#include "devices/fw2/un_fw2_pulse.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QRadioButton;
class TMeter;

class TDialogPulseOutputs : public QDialog {
    Q_OBJECT
public:
    TDialogPulseOutputs(const TMeter &meter, QWidget *parent = nullptr);

    // The meter's configuration with the chosen output; unchanged while the
    // fields hold no valid choice.
    TFw2Config Config() const;
    // Empty when the choice can be taken, else the message.
    QString Validate() const;
    void accept() override;
    // The output the radio buttons choose.
    TPulseOutputKind Kind() const;

    QRadioButton *rbFzv125;
    QComboBox *cbFzv125;
    QLabel *laFzv125;
    QRadioButton *rbFzv65;
    QComboBox *cbFzv65;
    QLabel *laFzv65;
    QRadioButton *rbFze65;
    QComboBox *cbFze65;
    QLabel *laFze65;

private:
    // Takes the chosen output into config; the message when it cannot.
    QString Apply(TFw2Config &config) const;
    QComboBox *ValueField() const;

    TFw2Config m_config;
    double m_scaleFactor;
};

// Shows the dialog (on the GUI thread); on OK the meter's Fw2Config takes
// the chosen output and true is returned.
bool EditPulseOutput(QWidget *parent, TMeter &meter);
