#pragma once

// The frame log of the simulated bus: every frame received and every answer
// sent, with its time. Kept in memory for in-process tests and optionally
// written to a file as JSON lines.

#include "files/un_safe_file.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

enum class TSimDirection { Rx, Tx };

struct TSimLogEntry {
    qint64 TimeMs = 0;            // since the simulator started
    TSimDirection Dir = TSimDirection::Rx;
    QByteArray Bytes;
    int Meter = -1;               // index of the meter in the scenario; -1 none or several
    QString Note;
};

class TSimFrameLog {
public:
    // Entries kept in memory; older ones are dropped in batches (the file keeps everything).
    static constexpr int kMaxMemoryEntries = 100000;

    TSimFrameLog() = default;
    ~TSimFrameLog();
    TSimFrameLog(const TSimFrameLog &) = delete;
    TSimFrameLog &operator=(const TSimFrameLog &) = delete;

    // Also writes every entry to this file (truncated first). False, with
    // error set, when it cannot be opened; a later write failure is told
    // once on stderr and ends the file's log.
    bool OpenFile(const QString &fileName, QString *error = nullptr);

    void Add(TSimLogEntry entry);
    QVector<TSimLogEntry> Entries() const;
    void Clear();

    // Waits until pred holds for the entries or the time is up; returns whether it held.
    bool WaitFor(const std::function<bool(const QVector<TSimLogEntry> &)> &pred,
                 std::chrono::milliseconds timeout) const;

    // {"t_ms":12,"dir":"rx","hex":"10 5B FE 59 16","meter":null,"note":""}
    static QByteArray ToJsonLine(const TSimLogEntry &entry);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QVector<TSimLogEntry> m_entries;
    files::TAppendFile m_file;
};

// Bytes as upper-case hexadecimal pairs separated by blanks.
QString SimHex(const QByteArray &bytes);
