#pragma once

// What the commands that use the line share: the line options (--port,
// --first-reaction, --timeout-scale, --timing, --debug, --json), the
// communication driver on the chosen port, where the output-window log goes
// (a line at a time, flushed), the interaction that answers for the user
// without blocking, the progress line on a terminal, and the interrupt:
// SIGINT and SIGTERM cancel the running operation as "Abort communication"
// does, and every later one.

#include "commands/un_flow_journal.h"
#include "cli/cli_args.h"
#include "commands/un_command_flows.h"
#include "operations/un_communication.h"
#include "operations/un_interaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace cli {

struct LineOptions {
    std::optional<TPortAddress> port;  // default: the stored "COMNumber"
    TTimingOverride timing;            // default: the stored "FirstReaction", "TimeoutScl" and "ReplyTiming"
    bool debug = false;
    bool json = false;
    bool logToStderr = false;  // stdout carries something else (an export to "-", a command's data)
    bool logSilent = false;    // the output-window lines are not shown (a scan without --verbose)
};

// Adds the line options to a command's command line, under their heading.
void addLineOptions(CommandLine &commandLine);
// The line options given; returns the usage message of a bad one, empty when
// they are fine.
QString readLineOptions(const CommandLine &commandLine, LineOptions &options);

// A whole number in [min, max]; nothing when text is none.
std::optional<int> parseInt(const QString &text, int min, int max);

// True once SIGINT or SIGTERM came (after a LineSession installed the handlers).
bool interrupted();

// One line on stderr that shows how long work goes on, rewritten in place;
// only when stderr is a terminal, so logs and pipes never see it.
class ProgressLine {
public:
    ProgressLine();
    bool enabled() const { return m_enabled; }
    // Shows text followed by the time since the first call.
    void show(const QString &text);
    // Removes the line (before other output, and at the end).
    void clear();
    // Shows the last text again after other output.
    void redraw();
    // The same around a line written to stdout: only needed when stdout is
    // the same terminal.
    void clearForStdout()
    {
        if (m_stdoutTerminal)
            clear();
    }
    void redrawForStdout()
    {
        if (m_stdoutTerminal)
            redraw();
    }

private:
    bool m_enabled = false;
    bool m_stdoutTerminal = false;
    bool m_shown = false;
    QString m_text;
    QElapsedTimer m_clock;
};

// Answers for the user: failures and information go to stderr, questions
// are answered No (or Cancel) without waiting, the port comes from --port.
class CliInteraction : public TInteraction {
public:
    void ShowError(const QString &text) override;
    void ShowInformation(const QString &text) override;
    TAskAnswer Ask(TAskKind kind, const QString &title, const QString &text, TAskButtons buttons) override;
    std::optional<int> ChoosePort(const QString &caption, int preselected) override;

    bool errorShown() const { return !m_errors.isEmpty(); }
    // The information texts shown, in their order.
    const QStringList &informations() const { return m_informations; }
    // --yes: a Yes/No question is answered Yes (OK for OK/Cancel).
    void answerYes(bool yes) { m_yes = yes; }
    const QStringList &errors() const { return m_errors; }
    // The progress line to take away before a message.
    void setProgress(ProgressLine *progress) { m_progress = progress; }

private:
    QStringList m_errors, m_informations;
    ProgressLine *m_progress = nullptr;
    bool m_yes = false;
};

// Whether a failure's message is still to be written to stderr.
enum class TMessage { ToShow, Shown };

// How a meter command ends: its exit code and, with --json, its one JSON
// document {"command", "caption", "ok", "error", "outcome", "log", "meter", "result"}
// on stdout. Every meter command (set-commands, device configuration, FW2,
// histories) ends through its report, so that a script gets exactly one
// document whatever happens (success, a refusal, a failure, an interrupt)
// and the exit codes mean the same everywhere: 0 done, 1 failed, 2 bad
// usage, 3 written but not confirmed, 130 after SIGINT or SIGTERM. Failure
// messages go to stderr as well.
class CommandReport {
public:
    CommandReport(const QJsonValue &command, const QString &caption, bool json);
    // The command as it turned out (a set baud rate is its own command).
    void setCommand(const QJsonValue &command, const QString &caption);
    // The output-window lines, for the document's "log" (LineSession::collectLog).
    QJsonArray &log() { return m_log; }
    // What the command read or set, kept also when it fails.
    QJsonObject &result() { return m_result; }
    // The meter's identity and when its values were read (history commands),
    // written as "meter" when it is not empty.
    QJsonObject &meter() { return m_meter; }
    // The outcome of a write: "done" or "unconfirmed".
    void setOutcome(const QString &outcome) { m_outcome = outcome; }
    bool finished() const { return m_finished; }

