/*
 * Turns logger entries and daily consumption values into the cells, captions, sort keys and export
 * values of the history grids. LoggerColumns is the root: from the meter type, variant, units and
 * hourly package it picks caption, field and format of the value columns, and LoggerFieldUnit
 * reads units back out of those captions. TLoggerModel keeps that column list and resolves a cell
 * through it, from column to field to entry value to text. SetLayout must come before the rows,
 * since it empties them. TDailyConsumptionModel needs no layout and counts its dates back from the
 * newest one.
 */
#include "devices/fw2/un_fw2_history_model.h"

#include "devices/fw2/un_fw2_logger.h"
#include "meters/Unit_GridExport.h"
#include "meters/Unit_Meter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_fw2_history_model {
    Q_DECLARE_TR_FUNCTIONS(un_fw2_history_model)
};

using F = TLoggerField;
using Fmt = TLoggerFormat;

// Shorthand for a visible column outside the error track (Track 0). F3 is the default, so most
// calls leave the format out.
TLoggerColumn Col(const QString &caption, F field, Fmt format = Fmt::F3) { return {caption, field, format, false, 0}; }

// The leading space and the brackets are what LoggerFieldUnit searches for when it takes the unit
// out of a caption again, so the two must change together.
QString Unit(const QString &u) { return QStringLiteral(" [") + u + QLatin1Char(']'); }

// Chooses the column set of the hourly and daily loggers and the pair count in LoggerTrackPairs.
// Variant 7 gets the heat layout whatever its meter type is.
bool HeatLayout(const TMeter &m) { return m.MeterType == 2 || m.Fw2Variant == 7; }

// Separators come from the default locale: in an English one 1234.5 gives 1,234.500 as F3 and
// 1,234.5 as F1.
QString FormatNumber(double v, Fmt format)
{
    const QLocale locale;
    switch (format) {
    case Fmt::F3:
        return locale.toString(v, 'f', 3);
    case Fmt::F1:
        return locale.toString(v, 'f', 1);
    case Fmt::I:
        // The cast cuts the fraction off and does not round: 7.9 shows as 7.
        return locale.toString(qlonglong(v));
    case Fmt::X:
        // Goes through a signed 64-bit integer, because converting a negative double straight to
        // unsigned is undefined. The text has at least four hex digits: 18 gives 0x0012.
        return QString::asprintf("0x%.4x", unsigned(qlonglong(v)));
    case Fmt::Plain:
        return locale.toString(v, 'g', 15);
    // CellText sends dates to DateTimeText instead, so this case just ends in the empty text
    // below.
    case Fmt::DT:
        break;
    }
    return QString();
}

QString DateTimeText(TDateTime t)
{
    // Serial 0 stands for "no date"; without this test the cell would show the day the serial
    // count starts from.
    return t == 0 ? QString() : QLocale().toString(SerialToDateTime(t), QLocale::ShortFormat);
}

}  // namespace

// Builds the whole column list and takes the unit from the caption, so the answer cannot differ
// from the grid's header. The first column with this field and a closing bracket decides.
QString LoggerFieldUnit(const TMeter &meter, int n, TLoggerField field)
{
    for (const TLoggerColumn &c : LoggerColumns(meter, n)) {
        if (c.Field != field || !c.Caption.endsWith(QLatin1Char(']')))
            continue;
        // For "Energy [kWh]" the search finds 6 and the size is 12, so mid(8, 3) gives "kWh".
        // Searching from the end skips brackets that a translated caption may hold earlier.
        const qsizetype open = c.Caption.lastIndexOf(QLatin1String(" ["));
        const QString unit = open < 0 ? QString() : c.Caption.mid(open + 2, c.Caption.size() - open - 3);
        // "-" marks a column without a unit.
        return unit == QLatin1String("-") ? QString() : unit;
    }
    return {};
}

