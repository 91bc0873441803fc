// quillon-cli ports [--json]: the serial port list, as the port dialog shows it.

#include "cli/cli_args.h"
#include "cli/cli_common.h"

#include "transport/Unit_SerialPortExtendedList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

int runPorts(const QStringList &args)
{
    CommandLine commandLine(QStringLiteral("ports"));
    commandLine.setUsage(QStringLiteral("[--json]"),
                         QStringLiteral("Lists the serial ports COM1 to COM256; a port the system reports shows\n"
                                        "its device node and the device behind it. COM1-32 are /dev/ttyS0-31,\n"
                                        "COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31; the settings section\n"
                                        "PortBindings (COM<n>=<path>) binds any number to another path."));
    commandLine.addOptions(QStringLiteral("Options"),
                           {QCommandLineOption(QStringLiteral("json"),
                                               QStringLiteral("one JSON document with the present ports"))});
    if (const auto exit = commandLine.parse(args))
        return *exit;
    const bool json = commandLine.isSet(QStringLiteral("json"));

    TSerialPortExtendedList ports;
    ports.Fill();

    if (json) {
        QJsonArray list;
        for (int i = 0; i < ports.size(); ++i) {
            const auto &p = ports.at(i);
            if (!p.Present)
                continue;
            list.append(QJsonObject{{QStringLiteral("number"), p.Number},
                                    {QStringLiteral("name"), p.Name},
                                    {QStringLiteral("present"), true},
                                    {QStringLiteral("description"), p.Description},
                                    {QStringLiteral("device"), p.Device}});
        }
        out() << QJsonDocument(QJsonObject{{QStringLiteral("ports"), list}}).toJson(QJsonDocument::Indented);
    } else {
        for (const QString &item : ports.ItemTexts())
            out() << item << '\n';
    }
    out().flush();
    return ExitOk;
}

}  // namespace cli
