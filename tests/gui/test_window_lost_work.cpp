// No lost work: the questions before a scan empties the "Scanned" list and
// before quitting with results that were not exported, Enter in the
// "Communication" window, quitting while an operation runs, and the offer to
// scan after a readout at 254 that several meters answered.

#include "gui_test_support.h"

#include "meters/Dialog_Options.h"
#include "operations/Form_Communication.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>

using namespace gui;

namespace {

QStringList TwoMeters()
{
    return {Meter(1, QStringLiteral("20260001"), 1), Meter(3, QStringLiteral("20260003"), 20)};
}

bool AnyTextContains(const QStringList &texts, const QString &part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(part); });
}

}  // namespace

// F6 with meters in the "Scanned" list asks first; "No" keeps the list; an
// empty list, and the question turned off, scan without asking.
TEST_F(TWindowTest, ScanAsksBeforeItEmptiesTheScannedList)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    const QString question = QStringLiteral("Start the scan anyway?");
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));  // an empty list: no question
    EXPECT_FALSE(AnyTextContains(boxes.Texts, question));
    ASSERT_EQ(w->MeterCount(TMeterList::Scanned), 2);
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 1));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    const TDateTime readAt = w->MeterAt(TMeterList::Scanned, 1).LastReadTime;
    ASSERT_NE(readAt, 0);

    // "No" (the default): nothing runs, the meters and the readings stay.
    boxes.Texts.clear();
    QSignalSpy finished(w, &TFormBrowse::OperationFinished);
    w->StartScan();
    EXPECT_TRUE(AnyTextContains(boxes.Texts, question));
    EXPECT_TRUE(AnyTextContains(boxes.Texts, QStringLiteral("(2)")));
    EXPECT_TRUE(w->IsIdle());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 2);
    EXPECT_EQ(w->MeterAt(TMeterList::Scanned, 1).LastReadTime, readAt);
    EXPECT_FALSE(w->FindReadingValue(QStringLiteral("Volume"), 1).isEmpty());

    // "Yes": the scan runs on a new list.
    {
        TBoxPreparer yes(QStringLiteral("AskBeforeScanBox"), true);
        ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
        EXPECT_EQ(yes.Shown, 1);
    }
    // The list is new: the meter read before is found again, not read.
    EXPECT_NE(w->MeterAt(TMeterList::Scanned, 1).LastReadTime, readAt);

    // Off: the next scan does not ask.
    Options().SetAskBeforeScan(false);
    boxes.Texts.clear();
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    EXPECT_FALSE(AnyTextContains(boxes.Texts, question));
    EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 2);

    // The options dialog shows the setting and turns it back on.
    TDialogOptions dialog(TOptionsPage::Scan, Store());
    EXPECT_FALSE(dialog.AskBeforeScanBox()->isChecked());
    dialog.AskBeforeScanBox()->setChecked(true);
    ASSERT_TRUE(Accepted(dialog));
    EXPECT_TRUE(Options().AskBeforeScan());
}

// Enter in the "Communication" window does not cancel the running scan:
// Cancel is no default button there. Escape still cancels.
TEST_F(TWindowTest, EnterInTheCommunicationWindowDoesNotCancelTheScan)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    Options().SetRangeTo(8);
    TFormCommunicationView *view = w->CommunicationView();
    EXPECT_FALSE(view->CancelButton()->isDefault());
    EXPECT_FALSE(view->CancelButton()->autoDefault());
    QSignalSpy finished(w, &TFormBrowse::OperationFinished);
    w->StartScan();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    ASSERT_EQ(QApplication::focusWidget(), view->CancelButton());
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(view->CancelButton(), Qt::Key(key));
        QTest::keyClick(view, Qt::Key(key));
    }
    EXPECT_FALSE(base->Driver()->IsCancelRequested());
    ASSERT_TRUE(finished.wait(30000));
    // The scan ran to its end: both meters and the summary, no cancel.
    EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 2);
    EXPECT_TRUE(boxes.Texts.contains(QStringLiteral("Number of detected meters : 2")));
    EXPECT_NE(w->StatusText()->text(), QStringLiteral("Communication canceled"));

    // Escape is still the cancel it always was.
    Options().SetAskBeforeScan(false);
    Options().SetRangeTo(250);
    finished.clear();
    w->StartScan();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(w->StatusText()->text(), QStringLiteral("Communication canceled"));
}

