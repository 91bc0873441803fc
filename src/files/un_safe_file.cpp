/*
 * Writes files whole, reads them up to a size limit and appends to logs, refusing targets that are
 * not regular files. CheckWriteTarget is the common gate for both kinds of writing, and
 * notAFileReason supplies the verdict for writes and reads alike. TWholeFileWriter collects bytes
 * in a QSaveFile and replaces the target only in Commit; WriteFileWhole wraps that sequence in one
 * call. Failures are thrown as EFileException, except in TAppendFile, which turns them into a
 * false result and a stored text.
 */
#include "un_safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace {

// Supplies tr() to the free functions; the class name is the translation context, so a rename
// detaches existing translations.
class un_safe_file {
    Q_DECLARE_TR_FUNCTIONS(un_safe_file)
};

QString quoted(const QString &path) { return files::DisplayPath(path); }

[[noreturn]] void refuse(const QString &message) { throw EFileException(message); }

// Selects the wording of a refusal only; the test itself is the same for both uses.
enum class TUse { Write, Read };

QString notRegularText(const QString &path, TUse use)
{
    return use == TUse::Write
               ? un_safe_file::tr("\"%1\" is not a regular file (a device, a pipe or a socket); nothing is written to it.")
                     .arg(quoted(path))
               : un_safe_file::tr("\"%1\" is not a regular file (a device, a pipe or a socket); it is not read.")
                     .arg(quoted(path));
}

// What is at info, judged for a write or a read: nothing when a regular file
// or nothing at all is there.
QString notAFileReason(const QString &path, const QFileInfo &info, TUse use)
{
    // QFileInfo follows links, so a link is judged by what it points to. Folders are tested first
    // to get their own message.
    if (info.isDir())
        return un_safe_file::tr("\"%1\" is a folder, not a file.").arg(quoted(path));
    // A name with nothing behind it passes, since a write may create the file; ReadFileBounded
    // tests for existence itself.
    if (info.exists() && !info.isFile())
        return notRegularText(path, use);
    return {};
}

}  // namespace

namespace files {

QString DisplayPath(const QString &path)
{
    // A lone "-" is kept as it is; made absolute, it would read like a file of that name in the
    // current folder.
    return QDir::toNativeSeparators(path == QLatin1String("-") ? path : QFileInfo(path).absoluteFilePath());
}

// Returns an absolute path with a link at its end resolved, while the "not a file" messages use
// the name the caller gave.
QString CheckWriteTarget(const QString &path)
{
    if (path.isEmpty())
        refuse(un_safe_file::tr("No file name was given."));
    const QFileInfo given(path);
    QString target = given.absoluteFilePath();
    if (given.isSymLink()) {
        // The link stays; the file it points to is replaced.
        const QString canonical = given.canonicalFilePath();
        // canonicalFilePath() is empty when the link leads nowhere.
        if (canonical.isEmpty())
            refuse(un_safe_file::tr("\"%1\" is a link to \"%2\", which does not exist; nothing is written.")
                       .arg(quoted(path), QDir::toNativeSeparators(given.symLinkTarget())));
        target = canonical;
    }
    // Looks at the resolved target, so for a link the folder that must exist is the one holding
    // the real file.
    const QFileInfo info(target);
    if (!info.absoluteDir().exists())
        refuse(un_safe_file::tr("The folder \"%1\" does not exist.")
                   .arg(QDir::toNativeSeparators(info.absoluteDir().path())));
    const QString reason = notAFileReason(path, info, TUse::Write);
    if (!reason.isEmpty())
        refuse(reason);
    return target;
}

// ---------------------------------------------------------------------------

TWholeFileWriter::TWholeFileWriter(const QString &path) : m_path(path), m_target(CheckWriteTarget(path))
{
    // The target was already checked in the initialiser list, so a refused path throws before any
    // temporary file exists.
    m_file = std::make_unique<QSaveFile>(m_target);
    // Never fall back to writing into the old file in place: that is what
    // loses it when the disk is full.
    m_file->setDirectWriteFallback(false);
    // Unbuffered, so that a failing write is seen at the write and not
    // swallowed by a later flush.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Copied out first, because the text belongs to the object that the next line destroys.
        const QString reason = m_file->errorString();
        m_file.reset();
        refuse(un_safe_file::tr("The file \"%1\" cannot be created: %2").arg(quoted(m_path), reason));
    }
}

TWholeFileWriter::~TWholeFileWriter()
{
    // m_file is null after a Commit or a Fail, so this acts only on a writer abandoned halfway,
    // for instance when an exception unwinds.
    if (m_file)
        m_file->cancelWriting();
}

// Drops the temporary file and then throws. The null m_file marks the writer as closed, so later
// calls to Write or Commit end here again.
void TWholeFileWriter::Fail(const QString &reason)
{
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
    refuse(un_safe_file::tr("The file \"%1\" could not be written: %2. Any earlier file of that name is left as it was.")
               .arg(quoted(m_path), reason));
}

void TWholeFileWriter::Write(const QByteArray &bytes)
{
    if (!m_file)
        Fail(un_safe_file::tr("the file is closed"));
    qsizetype done = 0;
    // A write may take only part of the bytes: if 6 of 10 are accepted, the next round sends the
    // remaining 4 from offset 6. Zero counts as failure too, or the loop could spin forever. Empty
    // input writes nothing and succeeds.
    while (done < bytes.size()) {
        const qint64 n = m_file->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            Fail(m_file->errorString());
        done += qsizetype(n);
    }
}

