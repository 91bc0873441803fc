// quillon-cli device config [--apply FILE]: the device-specific configuration
// of a meter as text or JSON, and the write of an edited configuration
// through the same checks, write and read-back comparison as the window's
// "Device configuration" command, so the modules of a building can be set up
// from one file.

#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_line.h"
#include "cli/cli_meter.h"
#include "cli/cli_device_service.h"
#include "cli/cli_device_fw2.h"
#include "devices/service/un_service_command.h"

#include "devices/modules/un_module_command.h"
#include "devices/modules/un_module_config.h"
#include "devices/service/un_nimbra_command.h"
#include "files/un_safe_file.h"
#include "meters/Unit_MeterType.h"
#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace cli {

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct cli_device {
    Q_DECLARE_TR_FUNCTIONS(cli_device)
};

QJsonObject TavikToJson(int type, const TTavikConfiguration &c, uint8_t medium)
{
    QJsonObject o;
    o.insert(QStringLiteral("Consumption"), c.Consumption);
    o.insert(QStringLiteral("BackwardBuffer"), c.BackwardBuffer);
    o.insert(QStringLiteral("Mode"), c.Mode);
    o.insert(QStringLiteral("DValue"), double(c.DValue));
    if (type == 14)
        o.insert(QStringLiteral("Medium"), medium);
    return o;
}

// The configuration as its dialog shows it, in the dialog's captions and units.
QStringList TavikLines(int type, const TTavikConfiguration &c, uint8_t medium)
{
    const auto caption = [](const char *text) {
        return QCoreApplication::translate("TDialogTavikABConfiguration", text);
    };
    QStringList lines{caption("Consumption") + QStringLiteral(" (m3): ") + QString::asprintf("%.3f", c.Consumption),
                      caption("Backward buffer") + QStringLiteral(": ") + QString::number(c.BackwardBuffer)};
    if (type == 13) {
        lines << caption("Mode") + QStringLiteral(": ") + c.Mode
              << caption("D-Value") + QStringLiteral(" (l/imp): ") + FloatToText(double(c.DValue));
    } else {
        const QStringList media = ModuleMediumItems();
        const int index = ModuleMediumIndex(medium);
        lines << caption("Measured Medium") + QStringLiteral(": ")
                     + (index >= 0 && index < media.size() ? media.at(index) : QString::number(medium));
    }
    return lines;
}

// Applies an edited configuration of type 13 or 14; false with error set.
bool ApplyTavikJson(int type, const QJsonObject &o, TTavikConfiguration &c, uint8_t &medium, QString &error)
{
    auto fail = [&error](const QString &field, const QString &why) {
        error = QStringLiteral("field \"%1\": %2").arg(field, why);
        return false;
    };
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString k = it.key();
        const QJsonValue v = it.value();
        if (k == QLatin1String("comment"))
            continue;
        if (k == QLatin1String("Consumption")) {
            if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 99999.999)
                return fail(k, QStringLiteral("must be a number from 0 to 99999.999"));
            c.Consumption = v.toDouble();
        } else if (k == QLatin1String("BackwardBuffer")) {
            if (!v.isDouble() || (v.toDouble() != -1 && v.toDouble() != c.BackwardBuffer))
                return fail(k, QStringLiteral("is read-only; -1 clears it"));
            c.BackwardBuffer = v.toInt();
        } else if (k == QLatin1String("Mode") && type == 13) {
            const QString m = v.toString();
            if (m != QLatin1String("B1") && m != QLatin1String("B2") && m != QLatin1String("B3") && m != QLatin1String("B4"))
                return fail(k, QStringLiteral("must be \"B1\", \"B2\", \"B3\" or \"B4\""));
            c.Mode = m;
        } else if (k == QLatin1String("DValue") && type == 13) {
            if (!v.isDouble() || !tavik::DValues().contains(v.toDouble()))
                return fail(k, QStringLiteral("must be one of 1, 2.5, 5, 10, 25, 50, 100, 250, 500, 1000"));
            c.DValue = float(v.toDouble());
        } else if (k == QLatin1String("Medium") && type == 14) {
            if (!v.isDouble() || (v.toInt() != 6 && v.toInt() != 7 && v.toInt() != 22))
                return fail(k, QStringLiteral("must be 6 (warm water), 7 (water) or 22 (cold water)"));
            medium = uint8_t(v.toInt());
        } else if ((k == QLatin1String("Mode") || k == QLatin1String("DValue")) && type == 14) {
            // The Quenby-M is always written in mode B1 with 1 l per impulse.
            if (k == QLatin1String("Mode") ? v.toString() != QLatin1String("B1") : v.toDouble() != 1)
                return fail(k, QStringLiteral("a Quenby-M always runs in mode B1 with 1 l/imp"));
        } else {
            return fail(k, QStringLiteral("unknown field"));
        }
    }
    if (type == 14) {
        c.Mode = QStringLiteral("B1");
        c.DValue = 1;
    }
    if (c.BackwardBuffer != -1)
        c.BackwardBuffer = 0;
    return true;
}

