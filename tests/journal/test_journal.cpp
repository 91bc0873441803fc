// The change journal against a real SQLite file and a real PostgreSQL server
// started for the test.

#include "journal/un_journal.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTimeZone>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace {

TJournalEntry Entry(const QString &secondary, int before, int after, TJournalOutcome outcome, const QString &time)
{
    TJournalEntry e;
    e.TimeUtc = QDateTime::fromString(time, Qt::ISODate);
    e.TimeUtc.setTimeZone(QTimeZone::utc());
    e.Operator = QStringLiteral("anna");
    e.Technician = QStringLiteral("Anna Berg");
    e.Host = QStringLiteral("laptop-7");
    e.Port = QStringLiteral("COM3 (/dev/ttyUSB0)");
    e.Source = QStringLiteral("cli");
    e.SecondaryAddress = secondary;
    e.MeterType = 7;
    e.MeterTypeName = QStringLiteral("Heat meter");
    e.AddressBefore = before;
    e.AddressAfter = after;
    e.Command = 1;
    e.Caption = QStringLiteral("Set primary MBus address");
    e.OldValue = before < 0 ? QString() : QString::number(before);
    e.NewValue = QString::number(after);
    e.Outcome = outcome;
    e.Message = QStringLiteral("Set primary MBus address: Success");
    return e;
}

QByteArray FileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Runs SQL on an SQLite file outside the journal (to make foreign files).
void RawSqlite(const QString &file, const QStringList &statements)
{
    const QString name = QStringLiteral("raw-") + file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QProcess *StartWriter(const QString &file, const QString &url, int count, const QString &tag)
{
    auto *p = new QProcess;
    p->start(QStringLiteral(JOURNAL_WRITER), {file, url, QString::number(count), tag});
    return p;
}

void WaitWriter(QProcess *p)
{
    std::unique_ptr<QProcess> owned(p);
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
}

class JournalFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("journal.sqlite"));
};

