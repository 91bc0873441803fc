#include "journal/un_journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QRegularExpression>
#include <QTimeZone>

#include <atomic>

namespace {

// Times are stored as text in one fixed form, so that text order is time
// order in both databases.
QString TimeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QDateTime TimeFromText(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    time.setTimeZone(QTimeZone::utc());
    return time;
}

enum class TDialect { Sqlite, Postgres };

// The columns an entry is stored in, in the order of the insert below.
constexpr const char *kColumns =
    "entry_key, time_utc, operator, technician, host, port, source, secondary_address, meter_type, "
    "meter_type_name, address_before, address_after, command, caption, old_value, new_value, outcome, message";

// The schema, one step per version: step n takes a database from version n
// to n + 1. A new version appends a step; a step is never changed once
// released.
QStringList SchemaStep(int from, TDialect dialect)
{
    const bool sqlite = dialect == TDialect::Sqlite;
    switch (from) {
    case 0:
        return {
            QStringLiteral("CREATE TABLE journal_schema (version INTEGER NOT NULL)"),
            QStringLiteral("INSERT INTO journal_schema (version) VALUES (0)"),
            QStringLiteral("CREATE TABLE journal_entries ("
                           "seq %1 PRIMARY KEY%2, "
                           "entry_key TEXT NOT NULL UNIQUE, "
                           "time_utc TEXT NOT NULL, "
                           "operator TEXT NOT NULL, technician TEXT NOT NULL, host TEXT NOT NULL, "
                           "port TEXT NOT NULL, source TEXT NOT NULL, "
                           "secondary_address TEXT NOT NULL, meter_type INTEGER NOT NULL, "
                           "meter_type_name TEXT NOT NULL, "
                           "address_before INTEGER NOT NULL, address_after INTEGER NOT NULL, "
                           "command INTEGER NOT NULL, caption TEXT NOT NULL, "
                           "old_value TEXT NOT NULL, new_value TEXT NOT NULL, "
                           "outcome TEXT NOT NULL, message TEXT NOT NULL%3)")
                .arg(sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGSERIAL"),
                     sqlite ? QStringLiteral(" AUTOINCREMENT") : QString(),
                     // Only the local file keeps which entries the server has.
                     sqlite ? QStringLiteral(", uploaded INTEGER NOT NULL DEFAULT 0") : QString()),
            QStringLiteral("CREATE INDEX journal_entries_time ON journal_entries (time_utc)"),
        };
    default:
        return {};
    }
}

[[noreturn]] void Fail(const QString &journal, const QString &why)
{
    throw EJournalException(TJournal::tr("The change journal %1 cannot be used: %2").arg(journal, why));
}

[[noreturn]] void FailQuery(const QString &journal, const QSqlQuery &query)
{
    Fail(journal, query.lastError().text());
}

void Exec(QSqlQuery &query, const QString &sql, const QString &journal)
{
    if (!query.exec(sql))
        FailQuery(journal, query);
}

// The version of the journal in db: 0 when the database is empty. Refuses a
// database that holds tables but no journal.
int SchemaVersion(QSqlDatabase &db, const QString &journal)
{
    const QStringList tables = db.tables();
    if (db.lastError().isValid())
        Fail(journal, db.lastError().text());
    if (!tables.contains(QStringLiteral("journal_schema"))) {
        if (tables.isEmpty())
            return 0;
        Fail(journal, TJournal::tr("the database holds no change journal."));
    }
    QSqlQuery query(db);
    Exec(query, QStringLiteral("SELECT version FROM journal_schema"), journal);
    if (!query.next())
        Fail(journal, TJournal::tr("its version is missing."));
    return query.value(0).toInt();
}

// Brings db up to the version this build knows, inside the transaction the
// caller holds; refuses a newer one before anything is written.
void Migrate(QSqlDatabase &db, TDialect dialect, const QString &journal)
{
    const int version = SchemaVersion(db, journal);
    if (version > kJournalSchemaVersion)
        throw EJournalException(TJournal::tr("The change journal %1 was written by a newer version of Quillon 3 "
                                   "(journal version %2; this version knows up to %3). It was left unchanged.")
                                    .arg(journal)
                                    .arg(version)
                                    .arg(kJournalSchemaVersion));
    QSqlQuery query(db);
    for (int from = version; from < kJournalSchemaVersion; ++from) {
        for (const QString &sql : SchemaStep(from, dialect))
            Exec(query, sql, journal);
        Exec(query, QStringLiteral("UPDATE journal_schema SET version = %1").arg(from + 1), journal);
    }
}

// A text column is never NULL: a QString that is null binds as NULL.
QString Text(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

void BindEntry(QSqlQuery &query, const TJournalEntry &e)
{
    query.addBindValue(Text(e.Key));
    query.addBindValue(TimeText(e.TimeUtc));
    query.addBindValue(Text(e.Operator));
    query.addBindValue(Text(e.Technician));
    query.addBindValue(Text(e.Host));
    query.addBindValue(Text(e.Port));
    query.addBindValue(Text(e.Source));
    query.addBindValue(Text(e.SecondaryAddress));
    query.addBindValue(e.MeterType);
    query.addBindValue(Text(e.MeterTypeName));
    query.addBindValue(e.AddressBefore);
    query.addBindValue(e.AddressAfter);
    query.addBindValue(e.Command);
    query.addBindValue(Text(e.Caption));
    query.addBindValue(Text(e.OldValue));
    query.addBindValue(Text(e.NewValue));
    query.addBindValue(JournalOutcomeKey(e.Outcome));
    query.addBindValue(Text(e.Message));
}

QString InsertSql(TDialect dialect)
{
    QString sql = QStringLiteral("INSERT INTO journal_entries (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                 "?, ?, ?, ?) ON CONFLICT (entry_key) DO NOTHING")
                      .arg(QLatin1String(kColumns));
    Q_UNUSED(dialect);
    return sql;
}

TJournalEntry EntryFromRecord(const QSqlQuery &q)
{
    TJournalEntry e;
    int i = 0;
    e.Key = q.value(i++).toString();
    e.TimeUtc = TimeFromText(q.value(i++).toString());
    e.Operator = q.value(i++).toString();
    e.Technician = q.value(i++).toString();
    e.Host = q.value(i++).toString();
    e.Port = q.value(i++).toString();
    e.Source = q.value(i++).toString();
    e.SecondaryAddress = q.value(i++).toString();
    e.MeterType = q.value(i++).toInt();
    e.MeterTypeName = q.value(i++).toString();
    e.AddressBefore = q.value(i++).toInt();
    e.AddressAfter = q.value(i++).toInt();
    e.Command = q.value(i++).toInt();
    e.Caption = q.value(i++).toString();
    e.OldValue = q.value(i++).toString();
    e.NewValue = q.value(i++).toString();
    e.Outcome = JournalOutcomeFromKey(q.value(i++).toString()).value_or(TJournalOutcome::Failed);
    e.Message = q.value(i++).toString();
    return e;
}

// A LIKE pattern that finds text literally.
QString ContainsPattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

std::atomic<int> g_journalCount{0};

}  // namespace

QString JournalOutcomeKey(TJournalOutcome outcome)
{
    switch (outcome) {
    case TJournalOutcome::Confirmed:
        return QStringLiteral("confirmed");
    case TJournalOutcome::Acknowledged:
        return QStringLiteral("acknowledged");
    case TJournalOutcome::Refused:
        return QStringLiteral("refused");
    case TJournalOutcome::Failed:
        return QStringLiteral("failed");
    case TJournalOutcome::Cancelled:
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("failed");
}

std::optional<TJournalOutcome> JournalOutcomeFromKey(const QString &key)
{
    for (TJournalOutcome o : {TJournalOutcome::Confirmed, TJournalOutcome::Acknowledged, TJournalOutcome::Refused,
                              TJournalOutcome::Failed, TJournalOutcome::Cancelled})
        if (JournalOutcomeKey(o) == key)
            return o;
    return std::nullopt;
}

QString JournalOutcomeText(TJournalOutcome outcome)
{
    switch (outcome) {
    case TJournalOutcome::Confirmed:
        return TJournal::tr("Confirmed by read-back");
    case TJournalOutcome::Acknowledged:
        return TJournal::tr("Acknowledged only");
    case TJournalOutcome::Refused:
        return TJournal::tr("Refused");
    case TJournalOutcome::Failed:
        return TJournal::tr("Failed");
    case TJournalOutcome::Cancelled:
        return TJournal::tr("Cancelled");
    }
    return {};
}

QString TJournalServer::DisplayName() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(Host);
    url.setPort(Port);
    url.setUserName(User);
    url.setPath(QLatin1Char('/') + Database);
    return url.toString();
}

TJournalServer ParseJournalServerUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")) ||
        url.host().isEmpty())
        throw EJournalException(
            TJournal::tr("Not a journal server: give it as postgresql://user@host:port/database."));
    TJournalServer server;
    server.Host = url.host();
    server.Port = url.port(5432);
    server.Database = url.path().mid(1);
    server.User = url.userName();
    server.Password = url.password();
    if (server.Database.isEmpty() || server.Database.contains(QLatin1Char('/')))
        throw EJournalException(TJournal::tr("The journal server %1 names no database.").arg(server.DisplayName()));
    QStringList options;
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Only plain libpq options: a ';' or '=' in them would let the text
        // add options of its own.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:/-]*$"));
        if (!plain.match(key).hasMatch() || !plain.match(value).hasMatch() || key.isEmpty())
            throw EJournalException(TJournal::tr("The journal server %1 has an option that is not understood: %2")
                                        .arg(server.DisplayName(), key));
        options << key + QLatin1Char('=') + value;
    }
    server.Options = options.join(QLatin1Char(';'));
    return server;
}

