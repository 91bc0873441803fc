// quillon-cli read: reads one meter with all its telegrams, by primary or by
// secondary address, as the type's row says or as the flags override.

#include "cli/cli_common.h"
#include "cli/cli_line.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_json.h"
#include "meters/Unit_GridExport.h"
#include "meters/Unit_MeterType.h"
#include "operations/un_readings_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <cstdio>

namespace cli {

namespace {

void printReadHelp()
{
    out() << "Usage: quillon-cli read (--address N | --secondary-address ID-MAN-VE-ME) [--baud B]\n"
          << "                        [--type N] [--snd-nke|--no-snd-nke] [--wakeup|--no-wakeup]\n"
          << "                        [--export FILE [--delimiter D]] [line options]\n\n"
          << "Reads one meter with all its telegrams. The meter starts as the given type's row\n"
          << "(default type 0) with the given overrides.\n\n"
          << "Meter options:\n"
          << "  --address N                primary address (0-254; 254 reaches any single meter)\n"
          << "  --secondary-address TEXT   ID-MAN-VE-ME in hexadecimal (F digits are wildcards),\n"
          << "                             e.g. 12345678-1234-01-07 or just 12345678\n"
          << "  --baud B                   baud rate of the meter\n"
          << "  --type N                   meter type 0-26; the read fails when another type answers\n"
          << "  --snd-nke, --no-snd-nke    send SND_NKE before reading (default: the type's row)\n"
          << "  --wakeup, --no-wakeup      send the type's wake-up sequence first (default: the row)\n\n"
          << "Export:\n"
          << "  --export FILE              also write the readings as the window's \"Readings\" grid\n"
          << "                             shows them; the format follows the extension: .html/.htm,\n"
          << "                             .xml, .xlsx (Excel workbook), .csv or .txt (comma), .tsv (tab)\n"
          << "  --delimiter D              text files only: none (fixed width), comma, semicolon, tab\n\n"
          << lineOptionsHelp();
    out().flush();
}

// "ID-MAN-VE-ME" (the last three optional) in hexadecimal digits.
std::optional<TTelegramHeader> parseSecondaryAddress(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^([0-9A-Fa-f]{8})(?:-([0-9A-Fa-f]{4})(?:-([0-9A-Fa-f]{2})(?:-([0-9A-Fa-f]{2}))?)?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    TTelegramHeader h;
    h.Id = m.captured(1).toUInt(nullptr, 16);
    if (m.hasCaptured(2))
        h.Manufacturer = uint16_t(m.captured(2).toUInt(nullptr, 16));
    if (m.hasCaptured(3))
        h.Version = uint8_t(m.captured(3).toUInt(nullptr, 16));
    if (m.hasCaptured(4))
        h.Medium = uint8_t(m.captured(4).toUInt(nullptr, 16));
    return h;
}

std::string readJson(const TMeter &m, int telegrams)
{
    std::string doc = std::string() + "{\"meter\":{\"type\":" + std::to_string(m.MeterType) + ",\"type_name\":";
    AppendJsonString(doc, DisplayName(m.MeterType));
    doc += ",\"address\":" + std::to_string(m.Address);
    doc += ",\"last_address\":" + std::to_string(m.LastAddress);
    doc += ",\"secondary_address\":";
    AppendJsonString(doc, FormatSecondaryAddress(m.SecondaryAddress));
    doc += ",\"baud\":" + std::to_string(m.CommParams.Baud);
    doc += std::string(",\"fixed\":") + (m.FixedStructure ? "true" : "false");
    doc += std::string(",\"mode2\":") + (m.Mode2 ? "true" : "false");
    doc += ",\"read_time\":";
    AppendJsonString(doc, SerialToDateTime(m.LastReadTime).toString(Qt::ISODate));
    doc += "},\"telegrams\":" + std::to_string(telegrams) + ",\"header\":";
    AppendHeaderJson(doc, m.SecondaryAddress);
    doc += ",\"records\":[";
    for (qsizetype i = 0; i < m.Readout.size(); ++i) {
        if (i)
            doc += ',';
        AppendRecordJson(doc, m.Readout.at(i), i);
    }
    doc += "]}\n";
    return doc;
}

std::optional<TTextDelimiter> parseDelimiter(const QString &text)
{
    static const char *const names[kTextDelimiterCount] = {"none", "comma", "semicolon", "tab"};
    for (int i = 0; i < kTextDelimiterCount; ++i)
        if (text == QLatin1String(names[i]))
            return static_cast<TTextDelimiter>(i);
    return std::nullopt;
}

// The readings of the meter as the window's "Readings" grid holds them, all
// rows and columns in the grid's designed order.
void exportReadings(const TMeter &meter, const QString &fileName, const TExportFileKind &kind)
{
    TReadingsModel model;
    model.SetRows(BuildReadingRows(meter), TKeepRows::Clear);
    TExportTable table = ExportTableFromModel(model);
    table.GridName = QStringLiteral("gridReadout");
    table.Title = QCoreApplication::translate("TFrameResults", "Readings");
    ExportToFile(table, fileName, kind.Format, kind.Delimiter);
}

}  // namespace

int runRead(const QStringList &args)
{
    LineOptions line;
    std::optional<int> address, baud, type;
    std::optional<TTelegramHeader> secondary;
    std::optional<bool> sndNke, wakeup;
    QString exportFile;
    std::optional<TExportFileKind> exportKind;
    std::optional<TTextDelimiter> delimiter;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            printReadHelp();
            return ExitOk;
        }
        QString error;
        const OptionParse p = parseLineOption(args, i, line, error);
        if (p == OptionParse::Bad)
            return usageError(QStringLiteral("read: ") + error);
        if (p == OptionParse::Taken)
            continue;
        if (a == QLatin1String("--snd-nke") || a == QLatin1String("--no-snd-nke")) {
            sndNke = a == QLatin1String("--snd-nke");
        } else if (a == QLatin1String("--wakeup") || a == QLatin1String("--no-wakeup")) {
            wakeup = a == QLatin1String("--wakeup");
        } else if (a == QLatin1String("--export")) {
            exportFile = takeValue(args, i).value_or(QString());
            exportKind = ExportKindOfFile(exportFile);
            if (!exportKind)
                return usageError(QStringLiteral("read: --export: '%1' does not end in .html, .htm, .xml, .xlsx, "
                                                 ".csv, .txt or .tsv")
                                      .arg(exportFile));
        } else if (a == QLatin1String("--delimiter")) {
            const auto v = takeValue(args, i);
            delimiter = parseDelimiter(v.value_or(QString()));
            if (!delimiter)
                return usageError(QStringLiteral("read: --delimiter: '%1' is none of none, comma, semicolon, tab")
                                      .arg(v.value_or(QString())));
        } else if (a == QLatin1String("--secondary-address")) {
            const auto v = takeValue(args, i);
            secondary = parseSecondaryAddress(v.value_or(QString()));
            if (!secondary)
                return usageError(QStringLiteral("read: --secondary-address: '%1' is no ID-MAN-VE-ME in hexadecimal")
                                      .arg(v.value_or(QString())));
        } else if (a == QLatin1String("--address") || a == QLatin1String("--baud") || a == QLatin1String("--type")) {
            const auto v = takeValue(args, i);
            const int max = a == QLatin1String("--address") ? 254 : a == QLatin1String("--type") ? 26 : 256000;
            const auto n = parseInt(v.value_or(QString()), 0, max);
            if (!n)
                return usageError(QStringLiteral("read: %1 needs a number from 0 to %2").arg(a).arg(max));
            (a == QLatin1String("--address") ? address : a == QLatin1String("--baud") ? baud : type) = n;
        } else {
            return usageError(QStringLiteral("read: unknown option '%1'").arg(a));
        }
    }
    if (address.has_value() == secondary.has_value())
        return usageError(QStringLiteral("read: give either --address or --secondary-address"));
    if (baud && std::find(TSerialCommunicator::kBaudRates.begin(), TSerialCommunicator::kBaudRates.end(), *baud) ==
                    TSerialCommunicator::kBaudRates.end())
        return usageError(QStringLiteral("read: --baud: %1 is no supported baud rate").arg(*baud));