// The data logger (n 0) has one set of 14 columns and returns early. The other loggers have 36
// slots: 0 to 17 for values by layout, 18 to 35 for nine error-track pairs. Slots a layout leaves
// unused stay in the list, so that the pairs keep their places.
QVector<TLoggerColumn> LoggerColumns(const TMeter &m, int n)
{
    const QString u = m.IndexUnit, u1 = m.Counter1Unit, u2 = m.Counter2Unit;
    QVector<TLoggerColumn> c;
    if (n == 0) {
        c = {Col(un_fw2_history_model::tr("Energy") + Unit(u), F::Energy),
             Col(un_fw2_history_model::tr("Volume") + Unit(QStringLiteral("m3")), F::Volume),
             Col(un_fw2_history_model::tr("E Tarrif") + Unit(u), F::EnergyTariff),
             Col(un_fw2_history_model::tr("E Cooling") + Unit(u), F::EnergyCooling),
             Col(un_fw2_history_model::tr("Counter 1") + Unit(u1), F::Counter1),
             Col(un_fw2_history_model::tr("Counter 2") + Unit(u2), F::Counter2),
             Col(un_fw2_history_model::tr("T1") + Unit(QStringLiteral("C")), F::T1, Fmt::F1),
             Col(un_fw2_history_model::tr("T2") + Unit(QStringLiteral("C")), F::T2, Fmt::F1),
             Col(un_fw2_history_model::tr("Td") + Unit(QStringLiteral("K")), F::Td),
             Col(un_fw2_history_model::tr("Flow") + Unit(QStringLiteral("m3/h")), F::Flow),
             Col(un_fw2_history_model::tr("Power") + Unit(QStringLiteral("kW")), F::Power),
             Col(un_fw2_history_model::tr("Error Mask"), F::ErrorMask, Fmt::X),
             Col(un_fw2_history_model::tr("Failure Time") + Unit(QStringLiteral("h")), F::FailureTime, Fmt::I),
             Col(un_fw2_history_model::tr("Power Failure Time") + Unit(QStringLiteral("h")), F::PowerFailureTime, Fmt::I)};
        return c;
    }

    // The designed state: 00 to 10 F3, 11 to 17 plain reals, 18 to 35 shown.
    c.resize(36);
    // These slots have no field yet, so they show nothing unless a layout below replaces them.
    for (int i = 11; i <= 17; ++i)
        c[i].Format = Fmt::Plain;
    c[0] = Col(un_fw2_history_model::tr("Energy") + Unit(u), F::Energy);
    c[1] = Col(un_fw2_history_model::tr("Volume") + Unit(QStringLiteral("m3")), F::Volume);
    const QString h = QStringLiteral("h");
    // Heat layout: the same for the hourly and the daily logger but for the error mask's caption,
    // and independent of the package.
    if (HeatLayout(m)) {
        c[2] = Col(un_fw2_history_model::tr("E Tarrif") + Unit(u), F::EnergyTariff);
        c[3] = Col(un_fw2_history_model::tr("E Cooling") + Unit(u), F::EnergyCooling);
        c[4] = Col(un_fw2_history_model::tr("Counter 1") + Unit(u1), F::Counter1);
        c[5] = Col(un_fw2_history_model::tr("Counter 2") + Unit(u2), F::Counter2);
        c[6] = Col(un_fw2_history_model::tr("Flow") + Unit(QStringLiteral("m3/h")), F::Flow);
        c[7] = Col(un_fw2_history_model::tr("Power") + Unit(QStringLiteral("kW")), F::Power);
        c[8] = Col(un_fw2_history_model::tr("T1") + Unit(QStringLiteral("C")), F::T1, Fmt::F1);
        c[9] = Col(un_fw2_history_model::tr("T2") + Unit(QStringLiteral("C")), F::T2, Fmt::F1);
        c[10] = Col(un_fw2_history_model::tr("Td") + Unit(QStringLiteral("K")), F::Td, Fmt::F3);
        c[11] = Col(un_fw2_history_model::tr("Failure Time") + Unit(h), F::FailureTime, Fmt::I);
        c[12] = Col(un_fw2_history_model::tr("Power Failure Time") + Unit(h), F::PowerFailureTime, Fmt::I);
        // The "[-]" of the daily logger's caption is turned into an empty unit by LoggerFieldUnit,
        // so the mask has no unit in either logger.
        c[13] = Col(n == 2 ? un_fw2_history_model::tr("Error Mask") + Unit(QStringLiteral("-")) : un_fw2_history_model::tr("Error Mask"), F::ErrorMask, Fmt::X);
        for (int i = 14; i <= 17; ++i)
            c[i].Hidden = true;
    } else {
        // The hourly logger's package also decides the daily logger's columns. LoggerParams must
        // therefore hold the meter's value before a layout is built.
        const uint8_t package = m.LoggerParams.HourlyPackage;
        c[2] = Col(un_fw2_history_model::tr("Mass") + Unit(QStringLiteral("t")), F::Mass);
        c[3] = Col(un_fw2_history_model::tr("Flow") + Unit(QStringLiteral("m3/h")), F::Flow);
        c[4] = Col(un_fw2_history_model::tr("Mass Flow") + Unit(QStringLiteral("t/h")), F::MassFlow);
        c[5] = Col(un_fw2_history_model::tr("Power") + Unit(QStringLiteral("kW")), F::Power);
        c[6] = Col(un_fw2_history_model::tr("T1") + Unit(QStringLiteral("C")), F::T1, Fmt::F1);
        c[7] = Col(un_fw2_history_model::tr("T2") + Unit(QStringLiteral("C")), F::T2, Fmt::F1);
        // Package 1 has a Td column, which moves the times and the error mask up by one slot: the
        // mask is at 12 here and at 11 in the packages above.
        if (package == 1) {
            c[8] = Col(un_fw2_history_model::tr("Td") + Unit(QStringLiteral("K")), F::Td, Fmt::F3);
            c[9] = Col(un_fw2_history_model::tr("Failure Time") + Unit(h), F::FailureTime, Fmt::I);
            c[10] = Col(un_fw2_history_model::tr("Power Failure Time") + Unit(h), F::PowerFailureTime, Fmt::I);
            c[11] = Col(un_fw2_history_model::tr("Idle Time") + Unit(h), F::IdleTime, Fmt::I);
            c[12] = Col(un_fw2_history_model::tr("Error Mask"), F::ErrorMask, Fmt::X);
            for (int i = 13; i <= 17; ++i)
                c[i].Hidden = true;
        } else if (package >= 2) {
            c[8] = Col(un_fw2_history_model::tr("Failure Time") + Unit(h), F::FailureTime, Fmt::I);
            c[9] = Col(un_fw2_history_model::tr("Power Failure Time") + Unit(h), F::PowerFailureTime, Fmt::I);
            c[10] = Col(un_fw2_history_model::tr("Idle Time") + Unit(h), F::IdleTime, Fmt::I);
            c[11] = Col(un_fw2_history_model::tr("Error Mask"), F::ErrorMask, Fmt::X);
            // Aux1 to Aux5 carry different quantities by package: Aux1 is a control volume in
            // package 2 but a circuit flow from 3 on. These captions and units are what tells them
            // apart.
            if (package == 2) {
                c[12] = Col(un_fw2_history_model::tr("Volume Control") + Unit(QStringLiteral("m3")), F::Aux1);
                c[13] = Col(un_fw2_history_model::tr("Mass Control") + Unit(QStringLiteral("t")), F::Aux2);
                c[14] = Col(un_fw2_history_model::tr("Volume Flow Control") + Unit(QStringLiteral("m3/h")), F::Aux3);
                c[15] = Col(un_fw2_history_model::tr("Mass Flow Control") + Unit(QStringLiteral("t/h")), F::Aux4);
                c[16] = Col(un_fw2_history_model::tr("Mass Flow Difference") + Unit(QStringLiteral("t/h")), F::Aux5);
            } else {
                c[12] = Col(un_fw2_history_model::tr("Volume Flow Circuit In") + Unit(QStringLiteral("m3/h")), F::Aux1);
                c[13] = Col(un_fw2_history_model::tr("Volume Flow Circuit Out") + Unit(QStringLiteral("m3/h")), F::Aux2);
                c[14] = Col(un_fw2_history_model::tr("Volume Circuit In") + Unit(QStringLiteral("m3")), F::Aux3);
                c[15] = Col(un_fw2_history_model::tr("Volume Circuit Out") + Unit(QStringLiteral("m3")), F::Aux4);
                c[16] = Col(un_fw2_history_model::tr("Volume Circuit Difference Limit") + Unit(QStringLiteral("m3")), F::Aux5);
            }
            c[17].Hidden = true;
        } else {
            // Package 0: 08 to 16 keep their designed state and show nothing.
            c[17].Hidden = true;
        }
    }
    c[18] = TLoggerColumn{QStringLiteral("01 ") + un_fw2_history_model::tr("Error Track DT"), F::TrackTime, Fmt::DT, false, 1};
    c[19] = TLoggerColumn{QStringLiteral("01 ") + un_fw2_history_model::tr("Error Mask"), F::TrackCode, Fmt::X, false, 1};
    for (int j = 2; j <= 9; ++j) {
        const QString number = QStringLiteral("%1 ").arg(j, 2, 10, QLatin1Char('0'));
        // Pair j takes slots 16 + 2j and 17 + 2j: 20 and 21 for pair 2, 34 and 35 for pair 9, the
        // end of the 36 slots.
        c[16 + 2 * j] = TLoggerColumn{number + un_fw2_history_model::tr("DT"), F::TrackTime, Fmt::DT, false, j};
        c[17 + 2 * j] = TLoggerColumn{number + un_fw2_history_model::tr("Error Mask"), F::TrackCode, Fmt::X, false, j};
    }
    return c;
}

