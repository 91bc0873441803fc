// quillon-cli set …, reset min-max, clear errors: the standard set-commands
// through the same command flows as the window's commands panel, the new
// values from flags, the questions answered No unless --yes.

#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_line.h"
#include "cli/cli_meter.h"
#include "commands/un_command_flows.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "operations/un_communication.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace cli {
namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct cli_set {
    Q_DECLARE_TR_FUNCTIONS(cli_set)
};

// One subcommand: its words, the command number, the flag it needs.
struct SetCommand {
    const char *verb;    // "set", "reset", "clear"
    const char *what;    // "address", "min-max", ...
    int number;
    const char *usage;   // what follows the words
};

const SetCommand kSetCommands[] = {
    {"set", "address", 1, "--new N"},
    {"set", "id", 3, "--new HEX8"},
    {"set", "location", 4, "--new N"},
    {"set", "datetime", 6, "--new YYYY-MM-DDTHH:MM|now [--password HEX]"},
    {"set", "averaging", 7, "--new MIN"},
    {"set", "storage-date", 12, "--new YYYY-MM-DD [--password HEX]"},
    {"set", "bus-credit", 14, "on|off"},
    {"set", "telegrams", 15, "--select N"},
    {"set", "collision-detection", 16, "on|off"},
    {"set", "password", 17, "--new HEX8 [--password HEX]"},
    {"set", "battery", 29, "small|large"},
    {"set", "simulated-temperatures", 34, "--return N --difference N [--password HEX]"},
    {"set", "flow-threshold", 35, "--new X [--password HEX]"},
    {"set", "baud", 0, "300|2400"},
    {"reset", "min-max", 8, ""},
    {"clear", "errors", 9, ""},
};

// The usage that follows the words of every set-command.
const char *const kMeterSynopsis = "(--address N | --secondary-address ID-MAN-VE-ME)\n"
                                   "[--type N] [--yes] [meter options] [line options]";

// The positional values a set-command takes after its words ("on|off").
int positionalValues(const SetCommand &c)
{
    const QLatin1String usage(c.usage);
    return usage.isEmpty() || usage.startsWith(QLatin1String("--")) ? 0 : 1;
}

// The command line of the set-commands of one verb, each a subcommand.
void declareSetCommands(CommandLine &commandLine, const QString &verb)
{
    const QString description =
        QStringLiteral("Runs a standard set-command through the same checks and confirmations as the\n"
                       "window's commands panel. Questions are answered No unless --yes is given,\n"
                       "which also reads a meter never read before the command. Passwords are never\n"
                       "shown or logged.");
    QString list;
    QList<Subcommand> subcommands;
    for (const SetCommand &c : kSetCommands) {
        if (verb != QLatin1String(c.verb))
            continue;
        const QString usage = QLatin1String(c.usage);
        subcommands.append({QLatin1String(c.what), (usage.isEmpty() ? QString() : usage + QLatin1Char(' ')) +
                                                         QLatin1String(kMeterSynopsis),
                            description, positionalValues(c)});
        list += QStringLiteral("\n  ") + QStringLiteral("%1 %2 %3").arg(QLatin1String(c.verb), QLatin1String(c.what), usage).trimmed();
    }
    if (verb == QLatin1String("set"))
        list += QStringLiteral(
            "\n\nset telegrams --select N: second-generation meters take the readout telegram\n"
            "code 0 one telegram, 1 one telegram extended, 2 all telegrams, 3 one telegram\n"
            "with AR compatibility (type 2 with that firmware only); the modules of types\n"
            "15 and 18 take the index of their list: 0 all (standard, statistic, fixed\n"
            "data, all historical data), 1 standard, 2 standard + fixed data, 3 standard +\n"
            "all historical data, 4 standard + last month, 5 statistic, 6 standard +\n"
            "statistic, 7 test telegram.");
    commandLine.setUsage(QStringLiteral("WHAT [value] ") + QLatin1String(kMeterSynopsis),
                         description + QStringLiteral("\n") + list);
    commandLine.setSubcommands(subcommands);
    commandLine.addOptions(
        QStringLiteral("Set options"),
        {QCommandLineOption(QStringLiteral("new"), QStringLiteral("the new value"), QStringLiteral("VALUE")),
         QCommandLineOption(QStringLiteral("select"), QStringLiteral("the readout telegrams to select (set telegrams)"),
                            QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("return"), QStringLiteral("simulated return temperature"), QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("difference"), QStringLiteral("simulated temperature difference"),
                            QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("password"),
                            QStringLiteral("the meter's or module's password, up to 8 hexadecimal digits\n"
                                           "(never shown)"),
                            QStringLiteral("HEX")),
         QCommandLineOption(QStringLiteral("yes"), QStringLiteral("answer the command's questions Yes"))});
    addMeterOptions(commandLine);
    addLineOptions(commandLine);
}

