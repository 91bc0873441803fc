/*
 * Works out the program's folders, names and version strings, and splits comma-separated text into
 * items. ApplicationInfo runs TApplicationInfo::Compute on first use and keeps the result behind a
 * lock, and SessionLogFilePath builds on that result. DataFolders searches for existing folders by
 * itself and does not need it. Folder strings built here end in a slash, so a file name can be
 * appended directly.
 */
#include "meters/Unit_BrennUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>
#include <optional>

#ifndef QUILLON_VERSION_MAJOR
#define QUILLON_VERSION_MAJOR 0
#endif
#ifndef QUILLON_VERSION_MINOR
#define QUILLON_VERSION_MINOR 0
#endif
#ifndef QUILLON_VERSION_PATCH
#define QUILLON_VERSION_PATCH 0
#endif
#ifndef QUILLON_VERSION_BUILD
#define QUILLON_VERSION_BUILD 0
#endif

namespace {

// The version strings the program carries about itself.
constexpr const char *kProductName = "Quillon 3";
constexpr const char *kInternalName = "Quillon3";
constexpr const char *kLegalNotice = "Copyright (C) the Quillon 3 developers";

// An empty folder would become "/", the root, which is why Compute tests for empty paths before
// calling this.
QString WithSlash(const QString &folder)
{
    QString f = QDir::fromNativeSeparators(folder);
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

// The folder where programs are installed: on Windows the system's program
// files folder; elsewhere the installation prefix above the executable's
// "bin" folder, or the executable folder itself when it has no such parent.
QString ProgramFilesBase(const QString &exeFolder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(exeFolder);
    return qEnvironmentVariable("ProgramFiles");
#else
    QDir dir(exeFolder);
    // "/opt/quillon/bin" gives "/opt/quillon". When cdUp fails, the executable folder is returned
    // unchanged.
    if (dir.dirName() == QLatin1String("bin") && dir.cdUp())
        return dir.absolutePath();
    return exeFolder;
#endif
}

// The all-users data folder. Windows has one (ProgramData) that every user may
// write; other systems have none a normal user may write, so the user's own
// data location stands in for it there.
QString CommonDataBase()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("ProgramData");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

}  // namespace

EHoltInternalError::EHoltInternalError(const QString &step)
    : EQuillonException(QStringLiteral("App Error : ") + step), m_step(step)
{
}

QStringList DataFolders()
{
    QString exeFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // Without an application object Qt cannot tell the folder, so it is taken from the link to the
    // running executable under /proc.
    if (exeFolder.isEmpty())
        exeFolder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    QStringList folders;
    const auto add = [&folders](const QString &folder) {
        // Cleaning the path and adding the slash give one folder one spelling, which the duplicate
        // test below depends on.
        const QString f = WithSlash(QDir::cleanPath(folder));
        if (QFileInfo(f).isDir() && !folders.contains(f))
            folders << f;
    };
    // The executable's folder comes first in the list. An executable in "/usr/bin" then adds
    // "/usr/share/quillon3/" if that folder exists.
    add(exeFolder);
    QDir prefix(exeFolder);
    if (prefix.dirName() == QLatin1String("bin") && prefix.cdUp())
        add(prefix.absoluteFilePath(QStringLiteral("share/quillon3")));
    return folders;
}

// Compute has created the folder by the time the path is returned; its EHoltInternalError passes
// through to the caller.
QString SessionLogFilePath() { return ApplicationInfo().UserDataFolder + QStringLiteral("quillon3.log"); }

// Compute also uses this text as a folder name, so changing it makes the program look for its data
// elsewhere.
QString BuildProductName()
{
    return QString::fromLatin1(kProductName);
}

QString BuildShortVersion()
{
    return QStringLiteral("%1.%2").arg(QUILLON_VERSION_MAJOR).arg(QUILLON_VERSION_MINOR);
}

TApplicationInfo TApplicationInfo::Compute()
{
    TApplicationInfo info;
    QString exePath = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (exePath.isEmpty())
        exePath = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QFileInfo exe(exePath);
    info.ExeFolder = exePath.isEmpty() ? QString() : WithSlash(exe.absolutePath());
    info.ExeFileName = exe.fileName();

    info.ProductName = BuildProductName();
    info.InternalName = QString::fromLatin1(kInternalName);
    info.LegalNotice = QString::fromLatin1(kLegalNotice);
    // The build number gets at least two digits, so build 7 ends in ".07".
    info.FullVersion = QString::asprintf("%d.%d.%d.%.2d", QUILLON_VERSION_MAJOR, QUILLON_VERSION_MINOR,
                                         QUILLON_VERSION_PATCH, QUILLON_VERSION_BUILD);
    info.ShortVersion = BuildShortVersion();

    const QString programFiles = ProgramFilesBase(info.ExeFolder);
    const QString commonData = CommonDataBase();
    if (programFiles.isEmpty() || commonData.isEmpty())
        throw EHoltInternalError(QStringLiteral("GetCommonAppDataPath"));
    info.ProgramFilesFolder = WithSlash(programFiles);
    // Outside Windows both data folders start from the same location, so this one equals
    // UserDataFolder.
    info.CommonDataFolder = WithSlash(commonData) + info.ProductName + QLatin1Char('/');

    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (userData.isEmpty())
        throw EHoltInternalError(QStringLiteral("GetAppDataPath"));
    info.UserDataFolder = WithSlash(userData) + info.ProductName + QLatin1Char('/');
    // mkpath creates missing parents too and succeeds when the folder already exists.
    if (!QDir().mkpath(info.UserDataFolder))
        throw EHoltInternalError(QStringLiteral("GetAppDataPath"));

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw EHoltInternalError(QStringLiteral("GetPersonalPath"));
    info.DocumentsFolder = WithSlash(documents);
    return info;
}

const TApplicationInfo &ApplicationInfo()
{
    static std::mutex lock;
    static std::optional<TApplicationInfo> info;
    // The mutex is not recursive, so Compute must not call ApplicationInfo or SessionLogFilePath.
    // The returned reference stays valid after the lock is released because a value once set is
    // not replaced.
    std::lock_guard guard(lock);
    if (!info)
        info = TApplicationInfo::Compute();  // a failure leaves it unset, so the next call retries
    return *info;
}

// Blanks separate items just as commas do, unless they are inside quotes: a b,"c, d" gives a, b
// and "c, d" without its quotes. Empty or blank text gives an empty list.
QStringList SplitCommaText(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    // Control characters such as tabs count as blanks. The range test makes it false at the end of
    // the text, which stops the skipping loops.
    const auto isBlank = [&](qsizetype i) { return i < n && text.at(i).unicode() <= u' '; };
    while (isBlank(p))
        ++p;
    while (p < n) {
        QString item;
        if (text.at(p) == u'"') {
            ++p;
            while (p < n) {
                if (text.at(p) == u'"') {
                    // A doubled quote inside quotes stands for one quote character; a single one
                    // closes the item. Without a closing quote the item runs to the end of the
                    // text.
                    if (p + 1 < n && text.at(p + 1) == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            // At a comma this takes no characters and yields an empty item, so "a,,b" gives three
            // items. The comma is stepped over below, which keeps the outer loop moving.
            while (p < n && text.at(p).unicode() > u' ' && text.at(p) != u',')
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (isBlank(p))
            ++p;
        if (p < n && text.at(p) == u',') {
            if (p + 1 == n)
                items << QString();  // a trailing comma ends with an empty item
            do
                ++p;
            while (isBlank(p));
        }
    }
    return items;
}
