// quillon-cli daily | logger data|hourly|daily: the history a heat meter
// keeps, read through the same flows as the window's commands 30 and 13, as
// text for people, as JSON, or as CSV (one header line, one row per entry,
// ISO dates, '.' as decimal separator) to go straight into a spreadsheet or
// a database. What was read before a failure is still written, and the exit
// code says the read did not finish.

#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_line.h"
#include "cli/cli_meter.h"

#include "devices/fw2/un_fw2_history_flows.h"
#include "devices/fw2/un_fw2_history_model.h"
#include "meters/Unit_GridExport.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_MeterType.h"
#include "meters/Unit_Registry.h"
#include "operations/un_commands.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct cli_history {
    Q_DECLARE_TR_FUNCTIONS(cli_history)
};

enum class TOutput { Text, Json, Csv };

// What the command line asked for beyond the line and the meter. An unset count is not the same as
// 0: unset falls back to the count remembered from the window, 0 reads all there is.
struct HistoryOptions {
    TOutput output = TOutput::Text;
    bool meta = false;  // --csv: the meter's identity as '#' lines first
    std::optional<int> count;  // 0: all available
    bool baudSwitch = false;
    bool yes = false;
};

// The options of the history commands; the logger's count and baud-rate
// switch only for logger.
void addHistoryOptions(CommandLine &commandLine, bool logger)
{
    QList<QCommandLineOption> options;
    if (logger)
        options << QCommandLineOption(QStringLiteral("count"),
                                      QStringLiteral("records to read (default: the count last used in the window)"),
                                      QStringLiteral("N|all"))
                << QCommandLineOption(QStringLiteral("baud-switch"),
                                      QStringLiteral("read at 19200 baud and switch the meter back afterwards\n"
                                                     "(only for meters and converters that can do it)"));
    options << QCommandLineOption(QStringLiteral("csv"),
                                  logger ? QStringLiteral("one header line, one row per entry")
                                         : QStringLiteral("index,date,value,unit"))
            << QCommandLineOption(QStringLiteral("meta"),
                                  QStringLiteral("with --csv: the meter's identity (meter_id, manufacturer, meter_type,\n"
                                                 "type_name, address, read_time) as '#' lines before the header"))
            << QCommandLineOption(QStringLiteral("yes"),
                                  QStringLiteral("switch a meter in compatibility mode out of it without asking"));
    // The three groups share one command line, so an option name must not occur in more than one
    // of them.
    commandLine.addOptions(QStringLiteral("Output options"), options);
    addMeterOptions(commandLine);
    addLineOptions(commandLine);
}

// All that parsing yields, kept together so that runDaily and runLogger can fill it with one call
// before the line is opened.
struct Prepared {
    LineOptions line;
    MeterOptions meterOptions;
    HistoryOptions history;
};

// Parses a history command's arguments into p; nothing when it may run,
// else its exit code.
std::optional<int> parseHistoryCommand(CommandLine &commandLine, const QStringList &args, bool logger, Prepared &p)
{
    // Has to come first: it parses the arguments, and the isSet and value calls below only ask for
    // the outcome. It also fills p.line.json, which the choice of output depends on.
    if (const auto exit = parseMeterCommand(commandLine, args, p.line, p.meterOptions))
        return exit;
    // stdout carries the values; the log of the memory reads goes to stderr.
    p.line.logToStderr = true;
    HistoryOptions &o = p.history;
    o.yes = commandLine.isSet(QStringLiteral("yes"));
    // The logger test stands in front because daily does not register this option, so it is not
    // asked for there. The same holds for the count below.
    o.baudSwitch = logger && commandLine.isSet(QStringLiteral("baud-switch"));
    if (logger && commandLine.isSet(QStringLiteral("count"))) {
        const QString v = commandLine.value(QStringLiteral("count"));
        // 'all' becomes 0, a value that cannot be typed as a number: parseInt accepts 1 to 65535,
        // so '--count 24' gives 24 while '--count 0' ends as a usage error.
        if (v == QLatin1String("all"))
            o.count = 0;
        else if (const auto n = parseInt(v, 1, 65535))
            o.count = *n;
        else
            return commandLine.usageError(QStringLiteral("--count needs a number from 1 to 65535 or 'all'"));
    }
    if (commandLine.isSet(QStringLiteral("csv"))) {
        // Both would claim stdout, one with a single document and one with rows, so the pair is
        // refused instead of letting one win.
        if (p.line.json)
            return commandLine.usageError(QStringLiteral("give --json or --csv, not both"));
        o.output = TOutput::Csv;
    } else if (p.line.json) {
        o.output = TOutput::Json;
    }
    // Past this check a set meta implies CSV. The output code of both commands relies on that and
    // tests meta alone before it writes the '#' lines.
    o.meta = commandLine.isSet(QStringLiteral("meta"));
    if (o.meta && o.output != TOutput::Csv)
        return commandLine.usageError(QStringLiteral("--meta needs --csv"));
    return std::nullopt;
}

