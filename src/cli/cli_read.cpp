// quillon-cli read: reads one meter with all its telegrams, by primary or by
// secondary address, as the type's row says or as the flags override.

#include "cli/cli_common.h"
#include "cli/cli_line.h"
#include "cli/cli_meter.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_json.h"
#include "meters/Unit_MeterType.h"

#include <QDateTime>
#include <cstdio>

namespace cli {

namespace {

void printReadHelp()
{
    out() << "Usage: quillon-cli read (--address N | --secondary-address ID-MAN-VE-ME) [--baud B]\n"
          << "                        [--type N] [--snd-nke|--no-snd-nke] [--wakeup|--no-wakeup]\n"
          << "                        [line options]\n\n"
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
          << lineOptionsHelp();
    out().flush();
}

std::string readJson(const TMeter &m, int telegrams)
{
    std::string doc = std::string() + "{\"meter\":{\"type\":" + std::to_string(m.MeterType) + ",\"type_name\":";
    AppendJsonString(doc, DisplayName(m.MeterType));
    doc += ",\"address\":" + std::to_string(m.Address);
    doc += ",\"last_address\":" + std::to_string(m.LastAddress);
    doc += ",\"secondary_address\":";
    AppendJsonString(doc, FormatSecondaryAddress(m.SelectionAddress()));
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

}  // namespace

int runRead(const QStringList &args)
{
    LineOptions line;
    MeterOptions meterOptions;
    if (const auto exit = parseMeterCommand(args, 0, QStringLiteral("read: "), line, meterOptions, printReadHelp))
        return *exit;

    TMeter meter = makeMeter(meterOptions);
    LineSession session(line);
    session.form().ReadoutMeter(meter, meter.CommParams.UseSND_NKE ? TSndNke::Send : TSndNke::Skip, TReadLog::Logged,
                                -1, TClearFirst::Clear);
    CheckMeterType(meter);

    if (line.json) {
        const std::string doc = std::string() + readJson(meter, session.telegrams());
        out().flush();
        std::fwrite(doc.data(), 1, size_t(doc.size()), stdout);
        std::fflush(stdout);
    }
    return ExitOk;
}

}  // namespace cli
