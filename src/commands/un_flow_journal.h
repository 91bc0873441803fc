#pragma once

// What the command flows put into the change journal: the front end names
// who works and on which line (the session); each flow adds the meter, the
// command, the values and how it ended.

#include "journal/un_journal.h"

class TMeter;

// The part of every entry that the front end knows.
struct TJournalSession {
    QString Operator;    // the system user
    QString Technician;  // the name from the options; may be empty
    QString Host;
    QString Port;        // the line as a technician names it
    QString Source;      // "window", "cli", "plan"
};

// A session of the system user on this host.
TJournalSession MakeJournalSession(const QString &source, const QString &port, const QString &technician);

class TFlowJournal {
public:
    TFlowJournal(TJournal &journal, TJournalSession session) : m_journal(journal), m_session(std::move(session)) {}

    const TJournalSession &Session() const { return m_session; }
    void SetPort(const QString &port) { m_session.Port = port; }

    // Stores entry with the session's fields and meter's identity (its
    // primary address as AddressAfter when the entry has none). Returns the
    // journal's message when it could not take the entry, else empty: the
    // change on the meter stands either way, so the caller reports it.
    QString Record(TJournalEntry entry, const TMeter &meter);

private:
    TJournal &m_journal;
    TJournalSession m_session;
};

// The value text of a password in an entry: a password is never recorded.
QString PasswordNotRecorded();