// A serial date of 0 stands for no date and gives an empty text, which ends up as an empty CSV
// cell.
QString IsoOf(TDateTime t) { return t == 0 ? QString() : SerialToDateTime(t).toString(Qt::ISODate); }

// Whose history it is and when it was read: the document's "meter" (the
// fields of read's "meter" that the history commands know) and, with --csv
// --meta, the '#' lines before the header.
TExportMeter IdentityOf(const TMeter &meter, const QDateTime &readTime)
{
    // The read time is passed in rather than taken here, so the JSON document and the '#' lines
    // get it from the same identity.
    TExportMeter identity = ExportMeterOf(meter);
    identity.ReadTime = readTime;
    return identity;
}

QJsonObject MeterJson(const TMeter &meter, const TExportMeter &identity)
{
    // The secondary address is taken from the meter itself, the other fields from the identity;
    // this is why both are parameters.
    return QJsonObject{{QStringLiteral("type"), identity.Type},
                       {QStringLiteral("type_name"), identity.TypeName},
                       {QStringLiteral("address"), identity.Address},
                       {QStringLiteral("secondary_address"), FormatSecondaryAddress(meter.SelectionAddress())},
                       {QStringLiteral("id"), identity.Id},
                       {QStringLiteral("manufacturer"), identity.Manufacturer},
                       {QStringLiteral("read_time"), identity.ReadTime.toString(Qt::ISODate)}};
}

void PutMetaLines(const TExportMeter &identity)
{
    for (const QString &line : ExportMetaLines({identity}))
        out() << line << '\n';
}
// 15 significant digits keep a decimal value as it was meant: 0.1 prints as 0.1, where 17 digits
// would give 0.10000000000000001. QString::number ignores the locale, so the decimal separator
// stays '.' and cannot clash with the commas of the CSV.
QString NumberText(double v) { return QString::number(v, 'g', 15); }

// Progress on a terminal only, so that scripts reading stderr see the messages alone.
std::function<void(int, int)> TerminalProgress(const char *what)
{
    // Without a terminal the function returned is empty. Calling an empty std::function throws, so
    // whoever receives it has to test it first.
    if (!isatty(STDERR_FILENO))
        return {};
    // The lambda keeps the bare pointer, so the text must outlive the read; the callers pass
    // string literals. The carriage return makes each step overwrite the one before, and the line
    // break comes only with the last one, when done equals total.
    return [what](int done, int total) {
        err() << '\r' << what << ' ' << done << '/' << total << (done == total ? "\n" : "");
        err().flush();
    };
}

// The columns of a logger entry, named as the record's fields; Field gives
// the CSV header its unit.
struct TEntryColumn {
    const char *Name;
    TLoggerField Field;
    std::function<QJsonValue(const TFw2LoggerEntry &)> Value;
};

