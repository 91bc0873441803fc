/*
 * Carries a command that talks to meters from its line options to its exit code. The options are
 * read into LineOptions, a LineSession builds the communication form from them and hooks into its
 * log and progress callbacks, and a CommandReport ends the command once, with a JSON document if
 * asked. SIGINT and SIGTERM set one process-wide flag, which the form watches as its stop flag and
 * the report turns into the exit code. Log lines, messages and the progress line may share one
 * terminal, hence the flushing and clearing before writes.
 */
#include "cli/cli_line.h"
#include "cli/cli_journal.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <cstdio>

#include "cli/cli_common.h"

#include "devices/service/Unit_Nimbra.h"
#include "meters/Unit_Registry.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

// Set by the signal handler; the driver reads it as a standing cancel.
std::atomic<bool> g_interrupted{false};
// A signal handler may interrupt any code, so it must not wait for a lock that the interrupted
// code could hold. This stops the build where the flag would need one.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int)
{
    g_interrupted.store(true);
}

void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume after the signal instead of failing with EINTR, so
    // a cancel is noticed through the flag and not through a failed read or write.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

bool interrupted() { return g_interrupted.load(); }

// With stderr sent to a file or a pipe, m_enabled is false and show and redraw do nothing, so no
// carriage returns or escape sequences end up there.
ProgressLine::ProgressLine()
    : m_enabled(::isatty(STDERR_FILENO) == 1), m_stdoutTerminal(::isatty(STDOUT_FILENO) == 1)
{
}

void ProgressLine::show(const QString &text)
{
    if (!m_enabled)
        return;
    if (!m_clock.isValid())
        m_clock.start();
    // The clock starts at the first text shown and runs on across later texts. 125000 ms give s =
    // 125, shown as 2:05; the seconds are padded to two digits, the minutes are not.
    const qint64 s = m_clock.elapsed() / 1000;
    m_text = QStringLiteral("%1, %2:%3").arg(text).arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    redraw();
}

// Goes back to the start of the line and erases it, but only if something is drawn there. m_text
// is kept, so redraw can bring the same line back after other output.
void ProgressLine::clear()
{
    if (!m_shown)
        return;
    err() << "\r\x1b[K";
    err().flush();
    m_shown = false;
}

void ProgressLine::redraw()
{
    if (!m_enabled || m_text.isEmpty())
        return;
    // The erase comes after the text so that a shorter text leaves no tail of a longer one behind
    // it.
    err() << '\r' << m_text << "\x1b[K";
    err().flush();
    m_shown = true;
}

// Both bounds are included. toInt returns 0 for text that is no number or does not fit an int, so
// ok has to be tested as well: 0 may lie inside the range.
std::optional<int> parseInt(const QString &text, int min, int max)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

namespace {

// Takes the value of the line option name ("port", "timing", ...) into
// options; returns the usage message when it is bad.
QString takeLineValue(const QString &name, const QString &value, LineOptions &options)
{
    if (name == QLatin1String("port")) {
        options.port = ParsePortText(value);
        if (!options.port)
            return QStringLiteral("--port: '%1' is no port (COMn, a device path or tcp://host:port)").arg(value);
    } else if (name == QLatin1String("timing")) {
        if (value == QLatin1String("standard"))
            options.timing.Timing = TReplyTiming::Standard;
        else if (value == QLatin1String("configured"))
            options.timing.Timing = TReplyTiming::Configured;
        else
            return QStringLiteral("--timing: '%1' is neither standard nor configured").arg(value);
    } else if (name == QLatin1String("first-reaction")) {
        const auto ms = parseInt(value, 0, 600000);
        if (!ms)
            return QStringLiteral("--first-reaction: '%1' is no number of milliseconds").arg(value);
        options.timing.FirstReaction = *ms;
    } else {
        // This last branch takes whatever name is left, which is timeout-scale as long as
        // kLineValueOptions holds the four names. A name added there needs its own branch above,
        // or its value would be read as a scale.
        bool ok = false;
        const double scale = value.toDouble(&ok);
        // NaN compares false with everything and would pass both range tests, so isfinite is
        // needed too. 0 is refused, 1000 is still accepted.
        if (!ok || !std::isfinite(scale) || scale <= 0 || scale > 1000)
            return QStringLiteral("--timeout-scale: '%1' is no positive number").arg(value);
        options.timing.TimeoutScale = scale;
    }
    return {};
}

// Values are read in this order and reading stops at the first bad one, so a bad port is reported
// before a bad timing. Each name must also be registered in addLineOptions.
const char *const kLineValueOptions[] = {"port", "first-reaction", "timeout-scale", "timing"};

}  // namespace

