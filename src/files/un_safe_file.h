#pragma once

// Every file the tool writes or reads from outside goes through here.
//
// A write lands whole or not at all: the bytes go to a temporary file in the
// target's folder, every write, the sync and the close are checked, and only
// then does the temporary file take the target's name. On any failure the
// temporary file is removed and the old file stays as it was. A target that
// exists and is not a regular file (a device, a pipe, a socket, or a link to
// one) is refused: writing "over" it would either feed the device or replace
// the node with a plain file.
//
// A read takes only a regular file and only up to a stated size, so a device
// such as /dev/zero, a pipe or a huge file cannot make the tool read forever.

#include "transport/un_exception.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <memory>

class QSaveFile;

// A file could not be read or written; the message names the file and why.
class EFileException : public EQuillonException {
public:
    using EQuillonException::EQuillonException;
};

namespace files {

// The largest configuration, plan or profile file that is read.
inline constexpr qint64 kMaxConfigFileBytes = 1024 * 1024;

// The file a write to path lands in: path itself, or the file a link points
// to. Throws EFileException when the folder is missing or something other
// than a regular file is there (a folder, a device, a pipe, a socket, a link
// to one of these, or a link to nothing).
QString CheckWriteTarget(const QString &path);

// Writes bytes to path whole, or throws EFileException and leaves the old
// file as it was.
void WriteFileWhole(const QString &path, const QByteArray &bytes);

// The same for content made piece by piece: Write() as often as needed, then
// Commit(). A writer destroyed without a Commit() leaves no trace.
class TWholeFileWriter {
public:
    // Checks the target and opens the temporary file; throws EFileException.
    explicit TWholeFileWriter(const QString &path);
    ~TWholeFileWriter();
    TWholeFileWriter(const TWholeFileWriter &) = delete;
    TWholeFileWriter &operator=(const TWholeFileWriter &) = delete;

    void Write(const QByteArray &bytes);
    void Commit();

private:
    [[noreturn]] void Fail(const QString &reason);

    QString m_path;    // as the caller named it, for messages
    QString m_target;  // the file that is replaced
    std::unique_ptr<QSaveFile> m_file;
};

// Reads path when it is a regular file (or a link to one) of at most
// maxBytes; throws EFileException otherwise. A pipe or device is refused
// without opening it for a blocking read.
QByteArray ReadFileBounded(const QString &path, qint64 maxBytes = kMaxConfigFileBytes);

// A file that grows line by line while the program runs (a session log, a
// frame log). It opens only a regular file or a new one, and checks every
// write: after the first failure it stays failed and writes nothing more,
// so the caller can report once.
class TAppendFile {
public:
    TAppendFile();
    ~TAppendFile();
    TAppendFile(const TAppendFile &) = delete;
    TAppendFile &operator=(const TAppendFile &) = delete;

    // Opens path for appending, or empties it first when truncate is set.
    // Returns false with error set when it cannot.
    bool Open(const QString &path, bool truncate, QString *error);
    bool IsOpen() const;
    // Appends and flushes; false (and ErrorString()) when the bytes did not
    // all reach the file.
    bool Write(const QByteArray &bytes);
    QString ErrorString() const { return m_error; }
    void Close();

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
    QString m_path;
    QString m_error;
};

// A path as the user reads it in a message.
QString DisplayPath(const QString &path);

}  // namespace files