// The user's part from the arguments: the password of --password, the
// configuration of the file in place of the dialog.
class CliModuleDialogs : public TModuleDialogs, public TNimbraDialogs {
public:
    std::optional<uint32_t> password;
    std::optional<int32_t> nimbraPassword;  // --password for the Nimbra (decimal)
    std::optional<QJsonObject> edited;
    bool expert = false;
    QString error;  // why a configuration was refused

    std::optional<uint32_t> AskPassword(const TMeter &) override
    {
        if (!password)
            error = QStringLiteral("the module asks for its operator password: give --password HEX");
        return password;
    }
    bool EditModuleConfig(const TMeter &meter, TTavikLumeConfig &config) override
    {
        if (!edited)
            return false;
        const auto applied = modules::ApplyModuleConfigJson(meter.MeterType, config, *edited, expert, error);
        if (!applied)
            return false;
        config = *applied;
        return true;
    }
    bool EditTavikConfig(const TMeter &meter, TTavikConfiguration &config, uint8_t &medium) override
    {
        if (!edited)
            return false;
        return ApplyTavikJson(meter.MeterType, *edited, config, medium, error);
    }
    std::optional<int> ChooseTelegramSelection(const TMeter &, int) override { return std::nullopt; }
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &) override { return std::nullopt; }
    // The file in place of the dialog; the password of --password, else the
    // remembered one the dialog would show.
    bool EditNimbraConfig(const TMeter &, TNimbraConfig &config) override
    {
        if (!edited)
            return false;
        auto applied = nimbra::ApplyJson(config, *edited, error);
        if (!applied)
            return false;
        if (nimbraPassword)
            applied->Password = *nimbraPassword;
        config = *applied;
        return true;
    }
};

// The Nimbra's password of --password: a whole number of up to 8 decimal digits.
std::optional<int32_t> NimbraPasswordArgument(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return int32_t(text.toInt());
}

}  // namespace

