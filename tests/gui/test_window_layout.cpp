// The window on a service laptop and on a large screen: every panel fits, the
// columns show their contents, the status bar and the newest log line stay in
// view; the meter list tells meters of one type apart; the "Commands" menu
// mirrors the commands panel; the debug-mode switch.
#include "gui_test_support.h"

#include "mbus/un_mbus_identity.h"
#include "operations/Form_Communication.h"
#include "operations/Frame_Commands.h"
#include "ui/Dialog_SetCommands.h"
#include "ui/Frame_Output.h"
#include "ui/Frame_Results.h"
#include "ui/view_accelerators.h"
#include "ui/view_fit.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

using namespace gui;

namespace {

QStringList TwoMeters()
{
    return {Meter(1, QStringLiteral("20260001"), 1), Meter(3, QStringLiteral("20260003"), 20)};
}

QString Plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

QMenu *CommandsMenu(TFormBrowse *w)
{
    return w->findChild<QMenu *>(QStringLiteral("mnCommands"));
}

// Every cell of the list fits its column (nothing elided), for both lists.
void ExpectColumnsShowTheirContents(TFormBrowse *w, const char *when)
{
    for (TMeterList list : {TMeterList::Supported, TMeterList::Scanned}) {
        QTreeWidget *lv = w->MeterListView(list);
        const QFontMetrics metrics = lv->fontMetrics();
        for (int c = 0; c + 1 < lv->columnCount(); ++c) {
            const int title = lv->header()->fontMetrics().horizontalAdvance(lv->headerItem()->text(c));
            EXPECT_GT(lv->columnWidth(c), title) << when << " title of column " << c;
            for (int r = 0; r < lv->topLevelItemCount(); ++r) {
                const QString text = lv->topLevelItem(r)->text(c);
                EXPECT_GT(lv->columnWidth(c), metrics.horizontalAdvance(text))
                    << when << " column " << c << " row " << r << " \"" << text.toStdString() << "\"";
            }
        }
    }
}

// The panels, the toolbars and the status bar fit into the window.
void ExpectEverythingFits(TFormBrowse *w, const char *when)
{
    QStatusBar *status = w->statusBar();
    ASSERT_TRUE(status->isVisible()) << when;
    EXPECT_TRUE(w->rect().contains(status->geometry())) << when << " status bar at " << status->geometry().y()
                                                        << " in a window " << w->height() << " high";
    for (QDockWidget *dock : w->findChildren<QDockWidget *>()) {
        if (dock->isHidden() || dock->isFloating())
            continue;
        EXPECT_TRUE(w->rect().contains(dock->geometry())) << when << " " << dock->objectName().toStdString();
        EXPECT_LE(dock->geometry().bottom(), status->geometry().top()) << when << " " << dock->objectName().toStdString();
        // The content below the title, not under it.
        EXPECT_GE(dock->widget()->height(), dock->widget()->minimumSizeHint().height() / 2)
            << when << " " << dock->objectName().toStdString();
    }
    // No toolbar entry in the overflow.
    for (QToolBar *bar : w->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(bar->isVisible()) << when << " " << bar->objectName().toStdString();
        for (QAction *a : bar->actions()) {
            QWidget *button = bar->widgetForAction(a);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << when << " " << a->objectName().toStdString();
            EXPECT_TRUE(w->rect().contains(button->mapTo(w, button->rect().bottomRight())))
                << when << " " << a->objectName().toStdString();
        }
    }
    auto *output = w->findChild<QDockWidget *>(QStringLiteral("dpOutput"));
    EXPECT_LE(output->height(), w->height() / 2) << when;
}

}  // namespace

TEST_F(TWindowTest, MeterListsShowIdAndManufacturerOnceKnown)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    QTreeWidget *supported = w->MeterListView(TMeterList::Supported);
    ASSERT_EQ(supported->columnCount(), 5);
    EXPECT_EQ(supported->headerItem()->text(3), QStringLiteral("Meter ID"));
    EXPECT_EQ(supported->headerItem()->text(4), QStringLiteral("Manufacturer"));
    // Not known before a readout: empty, never "0" or "FFFFFFFF".
    for (int r = 0; r < supported->topLevelItemCount(); ++r) {
        EXPECT_EQ(supported->topLevelItem(r)->text(3), QString()) << r;
        EXPECT_EQ(supported->topLevelItem(r)->text(4), QString()) << r;
    }

    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    QTreeWidget *scanned = w->MeterListView(TMeterList::Scanned);
    ASSERT_EQ(scanned->topLevelItemCount(), 2);
    EXPECT_EQ(scanned->topLevelItem(0)->text(3), QStringLiteral("20260001"));
    EXPECT_EQ(scanned->topLevelItem(1)->text(3), QStringLiteral("20260003"));
    EXPECT_EQ(scanned->topLevelItem(0)->text(4), QStringLiteral("QXA"));
    ExpectColumnsShowTheirContents(w, "after the scan");

    // A supported meter read at its address shows what it answered.
    Options().SetRangeTo(4);
    TMeter *meter = SelectSupported(w, 1);
    ASSERT_NE(meter, nullptr);
    meter->Address = 1;
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    int row = -1;
    w->SelectedMeter(&row);
    EXPECT_EQ(supported->topLevelItem(row)->text(3), QStringLiteral("20260001"));
    EXPECT_EQ(supported->topLevelItem(row)->text(4), QStringLiteral("QXA"));
}