// With 8 pairs the columns of pair 9 still exist, but TLoggerModel::Value leaves their cells
// empty. The data logger has no track columns, so its 9 has no effect.
int LoggerTrackPairs(const TMeter &meter, int n) { return n != 0 && HeatLayout(meter) ? 8 : 9; }

// ---------------------------------------------------------------------------

TDailyConsumptionModel::TDailyConsumptionModel(QObject *parent) : QAbstractTableModel(parent) {}

// Values, date and unit change inside one model reset, so a view cannot see new values with the
// old unit. The newest date is converted once here, and data() counts back from it.
void TDailyConsumptionModel::SetConsumption(const TDailyConsumption &consumption, const QString &unit)
{
    beginResetModel();
    m_consumption = consumption;
    m_newest = SerialToDate(consumption.NewestDate);
    m_unit = unit;
    endResetModel();
}

void TDailyConsumptionModel::Clear() { SetConsumption({}, QString()); }

int TDailyConsumptionModel::rowCount(const QModelIndex &parent) const
{
    // A flat table has no child rows; Qt expects 0 for a valid parent.
    return parent.isValid() ? 0 : int(m_consumption.Values.size());
}

int TDailyConsumptionModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TDailyConsumptionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int i = index.row();
    const double value = m_consumption.Values.at(i);
    // One row is one day: with 10 March as the newest date, row 2 is 8 March. Values must hold an
    // entry for every day, as a gap would shift all older dates.
    const QDate date = m_newest.addDays(-i);
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        // Counted from 1, as the loggers' rows are.
        case Number: return QString::number(i + 1);
        case Date: return QLocale().toString(date, QLocale::ShortFormat);
        case Value: return QLocale().toString(value, 'f', 3);
        case Unit: return m_unit;
        }
    } else if (role == kHistorySortRole || role == ExportValueRole) {
        switch (index.column()) {
        case Number: return i + 1;
        // Sorting gets the Julian day number, which orders as the date does; the export gets a
        // real date and not a text.
        case Date: return role == ExportValueRole ? QVariant(date) : QVariant(qlonglong(date.toJulianDay()));
        case Value: return value;
        case Unit: return m_unit;
        }
    } else if (role == Qt::TextAlignmentRole) {
        return index.column() == Unit ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant TDailyConsumptionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Number: return QStringLiteral("#");
    case Date: return un_fw2_history_model::tr("Date");
    case Value: return un_fw2_history_model::tr("Value");
    case Unit: return un_fw2_history_model::tr("Unit");
    }
    return {};
}

