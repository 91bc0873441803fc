#include "devices/service/un_nimbra_command.h"

#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Registry.h"

#include <QCoreApplication>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_nimbra_command {
    Q_DECLARE_TR_FUNCTIONS(un_nimbra_command)
};

// Reads the configuration and makes sure the meter that answered it is the
// one chosen: the header of its answers carries the identification the type
// rules and the chosen secondary address are checked against.
TNimbraRead ReadChecked(TFormCommunication &form, TMeter &meter)
{
    if (meter.MeterType != nimbra::kMeterType)
        throw EQuillonActionException(un_nimbra_command::tr("Command is not supported for this meter type."));
    TNimbraProtocol protocol(form);
    TNimbraRead read = protocol.ReadNimbraConfig(meter);
    TMeter answered = LineCopy(meter);
    answered.SecondaryAddress = read.Answer.Header;
    answered.FixedStructure = read.Answer.FixedStructure;
    answered.Mode2 = read.Answer.Mode2;
    CheckAndBindIdentity(meter, answered);
    return read;
}

}  // namespace

QString NimbraDifferencesText(const QStringList &differences)
{
    return un_nimbra_command::tr("Error during configuration.") + QLatin1Char(' ') +
           un_nimbra_command::tr("The meter does not show the values written; please check the password.") +
           QStringLiteral(" (") + differences.join(QStringLiteral("; ")) + QLatin1Char(')');
}

TNimbraConfig ReadNimbraConfiguration(TFormCommunication &form, TMeter &meter)
{
    const TNimbraRead read = ReadChecked(form, meter);
    form.Communicator().Log(un_nimbra_command::tr("Command executed successfully."), TLogColour::Success);
    return read.Config;
}

TNimbraOutcome ConfigureNimbra(TFormCommunication &form, TMeter &meter, TNimbraDialogs &dialogs)
{
    TNimbraOutcome outcome;
    const TNimbraRead read = ReadChecked(form, meter);
    form.CheckCancel();
    outcome.Read = read.Config;

    TOptions options(form.Store());
    TNimbraConfig edit = read.Config;
    edit.Password = int32_t(options.NimbraPassword());
    // A password an older store left in the clear moves to the keyring.
    options.SetNimbraPassword(uint32_t(edit.Password));
    const int32_t shownPassword = edit.Password;
    if (!dialogs.EditNimbraConfig(meter, edit))
        return outcome;
    // Cancel after the dialog still sends nothing.
    form.CheckCancel();

    const QVector<TNimbraField> fields = nimbra::ChangedFields(read.Config, edit);
    // Nothing goes to the meter unless every value written can be sent as it is.
    const QString problem = nimbra::FieldProblem(edit, fields);
    if (!problem.isEmpty())
        throw EQuillonActionException(problem);
    // A new password is remembered in the keyring (never in the settings file).
    if (edit.Password != shownPassword && edit.Password >= 0)
        options.SetNimbraPassword(uint32_t(edit.Password));
    outcome.Wanted = edit;
    if (fields.isEmpty()) {
        outcome.Result = TNimbraResult::Unchanged;
        return outcome;
    }

    TNimbraProtocol protocol(form);
    const QVector<TNimbraField> sent = protocol.WriteNimbraConfig(meter, read.Config, edit);
    if (sent.size() != fields.size()) {
        // Cancelled between two steps: what was sent stays sent, nothing confirms it.
        form.Communicator().Log(un_nimbra_command::tr("Communication terminated by the user."));
        outcome.Result = TNimbraResult::Cancelled;
        return outcome;
    }
    // The header of the meter's answers carries its ID (the decimal digits as
    // BCD: 12345678 is 0x12345678). After a new one, a meter selected by its
    // secondary address is selected with it; at a primary address either ID
    // may answer, and the comparison below tells whether the meter took it.
    if (sent.contains(TNimbraField::MeterId))
        meter.SecondaryAddress.Id =
            meter.UseSecondaryAddress ? QString::number(edit.MeterId).toUInt(nullptr, 16) : 0xFFFFFFFFu;
    form.CheckCancel();

    // The acknowledges prove little (a wrong password is acknowledged and
    // ignored): the configuration read again decides.
    const TNimbraRead back = ReadChecked(form, meter);
    outcome.Read = back.Config;
    outcome.Differences = nimbra::Differences(edit, back.Config, fields);
    if (!outcome.Differences.isEmpty()) {
        outcome.Result = TNimbraResult::Differs;
        for (const QString &d : std::as_const(outcome.Differences))
            form.Communicator().Log(d);
        form.Communicator().Log(NimbraDifferencesText(outcome.Differences));
        return outcome;
    }
    outcome.Result = TNimbraResult::Done;
    const QString text = un_nimbra_command::tr("Command executed successfully.");
    form.Communicator().Log(text, TLogColour::Success);
    form.Interaction().ShowInformation(text);
    return outcome;
}

void RunNimbraConfiguration(TFormCommunication &form, TMeter &meter, TNimbraDialogs &dialogs)
{
    const TNimbraOutcome outcome = ConfigureNimbra(form, meter, dialogs);
    if (outcome.Result == TNimbraResult::Differs)
        throw EQuillonActionException(NimbraDifferencesText(outcome.Differences));
}