// The values of the flags, handed to the flow as the dialogs' answers.
class CliCommandDialogs : public TCommandDialogs {
public:
    std::optional<QString> newValue, returnTemperature, difference;
    std::optional<bool> onOff;
    std::optional<int> battery;
    uint32_t password = 0;        // --password, second generation
    QString error;                // a value the flow could not take

    std::optional<int> AskPrimaryAddress(const TMeter &, int) override
    {
        return number(0, 250);
    }
    std::optional<uint32_t> AskInteger(const QString &, const QString &, TIntegerBase base, uint32_t) override
    {
        bool ok = false;
        const uint32_t v = newValue ? newValue->toUInt(&ok, base == TIntegerBase::Hexadecimal ? 16 : 10) : 0;
        const bool fits = ok && (base == TIntegerBase::Decimal ? newValue->size() <= 8 : newValue->size() == 8);
        if (!fits) {
            error = base == TIntegerBase::Hexadecimal ? QStringLiteral("--new needs 8 hexadecimal digits")
                                                      : QStringLiteral("--new needs a number of at most 8 digits");
            return std::nullopt;
        }
        return v;
    }
    std::optional<TDateTimeAnswer> AskDateTime(const TMeter &, const QDateTime &, bool) override
    {
        QDateTime v = newValue == QLatin1String("now") ? QDateTime::currentDateTime()
                                                       : QDateTime::fromString(newValue.value_or(QString()),
                                                                               QStringLiteral("yyyy-MM-ddTHH:mm"));
        if (!v.isValid()) {
            error = QStringLiteral("--new needs YYYY-MM-DDTHH:MM or now");
            return std::nullopt;
        }
        v.setTime(QTime(v.time().hour(), v.time().minute()));
        return TDateTimeAnswer{v, password};
    }
    std::optional<int> AskAveragingDuration(const TMeter &, int, int maximum, bool dayAsZero) override
    {
        const std::optional<int> v = number(3, maximum);
        if (v && *v % 3 != 0) {
            error = QStringLiteral("--new must be divisible by 3");
            return std::nullopt;
        }
        return v && dayAsZero && *v == 1440 ? std::optional<int>(0) : v;
    }
    std::optional<QDate> AskDate(const QString &, const QDate &) override
    {
        const QDate d = QDate::fromString(newValue.value_or(QString()), Qt::ISODate);
        if (!d.isValid()) {
            error = QStringLiteral("--new needs YYYY-MM-DD");
            return std::nullopt;
        }
        return d;
    }
    std::optional<bool> AskBusCredit(bool) override { return onOff; }
    std::optional<bool> AskCollisionDetection(bool) override { return onOff; }
    std::optional<uint32_t> AskNewPassword() override
    {
        const auto v = newValue ? Fw2PasswordFromHex(*newValue) : std::nullopt;
        if (!v)
            error = QStringLiteral("--new needs up to 8 hexadecimal digits");
        return v;
    }
    std::optional<int> AskBatteryType(int) override { return battery; }
    std::optional<TSimulatedTemperaturesAnswer> AskSimulatedTemperatures(const TSimulatedTemperaturesAnswer &) override
    {
        const auto r = parseInt(returnTemperature.value_or(QString()), -32768, 32767);
        const auto d = parseInt(difference.value_or(QString()), -32768, 32767);
        if (!r || !d) {
            error = QStringLiteral("--return and --difference need whole numbers");
            return std::nullopt;
        }
        return TSimulatedTemperaturesAnswer{*r, *d, password};
    }
    std::optional<TFlowThresholdAnswer> AskFlowThreshold(double, int decimals) override
    {
        bool ok = false;
        const double v = newValue ? newValue->toDouble(&ok) : 0;
        if (!ok || v < 0) {
            error = QStringLiteral("--new needs a number of m3/h");
            return std::nullopt;
        }
        return TFlowThresholdAnswer{std::trunc(v * std::pow(10.0, decimals)), password};
    }
    // --select: checked against the meter's own list by the flow.
    std::optional<int> select;
    std::optional<int> AskReadoutTelegrams(const TMeter &, int) override { return select; }

private:
    std::optional<int> number(int min, int max)
    {
        const auto v = parseInt(newValue.value_or(QString()), min, max);
        if (!v)
            error = QStringLiteral("--new needs a whole number from %1 to %2").arg(min).arg(max);
        return v;
    }
};