// ---------------------------------------------------------------------------

TLoggerModel::TLoggerModel(QObject *parent) : QAbstractTableModel(parent) {}

// The rows go in the same reset, because old entries would otherwise be read through the new
// columns. Fill the model afterwards with SetEntries or Append.
void TLoggerModel::SetLayout(const TMeter &meter, int n)
{
    beginResetModel();
    m_columns = LoggerColumns(meter, n);
    m_trackPairs = LoggerTrackPairs(meter, n);
    m_entries.clear();
    endResetModel();
}

void TLoggerModel::SetEntries(const QVector<TFw2LoggerEntry> &entries)
{
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

void TLoggerModel::Append(const TFw2LoggerEntry &entry)
{
    // The size before appending is the index of the new row. Qt requires beginInsertRows before
    // the data changes.
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
}

// A row outside the list is ignored, such as one counted before SetLayout emptied the model.
void TLoggerModel::Update(int row, const TFw2LoggerEntry &entry)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row] = entry;
    // Names the whole row and no roles, so views refresh text, sort and export values alike.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int TLoggerModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

// The two extra columns are the row number and the entry's date. They are not in m_columns, hence
// the "column - 2" in the lookups.
int TLoggerModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2 + int(m_columns.size()); }

// The raw value behind text, sorting and export. An invalid QVariant means an empty cell, which is
// not the same as a measured 0.
QVariant TLoggerModel::Value(const TFw2LoggerEntry &e, const TLoggerColumn &c) const
{
    switch (c.Field) {
    case F::None: return {};
    case F::Energy: return e.Energy;
    case F::Volume: return e.Volume;
    case F::EnergyTariff: return e.EnergyTariff;
    case F::EnergyCooling: return e.EnergyCooling;
    case F::Counter1: return e.Counter1;
    case F::Counter2: return e.Counter2;
    case F::T1: return e.T1;
    case F::T2: return e.T2;
    case F::Td: return e.Td;
    case F::Flow: return e.Flow;
    case F::Power: return e.Power;
    case F::ErrorMask: return int(e.ErrorMask);
    case F::FailureTime: return int(e.FailureTime);
    case F::PowerFailureTime: return int(e.PowerFailureTime);
    case F::IdleTime: return int(e.IdleTime);
    case F::Mass: return e.Mass;
    case F::MassFlow: return e.MassFlow;
    case F::Aux1: return e.Aux1;
    case F::Aux2: return e.Aux2;
    case F::Aux3: return e.Aux3;
    case F::Aux4: return e.Aux4;
    case F::Aux5: return e.Aux5;
    case F::TrackTime:
    case F::TrackCode: {
        // A row has error-track values only when its first pair has a date.
        if (e.ErrorTrack[0].DateTime == 0 || c.Track > m_trackPairs)
            return {};
        // Track counts from 1, the array from 0.
        const auto &pair = e.ErrorTrack[size_t(c.Track - 1)];
        return c.Field == F::TrackTime ? QVariant(pair.DateTime) : QVariant(int(pair.Code));
    }
    }
    return {};
}

