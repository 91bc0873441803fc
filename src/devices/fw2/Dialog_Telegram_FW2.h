#pragma once

// "Select readout telegrams" of a second-generation meter: which telegrams
// the meter answers REQ_UD2 with. The fourth item (AR compatibility) exists
// for type 2 only and only firmware variants 2 and 3 take it.

#include <QDialog>

class QButtonGroup;
class QLabel;
class QRadioButton;

class TDialogTelegramFW2 : public QDialog {
    Q_OBJECT
public:
    // presetCode: the telegram code in force (0 one telegram, 1 one telegram
    // extended, 3 AR compatibility, anything else all telegrams).
    TDialogTelegramFW2(int meterType, int fw2Variant, int presetCode, QWidget *parent = nullptr);
    // The telegram code of the chosen item.
    int Code() const;
    // Empty when the choice may be sent, else the message.
    QString Validate() const;
    void accept() override;

    QRadioButton *rbAll;
    QRadioButton *rbOne;
    QRadioButton *rbOneExtended;
    QRadioButton *rbCompatibility;  // null for types other than 2
    QLabel *laNote;

private:
    int m_variant;
};
