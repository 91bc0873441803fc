// quillon-cli journal: the changes the tool wrote to meters, with filters,
// as text, JSON or CSV.

#include "cli/cli_journal.h"

#include "cli/cli_args.h"
#include "cli/cli_common.h"

#include "meters/Unit_Registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace cli {

namespace {

// A time given as a date (its start) or a date and time, in UTC unless it
// names its offset.
std::optional<QDateTime> ParseTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        time = QDateTime(date, QTime(0, 0), QTimeZone::utc());
    } else if (time.timeSpec() == Qt::LocalTime) {
        // A text without an offset was read as local time. setTimeZone keeps the clock reading and
        // swaps only the zone, so 08:00 stays 08:00 but now means UTC; a conversion would shift it
        // by this computer's offset.
        time.setTimeZone(QTimeZone::utc());
    }
    return time;
}

// Quotes a field only when a comma, a quotation mark or a line feed in it would break the row.
// Inner quotation marks are doubled, so a"b becomes "a""b", while other text comes back unchanged.
QString CsvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Any negative number becomes a question mark, so -1 is not printed as if it were a primary
// address; 0 is printed as a number.
QString AddressText(int address)
{
    return address < 0 ? QStringLiteral("?") : QString::number(address);
}

}  // namespace

std::unique_ptr<TJournal> OpenJournal(const QString &url)
{
    // A url from the caller wins; the stored server is read only when url is empty. When both are
    // empty, nothing is parsed and the journal gets a default TJournalServer.
    QString server = url;
    if (server.isEmpty())
        server = TRegCurrentUser::Instance().ReadString(QStringLiteral("Options"), QStringLiteral("JournalServer"), {});
    return std::make_unique<TJournal>(DefaultJournalFile(),
                                      server.isEmpty() ? TJournalServer{} : ParseJournalServerUrl(server));
}

