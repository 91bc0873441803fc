// quillon-cli fw2 identify | fw2 config: identification of a second-generation
// firmware meter (layout variant, configuration in use, main register, energy
// unit and scale) and its configuration record, as text or JSON, so that the
// meters of a building can be audited by a script.

#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_line.h"
#include "cli/cli_meter.h"

#include "devices/fw2/un_fw2.h"
#include "mbus/un_mbus_json.h"
#include "meters/Unit_MeterType.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace cli {

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct cli_fw2 {
    Q_DECLARE_TR_FUNCTIONS(cli_fw2)
};

QJsonObject IdentificationJson(const TMeter &m)
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), m.MeterType);
    o.insert(QStringLiteral("type_name"), DisplayName(m.MeterType));
    o.insert(QStringLiteral("Fw2Variant"), m.Fw2Variant);
    o.insert(QStringLiteral("Fw2ConfigValid"), m.Fw2ConfigValid);
    o.insert(QStringLiteral("IndexValue"), m.IndexValue);
    o.insert(QStringLiteral("IndexUnit"), m.IndexUnit);
    o.insert(QStringLiteral("ScaleFactor"), m.ScaleFactor);
    return o;
}

QJsonObject MemoryJson(const TFw2MemorySettings &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("mmSystemFlags"), s.SystemFlags);
    o.insert(QStringLiteral("mmCompilerVersion"), s.CompilerVersion);
    o.insert(QStringLiteral("mmScaling"), s.Scaling);
    o.insert(QStringLiteral("mmFabricationNumber"), qint64(s.FabricationNumber));
    o.insert(QStringLiteral("mmCooling"), QJsonObject{{QStringLiteral("inlet"), s.Cooling.InletLimit},
                                                      {QStringLiteral("difference"), s.Cooling.DifferenceLimit}});
    o.insert(QStringLiteral("mmCorrectionFactor"), s.CorrectionFactor);
    o.insert(QStringLiteral("energy_unit"), s.Energy.Unit);
    o.insert(QStringLiteral("scale_factor"), s.Energy.Factor);
    return o;
}

QStringList TextLines(const QJsonObject &o, const QStringList &order)
{
    QStringList lines;
    for (const QString &key : order) {
        const QJsonValue v = o.value(key);
        QString text;
        if (v.isBool())
            text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (v.isDouble())
            text = FloatToText(v.toDouble());
        else if (v.isObject())
            text = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        else
            text = v.toString();
        lines << key + QStringLiteral(" = ") + text;
    }
    return lines;
}

}  // namespace

int runFw2(const QStringList &args)
{
    const QString meterSynopsis = QStringLiteral("(--address N | --secondary-address ID-MAN-VE-ME)\n"
                                                 "[--baud B] [--type N] [--snd-nke|--no-snd-nke] [--wakeup|--no-wakeup]\n"
                                                 "[line options]");
    CommandLine commandLine(QStringLiteral("fw2"));
    commandLine.setUsage(QStringLiteral("identify|config ") + meterSynopsis,
                         QStringLiteral("identify  identifies a second-generation meter (types 2, 4, 5, 7, 8, 10): its layout\n"
                                        "          variant, whether its configuration blocks are used, the main register and\n"
                                        "          the energy unit and scale.\n"
                                        "config    identifies it and prints its configuration: the configuration record,\n"
                                        "          or for a meter without one the settings in its memory."));
    commandLine.setSubcommands(
        {{QStringLiteral("identify"), meterSynopsis,
          QStringLiteral("Identifies a second-generation meter (types 2, 4, 5, 7, 8, 10): its layout variant,\n"
                         "whether its configuration blocks are used, the main register and the energy unit\n"
                         "and scale.")},
         {QStringLiteral("config"), meterSynopsis,
          QStringLiteral("Identifies a second-generation meter (types 2, 4, 5, 7, 8, 10) and prints its\n"
                         "configuration: the configuration record, or for a meter without one the settings\n"
                         "in its memory.")}});
    addMeterOptions(commandLine);
    addLineOptions(commandLine);
    LineOptions line;
    MeterOptions meterOptions;
    if (const auto exit = parseMeterCommand(commandLine, args, line, meterOptions))
        return *exit;
    // stdout carries what was read; the log of the work goes to stderr.
    line.logToStderr = true;
    const QString what = commandLine.subcommand().name;
    const bool config = what == QLatin1String("config");
    CommandReport report(QJsonValue::Null,
                         config ? cli_fw2::tr("FW2 - Command Read Configuration") : QStringLiteral("FW2 identification"),
                         line.json);

    if (const auto code = detectMeterType(report, line, meterOptions))
        return *code;
    TMeter meter = makeMeter(meterOptions);
    if (!IsSecondGenerationType(meter.MeterType))
        return report.fail(unsupportedText(cli_fw2::tr("Command is not supported for this meter type."), meterOptions));

    return runReported(report, [&] {
        QJsonObject &result = report.result();
        QStringList lines;
        {
            // The log lines (not the frames) also go into the JSON document;
            // the session closes (and logs its closing) before it is written.
            LineSession session(line);
            session.warnShortReplyWindow({meter.CommParams.Baud});
            session.collectLog(report.log());

            // A --type the meter's identification contradicts is refused
            // before its memory is read with that type's layout.
            if (!meterOptions.typeDetected)
                session.form().VerifyChosenMeter(meter);
            TFw2Protocol fw2(session.form());
            const TSndNke sndNke = SndNkeOf(meter);
            fw2.IdentifyFw2(meter, sndNke);

            result = IdentificationJson(meter);
            lines = TextLines(result, {QStringLiteral("Fw2Variant"), QStringLiteral("Fw2ConfigValid"),
                                       QStringLiteral("IndexValue"), QStringLiteral("IndexUnit"),
                                       QStringLiteral("ScaleFactor")});
            if (config) {
                if (meter.Fw2Variant == 3)
                    return report.fail(cli_fw2::tr("Ardentia meter is in compatability mode."));
                if (meter.Fw2ConfigValid) {
                    result.insert(QStringLiteral("Fw2Config"), Fw2ConfigToJson(meter.Fw2Config));
                    lines << Fw2ConfigLines(meter.Fw2Config);
                } else {
                    const QJsonObject memory = MemoryJson(fw2.ReadMemorySettings(meter));
                    result.insert(QStringLiteral("memory"), memory);
                    lines << TextLines(memory, memory.keys());
                }
            }
        }
        if (!line.json)
            for (const QString &l : std::as_const(lines))
                out() << l << '\n';
        return report.succeed();
    });
}

}  // namespace cli
