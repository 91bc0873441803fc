#pragma once

// The table models of the history grids: "Daily Consumption" (one row a day,
// newest first) and the "Data logger", "Hourly Logger" and "Daily Logger"
// grids, whose columns are titled and formatted per meter (the heat-meter
// layout or the layout of the hourly logger's package) and some hidden. Core
// code, so that tests and quillon-cli see the same cells as the window.

#include "meters/Unit_Fw2Types.h"

#include <QAbstractTableModel>
#include <QDate>

class TMeter;

// How a logger column shows its value.
enum class TLoggerFormat {
    F3,     // "###,###,###,##0.000"
    F1,     // "###,###,###,##0.0"
    I,      // "###,###,###,##0"
    X,      // "0x%.4x"
    DT,     // date and time
    Plain,  // a real number without display format
};

// Which value of an entry a column shows.
enum class TLoggerField : uint8_t {
    None, Energy, Volume, EnergyTariff, EnergyCooling, Counter1, Counter2, T1, T2, Td, Flow, Power, ErrorMask,
    FailureTime, PowerFailureTime, IdleTime, Mass, MassFlow, Aux1, Aux2, Aux3, Aux4, Aux5, TrackTime, TrackCode,
};

struct TLoggerColumn {
    QString Caption;
    TLoggerField Field = TLoggerField::None;
    TLoggerFormat Format = TLoggerFormat::F3;
    bool Hidden = false;  // hidden, and the user cannot show it
    int Track = 0;        // TrackTime/TrackCode: the pair, from 1
};

// The value columns (without "#" and "DT") of logger n (0 data logger, 1
// hourly, 2 daily) for a meter.
QVector<TLoggerColumn> LoggerColumns(const TMeter &meter, int n);
// The unit of a field in logger n of the meter as its column shows it
// ("kWh", "m3/h"); empty when the field has none or no column there.
QString LoggerFieldUnit(const TMeter &meter, int n, TLoggerField field);
// The number of error-track pairs a row of that layout shows (8 or 9).
int LoggerTrackPairs(const TMeter &meter, int n);

// Role giving what a column sorts by (the same role as the "Readings" grid's).
constexpr int kHistorySortRole = Qt::UserRole + 1;

class TDailyConsumptionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Date, Value, Unit, ColumnCount };
    explicit TDailyConsumptionModel(QObject *parent = nullptr);
    void SetConsumption(const TDailyConsumption &consumption, const QString &unit);
    void Clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TDailyConsumption m_consumption;
    QDate m_newest;
    QString m_unit;
};

class TLoggerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TLoggerModel(QObject *parent = nullptr);
    // Sets up the columns of logger n for meter and empties the rows.
    void SetLayout(const TMeter &meter, int n);
    // The rows: all at once, one appended, or one updated (error track).
    void SetEntries(const QVector<TFw2LoggerEntry> &entries);
    void Append(const TFw2LoggerEntry &entry);
    void Update(int row, const TFw2LoggerEntry &entry);
    const QVector<TLoggerColumn> &Columns() const { return m_columns; }
    // Column c of the model: 0 "#", 1 "DT", then the value columns.
    bool IsColumnHidden(int column) const { return column >= 2 && m_columns.at(column - 2).Hidden; }
    // The cell text as the grid shows it.
    QString CellText(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant Value(const TFw2LoggerEntry &e, const TLoggerColumn &c) const;

    QVector<TLoggerColumn> m_columns;
    QVector<TFw2LoggerEntry> m_entries;
    int m_trackPairs = 9;
};
