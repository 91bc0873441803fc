/*
 * Puts a flat source model under month headings by keeping two tables: one row entry per visible
 * proxy row, and the proxy row of each source row. Both are rebuilt from scratch inside a model
 * reset whenever the source changes, the sort order changes or a group is toggled; the mapping
 * methods only read them. Headings have no source row, so data and flags answer for them here and
 * pass the other rows on to the source. The set of collapsed months outlives the rebuilds, and an
 * attached view renews its heading spans after each reset.
 */
#include "ui/view_month_groups.h"

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QHeaderView>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <climits>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct view_month_groups {
    Q_DECLARE_TR_FUNCTIONS(view_month_groups)
};

// Rows without a valid date gather in one group after every month.
constexpr int kNoMonth = INT_MIN;

}  // namespace

TMonthGroupProxy::TMonthGroupProxy(int dateColumn, int dateRole, QObject *parent)
    : QAbstractProxyModel(parent), m_dateColumn(dateColumn), m_dateRole(dateRole)
{
}

void TMonthGroupProxy::setSourceModel(QAbstractItemModel *source)
{
    // Without this, a replaced model would go on triggering Rebuild here.
    if (QAbstractItemModel *old = sourceModel())
        disconnect(old, nullptr, this, nullptr);
    beginResetModel();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Every change below regroups: the grids are filled at once, so a
        // reset costs no more than tracking each change would.
        connect(source, &QAbstractItemModel::modelReset, this, &TMonthGroupProxy::Rebuild);
        connect(source, &QAbstractItemModel::layoutChanged, this, &TMonthGroupProxy::Rebuild);
        connect(source, &QAbstractItemModel::rowsInserted, this, &TMonthGroupProxy::Rebuild);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &TMonthGroupProxy::Rebuild);
        connect(source, &QAbstractItemModel::rowsMoved, this, &TMonthGroupProxy::Rebuild);
        // A changed cell may be the date itself, which moves its row to another month.
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &) { Rebuild(); });
        connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }
    // Emptied within this reset, so that no row of the former model is mapped into the new one
    // before Rebuild fills the tables.
    m_rows.clear();
    m_proxyOfSource.clear();
    endResetModel();
    Rebuild();
}

int TMonthGroupProxy::KeyOfSourceRow(int row) const
{
    const QDate date = sourceModel()->index(row, m_dateColumn).data(m_dateRole).toDate();
    // Consecutive months get consecutive numbers: December 2026 is 2026 * 12 + 11 = 24323, January
    // 2027 is 24324.
    return date.isValid() ? date.year() * 12 + date.month() - 1 : kNoMonth;
}

// Source rows dated December, November, December give five proxy rows: the December heading (2),
// source rows 0 and 2, the November heading (1), source row 1; m_proxyOfSource is then {1, 4, 2}.
// With December collapsed it is {-1, 2, -1}. The reset drops a view's selection and current index,
// so callers that need them must restore them.
void TMonthGroupProxy::Rebuild()
{
    beginResetModel();
    m_rows.clear();
    m_proxyOfSource.clear();
    m_groupCount = 0;
    if (QAbstractItemModel *source = sourceModel()) {
        const int n = source->rowCount();
        // -1 stands until a row is placed, and remains for the rows of collapsed months.
        m_proxyOfSource.fill(-1, n);
        // The months in their order, each with its rows in the order below.
        QVector<int> keys;
        QHash<int, QVector<int>> rowsOf;
        for (int r = 0; r < n; ++r) {
            const int key = KeyOfSourceRow(r);
            auto it = rowsOf.find(key);
            if (it == rowsOf.end()) {
                keys << key;
                it = rowsOf.insert(key, {});
            }
            it->append(r);
        }
        // Rows without a date go last in both directions; comparing the bare keys would put them
        // first when ascending. Two equal keys yield false, as std::sort requires.
        std::sort(keys.begin(), keys.end(), [this](int a, int b) {
            if (a == kNoMonth || b == kNoMonth)
                return b == kNoMonth && a != kNoMonth;
            return m_oldestFirst ? a < b : a > b;
        });
        m_groupCount = int(keys.size());
        for (int key : keys) {
            const QVector<int> &rows = rowsOf.value(key);
            // The count is stored before the collapsed check, so a closed month still shows how
            // many rows it holds.
            m_rows.append(TRow{key, -1, int(rows.size())});
            if (m_collapsed.contains(key))
                continue;
            for (int r : rows) {
                // Taken before the append, when the size equals the position the row is about to
                // get.
                m_proxyOfSource[r] = int(m_rows.size());
                m_rows.append(TRow{key, r, 0});
            }
        }
    }
    endResetModel();
}

QModelIndex TMonthGroupProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TMonthGroupProxy::parent(const QModelIndex &) const { return {}; }

int TMonthGroupProxy::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TMonthGroupProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

// A heading maps to an invalid index, so callers must expect one even for a valid proxy index.
QModelIndex TMonthGroupProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= m_rows.size())
        return {};
    const int sourceRow = m_rows.at(proxyIndex.row()).SourceRow;
    return sourceRow < 0 ? QModelIndex() : sourceModel()->index(sourceRow, proxyIndex.column());
}

