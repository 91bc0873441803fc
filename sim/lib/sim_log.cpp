/*
 * Keeps bus frames in a mutex-guarded list and, while a file is open, appends each one there as a
 * JSON line. Add feeds both under one lock, so they share the same order, then wakes threads
 * blocked in WaitFor. Entries returns a copy, which the caller can read without the lock.
 */
#include "sim_log.h"

#include <QJsonDocument>
#include <QJsonArray>

#include <cstdio>

TSimFrameLog::~TSimFrameLog() = default;

bool TSimFrameLog::OpenFile(const QString &fileName, QString *error)
{
    std::lock_guard lock(m_mutex);
    return m_file.Open(fileName, true, error);
}

void TSimFrameLog::Add(TSimLogEntry entry)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_file.IsOpen() && !m_file.Write(ToJsonLine(entry) + '\n'))
            std::fprintf(stderr, "%s\n", qPrintable(m_file.ErrorString()));
        // Moved only after the JSON line has been built from it. The entry that makes 100001
        // triggers the trim, which leaves 90001.
        m_entries.append(std::move(entry));
        // A simulator may run for days: memory keeps the newest entries, the file keeps all.
        if (m_entries.size() > kMaxMemoryEntries)
            m_entries.remove(0, kMaxMemoryEntries / 10);
    }
    m_changed.notify_all();
}

QVector<TSimLogEntry> TSimFrameLog::Entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void TSimFrameLog::Clear()
{
    std::lock_guard lock(m_mutex);
    // Lines already written to the file stay.
    m_entries.clear();
}

bool TSimFrameLog::WaitFor(const std::function<bool(const QVector<TSimLogEntry> &)> &pred,
                           std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // pred runs with the mutex held, so it must not call Add, Entries or Clear on this log. It is
    // tested before the first wait, so entries already present count.
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_entries); });
}

QByteArray TSimFrameLog::ToJsonLine(const TSimLogEntry &entry)
{
    // Written by hand to keep the documented key order; the note is the only
    // free text and is escaped by the JSON writer.
    const QByteArray note = QJsonDocument(QJsonArray{entry.Note}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return QByteArrayLiteral("{\"t_ms\":") + QByteArray::number(entry.TimeMs)
           + (entry.Dir == TSimDirection::Rx ? QByteArrayLiteral(",\"dir\":\"rx\"") : QByteArrayLiteral(",\"dir\":\"tx\""))
           + QByteArrayLiteral(",\"hex\":\"") + SimHex(entry.Bytes).toLatin1()
           + QByteArrayLiteral("\",\"meter\":") + (entry.Meter >= 0 ? QByteArray::number(entry.Meter) : QByteArrayLiteral("null"))
           + QByteArrayLiteral(",\"note\":") + note + '}';
}

QString SimHex(const QByteArray &bytes)
{
    // toHex yields lower-case digits, hence toUpper.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