QString DefaultJournalFile()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("Quillon 3/journal.sqlite"));
}

TJournal::TJournal(const QString &localFile, const TJournalServer &server)
    : m_localFile(localFile),
      m_server(server),
      m_connectionBase(QStringLiteral("quillon-journal-%1").arg(g_journalCount.fetch_add(1)))
{
    const QFileInfo info(localFile);
    if (info.exists() && !info.isFile())
        Fail(localFile, TJournal::tr("it is not a regular file."));
    if (!QDir().mkpath(info.absolutePath()))
        Fail(localFile, TJournal::tr("its folder cannot be made."));
    m_serverState = server.IsSet() ? TJournalServerState::OutOfReach : TJournalServerState::NotSet;
    QMutexLocker lock(&m_mutex);
    QSqlDatabase db = LocalDb();
    Q_UNUSED(db);
}

TJournal::~TJournal()
{
    for (const QString &name : std::as_const(m_connections)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QSqlDatabase TJournal::LocalDb()
{
    const QString name = m_connectionBase + QStringLiteral("-local-%1")
                                                 .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    m_connections << name;
    db.setDatabaseName(m_localFile);
    // Another process may be writing: wait for it rather than fail.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        Fail(m_localFile, db.lastError().text());

    QSqlQuery query(db);
    // One writer at a time from the start, so that two processes opening a
    // new journal at once do not both make its tables.
    Exec(query, QStringLiteral("BEGIN IMMEDIATE"), m_localFile);
    try {
        Migrate(db, TDialect::Sqlite, m_localFile);
    } catch (...) {
        query.exec(QStringLiteral("ROLLBACK"));
        db.close();
        throw;
    }
    Exec(query, QStringLiteral("COMMIT"), m_localFile);
    // Write-ahead logging: readers do not wait for a writer, and a commit
    // costs no full sync of the file; a crash of the program loses nothing
    // committed.
    Exec(query, QStringLiteral("PRAGMA journal_mode=WAL"), m_localFile);
    Exec(query, QStringLiteral("PRAGMA synchronous=NORMAL"), m_localFile);
    return db;
}

QSqlDatabase TJournal::ServerDb()
{
    const QString name = m_connectionBase + QStringLiteral("-server-%1")
                                                 .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    const QString shown = m_server.DisplayName();
    QSqlDatabase db;
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase::database(name, false);
        if (db.isOpen()) {
            // A connection that the server dropped is opened anew.
            QSqlQuery ping(db);
            if (ping.exec(QStringLiteral("SELECT 1")) && m_serverSchemaChecked)
                return db;
            db.close();
        }
    } else {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            throw EJournalException(
                TJournal::tr("The journal server %1 cannot be used: the PostgreSQL driver of Qt is not installed.").arg(shown));
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        m_connections << name;
        db.setHostName(m_server.Host);
        db.setPort(m_server.Port);
        db.setDatabaseName(m_server.Database);
        db.setUserName(m_server.User);
        db.setPassword(m_server.Password);
        QString options = QStringLiteral("connect_timeout=5");
        if (!m_server.Options.isEmpty())
            options += QLatin1Char(';') + m_server.Options;
        db.setConnectOptions(options);
    }
    // A connection that failed is dropped whole, so that the next attempt
    // starts from a clean driver.
    auto drop = [&]() {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        m_connections.removeAll(name);
    };
    if (!db.open()) {
        const QString why = db.lastError().text();
        drop();
        throw EJournalException(TJournal::tr("The journal server %1 cannot be reached: %2").arg(shown, why));
    }
    if (!m_serverSchemaChecked) {
        try {
            QSqlQuery query(db);
            if (!db.transaction())
                Fail(shown, db.lastError().text());
            try {
                // Laptops that meet a new server at once make its tables once.
                Exec(query, QStringLiteral("SELECT pg_advisory_xact_lock(727001)"), shown);
                Migrate(db, TDialect::Postgres, shown);
            } catch (...) {
                db.rollback();
                throw;
            }
            if (!db.commit())
                Fail(shown, db.lastError().text());
        } catch (...) {
            drop();
            throw;
        }
        m_serverSchemaChecked = true;
    }
    return db;
}

void TJournal::Append(TJournalEntry entry)
{
    if (entry.Key.isEmpty())
        entry.Key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!entry.TimeUtc.isValid())
        entry.TimeUtc = QDateTime::currentDateTimeUtc();
    QMutexLocker lock(&m_mutex);
    QSqlDatabase db = LocalDb();
    QSqlQuery query(db);
    if (!query.prepare(InsertSql(TDialect::Sqlite)))
        FailQuery(m_localFile, query);
    BindEntry(query, entry);
    if (!query.exec())
        FailQuery(m_localFile, query);
    if (m_server.IsSet()) {
        try {
            UploadLocked();
        } catch (const EJournalException &) {
            // The entry waits in the local file for the next connection.
        }
    }
}

