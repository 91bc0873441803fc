#pragma once

// "Set pulse input params": the two pulse inputs of a second-generation
// meter, each in a group: whether it is visible on the M-Bus with its ID,
// its bus address, and (with "change values") the fabrication number,
// medium, decimals, index and pulse value of the external meter. On a type-5
// meter the system byte fixes the decimals of one input and may keep the
// second input off the bus.
//
// A record from a failed read carries 10 decimals, more than the meter
// takes: the dialog shows it with 3. Without "change values" the fields
// below it are not sent, and the record keeps them as they came.

#include "devices/fw2/un_fw2_pulse.h"

#include <QDialog>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TMeter;

class TDiSetPulIn : public QDialog {
    Q_OBJECT
public:
    TDiSetPulIn(const TMeter &meter, const TPulseInputs &inputs, QWidget *parent = nullptr);

    // The records as the fields give them.
    TPulseInputs Inputs() const;
    // Empty when both records can be written, else the message (and the
    // field that holds the fault in *field).
    QString Validate(QWidget **field = nullptr) const;
    void accept() override;

    // The fields of one input ("Counter 1", "Counter 2").
    struct TCounterFields {
        QGroupBox *gbCounter = nullptr;
        QCheckBox *cbVisible = nullptr;
        QLineEdit *edMeterId = nullptr;
        QSpinBox *seAddress = nullptr;
        QCheckBox *cbChange = nullptr;
        QLineEdit *edFabNo = nullptr;
        QComboBox *cbMedium = nullptr;
        QSpinBox *seDecimals = nullptr;
        QLineEdit *edIndex = nullptr;
        QLabel *laIndexUnit = nullptr;
        QDoubleSpinBox *sePulseValue = nullptr;
        QLabel *laPulseUnit = nullptr;
    };
    std::array<TCounterFields, 2> Counters;

private:
    void BuildCounter(int k);
    void VisibleToggled(int k, bool visible);
    void DecimalsChanged(int k, int decimals);
    void UpdateEnabled(int k);
    void UpdateUnits(int k);
    // The index field's number times 10^decimals; nothing when it is no number.
    std::optional<double> IndexOf(int k) const;

    int m_meterType;
    TPulseInputs m_inputs;
    std::array<QString, 2> m_lastId;      // the last nonzero ID each field held
    std::array<int, 2> m_decimals{};      // the decimals the index field is written with
    std::array<bool, 2> m_decimalsFixed{};
    bool m_secondOnBus = true;
};

// Shows the dialog (on the GUI thread); the records on OK, nothing on Cancel.
std::optional<TPulseInputs> EditPulseInputs(QWidget *parent, const TMeter &meter, const TPulseInputs &inputs);
