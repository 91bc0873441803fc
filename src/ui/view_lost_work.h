#pragma once

// The questions the main window asks before work is lost, and the answers it
// gives when it cannot do what was asked: a scan that would empty the
// "Scanned" list, quitting with results neither exported nor saved, quitting
// while an operation runs, and a readout at address 254 that several meters
// answered at once. What counts as lost work is decided in the core
// (operations/un_unsaved_results); here are the boxes.

#include <QString>

class QMainWindow;
class QWidget;
class TRegCurrentUser;
struct TResultsState;

// Before a scan: asks when the scan would lose results and the question is
// on ("AskBeforeScan"); the box's "Do not ask again" turns it off. True when
// the scan may start.
bool ConfirmScanLosesResults(QWidget *parent, TRegCurrentUser &store, const TResultsState &state);

// Before quitting with results that were neither exported nor saved. True
// when the window may close.
bool ConfirmQuitLosesResults(QWidget *parent, const TResultsState &state);

// A close request while an operation runs: the window stays and says why, in
// the status bar and in a box that does not wait for an answer.
void ShowWhyQuitWaits(QMainWindow *window);

// A readout at address 254 that got no valid answer: the failure, the likely
// reason (several meters answered) and the offer to scan. True for "Yes".
bool OfferScanAfterCollision(QWidget *parent, const QString &failure);