// The one table behind the JSON fields, the header and the rows. Header and rows walk it in the
// same order, which keeps each value under its name. Adding or moving a column here changes all
// outputs together, and renaming one changes the keys that scripts read. It is built on the first
// call and shared after that.
const QVector<TEntryColumn> &EntryColumns()
{
    static const QVector<TEntryColumn> columns = [] {
        QVector<TEntryColumn> c;
        // Turns a pointer to a double member into a reader for that member, so that a plain column
        // needs no lambda of its own. Members of other types have their own lambdas below.
        auto real = [](double TFw2LoggerEntry::*f) {
            return [f](const TFw2LoggerEntry &e) { return QJsonValue(e.*f); };
        };
        // An entry without a date gives null in JSON, and CsvCell makes an empty cell of that
        // null.
        c.append({"DateTime", TLoggerField::None, [](const TFw2LoggerEntry &e) {
                      return e.DateTime == 0 ? QJsonValue() : QJsonValue(IsoOf(e.DateTime));
                  }});
        c.append({"Energy", TLoggerField::Energy, real(&TFw2LoggerEntry::Energy)});
        c.append({"Volume", TLoggerField::Volume, real(&TFw2LoggerEntry::Volume)});
        c.append({"EnergyTariff", TLoggerField::EnergyTariff, real(&TFw2LoggerEntry::EnergyTariff)});
        c.append({"EnergyCooling", TLoggerField::EnergyCooling, real(&TFw2LoggerEntry::EnergyCooling)});
        c.append({"Counter1", TLoggerField::Counter1, real(&TFw2LoggerEntry::Counter1)});
        c.append({"Counter2", TLoggerField::Counter2, real(&TFw2LoggerEntry::Counter2)});
        c.append({"T1", TLoggerField::T1, real(&TFw2LoggerEntry::T1)});
        c.append({"T2", TLoggerField::T2, real(&TFw2LoggerEntry::T2)});
        c.append({"Td", TLoggerField::Td, real(&TFw2LoggerEntry::Td)});
        c.append({"Flow", TLoggerField::Flow, real(&TFw2LoggerEntry::Flow)});
        c.append({"Power", TLoggerField::Power, real(&TFw2LoggerEntry::Power)});
        // The mask goes out as a plain decimal number, not as hex or as a list of bits: a mask of
        // 0x11 is written as 17.
        c.append({"ErrorMask", TLoggerField::ErrorMask, [](const TFw2LoggerEntry &e) { return QJsonValue(int(e.ErrorMask)); }});
        c.append({"FailureTime", TLoggerField::FailureTime, [](const TFw2LoggerEntry &e) { return QJsonValue(int(e.FailureTime)); }});
        c.append({"PowerFailureTime", TLoggerField::PowerFailureTime, [](const TFw2LoggerEntry &e) { return QJsonValue(int(e.PowerFailureTime)); }});
        c.append({"IdleTime", TLoggerField::IdleTime, [](const TFw2LoggerEntry &e) { return QJsonValue(int(e.IdleTime)); }});
        c.append({"Mass", TLoggerField::Mass, real(&TFw2LoggerEntry::Mass)});
        c.append({"MassFlow", TLoggerField::MassFlow, real(&TFw2LoggerEntry::MassFlow)});
        c.append({"Aux1", TLoggerField::Aux1, real(&TFw2LoggerEntry::Aux1)});
        c.append({"Aux2", TLoggerField::Aux2, real(&TFw2LoggerEntry::Aux2)});
        c.append({"Aux3", TLoggerField::Aux3, real(&TFw2LoggerEntry::Aux3)});
        c.append({"Aux4", TLoggerField::Aux4, real(&TFw2LoggerEntry::Aux4)});
        c.append({"Aux5", TLoggerField::Aux5, real(&TFw2LoggerEntry::Aux5)});
        return c;
    }();
    return columns;
}

// QJsonValue keeps integers as numbers too, so the masks and times take the first branch. Null
// falls through to toString, which gives an empty text. Nothing is quoted here: the columns yield
// only numbers, ISO dates and null, none of which contains a comma. A column with free text would
// need quoting.
QString CsvCell(const QJsonValue &v)
{
    if (v.isDouble())
        return NumberText(v.toDouble());
    return v.toString();
}

