// The writer every file of the tool goes through, and the bounded reader of
// outside files: a write lands whole or leaves the old file whole, also on a
// really full disk; devices, pipes, sockets and links to them are refused
// and stay what they are; reads stop at their bound and never block on a
// pipe. The settings store keeps its file on a full disk.

#include "files/un_safe_file.h"
#include "meters/Unit_Registry.h"

#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <sys/sysmacros.h>

#include <functional>

namespace {

// Gives a marker text when the file can't be opened, so a file that has vanished never compares
// equal to an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Sets up files with plain QFile, not with the writer under test. A failed ASSERT leaves only this
// helper; the calling test goes on with its next line.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The message of the EFileException body throws; empty when none.
QString failureOf(const std::function<void()> &body)
{
    // Only EFileException is turned into text. Any other exception passes through and fails the
    // test, and an empty result matches none of the message checks.
    try {
        body();
    } catch (const EFileException &e) {
        return e.Message();
    }
    return {};
}

// stat follows links, so this holds for a device node and for a link that still leads to one. A
// link replaced by a regular file would make it false.
bool isCharDevice(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// lstat looks at the node itself and opens nothing, so the check can't hang on a pipe that has no
// other end.
bool isFifo(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Each test gets a fixture object of its own, and with it a fresh folder that QTemporaryDir
// removes at the end.
class SafeFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString &name) const { return dir.filePath(name); }
    // Hidden and System are needed to see leftovers: without them QDir leaves out dot files, and
    // also pipes, sockets and broken links.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(SafeFile, AWriteReplacesTheFileWholeAndLeavesNothingBeside)
{
    const QString file = Path(QStringLiteral("out.csv"));
    writeRaw(file, "yesterday");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    files::WriteFileWhole(file, "today\n");
    EXPECT_EQ(readAll(file), "today\n");
    EXPECT_EQ(Files(), QStringList{QStringLiteral("out.csv")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask drops the file type bits of st_mode. The mode was set by chmod, which the umask
    // doesn't alter, so exactly 0640 is expected.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's permissions are kept";
}

TEST_F(SafeFile, ALinkToAFileKeepsTheLinkAndReplacesTheFile)
{
    const QString real = Path(QStringLiteral("real.csv"));
    const QString link = Path(QStringLiteral("link.csv"));
    writeRaw(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    files::WriteFileWhole(link, "new");
    // Renaming a new file onto the link's own path would fail both checks: the link would be gone
    // and real.csv would still hold "old".
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), "new");
}

TEST_F(SafeFile, TargetsThatAreNoRegularFileAreRefusedAndStayWhatTheyAre)
{
    // Something a write must never replace, made in the temporary folder.
    struct Case {
        const char *name;
        // Creates the target at the given path and tells whether that worked.
        std::function<bool(const QString &)> make;
        // Checks the kind of node after each refused attempt, so a refusal that had already
        // replaced the target is noticed.
        std::function<bool(const QString &)> stillThere;
        const char *message;
    };
    // The target is captured by value because the returned lambda is stored in the table and runs
    // after this call has ended.
    const auto linkTo = [](const QString &target) {
        return [target](const QString &p) { return QFile::link(target, p); };
    };
    const std::vector<Case> cases = {
        {"fifo.csv", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, isFifo,
         "is not a regular file"},
        {"null.csv", linkTo(QStringLiteral("/dev/null")), isCharDevice, "is not a regular file"},
        {"full.csv", linkTo(QStringLiteral("/dev/full")), isCharDevice, "is not a regular file"},
        {"dangling.csv", linkTo(QStringLiteral("/nonexistent/target.csv")),
         [](const QString &p) { return QFileInfo(p).isSymLink(); }, "which does not exist"},
        {"folder.csv", [](const QString &p) { return QDir().mkdir(p); }, [](const QString &p) { return QFileInfo(p).isDir(); },
         "is a folder"},
        {"socket.csv",
         [](const QString &p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The address is zeroed above and the copy stops one byte short of the array, so the
             // path stays null-terminated.
             std::strncpy(address.sun_path, QFile::encodeName(p).constData(), sizeof(address.sun_path) - 1);
             const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
             ::close(fd);  // the socket's node stays in the folder
             return bound;
         },
         [](const QString &p) {
             struct stat st {};
             return ::lstat(QFile::encodeName(p).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
         },
         "is not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QLatin1String(c.name));
        ASSERT_TRUE(c.make(path));
        const QString message = failureOf([&] { files::WriteFileWhole(path, "x"); });
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
        EXPECT_TRUE(c.stillThere(path));
        // The append file must refuse the same targets, but it reports this by its return value
        // where WriteFileWhole throws.
        files::TAppendFile log;
        QString error;
        EXPECT_FALSE(log.Open(path, true, &error));
        EXPECT_TRUE(c.stillThere(path));
    }
    // Here the folder is missing, not the file: a write doesn't create the parent folder.
    EXPECT_TRUE(failureOf([&] { files::WriteFileWhole(Path(QStringLiteral("gone/x.csv")), "x"); })
                    .contains(QLatin1String("does not exist")));
}

TEST_F(SafeFile, ADeviceNodeIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    const QString node = Path(QStringLiteral("x.csv"));
    ASSERT_EQ(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 7)), 0);  // as /dev/full
    const QString link = Path(QStringLiteral("l.csv"));
    ASSERT_TRUE(QFile::link(node, link));
    // The node is tried directly and through a link. Both rounds check the node itself, which lies
    // in a writable folder where a rename could replace it.
    for (const QString &target : {node, link}) {
        EXPECT_TRUE(failureOf([&] { files::WriteFileWhole(target, "x"); }).contains(QLatin1String("is not a regular file")));
        EXPECT_TRUE(isCharDevice(node));
    }
}

TEST(SafeFileFullDisk, AFullDiskFailsTheWriteAndKeepsTheOldFile)
{
    TSmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    const QString file = disk.Path(QStringLiteral("old.xml"));
    // Must be written before the disk is filled, while there is still room for it.
    writeRaw(file, "the export of yesterday");
    // Nothing left at all, and one block left (a part of the content fits).
    const QByteArray content(9135, 'c');
    // With 4096 bytes left, the 9135 bytes of content start to fit and then run out, so the
    // failure comes midway; with 0 left, there is no room from the start.
    for (qint64 leave : {0, 4096}) {
        SCOPED_TRACE(leave);
        ASSERT_TRUE(disk.FillLeaving(leave));
        const QString message = failureOf([&] { files::WriteFileWhole(file, content); });
        EXPECT_TRUE(message.contains(QLatin1String("could not be written"))) << message.toStdString();
        EXPECT_EQ(readAll(file), "the export of yesterday");
        // The unfinished new content must be gone as well, or it would go on using up the full
        // disk.
        EXPECT_EQ(disk.Files(), QStringList{QStringLiteral("old.xml")});
    }
    // A log file that meets the full disk says so and stops.
    files::TAppendFile log;
    // The last round left 4096 bytes free and the failed write kept none of them, so the log can
    // be opened and take some lines first.
    ASSERT_TRUE(log.Open(disk.Path(QStringLiteral("session.log")), false, nullptr));
    bool failed = false;
    // Up to 100 lines of 1024 bytes are tried, 102400 in all against about 4096 free. The limit
    // ends the loop even if no write ever reports a failure.
    for (int i = 0; i < 100 && !failed; ++i)
        failed = !log.Write(QByteArray(1024, 'l'));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(log.ErrorString().contains(QLatin1String("could not be written")));
    // The failed write closes the log by itself; nothing here calls a close.
    EXPECT_FALSE(log.IsOpen());
}

TEST(SafeFileFullDisk, TheSettingsFileSurvivesAFullDisk)
{
    TSmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    const TSettingsLocation location{disk.Path(QStringLiteral("settings.conf")), QSettings::IniFormat};
    {
        TRegCurrentUser store(location, nullptr);
        store.WriteString(QStringLiteral("Options"), QStringLiteral("COMNumber"), QStringLiteral("7"));
        store.WriteInteger(QStringLiteral("Options"), QStringLiteral("TimeoutScl"), 3);
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        store.WriteBinaryStream(QStringLiteral("Layout"), QStringLiteral("State"), QByteArray("\x00\x01\xFF", 3));
        store.Sync();
    }
    const QByteArray before = readAll(location.Path);
    // Makes sure real settings reached the disk. Otherwise the comparisons below could match one
    // "<unreadable>" marker with another.
    ASSERT_TRUE(before.contains("COMNumber=7")) << "the file is INI text as Qt writes it";
    // One block left: enough for the lock file, not for the new settings.
    for (qint64 leave : {4096, 0}) {
        SCOPED_TRACE(leave);
        ASSERT_TRUE(disk.FillLeaving(leave));
        // Declared before the store, so it is destroyed after it and the sink's reference stays
        // valid for the store's whole life.
        QStringList warnings;
        TRegCurrentUser store(location, nullptr);
        store.SetWarningSink([&warnings](const QString &text) { warnings << text; });
        EXPECT_EQ(store.ReadString(QStringLiteral("Options"), QStringLiteral("COMNumber"), {}), QStringLiteral("7"));
        // 200 values of 40 characters are 8000 bytes before any key names, more than the one free
        // block can hold.
        for (int i = 0; i < 200; ++i)
            store.WriteString(QStringLiteral("Many"), QStringLiteral("Key%1").arg(i), QString(40, QLatin1Char('v')));
        store.Sync();
        EXPECT_EQ(readAll(location.Path), before);
        // One warning for the whole batch of 200 writes, not one for each key. ASSERT stops here
        // on an empty list, before first() is called on it.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.first().contains(QLatin1String("could not be saved"))) << warnings.first().toStdString();
    }
    // A new store opened while the disk is still full must find the values of the first store.
    TRegCurrentUser again(location, nullptr);
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Options"), QStringLiteral("TimeoutScl"), 0), 3);
    QByteArray state;
    // The result is the number of bytes read, the three written above.
    EXPECT_EQ(again.ReadBinaryStream(QStringLiteral("Layout"), QStringLiteral("State"), state), 3);
}

TEST_F(SafeFile, ReadsStopAtTheirBoundAndNeverBlockOnAPipe)
{
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever
    // and hang the test.
    const QString fifo = Path(QStringLiteral("plan.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString exact = Path(QStringLiteral("exact.json"));
    // The two files lie on either side of the bound: 1000 bytes are still read in full, 1001 are
    // refused rather than cut short.
    writeRaw(exact, QByteArray(1000, 'a'));
    const QString over = Path(QStringLiteral("over.json"));
    writeRaw(over, QByteArray(1001, 'a'));
    const QString link = Path(QStringLiteral("zero.json"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    struct Case {
        QString path;
        const char *message;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("/dev/zero"), "is not a regular file"},
        {QStringLiteral("/dev/urandom"), "is not a regular file"},
        {link, "is not a regular file"},
        {fifo, "is not a regular file"},
        {over, "is larger than 1000 bytes"},
        {dir.path(), "is a folder"},
        {Path(QStringLiteral("missing.json")), "does not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString message = failureOf([&] { files::ReadFileBounded(c.path, 1000); });
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
    }
    EXPECT_EQ(files::ReadFileBounded(exact, 1000).size(), 1000);
}
