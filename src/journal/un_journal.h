#pragma once

// The change journal: every change the tool writes to a meter, with who made
// it, where, on which meter, what it was before and after, and whether the
// meter really took it. Meters are billing instruments; when a reading is
// disputed, the journal is what shows who changed what, and when.
//
// Entries always land first in a local SQLite file (nothing to set up, and
// nothing lost when a server is out of reach). A team names a PostgreSQL
// server in addition: each entry is then sent on to it, at once when the
// server answers, else with the next entry or query that reaches it. Every
// entry carries a unique key, so an entry sent twice (a process stopped
// between the server's insert and the local mark, two processes sending the
// same queue) is stored once.
//
// Both databases carry a schema version. An older one is brought up to date
// when opened; one from a newer version of the tool is refused before
// anything is written to it.
//
// A journal object may be used from several threads (the window's operation
// thread writes while the window's view reads): each thread gets its own
// database connection, as Qt SQL requires.

#include "transport/un_exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QSqlDatabase;

// The journal cannot be opened, read or written; the message names the
// journal and why (never a password).
class EJournalException : public EQuillonException {
public:
    using EQuillonException::EQuillonException;
};

// How a change ended.
enum class TJournalOutcome {
    Confirmed,     // the meter shows the new value when read back
    Acknowledged,  // the meter acknowledged it; nothing could be read back
    Refused,       // refused before anything was sent (a check, a bad value)
    Failed,        // sent, but the meter did not take it or did not answer
    Cancelled,     // the technician ended it before anything was sent
};

// The key stored for an outcome ("confirmed", "acknowledged", ...) and back.
QString JournalOutcomeKey(TJournalOutcome outcome);
std::optional<TJournalOutcome> JournalOutcomeFromKey(const QString &key);
// The outcome as a technician reads it, in the interface language.
QString JournalOutcomeText(TJournalOutcome outcome);

struct TJournalEntry {
    QString Key;         // unique over all journals (made when empty)
    QDateTime TimeUtc;   // when the change ended
    QString Operator;    // the system user
    QString Technician;  // the name set in the options; may be empty
    QString Host;
    QString Port;        // the line: "COM3 (/dev/ttyUSB0)", "tcp://…"
    QString Source;      // "window", "cli", "plan"
    // The meter: its secondary address ("12345678-ABC-01-07"), type number
    // and name, and its primary address before and after the change.
    QString SecondaryAddress;
    int MeterType = 0;
    QString MeterTypeName;
    int AddressBefore = -1;  // -1: not known
    int AddressAfter = -1;
    int Command = 0;
    QString Caption;
    QString OldValue;  // empty where the value was not read before
    QString NewValue;
    TJournalOutcome Outcome = TJournalOutcome::Failed;
    QString Message;
};

// What a query returns: entries whose meter text (secondary address, or the
// primary address as a number) contains Meter, at or after Since, before
// Until, with the outcome given. Empty fields do not filter.
struct TJournalFilter {
    QString Meter;
    QDateTime Since;
    QDateTime Until;
    std::optional<TJournalOutcome> Outcome;
};

// A team's PostgreSQL server. The password is held only in memory (the
// options keep it in the system's keyring).
struct TJournalServer {
    QString Host;
    int Port = 5432;
    QString Database;
    QString User;
    QString Password;
    QString Options;  // connect options, e.g. "sslmode=require"

    bool IsSet() const { return !Host.isEmpty() || !Database.isEmpty(); }
    // "postgresql://user@host:5432/db": the server named for a message,
    // never with its password.
    QString DisplayName() const;
};

// Reads "postgresql://user:password@host:port/database?option=value&…";
// throws EJournalException on anything else (the message never repeats the
// password).
TJournalServer ParseJournalServerUrl(const QString &url);

// Where the journal sits when nothing else is set: journal.sqlite in the
// user's data folder.
QString DefaultJournalFile();

// The schema version this build reads and writes.
inline constexpr int kJournalSchemaVersion = 1;

// Whether the state of the team server: not set, reached, or out of reach
// (entries wait in the local file).
enum class TJournalServerState { NotSet, Reached, OutOfReach };

class TJournal {
    Q_DECLARE_TR_FUNCTIONS(TJournal)

public:
    // Opens (or makes) the local file and checks its schema; the server, when
    // set, is tried at the first write or query, not here, so a journal opens
    // without a network. Throws EJournalException.
    explicit TJournal(const QString &localFile, const TJournalServer &server = {});
    ~TJournal();
    TJournal(const TJournal &) = delete;
    TJournal &operator=(const TJournal &) = delete;

    const QString &LocalFile() const { return m_localFile; }
    const TJournalServer &Server() const { return m_server; }

    // Stores entry (filling its key and time when empty) in the local file,
    // then sends what waits to the server when one is set. A server out of
    // reach is no error: the entry waits. Throws EJournalException when the
    // local file cannot take it.
    void Append(TJournalEntry entry);

    // Sends every entry that waits in the local file to the server; the
    // number sent. Throws EJournalException when the server cannot be reached.
    int Upload();
    // How many entries wait for the server.
    int PendingCount();
    // The state of the server after the last attempt, and its last error.
    TJournalServerState ServerState() const;
    QString ServerError() const;

    // Entries in time order (oldest first): from the server when one is set
    // and reached (after sending what waits), else from the local file.
    std::vector<TJournalEntry> Query(const TJournalFilter &filter = {});

private:
    QSqlDatabase LocalDb();
    QSqlDatabase ServerDb();
    std::vector<TJournalEntry> QueryIn(QSqlDatabase db, const TJournalFilter &filter, const QString &journal);
    int UploadLocked();

    QString m_localFile;
    TJournalServer m_server;
    QString m_connectionBase;
    mutable QMutex m_mutex;
    QStringList m_connections;
    TJournalServerState m_serverState = TJournalServerState::NotSet;
    QString m_serverError;
    bool m_serverSchemaChecked = false;
};

// An entry as a JSON object (the field names of TJournalEntry, the outcome by
// its key, times in ISO 8601 UTC) and back.
QJsonObject JournalEntryToJson(const TJournalEntry &entry);
