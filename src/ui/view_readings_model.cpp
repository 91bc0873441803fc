/*
 * Adds the display side to the readings: colours and a hint over the core model, a small table for
 * the details of one reading, and a proxy that orders mixed cells. The two models answer the
 * colour roles from one shared pair of constants, so master and detail rows are highlighted alike.
 * The detail table is replaced as a whole through SetDetails, and the proxy compares the values of
 * its sort role, not the displayed texts.
 */
#include "ui/view_readings_model.h"

#include "mbus/un_mbustypes.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>

#include <array>

namespace {

// Indexed by column number, so the order must follow TReadingDetailColumn. The macro only marks
// the texts for translation; headerData translates them when asked, under the same context name.
constexpr std::array<const char *, static_cast<size_t>(TReadingDetailColumn::Count)> kDetailTitles = {
    QT_TRANSLATE_NOOP("TReadingDetailsModel", "Value"),
    QT_TRANSLATE_NOOP("TReadingDetailsModel", "Info"),
};

// Highlight of a set status or error bit: dark red on light yellow, both
// fixed, so the pair reads the same (contrast 6.7:1) in light and dark palettes.
const QColor kHighlightBackground(0xFF, 0xF3, 0xA0);
const QColor kHighlightText(0xB0, 0x00, 0x00);

}  // namespace

// ---------------------------------------------------------------------------

QVariant TReadingsViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TReadingRow &row = Row(index.row());
    switch (role) {
    case Qt::BackgroundRole:
        // Background and text colour hang on the same test, so neither is set without the other;
        // an empty variant leaves the view's own colours.
        return IsHighlightedReading(row) ? QVariant(QBrush(kHighlightBackground)) : QVariant();
    case Qt::ForegroundRole:
        return IsHighlightedReading(row) ? QVariant(QBrush(kHighlightText)) : QVariant();
    case Qt::ToolTipRole:
        if (!row.Details.isEmpty())
            return QCoreApplication::translate("TReadingsModel", "Select the row to see its details below.");
        return {};
    default:
        // The remaining roles, the sort role among them, come from the core model unchanged.
        return TReadingsModel::data(index, role);
    }
}

// ---------------------------------------------------------------------------

TReadingDetailsModel::TReadingDetailsModel(QObject *parent) : QAbstractTableModel(parent) {}

// Both counts of the table derive from m_details, so it may change only between the begin and end
// calls. The vector is taken by value and moved in.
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
        // Each column other than Value yields Info, so a further column would need a case of its
        // own.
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
    // Other requests, such as row numbers or other roles, get the default answer of the base
    // class, which also keeps the array access in range.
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
    // -1 makes the filter search all columns instead of one.
    setFilterKeyColumn(-1);
    setSortLocaleAware(true);
}

// An empty cell, 10, "abc" and 9 sort as empty, 9, 10, "abc"; compared as texts, 10 would come
// before 9. A descending sort reverses this, so empty cells then come last.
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
    // Two empty cells are equal, so neither is less; returning true both ways would break the
    // sort.
    if (ra == 0)
        return false;
    if (ra == 1)
        return a.toDouble() < b.toDouble();
    return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
}