// The order matters: sync the content, check the target again, then rename. EINVAL and EROFS from
// fsync are let through, as they mean that the descriptor does not support syncing.
void TWholeFileWriter::Commit()
{
    if (!m_file)
        Fail(un_safe_file::tr("the file is closed"));
#ifdef Q_OS_UNIX
    // The content must be on the disk before it takes the old file's name;
    // some file systems report a full disk only here.
    if (::fsync(m_file->handle()) != 0 && errno != EINVAL && errno != EROFS)
        Fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    // Something may have been put in the target's place meanwhile.
    try {
        // Called for its exception only; the path it returns is not used.
        CheckWriteTarget(m_path);
    } catch (const EFileException &) {
        // Cleans up by hand instead of calling Fail, so the caller gets the original message about
        // what now stands at the target.
        m_file->cancelWriting();
        m_file.reset();
        throw;
    }
    if (!m_file->commit())
        Fail(m_file->errorString());
    // Marks the writer as closed, so the destructor has nothing to cancel.
    m_file.reset();
}

void WriteFileWhole(const QString &path, const QByteArray &bytes)
{
    // If Write or Commit throws, the writer's destructor sees to the temporary file.
    TWholeFileWriter writer(path);
    writer.Write(bytes);
    writer.Commit();
}

// ---------------------------------------------------------------------------

QByteArray ReadFileBounded(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        refuse(un_safe_file::tr("No file name was given."));
    const QFileInfo info(path);
    if (!info.exists())
        refuse(un_safe_file::tr("The file \"%1\" does not exist.").arg(quoted(path)));
    const QString reason = notAFileReason(path, info, TUse::Read);
    if (!reason.isEmpty())
        refuse(reason);
    const QString tooLarge = un_safe_file::tr("\"%1\" is larger than %2 bytes; it is not read.")
                                 .arg(quoted(path))
                                 .arg(maxBytes);
    // Turns away an oversized file before it is opened; the limit is applied again to the bytes
    // actually read. With the default of 1048576, the read asks for 1048577 bytes, and receiving
    // them all means too large.
    if (info.size() > maxBytes)
        refuse(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(un_safe_file::tr("The file \"%1\" cannot be read: %2").arg(quoted(path), file.errorString()));
    // Checked again on the open file: the name may have been given to a
    // pipe or device since.
    if (file.isSequential())
        refuse(notRegularText(path, TUse::Read));
    // One byte more than allowed tells a file that grew meanwhile.
    QByteArray bytes = file.read(maxBytes + 1);
    // A failed read can return an empty array, just as an empty file does; only error() tells them
    // apart.
    if (file.error() != QFileDevice::NoError)
        refuse(un_safe_file::tr("The file \"%1\" cannot be read: %2").arg(quoted(path), file.errorString()));
    if (bytes.size() > maxBytes)
        refuse(tooLarge);
    return bytes;
}

// ---------------------------------------------------------------------------

struct TAppendFile::TImpl {
    QFile File;
};

TAppendFile::TAppendFile() = default;
// Defined here because unique_ptr needs the complete TImpl to destroy it.
TAppendFile::~TAppendFile() = default;

bool TAppendFile::Open(const QString &path, bool truncate, QString *error)
{
    // Closes the earlier file first, so a failed Open leaves nothing open instead of the previous
    // log.
    Close();
    m_path = path;
    m_error.clear();
    try {
        CheckWriteTarget(path);
    } catch (const EFileException &e) {
        m_error = e.Message();
        if (error)
            *error = m_error;
        return false;
    }
    // Held locally until every check has passed; on an early return it is destroyed, which closes
    // the file.
    auto impl = std::make_unique<TImpl>();
    impl->File.setFileName(path);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Unbuffered | (truncate ? QIODevice::Truncate : QIODevice::Append);
    if (!impl->File.open(mode) || impl->File.isSequential()) {
        // An open file at this point means that the sequential test failed, not the opening, so
        // the message differs.
        m_error = impl->File.isOpen()
                      ? notRegularText(path, TUse::Write)
                      : un_safe_file::tr("The file \"%1\" cannot be created: %2").arg(quoted(path), impl->File.errorString());
        if (error)
            *error = m_error;
        return false;
    }
    m_impl = std::move(impl);
    return true;
}

bool TAppendFile::IsOpen() const { return m_impl != nullptr; }

bool TAppendFile::Write(const QByteArray &bytes)
{
    // Leaves m_error alone, so the text of the first failure stays readable.
    if (!m_impl)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_impl->File.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            m_error = un_safe_file::tr("The file \"%1\" could not be written: %2").arg(quoted(m_path), m_impl->File.errorString());
            // Closing here makes the failure permanent: later writes return false until Open
            // succeeds again. The error text has to be fetched before this.
            m_impl.reset();
            return false;
        }
        done += qsizetype(n);
    }
    return true;
}

// Destroying the QFile closes it. m_error is kept, and calling this with nothing open does no
// harm.
void TAppendFile::Close() { m_impl.reset(); }

}  // namespace files
