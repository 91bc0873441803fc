#pragma once

// The table model of the "Readings" grid: the header rows and one row per
// readout record (un_readings_rows) in the grid's designed columns. It is
// core code so that quillon-cli exports the readings through the same model
// as the window; the window adds its colours and hints in a subclass
// (ui/view_readings_model).

#include "operations/un_readings_rows.h"

#include <QAbstractTableModel>

// Columns of the "Readings" grid in designed order.
enum class TReadingColumn { Number, Name, Remark, Value, Unit, ValueType, Tariff, StorageNumber, Device, Count };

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
    // Display, sort, export value (ExportValueRole of Unit_GridExport) and
    // alignment roles.
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<TReadingRow> m_rows;
};
