#pragma once

// A really full file system for the tests of writes that must not lose a
// file: a small tmpfs mounted in a temporary folder. Mounting needs root (or
// the right to mount); where the test runs without it, Reason() says why and
// the test skips with that message.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

class TSmallDisk {
public:
    explicit TSmallDisk(int kilobytes = 64)
    {
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
        if (::geteuid() != 0) {
            m_reason = QStringLiteral("a full file system needs a tmpfs mount, which needs root");
            return;
        }
        const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(kilobytes) + "k";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
            m_reason = QStringLiteral("mounting a tmpfs failed: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~TSmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk &) = delete;
    TSmallDisk &operator=(const TSmallDisk &) = delete;

    bool Mounted() const { return m_mounted; }
    const QString &Reason() const { return m_reason; }
    QString Path(const QString &name) const { return m_dir.filePath(name); }

    // Takes the free room down to about leaveBytes (whole blocks).
    bool FillLeaving(qint64 leaveBytes)
    {
        QFile filler(Path(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (FreeBytes() > leaveBytes)
            if (filler.write(block) != block.size())
                break;
        return true;
    }
    qint64 FreeBytes() const
    {
        struct statvfs s {};
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &s) != 0)
            return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }
    // Names in the folder other than the filler: a write must leave no
    // temporary file behind.
    QStringList Files() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    QTemporaryDir m_dir;
    QString m_reason;
    bool m_mounted = false;
};
