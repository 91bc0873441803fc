/*
 * Turns the meter part of a command line into a TMeter ready for communication. Option texts are
 * parsed into MeterOptions, which keep the first meter given as well as the whole list in targets;
 * the set is then checked as a whole, and makeMeter lays the given overrides over the type's
 * defaults. The steps depend on that order: makeMeter and the texts naming a meter dereference an
 * address without testing it, relying on checkMeterOptions having refused options with none. Where
 * no type was given, detectMeterType asks the meter itself and stores the answer in the same
 * options, which unsupportedText later uses to word a refusal.
 */
#include "cli/cli_meter.h"

#include "cli/cli_common.h"

#include "mbus/un_mbus.h"
#include "operations/un_communication.h"
#include "transport/un_exception.h"

#include <QCoreApplication>

#include <QRegularExpression>

#include <algorithm>

namespace cli {

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct cli_meter {
    Q_DECLARE_TR_FUNCTIONS(cli_meter)
};

// "primary address 17" or "secondary address 12345678-FFFF-FF-FF".
QString whereText(const MeterOptions &options)
{
    // Needs address or secondary to be set: without an address, secondary is dereferenced
    // untested. For a list of meters only the first one is named.
    return options.address ? cli_meter::tr("primary address %1").arg(*options.address)
                           : cli_meter::tr("secondary address %1").arg(FormatSecondaryAddress(*options.secondary));
}

// "ID-MAN-VE-ME" (the last three optional) in hexadecimal digits.
std::optional<TTelegramHeader> parseSecondaryAddress(const QString &text)
{
    // The groups are nested, so a field can be given only when all before it are: "12345678-1234"
    // matches, "12345678--01" does not. The anchors refuse extra characters at either end.
    static const QRegularExpression re(QStringLiteral(
        "^([0-9A-Fa-f]{8})(?:-([0-9A-Fa-f]{4})(?:-([0-9A-Fa-f]{2})(?:-([0-9A-Fa-f]{2}))?)?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    TTelegramHeader h;
    // The digits are read in base 16, so "12345678" becomes 0x12345678. Eight of them just fill 32
    // bits, and the pattern has already proved them valid, hence no conversion check.
    h.Id = m.captured(1).toUInt(nullptr, 16);
    // A field left out keeps the value a default TTelegramHeader gives it.
    if (m.hasCaptured(2))
        h.Manufacturer = uint16_t(m.captured(2).toUInt(nullptr, 16));
    if (m.hasCaptured(3))
        h.Version = uint8_t(m.captured(3).toUInt(nullptr, 16));
    if (m.hasCaptured(4))
        h.Medium = uint8_t(m.captured(4).toUInt(nullptr, 16));
    return h;
}

// "1,2,5-9": primary addresses 0 to 254, single or as ranges, in the order given.
std::optional<QList<int>> parseAddressList(const QString &text)
{
    QList<int> list;
    // Empty items are kept by split, so "" and "1,,2" each yield an item that is no number and is
    // refused. An accepted list therefore has at least one entry, which takeMeterValue relies on
    // when it calls first().
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QStringList bounds = item.trimmed().split(QLatin1Char('-'));
        // "1-2-3" has three bounds and is refused here; "-5" splits into "" and "5" and fails on
        // its empty first bound.
        if (bounds.size() > 2)
            return std::nullopt;
        const auto first = parseInt(bounds.first().trimmed(), 0, 254);
        // A single number is a range onto itself: "5" gives first = last = 5, so the loop below
        // adds it once. "1,2,5-9" ends as 1, 2, 5, 6, 7, 8, 9, and a repeated address stays in
        // twice.
        const auto last = bounds.size() == 2 ? parseInt(bounds.last().trimmed(), 0, 254) : first;
        if (!first || !last || *last < *first)
            return std::nullopt;
        for (int a = *first; a <= *last; ++a)
            list << a;
    }
    return list;
}

// The value of a meter option that takes one ("address", "baud", ...) into
// options; returns the usage message when it is bad.
QString takeMeterValue(const QString &name, const QString &value, MeterOptions &options)
{
    if (name == QLatin1String("secondary-address")) {
        const auto secondary = parseSecondaryAddress(value);
        if (!secondary)
            return QStringLiteral("--secondary-address: '%1' is no ID-MAN-VE-ME in hexadecimal").arg(value);
        // Only the first address is kept in the single field, while targets collects every one;
        // the same holds for --address below.
        if (!options.secondary)
            options.secondary = secondary;
        options.targets.append(MeterTarget{std::nullopt, secondary});
    } else if (name == QLatin1String("address")) {
        const auto list = parseAddressList(value);
        if (!list)
            return QStringLiteral("--address needs a number from 0 to 254, or a list such as 1,2,5-9");
        if (!options.address)
            options.address = list->first();
        for (int address : *list)
            options.targets.append(MeterTarget{address, std::nullopt});
    } else {
        // Reached for "baud" and "type" alone. The range is only a first sieve for a baud rate:
        // 1234 passes here and is left to the table lookup in checkMeterOptions. Unlike addresses,
        // a repeated option overwrites the earlier value.
        const bool type = name == QLatin1String("type");
        const int max = type ? 26 : 256000;
        const auto n = parseInt(value, 0, max);
        if (!n)
            return QStringLiteral("--%1 needs a number from 0 to %2").arg(name).arg(max);
        (type ? options.type : options.baud) = n;
    }
    return {};
}

}  // namespace

void addMeterOptions(CommandLine &commandLine, MeterCount count)
{
    // count changes only the help texts. A list given to a command for one meter is still parsed
    // in full and refused afterwards by checkMeterOptions.
    commandLine.addOptions(
        QStringLiteral("Meter options"),
        {QCommandLineOption(QStringLiteral("address"),
                            count == MeterCount::Many
                                ? QStringLiteral("primary address (0-254; 254 reaches any single meter),\n"
                                                 "or a list of addresses and ranges such as 1,2,5-9")
                                : QStringLiteral("primary address (0-254; 254 reaches any single meter)"),
                            QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("secondary-address"),
                            QStringLiteral("ID-MAN-VE-ME in hexadecimal (F digits are wildcards),\n"
                                           "e.g. 12345678-1234-01-07 or just 12345678") +
                                (count == MeterCount::Many ? QStringLiteral("; more than once for several meters")
                                                           : QString()),
                            QStringLiteral("TEXT")),
         QCommandLineOption(QStringLiteral("baud"), QStringLiteral("baud rate of the meter"), QStringLiteral("B")),
         QCommandLineOption(QStringLiteral("type"),
                            QStringLiteral("meter type 0-26 (quillon-cli types lists them); default: the type\n"
                                           "detected from the meter's identification. A type the meter's\n"
                                           "identification contradicts is refused"),
                            QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("snd-nke"), QStringLiteral("send SND_NKE before reading (default: the type's row)")),
         QCommandLineOption(QStringLiteral("no-snd-nke"), QStringLiteral("do not send SND_NKE before reading")),
         QCommandLineOption(QStringLiteral("wakeup"),
                            QStringLiteral("send the type's wake-up sequence first (default: the row)")),
         QCommandLineOption(QStringLiteral("no-wakeup"), QStringLiteral("do not send the wake-up sequence"))});
}

// Expects fresh options: addresses are appended to targets, so reading twice into the same object
// would list each meter twice. On an error, the values read before it remain in options.
QString readMeterOptions(const CommandLine &commandLine, MeterOptions &options, MeterCount count)
{
    // A list is of one kind, so the order of --address and
    // --secondary-address between each other does not matter.
    for (const char *option : {"address", "secondary-address", "baud", "type"}) {
        const QString name = QLatin1String(option);
        for (const QString &value : commandLine.values(name))
            if (const QString error = takeMeterValue(name, value, options); !error.isEmpty())
                return error;
    }
    // The last of a pair given counts.
    if (const QString sndNke = commandLine.lastOf({QStringLiteral("snd-nke"), QStringLiteral("no-snd-nke")});
        !sndNke.isEmpty())
        options.sndNke = sndNke == QLatin1String("snd-nke");
    // An empty result means neither was given; wakeup then stays unset and the type's own setting
    // holds, which is different from an explicit false.
    if (const QString wakeup = commandLine.lastOf({QStringLiteral("wakeup"), QStringLiteral("no-wakeup")});
        !wakeup.isEmpty())
        options.wakeup = wakeup == QLatin1String("wakeup");
    // Only now are all values known, so conditions between options can be tested.
    return checkMeterOptions(options, count);
}

std::optional<int> parseMeterCommand(CommandLine &commandLine, const QStringList &args, LineOptions &line,
                                     MeterOptions &meter, MeterCount count)
{
    if (const auto exit = commandLine.parse(args))
        return exit;
    // Line options come first, and a bad one skips the meter options, so the user gets a single
    // usage message.
    QString error = readLineOptions(commandLine, line);
    if (error.isEmpty())
        error = readMeterOptions(commandLine, meter, count);
    if (!error.isEmpty())
        return commandLine.usageError(error);
    return std::nullopt;
}

QString checkMeterOptions(const MeterOptions &options, MeterCount count)
{
    // Equal has_value() results cover both mistakes at once: no address at all, and both kinds
    // together.
    if (count == MeterCount::Many) {
        // A list is of one kind: addresses, or secondary addresses.
        if (options.address.has_value() == options.secondary.has_value())
            return QStringLiteral("give either --address or --secondary-address");
    } else if (options.address.has_value() == options.secondary.has_value()) {
        return QStringLiteral("give either --address or --secondary-address");
    } else if (options.targets.size() > 1) {
        // The single fields cannot show this: "--address 5,6" leaves address = 5 but two targets.
        // "5-5" is one target and passes.
        return QStringLiteral("give one meter (one address)");
    }
    if (options.baud && std::find(TSerialCommunicator::kBaudRates.begin(), TSerialCommunicator::kBaudRates.end(),
                                  *options.baud) == TSerialCommunicator::kBaudRates.end())
        return QStringLiteral("--baud: %1 is no supported baud rate").arg(*options.baud);
    return {};
}

TMeter makeMeter(const MeterOptions &options)
{
    // A primary address wins if both are set, so the target holds one kind only.
    return makeMeter(options, MeterTarget{options.address, options.address ? std::nullopt : options.secondary});
}

QString targetText(const MeterTarget &target)
{
    return target.address ? QString::number(*target.address) : FormatSecondaryAddress(*target.secondary);
}

TMeter makeMeter(const MeterOptions &options, const MeterTarget &target)
{
    // The type is fixed first because the constructor supplies the defaults that the lines below
    // override. The narrowing casts lose nothing for parsed options, with types up to 26 and
    // addresses up to 254.
    TMeter meter(uint8_t(options.type.value_or(MeterTypeUnknown)));
    if (target.address) {
        meter.Address = uint8_t(*target.address);
        meter.LastAddress = meter.Address;
    } else {
        meter.UseSecondaryAddress = true;
        meter.SecondaryAddress = *target.secondary;
    }
    if (options.baud)
        meter.CommParams.Baud = *options.baud;
    // Tests whether the option was given, not its value: --no-snd-nke holds false and must still
    // replace the type's default.
    if (options.sndNke)
        meter.CommParams.UseSND_NKE = *options.sndNke;
    if (options.wakeup)
        meter.CommParams.UseWakeup = *options.wakeup;
    return meter;
}

}  // namespace cli

