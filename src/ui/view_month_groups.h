#pragma once

// Groups the rows of a flat, sorted and filtered grid model by the month of
// a date column: each month gets a group row ("Date: December 2026 (31)")
// followed by its rows, the months newest first (oldest first while the
// grid is sorted by the date ascending); inside a month the rows keep the
// order of the model below, so sorting by another column sorts within each
// month. A group can be collapsed and expanded; its rows are then left out.
//
// The model below is a QSortFilterProxyModel: sorting the grid sorts it.

#include <QAbstractProxyModel>
#include <QSet>
#include <QVector>

class QSortFilterProxyModel;
class QTableView;

class TMonthGroupProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    // dateColumn: the column whose dateRole value (a QDate) decides the month.
    TMonthGroupProxy(int dateColumn, int dateRole, QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    bool IsGroupRow(int row) const;
    bool IsExpanded(int row) const;
    // Collapses or expands the group of a group row; the group row's new row.
    int ToggleGroup(int row);
    void ExpandAll();
    int GroupCount() const { return m_groupCount; }

    // Lets a table view show each group row across the whole width and
    // toggle a group when its row is activated (Enter, double click).
    static void Attach(QTableView *view, TMonthGroupProxy *groups);

private:
    struct TRow {
        int Key = 0;         // year * 12 + month - 1
        int SourceRow = -1;  // -1: the group row of its month
        int Count = 0;       // group rows: the rows of the month
    };
    void Rebuild();
    int KeyOfSourceRow(int row) const;

    int m_dateColumn;
    int m_dateRole;
    bool m_oldestFirst = false;
    int m_groupCount = 0;
    QVector<TRow> m_rows;
    QVector<int> m_proxyOfSource;
    QSet<int> m_collapsed;  // month keys; kept while the rows change
};
