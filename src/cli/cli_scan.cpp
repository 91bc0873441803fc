// quillon-cli scan: the bus scan, by primary address or by secondary address
// with wildcards, over a list of baud rates; the scan options default to the
// stored ones.

#include "cli/cli_common.h"
#include "cli/cli_line.h"
#include "cli/cli_meter.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_json.h"
#include "meters/Unit_MeterType.h"
#include "meters/Unit_Registry.h"
#include "operations/un_scanned_meters.h"

#include <QCoreApplication>
#include <cstdio>
#include <tuple>

namespace cli {

namespace {

// Returns the scan's document without its closing brace, because runScan may add a "readouts"
// array to the same object. An empty scan gives {"meters":[],"collisions":[],"unread":[] and the
// caller puts the end to it.
std::string scanJson(const TScannedMeters &list)
{
    std::string doc = std::string() + "{\"meters\":[";
    for (int i = 0; i < list.Count(); ++i) {
        const TMeter &m = list.At(i);
        if (i)
            doc += ',';
        doc += "{\"type\":" + std::to_string(m.MeterType) + ",\"type_name\":";
        AppendJsonString(doc, DisplayName(m.MeterType));
        doc += ",\"address\":" + std::to_string(m.Address) + ",\"secondary_address\":";
        AppendJsonString(doc, FormatSecondaryAddress(m.SelectionAddress()));
        doc += ",\"baud\":" + std::to_string(m.CommParams.Baud);
        doc += ",\"found_by\":";
        // The address mode kept in the meter tells which kind of search found it.
        doc += m.UseSecondaryAddress ? "\"secondary\"" : "\"primary\"";
        doc += ",\"header\":";
        AppendHeaderJson(doc, m.SecondaryAddress);
        doc += '}';
    }
    doc += "],\"collisions\":[";
    // The collisions are plain numbers, not objects like the entries of the other two arrays.
    for (int i = 0; i < list.Collisions().size(); ++i) {
        if (i)
            doc += ',';
        doc += std::to_string(list.Collisions().at(i));
    }
    // Meters that answered a probe but could not be read: the primary
    // address probed, or the secondary address that selected it.
    doc += "],\"unread\":[";
    for (int i = 0; i < list.Unread().size(); ++i) {
        const TUnreadMeter &u = list.Unread().at(i);
        if (i)
            doc += ',';
        doc += "{\"address\":";
        // A negative address marks a meter reached by its secondary address. Exactly one of the
        // two fields is filled: address 5 gives 5 and null, a negative one gives null and the
        // secondary address as text.
        doc += u.Address >= 0 ? std::to_string(u.Address) : std::string("null");
        doc += ",\"secondary_address\":";
        if (u.Address >= 0)
            doc += "null";
        else
            AppendJsonString(doc, FormatSecondaryAddress(u.SecondaryAddress));
        doc += ",\"baud\":" + std::to_string(u.Baud) + ",\"error\":";
        AppendJsonString(doc, u.Error);
        doc += '}';
    }
    doc += ']';
    return doc;
}

// The scan's progress on the terminal's progress line: the address tried,
// the baud rate, the meters found so far and the time.
class ScanProgress : public TScanProgressView {
public:
    // Both arguments are kept as references, so the progress line and the list have to outlive
    // this object.
    ScanProgress(ProgressLine &line, const TScannedMeters &list) : m_line(line), m_list(list) {}
    // Nothing to draw yet: the line appears with the first address tried.
    void ShowScan(const QString &) override {}
    void ShowScanProgress(const QString &baudRate, const QString &address, const QString &) override
    {
        // The count is taken from the list at each call, while the scan is still filling it.
        // Address 12 at 2400 baud with 3 meters so far shows "Scanning: address 12, 2400 baud, 3
        // found".
        m_line.show(QStringLiteral("Scanning: address %1, %2 baud, %3 found").arg(address, baudRate).arg(m_list.Count()));
    }
    void HideScan() override { m_line.clear(); }

private:
    ProgressLine &m_line;
    const TScannedMeters &m_list;
};

}  // namespace

// Options are checked first, then laid over the stored ones. The scan fills one list, and from
// that list come the output, the optional readouts and the exit code.
int runScan(const QStringList &args)
{
    CommandLine commandLine(QStringLiteral("scan"));
    commandLine.setUsage(
        QStringLiteral("[--baud 300,2400] [--secondary] [--from N] [--to N]\n"
                       "[--no-broadcast] [--retries N] [--read] [line options]"),
        QStringLiteral("Scans the bus for meters and reads each one that answers alone (one telegram).\n"
                       "The scan options default to the stored ones. The output is one line per meter\n"
                       "found (type, address, secondary address, baud rate) and the number found; --verbose\n"
                       "adds the scan's log with every decoded telegram. A meter that answers but cannot be\n"
                       "read is named after them (under \"unread\" with --json); the exit code is then 1.\n"
                       "With --read every meter found is then read with all its telegrams in the same port\n"
                       "session, as 'read' does with a list of meters (with --json under \"readouts\")."));
    commandLine.addOptions(
        QStringLiteral("Scan options"),
        {QCommandLineOption(QStringLiteral("baud"), QStringLiteral("comma-separated baud rates, scanned in this order"),
                            QStringLiteral("LIST")),
         QCommandLineOption(QStringLiteral("secondary"), QStringLiteral("search by secondary address with wildcards")),
         QCommandLineOption(QStringLiteral("from"), QStringLiteral("first primary address (0-250)"), QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("to"), QStringLiteral("last primary address (0-250)"), QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("no-broadcast"), QStringLiteral("do not probe address 254 first")),
         QCommandLineOption(QStringLiteral("retries"), QStringLiteral("attempts per address (0-10)"), QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("read"), QStringLiteral("read every meter found, with all its telegrams")),
         QCommandLineOption(QStringLiteral("verbose"),
                            QStringLiteral("print the scan's log as the output window shows it: every probe\n"
                                           "and the decoded telegrams (default: one line per meter found)"))});
    addLineOptions(commandLine);
    if (const auto exit = commandLine.parse(args))
        return *exit;
    LineOptions line;
    if (const QString error = readLineOptions(commandLine, line); !error.isEmpty())
        return commandLine.usageError(error);
    // Without --verbose the people's output is the list of meters found
    // (with --read their readouts): the probes and dumps stay out of it.
    const bool verbose = commandLine.isSet(QStringLiteral("verbose"));
    // Set before the session is built from these options; the session's log is switched on again
    // later if --read asks for readouts.
    line.logSilent = !verbose;
    // An option not given stays without a value, which differs from 0: --from 0 sets the range's
    // start, a missing --from keeps the stored one.
    std::optional<QVector<int>> bauds;
    std::optional<int> from, to, retries;
    const bool secondary = commandLine.isSet(QStringLiteral("secondary"));
    const bool noBroadcast = commandLine.isSet(QStringLiteral("no-broadcast"));
    const bool readFound = commandLine.isSet(QStringLiteral("read"));
    if (commandLine.isSet(QStringLiteral("baud"))) {
        const QString v = commandLine.value(QStringLiteral("baud"));
        QVector<int> list;
        // Blanks around an item are dropped, so "300, 2400" is accepted. The rates keep the order
        // in which they were typed.
        for (const QString &item : v.split(QLatin1Char(','))) {
            const auto rate = parseInt(item.trimmed(), 1, 256000);
            // The range alone is not enough: a number inside it is still refused unless the table
            // of supported rates holds it. One bad item refuses the whole list.
            if (!rate || std::find(TSerialCommunicator::kBaudRates.begin(), TSerialCommunicator::kBaudRates.end(),
                                   *rate) == TSerialCommunicator::kBaudRates.end())
                return commandLine.usageError(QStringLiteral("--baud: '%1' is no list of supported baud rates").arg(v));
            list << *rate;
        }
        bauds = list;
    }
    // The three numeric options share one check. The tuple holds a pointer to the variable, so the
    // assignment through target fills from, to or retries itself.
    for (auto [name, max, target] : {std::tuple{"from", 250, &from}, std::tuple{"to", 250, &to},
                                     std::tuple{"retries", 10, &retries}}) {
        if (!commandLine.isSet(QLatin1String(name)))
            continue;
        *target = parseInt(commandLine.value(QLatin1String(name)), 0, max);
        if (!*target)
            return commandLine.usageError(QStringLiteral("--%1 needs a number from 0 to %2").arg(QLatin1String(name)).arg(max));
    }

    LineSession session(line);
    TFormCommunication &form = session.form();
    // The stored options are the base, and the lines below replace only what the command line
    // gave.
    TScanOptions options = form.StoredScanOptions();
    // The flag can only switch the wildcard search on; without it the stored setting decides. In
    // the same way --no-broadcast can only switch the broadcast probe off.
    if (secondary)
        options.WildCard = true;
    if (bauds)
        options.BaudRates = *bauds;
    if (from)
        options.RangeFrom = *from;
    if (to)
        options.RangeTo = *to;
    if (retries)
        options.RetryCount = *retries;
    if (noBroadcast)
        options.Broadcast = false;
    // Compared after the merge, as one end may come from the stored options: --from 100 with a
    // stored last address of 50 is refused. A range taken wholly from the store is not checked
    // here.
    if ((from || to) && options.RangeFrom > options.RangeTo)
        return commandLine.usageError(QStringLiteral("the first address %1 is greater than the last address %2 (--from, --to)")
                              .arg(options.RangeFrom)
                              .arg(options.RangeTo));

    session.warnShortReplyWindow(options.BaudRates);
    TScannedMeters list;
    // Takes the list by reference, so it is declared after it, and both live through the scan.
    ScanProgress progress(session.progress(), list);
    form.SetScanView(&progress);
    form.ScanMeters(list, options);
    // The view is a local object, so the form's pointer to it is taken back once the scan has
    // returned.
    form.SetScanView(nullptr);
    session.progress().clear();

    if (line.json) {
        // With --read the object stays open for the "readouts" entries that readMeterList writes;
        // otherwise it is closed at once.
        putText(scanJson(list) + (readFound ? ",\"readouts\":[" : "}\n"));
    } else if (list.Count() > 0) {
        out() << QCoreApplication::translate("Form_Browse", "Number of detected meters :") << ' ' << list.Count()
              << '\n';
        for (int i = 0; i < list.Count(); ++i) {
            const TMeter &m = list.At(i);
            // The type name is padded on the right to 26 characters and the address on the left to
            // 3, so the columns line up: address 5 is printed after two blanks.
            out() << QStringLiteral("%1  %2  %3  %4 baud\n")
                         .arg(DisplayName(m.MeterType), -26)
                         .arg(m.Address, 3)
                         .arg(FormatSecondaryAddress(m.SelectionAddress()))
                         .arg(m.CommParams.Baud);
        }
        out().flush();
    }
    // With --verbose the log has named these meters already, and with --json they stand under
    // "unread".
    if (!verbose && !line.json) {
        // The meters that answered but could not be read, in the log's words
        // (the log that named them was not shown).
        for (const TUnreadMeter &u : list.Unread())
            out() << QCoreApplication::translate("un_mbusp", "The meter at address %1 answered but could not be read: %2")
                         .arg(u.Address >= 0 ? QString::number(u.Address) : FormatSecondaryAddress(u.SecondaryAddress),
                              u.Error.section(QStringLiteral("\r\n"), 0, 0))
                  << '\n';
        out().flush();
    }
    // Stays ExitOk when no readout was asked for, so it has no part in the exit code then.
    int readCode = ExitOk;
    if (readFound) {
        session.setLogSilent(false);  // the readouts are the output asked for
        QList<TMeter> meters;
        for (int i = 0; i < list.Count(); ++i)
            meters << list.At(i);
        std::string json;
        // No list for the meters read is passed, as nothing is exported here.
        readCode = readMeterList(session, line, meters, json);
        if (line.json)
            putText("]}\n");
    }
    // The checks run from the strongest reason to the weakest: interruption, unread meters,
    // nothing found, a failed readout, and last an error shown along the way. All output is
    // finished by now, the JSON document included.
    if (interrupted())
        return ExitInterrupted;
    if (!list.Unread().isEmpty()) {
        // Each is named in the log; the exit code says the scan is incomplete.
        return failure(QStringLiteral("%1 meter(s) answered but could not be read.").arg(list.Unread().size()));
    }
    if (list.Count() == 0) {
        // Without this test a scan that broke off would also be reported as a bus without meters.
        if (session.interaction().errorShown())
            return ExitFailed;  // the scan's failure is on stderr already
        return failure(QCoreApplication::translate("Form_Browse", "No meter was detected."));
    }
    if (readCode != ExitOk)
        return readCode;
    // Meters may have been found although an error was shown during the scan; the exit code still
    // tells of it.
    return session.interaction().errorShown() ? ExitFailed : ExitOk;
}

}  // namespace cli
