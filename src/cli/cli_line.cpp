#include "cli/cli_line.h"

#include <QJsonDocument>
#include <cstdio>

#include "cli/cli_common.h"

#include "meters/Unit_Registry.h"

#include <cmath>

namespace cli {

QString lineOptionsHelp()
{
    return QStringLiteral(
        "Line options:\n"
        "  --port P               COM7, a device path such as /dev/ttyUSB0, or tcp://host:port\n"
        "                         (default: the stored COMNumber)\n"
        "  --first-reaction MS    reply offset in ms (default: the stored FirstReaction)\n"
        "  --timeout-scale N      factor on the transmission time (default: the stored TimeoutScl)\n"
        "  --debug                write the frame log (>> sent, << received) to stderr\n"
        "  --json                 one JSON document on stdout instead of the output for people\n");
}

std::optional<QString> takeValue(const QStringList &args, int &i)
{
    if (i + 1 >= args.size())
        return std::nullopt;
    return args.at(++i);
}

std::optional<int> parseInt(const QString &text, int min, int max)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

OptionParse parseLineOption(const QStringList &args, int &i, LineOptions &options, QString &error)
{
    const QString a = args.at(i);
    if (a == QLatin1String("--debug")) {
        options.debug = true;
        return OptionParse::Taken;
    }
    if (a == QLatin1String("--json")) {
        options.json = true;
        return OptionParse::Taken;
    }
    if (a != QLatin1String("--port") && a != QLatin1String("--first-reaction") &&
        a != QLatin1String("--timeout-scale"))
        return OptionParse::NotMine;
    const std::optional<QString> value = takeValue(args, i);
    if (!value) {
        error = QStringLiteral("%1 needs a value").arg(a);
        return OptionParse::Bad;
    }
    if (a == QLatin1String("--port")) {
        options.port = ParsePortText(*value);
        if (!options.port) {
            error = QStringLiteral("--port: '%1' is no port (COMn, a device path or tcp://host:port)").arg(*value);
            return OptionParse::Bad;
        }
    } else if (a == QLatin1String("--first-reaction")) {
        const auto ms = parseInt(*value, 0, 600000);
        if (!ms) {
            error = QStringLiteral("--first-reaction: '%1' is no number of milliseconds").arg(*value);
            return OptionParse::Bad;
        }
        options.timing.FirstReaction = *ms;
    } else {
        bool ok = false;
        const double scale = value->toDouble(&ok);
        if (!ok || !std::isfinite(scale) || scale <= 0 || scale > 1000) {
            error = QStringLiteral("--timeout-scale: '%1' is no positive number").arg(*value);
            return OptionParse::Bad;
        }
        options.timing.TimeoutScale = scale;
    }
    return OptionParse::Taken;
}

void CliInteraction::ShowError(const QString &text)
{
    m_errors << text;
    out().flush();
    err() << text << Qt::endl;
}

void CliInteraction::ShowInformation(const QString &text)
{
    out().flush();
    err() << text << Qt::endl;
}

TAskAnswer CliInteraction::Ask(TAskKind, const QString &, const QString &text, TAskButtons buttons)
{
    // Never waits for a person: a question is answered with its refusing
    // button, or with its accepting one under --yes.
    const bool yesNo = buttons == TAskButtons::YesNo;
    const TAskAnswer answer = yes ? (yesNo ? TAskAnswer::Yes : TAskAnswer::Ok)
                                  : (yesNo ? TAskAnswer::No : TAskAnswer::Cancel);
    static const char *const kNames[] = {"Yes", "No", "OK", "Cancel"};
    out().flush();
    err() << text << ' ' << kNames[int(answer)] << Qt::endl;
    return answer;
}

std::optional<int> CliInteraction::ChoosePort(const QString &, int)
{
    return std::nullopt;  // the port is given with --port
}

LineSession::LineSession(const LineOptions &options)
{
    // Stored values out of their range are named on stderr, whatever the output.
    RegCurrentUser().SetWarningSink([](const QString &text) {
        out().flush();
        err() << text << Qt::endl;
    });
    m_form = std::make_unique<TFormCommunication>(m_interaction);
    if (options.port)
        m_form->SetPortOverride(*options.port);
    m_form->SetTimingOverride(options.timing);
    m_form->SetDebugMode(options.debug);
    const bool json = options.json;
    const bool debug = options.debug;
    TSerialCommunicator &com = m_form->Communicator();
    com.OnLog = [json, debug](const QString &text, TLogColour) {
        const bool frame = text.startsWith(QLatin1String(">> ")) || text.startsWith(QLatin1String("<< "));
        if (frame || json) {
            if (debug) {
                out().flush();
                err() << text << Qt::endl;
            }
            return;
        }
        out() << text << '\n';
    };
    // The readout reports progress 0 after each telegram it has read.
    com.OnProgress = [this](int value, int) {
        if (value == 0)
            ++m_telegrams;
    };
}

LineSession::~LineSession() { out().flush(); }

}  // namespace cli

namespace cli {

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

void printCommandJson(const QJsonValue &command, const QString &caption, bool ok, const QJsonArray &log,
                      const QJsonObject &result)
{
    QJsonObject doc;
    doc.insert(QStringLiteral("command"), command);
    doc.insert(QStringLiteral("caption"), caption);
    doc.insert(QStringLiteral("ok"), ok);
    doc.insert(QStringLiteral("log"), log);
    doc.insert(QStringLiteral("result"), result);
    out().flush();
    const QByteArray text = QJsonDocument(doc).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

}  // namespace cli
