// quillon-cli fw2 identify | fw2 config: identification of a second-generation
// firmware meter (layout variant, configuration in use, main register, energy
// unit and scale) and its configuration record, as text or JSON, so that the
// meters of a building can be audited by a script.

#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_line.h"
#include "cli/cli_device_fw2.h"
#include "cli/cli_meter.h"

#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_fw2_config.h"
#include "meters/Unit_BrennUtils.h"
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

// The identification as a technician reads it.
QStringList IdentificationLines(const TMeter &m)
{
    return {cli_fw2::tr("Meter type: %1 (%2)").arg(m.MeterType).arg(DisplayName(m.MeterType)),
            cli_fw2::tr("Layout variant: %1").arg(m.Fw2Variant),
            cli_fw2::tr("Configuration blocks: %1").arg(m.Fw2ConfigValid ? cli_fw2::tr("used") : cli_fw2::tr("not used")),
            cli_fw2::tr("Main register: %1 %2").arg(FloatToText(m.IndexValue), m.IndexUnit),
            cli_fw2::tr("Energy unit: %1, scale factor %2").arg(m.IndexUnit, FloatToText(m.ScaleFactor))};
}

// What the configuration record says of the meter itself.
QStringList ConfigHeadLines(const TFw2Config &c)
{
    return {cli_fw2::tr("Firmware version: %1").arg(QString::asprintf("%.4X", unsigned(c.u16_fw_version))),
            cli_fw2::tr("Fabrication number: %1").arg(qulonglong(c.u32_fab_nr), 8, 10, QLatin1Char('0')),
            cli_fw2::tr("System: %1").arg(EastConfigurationText(c.u8_east_configuration)),
            cli_fw2::tr("Seal: %1").arg(c.u8_seal == 0xA5 ? cli_fw2::tr("open for programming") : cli_fw2::tr("closed"))};
}

// The settings read from the memory of a meter without configuration blocks.
QStringList MemoryLines(const TFw2MemorySettings &s)
{
    return {cli_fw2::tr("Compiler version: %1").arg(s.CompilerVersion),
            cli_fw2::tr("Fabrication number: %1")
                .arg(s.FabricationNumber < 0 ? cli_fw2::tr("none")
                                             : QStringLiteral("%1").arg(qulonglong(s.FabricationNumber), 8, 10, QLatin1Char('0'))),
            cli_fw2::tr("System flags: %1").arg(QString::asprintf("%.2X", unsigned(s.SystemFlags))),
            cli_fw2::tr("Scaling: %1").arg(s.Scaling),
            cli_fw2::tr("Energy unit: %1, scale factor %2").arg(s.Energy.Unit, FloatToText(s.Energy.Factor)),
            CoolingLine(s.Cooling), CorrectionFactorLine(s.CorrectionFactor)};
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
            lines = IdentificationLines(meter);
            if (config) {
                if (meter.Fw2Variant == 3)
                    return report.fail(cli_fw2::tr("Ardentia meter is in compatability mode."));
                if (meter.Fw2ConfigValid) {
                    result.insert(QStringLiteral("Fw2Config"), Fw2ConfigToJson(meter.Fw2Config));
                    // For people the settings as the window's commands show
                    // them; every field of the record is in the --json form.
                    lines << ConfigHeadLines(meter.Fw2Config) << Fw2ConfigSettingsLines(meter);
                } else {
                    const TFw2MemorySettings settings = fw2.ReadMemorySettings(meter);
                    result.insert(QStringLiteral("memory"), MemoryJson(settings));
                    lines << MemoryLines(settings);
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