TEST(MeterListTexts, IdAndManufacturerAreEmptyWhileUnknown)
{
    struct TCase {
        uint32_t Id;
        uint16_t Manufacturer;
        const char *IdText;
        const char *ManufacturerText;
    } cases[] = {
        {0xFFFFFFFFu, 0xFFFF, "", ""},          // nothing known
        {0x00001234u, 0x0000, "00001234", ""},  // fixed structure: no manufacturer
        {0x20260003u, TextToManufacturer(QStringLiteral("QXA")), "20260003", "QXA"},
    };
    for (const TCase &c : cases) {
        TTelegramHeader h;
        h.Id = c.Id;
        h.Manufacturer = c.Manufacturer;
        EXPECT_EQ(IdentificationIdText(h), QLatin1String(c.IdText));
        EXPECT_EQ(IdentificationManufacturerText(h), QLatin1String(c.ManufacturerText));
    }
}

TEST_F(TWindowTest, CommandsMenuMirrorsThePanelAndRunsTheSameCommand)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    QMenu *menu = CommandsMenu(w);
    ASSERT_NE(menu, nullptr);
    // Its own Alt key in the menu bar.
    QSet<QChar> titles;
    for (QAction *m : w->menuBar()->actions()) {
        const QString t = m->text();
        const qsizetype at = t.indexOf(QLatin1Char('&'));
        ASSERT_GE(at, 0) << t.toStdString();
        EXPECT_FALSE(titles.contains(t.at(at + 1).toLower())) << t.toStdString();
        titles.insert(t.at(at + 1).toLower());
    }

    // Two types with different command sets: the menu is the panel's list.
    QList<QStringList> seen;
    for (uint8_t type : {1, 13}) {
        ASSERT_NE(SelectSupported(w, type), nullptr) << int(type);
        QStringList panel, entries;
        for (QAction *a : w->Commands()->Actions())
            if (a->isVisible())
                panel << Plain(a->text());
        for (QAction *a : menu->actions()) {
            entries << Plain(a->text());
            EXPECT_EQ(a->isEnabled(), w->Commands()->Action(a->data().toInt())->isEnabled());
            EXPECT_TRUE(a->text().contains(QLatin1Char('&'))) << a->text().toStdString();
        }
        EXPECT_EQ(entries, panel) << int(type);
        EXPECT_FALSE(entries.isEmpty());
        seen << entries;
    }
    EXPECT_NE(seen[0], seen[1]);

    // "Readout Start" from the menu reads the scanned meter as the panel does.
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 1));
    QAction *read = nullptr;
    for (QAction *a : menu->actions())
        if (a->data().toInt() == 0)
            read = a;
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(RunAndWait(w, [read] { read->trigger(); }));
    EXPECT_GT(w->Results()->ReadingsView()->model()->rowCount(), 0);

    // While an operation runs every entry is disabled, as in the panel.
    Options().SetRangeTo(250);
    Options().SetAskBeforeScan(false);  // the scanned list is not to be kept here
    QSignalSpy finished(w, &TFormBrowse::OperationFinished);
    w->StartScan();
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->IsIdle(); }, 3000));
    for (QAction *a : menu->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // Cancelled once the scan shows its window (it has begun by then).
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->CommunicationView()->isVisible(); }, 5000));
    QTest::qWait(300);
    w->Action(QStringLiteral("AcAbort"))->trigger();
    ASSERT_TRUE(finished.wait(10000));
}

TEST_F(TWindowTest, FocusedCommandIsFramed)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(SelectSupported(w, 1), nullptr);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 3000));
    EXPECT_EQ(w->Commands()->FramedCommand(), -1);
    QList<QToolButton *> buttons;
    for (QToolButton *b : w->Commands()->findChildren<QToolButton *>())
        if (b->isVisible())
            buttons << b;
    ASSERT_GE(buttons.size(), 2);
    buttons[0]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->Commands()->FramedCommand() != -1; }, 2000));
    const int first = w->Commands()->FramedCommand();
    EXPECT_EQ(first, buttons[0]->defaultAction()->data().toInt());
    buttons[1]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([w, first] { return w->Commands()->FramedCommand() != first; }, 2000));
    EXPECT_EQ(w->Commands()->FramedCommand(), buttons[1]->defaultAction()->data().toInt());
    w->MeterListView(TMeterList::Supported)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->Commands()->FramedCommand() == -1; }, 2000));
}

