#include "cli/cli_meter.h"

#include "cli/cli_common.h"

#include <QRegularExpression>

#include <algorithm>

namespace cli {

namespace {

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

}  // namespace

QString meterOptionsHelp()
{
    return QStringLiteral(
        "Meter options:\n"
        "  --address N                primary address (0-254; 254 reaches any single meter)\n"
        "  --secondary-address TEXT   ID-MAN-VE-ME in hexadecimal (F digits are wildcards),\n"
        "                             e.g. 12345678-1234-01-07 or just 12345678\n"
        "  --baud B                   baud rate of the meter\n"
        "  --type N                   meter type 0-26\n"
        "  --snd-nke, --no-snd-nke    send SND_NKE before reading (default: the type's row)\n"
        "  --wakeup, --no-wakeup      send the type's wake-up sequence first (default: the row)\n");
}

OptionParse parseMeterOption(const QStringList &args, int &i, MeterOptions &options, QString &error)
{
    const QString a = args.at(i);
    if (a == QLatin1String("--snd-nke") || a == QLatin1String("--no-snd-nke")) {
        options.sndNke = a == QLatin1String("--snd-nke");
    } else if (a == QLatin1String("--wakeup") || a == QLatin1String("--no-wakeup")) {
        options.wakeup = a == QLatin1String("--wakeup");
    } else if (a == QLatin1String("--secondary-address")) {
        const auto v = takeValue(args, i);
        options.secondary = parseSecondaryAddress(v.value_or(QString()));
        if (!options.secondary) {
            error = QStringLiteral("--secondary-address: '%1' is no ID-MAN-VE-ME in hexadecimal").arg(v.value_or(QString()));
            return OptionParse::Bad;
        }
    } else if (a == QLatin1String("--address") || a == QLatin1String("--baud") || a == QLatin1String("--type")) {
        const auto v = takeValue(args, i);
        const int max = a == QLatin1String("--address") ? 254 : a == QLatin1String("--type") ? 26 : 256000;
        const auto n = parseInt(v.value_or(QString()), 0, max);
        if (!n) {
            error = QStringLiteral("%1 needs a number from 0 to %2").arg(a).arg(max);
            return OptionParse::Bad;
        }
        (a == QLatin1String("--address") ? options.address : a == QLatin1String("--baud") ? options.baud : options.type) = n;
    } else {
        return OptionParse::NotMine;
    }
    return OptionParse::Taken;
}

QString checkMeterOptions(const MeterOptions &options)
{
    if (options.address.has_value() == options.secondary.has_value())
        return QStringLiteral("give either --address or --secondary-address");
    if (options.baud && std::find(TSerialCommunicator::kBaudRates.begin(), TSerialCommunicator::kBaudRates.end(),
                                  *options.baud) == TSerialCommunicator::kBaudRates.end())
        return QStringLiteral("--baud: %1 is no supported baud rate").arg(*options.baud);
    return {};
}

std::optional<int> parseMeterCommand(const QStringList &args, int from, const QString &prefix, LineOptions &line,
                                     MeterOptions &meter, void (*help)(), const ExtraOptionParser &extra)
{
    for (int i = from; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help();
            return ExitOk;
        }
        QString error;
        OptionParse p = parseLineOption(args, i, line, error);
        if (p == OptionParse::NotMine)
            p = parseMeterOption(args, i, meter, error);
        if (p == OptionParse::NotMine && extra)
            p = extra(args, i, error);
        if (p == OptionParse::Bad)
            return usageError(prefix + error);
        if (p == OptionParse::NotMine)
            return usageError(prefix + QStringLiteral("unknown option '%1'").arg(a));
    }
    if (const QString error = checkMeterOptions(meter); !error.isEmpty())
        return usageError(prefix + error);
    return std::nullopt;
}

TMeter makeMeter(const MeterOptions &options)
{
    TMeter meter(uint8_t(options.type.value_or(MeterTypeUnknown)));
    if (options.address) {
        meter.Address = uint8_t(*options.address);
        meter.LastAddress = meter.Address;
    } else {
        meter.UseSecondaryAddress = true;
        meter.SecondaryAddress = *options.secondary;
    }
    if (options.baud)
        meter.CommParams.Baud = *options.baud;
    if (options.sndNke)
        meter.CommParams.UseSND_NKE = *options.sndNke;
    if (options.wakeup)
        meter.CommParams.UseWakeup = *options.wakeup;
    return meter;
}

}  // namespace cli
