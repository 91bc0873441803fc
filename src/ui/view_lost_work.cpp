/*
 * Builds the message boxes that stand between a request and the loss of results, and turns the
 * answer into a bool for the caller. The three questions share one blocking Yes/No helper, in
 * which anything but a click on Yes counts as No. The notice about a running operation is
 * separate: it is created on the heap, does not block, and is found again by its object name.
 */
#include "ui/view_lost_work.h"

#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Registry.h"
#include "operations/un_unsaved_results.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>

namespace {

// Gives the free functions below a tr() with a translation context of its own.
struct view_lost_work {
    Q_DECLARE_TR_FUNCTIONS(view_lost_work)
};

// A Yes/No question; No is the default where the answer Yes loses work.
struct TQuestion {
    QMessageBox::Icon Icon;
    QString Title;
    QString Text;
    bool YesIsDefault;
    const char *ObjectName;
};

bool AskYesNo(QWidget *parent, const TQuestion &q, QCheckBox *check = nullptr)
{
    QMessageBox box(q.Icon, q.Title, q.Text, QMessageBox::NoButton, parent);
    box.setObjectName(QLatin1String(q.ObjectName));
    // The buttons are added with own texts and roles, so the result of exec() does not tell them
    // apart; the clicked button is compared instead.
    QPushButton *yes = box.addButton(view_lost_work::tr("&Yes"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(view_lost_work::tr("&No"), QMessageBox::NoRole);
    box.setDefaultButton(q.YesIsDefault ? yes : no);
    // Escape and the title bar's close button answer No, whichever button is the default.
    box.setEscapeButton(no);
    if (check)
        box.setCheckBox(check);
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton *>(yes);
}

}  // namespace

bool ConfirmScanLosesResults(QWidget *parent, TRegCurrentUser &store, const TResultsState &state)
{
    TOptions options(store);
    // With nothing to lose, or with the question switched off, the scan may start without a box.
    if (!ScanLosesResults(state) || !options.AskBeforeScan())
        return true;
    const QString text =
        view_lost_work::tr("The scan empties the \"Scanned\" list. The meters in it (%1) and everything read from "
                           "them (readings, daily consumption, logger data) will be lost.")
            .arg(state.ScannedMeters) +
        QStringLiteral("\n\n") + view_lost_work::tr("Start the scan anyway?");
    auto *check = new QCheckBox(view_lost_work::tr("Do not ask again"));
    const bool yes = AskYesNo(
        parent, {QMessageBox::Question, view_lost_work::tr("Confirmation"), text, false, "AskBeforeScanBox"}, check);
    // Only a confirmed scan stores the choice: "No" with the box checked keeps asking.
    if (yes && check->isChecked())
        options.SetAskBeforeScan(false);
    return yes;
}

// Asks on each call, even if both counts are zero: whether there is anything to lose must be
// decided before calling.
bool ConfirmQuitLosesResults(QWidget *parent, const TResultsState &state)
{
    const QString text =
        view_lost_work::tr("Results that were neither exported nor saved will be lost: meters in the \"Scanned\" "
                           "list: %1; meters with readings, daily consumption or logger data: %2.")
            .arg(state.ScannedMeters)
            .arg(state.MetersWithData) +
        QStringLiteral("\n\n") + view_lost_work::tr("Quit and lose them?");
    return AskYesNo(parent,
                    {QMessageBox::Question, view_lost_work::tr("Confirmation"), text, false, "AskBeforeQuitBox"});
}

void ShowWhyQuitWaits(QMainWindow *window)
{
    const QString text = view_lost_work::tr(
        "An operation is running. Abort it first (F7, \"Abort communication\") or wait until it has ended, "
        "then quit.");
    // Shown for 15 seconds, and again at each request, even when the box below is already open.
    window->statusBar()->showMessage(text, 15000);
    // One box at a time; it does not block, so the operation's own questions
    // and the abort still come through.
    static const QString name = QStringLiteral("QuitWaitsBox");
    // Looks among the window's direct children, so the box must keep both this parent and this
    // object name to be found by the next request.
    if (auto *open = window->findChild<QMessageBox *>(name, Qt::FindDirectChildrenOnly)) {
        open->raise();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Information, ApplicationInfo().ProductName, text, QMessageBox::Ok,
                                window);
    box->setObjectName(name);
    box->button(QMessageBox::Ok)->setText(view_lost_work::tr("OK"));
    // A closed box is deleted and no longer found, so the next request can open a new one.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A message box is application modal by default; left so, it would keep the user from reaching
    // the window to abort.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// Only reports the answer; starting the scan is left to the caller. Yes is the default button
// here, unlike in the two questions above.
bool OfferScanAfterCollision(QWidget *parent, const QString &failure)
{
    const QString text = failure + QStringLiteral("\n\n") +
                         view_lost_work::tr("Every meter on the bus answers at address 254: several meters probably "
                                            "answered at once. A scan finds each meter at its own address.") +
                         QStringLiteral("\n\n") + view_lost_work::tr("Scan the bus now?");
    return AskYesNo(parent,
                    {QMessageBox::Warning, ApplicationInfo().ProductName, text, true, "OfferScanBox"});
}