// Runs the flow, keeping its failure message; the log lines are collected.
QString RunKeepingFailure(const std::function<void()> &flow)
{
    // Only the program's own exception becomes a text; others pass through to the caller. Catching
    // it here, inside the session's block, is what lets the commands go on and write the values
    // that had arrived before the failure. Callers take an empty text as success.
    try {
        flow();
    } catch (const EQuillonException &e) {
        return e.Message();
    }
    return QString();
}

}  // namespace

// Works in three stages: arguments and meter type are checked, the values are read into the meter
// inside a session, and after that they are written in the chosen form. A failed read skips none
// of the writing; its message only decides the exit code at the end.
int runDaily(const QStringList &args)
{
    CommandLine commandLine(QStringLiteral("daily"));
    commandLine.setUsage(
        QStringLiteral("(--address N | --secondary-address ID-MAN-VE-ME) [--type N]\n"
                       "[--json|--csv] [--yes] [meter and line options]"),
        QStringLiteral("Reads the daily consumption of a meter (types 1, 3, 6, 9 and the second-generation\n"
                       "types 2, 4, 5, 7, 8, 10): one value a day, newest first. With --json one document:\n"
                       "{\"command\":30, ..., \"result\":{\"NewestDate\", \"IndexUnit\",\n"
                       "\"Values\":[{\"index\",\"date\",\"value\"}]}}"));
    addHistoryOptions(commandLine, false);
    Prepared p;
    if (const auto exit = parseHistoryCommand(commandLine, args, false, p))
        return *exit;

    CommandReport report(CommandNo::DailyConsumptionRead, CommandCaption(CommandNo::DailyConsumptionRead),
                         p.history.output == TOutput::Json);
    // Settled before makeMeter, which builds the meter from the same options, and before the check
    // whether the command exists for that type.
    if (const auto code = detectMeterType(report, p.line, p.meterOptions))
        return *code;
    TMeter meter = makeMeter(p.meterOptions);
    if (!IsCommandAvailable(meter, CommandNo::DailyConsumptionRead, TBusCreditCommand::Hidden))
        return report.fail(
            unsupportedText(cli_history::tr("Command is not supported for this meter type."), p.meterOptions));

    return runReported(report, [&] {
        QString error;
        {
            // A copy, because the session needs another json flag than the report: CSV also counts
            // as JSON here, although the user did not ask for a JSON document.
            LineOptions sessionLine = p.line;
            sessionLine.json = p.history.output != TOutput::Text;  // the log stays off stdout
            // The session closes (and logs its closing) before the document is written.
            LineSession session(sessionLine);
            // Must be set before the flow starts, since the flow may ask its question during the
            // read.
            session.interaction().answerYes(p.history.yes);
            session.collectLog(report.log());

            THistoryCommands commands(session.form());
            error = RunKeepingFailure(
                [&] { commands.ReadDailyConsumption(meter, TerminalProgress("Reading daily consumption values...")); });
        }
        // The values read before a failure are written as well.
        const TExportMeter identity = IdentityOf(meter, QDateTime::currentDateTime());
        // Read only after the flow has ended. After a failure it holds what had been stored up to
        // then, possibly nothing.
        const TDailyConsumption &d = meter.DailyConsumption;
        // The values carry no dates of their own. Each date is counted back from the newest one by
        // position: index 0 is the newest day, index 1 the day before, index 7 one week earlier.
        // This holds only while Values has one element per day without gaps, so elements must not
        // be filtered out before this point.
        auto dateOf = [&d](int i) { return SerialToDate(d.NewestDate).addDays(-i).toString(Qt::ISODate); };
        if (p.history.output == TOutput::Json) {
            QJsonArray values;
            for (int i = 0; i < d.Values.size(); ++i)
                values.append(QJsonObject{{QStringLiteral("index"), i},
                                          {QStringLiteral("date"), dateOf(i)},
                                          {QStringLiteral("value"), d.Values[i]}});
            report.meter() = MeterJson(meter, identity);
            // With no values read there is no newest day, so the field is null instead of a date
            // made from an unset number.
            report.result() =
                QJsonObject{{QStringLiteral("NewestDate"), d.Values.isEmpty() ? QJsonValue() : QJsonValue(dateOf(0))},
                            {QStringLiteral("IndexUnit"), meter.IndexUnit},
                            {QStringLiteral("Values"), values}};
        } else {
            if (p.history.meta)
                PutMetaLines(identity);
            // Written even when no value follows, so that a script finds the header after a failed
            // read as well.
            if (p.history.output == TOutput::Csv)
                out() << "index,date,value,unit\n";
            for (int i = 0; i < d.Values.size(); ++i) {
                if (p.history.output == TOutput::Csv)
                    out() << i << ',' << dateOf(i) << ',' << NumberText(d.Values[i]) << ',' << meter.IndexUnit << '\n';
                else
                    out() << QString::number(i).rightJustified(4) << "  " << dateOf(i) << "  "
                          << NumberText(d.Values[i]).rightJustified(12) << ' ' << meter.IndexUnit << '\n';
            }
        }
        // The verdict comes last on purpose: the values are out by now, and the exit code tells
        // that they may be incomplete.
        return error.isEmpty() ? report.succeed() : report.fail(error);
    });
}

