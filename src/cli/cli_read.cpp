// quillon-cli read: reads one meter with all its telegrams, by primary or by
// secondary address, as the type's row says or as the flags override; or a
// list of meters one after another in one port session.

#include "cli/cli_common.h"
#include "cli/cli_line.h"
#include "cli/cli_meter.h"

#include "commands/un_device_dispatch.h"
#include "mbus/un_mbus.h"
#include "mbus/un_mbus_json.h"
#include "meters/Unit_GridExport.h"
#include "meters/Unit_MeterType.h"
#include "operations/un_readings_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

namespace cli {

// The document of one meter's readout, without a line end; with error set,
// an "error" field too (null when the meter was read).
std::string readJsonObject(const TMeter &m, int telegrams, const std::optional<QString> &error)
{
    // The text is put together by hand. AppendJsonString writes the quotes as well as the value,
    // so the literals before it end at the colon.
    std::string doc = std::string() + "{\"meter\":{\"type\":" + std::to_string(m.MeterType) + ",\"type_name\":";
    AppendJsonString(doc, DisplayName(m.MeterType));
    doc += ",\"address\":" + std::to_string(m.Address);
    doc += ",\"last_address\":" + std::to_string(m.LastAddress);
    doc += ",\"secondary_address\":";
    AppendJsonString(doc, FormatSecondaryAddress(m.SelectionAddress()));
    doc += ",\"baud\":" + std::to_string(m.CommParams.Baud);
    // The words are spelled out because std::to_string of a bool would give 1 or 0.
    doc += std::string(",\"fixed\":") + (m.FixedStructure ? "true" : "false");
    doc += std::string(",\"mode2\":") + (m.Mode2 ? "true" : "false");
    // The identity a record of the reading needs: the ID and the maker as the meter reported them.
    const TExportMeter identity = ExportMeterOf(m);
    doc += ",\"id\":";
    AppendJsonString(doc, identity.Id);
    doc += ",\"manufacturer\":";
    AppendJsonString(doc, identity.Manufacturer);
    doc += ",\"read_time\":";
    // A meter that failed or was interrupted may never have been read. It gets null here, so that
    // no time is converted from an unset value.
    if (m.HasBeenRead())
        AppendJsonString(doc, SerialToDateTime(m.LastReadTime).toString(Qt::ISODate));
    else
        doc += "null";
    // The brace closes the "meter" object; the telegram count, header and records stand beside it,
    // not inside.
    doc += "},\"telegrams\":" + std::to_string(telegrams) + ",\"header\":";
    AppendHeaderJson(doc, m.SecondaryAddress);
    doc += ",\"records\":[";
    for (qsizetype i = 0; i < m.Readout.size(); ++i) {
        // The comma goes before each record but the first, so an empty readout gives a valid empty
        // array.
        if (i)
            doc += ',';
        AppendRecordJson(doc, m.Readout.at(i), i);
    }
    doc += ']';
    // There are three cases: no value leaves the field out (a single read that went well), an
    // empty text writes null (a meter of a list that was read), and any other text is written as
    // the error.
    if (error) {
        doc += ",\"error\":";
        if (error->isEmpty())
            doc += "null";
        else
            AppendJsonString(doc, *error);
    }
    doc += '}';
    return doc;
}

namespace {

// Turns the word after --delimiter into its enumerator. The comparison is exact, so "Comma" gives
// no value, and the caller makes a usage error of that.
std::optional<TTextDelimiter> parseDelimiter(const QString &text)
{
    // The position in this table is the enumerator's value: "semicolon" is found at index 2 and
    // cast to TTextDelimiter 2. A new delimiter has to be entered here in the order of the enum.
    static const char *const names[kTextDelimiterCount] = {"none", "comma", "semicolon", "tab"};
    for (int i = 0; i < kTextDelimiterCount; ++i)
        if (text == QLatin1String(names[i]))
            return static_cast<TTextDelimiter>(i);
    return std::nullopt;
}

// The readings of a meter as the window's "Readings" grid holds them, all
// rows and columns in the grid's designed order, with the meter's identity.
TExportTable readingsTable(const TMeter &meter)
{
    TReadingsModel model;
    model.SetRows(BuildReadingRows(meter), TKeepRows::Clear);
    TExportTable table = ExportTableFromModel(model);
    table.GridName = QStringLiteral("gridReadout");
    // The title is looked up in the context TFrameResults, so it shares the translation kept
    // there.
    table.Title = QCoreApplication::translate("TFrameResults", "Readings");
    // The table carries the identity of the one meter it was built from, which is how several
    // tables can later be told apart in one export.
    table.Meters = {ExportMeterOf(meter)};
    return table;
}

// The export of the meters read: one meter's readings as the grid, several
// in one table led by the meter's columns (a workbook: a sheet per meter).
struct ExportRequest {
    // A single "-" stands for stdout.
    QString fileName;
    // Holds the format and the delimiter; a --delimiter option has already replaced the
    // extension's own choice when the request is built.
    TExportFileKind kind;
    TMetaLines meta = TMetaLines::Off;
};

// Makes one table per meter, then picks one of four export calls by destination (stdout or file)
// and by the number of tables. The count is that of the meters handed in: of two meters asked for
// with one failed, one table is left and the single form is used.
void exportReadings(const QList<TMeter> &meters, const ExportRequest &request)
{
    QVector<TExportTable> tables;
    for (const TMeter &meter : meters)
        tables << readingsTable(meter);
    const TExportFileKind &kind = request.kind;
    if (request.fileName == QLatin1String("-")) {
        const QByteArray bytes = tables.size() == 1
                                     ? ExportToBytes(tables.front(), kind.Format, kind.Delimiter, request.meta)
                                     : ExportMetersToBytes(tables, kind.Format, kind.Delimiter, request.meta);
        putText(bytes.toStdString());
    } else if (tables.size() == 1) {
        ExportToFile(tables.front(), request.fileName, kind.Format, kind.Delimiter, request.meta);
    } else {
        ExportMetersToFile(tables, request.fileName, kind.Format, kind.Delimiter, request.meta);
    }
}

// A meter read without a type takes the one its identification detects by
// the meter-type rules, as the window's scan gives it.
void TakeDetectedType(TMeter &meter)
{
    // Only an unknown type is replaced, so a type given with --type is kept.
    if (meter.MeterType == MeterTypeUnknown)
        meter.MeterType = DetectTypeOf(meter);
}

// Declared ahead because runRead calls it, while its definition has to follow readMeterList
// further down.
int readMeters(LineSession &session, const LineOptions &line, const MeterOptions &options,
               const std::optional<ExportRequest> &exportRequest);

}  // namespace

int runRead(const QStringList &args)
{
    CommandLine commandLine(QStringLiteral("read"));
    commandLine.setUsage(
        QStringLiteral("(--address N | --secondary-address ID-MAN-VE-ME) [--baud B]\n"
                       "[--type N] [--snd-nke|--no-snd-nke] [--wakeup|--no-wakeup]\n"
                       "[--export FILE [--delimiter D]] [line options]"),
        QStringLiteral("Reads one meter with all its telegrams. The meter starts as the given type's row\n"
                       "with the given overrides; the read fails when another type answers. Without --type\n"
                       "the type is detected from the meter's identification (quillon-cli types lists them).\n\n"
                       "Several meters (--address 1,2,5-9, or --secondary-address more than once) are read\n"
                       "one after another with one opening of the port, each printed as it is read; one\n"
                       "meter's failure does not stop the others, and the exit code is 1 if any failed.\n"
                       "With --json the output is {\"meters\":[...]}, each entry as a single read's\n"
                       "document with an \"error\" field (null when the meter was read).\n\n"
                       "--export of several meters writes one file: a table whose rows start with the\n"
                       "meter's ID and address (a workbook: one sheet per meter, named by its ID), with\n"
                       "the meters read; one that failed is left out."));
    addMeterOptions(commandLine, MeterCount::Many);
    commandLine.addOptions(
        QStringLiteral("Export"),
        {QCommandLineOption(QStringLiteral("export"),
                            QStringLiteral("also write the readings as the window's \"Readings\" grid\n"
                                           "shows them; the format follows the extension: .html/.htm,\n"
                                           ".xml, .xlsx (Excel workbook), .csv or .txt (comma), .tsv (tab);\n"
                                           "- writes comma-separated text to stdout (the log then goes to stderr)"),
                            QStringLiteral("FILE")),
         QCommandLineOption(QStringLiteral("delimiter"),
                            QStringLiteral("text files only: none (fixed width), comma, semicolon, tab"),
                            QStringLiteral("D")),
         QCommandLineOption(QStringLiteral("meta"),
                            QStringLiteral("text files only: the meter's identity (meter_id, manufacturer,\n"
                                           "meter_type, type_name, address, read_time) as '#' lines above\n"
                                           "the table; HTML, XML and workbooks always carry it"))});
    addLineOptions(commandLine);
    LineOptions line;
    MeterOptions meterOptions;
    // Fills line and meterOptions. A value returned means the command is over before the port is
    // touched.
    if (const auto exit = parseMeterCommand(commandLine, args, line, meterOptions, MeterCount::Many))
        return *exit;
    const QString exportFile = commandLine.value(QStringLiteral("export"));
    std::optional<TExportFileKind> exportKind;
    std::optional<TTextDelimiter> delimiter;
    if (commandLine.isSet(QStringLiteral("export"))) {
        // The extension decides the format and the delimiter to start from; an extension that is
        // not known gives no value and ends the command.
        exportKind = ExportKindOfFile(exportFile);
        if (!exportKind)
            return commandLine.usageError(
                QStringLiteral("--export: '%1' does not end in .html, .htm, .xml, .xlsx, .csv, .txt or .tsv").arg(exportFile));
    }
    if (commandLine.isSet(QStringLiteral("delimiter"))) {
        const QString v = commandLine.value(QStringLiteral("delimiter"));
        delimiter = parseDelimiter(v);
        if (!delimiter)
            return commandLine.usageError(QStringLiteral("--delimiter: '%1' is none of none, comma, semicolon, tab").arg(v));
    }

    // Stdout can carry one document only. The JSON is refused beside the export, and the log is
    // moved to stderr, which has to be set before the session is built from these options.
    if (exportKind && exportFile == QLatin1String("-")) {
        if (line.json)
            return commandLine.usageError(QStringLiteral("--export - and --json both want stdout"));
        line.logToStderr = true;
    }
    // HTML, XML and workbooks have no delimiter, so the option is refused there instead of being
    // ignored.
    if (delimiter && (!exportKind || exportKind->Format != TExportFormat::Text))
        return commandLine.usageError(QStringLiteral("--delimiter needs --export with a .csv, .txt or .tsv file"));
    // exportKind holds a value here, because a delimiter without a text export has returned just
    // above.
    if (delimiter)
        exportKind->Delimiter = *delimiter;
    const bool meta = commandLine.isSet(QStringLiteral("meta"));
    if (meta && (!exportKind || exportKind->Format != TExportFormat::Text))
        return commandLine.usageError(QStringLiteral("--meta needs --export with a .csv, .txt or .tsv file or -"));
    // Built after the delimiter was settled, since the request takes a copy of the kind.
    std::optional<ExportRequest> exportRequest;
    if (exportKind)
        exportRequest = ExportRequest{exportFile, *exportKind, meta ? TMetaLines::On : TMetaLines::Off};
    // A file that cannot be written is told before the meter is read.
    if (exportKind)
        CheckExportTarget(exportFile);

    // The session comes after the checks of the options and of the export file, so a wrong command
    // line ends without one.
    LineSession session(line);
    // The rate of a meter may come from its type's row or from an override. Each target is
    // therefore made into a meter once just to learn its rate, and the warning covers every rate
    // the command will use.
    QVector<int> bauds;
    for (const MeterTarget &target : meterOptions.targets)
        bauds << makeMeter(meterOptions, target).CommParams.Baud;
    session.warnShortReplyWindow(bauds);
    if (meterOptions.targets.size() > 1)
        return readMeters(session, line, meterOptions, exportRequest);

    // Declared outside the try block, so that the records gathered before an interruption are
    // still there in the handler.
    TMeter meter = makeMeter(meterOptions);
    try {
        ReadMeterOfItsType(session.form(), meter);
    } catch (const EComException &e) {
        // Only an interruption is dealt with here; any other communication error goes on to the
        // caller, without a JSON document.
        if (!interrupted())
            throw;
        // Interrupted: what was read so far (the log showed it), and still
        // one complete document.
        if (line.json)
            putText(readJsonObject(meter, session.telegrams(), e.Message()) + '\n');
        return failureWithCode(e.Message(), ExitInterrupted);
    }
    // The check comes before the detection, so it judges the type before TakeDetectedType can
    // change it. Both come before the output, so the export and the JSON show the final type.
    CheckMeterType(meter);
    TakeDetectedType(meter);
    if (exportRequest)
        exportReadings({meter}, *exportRequest);

    if (line.json)
        putText(readJsonObject(meter, session.telegrams(), std::nullopt) + '\n');
    // An interruption that came too late to stop the read still sets the exit code, though the
    // readings were put out in full.
    return interrupted() ? ExitInterrupted : ExitOk;
}

// Reads the meters in order over one open session, for runRead and runScan alike. With JSON it
// writes the entries and the commas between them, and the caller writes the brackets around them.
// The meters read are added to the list behind read, which may be null when the caller has no use
// for them.
int readMeterList(LineSession &session, const LineOptions &line, const QList<TMeter> &meters, std::string &json,
                  QList<TMeter> *read)
{
    TFormCommunication &form = session.form();
    bool failed = false;
    int done = 0;
    for (int i = 0; i < meters.size(); ++i) {
        // Asked before each meter, so an interruption during one read lets that meter's entry be
        // finished and starts no other.
        if (interrupted())
            break;
        // A copy, as the list is const: the readings go into it and leave through the log, the
        // JSON entry or the read list.
        TMeter meter = meters.at(i);
        const QString name = meter.UseSecondaryAddress ? FormatSecondaryAddress(meter.SecondaryAddress)
                                                       : QString::number(meter.Address);
        // With the first of three meters failed, the second shows as "Reading meter 2 of 3" with
        // "0 read" at the end: done counts successes, not attempts.
        session.progress().show(QStringLiteral("Reading meter %1 of %2: address %3, %4 baud, %5 read")
                                    .arg(i + 1)
                                    .arg(meters.size())
                                    .arg(name)
                                    .arg(meter.CommParams.Baud)
                                    .arg(done));
        // The count goes into each meter's JSON entry, so it starts again for every meter.
        session.resetTelegrams();
        QString error;
        // The type check stands inside the block too, so a wrong type counts as that meter's
        // failure and the next one still gets its turn. A meter reaches the read list only after
        // all three steps.
        try {
            ReadMeterOfItsType(form, meter);
            CheckMeterType(meter);
            TakeDetectedType(meter);
            ++done;
            if (read)
                read->append(meter);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            failed = true;
            // The progress line is removed and stdout flushed first, so that the message neither
            // lands on the progress line nor overtakes output that came before it.
            session.progress().clear();
            out().flush();
            err() << name << ": " << error << Qt::endl;
        }
        if (line.json) {
            // The first entry goes out as {...}, the second as ,{...}. The index can decide on the
            // comma because every meter started writes an entry, failed ones included; error is
            // still empty after a good read and becomes null.
            json += (i ? "," : "") + readJsonObject(meter, session.telegrams(), error);
            putText(json);
            // Each entry is put out as soon as its meter is done; clearing the buffer keeps it
            // from being written again with the next one.
            json.clear();
        }
    }
    session.progress().clear();
    // An interruption outranks a failure, so the caller can tell an unfinished list from one that
    // ran to its end.
    if (interrupted())
        return ExitInterrupted;
    return failed ? ExitFailed : ExitOk;
}

namespace {

int readMeters(LineSession &session, const LineOptions &line, const MeterOptions &options,
               const std::optional<ExportRequest> &exportRequest)
{
    // All meters are made before the first is read, each from the shared options and its own
    // target.
    QList<TMeter> meters;
    for (const MeterTarget &target : options.targets)
        meters << makeMeter(options, target);
    std::string json;
    if (line.json)
        putText("{\"meters\":[");
    QList<TMeter> read;
    const int code = readMeterList(session, line, meters, json, &read);
    // Written whatever the code is, so a list cut short by an interruption still ends as a
    // complete document.
    if (line.json)
        putText("]}\n");
    // The meters read go into the file, also when another one failed.
    if (exportRequest && !read.isEmpty())
        exportReadings(read, *exportRequest);
    // The code is that of the reading; a successful export does not hide a meter that failed.
    return code;
}

}  // namespace

}  // namespace cli
