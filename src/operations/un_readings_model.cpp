/*
 * Holds meter readings as a flat table for Qt views: one row per reading, one column per
 * TReadingColumn value. SetRows, SetValue and Clear change m_rows and send the matching model
 * signals, so attached views stay in step. Views then pull cells back through data, where the role
 * decides between display text, a sortable value, the typed export value and alignment.
 */
#include "operations/un_readings_model.h"

#include "mbus/un_mbustypes.h"
#include "meters/Unit_GridExport.h"

#include <array>

namespace {

// Indexed by column number in headerData, so the order must follow TReadingColumn. The texts are
// only marked for translation here; tr looks them up on each call.
constexpr std::array<const char *, static_cast<size_t>(TReadingColumn::Count)> kColumnTitles = {
    QT_TRANSLATE_NOOP("TReadingsModel", "#"),
    QT_TRANSLATE_NOOP("TReadingsModel", "Name"),
    QT_TRANSLATE_NOOP("TReadingsModel", "Remark"),
    QT_TRANSLATE_NOOP("TReadingsModel", "Value"),
    QT_TRANSLATE_NOOP("TReadingsModel", "Unit"),
    QT_TRANSLATE_NOOP("TReadingsModel", "Value Type"),
    QT_TRANSLATE_NOOP("TReadingsModel", "Tariff"),
    QT_TRANSLATE_NOOP("TReadingsModel", "Storage number"),
    QT_TRANSLATE_NOOP("TReadingsModel", "Device"),
};

// An unset optional becomes an invalid QVariant, which shows as a blank cell and stays distinct
// from a real 0.
template <typename T>
QVariant optionalNumber(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(static_cast<qlonglong>(*value)) : QVariant();
}

bool isIntegerColumn(TReadingColumn column)
{
    return column == TReadingColumn::Number || column == TReadingColumn::Tariff ||
           column == TReadingColumn::StorageNumber || column == TReadingColumn::Device;
}

}  // namespace

TReadingsModel::TReadingsModel(QObject *parent) : QAbstractTableModel(parent) {}

void TReadingsModel::SetRows(QVector<TReadingRow> rows, TKeepRows keep)
{
    // With no rows held there is nothing to keep, so both modes end in a plain reset.
    if (keep == TKeepRows::Clear || m_rows.isEmpty()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // Keeping overwrites from the top and never shortens the table: with 10 rows held and 4 given,
    // rows 4 to 9 stay as they were.
    const int overwritten = static_cast<int>(std::min(rows.size(), m_rows.size()));
    for (int i = 0; i < overwritten; ++i)
        m_rows[i] = std::move(rows[i]);
    if (overwritten > 0)
        emit dataChanged(index(0, 0), index(overwritten - 1, columnCount() - 1));
    if (rows.size() > overwritten) {
        // Reached only when all held rows were overwritten, so appending continues at the right
        // index. Qt wants the inclusive last row: 4 held and 6 given announces rows 4 to 5.
        beginInsertRows({}, overwritten, static_cast<int>(rows.size()) - 1);
        for (qsizetype i = overwritten; i < rows.size(); ++i)
            m_rows.append(std::move(rows[i]));
        endInsertRows();
    }
}

void TReadingsModel::Clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TReadingsModel::SetValue(int row, const QString &value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    SetReadingValue(m_rows[row], value);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int TReadingsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TReadingsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(TReadingColumn::Count);
}

QVariant TReadingsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TReadingRow &row = m_rows.at(index.row());
    const auto column = static_cast<TReadingColumn>(index.column());
    switch (role) {
    case ExportValueRole:
        return column == TReadingColumn::Value ? row.TypedValue : QVariant();
    case Qt::DisplayRole:
    case SortRole:
        switch (column) {
        case TReadingColumn::Number: return optionalNumber(row.Number);
        case TReadingColumn::Name: return row.Name;
        case TReadingColumn::Remark: return row.Remark;
        case TReadingColumn::Value:
            // Text that parses as a number sorts numerically, so 9 comes before 10; other text is
            // returned as it stands.
            if (role == SortRole) {
                double number = 0;
                if (TextToFloat(row.Value, number))
                    return number;
            }
            return row.Value;
        case TReadingColumn::Unit: return row.Unit;
        case TReadingColumn::ValueType: return row.ValueType;
        case TReadingColumn::Tariff: return optionalNumber(row.Tariff);
        case TReadingColumn::StorageNumber: return optionalNumber(row.StorageNumber);
        case TReadingColumn::Device: return optionalNumber(row.Device);
        case TReadingColumn::Count: break;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == TReadingColumn::Value || isIntegerColumn(column))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant TReadingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(kColumnTitles.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    return tr(kColumnTitles[static_cast<size_t>(section)]);
}
