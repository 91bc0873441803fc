#include "journal/un_journal_model.h"

#include <QLocale>

void TJournalModel::SetEntries(std::vector<TJournalEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int TJournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int TJournalModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TJournalModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const TJournalEntry &e = m_entries[size_t(index.row())];
    if (role == Qt::ToolTipRole && index.column() == ColMessage)
        return e.Message;
    if (role != Qt::DisplayRole)
        return {};
    const auto address = [](int a) { return a < 0 ? QStringLiteral("?") : QString::number(a); };
    switch (index.column()) {
    case ColTime:
        return QLocale().toString(e.TimeUtc.toLocalTime(), QLocale::ShortFormat);
    case ColOperator:
        return e.Technician.isEmpty() ? e.Operator + QLatin1Char('@') + e.Host
                                      : e.Technician + QStringLiteral(" (") + e.Operator + QLatin1Char('@') + e.Host
                                            + QLatin1Char(')');
    case ColMeter:
        return e.SecondaryAddress;
    case ColType:
        return e.MeterTypeName.isEmpty() ? QString::number(e.MeterType)
                                         : QStringLiteral("%1 (%2)").arg(e.MeterTypeName).arg(e.MeterType);
    case ColAddress:
        return e.AddressBefore == e.AddressAfter ? address(e.AddressAfter)
                                                 : address(e.AddressBefore) + QStringLiteral(" → ") + address(e.AddressAfter);
    case ColCommand:
        return QStringLiteral("%1 %2").arg(e.Command).arg(e.Caption);
    case ColOldValue:
        return e.OldValue;
    case ColNewValue:
        return e.NewValue;
    case ColOutcome:
        return JournalOutcomeText(e.Outcome);
    case ColMessage:
        return e.Message;
    case ColPort:
        return e.Port;
    }
    return {};
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColTime:
        return tr("Time");
    case ColOperator:
        return tr("Operator");
    case ColMeter:
        return tr("Meter");
    case ColType:
        return tr("Type");
    case ColAddress:
        return tr("Address");
    case ColCommand:
        return tr("Command");
    case ColOldValue:
        return tr("Old value");
    case ColNewValue:
        return tr("New value");
    case ColOutcome:
        return tr("Outcome");
    case ColMessage:
        return tr("Message");
    case ColPort:
        return tr("Port");
    }
    return {};
}