// Follows the same stages as runDaily, but the flow calls back in the middle of the read with what
// the meter offers, and the wanted logger and the number of records are settled there.
int runLogger(const QStringList &args)
{
    const QString synopsis = QStringLiteral("(--address N | --secondary-address ID-MAN-VE-ME)\n"
                                            "[--type N] [--count N|all] [--baud-switch] [--json|--csv] [--yes]\n"
                                            "[meter and line options]");
    CommandLine commandLine(QStringLiteral("logger"));
    commandLine.setUsage(QStringLiteral("data|hourly|daily ") + synopsis,
                         QStringLiteral("Reads the data logger of a second-generation meter, newest entry first: 'data' for a\n"
                                        "meter that keeps its records in memory, 'hourly' or 'daily' for one that keeps\n"
                                        "logger blocks. With --json one document with the entries (fields named as\n"
                                        "TFw2LoggerEntry)."));
    commandLine.setSubcommands(
        {{QStringLiteral("data"), synopsis,
          QStringLiteral("Reads the data logger of a second-generation meter that keeps its records in\n"
                         "memory, newest entry first.")},
         {QStringLiteral("hourly"), synopsis,
          QStringLiteral("Reads the hourly logger blocks of a second-generation meter, newest entry first.")},
         {QStringLiteral("daily"), synopsis,
          QStringLiteral("Reads the daily logger blocks of a second-generation meter, newest entry first.")}});
    addHistoryOptions(commandLine, true);
    Prepared p;
    if (const auto exit = parseHistoryCommand(commandLine, args, true, p))
        return *exit;
    const QString what = commandLine.subcommand().name;
    // Daily is what remains after the two tests, which relies on the command line accepting only
    // the three subcommands set above. A fourth one would need its own test here.
    const TLoggerKind kind = what == QLatin1String("data")     ? TLoggerKind::Data
                             : what == QLatin1String("hourly") ? TLoggerKind::Hourly
                                                               : TLoggerKind::Daily;

    CommandReport report(CommandNo::DataLoggerRead, CommandCaption(CommandNo::DataLoggerRead),
                         p.history.output == TOutput::Json);
    if (const auto code = detectMeterType(report, p.line, p.meterOptions))
        return *code;
    TMeter meter = makeMeter(p.meterOptions);
    if (!IsCommandAvailable(meter, CommandNo::DataLoggerRead, TBusCreditCommand::Hidden))
        return report.fail(
            unsupportedText(cli_history::tr("Command is not supported for this meter type."), p.meterOptions));

    return runReported(report, [&] {
        // Three endings are told apart after the session: error holds the message of a failed
        // flow, noLogger the meter's notice that it has nothing to offer, and started records that
        // a choice was handed back to the flow.
        QString error, noLogger;
        bool started = false;
        {
            LineOptions sessionLine = p.line;
            sessionLine.json = p.history.output != TOutput::Text;
            // The session closes (and logs its closing) before the document is written.
            LineSession session(sessionLine);
            session.interaction().answerYes(p.history.yes);
            session.collectLog(report.log());

            // The counts last used in the window; they apply when --count was not given.
            const TLoggerSelCounts remembered = LoadLoggerSelCounts(RegCurrentUser());
            THistoryCommands commands(session.form());
            TLoggerReadSink sink;
            sink.Progress = TerminalProgress("Reading data logger values...");
            error = RunKeepingFailure([&] {
                commands.ReadDataLogger(
                    meter,
                    [&](const TLoggerOffer &offer) -> std::optional<TLoggerChoice> {
                        // The flow's offer comes first because block mode is a property of the
                        // meter as the flow has found it by then. Throwing from this callback
                        // leaves the flow before a choice is made, so a wrong subcommand ends with
                        // a hint at the right one instead of reading another logger.
                        const bool block = THistoryReader::IsBlockMode(meter);
                        if (kind == TLoggerKind::Data && block)
                            throw EQuillonActionException(cli_history::tr(
                                "This meter keeps an hourly and a daily logger: read it with 'logger hourly' or 'logger daily'."));
                        if (kind != TLoggerKind::Data && !block)
                            throw EQuillonActionException(
                                cli_history::tr("This meter keeps one data logger: read it with 'logger data'."));
                        // The data logger has no count of its own: it shares the hourly one, both
                        // for what is available and for what is remembered.
                        const int available = kind == TLoggerKind::Daily ? offer.DailyAvailable : offer.HourlyAvailable;
                        int count =
                            p.history.count.value_or(kind == TLoggerKind::Daily ? remembered.Daily : remembered.Hourly);
                        // Both 'all' and a number that is too high end at what the meter holds.
                        // With 460 records available, --count all arrives as 0 and becomes 460,
                        // --count 1000 becomes 460 and --count 24 stays 24. A remembered count
                        // passes the same limit.
                        if (count == 0 || count > available)
                            count = available;
                        // Set only once the choice stands. It keeps an information shown later in
                        // the read from being taken for the notice that there is no logger.
                        started = true;
                        // Data is handed on as Hourly; the flow is only told whether the daily
                        // logger is meant.
                        return TLoggerChoice{kind == TLoggerKind::Daily ? TLoggerKind::Daily : TLoggerKind::Hourly,
                                             count, p.history.baudSwitch};
                    },
                    sink);
            });
            // No logger offered: the meter's answer is on stderr already, and nothing was read.
            if (!started && error.isEmpty() && !session.interaction().informations().isEmpty())
                noLogger = session.interaction().informations().constLast();
        }
        // Returns before anything is printed, so stdout stays empty, without a header or a '#'
        // line. TMessage::Shown marks the text as already displayed.
        if (!noLogger.isEmpty())
            return report.fail(noLogger, TMessage::Shown);

        // The entries read before a failure are written as well.
        const TExportMeter identity = IdentityOf(meter, QDateTime::currentDateTime());
        const QVector<TFw2LoggerEntry> &entries = meter.Loggers[size_t(kind)].Values;
        const QVector<TEntryColumn> &columns = EntryColumns();
        if (p.history.output == TOutput::Json) {
            QJsonArray list;
            for (const TFw2LoggerEntry &e : entries) {
                QJsonObject o;
                for (const TEntryColumn &c : columns)
                    o.insert(QLatin1String(c.Name), c.Value(e));
                // Only the used slots are listed, so the array has as many elements as there are
                // dated errors and is empty when there are none. The CSV rows cannot drop slots
                // like this, since their columns are fixed.
                QJsonArray track;
                for (const auto &pair : e.ErrorTrack)
                    if (pair.DateTime != 0)
                        track.append(QJsonObject{{QStringLiteral("DateTime"), IsoOf(pair.DateTime)},
                                                 {QStringLiteral("Code"), int(pair.Code)}});
                o.insert(QStringLiteral("ErrorTrack"), track);
                list.append(o);
            }
            const TLoggerParams &lp = meter.LoggerParams;
            QJsonObject result{{QStringLiteral("logger"), what},
                               {QStringLiteral("IndexUnit"), meter.IndexUnit},
                               {QStringLiteral("Counter1Unit"), meter.Counter1Unit},
                               {QStringLiteral("Counter2Unit"), meter.Counter2Unit},
                               {QStringLiteral("entries"), list}};
            // Meters outside these cases get no LoggerParams key at all, so a reader of the
            // document has to allow for its absence.
            if (THistoryReader::IsBlockMode(meter) || meter.MeterType == 4 || meter.MeterType == 5)
                result.insert(QStringLiteral("LoggerParams"),
                              QJsonObject{{QStringLiteral("BlockSize"), lp.BlockSize},
                                          {QStringLiteral("HourlyPointer"), lp.HourlyPointer},
                                          {QStringLiteral("HourlyFlags"), lp.HourlyFlags},
                                          {QStringLiteral("HourlyHighestIndex"), lp.HourlyHighestIndex},
                                          {QStringLiteral("DailyPointer"), lp.DailyPointer},
                                          {QStringLiteral("DailyFlags"), lp.DailyFlags},
                                          {QStringLiteral("DailyHighestIndex"), lp.DailyHighestIndex}});
            report.meter() = MeterJson(meter, identity);
            report.result() = result;
        } else {
            // Text and CSV share all the code below and differ only in this separator. The text
            // columns are therefore not padded to equal width.
            const QString separator = p.history.output == TOutput::Csv ? QStringLiteral(",") : QStringLiteral("  ");
            if (p.history.meta)
                PutMetaLines(identity);
            // Each value's unit as the window's grid names it: "Energy [kWh]".
            QStringList header{QStringLiteral("index")};
            for (const TEntryColumn &c : columns) {
                // Asked per meter and logger, since the unit is not part of the column table. A
                // column without a unit keeps its bare name.
                const QString unit = LoggerFieldUnit(meter, int(kind), c.Field);
                header << (unit.isEmpty() ? QString::fromLatin1(c.Name)
                                          : QStringLiteral("%1 [%2]").arg(QLatin1String(c.Name), unit));
            }
            // The nine pairs must match the length of ErrorTrack, because each row adds two cells
            // per slot. With the index and the 23 table columns the header has 1 + 23 + 18 = 42
            // cells.
            for (int n = 1; n <= 9; ++n)
                header << QStringLiteral("ErrorTrack%1DateTime").arg(n) << QStringLiteral("ErrorTrack%1Code").arg(n);
            out() << header.join(separator) << '\n';
            for (int i = 0; i < entries.size(); ++i) {
                // Counts from 1 here, while the index of the daily values starts at 0. Entry 1 is
                // the newest.
                QStringList row{QString::number(i + 1)};
                for (const TEntryColumn &c : columns)
                    row << CsvCell(c.Value(entries[i]));
                // An unused slot still adds two empty cells, so that the later slots stay under
                // their own headers. Its code is left blank as well, because a 0 would read like a
                // real code.
                for (const auto &pair : entries[i].ErrorTrack)
                    row << IsoOf(pair.DateTime) << (pair.DateTime == 0 ? QString() : QString::number(pair.Code));
                out() << row.join(separator) << '\n';
            }
        }
        // As in runDaily, the rows are already written when a failed read is reported.
        return error.isEmpty() ? report.succeed() : report.fail(error);
    });
}

}  // namespace cli