namespace cli {

std::optional<int> detectMeterType(CommandReport &report, const LineOptions &line, MeterOptions &options)
{
    // A given type returns before any session is created.
    if (options.type)
        return std::nullopt;
    try {
        LineOptions probeLine = line;
        probeLine.logToStderr = true;  // stdout is the command's
        // Created inside the try so that a failure while setting up the line also ends the report.
        // Being local to the block, the session is gone before the caller goes on.
        LineSession session(probeLine);
        session.collectLog(report.log());
        TMeter meter = makeMeter(options);
        // A meter of type 0 takes the type its identification detects.
        session.form().VerifyChosenMeter(meter);
        // Set only after the verification returned, so a throw leaves the options as undetected.
        // The type may still be MeterTypeUnknown here, a case unsupportedText words separately.
        options.type = meter.MeterType;
        options.typeDetected = true;
        session.form().Communicator().Log(
            cli_meter::tr("Meter type detected: %1 (%2).")
                .arg(meter.MeterType)
                .arg(MeterDescription(meter.MeterType, meter.SecondaryAddress)));
    } catch (const EQuillonException &e) {
        // fail() has already ended the report, so the caller must return this code and not report
        // again.
        return report.fail(e.Message());
    } catch (const std::exception &e) {
        return report.fail(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

QString unsupportedText(const QString &windowText, const MeterOptions &options)
{
    const int type = options.type.value_or(MeterTypeUnknown);
    QString why;
    // Must come before the plain typeDetected case, which would otherwise name the unknown type as
    // if it had been identified.
    if (options.typeDetected && type == MeterTypeUnknown)
        why = cli_meter::tr("The type of the meter at %1 could not be detected from its identification; "
                            "--type N names it (quillon-cli types lists the types).")
                  .arg(whereText(options));
    else if (options.typeDetected)
        why = cli_meter::tr("The meter at %1 is of type %2 (%3) by its identification; quillon-cli types lists "
                            "the commands of each type.")
                  .arg(whereText(options))
                  .arg(type)
                  .arg(DisplayName(uint8_t(type)));
    else
        why = cli_meter::tr("--type %1 (%2) does not offer it; quillon-cli types lists the commands of each type.")
                  .arg(type)
                  .arg(DisplayName(uint8_t(type)));
    return windowText + QLatin1Char(' ') + why;
}

}  // namespace cli