    if (delimiter && (!exportKind || exportKind->Format != TExportFormat::Text))
        return usageError(QStringLiteral("read: --delimiter needs --export with a .csv, .txt or .tsv file"));
    if (delimiter)
        exportKind->Delimiter = *delimiter;
    // A file that cannot be written is told before the meter is read.
    if (exportKind)
        CheckExportTarget(exportFile);

    TMeter meter(uint8_t(type.value_or(MeterTypeUnknown)));
    if (address) {
        meter.Address = uint8_t(*address);
        meter.LastAddress = meter.Address;
    } else {
        meter.UseSecondaryAddress = true;
        meter.SecondaryAddress = *secondary;
    }
    if (baud)
        meter.CommParams.Baud = *baud;
    if (sndNke)
        meter.CommParams.UseSND_NKE = *sndNke;
    if (wakeup)
        meter.CommParams.UseWakeup = *wakeup;

    LineSession session(line);
    session.form().ReadoutMeter(meter, meter.CommParams.UseSND_NKE ? TSndNke::Send : TSndNke::Skip, TReadLog::Logged,
                                -1, TClearFirst::Clear);
    CheckMeterType(meter);
    if (exportKind)
        exportReadings(meter, exportFile, *exportKind);

    if (line.json) {
        const std::string doc = std::string() + readJson(meter, session.telegrams());
        out().flush();
        std::fwrite(doc.data(), 1, size_t(doc.size()), stdout);
        std::fflush(stdout);
    }
    return ExitOk;
}

}  // namespace cli
