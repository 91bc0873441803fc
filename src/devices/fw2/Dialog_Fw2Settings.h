#pragma once

// The small dialogs of the second-generation settings: "Set cooling meter
// params" (the inlet temperature limit and the temperature difference limit,
// entered as a positive number and written negative) and "Set correction
// factor" (the factor for water-antifreeze mixtures).

#include "devices/fw2/un_fw2.h"

#include <QDialog>

class QDoubleSpinBox;
class QLabel;

class TDialogCooling : public QDialog {
    Q_OBJECT
public:
    TDialogCooling(const TFw2Cooling &current, QWidget *parent = nullptr);
    // The limits to write: the difference entered, negated.
    TFw2Cooling Cooling() const;

    QDoubleSpinBox *seInlet;
    QDoubleSpinBox *seDifference;
    QLabel *laNote;
};

class TDialogCorrectionFactor : public QDialog {
    Q_OBJECT
public:
    TDialogCorrectionFactor(double current, QWidget *parent = nullptr);
    double Factor() const;

    QDoubleSpinBox *seFactor;
    QLabel *laNote;
};