int TJournal::Upload()
{
    QMutexLocker lock(&m_mutex);
    return UploadLocked();
}

int TJournal::UploadLocked()
{
    if (!m_server.IsSet())
        return 0;
    QSqlDatabase local = LocalDb();
    QSqlDatabase server;
    try {
        server = ServerDb();
    } catch (const EJournalException &e) {
        m_serverState = TJournalServerState::OutOfReach;
        m_serverError = e.Message();
        throw;
    }
    const QString shown = m_server.DisplayName();

    QSqlQuery pending(local);
    Exec(pending,
         QStringLiteral("SELECT %1 FROM journal_entries WHERE uploaded = 0 ORDER BY seq").arg(QLatin1String(kColumns)),
         m_localFile);
    std::vector<TJournalEntry> entries;
    while (pending.next())
        entries.push_back(EntryFromRecord(pending));
    pending.finish();

    auto failServer = [&](const QString &why) -> void {
        server.rollback();
        m_serverState = TJournalServerState::OutOfReach;
        m_serverError = TJournal::tr("The journal server %1 did not take the entries: %2").arg(shown, why);
        throw EJournalException(m_serverError);
    };
    // The server's insert comes first and the local mark after it: a process
    // stopped in between sends the entries again, and the server's unique
    // key keeps them once.
    if (!entries.empty()) {
        if (!server.transaction())
            failServer(server.lastError().text());
        QSqlQuery insert(server);
        if (!insert.prepare(InsertSql(TDialect::Postgres)))
            failServer(insert.lastError().text());
        for (const TJournalEntry &e : entries) {
            BindEntry(insert, e);
            if (!insert.exec())
                failServer(insert.lastError().text());
        }
        if (!server.commit())
            failServer(server.lastError().text());

        QSqlQuery mark(local);
        Exec(mark, QStringLiteral("BEGIN IMMEDIATE"), m_localFile);
        if (!mark.prepare(QStringLiteral("UPDATE journal_entries SET uploaded = 1 WHERE entry_key = ?")))
            FailQuery(m_localFile, mark);
        for (const TJournalEntry &e : entries) {
            mark.addBindValue(e.Key);
            if (!mark.exec()) {
                QSqlQuery(local).exec(QStringLiteral("ROLLBACK"));
                FailQuery(m_localFile, mark);
            }
        }
        QSqlQuery commit(local);
        Exec(commit, QStringLiteral("COMMIT"), m_localFile);
    }
    m_serverState = TJournalServerState::Reached;
    m_serverError.clear();
    return static_cast<int>(entries.size());
}