TEST_F(TWindowTest, DebugModeSwitchStoresTheOptionAndShowsFrames)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    QAction *debug = w->Action(QStringLiteral("acDebugMode"));
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->isCheckable());
    EXPECT_FALSE(debug->isChecked());
    auto frameLines = [w] {
        int n = 0;
        const TLogLines &log = w->Output()->Lines();
        for (int i = 0; i < log.Count(); ++i)
            n += log.At(i).Text.startsWith(QStringLiteral(">> ")) || log.At(i).Text.startsWith(QStringLiteral("<< "));
        return n;
    };
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 0));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    w->Output()->Refresh();
    EXPECT_EQ(frameLines(), 0);

    debug->trigger();
    EXPECT_TRUE(debug->isChecked());
    EXPECT_TRUE(Options().DebugMode());
    EXPECT_TRUE(base->Driver()->DebugMode());
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    w->Output()->Refresh();
    EXPECT_GE(frameLines(), 2);  // the request and the answer at least

    // Kept for the next start, and off again (quitting with the readout on
    // hand asks first: Yes).
    {
        TBoxPreparer yes(QStringLiteral("AskBeforeQuitBox"), true);
        ASSERT_TRUE(w->close());
    }
    w = Restart();
    ASSERT_NE(w, nullptr);
    debug = w->Action(QStringLiteral("acDebugMode"));
    EXPECT_TRUE(debug->isChecked());
    debug->trigger();
    EXPECT_FALSE(Options().DebugMode());
    EXPECT_FALSE(base->Driver()->DebugMode());
}

// The window at a service laptop's 1280×720 and at 1600×1000: panels,
// toolbars, columns and the status bar fit; the output window cannot push
// the rest out, and comes back after being made low.
TEST_F(TWindowTest, EveryPanelFitsAtLaptopAndDesktopSizes)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 1));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    auto *output = w->findChild<QDockWidget *>(QStringLiteral("dpOutput"));
    for (int i = 0; i < 300; ++i)
        w->Output()->AppendLine(QStringLiteral("line %1").arg(i), TLogColour::WindowText);
    w->Output()->Refresh();

    for (const QSize size : {QSize(1280, 720), QSize(1600, 1000)}) {
        const std::string when = std::to_string(size.width()) + "x" + std::to_string(size.height());
        w->resize(size);
        QTest::qWait(100);
        w->RestorePanels();
        QTest::qWait(100);
        ExpectEverythingFits(w, when.c_str());
        ExpectColumnsShowTheirContents(w, when.c_str());
        // The readings' value and unit are not cut off.
        QTableView *grid = w->Results()->ReadingsView();
        for (int c = 0; c + 1 < grid->model()->columnCount(); ++c) {
            if (!grid->isColumnHidden(c)) {
                EXPECT_GE(grid->columnWidth(c), static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(c)) << when << " readings column " << c;
            }
        }

        // Dragged as high as it goes: clamped, the status bar stays.
        w->resizeDocks({output}, {w->height()}, Qt::Vertical);
        QTest::qWait(50);
        EXPECT_LE(output->height(), w->height() * 45 / 100 + 1) << when;
        ExpectEverythingFits(w, (when + " output high").c_str());
        // Dragged down to its least: still there, the newest line in view,
        // and it can be made higher again.
        w->resizeDocks({output}, {10}, Qt::Vertical);
        QTest::qWait(50);
        EXPECT_GE(output->height(), output->minimumHeight()) << when;
        ExpectEverythingFits(w, (when + " output low").c_str());
        QScrollBar *bar = w->Output()->View()->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum()) << when;
        w->resizeDocks({output}, {200}, Qt::Vertical);
        QTest::qWait(50);
        EXPECT_GE(output->height(), 150) << when;
        EXPECT_EQ(bar->value(), bar->maximum()) << when;
    }
    // Maximised on the screen at hand.
    w->showMaximized();
    QTest::qWait(200);
    ExpectEverythingFits(w, "maximised");
    ExpectColumnsShowTheirContents(w, "maximised");
}

// Every dialog shown is wide enough for its title ("Set primary address",
// not "Set prima...").
TEST_F(TWindowTest, DialogsAreWideEnoughForTheirTitle)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    TDialogAccelerators filter;
    qApp->installEventFilter(&filter);
    TDialogAddressPrimary address(5, w);
    TDialogDateTimeSetup date(QDateTime::currentDateTime(), true, w);
    QDialog plain(w);
    plain.setWindowTitle(QStringLiteral("A rather long title of a small dialog with one button"));
    for (QDialog *d : {static_cast<QDialog *>(&address), static_cast<QDialog *>(&date), &plain}) {
        d->show();
        QTest::qWait(20);
        const int title = QFontMetrics(d->font()).horizontalAdvance(d->windowTitle());
        EXPECT_GE(d->width(), TitleWidth(d)) << d->windowTitle().toStdString();
        EXPECT_GT(d->width(), title + 100) << d->windowTitle().toStdString();
        d->hide();
    }
    qApp->removeEventFilter(&filter);
}