// The row must exist and the column be below columnCount(); data() checks its index before calling
// this.
QString TLoggerModel::CellText(int row, int column) const
{
    const TFw2LoggerEntry &e = m_entries.at(row);
    if (column == 0)
        return QString::number(row + 1);
    if (column == 1)
        return DateTimeText(e.DateTime);
    const TLoggerColumn &c = m_columns.at(column - 2);
    const QVariant v = Value(e, c);
    if (!v.isValid())
        return QString();
    return c.Format == Fmt::DT ? DateTimeText(v.toDouble()) : FormatNumber(v.toDouble(), c.Format);
}

QVariant TLoggerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int column = index.column();
    const TFw2LoggerEntry &e = m_entries.at(index.row());
    if (role == Qt::DisplayRole)
        return CellText(index.row(), column);
    if (role == kHistorySortRole || role == ExportValueRole) {
        if (column == 0)
            return index.row() + 1;
        const bool date = column == 1 || m_columns.at(column - 2).Format == Fmt::DT;
        const QVariant v = column == 1 ? QVariant(e.DateTime) : Value(e, m_columns.at(column - 2));
        // A missing date counts as no value here too, as the cell is empty and not dated with
        // serial 0.
        if (!v.isValid() || (date && v.toDouble() == 0))
            return {};
        if (date && role == ExportValueRole)
            return SerialToDateTime(v.toDouble());
        // Error masks export as their text (a code, not a number).
        if (role == ExportValueRole && column >= 2 && m_columns.at(column - 2).Format == Fmt::X)
            return CellText(index.row(), column);
        // What remains is the number itself, so that 9 sorts before 10; dates sort by their
        // serial.
        return v;
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TLoggerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("#");
    if (section == 1)
        return un_fw2_history_model::tr("DT");
    if (section - 2 < m_columns.size())
        return m_columns.at(section - 2).Caption;
    return {};
}