int TJournal::PendingCount()
{
    QMutexLocker lock(&m_mutex);
    QSqlQuery query(LocalDb());
    Exec(query, QStringLiteral("SELECT COUNT(*) FROM journal_entries WHERE uploaded = 0"), m_localFile);
    query.next();
    return m_server.IsSet() ? query.value(0).toInt() : 0;
}

TJournalServerState TJournal::ServerState() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverState;
}

QString TJournal::ServerError() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverError;
}

std::vector<TJournalEntry> TJournal::Query(const TJournalFilter &filter)
{
    QMutexLocker lock(&m_mutex);
    if (m_server.IsSet()) {
        try {
            UploadLocked();
            return QueryIn(ServerDb(), filter, m_server.DisplayName());
        } catch (const EJournalException &) {
            // Out of reach: this laptop's own entries stand in.
        }
    }
    return QueryIn(LocalDb(), filter, m_localFile);
}

std::vector<TJournalEntry> TJournal::QueryIn(QSqlDatabase db, const TJournalFilter &filter, const QString &journal)
{
    QStringList where;
    QVariantList values;
    if (!filter.Meter.isEmpty()) {
        QString clause = QStringLiteral("secondary_address LIKE ? ESCAPE '\\'");
        values << ContainsPattern(filter.Meter);
        bool isNumber = false;
        const int address = filter.Meter.toInt(&isNumber);
        if (isNumber) {
            clause += QStringLiteral(" OR address_before = ? OR address_after = ?");
            values << address << address;
        }
        where << QLatin1Char('(') + clause + QLatin1Char(')');
    }
    if (filter.Since.isValid()) {
        where << QStringLiteral("time_utc >= ?");
        values << TimeText(filter.Since);
    }
    if (filter.Until.isValid()) {
        where << QStringLiteral("time_utc < ?");
        values << TimeText(filter.Until);
    }
    if (filter.Outcome) {
        where << QStringLiteral("outcome = ?");
        values << JournalOutcomeKey(*filter.Outcome);
    }
    QString sql = QStringLiteral("SELECT %1 FROM journal_entries").arg(QLatin1String(kColumns));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY time_utc, seq");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        FailQuery(journal, query);
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        FailQuery(journal, query);
    std::vector<TJournalEntry> entries;
    while (query.next())
        entries.push_back(EntryFromRecord(query));
    return entries;
}

