/*
 * Reads the configuration of a service-protocol device, or applies one from a file, and turns the
 * result into output and an exit code. A plain read picks its protocol by meter type and converts
 * what it got to JSON. An apply runs the shared configuration flow with dialogs that answer from
 * the file's record instead of a window. Both paths leave their JSON in the report's result while
 * the line session is open; printing and the verdict follow once that session has closed.
 */
#include "cli/cli_device_service.h"

#include "cli/cli_common.h"
#include "commands/un_device_dispatch.h"

#include <QCoreApplication>

namespace cli {
namespace {

struct cli_device_service {
    Q_DECLARE_TR_FUNCTIONS(cli_device_service)
};

// The dialogs answered from the file of --apply.
class CliServiceDialogs : public TServiceDialogs {
public:
    explicit CliServiceDialogs(const std::optional<QJsonObject> &edited) : m_edited(edited) {}
    QString error;  // why the file's record was refused

    bool EditTavikC0Config(const TMeter &, TConfigTavikC0 &config) override
    {
        if (!m_edited)
            return false;
        // The returned text is the reason of a refusal, and an empty one counts as the user's OK.
        // It stays in error because the flow itself only gets the bool.
        error = tavikc0::ConfigFromJson(*m_edited, config);
        return error.isEmpty();
    }
    bool EditSorrelConfig(const TMeter &, TSorrelConfig &config) override
    {
        if (!m_edited)
            return false;
        error = sorrel::ConfigFromJson(*m_edited, config);
        return error.isEmpty();
    }

private:
    std::optional<QJsonObject> m_edited;
};

void printLines(const QJsonObject &o)
{
    // QJsonObject iterates in key order, so the lines come out sorted by key.
    for (auto it = o.begin(); it != o.end(); ++it)
        out() << it.key() << " = "
              << (it.value().isString() ? it.value().toString() : QString::number(it.value().toDouble())) << '\n';
}

}  // namespace

int runServiceDeviceConfig(CommandReport &report, const LineOptions &line, TMeter &meter,
                           const std::optional<QJsonObject> &edited)
{
    return runReported(report, [&] {
        QJsonObject &result = report.result();
        CliServiceDialogs dialogs(edited);
        TServiceOutcome outcome;
        {
            LineSession session(line);
            session.warnShortReplyWindow({meter.CommParams.Baud});
            session.collectLog(report.log());
            TFormCommunication &form = session.form();
            if (!edited) {
                // The configuration as the meter shows it now.
                if (meter.MeterType == tavikc0::kMeterType) {
                    result = tavikc0::ConfigToJson(ReadTavikC0Config(form, meter));
                } else {
                    // Comes before the read, so that a meter contradicting the chosen type is not
                    // read with this protocol.
                    form.VerifyChosenMeter(meter);
                    TSorrelProtocol(form).ReadSorrel(meter);
                    result = sorrel::ConfigToJson(sorrel::PresetConfig(meter, QDateTime::currentDateTime()));
                }
            } else {
                outcome = RunServiceConfiguration(form, meter, dialogs);
                result = outcome.Result == TServiceResult::Cancelled ? outcome.Read : outcome.Written;
            }
        }
        if (!line.json)
            printLines(result);
        if (!edited)
            return report.succeed();
        // Looked at before the outcome, so that a refused file is reported with its own reason and
        // not as a canceled communication.
        if (!dialogs.error.isEmpty())
            return report.fail(QStringLiteral("--apply: %1").arg(dialogs.error));
        switch (outcome.Result) {
        case TServiceResult::Done:
            report.setOutcome(QStringLiteral("done"));
            return report.succeed();
        case TServiceResult::Unconfirmed:
            report.setOutcome(QStringLiteral("unconfirmed"));
            return report.unconfirmed(
                cli_device_service::tr("The change was written to the meter but could not be confirmed."));
        case TServiceResult::Cancelled:
            break;
        }
        return report.fail(cli_device_service::tr("Communication canceled"));
    });
}

}  // namespace cli
