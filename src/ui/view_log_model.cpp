/*
 * Keeps the log lines in a bounded deque under ever-growing sequence numbers and lets a list model
 * follow them in batches. Append and Clear change the list alone; the model has its own window, a
 * first number and a row count, which moves only in Sync and Reset, between the begin and end
 * calls that Qt views depend on. Rows are looked up by sequence number, so a line dropped since
 * the last Sync reads as empty instead of showing its neighbour.
 */
#include "ui/view_log_model.h"

#include <QGuiApplication>
#include <QPalette>

#include <QBrush>
#include <QColor>

#include <algorithm>

void TLogLines::Append(const QString &text, TLogColour colour)
{
    // Tested before the push and with "more than": at 4096 lines nothing is dropped, at 4097 one
    // goes and one comes, so the size settles at 4097.
    if (m_lines.size() > static_cast<size_t>(kKeep)) {
        m_lines.pop_front();
        ++m_first;
    }
    m_lines.push_back({text, colour});
    m_maxLength = std::max(m_maxLength, static_cast<int>(text.size()));
}

void TLogLines::Clear()
{
    m_first += m_lines.size();
    m_lines.clear();
}

const TLogLine *TLogLines::BySequence(uint64_t seq) const
{
    if (seq < m_first || seq >= EndSequence())
        return nullptr;
    return &m_lines[static_cast<size_t>(seq - m_first)];
}

// ---------------------------------------------------------------------------

TLogModel::TLogModel(const TLogLines &lines, QObject *parent) : QAbstractListModel(parent), m_lines(lines)
{
    m_shownFirst = lines.FirstSequence();
    m_shownCount = lines.Count();
}

bool TLogModel::Sync()
{
    const uint64_t first = m_lines.FirstSequence();
    const uint64_t end = m_lines.EndSequence();
    const uint64_t shownEnd = m_shownFirst + static_cast<uint64_t>(m_shownCount);
    if (first >= shownEnd) {
        // Everything shown has gone (a burst longer than the list, or a
        // clear): one reset is cheaper than a removal and an insertion.
        if (m_shownCount == 0 && first == end) {
            // Lines came and were cleared while no row was shown: the window moves on without a
            // signal, as the view has nothing to update.
            m_shownFirst = first;
            return false;
        }
        beginResetModel();
        m_shownFirst = first;
        m_shownCount = static_cast<int>(end - first);
        endResetModel();
        return true;
    }
    bool changed = false;
    // Removal comes first, so the insertion counts from the shortened list. With rows 0 to 4096
    // shown and three more lines appended, rows 0 to 2 go, 4094 stay, and rows 4094 to 4096 are
    // inserted.
    if (first > m_shownFirst) {
        const int removed = static_cast<int>(first - m_shownFirst);
        beginRemoveRows({}, 0, removed - 1);
        m_shownFirst = first;
        m_shownCount -= removed;
        endRemoveRows();
        changed = true;
    }
    const uint64_t newShownEnd = m_shownFirst + static_cast<uint64_t>(m_shownCount);
    if (end > newShownEnd) {
        const int added = static_cast<int>(end - newShownEnd);
        beginInsertRows({}, m_shownCount, m_shownCount + added - 1);
        m_shownCount += added;
        endInsertRows();
        changed = true;
    }
    return changed;
}

void TLogModel::Reset()
{
    beginResetModel();
    m_shownFirst = m_lines.FirstSequence();
    m_shownCount = m_lines.Count();
    endResetModel();
}

int TLogModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_shownCount; }

QVariant TLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shownCount)
        return {};
    const TLogLine *line = m_lines.BySequence(m_shownFirst + static_cast<uint64_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return line ? line->Text : QString();
    case Qt::ForegroundRole: {
        if (!line || line->Colour == TLogColour::WindowText)
            return {};  // the view's own text colour
        return QBrush(SuccessColour(QGuiApplication::palette()));
    }
    default:
        return {};
    }
}

QColor SuccessColour(const QPalette &palette)
{
    // The log's green on a light background; on a dark one a lighter green,
    // so success lines keep a contrast above 4.5:1 either way.
    const uint32_t rgb = LogColourRgb(TLogColour::Success);
    const QColor green((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return palette.color(QPalette::Base).lightness() >= 128 ? green : QColor(0x4C, 0xC9, 0x4C);
}