// Invalid for a row hidden in a collapsed month as well as for one beyond the table.
QModelIndex TMonthGroupProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.row() >= m_proxyOfSource.size())
        return {};
    const int row = m_proxyOfSource.at(sourceIndex.row());
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

// Accepts any number, including -1, and answers false outside the table; IsExpanded and
// ToggleGroup rely on that check.
bool TMonthGroupProxy::IsGroupRow(int row) const { return row >= 0 && row < m_rows.size() && m_rows.at(row).SourceRow < 0; }

bool TMonthGroupProxy::IsExpanded(int row) const { return IsGroupRow(row) && !m_collapsed.contains(m_rows.at(row).Key); }

QVariant TMonthGroupProxy::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (!IsGroupRow(index.row()))
        return QAbstractProxyModel::data(index, role);
    const TRow &group = m_rows.at(index.row());
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(true);
        return font;
    }
    // Text and arrow come from column 0 alone, which Attach spans across the row; the bold font
    // above applies to each column.
    if (index.column() != 0)
        return {};
    if (role == Qt::DecorationRole) {
        // An arrow shows whether the month's rows are shown.
        const bool collapsed = m_collapsed.contains(group.Key);
        return QApplication::style()->standardIcon(collapsed ? QStyle::SP_ArrowRight : QStyle::SP_ArrowDown);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole)
        return {};
    const QString column = sourceModel()->headerData(m_dateColumn, Qt::Horizontal, Qt::DisplayRole).toString();
    // Reverses the key: 24323 / 12 = 2026 and 24323 % 12 + 1 = 12, December 2026. The first of the
    // month merely makes the date valid for formatting.
    const QString month = group.Key == kNoMonth
                              ? view_month_groups::tr("no date")
                              : QLocale().toString(QDate(group.Key / 12, group.Key % 12 + 1, 1), QStringLiteral("MMMM yyyy"));
    return view_month_groups::tr("%1: %2 (%3)").arg(column, month).arg(group.Count);
}

// Asks the source directly because Qt's proxy base finds the source column through row 0, which is
// a heading here and maps to nothing.
QVariant TMonthGroupProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The columns are the model's below; rows have no titles of their own.
    if (orientation == Qt::Horizontal && sourceModel())
        return sourceModel()->headerData(section, orientation, role);
    return QAbstractItemModel::headerData(section, orientation, role);
}

// Headings stay enabled and selectable so that they can become current and be activated; they are
// not editable.
Qt::ItemFlags TMonthGroupProxy::flags(const QModelIndex &index) const
{
    if (index.isValid() && IsGroupRow(index.row()))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return QAbstractProxyModel::flags(index);
}

void TMonthGroupProxy::sort(int column, Qt::SortOrder order)
{
    // The date decides the order of the months only while the grid is
    // sorted by it; otherwise the newest month stays on top.
    m_oldestFirst = column == m_dateColumn && order == Qt::AscendingOrder;
    if (QAbstractItemModel *source = sourceModel())
        source->sort(column, order);
    // Needed when the source reports no layout change, for instance if there is no source, while
    // the month order may still have flipped.
    Rebuild();
}

int TMonthGroupProxy::ToggleGroup(int row)
{
    if (!IsGroupRow(row))
        return row;
    // The key is copied first: Rebuild replaces the rows, and only the key still identifies the
    // month afterwards.
    const int key = m_rows.at(row).Key;
    // remove() returns false if the key was not in the set, that is if the month was expanded; it
    // is then collapsed.
    if (!m_collapsed.remove(key))
        m_collapsed.insert(key);
    Rebuild();
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).SourceRow < 0 && m_rows.at(r).Key == key)
            return r;
    return -1;
}

void TMonthGroupProxy::ExpandAll()
{
    if (m_collapsed.isEmpty())
        return;
    m_collapsed.clear();
    Rebuild();
}

void TMonthGroupProxy::Attach(QTableView *view, TMonthGroupProxy *groups)
{
    // Spans belong to row numbers, which shift at every regrouping, so all are cleared and set
    // anew. Listening to modelReset is enough, as Rebuild announces its changes only that way.
    auto spanGroups = [view, groups] {
        view->clearSpans();
        const int columns = groups->columnCount();
        for (int row = 0; row < groups->rowCount(); ++row)
            if (groups->IsGroupRow(row) && columns > 1)
                view->setSpan(row, 0, 1, columns);
    };
    QObject::connect(groups, &QAbstractItemModel::modelReset, view, spanGroups);
    // Enter or a double click (a single click where the style activates so)
    // collapses or expands a month.
    QObject::connect(view, &QAbstractItemView::activated, groups, [groups, view](const QModelIndex &index) {
        // The view may have been given another model since; its indexes must not be read as rows
        // of this one.
        if (!index.isValid() || index.model() != groups || !groups->IsGroupRow(index.row()))
            return;
        // The regrouping resets the view: the month's row stays current.
        const int row = groups->ToggleGroup(index.row());
        if (row >= 0)
            view->setCurrentIndex(groups->index(row, 0));
    });
    // The groups may have been filled before the connection was made.
    spanGroups();
}