void addLineOptions(CommandLine &commandLine)
{
    commandLine.addOptions(
        QStringLiteral("Line options"),
        {QCommandLineOption(QStringLiteral("port"),
                            QStringLiteral("COM7, a device path such as /dev/ttyUSB0, or tcp://host:port\n"
                                           "(default: the stored COMNumber)"),
                            QStringLiteral("P")),
         QCommandLineOption(QStringLiteral("first-reaction"),
                            QStringLiteral("reply offset in ms (default: the stored FirstReaction)"), QStringLiteral("MS")),
         QCommandLineOption(QStringLiteral("timeout-scale"),
                            QStringLiteral("factor on the transmission time (default: the stored TimeoutScl)"),
                            QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("timing"),
                            QStringLiteral("scan and read timing: configured (the two options above) or\n"
                                           "standard (EN 13757-2 at the baud rate: 330 bit times + 50 ms\n"
                                           "for the reply); default: the stored ReplyTiming"),
                            QStringLiteral("T")),
         QCommandLineOption(QStringLiteral("debug"), QStringLiteral("write the frame log (>> sent, << received) to stderr")),
         QCommandLineOption(QStringLiteral("json"),
                            QStringLiteral("one JSON document on stdout instead of the output for people"))});
}

// Returns empty text on success, otherwise the usage message. Options not given leave their field
// in options untouched, which is how the stored settings stay in force. After an error, values
// read before it have already been stored.
QString readLineOptions(const CommandLine &commandLine, LineOptions &options)
{
    options.debug = commandLine.isSet(QStringLiteral("debug"));
    options.json = commandLine.isSet(QStringLiteral("json"));
    for (const char *option : kLineValueOptions) {
        const QString name = QLatin1String(option);
        if (!commandLine.isSet(name))
            continue;
        if (const QString error = takeLineValue(name, commandLine.value(name), options); !error.isEmpty())
            return error;
    }
    return {};
}

void CliInteraction::ShowError(const QString &text)
{
    // The text is kept as well as printed. Flushing stdout first keeps the two streams in order on
    // a shared terminal, and the progress line is cleared so that the text does not run into it.
    m_errors << text;
    out().flush();
    if (m_progress)
        m_progress->clear();
    err() << text << Qt::endl;
}

void CliInteraction::ShowInformation(const QString &text)
{
    m_informations << text;
    out().flush();
    if (m_progress)
        m_progress->clear();
    err() << text << Qt::endl;
}

TAskAnswer CliInteraction::Ask(TAskKind, const QString &, const QString &text, TAskButtons buttons)
{
    // Never waits for a person: a question is answered with its refusing
    // button, or with its accepting one after --yes.
    TAskAnswer answer = buttons == TAskButtons::YesNo ? TAskAnswer::No : TAskAnswer::Cancel;
    if (m_yes)
        answer = buttons == TAskButtons::OkCancel ? TAskAnswer::Ok : TAskAnswer::Yes;
    // Indexed by the numeric value of the answer, so the order must match TAskAnswer. Printing the
    // answer behind the question shows what was decided without a person.
    static const char *const names[] = {"Yes", "No", "OK", "Cancel"};
    out().flush();
    err() << text << ' ' << names[int(answer)] << Qt::endl;
    return answer;
}

std::optional<int> CliInteraction::ChoosePort(const QString &, int)
{
    return std::nullopt;  // the port is given with --port
}