TEST_F(JournalFile, KeepsEveryFieldAndFiltersByMeterTimeAndOutcome)
{
    {
        TJournal journal(file);
        journal.Append(Entry(QStringLiteral("12345678-ABC-01-07"), 5, 17, TJournalOutcome::Confirmed,
                             QStringLiteral("2026-12-01T08:00:00")));
        journal.Append(Entry(QStringLiteral("87654321-ABC-01-07"), -1, 3, TJournalOutcome::Failed,
                             QStringLiteral("2026-12-02T08:00:00")));
        journal.Append(Entry(QStringLiteral("12345678-ABC-01-07"), 17, 17, TJournalOutcome::Cancelled,
                             QStringLiteral("2026-12-03T08:00:00")));
        journal.Append(Entry(QStringLiteral("1111_2%2-XYZ-01-04"), 9, 9, TJournalOutcome::Refused,
                             QStringLiteral("2026-12-04T08:00:00")));
    }
    // Read back by a journal opened anew: what a later session sees.
    TJournal journal(file);
    const auto all = journal.Query();
    ASSERT_EQ(all.size(), 4u);
    const TJournalEntry &first = all.front();
    EXPECT_EQ(first.SecondaryAddress, QStringLiteral("12345678-ABC-01-07"));
    EXPECT_EQ(first.TimeUtc, QDateTime(QDate(2026, 12, 1), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(first.Technician, QStringLiteral("Anna Berg"));
    EXPECT_EQ(first.Port, QStringLiteral("COM3 (/dev/ttyUSB0)"));
    EXPECT_EQ(first.AddressBefore, 5);
    EXPECT_EQ(first.AddressAfter, 17);
    EXPECT_EQ(first.Outcome, TJournalOutcome::Confirmed);
    EXPECT_FALSE(first.Key.isEmpty());
    EXPECT_EQ(all[1].AddressBefore, -1);
    EXPECT_TRUE(all[1].OldValue.isEmpty());

    struct Case {
        const char *name;
        TJournalFilter filter;
        size_t count;
    };
    const Case cases[] = {
        {"by ID", {QStringLiteral("12345678"), {}, {}, {}}, 2},
        {"by primary address before or after", {QStringLiteral("17"), {}, {}, {}}, 2},
        {"wildcards are letters", {QStringLiteral("_2%"), {}, {}, {}}, 1},
        {"a lone % finds none", {QStringLiteral("%"), {}, {}, {}}, 1},
        {"since", {{}, QDateTime(QDate(2026, 12, 2), QTime(8, 0), QTimeZone::utc()), {}, {}}, 3},
        {"until", {{}, {}, QDateTime(QDate(2026, 12, 2), QTime(8, 0), QTimeZone::utc()), {}}, 1},
        {"outcome", {{}, {}, {}, TJournalOutcome::Failed}, 1},
        {"meter and outcome", {QStringLiteral("12345678"), {}, {}, TJournalOutcome::Cancelled}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(journal.Query(c.filter).size(), c.count) << c.name;
}

TEST_F(JournalFile, RefusesAJournalOfANewerVersionAndLeavesItUnchanged)
{
    RawSqlite(file, {QStringLiteral("CREATE TABLE journal_schema (version INTEGER NOT NULL)"),
                     QStringLiteral("INSERT INTO journal_schema (version) VALUES (%1)").arg(kJournalSchemaVersion + 1),
                     QStringLiteral("CREATE TABLE journal_entries (seq INTEGER PRIMARY KEY, future TEXT)")});
    const QByteArray before = FileHash(file);
    try {
        TJournal journal(file);
        FAIL() << "a newer journal was opened";
    } catch (const EJournalException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("newer version"))) << e.what();
        EXPECT_TRUE(e.Message().contains(file));
    }
    EXPECT_EQ(FileHash(file), before);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
}

TEST_F(JournalFile, RefusesWhatIsNoJournalAndLeavesItUnchanged)
{
    const QString foreign = dir.filePath(QStringLiteral("foreign.sqlite"));
    RawSqlite(foreign, {QStringLiteral("CREATE TABLE invoices (id INTEGER)")});
    const QString damaged = dir.filePath(QStringLiteral("damaged.sqlite"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));

    for (const QString &path : {foreign, damaged, folder}) {
        const QByteArray before = FileHash(path);
        EXPECT_THROW(TJournal journal(path), EJournalException) << path.toStdString();
        EXPECT_EQ(FileHash(path), before) << path.toStdString();
    }
}

TEST_F(JournalFile, TwoProcessesWritingAtOnceLoseAndDoubleNothing)
{
    QProcess *a = StartWriter(file, QStringLiteral("-"), 300, QStringLiteral("a"));
    QProcess *b = StartWriter(file, QStringLiteral("-"), 300, QStringLiteral("b"));
    WaitWriter(a);
    WaitWriter(b);
    TJournal journal(file);
    const auto all = journal.Query();
    ASSERT_EQ(all.size(), 600u);
    QSet<QString> keys;
    int fromA = 0;
    for (const auto &e : all) {
        keys.insert(e.Key);
        fromA += e.Operator == QLatin1String("a");
    }
    EXPECT_EQ(keys.size(), 600);
    EXPECT_EQ(fromA, 300);
}

TEST(JournalServerUrl, ReadsTheUrlAndNeverShowsItsPassword)
{
    const TJournalServer s =
        ParseJournalServerUrl(QStringLiteral("postgresql://anna:s3cr%2Ft@db.example:5433/meters?sslmode=require"));
    EXPECT_EQ(s.Host, QStringLiteral("db.example"));
    EXPECT_EQ(s.Port, 5433);
    EXPECT_EQ(s.Database, QStringLiteral("meters"));
    EXPECT_EQ(s.User, QStringLiteral("anna"));
    EXPECT_EQ(s.Password, QStringLiteral("s3cr/t"));
    EXPECT_EQ(s.Options, QStringLiteral("sslmode=require"));
    EXPECT_FALSE(s.DisplayName().contains(QStringLiteral("s3cr")));

    for (const char *bad : {"http://anna:s3cret@host/db", "postgresql://anna:s3cret@host",
                            "postgresql://anna:s3cret@host/db?sslmode=require;host=evil",
                            "postgresql://anna:s3cret@host/db?a%3Db=1", "postgresql:///db"}) {
        try {
            ParseJournalServerUrl(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EJournalException &e) {
            EXPECT_FALSE(e.Message().contains(QStringLiteral("s3cret"))) << e.what();
        }
    }
}

// A PostgreSQL server of the test's own, started once for the suite.
class JournalServer : public ::testing::Test {
protected:
    static inline std::unique_ptr<QTemporaryDir> serverDir;
    static inline int port = 0;
    static inline const QString password = QStringLiteral("team-secret-42");

    static QString Url(const QString &pw = password)
    {
        return QStringLiteral("postgresql://quillon:%1@127.0.0.1:%2/postgres").arg(pw).arg(port);
    }
    static void SetUpTestSuite()
    {
        serverDir = std::make_unique<QTemporaryDir>();
        port = FreePort();
    }
    static void TearDownTestSuite()
    {
        QProcess::execute(QStringLiteral(PG_SERVER_SCRIPT), {QStringLiteral("stop"), serverDir->path()});
        serverDir.reset();
    }
    static inline bool started = false;
    static void StartServer()
    {
        if (started)
            return;
        started = true;
        QProcess p;
        p.start(QStringLiteral(PG_SERVER_SCRIPT),
                {QStringLiteral("start"), serverDir->path(), QString::number(port), password});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    static int ServerCount()
    {
        const QString name = QStringLiteral("count");
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(port);
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(QStringLiteral("quillon"));
            db.setPassword(password);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT entry_key) FROM journal_entries")) &&
                    q.next())
                    count = q.value(0).toInt() == q.value(1).toInt() ? q.value(0).toInt() : -2;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return count;
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("journal.sqlite"));
};

// In order: the server is down first (the offline queue), then started.
TEST_F(JournalServer, KeepsEntriesWhileTheServerIsAwayThenSendsThemOnce)
{
    TJournal journal(file, ParseJournalServerUrl(Url()));
    for (int i = 0; i < 3; ++i)
        journal.Append(Entry(QStringLiteral("12345678-ABC-01-07"), i, i + 1, TJournalOutcome::Confirmed,
                             QStringLiteral("2026-12-0%1T08:00:00").arg(i + 1)));
    EXPECT_EQ(journal.ServerState(), TJournalServerState::OutOfReach);
    EXPECT_EQ(journal.PendingCount(), 3);
    EXPECT_FALSE(journal.ServerError().contains(password));
    EXPECT_EQ(journal.Query().size(), 3u);  // this laptop's own entries

    StartServer();
    EXPECT_EQ(journal.Upload(), 3);
    EXPECT_EQ(journal.ServerState(), TJournalServerState::Reached);
    EXPECT_EQ(journal.PendingCount(), 0);
    EXPECT_EQ(ServerCount(), 3);

    // A new entry goes straight on.
    journal.Append(Entry(QStringLiteral("87654321-ABC-01-07"), 1, 2, TJournalOutcome::Acknowledged,
                         QStringLiteral("2026-12-05T08:00:00")));
    EXPECT_EQ(journal.PendingCount(), 0);
    EXPECT_EQ(ServerCount(), 4);

    // A process stopped between the server's insert and the local mark sends
    // the entries again: the server keeps them once.
    RawSqlite(file, {QStringLiteral("UPDATE journal_entries SET uploaded = 0")});
    EXPECT_EQ(journal.PendingCount(), 4);
    EXPECT_EQ(journal.Upload(), 4);
    EXPECT_EQ(ServerCount(), 4);

    // Another laptop's journal sees the team's entries.
    QTemporaryDir other;
    TJournal colleague(other.filePath(QStringLiteral("j.sqlite")), ParseJournalServerUrl(Url()));
    const auto team = colleague.Query({QStringLiteral("87654321"), {}, {}, {}});
    ASSERT_EQ(team.size(), 1u);
    EXPECT_EQ(team.front().Outcome, TJournalOutcome::Acknowledged);
}

TEST_F(JournalServer, TwoLaptopsWritingAtOnceLoseAndDoubleNothing)
{
    StartServer();
    const int before = std::max(ServerCount(), 0);
    QTemporaryDir other;
    QProcess *a = StartWriter(file, Url(), 150, QStringLiteral("a"));
    QProcess *b = StartWriter(other.filePath(QStringLiteral("j.sqlite")), Url(), 150, QStringLiteral("b"));
    WaitWriter(a);
    WaitWriter(b);
    EXPECT_EQ(ServerCount(), before + 300);
}

TEST_F(JournalServer, AWrongPasswordKeepsTheEntryAndNamesNoPassword)
{
    StartServer();
    TJournal journal(file, ParseJournalServerUrl(Url(QStringLiteral("wrong-pw-77"))));
    journal.Append(Entry(QStringLiteral("12345678-ABC-01-07"), 1, 2, TJournalOutcome::Confirmed,
                         QStringLiteral("2026-12-05T08:00:00")));
    EXPECT_EQ(journal.PendingCount(), 1);
    EXPECT_EQ(journal.ServerState(), TJournalServerState::OutOfReach);
    EXPECT_FALSE(journal.ServerError().isEmpty());
    EXPECT_FALSE(journal.ServerError().contains(QStringLiteral("wrong-pw-77")));
    try {
        journal.Upload();
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const EJournalException &e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("wrong-pw-77")));
    }
}

}  // namespace
