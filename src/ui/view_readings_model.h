#pragma once

// Window side of the "Readings" grid: the master rows' colours and hints
// over the core model (operations/un_readings_model), the detail rows of one
// master row, and the sort/filter proxy that sorts integer columns as numbers.

#include "operations/un_readings_model.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

// Columns of the detail view.
enum class TReadingDetailColumn { Value, Info, Count };

// The readings model as the grid shows it: a set status row highlighted and
// a hint on rows with details.
class TReadingsViewModel : public TReadingsModel {
    Q_OBJECT
public:
    using TReadingsModel::TReadingsModel;
    QVariant data(const QModelIndex &index, int role) const override;
};

// The detail rows of one "Readings" row.
class TReadingDetailsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TReadingDetailsModel(QObject *parent = nullptr);

    void SetDetails(QVector<TReadingDetail> details);
    const QVector<TReadingDetail> &Details() const { return m_details; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<TReadingDetail> m_details;
};

// Sorting by TReadingsModel::SortRole (numbers before texts, empty cells
// first) and filtering by a text found in any column, ignoring case.
class TReadingsProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TReadingsProxy(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