int runDevice(const QStringList &args)
{
    const QString synopsis = QStringLiteral("(--address N | --secondary-address ID-MAN-VE-ME) [--type N]\n"
                                            "[--apply FILE] [--password HEX] [--expert]\n"
                                            "[meter options] [line options]");
    CommandLine commandLine(QStringLiteral("device"));
    commandLine.setUsage(QStringLiteral("config ") + synopsis,
                         QStringLiteral("config  reads or writes the device configuration of a meter."));
    commandLine.setSubcommands(
        {{QStringLiteral("config"), synopsis,
          QStringLiteral("Reads the configuration of a pulse-interface module (types 13, 14, 15, 16, 18, 19),\n"
                         "of a Nimbra (type 24), a Tavik-C0 (17) or a Sorrel (26), or the settings of a meter\n"
                         "of the first or second generation (types 1 to 10: LCD positions, cooling limits,\n"
                         "pulse inputs and output, correction factor, as its type offers them)\n"
                         "and prints it. With --apply FILE the edited configuration in the same JSON shape\n"
                         "(the whole --json document or its \"result\" object; fields left out keep their\n"
                         "value) is checked, the changed settings are written, and the module is read\n"
                         "again and compared.")}});
    commandLine.addOptions(
        QStringLiteral("Configuration options"),
        {QCommandLineOption(QStringLiteral("apply"),
                            QStringLiteral("write the configuration of FILE: the document 'device config\n"
                                           "--json' wrote, edited, or its \"result\" object alone (both\n"
                                           "are taken); fields left out keep their value"),
                            QStringLiteral("FILE")),
         QCommandLineOption(QStringLiteral("password"),
                            QStringLiteral("operator password, up to 8 hexadecimal digits; for the Nimbra (type 24)\n"
                                           "the device password, up to 8 decimal digits (never shown)"),
                            QStringLiteral("HEX")),
         QCommandLineOption(QStringLiteral("expert"), QStringLiteral("admit the settings of the dialog's expert mode")),
         QCommandLineOption(QStringLiteral("yes"), QStringLiteral("answer the command's questions Yes (a second-generation\n"
                                                                  "meter in compatibility mode is switched out of it)"))});
    addMeterOptions(commandLine);
    addLineOptions(commandLine);
    LineOptions line;
    MeterOptions meterOptions;
    if (const auto exit = parseMeterCommand(commandLine, args, line, meterOptions))
        return *exit;
    // stdout carries the configuration read, the log of the work goes to
    // stderr; a write's log is its output.
    line.logToStderr = !commandLine.isSet(QStringLiteral("apply"));
    // From here on every end, a refusal too, writes the command's document with --json.
    CommandReport report(21, QCoreApplication::translate("un_commands", "Device configuration"), line.json);
    const auto refuse = [&](const QString &message) { return report.refuseUsage(commandLine, message); };
    CliModuleDialogs dialogs;
    dialogs.expert = commandLine.isSet(QStringLiteral("expert"));
    std::optional<QString> applyFile;
    if (commandLine.isSet(QStringLiteral("apply")))
        applyFile = commandLine.value(QStringLiteral("apply"));

    // The file is read and checked for its form before anything is sent.
    if (applyFile) {
        QByteArray bytes;
        try {
            bytes = files::ReadFileBounded(*applyFile, files::kMaxConfigFileBytes);
        } catch (const EFileException &e) {
            return refuse(QStringLiteral("--apply: %1").arg(e.Message()));
        }
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
        if (!doc.isObject())
            return refuse(QStringLiteral("'%1' is no JSON object: %2").arg(*applyFile, pe.errorString()));
        QJsonObject o = doc.object();
        if (o.value(QStringLiteral("result")).isObject())
            o = o.value(QStringLiteral("result")).toObject();
        dialogs.edited = o;
    }

    // What depends on the type is checked once the type is known: given,
    // or detected from the meter's identification; the file's form was
    // checked before anything was sent.
    if (const auto code = detectMeterType(report, line, meterOptions))
        return *code;
    const bool nimbraType = meterOptions.type == nimbra::kMeterType;
    if (commandLine.isSet(QStringLiteral("password")) && nimbraType) {
        dialogs.nimbraPassword = NimbraPasswordArgument(commandLine.value(QStringLiteral("password")));
        if (!dialogs.nimbraPassword)
            return refuse(QStringLiteral("--password needs up to 8 decimal digits for the Nimbra"));
    } else if (commandLine.isSet(QStringLiteral("password"))) {
        dialogs.password = modules::PasswordFromHex(commandLine.value(QStringLiteral("password")));
        if (!dialogs.password)
            return refuse(QStringLiteral("--password needs up to 8 hexadecimal digits"));
    }
    // The Nimbra's values are checked before its configuration is read (the
    // read-only fabrication number only against what the meter holds).
    if (dialogs.edited && nimbraType) {
        {
            QJsonObject values = *dialogs.edited;
            values.remove(QStringLiteral("FabricationNumber"));
            // Values that are checked against what the meter holds: a pulse
            // pair outside the list as read, the weekday beside a new date.
            if (values.value(QStringLiteral("PulseValue")).isNull()) {
                values.remove(QStringLiteral("PulseShift"));
                values.remove(QStringLiteral("PulseMantissa"));
            }
            if (values.contains(QStringLiteral("DateTime")))
                values.remove(QStringLiteral("DayOfWeek"));
            QString error;
            if (!nimbra::ApplyJson(TNimbraConfig{}, values, error))
                return refuse(error);
        }
    }

    TMeter meter = makeMeter(meterOptions);
    if (service::HasServiceConfiguration(meter.MeterType))
        return runServiceDeviceConfig(report, line, meter, dialogs.edited);
    if (HasFw2Settings(meter.MeterType)) {
        if (dialogs.edited) {
            const QString error = CheckFw2SettingsJson(meter.MeterType, *dialogs.edited);
            if (!error.isEmpty())
                return refuse(QStringLiteral("--apply: %1").arg(error));
        }
        std::optional<uint32_t> bonusPassword;
        if (commandLine.isSet(QStringLiteral("password"))) {
            bonusPassword = Fw2PasswordFromHex(commandLine.value(QStringLiteral("password")));
            if (!bonusPassword)
                return refuse(QStringLiteral("--password needs up to 8 hexadecimal digits"));
        }
        return runFw2DeviceConfig(report, line, meter, dialogs.edited, commandLine.isSet(QStringLiteral("yes")),
                                  bonusPassword);
    }
    if (!HasDeviceConfiguration(meter.MeterType))
        return report.fail(unsupportedText(cli_device::tr("Command is not supported for this meter type."), meterOptions));
    // A password given on the command line is the one to use: it is the
    // answer to the password question, so a failed write does not blame a
    // stored password.
    if (dialogs.password)
        meter.CommParams.OperatorPasswordOption = 1;

    // A configuration that was not applied: refused for what the file or the
    // arguments lack (usage), else a question answered No.
    const auto notApplied = [&] {
        return dialogs.error.isEmpty() ? report.fail(cli_device::tr("Communication canceled")) : refuse(dialogs.error);
    };
    return runReported(report, [&] {
        QJsonObject &result = report.result();
        QStringList lines;
        QString failureText;
        {
            // The session closes (and logs its closing) before the document is written.
            LineSession session(line);
            session.warnShortReplyWindow({meter.CommParams.Baud});
            session.collectLog(report.log());
            // A read-back that differs is not written again: the question to
            // run the configuration again is answered No, and the differences
            // reported.
            TFormCommunication &form = session.form();
            const int type = meter.MeterType;
            // A plain read checks the meter here; a configuration applied
            // checks it in its flow, and the Nimbra's configuration read
            // checks the meter that answered it.
            if (!dialogs.edited && type != nimbra::kMeterType)
                form.VerifyChosenMeter(meter);
            if (type == nimbra::kMeterType) {
                if (!dialogs.edited) {
                    const TNimbraConfig c = ReadNimbraConfiguration(form, meter);
                    result = nimbra::ToJson(c);
                    lines = nimbra::Lines(c);
                } else {
                    const TNimbraOutcome outcome = ConfigureNimbra(form, meter, dialogs);
                    if (outcome.Result == TNimbraResult::Cancelled)
                        return notApplied();
                    result = nimbra::ToJson(outcome.Read);
                    lines = nimbra::Lines(outcome.Read);
                    if (outcome.Result == TNimbraResult::Differs) {
                        QJsonArray differences;
                        for (const QString &d : outcome.Differences)
                            differences.append(d);
                        result.insert(QStringLiteral("differences"), differences);
                        failureText = NimbraDifferencesText(outcome.Differences);
                    }
                }
            } else if (type == 13 || type == 14) {
                if (dialogs.edited && !ConfigureTavik(form, meter, dialogs))
                    return notApplied();
                TTavikProtocol protocol(form);
                uint8_t medium = 0;
                const TTavikConfiguration c =
                    protocol.ReadTavikConfiguration(meter, type == 14 ? TWithMedium::Yes : TWithMedium::No, &medium);
                result = TavikToJson(type, c, medium);
                lines = TavikLines(type, c, medium);
            } else if (!dialogs.edited) {
                // Only the first generation opens the module to read it.
                const auto password = modules::IsSecondGeneration(type) ? std::optional<uint32_t>(0u)
                                                                         : AskModulePassword(meter, dialogs);
                if (!password)
                    return report.fail(dialogs.error);
                const TTavikLumeConfig c = ReadModuleConfig(form, meter, *password);
                result = modules::ModuleConfigToJson(type, c);
                lines = modules::ModuleConfigLines(type, c);
            } else {
                const TConfigureOutcome outcome = ConfigureModule(form, meter, dialogs);
                if (outcome.Result == TConfigureResult::Cancelled)
                    return notApplied();
                result = modules::ModuleConfigToJson(type, outcome.Read);
                lines = modules::ModuleConfigLines(type, outcome.Read);
                if (outcome.Result == TConfigureResult::Differs) {
                    QJsonArray differences;
                    for (const QString &d : outcome.Differences)
                        differences.append(d);
                    result.insert(QStringLiteral("differences"), differences);
                    failureText = cli_device::tr("Error during configuration.") + QLatin1Char(' ') +
                                  cli_device::tr("Please check the operator password.") + QStringLiteral(" (") +
                                  outcome.Differences.join(QStringLiteral("; ")) + QLatin1Char(')');
                }
            }
        }
        if (!line.json)
            for (const QString &l : std::as_const(lines))
                out() << l << '\n';
        if (!failureText.isEmpty())
            return report.fail(failureText);
        if (dialogs.edited)
            report.setOutcome(QStringLiteral("done"));
        return report.succeed();
    });
}

}  // namespace cli
