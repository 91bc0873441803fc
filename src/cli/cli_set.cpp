// quillon-cli set …, reset min-max, clear errors: the standard set-commands
// through the same command flows as the window's commands panel, the new
// values from flags, the questions answered No unless --yes.

#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_line.h"
#include "cli/cli_meter.h"
#include "commands/un_command_flows.h"
#include "commands/un_device_dispatch.h"
#include "commands/un_set_commands.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "operations/un_communication.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <limits>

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
         QCommandLineOption(QStringLiteral("yes"), QStringLiteral("answer the command's questions Yes")),
         QCommandLineOption(QStringLiteral("force"),
                            QStringLiteral("set address: write the new address although a meter answers\n"
                                           "there (--yes does not)"))});
    addMeterOptions(commandLine);
    addLineOptions(commandLine);
}

// The years the date types of the meters carry: type F and G dates hold the
// year of the century, and a year field of 0 reads as a date without its year
// (the current one), so 2000 would be read back as this year and any date
// outside these years as another one.
constexpr int kFirstMeterYear = 2001;
constexpr int kLastMeterYear = 2099;

bool inMeterYears(const QDate &date) { return date.year() >= kFirstMeterYear && date.year() <= kLastMeterYear; }

// The values of the flags, handed to the flow as the dialogs' answers. Each
// value is read and checked from its flag before the line is opened
// (takeValues); what depends on the meter (the longest averaging duration,
// the threshold's decimals) is checked when the flow asks.
class CliCommandDialogs : public TCommandDialogs {
public:
    std::optional<QString> newValue, returnTemperature, difference;
    std::optional<bool> onOff;
    std::optional<int> battery;
    uint32_t password = 0;        // --password, second generation
    QString error;                // a value the flow could not take

    // Reads the values that the command what needs from their flags; the
    // usage message of a bad one, empty when they are fine.
    QString takeValues(const QString &what, int meterType)
    {
        const QString text = newValue.value_or(QString());
        if (what == QLatin1String("address")) {
            m_address = parseInt(text, 0, 250);
            if (!m_address)
                return cli_set::tr("--new needs a whole number from %1 to %2").arg(0).arg(250);
        } else if (what == QLatin1String("id")) {
            // The ID as the meter shows it: eight decimal digits, sent as BCD.
            static const QRegularExpression id(QStringLiteral("^[0-9]{8}$"));
            if (!id.match(text).hasMatch())
                return cli_set::tr("--new needs the meter ID as eight decimal digits, e.g. 12345678");
            m_integer = text.toUInt(nullptr, 16);
        } else if (what == QLatin1String("location")) {
            static const QRegularExpression location(QStringLiteral("^[0-9]{1,8}$"));
            if (!location.match(text).hasMatch())
                return cli_set::tr("--new needs a number of at most 8 digits");
            m_integer = text.toUInt();
        } else if (what == QLatin1String("datetime")) {
            if (text != QLatin1String("now")) {
                const QDateTime v = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm"));
                if (!v.isValid())
                    return cli_set::tr("--new needs YYYY-MM-DDTHH:MM or now");
                if (!inMeterYears(v.date()))
                    return yearsRefusal(text);
                m_dateTime = v;
            }
        } else if (what == QLatin1String("storage-date")) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (!d.isValid())
                return cli_set::tr("--new needs YYYY-MM-DD");
            if (!inMeterYears(d))
                return yearsRefusal(text);
            m_date = d;
        } else if (what == QLatin1String("averaging")) {
            // The first generation counts up to 765 minutes, the others a day.
            const int maximum = setcmd::GroupOf(meterType) == setcmd::TTypeGroup::FirstGeneration && meterType != 3 ? 765 : 1440;
            m_minutes = parseInt(text, 3, maximum);
            if (!m_minutes || *m_minutes % 3 != 0)
                return cli_set::tr("--new needs a whole number of minutes from 3 to %1, divisible by 3").arg(maximum);
        } else if (what == QLatin1String("flow-threshold")) {
            bool ok = false;
            const double v = text.toDouble(&ok);
            // At most what the meter's 32-bit field holds without decimals;
            // its decimals are checked when the flow has read them.
            if (!ok || !std::isfinite(v) || v < 0 || v > double(std::numeric_limits<uint32_t>::max()))
                return cli_set::tr("--new needs a number of m3/h, 0 or more");
            m_threshold = v;
        } else if (what == QLatin1String("simulated-temperatures")) {
            m_return = parseInt(returnTemperature.value_or(QString()), -32768, 32767);
            m_difference = parseInt(difference.value_or(QString()), -32768, 32767);
            if (!m_return || !m_difference)
                return cli_set::tr("--return and --difference need whole numbers");
        }
        return {};
    }
    // The new password of a second-generation meter: one to eight
    // hexadecimal digits (an empty text would be written as 00000000).
    QString takeNewPassword()
    {
        const QString text = newValue.value_or(QString());
        m_newPassword = text.isEmpty() ? std::nullopt : Fw2PasswordFromHex(text);
        if (!m_newPassword)
            return cli_set::tr("--new needs 1 to 8 hexadecimal digits");
        return {};
    }

    std::optional<int> AskPrimaryAddress(const TMeter &, int) override { return m_address; }
    std::optional<uint32_t> AskInteger(const QString &, const QString &, TIntegerBase, uint32_t) override
    {
        return m_integer;
    }
    std::optional<TDateTimeAnswer> AskDateTime(const TMeter &, const QDateTime &, bool) override
    {
        QDateTime v = m_dateTime.value_or(QDateTime::currentDateTime());
        v.setTime(QTime(v.time().hour(), v.time().minute()));
        return TDateTimeAnswer{v, password};
    }
    std::optional<int> AskAveragingDuration(const TMeter &, int, int maximum, bool dayAsZero) override
    {
        if (!m_minutes || *m_minutes > maximum) {
            error = cli_set::tr("--new needs a whole number from %1 to %2").arg(3).arg(maximum);
            return std::nullopt;
        }
        return dayAsZero && *m_minutes == 1440 ? std::optional<int>(0) : m_minutes;
    }
    std::optional<QDate> AskDate(const QString &, const QDate &) override { return m_date; }
    std::optional<bool> AskBusCredit(bool) override { return onOff; }
    std::optional<bool> AskCollisionDetection(bool) override { return onOff; }
    std::optional<uint32_t> AskNewPassword() override { return m_newPassword; }
    std::optional<int> AskBatteryType(int) override { return battery; }
    std::optional<TSimulatedTemperaturesAnswer> AskSimulatedTemperatures(const TSimulatedTemperaturesAnswer &) override
    {
        if (!m_return || !m_difference)
            return std::nullopt;
        return TSimulatedTemperaturesAnswer{*m_return, *m_difference, password};
    }
    std::optional<TFlowThresholdAnswer> AskFlowThreshold(double, int decimals) override
    {
        if (!m_threshold)
            return std::nullopt;
        const double raw = std::trunc(*m_threshold * std::pow(10.0, decimals));
        if (raw > double(std::numeric_limits<uint32_t>::max())) {
            error = cli_set::tr("--new is more than this meter can hold (%1 decimals)").arg(decimals);
            return std::nullopt;
        }
        return TFlowThresholdAnswer{raw, password};
    }
    // --select: checked against the meter's own list by the flow.
    std::optional<int> select;
    std::optional<int> AskReadoutTelegrams(const TMeter &, int) override { return select; }