QJsonObject JournalEntryToJson(const TJournalEntry &e)
{
    return QJsonObject{
        {QStringLiteral("Key"), e.Key},
        {QStringLiteral("TimeUtc"), TimeText(e.TimeUtc)},
        {QStringLiteral("Operator"), e.Operator},
        {QStringLiteral("Technician"), e.Technician},
        {QStringLiteral("Host"), e.Host},
        {QStringLiteral("Port"), e.Port},
        {QStringLiteral("Source"), e.Source},
        {QStringLiteral("SecondaryAddress"), e.SecondaryAddress},
        {QStringLiteral("MeterType"), e.MeterType},
        {QStringLiteral("MeterTypeName"), e.MeterTypeName},
        {QStringLiteral("AddressBefore"), e.AddressBefore < 0 ? QJsonValue() : QJsonValue(e.AddressBefore)},
        {QStringLiteral("AddressAfter"), e.AddressAfter < 0 ? QJsonValue() : QJsonValue(e.AddressAfter)},
        {QStringLiteral("Command"), e.Command},
        {QStringLiteral("Caption"), e.Caption},
        {QStringLiteral("OldValue"), e.OldValue},
        {QStringLiteral("NewValue"), e.NewValue},
        {QStringLiteral("Outcome"), JournalOutcomeKey(e.Outcome)},
        {QStringLiteral("Message"), e.Message},
    };
}