// Module passwords come from --password too (most significant pair first, as typed for a module).
class CliPasswordDialogs : public TModuleDialogs {
public:
    std::optional<uint32_t> password;
    std::optional<uint32_t> AskPassword(const TMeter &) override { return password; }
    bool EditModuleConfig(const TMeter &, TTavikLumeConfig &) override { return false; }
    bool EditTavikConfig(const TMeter &, TTavikConfiguration &, uint8_t &) override { return false; }
    std::optional<int> select;  // --select, the index of the module's list
    std::optional<int> ChooseTelegramSelection(const TMeter &, int) override { return select; }
    // set password of a module: --password the old one, --new the new one,
    // eight hexadecimal digits each as the module's own dialog takes them.
    std::optional<QString> newText;
    QString error;
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &) override
    {
        const auto eight = [](const std::optional<QString> &t) {
            return t && t->size() == 8 ? modules::PasswordFromHex(*t) : std::nullopt;
        };
        const auto old = eight(oldText), now = eight(newText);
        if (!old || !now) {
            error = QStringLiteral("a module's password change needs --password (the old one) and --new, "
                                   "8 hexadecimal digits each");
            return std::nullopt;
        }
        return TModulePasswordChange{*old, *now};
    }
    std::optional<QString> oldText;
};

}  // namespace

