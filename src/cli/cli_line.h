#pragma once

// What the commands that use the line share: the line options (--port,
// --first-reaction, --timeout-scale, --debug, --json), the communication
// driver on the chosen port, where the output-window log goes, and the
// interaction that answers for the user without blocking.

#include "operations/un_communication.h"
#include "operations/un_interaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace cli {

struct LineOptions {
    std::optional<TPortAddress> port;  // default: the stored "COMNumber"
    TTimingOverride timing;            // default: the stored "FirstReaction" and "TimeoutScl"
    bool debug = false;
    bool json = false;
};

// Help lines of the line options.
QString lineOptionsHelp();

// The result of offering args[i] to the line options.
enum class OptionParse { NotMine, Taken, Bad };
// Takes args[i] (and its value, advancing i) when it is a line option;
// Bad sets error to the one-line usage message.
OptionParse parseLineOption(const QStringList &args, int &i, LineOptions &options, QString &error);
// The value after args[i] (advancing i); nothing when there is none.
std::optional<QString> takeValue(const QStringList &args, int &i);
// A whole number in [min, max]; nothing when text is none.
std::optional<int> parseInt(const QString &text, int min, int max);

// Answers for the user: failures and information go to stderr, questions
// are answered No (or Cancel) without waiting, the port comes from --port.
class CliInteraction : public TInteraction {
public:
    void ShowError(const QString &text) override;
    void ShowInformation(const QString &text) override;
    TAskAnswer Ask(TAskKind kind, const QString &title, const QString &text, TAskButtons buttons) override;
    std::optional<int> ChoosePort(const QString &caption, int preselected) override;

    // --yes: questions are answered Yes (or OK) instead.
    bool yes = false;

    bool errorShown() const { return !m_errors.isEmpty(); }
    const QStringList &errors() const { return m_errors; }

private:
    QStringList m_errors;
};

// The driver on the port of the options, its log routed for the command:
// the output-window lines to stdout for people (to stderr with --json and
// --debug), the frame log to stderr with --debug.
// The JSON document of a meter command: {"command", "caption", "ok", "log",
// "result"}, written to stdout in one piece.
void printCommandJson(const QJsonValue &command, const QString &caption, bool ok, const QJsonArray &log,
                      const QJsonObject &result);

class LineSession {
public:
    explicit LineSession(const LineOptions &options);
    ~LineSession();
    TFormCommunication &form() { return *m_form; }
    CliInteraction &interaction() { return m_interaction; }
    // Telegrams read since the last reset (the readout reports each one).
    int telegrams() const { return m_telegrams; }
    void resetTelegrams() { m_telegrams = 0; }
    // Keeps the output-window lines (not the frame log) in log as well, for
    // the "log" of a command's JSON document.
    void collectLog(QJsonArray &log);

private:
    CliInteraction m_interaction;
    std::unique_ptr<TFormCommunication> m_form;
    int m_telegrams = 0;
};

}  // namespace cli
