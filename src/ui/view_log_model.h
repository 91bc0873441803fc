#pragma once

// The log of the output window: a list of coloured lines, oldest first, that
// never holds more than 4097 lines, and the list model a line view reads it
// through on demand. Appending is a list operation only; the model announces
// the new and dropped lines when Sync runs (the output window calls it on a
// short timer), so a burst of lines costs one view update.

#include "transport/un_cmm.h"

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <deque>

class QColor;
class QPalette;

// The colour of success lines on the palette's background.
QColor SuccessColour(const QPalette &palette);

// One line of the log.
struct TLogLine {
    QString Text;
    TLogColour Colour = TLogColour::WindowText;
};

// The log list. Lines carry sequence numbers (the n-th line ever appended has
// number n - 1, clearing does not reuse them) so that a view can tell which
// lines left the front since it last looked.
class TLogLines {
public:
    // A new line is added after the oldest is removed when the list already
    // holds more than this many lines.
    static constexpr int kKeep = 4096;

    // Appends a line (removing the oldest first when the list is full);
    // raises the maximum line length.
    void Append(const QString &text, TLogColour colour);
    // Empties the list; the maximum line length stays.
    void Clear();

    int Count() const { return static_cast<int>(m_lines.size()); }
    const TLogLine &At(int index) const { return m_lines[static_cast<size_t>(index)]; }
    // Sequence number of the oldest line, and one past the newest.
    uint64_t FirstSequence() const { return m_first; }
    uint64_t EndSequence() const { return m_first + m_lines.size(); }
    // The line with sequence number seq; null when it is no longer (or not yet) in the list.
    const TLogLine *BySequence(uint64_t seq) const;
    // Length of the longest line appended so far (clearing does not reset it).
    int MaxLength() const { return m_maxLength; }

private:
    std::deque<TLogLine> m_lines;
    uint64_t m_first = 0;
    int m_maxLength = 0;
};

// The rows the view shows: the lines of the list as of the last Sync. A row
// whose line already left the list reads as an empty line until the next Sync.
class TLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TLogModel(const TLogLines &lines, QObject *parent = nullptr);

    // Announces the lines removed from the front and appended since the last
    // call. Returns whether anything changed.
    bool Sync();
    // Announces that the list was emptied.
    void Reset();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const TLogLines &m_lines;
    uint64_t m_shownFirst = 0;  // sequence number of row 0
    int m_shownCount = 0;
};