int runJournal(const QStringList &args)
{
    CommandLine commandLine(QStringLiteral("journal"));
    commandLine.setUsage(
        QStringLiteral("[--meter TEXT] [--since DATE] [--until DATE] [--outcome KEY] [--json|--csv] [--journal URL]"),
        QStringLiteral("Lists the changes the tool wrote to meters, from the window or the command line,\n"
                       "oldest first: time (UTC), operator, host, port, meter, command, old and new value,\n"
                       "outcome and message. A password is never recorded. The journal is the file\n"
                       "journal.sqlite in the user's data folder; with a team's server (--journal or the\n"
                       "stored option) the server's journal is shown, this computer's own when the server\n"
                       "cannot be reached."));
    const QCommandLineOption meter(QStringLiteral("meter"),
                                   QStringLiteral("only meters whose secondary address contains TEXT, or whose "
                                                  "primary address before or after the change is TEXT"),
                                   QStringLiteral("TEXT"));
    const QCommandLineOption since(QStringLiteral("since"),
                                   QStringLiteral("only changes at or after DATE (YYYY-MM-DD or an ISO date and "
                                                  "time; UTC unless it names its offset)"),
                                   QStringLiteral("DATE"));
    const QCommandLineOption until(QStringLiteral("until"), QStringLiteral("only changes before DATE"),
                                   QStringLiteral("DATE"));
    const QCommandLineOption outcome(
        QStringLiteral("outcome"),
        QStringLiteral("only changes that ended so: confirmed, acknowledged, refused, failed or cancelled"),
        QStringLiteral("KEY"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("one JSON document"));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("comma-separated values with one header line"));
    const QCommandLineOption journal(QStringLiteral("journal"),
                                     QStringLiteral("a team's journal server: postgresql://user@host:port/database"),
                                     QStringLiteral("URL"));
    commandLine.addOptions(QStringLiteral("Options"), {meter, since, until, outcome, json, csv, journal});
    if (const auto exit = commandLine.parse(args))
        return *exit;
    const auto given = [&](const QCommandLineOption &o) { return commandLine.isSet(o.names().first()); };
    const auto valueOf = [&](const QCommandLineOption &o) { return commandLine.value(o.names().first()); };
    // Without this check the JSON branch below would return first and --csv would be dropped
    // without a word.
    if (given(json) && given(csv))
        return commandLine.usageError(QStringLiteral("--json and --csv cannot be combined."));

    TJournalFilter filter;
    filter.Meter = valueOf(meter);
    // Each pair joins an option to the filter field it fills, so both dates share one check and
    // one message. The pairs hold pointers, so *into writes straight into filter. An option that
    // was not given leaves its field as it was constructed.
    for (const auto &[option, into] : {std::pair{&since, &filter.Since}, std::pair{&until, &filter.Until}}) {
        if (!given(*option))
            continue;
        const auto time = ParseTime(valueOf(*option));
        if (!time)
            return commandLine.usageError(
                QStringLiteral("--%1 takes a date (YYYY-MM-DD) or an ISO date and time.").arg(option->names().first()));
        *into = *time;
    }
    if (given(outcome)) {
        // An unknown key gives an empty result, the same state as no --outcome at all. It is
        // refused here, since the query would otherwise run without this filter.
        filter.Outcome = JournalOutcomeFromKey(valueOf(outcome));
        if (!filter.Outcome)
            return commandLine.usageError(
                QStringLiteral("--outcome takes confirmed, acknowledged, refused, failed or cancelled."));
    }

    std::vector<TJournalEntry> entries;
    std::unique_ptr<TJournal> store;
    try {
        // Opening and querying are both finished before any entry is printed, so an exception from
        // either leaves no half-written list on stdout.
        store = OpenJournal(valueOf(journal));
        entries = store->Query(filter);
    } catch (const EJournalException &e) {
        return failure(e.Message());
    }
    // This is a notice, not a failure: the entries are still printed and the command still returns
    // ExitOk. It goes to stderr so that JSON or CSV on stdout stays parseable.
    if (store->ServerState() == TJournalServerState::OutOfReach)
        err() << QStringLiteral("The journal server cannot be reached; this computer's own entries are shown (%1)")
                     .arg(store->ServerError())
              << Qt::endl;

    if (given(json)) {
        // When no entry matches, the output is still a whole document, with an empty "entries"
        // array.
        QJsonArray list;
        for (const TJournalEntry &e : entries)
            list.append(JournalEntryToJson(e));
        putText(QJsonDocument(QJsonObject{{QStringLiteral("entries"), list}})
                    .toJson(QJsonDocument::Indented)
                    .toStdString());
        return ExitOk;
    }
    if (given(csv)) {
        // The keys of an empty entry serve as a check on the list below: a field added to
        // JournalEntryToJson trips the assertion in debug builds until it gets a column here. Only
        // the counts are compared, and an absent key reads as empty text, so a renamed key must be
        // renamed here as well.
        const QStringList columns = JournalEntryToJson(TJournalEntry{}).keys();
        // JSON objects sort their keys; the CSV keeps the order of an entry.
        static const QStringList order = {
            QStringLiteral("TimeUtc"),    QStringLiteral("Operator"),      QStringLiteral("Technician"),
            QStringLiteral("Host"),       QStringLiteral("Port"),          QStringLiteral("Source"),
            QStringLiteral("SecondaryAddress"), QStringLiteral("MeterType"), QStringLiteral("MeterTypeName"),
            QStringLiteral("AddressBefore"), QStringLiteral("AddressAfter"), QStringLiteral("Command"),
            QStringLiteral("Caption"),    QStringLiteral("OldValue"),      QStringLiteral("NewValue"),
            QStringLiteral("Outcome"),    QStringLiteral("Message"),       QStringLiteral("Key")};
        Q_ASSERT(columns.size() == order.size());
        putLine(order.join(QLatin1Char(',')));
        for (const TJournalEntry &e : entries) {
            // Values are looked up by key, so the column order comes from the list alone. toString
            // gives empty text for a JSON number, which is why numbers are told apart and go
            // through toInt.
            const QJsonObject o = JournalEntryToJson(e);
            QStringList fields;
            for (const QString &c : order)
                fields << CsvField(o.value(c).isDouble() ? QString::number(o.value(c).toInt()) : o.value(c).toString());
            putLine(fields.join(QLatin1Char(',')));
        }
        return ExitOk;
    }
    for (const TJournalEntry &e : entries) {
        const QString who = e.Technician.isEmpty() ? e.Operator : e.Technician + QStringLiteral(" (") + e.Operator + QLatin1Char(')');
        // Each arg call fills the lowest markers still left, so the calls must follow the
        // numbering: the first takes %1 to %5, the type %6, the addresses %7 and %8, the command
        // %9 and the last call %10 to %14. An empty message adds nothing, not even its two leading
        // spaces.
        putLine(QStringLiteral("%1  %2@%3  %4  %5 type %6, address %7 -> %8  %9 %10: %11 -> %12  %13%14")
                    .arg(e.TimeUtc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")), who, e.Host, e.Port,
                         e.SecondaryAddress)
                    .arg(e.MeterType)
                    .arg(AddressText(e.AddressBefore), AddressText(e.AddressAfter))
                    .arg(e.Command)
                    .arg(e.Caption, e.OldValue.isEmpty() ? QStringLiteral("?") : e.OldValue, e.NewValue,
                         JournalOutcomeText(e.Outcome),
                         e.Message.isEmpty() ? QString() : QStringLiteral("  ") + e.Message));
    }
    return ExitOk;
}

}  // namespace cli
