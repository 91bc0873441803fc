#pragma once

// The journal's entries as a table for views: one row per entry, the columns
// a technician reads (time in the interface language's format, local time).

#include "journal/un_journal.h"

#include <QAbstractTableModel>

class TJournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColTime,
        ColOperator,
        ColMeter,
        ColType,
        ColAddress,
        ColCommand,
        ColOldValue,
        ColNewValue,
        ColOutcome,
        ColMessage,
        ColPort,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void SetEntries(std::vector<TJournalEntry> entries);
    const std::vector<TJournalEntry> &Entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TJournalEntry> m_entries;
};