int runSetCommand(const QString &verb, const QStringList &args)
{
    CommandLine commandLine(verb);
    declareSetCommands(commandLine, verb);
    LineOptions line;
    MeterOptions meterOptions;
    if (const auto exit = parseMeterCommand(commandLine, args, line, meterOptions))
        return *exit;
    const QString what = commandLine.subcommand().name;
    const SetCommand *command = nullptr;
    for (const SetCommand &c : kSetCommands)
        if (verb == QLatin1String(c.verb) && what == QLatin1String(c.what))
            command = &c;
    const auto needs = [&] {
        return commandLine.usageError(QStringLiteral("needs %1").arg(QLatin1String(command->usage)));
    };

    CliCommandDialogs dialogs;
    CliPasswordDialogs moduleDialogs;
    const bool yes = commandLine.isSet(QStringLiteral("yes"));
    const auto optionValue = [&commandLine](const char *name) {
        return commandLine.isSet(QLatin1String(name)) ? std::optional<QString>(commandLine.value(QLatin1String(name)))
                                                      : std::nullopt;
    };
    dialogs.newValue = optionValue("new");
    dialogs.returnTemperature = optionValue("return");
    dialogs.difference = optionValue("difference");
    const std::optional<QString> passwordText = optionValue("password");
    const std::optional<QString> selectText = optionValue("select");
    // The positional value of on|off, small|large and the baud rate.
    int baud = 0;
    if (positionalValues(*command) > 0) {
        const QString v = commandLine.positional().value(0);
        if (what == QLatin1String("battery") && (v == QLatin1String("small") || v == QLatin1String("large")))
            dialogs.battery = v == QLatin1String("large") ? 1 : 0;
        else if (what == QLatin1String("baud") && (v == QLatin1String("300") || v == QLatin1String("2400")))
            baud = v.toInt();
        else if ((v == QLatin1String("on") || v == QLatin1String("off")) && what != QLatin1String("battery")
                 && what != QLatin1String("baud"))
            dialogs.onOff = v == QLatin1String("on");
        else
            return needs();
    }
    const bool needsNew = QStringList{QStringLiteral("address"), QStringLiteral("id"), QStringLiteral("location"),
                                      QStringLiteral("datetime"), QStringLiteral("averaging"),
                                      QStringLiteral("storage-date"), QStringLiteral("password"),
                                      QStringLiteral("flow-threshold")}
                              .contains(what);
    if (needsNew && !dialogs.newValue)
        return needs();
    if (what == QLatin1String("simulated-temperatures") && (!dialogs.returnTemperature || !dialogs.difference))
        return needs();
    if (what == QLatin1String("telegrams")) {
        // A code 0 to 3 for the second generation, an index 0 to 7 for the
        // modules' list; which of them the meter takes is the flow's check.
        const auto select = parseInt(selectText.value_or(QString()), 0, 7);
        if (!select)
            return commandLine.usageError(QStringLiteral("--select needs a number from 0 to 7"));
        dialogs.select = *select;
        moduleDialogs.select = *select;
    }
    if (passwordText) {
        const auto fw2 = Fw2PasswordFromHex(*passwordText);
        moduleDialogs.password = modules::PasswordFromHex(*passwordText);
        if (!fw2 || !moduleDialogs.password)
            return commandLine.usageError(QStringLiteral("--password needs up to 8 hexadecimal digits"));
        dialogs.password = *fw2;
    }

    TMeter meter = makeMeter(meterOptions);
    const int number = baud == 300 ? 41 : baud == 2400 ? 42 : command->number;
    if (!meter.SupportsCommand(number))
        return failure(cli_set::tr("Command is not supported for this meter type."));
    if (dialogs.select && *dialogs.select > kOneTelegramAr && meter.MeterType != 15 && meter.MeterType != 18)
        return commandLine.usageError(QStringLiteral("--select needs a code from 0 to 3 for this meter type"));
    moduleDialogs.oldText = passwordText;
    moduleDialogs.newText = dialogs.newValue;
    if (moduleDialogs.password) {
        meter.CommParams.OperatorPasswordOption = 2;
        meter.CommParams.OperatorPasswordValue = *moduleDialogs.password;
    }

    QJsonArray log;
    QJsonObject result;
    LineSession session(line);
    session.interaction().answerYes(yes);
    session.warnShortReplyWindow({meter.CommParams.Baud});
    session.collectLog(log);
    TFormCommunication &form = session.form();
    TCommandFlowContext context{
        form, dialogs, moduleDialogs,
        [yes](const TMeter &) { return yes ? TReadAdvice::ReadFirst : TReadAdvice::Ignore; },
        [&form](TMeter &m) {
            form.ReadoutMeter(m, SndNkeOf(m), TReadLog::Logged, -1,
                              TClearFirst::Clear);
        },
        [&result](int code, const QString &text) {
            static const QHash<int, QString> kNames = {{1, QStringLiteral("Address")},
                                                       {3, QStringLiteral("Id")},
                                                       {41, QStringLiteral("Baud")},
                                                       {42, QStringLiteral("Baud")},
                                                       {1001, QStringLiteral("Compatibility")}};
            // The ID as people and the read command's JSON write it: eight hexadecimal digits.
            const QString value = code == ReportCode::MeterId
                                      ? QStringLiteral("%1").arg(text.toUInt(), 8, 16, QLatin1Char('0')).toUpper()
                                      : text;
            result.insert(kNames.value(code, QString::number(code)), value);
        }};
    RunSetCommandFlow(context, meter, number);
    for (const QString &error : {dialogs.error, moduleDialogs.error})
        if (!error.isEmpty())
            return commandLine.usageError(error);
    if (dialogs.select)
        result.insert(QStringLiteral("Selection"), *dialogs.select);

    if (line.json)
        printCommandJson(number, CommandCaption(number), true, log, result);
    return ExitOk;
}

int runSet(const QStringList &args) { return runSetCommand(QStringLiteral("set"), args); }
int runReset(const QStringList &args) { return runSetCommand(QStringLiteral("reset"), args); }
int runClear(const QStringList &args) { return runSetCommand(QStringLiteral("clear"), args); }

}  // namespace cli
