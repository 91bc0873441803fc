#pragma once

// The "Device configuration" command of the Nimbra (type 24): read the
// configuration, check that the meter that answered is the one chosen, let
// the user edit it (the password comes from the keyring), write what
// changed behind the password record, and read the configuration again:
// success only when the read-back shows every written field.
//
// The user takes part through TNimbraDialogs (the window's dialog, the
// command-line tool's file, a test's script) and the driver's TInteraction.

#include "devices/service/Unit_Nimbra.h"

#include <QStringList>

class TNimbraDialogs {
public:
    virtual ~TNimbraDialogs() = default;
    // The dialog "Nimbra - Configuration" on config (with the remembered
    // password); true with the edited record on OK. A field that is no whole
    // number or out of range never comes back: the dialog keeps it, the
    // command-line tool refuses it.
    virtual bool EditNimbraConfig(const TMeter &meter, TNimbraConfig &config) = 0;
};

enum class TNimbraResult { Cancelled, Unchanged, Done, Differs };
struct TNimbraOutcome {
    TNimbraResult Result = TNimbraResult::Cancelled;
    TNimbraConfig Read;         // the configuration read last (the read-back after a write)
    TNimbraConfig Wanted;       // what was written
    QStringList Differences;    // the written fields the read-back does not show
};

// The configuration command. Raises "Command is not supported for this
// meter type." for another type, the identity mismatch when another meter
// answers, and a refusal naming the field when a value cannot be sent
// (nothing is sent then). A read-back that differs is logged field by field
// and returned as Differs; the caller reports it as a failure.
TNimbraOutcome ConfigureNimbra(TFormCommunication &form, TMeter &meter, TNimbraDialogs &dialogs);
// The configuration read as a command of its own (after the identity check).
TNimbraConfig ReadNimbraConfiguration(TFormCommunication &form, TMeter &meter);
// The failure text of an outcome that differs.
QString NimbraDifferencesText(const QStringList &differences);
// Runs ConfigureNimbra and raises its failure when the read-back differs.
void RunNimbraConfiguration(TFormCommunication &form, TMeter &meter, TNimbraDialogs &dialogs);
