// quillon-cli ports [--all] [--json]: the serial port list, as the port
// dialog shows it: the ports the system has first, each with its device node
// and the adapter behind it; every number COM1 to COM256 with --all.

#include "cli/cli_args.h"
#include "cli/cli_common.h"

#include "transport/Unit_SerialPortExtendedList.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

// Free functions have no tr() of their own. This empty type supplies one, and its name is the
// translation context of the messages below, so renaming it detaches them from their translations.
struct cli_ports {
    Q_DECLARE_TR_FUNCTIONS(cli_ports)
};

// Builds one entry of the "ports" array. The first five fields are there for every port, while the
// adapter's fields appear only when they hold text, so a reader has to test for the key.
QJsonObject PortJson(const TSerialPortExtendedInfo &p)
{
    QJsonObject o{{QStringLiteral("number"), p.Number},
                  {QStringLiteral("name"), p.Name},
                  {QStringLiteral("present"), p.Present},
                  {QStringLiteral("description"), p.Description},
                  {QStringLiteral("device"), p.Device}};
    // What the system tells of the adapter, where it tells it.
    const std::pair<const char *, QString> extra[] = {{"driver", p.Driver},
                                                      {"product", p.Product},
                                                      {"manufacturer", p.Manufacturer},
                                                      {"serial_number", p.SerialNumber},
                                                      {"vid_pid", p.VendorProduct}};
    // An empty value means the system told nothing: the key is left out, not written as an empty
    // string.
    for (const auto &[key, value] : extra)
        if (!value.isEmpty())
            o.insert(QLatin1String(key), value);
    // QJsonObject keeps its keys sorted, so the printed order is alphabetical and not the order of
    // insertion above.
    return o;
}

}  // namespace

int runPorts(const QStringList &args)
{
    CommandLine commandLine(QStringLiteral("ports"));
    commandLine.setUsage(QStringLiteral("[--all] [--json]"),
                         QStringLiteral("Lists the serial ports the system has, as COM numbers, each with its device\n"
                                        "node and the device behind it (driver, and for a USB adapter its name,\n"
                                        "manufacturer, serial number and vid:pid). COM1-32 are /dev/ttyS0-31,\n"
                                        "COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31; the settings section\n"
                                        "PortBindings (COM<n>=<path>) binds any number to another path."));
    commandLine.addOptions(QStringLiteral("Options"),
                           {QCommandLineOption(QStringLiteral("all"),
                                               QStringLiteral("every number COM1 to COM256, also those without a device")),
                            QCommandLineOption(QStringLiteral("json"),
                                               QStringLiteral("one JSON document: {\"ports\":[{\"number\", \"name\",\n"
                                                              "\"present\", \"description\", \"device\", and where known\n"
                                                              "\"driver\", \"product\", \"manufacturer\", \"serial_number\",\n"
                                                              "\"vid_pid\"}]}"))});
    // A value here means the command ends now, with that value as its exit code.
    if (const auto exit = commandLine.parse(args))
        return *exit;
    const bool json = commandLine.isSet(QStringLiteral("json"));
    const bool all = commandLine.isSet(QStringLiteral("all"));

    TSerialPortExtendedList ports;
    // The loop below walks what Fill puts into the list, so it has to run first.
    ports.Fill();

    QJsonArray list;
    int present = 0;
    for (int i = 0; i < ports.size(); ++i) {
        const auto &p = ports.at(i);
        // Counted before the filter, so the hint at the end depends on the ports present and not
        // on the lines printed.
        present += p.Present ? 1 : 0;
        // With 2 ports present, a plain call prints 2 lines, and --all prints the absent numbers
        // too.
        if (!p.Present && !all)
            continue;
        if (json)
            list.append(PortJson(p));
        else
            out() << TSerialPortExtendedList::ItemText(p) << '\n';
    }
    // The document is put out in one piece after the loop. With no entry it is still complete,
    // with an empty "ports" array.
    if (json)
        putText(QJsonDocument(QJsonObject{{QStringLiteral("ports"), list}}).toJson(QJsonDocument::Indented).toStdString());
    out().flush();
    // Finding nothing is no failure: the hint goes to stderr and the exit code stays ExitOk. With
    // --json the empty array says it, and with --all the numbers are listed anyway.
    if (present == 0 && !all && !json)
        err() << cli_ports::tr("No serial port was found; 'quillon-cli ports --all' lists every number, and the "
                               "settings section PortBindings binds one to a device path.")
              << Qt::endl;
    return ExitOk;
}

}  // namespace cli