// The order matters: the warning sink is in place before the form is created, so warnings raised
// from then on are shown, and the overrides are set before the constructor returns, ahead of any
// operation the caller starts.
LineSession::LineSession(const LineOptions &options)
{
    m_interaction.setProgress(&m_progress);
    // Stored values out of their range are named on stderr, whatever the output.
    RegCurrentUser().SetWarningSink([this](const QString &text) {
        out().flush();
        m_progress.clear();
        err() << text << Qt::endl;
        m_progress.redraw();
    });
    m_form = std::make_unique<TFormCommunication>(m_interaction);
    RegisterDeviceReadouts(*m_form);
    // From here on an interrupt cancels the running operation (the
    // deselection of a meter still goes out) and every later one.
    installInterruptHandlers();
    m_form->SetStopFlag(&g_interrupted);
    if (options.port)
        m_form->SetPortOverride(*options.port);
    // Works out the port in use as text, such as COM7 or the device path, for the journal session
    // opened later by journal().
    const TPortAddress port = options.port ? *options.port : m_form->StoredPort();
    m_portText = port.Kind == TPortKind::ComNumber ? QStringLiteral("COM%1").arg(port.Number) : port.Device;
    m_form->SetTimingOverride(options.timing);
    m_form->SetDebugMode(options.debug);
    // Copied into locals because the log callback lives on after the constructor, when the
    // reference to options may no longer be valid. m_logSilent is a member instead, so the
    // callback sees its current value.
    const bool json = options.json;
    const bool debug = options.debug;
    const bool logToStderr = options.logToStderr;
    m_logSilent = options.logSilent;
    TSerialCommunicator &com = m_form->Communicator();
    const bool sameTerminal = stdoutIsStderrTerminal();
    com.OnLog = [this, json, debug, logToStderr, sameTerminal](const QString &text, TLogColour) {
        // Frames are lines starting with >> or <<. They appear only with debug, on stderr, and
        // with json the other lines are treated the same way, which keeps stdout free for the
        // document. m_logSilent drops the other lines but not the frames.
        const bool frame = text.startsWith(QLatin1String(">> ")) || text.startsWith(QLatin1String("<< "));
        if (m_logSilent && !frame)
            return;
        if (frame || json) {
            if (debug) {
                out().flush();
                m_progress.clear();
                err() << text << Qt::endl;
                m_progress.redraw();
            }
            return;
        }
        if (logToStderr) {
            m_progress.clear();
            err() << text << Qt::endl;
            m_progress.redraw();
            noteShownLogLine(text);
            return;
        }
        // Each line as it comes: a script or a person sees the work go on.
        m_progress.clearForStdout();
        putLine(text);
        m_progress.redrawForStdout();
        if (sameTerminal)
            noteShownLogLine(text);
    };
    // The readout reports progress 0 after each telegram it has read.
    com.OnProgress = [this](int value, int) {
        if (value == 0)
            ++m_telegrams;
    };
}

// The warning sink set by the constructor captures this and would outlive the session. It is
// replaced by one that captures nothing, so a later warning does not reach a destroyed progress
// line.
LineSession::~LineSession()
{
    m_progress.clear();
    RegCurrentUser().SetWarningSink([](const QString &text) {
        out().flush();
        err() << text << Qt::endl;
    });
    out().flush();
}

void LineSession::warnShortReplyWindow(const QVector<int> &bauds)
{
    if (m_form->EffectiveReplyTiming() == TReplyTiming::Standard)
        return;
    const int firstReaction = m_form->EffectiveFirstReaction();
    const double scale = m_form->EffectiveTimeoutScale();
    // Remembers the rates already checked, so 2400, 9600, 2400 gives at most one warning for 2400.
    QVector<int> told;
    for (int baud : bauds) {
        if (told.contains(baud))
            continue;
        told << baud;
        if (const QString w = ShortReplyWindowWarning(baud, firstReaction, scale); !w.isEmpty()) {
            out().flush();
            err() << w << Qt::endl;
        }
    }
}

}  // namespace cli

