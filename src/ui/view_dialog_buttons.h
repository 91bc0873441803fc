#pragma once

// The OK and Cancel buttons under a dialog's fields, with the tool's own
// (translated) texts, bound to accept and reject.

class QBoxLayout;
class QDialog;
class QDialogButtonBox;

QDialogButtonBox *AddOkCancel(QDialog *dialog, QBoxLayout *layout);
