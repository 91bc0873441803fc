/*
 * Completes journal entries with what a flow does not supply: the session's operator, host and
 * port, and the meter's identity. The session is built once and its values are copied into each
 * entry recorded. A journal failure comes back as text, empty on success, instead of as an
 * exception.
 */
#include "commands/un_flow_journal.h"

#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"
#include "mbus/un_mbus.h"

#include <QCoreApplication>
#include <QSysInfo>

TJournalSession MakeJournalSession(const QString &source, const QString &port, const QString &technician)
{
    TJournalSession s;
    // USERNAME is used only where USER is not set; with neither, the operator is empty.
    s.Operator = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    s.Technician = technician;
    s.Host = QSysInfo::machineHostName();
    s.Port = port;
    s.Source = source;
    return s;
}

QString TFlowJournal::Record(TJournalEntry entry, const TMeter &meter)
{
    entry.Operator = m_session.Operator;
    entry.Technician = m_session.Technician;
    entry.Host = m_session.Host;
    entry.Port = m_session.Port;
    entry.Source = m_session.Source;
    entry.SecondaryAddress = FormatSecondaryAddress(meter.SecondaryAddress);
    entry.MeterType = meter.MeterType;
    entry.MeterTypeName = DisplayName(meter.MeterType);
    // A negative address means none was given: -1 with the meter at 5 records 5.
    if (entry.AddressAfter < 0)
        entry.AddressAfter = meter.Address;
    try {
        m_journal.Append(std::move(entry));
    } catch (const EJournalException &e) {
        return e.Message();
    }
    return {};
}

QString PasswordNotRecorded()
{
    return QCoreApplication::translate("TFlowJournal", "(a password is not recorded)");
}