    // Ends the command as done: exit code 0 (130 when an interrupt came meanwhile).
    int succeed();
    // Ends it as failed with message: exit code 1, or 130 after an interrupt.
    // The message goes to stderr unless the work showed it there already.
    int fail(const QString &message, TMessage shown = TMessage::ToShow);
    // Ends it as refused for bad usage, the message on stderr after the
    // command's name: exit code 2.
    int refuseUsage(const CommandLine &commandLine, const QString &message);
    // Ends it with a change written that nothing could confirm: exit code 3.
    int unconfirmed(const QString &message);

private:
    friend int runReported(CommandReport &report, const std::function<int()> &body);

// Ends the report of a command flow by its outcome: done (exit 0),
// written but not confirmed (exit 3), or cancelled: a question answered No
// or a flow that stopped with shownReason, which the user was shown
// (exit 1).
int reportFlowOutcome(CommandReport &report, TFlowOutcome outcome, const QString &shownReason);
    int finish(bool ok, const QString &error, int code, TMessage shown = TMessage::ToShow);

    QJsonValue m_command;
    QString m_caption, m_outcome;
    QJsonArray m_log;
    QJsonObject m_result;
    QJsonObject m_meter;
    bool m_json = false;
    bool m_finished = false;
};

// Runs a meter command's body, which ends report itself; a failure the body
// throws ends the report as failed with the failure's message (exit code 1,
// or 130 when it was SIGINT or SIGTERM that ended the work). Returns the
// exit code.
int runReported(CommandReport &report, const std::function<int()> &body);

// Ends the report of a command flow by its outcome: done (exit 0),
// written but not confirmed (exit 3), or cancelled: a question answered No
// or a flow that stopped with shownReason, which the user was shown
// (exit 1).
int reportFlowOutcome(CommandReport &report, TFlowOutcome outcome, const QString &shownReason);

// The driver on the port of the options, its log routed for the command:
// the output-window lines to stdout for people (to stderr with --json and
// --debug), the frame log to stderr with --debug.
class LineSession {
public:
    explicit LineSession(const LineOptions &options);
    ~LineSession();
    TFormCommunication &form() { return *m_form; }
    CliInteraction &interaction() { return m_interaction; }
    ProgressLine &progress() { return m_progress; }
    // Names on stderr each baud rate at which the configured first reaction
    // and timeout scale give a shorter reply window than the standard
    // allows a meter (nothing with standard timing).
    void warnShortReplyWindow(const QVector<int> &bauds);
    // Telegrams read since the last reset (the readout reports each one).
    int telegrams() const { return m_telegrams; }
    void resetTelegrams() { m_telegrams = 0; }
    // Whether the output-window lines are shown (LineOptions::logSilent), from here on.
    void setLogSilent(bool silent) { m_logSilent = silent; }
    // Keeps the output-window lines (not the frame log) in log as well, for
    // the "log" of a command's JSON document.
    void collectLog(QJsonArray &log);
    // The change journal the meter commands record into, opened at the first
    // call; null when it cannot be opened (said on stderr once: the command
    // still runs, a technician in the field must not be stopped by it).
    TFlowJournal *journal();

private:
    QString m_portText;
    std::unique_ptr<TJournal> m_journal;
    std::unique_ptr<TFlowJournal> m_flowJournal;
    bool m_journalTried = false;
    CliInteraction m_interaction;
    ProgressLine m_progress;
    std::unique_ptr<TFormCommunication> m_form;
    int m_telegrams = 0;
    bool m_logSilent = false;
};

}  // namespace cli