// Ctrl+Q with results neither exported nor saved asks once; after "No" a
// second Ctrl+Q quits unless new results came.
TEST_F(TWindowTest, QuitWithUnexportedResultsAsksOnce)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    QAction *exit = w->Action(QStringLiteral("AcExit"));
    ASSERT_EQ(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    const QString question = QStringLiteral("Quit and lose them?");
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));

    // "No" (the default): the window stays with its meters.
    boxes.Texts.clear();
    exit->trigger();
    EXPECT_TRUE(AnyTextContains(boxes.Texts, question));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 2);

    // A new result: asked again.
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 0));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    boxes.Texts.clear();
    exit->trigger();
    EXPECT_TRUE(AnyTextContains(boxes.Texts, question));
    EXPECT_TRUE(w->isVisible());

    // Nothing new since that "No": the second Ctrl+Q quits without asking.
    boxes.Texts.clear();
    QSignalSpy closed(w, &TFormBrowse::Closed);
    exit->trigger();
    EXPECT_FALSE(AnyTextContains(boxes.Texts, question));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(w->isVisible());
}

// "Yes" quits; a change of language hands the results over without asking.
TEST_F(TWindowTest, QuitYesClosesAndALanguageChangeDoesNotAsk)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    boxes.Texts.clear();
    base->ChangeLanguage(QStringLiteral("de"));
    QTest::qWait(100);
    EXPECT_FALSE(AnyTextContains(boxes.Texts, QStringLiteral("Quit and lose them?")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return base->MainWindow() && base->MainWindow()->isVisible(); }, 10000));
    w = base->MainWindow();
    EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 2);
    base->ChangeLanguage(QStringLiteral("en"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return base->MainWindow() && base->MainWindow()->isVisible(); }, 10000));
    w = base->MainWindow();

    TBoxPreparer yes(QStringLiteral("AskBeforeQuitBox"), true);
    QSignalSpy closed(w, &TFormBrowse::Closed);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(yes.Shown, 1);
    EXPECT_EQ(closed.count(), 1);
}

// Ctrl+Q while an operation runs: the window stays and says why.
TEST_F(TWindowTest, QuitWhileBusySaysWhyAndKeepsTheWindow)
{
    TFormBrowse *w = Start(Scenario({Meter(200, QStringLiteral("20260200"), 1)}));
    ASSERT_NE(w, nullptr);
    Options().SetRangeTo(250);
    QSignalSpy finished(w, &TFormBrowse::OperationFinished);
    w->StartScan();
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->IsIdle(); }, 5000));
    w->Action(QStringLiteral("AcExit"))->trigger();
    EXPECT_TRUE(w->isVisible());
    auto *box = w->findChild<QMessageBox *>(QStringLiteral("QuitWaitsBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(QStringLiteral("An operation is running")));
    EXPECT_TRUE(w->statusBar()->currentMessage().contains(QStringLiteral("Abort it first")));
    // A second Ctrl+Q keeps the one box.
    w->Action(QStringLiteral("AcExit"))->trigger();
    EXPECT_EQ(w->findChildren<QMessageBox *>(QStringLiteral("QuitWaitsBox")).size(), 1);
    // The box does not hold the operation up: abort still works.
    w->Action(QStringLiteral("AcAbort"))->trigger();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(w->IsIdle());
    box->close();
}

// F5 on the pre-selected "Supported" entry (address 254) on a bus of several
// meters: the answers collide, the box says why and offers the scan, and
// "Yes" (its default) scans.
TEST_F(TWindowTest, ReadoutAt254WithSeveralMetersOffersTheScan)
{
    TFormBrowse *w = Start(Scenario({Meter(1, QStringLiteral("20260001"), 1), Meter(2, QStringLiteral("20260002"), 1),
                                     Meter(3, QStringLiteral("20260003"), 1)}));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Select(w, TMeterList::Supported, 0));
    ASSERT_EQ(w->SelectedMeter()->Address, 254);
    QSignalSpy finished(w, &TFormBrowse::OperationFinished);
    w->StartReadout();
    // The readout's end, then the scan's.
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished.count() >= 2; }, 60000));
    EXPECT_FALSE(finished.at(0).at(0).toString().isEmpty());  // the readout failed
    EXPECT_TRUE(AnyTextContains(boxes.Texts, QStringLiteral("several meters probably answered")));
    EXPECT_TRUE(AnyTextContains(boxes.Texts, QStringLiteral("Scan the bus now?")));
    EXPECT_EQ(w->MeterTabs()->currentIndex(), 1);
    EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 3);
}
