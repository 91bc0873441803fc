#include "ui/view_readings_model.h"

#include "mbus/un_mbustypes.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>

#include <array>

namespace {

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

constexpr std::array<const char *, static_cast<size_t>(TReadingDetailColumn::Count)> kDetailTitles = {
    QT_TRANSLATE_NOOP("TReadingDetailsModel", "Value"),
    QT_TRANSLATE_NOOP("TReadingDetailsModel", "Info"),
};

// Highlight of a set status or error bit.
const QColor kHighlightBackground(Qt::yellow);
const QColor kHighlightText(Qt::red);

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

// ---------------------------------------------------------------------------

TReadingsModel::TReadingsModel(QObject *parent) : QAbstractTableModel(parent) {}

void TReadingsModel::SetRows(QVector<TReadingRow> rows, TKeepRows keep)
{
    if (keep == TKeepRows::Clear || m_rows.isEmpty()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    const int overwritten = static_cast<int>(std::min(rows.size(), m_rows.size()));
    for (int i = 0; i < overwritten; ++i)
        m_rows[i] = std::move(rows[i]);
    if (overwritten > 0)
        emit dataChanged(index(0, 0), index(overwritten - 1, columnCount() - 1));
    if (rows.size() > overwritten) {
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
    m_rows[row].Value = value;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int TReadingsModel::rowCount(const QModelIndex &parent) const
{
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
    case Qt::DisplayRole:
    case SortRole:
        switch (column) {
        case TReadingColumn::Number: return optionalNumber(row.Number);
        case TReadingColumn::Name: return row.Name;
        case TReadingColumn::Remark: return row.Remark;
        case TReadingColumn::Value:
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
    case Qt::BackgroundRole:
        return IsHighlightedReading(row) ? QVariant(QBrush(kHighlightBackground)) : QVariant();
    case Qt::ForegroundRole:
        return IsHighlightedReading(row) ? QVariant(QBrush(kHighlightText)) : QVariant();
    case Qt::ToolTipRole:
        if (!row.Details.isEmpty())
            return tr("Select the row to see its details below.");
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

// ---------------------------------------------------------------------------

TReadingDetailsModel::TReadingDetailsModel(QObject *parent) : QAbstractTableModel(parent) {}

void TReadingDetailsModel::SetDetails(QVector<TReadingDetail> details)
{
    beginResetModel();
    m_details = std::move(details);
    endResetModel();
}

int TReadingDetailsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_details.size());
}

int TReadingDetailsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(TReadingDetailColumn::Count);
}

QVariant TReadingDetailsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_details.size())
        return {};
    const TReadingDetail &detail = m_details.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return static_cast<TReadingDetailColumn>(index.column()) == TReadingDetailColumn::Value ? detail.Value
                                                                                                : detail.Info;
    case Qt::BackgroundRole:
        return IsHighlightedDetail(detail) ? QVariant(QBrush(kHighlightBackground)) : QVariant();
    case Qt::ForegroundRole:
        return IsHighlightedDetail(detail) ? QVariant(QBrush(kHighlightText)) : QVariant();
    default:
        return {};
    }
}

QVariant TReadingDetailsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(kDetailTitles.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    return tr(kDetailTitles[static_cast<size_t>(section)]);
}

// ---------------------------------------------------------------------------

TReadingsProxy::TReadingsProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(TReadingsModel::SortRole);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterKeyColumn(-1);
    setSortLocaleAware(true);
}

bool TReadingsProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // Empty cells first, then numbers, then texts.
    auto rank = [](const QVariant &v) {
        if (!v.isValid())
            return 0;
        return v.typeId() == QMetaType::QString ? 2 : 1;
    };
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb)
        return ra < rb;
    if (ra == 0)
        return false;
    if (ra == 1)
        return a.toDouble() < b.toDouble();
    return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
}
