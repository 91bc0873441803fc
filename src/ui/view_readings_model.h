#pragma once

// Table models of the "Readings" grid: the master rows (header rows and one
// row per readout record), the detail rows of one master row, and the
// sort/filter proxy that sorts integer columns as numbers.

#include "operations/un_readings_rows.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

// Columns of the "Readings" grid in designed order.
enum class TReadingColumn { Number, Name, Remark, Value, Unit, ValueType, Tariff, StorageNumber, Device, Count };
// Columns of the detail view.
enum class TReadingDetailColumn { Value, Info, Count };

class TReadingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Role giving the value a column sorts by: a number for the integer
    // columns (none when empty) and for a numeric "Value", else the text.
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit TReadingsModel(QObject *parent = nullptr);

    // Replaces the rows (Clear) or writes them by index over the present ones
    // (Keep): rows beyond the new last row stay.
    void SetRows(QVector<TReadingRow> rows, TKeepRows keep);
    void Clear();
    const QVector<TReadingRow> &Rows() const { return m_rows; }
    const TReadingRow &Row(int row) const { return m_rows.at(row); }
    // Writes the "Value" cell of a row (a reported value).
    void SetValue(int row, const QString &value);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<TReadingRow> m_rows;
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