private:
    QString yearsRefusal(const QString &text) const
    {
        return cli_set::tr("--new: %1 is outside the years a meter's date can carry (%2 to %3)")
            .arg(text)
            .arg(kFirstMeterYear)
            .arg(kLastMeterYear);
    }

    std::optional<int> m_address, m_minutes, m_return, m_difference;
    std::optional<uint32_t> m_integer, m_newPassword;
    std::optional<QDateTime> m_dateTime;  // nothing: now, taken when the flow asks
    std::optional<QDate> m_date;
    std::optional<double> m_threshold;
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
    // Read before the line is opened; the usage message of a bad one.
    QString takePasswordChange(const std::optional<QString> &oldText, const std::optional<QString> &newText)
    {
        const auto eight = [](const std::optional<QString> &t) {
            return t && t->size() == 8 ? modules::PasswordFromHex(*t) : std::nullopt;
        };
        const auto old = eight(oldText), now = eight(newText);
        if (!old || !now)
            return QStringLiteral("a module's password change needs --password (the old one) and --new, "
                                  "8 hexadecimal digits each");
        m_change = TModulePasswordChange{*old, *now};
        return {};
    }
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &) override { return m_change; }

private:
    std::optional<TModulePasswordChange> m_change;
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
    // From here on every end, a refusal too, writes the command's document
    // with --json. The baud rate's command number follows from the rate.
    CommandReport report(command->number ? QJsonValue(command->number) : QJsonValue(),
                         command->number ? CommandCaption(command->number) : QString(), line.json);
    const auto refuse = [&](const QString &message) { return report.refuseUsage(commandLine, message); };
    const auto needs = [&] { return refuse(QStringLiteral("needs %1").arg(QLatin1String(command->usage))); };

    CliCommandDialogs dialogs;
    CliPasswordDialogs moduleDialogs;
    const bool yes = commandLine.isSet(QStringLiteral("yes"));
    const bool force = commandLine.isSet(QStringLiteral("force"));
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
    const int number = baud == 300 ? ReportCode::BaudRate300 : baud == 2400 ? ReportCode::BaudRate2400 : command->number;
    report.setCommand(number, CommandCaption(number));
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
            return refuse(QStringLiteral("--select needs a number from 0 to 7"));
        dialogs.select = *select;
        moduleDialogs.select = *select;
    }
    if (passwordText) {
        const auto fw2 = Fw2PasswordFromHex(*passwordText);
        moduleDialogs.password = modules::PasswordFromHex(*passwordText);
        if (!fw2 || !moduleDialogs.password)
            return refuse(QStringLiteral("--password needs up to 8 hexadecimal digits"));
        dialogs.password = *fw2;
    }

    // Every value is checked before the line is opened, so a value the
    // meter cannot hold never reaches it; what depends on the type is
    // checked again once the meter's identification has given it.
    const auto checkValues = [&](const TMeter &meter) -> std::optional<int> {
        QString valueError = dialogs.takeValues(what, meter.MeterType);
        if (valueError.isEmpty() && what == QLatin1String("password"))
            valueError = setcmd::GroupOf(meter.MeterType) == setcmd::TTypeGroup::Module
                             ? moduleDialogs.takePasswordChange(passwordText, dialogs.newValue)
                             : dialogs.takeNewPassword();
        if (!valueError.isEmpty())
            return refuse(valueError);
        if (!meterOptions.type)
            return std::nullopt;  // the rest once the type is known
        if (!meter.SupportsCommand(number))
            return report.fail(unsupportedText(cli_set::tr("Command is not supported for this meter type."), meterOptions));
        if (dialogs.select && *dialogs.select > kOneTelegramAr && meter.MeterType != 15 && meter.MeterType != 18)
            return refuse(QStringLiteral("--select needs a code from 0 to 3 for this meter type"));
        return std::nullopt;
    };
    if (const auto code = checkValues(makeMeter(meterOptions)))
        return *code;
    if (const auto code = detectMeterType(report, line, meterOptions))
        return *code;
    TMeter meter = makeMeter(meterOptions);
    if (meterOptions.typeDetected)
        if (const auto code = checkValues(meter))
            return *code;
    if (moduleDialogs.password) {
        meter.CommParams.OperatorPasswordOption = 2;
        meter.CommParams.OperatorPasswordValue = *moduleDialogs.password;
    }

    return runReported(report, [&] {
        QJsonObject &result = report.result();
        TFlowOutcome outcome = TFlowOutcome::Cancelled;
        QString shownReason;
        {
            // The session closes (and logs its closing) before the document is written.
            LineSession session(line);
            session.interaction().answerYes(yes);
            session.warnShortReplyWindow({meter.CommParams.Baud});
            session.collectLog(report.log());
            TFormCommunication &form = session.form();
            TCommandFlowContext context{
                form, dialogs, moduleDialogs,
                [yes](const TMeter &) { return yes ? TReadAdvice::ReadFirst : TReadAdvice::Ignore; },
                [&form](TMeter &m) { ReadMeterOfItsType(form, m); },
                [&result](int code, const QString &text) {
                    static const QHash<int, QString> kNames = {{ReportCode::Address, QStringLiteral("Address")},
                                                               {ReportCode::MeterId, QStringLiteral("Id")},
                                                               {ReportCode::BaudRate300, QStringLiteral("Baud")},
                                                               {ReportCode::BaudRate2400, QStringLiteral("Baud")},
                                                               {ReportCode::Compatibility, QStringLiteral("Compatibility")}};
                    // The ID as people and the read command's JSON write it: eight hexadecimal digits.
                    const QString value = code == ReportCode::MeterId
                                              ? QStringLiteral("%1").arg(text.toUInt(), 8, 16, QLatin1Char('0')).toUpper()
                                              : text;
                    result.insert(kNames.value(code, QString::number(code)), value);
                }};
            context.Force = force;
            context.Journal = session.journal();
            outcome = RunSetCommandFlow(context, meter, number);
            // What the flow told the user last: the reason of a cancel.
            const CliInteraction &interaction = session.interaction();
            shownReason = !interaction.errors().isEmpty() ? interaction.errors().constLast()
                          : !interaction.informations().isEmpty() ? interaction.informations().constLast()
                                                                   : QString();
        }
        if (!dialogs.error.isEmpty())
            return refuse(dialogs.error);
        if (dialogs.select)
            result.insert(QStringLiteral("Selection"), *dialogs.select);
        return reportFlowOutcome(report, outcome, shownReason);
    });
}

int runSet(const QStringList &args) { return runSetCommand(QStringLiteral("set"), args); }
int runReset(const QStringList &args) { return runSetCommand(QStringLiteral("reset"), args); }
int runClear(const QStringList &args) { return runSetCommand(QStringLiteral("clear"), args); }

}  // namespace cli