namespace cli {

// Wraps the present log callback, which still gets every line, and adds the lines that are not
// frames to log. The array is held by reference and must live as long as the callback can be
// called.
void LineSession::collectLog(QJsonArray &log)
{
    TSerialCommunicator &com = m_form->Communicator();
    com.OnLog = [shown = com.OnLog, &log](const QString &text, TLogColour colour) {
        if (!text.startsWith(QLatin1String(">> ")) && !text.startsWith(QLatin1String("<< ")))
            log.append(text);
        if (shown)
            shown(text, colour);
    };
}

CommandReport::CommandReport(const QJsonValue &command, const QString &caption, bool json)
    : m_command(command), m_caption(caption), m_json(json)
{
}

void CommandReport::setCommand(const QJsonValue &command, const QString &caption)
{
    m_command = command;
    m_caption = caption;
}

int CommandReport::succeed()
{
    // An interrupt that came too late to stop the work changes only the exit code: the document
    // still says ok is true.
    return finish(true, QString(), interrupted() ? ExitInterrupted : ExitOk);
}

int CommandReport::fail(const QString &message, TMessage shown)
{
    return finish(false, message, interrupted() ? ExitInterrupted : ExitFailed, shown);
}

// finish writes the document but, for ExitUsage, no error text; usageError then reports the
// message, so it is not printed twice.
int CommandReport::refuseUsage(const CommandLine &commandLine, const QString &message)
{
    finish(false, message, ExitUsage);
    return commandLine.usageError(message);
}

int CommandReport::unconfirmed(const QString &message)
{
    return finish(false, message, interrupted() ? ExitInterrupted : ExitUnconfirmed);
}

// Only the first call has an effect; a later one writes nothing and just returns its own code.
// This gives one JSON document per report, even when a body ends its report and then throws.
int CommandReport::finish(bool ok, const QString &error, int code, TMessage shown)
{
    if (m_finished)
        return code;
    m_finished = true;
    if (m_json) {
        QJsonObject doc;
        doc.insert(QStringLiteral("command"), m_command);
        doc.insert(QStringLiteral("caption"), m_caption);
        doc.insert(QStringLiteral("ok"), ok);
        // Line ends as on stderr: the line's texts end their lines with CR LF.
        if (!ok)
            doc.insert(QStringLiteral("error"), QString(error).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        if (!m_outcome.isEmpty())
            doc.insert(QStringLiteral("outcome"), m_outcome);
        doc.insert(QStringLiteral("log"), m_log);
        if (!m_meter.isEmpty())
            doc.insert(QStringLiteral("meter"), m_meter);
        doc.insert(QStringLiteral("result"), m_result);
        // The stream behind out() and stdio buffer separately, so earlier text is flushed before
        // fwrite puts the document behind it.
        out().flush();
        const QByteArray text = QJsonDocument(doc).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    }
    // The usage error names the command itself (refuseUsage).
    if (!ok && code != ExitUsage && shown == TMessage::ToShow && !error.isEmpty())
        failureWithCode(error, code);
    return code;
}

// Turns exceptions from body into a failed report and makes sure the report is ended. A body that
// returns ExitOk without ending it counts as success; any other code ends it as failed with an
// empty error text, so nothing is printed for it on stderr.
int runReported(CommandReport &report, const std::function<int()> &body)
{
    int code = ExitOk;
    try {
        code = body();
    } catch (const EQuillonException &e) {
        return report.fail(e.Message());
    } catch (const std::exception &e) {
        return report.fail(QString::fromUtf8(e.what()));
    }
    // A body that returned without ending its report ends it with its code.
    if (!report.finished())
        return code == ExitOk ? report.succeed() : report.finish(false, QString(), code);
    return code;
}

int reportFlowOutcome(CommandReport &report, TFlowOutcome outcome, const QString &shownReason)
{
    switch (outcome) {
    case TFlowOutcome::Done:
        // The outcome has to be set before the report ends, since ending it writes the document.
        report.setOutcome(QStringLiteral("done"));
        return report.succeed();
    case TFlowOutcome::Unconfirmed:
        report.setOutcome(QStringLiteral("unconfirmed"));
        return report.unconfirmed(
            QCoreApplication::translate("cli_line", "The change was written to the meter but could not be confirmed."));
    case TFlowOutcome::Cancelled:
        break;
    }
    // A cancelled flow ends here. A reason the user has already seen goes into the document but is
    // not printed again; without one, the general text is both recorded and shown.
    if (!shownReason.isEmpty())
        return report.fail(shownReason, TMessage::Shown);
    return report.fail(QCoreApplication::translate("cli_line", "Communication canceled"));
}

TFlowJournal *LineSession::journal()
{
    // Set before the attempt, so a journal that cannot be opened is tried and reported once per
    // session. After such a failure this and later calls return null, and the caller has to be
    // ready for that.
    if (!m_journalTried) {
        m_journalTried = true;
        try {
            m_journal = OpenJournal({});
            const QString technician =
                RegCurrentUser().ReadString(QStringLiteral("Options"), QStringLiteral("Technician"), {});
            m_flowJournal = std::make_unique<TFlowJournal>(
                *m_journal, MakeJournalSession(QStringLiteral("cli"), m_portText, technician));
        } catch (const EJournalException &e) {
            m_progress.clear();
            err() << e.Message() << Qt::endl;
        }
    }
    return m_flowJournal.get();
}

}  // namespace cli
