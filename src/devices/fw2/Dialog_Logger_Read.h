#pragma once

// The dialogs of the data logger commands: the read selection ("Read data
// logger values": how many records of the hourly or the daily logger, and
// the switch to 19200 baud) and the logger setup of a meter with logger
// blocks ("Data Logger Setup": package, error tracking, interval and the kind
// of values) or with memory records (interval and kind of values).

#include "devices/fw2/un_fw2_history_flows.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TDialogLoggerSel : public QDialog {
    Q_OBJECT
public:
    TDialogLoggerSel(const TLoggerOffer &offer, const TLoggerSelCounts &counts, QWidget *parent = nullptr);
    // After exec: the choice (nothing after Cancel) and the counts to remember.
    std::optional<TLoggerChoice> Choice() const { return m_choice; }
    TLoggerSelCounts Counts() const;

    QSpinBox *HourlyCount() const { return m_seHourly; }
    QSpinBox *DailyCount() const { return m_seDaily; }
    QPushButton *HourlyRead() const { return m_buHourly; }
    QPushButton *DailyRead() const { return m_buDaily; }
    QGroupBox *HourlyGroup() const { return m_gbHourly; }
    QGroupBox *DailyGroup() const { return m_gbDaily; }
    QCheckBox *BaudSwitch() const { return m_cbBaud; }

private:
    void read(TLoggerKind kind);
    TLoggerOffer m_offer;
    QGroupBox *m_gbHourly, *m_gbDaily;
    QSpinBox *m_seHourly, *m_seDaily;
    QPushButton *m_buHourly, *m_buDaily;
    QCheckBox *m_cbBaud;
    std::optional<TLoggerChoice> m_choice;
};

// The setup of either kind of meter; block mode shows both loggers' groups
// with an OK button each, memory mode the interval and kind of values.
class TDialogLoggerConfig : public QDialog {
    Q_OBJECT
public:
    TDialogLoggerConfig(const TLoggerSettings &current, const TLoggerParams &params, QWidget *parent = nullptr);
    std::optional<TLoggerSettings> Result() const { return m_result; }
    // Validation of the entry: the message, empty when the values are fine.
    QString Validate() const;

    QSpinBox *Interval() const { return m_seInterval; }
    QRadioButton *Averaged() const { return m_rbAveraged; }
    QCheckBox *HourlyErrorTracking() const { return m_cbHourlyTrack; }
    QCheckBox *DailyErrorTracking() const { return m_cbDailyTrack; }
    QPushButton *HourlyOk() const { return m_buHourlyOk; }
    QPushButton *DailyOk() const { return m_buDailyOk; }
    QPushButton *Ok() const { return m_buOk; }

private:
    void accept(uint8_t kind);
    TLoggerSettings m_current;
    TLoggerParams m_params;
    QSpinBox *m_seInterval;
    QRadioButton *m_rbInstant, *m_rbAveraged;
    QCheckBox *m_cbHourlyTrack = nullptr, *m_cbDailyTrack = nullptr;
    QPushButton *m_buHourlyOk = nullptr, *m_buDailyOk = nullptr, *m_buOk = nullptr;
    std::optional<TLoggerSettings> m_result;
};
