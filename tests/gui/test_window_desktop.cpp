// The window as a technician lives in it: the change of language keeps the
// work and the program, F7 and Escape cancel from either window, placement on
// the screen at hand, and the help. Built twice: offscreen, and on a virtual
// X server with a window manager (run-under-x.sh), where focus, stacking and
// the end of the program behave as on a desktop.
#include "gui_test_support.h"

#include "operations/Form_Communication.h"
#include "transport/Dialog_PortList.h"
#include "ui/Form_Help.h"
#include "ui/Frame_Output.h"
#include "ui/Frame_Results.h"

#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTableView>
#include <QTextBrowser>
#include <QDir>
#include <QStatusBar>

using namespace gui;

namespace {

QStringList TwoMeters()
{
    return {Meter(1, QStringLiteral("20260001"), 1), Meter(3, QStringLiteral("20260003"), 20)};
}

QStringList LogLines(const TFormBrowse *w)
{
    QStringList lines;
    const TLogLines &log = w->Output()->Lines();
    for (int i = 0; i < log.Count(); ++i)
        lines << log.At(i).Text;
    return lines;
}

void ShowPortDialogForPicture(QWidget *parent)
{
    int port = 1;
    ShowPortDialog(parent, QStringLiteral("COM number..."), port);
}

}  // namespace

TEST_F(TWindowTest, LanguageSwitchKeepsTheProgramAndTheWork)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_EQ(w->MeterCount(TMeterList::Scanned), 2);
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 1));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    const int readings = w->Results()->ReadingsView()->model()->rowCount();
    ASSERT_GT(readings, 0);
    w->Output()->AppendLine(QStringLiteral("a line of this session"), TLogColour::WindowText);
    boxes.Texts.clear();

    // The switch runs inside the application's own event loop, where closing
    // the last window ends the program unless the switch keeps it alive.
    const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    TFormBrowse *after = nullptr;
    QObject::connect(base.get(), &TfoBaseQuillon3::MainWindowShown, base.get(), [&after](TFormBrowse *shown) {
        after = shown;
        // The new window's selection timer shows the selected meter first.
        QTimer::singleShot(600, [] { QCoreApplication::exit(42); });
    });
    QTimer::singleShot(0, base.get(), [this] { base->ChangeLanguage(QStringLiteral("de")); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    const int rc = QApplication::exec();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
    ASSERT_EQ(rc, 42) << "the program ended with the old window";
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after, base->MainWindow());
    EXPECT_TRUE(after->isVisible());
    EXPECT_EQ(after->Action(QStringLiteral("AcScan"))->iconText(), QStringLiteral("Zählersuche"));

    // The scanned meters, the selected one, its readings and the log stay.
    EXPECT_EQ(after->MeterCount(TMeterList::Scanned), 2);
    EXPECT_EQ(after->MeterListView(TMeterList::Scanned)->topLevelItemCount(), 2);
    int row = -1;
    TMeterList list = TMeterList::Supported;
    ASSERT_NE(after->SelectedMeter(&row, &list), nullptr);
    EXPECT_EQ(list, TMeterList::Scanned);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(after->SelectedMeter()->SecondaryAddress.Id, 0x20260003u);
    EXPECT_EQ(after->Results()->ReadingsView()->model()->rowCount(), readings);
    EXPECT_TRUE(LogLines(after).contains(QStringLiteral("a line of this session")));
    EXPECT_TRUE(base->Driver()->IsConnected());
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();  // no scan question, no error
}

// A scan long enough to be cancelled: nothing answers in 0 to 250.
class TCancelTest : public TWindowTest, public ::testing::WithParamInterface<std::tuple<bool, Qt::Key>> {};

TEST_P(TCancelTest, KeyCancelsTheScanFromEitherWindow)
{
    const auto [fromScanWindow, key] = GetParam();
    Options().SetRangeTo(250);
    TFormBrowse *w = Start(Scenario({}));
    ASSERT_NE(w, nullptr);
    TFormCommunicationView *view = w->CommunicationView();
    boxes.Texts.clear();
    QSignalSpy finished(w, &TFormBrowse::OperationFinished);
    w->StartScan();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    QWidget *target = fromScanWindow ? static_cast<QWidget *>(view) : static_cast<QWidget *>(w);
    target->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(target, 5000));
    if (fromScanWindow) {
        // The scan window stays above the main window while it is shown.
        EXPECT_EQ(view->parentWidget(), w);
        EXPECT_EQ(view->windowType(), Qt::Dialog);
    }
    QTest::keyClick(target, key);
    ASSERT_TRUE(finished.wait(5000)) << "the scan was not cancelled";
    // Cancelled as asked: said in the log and the status bar, no error box.
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
    EXPECT_EQ(LogLines(w).last(), QStringLiteral("Communication canceled"));
    EXPECT_EQ(w->StatusText()->text(), QStringLiteral("Communication canceled"));
    EXPECT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 2000));
    EXPECT_TRUE(w->IsIdle());
}

INSTANTIATE_TEST_SUITE_P(Keys, TCancelTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(Qt::Key_F7, Qt::Key_Escape)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) ? "ScanWindow" : "MainWindow") +
                                    (std::get<1>(info.param) == Qt::Key_F7 ? "F7" : "Escape");
                         });

TEST(WindowPlacement, FitsAStoredFrameOntoTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    struct TCase {
        const char *Name;
        QRect Frame;
        QRect Expected;
    } cases[] = {
        {"fits", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"off to the right", QRect(1500, 100, 800, 600), QRect(480, 100, 800, 600)},
        {"above and left", QRect(-300, -50, 800, 600), QRect(0, 0, 800, 600)},
        {"larger (scale 2)", QRect(0, 0, 2560, 1600), QRect(0, 0, 1280, 800)},
        {"larger and off", QRect(2000, 900, 1600, 1000), QRect(0, 0, 1280, 800)},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FitOntoScreen(c.Frame, screen), c.Expected) << c.Name;
    // A second monitor to the left (negative coordinates).
    EXPECT_EQ(FitOntoScreen(QRect(100, 100, 800, 600), QRect(-1920, 0, 1920, 1080)), QRect(-800, 100, 800, 600));

    const QRect first = FirstStartGeometry(QRect(0, 0, 2400, 1500), QSize(600, 400));
    EXPECT_EQ(first.size(), QSize(1600, 1000));
    EXPECT_EQ(first.center(), QRect(0, 0, 2400, 1500).center());
    // A laptop screen: what the panels need side by side, within the screen.
    EXPECT_EQ(FirstStartGeometry(QRect(0, 0, 1600, 1000), QSize(600, 400)).size(), QSize(1100, 666));
    EXPECT_EQ(FirstStartGeometry(QRect(0, 0, 1280, 690), QSize(600, 400)).size(), QSize(1100, 660));
    // A small screen: never beyond it.
    EXPECT_EQ(FirstStartGeometry(QRect(0, 0, 640, 480), QSize(600, 400)).size(), QSize(640, 480));
}

TEST_F(TWindowTest, OpensAtTwoThirdsOfTheScreenAndBringsAStoredPlaceBackOntoIt)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    const QRect available = w->screen()->availableGeometry();
    // About two thirds of the screen (at least the minimum size), centred.
    const QRect expected = FirstStartGeometry(available, w->minimumSize());
    EXPECT_GE(expected.width(), available.width() * 2 / 3);
    EXPECT_NEAR(w->width(), expected.width(), 40);
    EXPECT_NEAR(w->height(), expected.height(), 60);
    EXPECT_NEAR(w->frameGeometry().center().x(), available.center().x(), 40);
    EXPECT_TRUE(available.contains(w->geometry())) << available.width() << "x" << available.height() << " holds "
                                                   << w->geometry().x() << "," << w->geometry().y() << " " << w->width()
                                                   << "x" << w->height();

    // A place stored on a larger screen: moved and shrunk onto this one.
    w->setGeometry(available.right() - 100, available.bottom() - 100, available.width() * 2, available.height() * 2);
    QTest::qWait(200);
    ASSERT_TRUE(w->close());
    w = Restart();
    ASSERT_NE(w, nullptr);
    QTest::qWait(300);
    EXPECT_TRUE(available.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y() << " "
                                                   << w->width() << "x" << w->height();
    EXPECT_GE(w->width(), w->minimumWidth());
}

TEST_F(TWindowTest, ViewMenuTogglesEveryPanelAndMenusHaveAccelerators)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    struct TToggle {
        const char *Action;
        const char *Dock;
    } toggles[] = {{"acMeters", "dpMeters"},     {"acCommands", "dpCommands"}, {"acMeterInfo", "dpMeterInfo"},
                   {"AcResults", "dpResults"},   {"AcDetails", "dpOutput"}};
    for (const TToggle &t : toggles) {
        QAction *a = w->Action(QLatin1String(t.Action));
        auto *dock = w->findChild<QDockWidget *>(QLatin1String(t.Dock));
        ASSERT_TRUE(a && dock) << t.Action;
        EXPECT_TRUE(a->isChecked()) << t.Action;
        a->trigger();
        EXPECT_TRUE(dock->isHidden()) << t.Action;
        EXPECT_FALSE(a->isChecked()) << t.Action;
        a->trigger();
        EXPECT_FALSE(dock->isHidden()) << t.Action;
    }
    EXPECT_EQ(w->Action(QStringLiteral("AcExit"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Every entry of every menu has its own Alt key within its menu.
    for (QMenu *menu : w->menuBar()->findChildren<QMenu *>()) {
        QSet<QChar> keys;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const QString text = a->text();
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(at, 0) << text.toStdString();
            const QChar key = text.at(at + 1).toLower();
            EXPECT_FALSE(keys.contains(key)) << text.toStdString();
            keys.insert(key);
        }
    }
    // Controls without text of their own carry a name for screen readers.
    for (QWidget *c : {static_cast<QWidget *>(w->MeterListView(TMeterList::Supported)),
                       static_cast<QWidget *>(w->MeterListView(TMeterList::Scanned)),
                       static_cast<QWidget *>(w->MeterDescription()), static_cast<QWidget *>(w->Output())})
        EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
}

TEST_F(TWindowTest, HelpOpensInsideTheProgramAndFindsAPage)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    w->Action(QStringLiteral("acHelpContents"))->trigger();
    TFormHelp *help = w->HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Quillon 3")));
    EXPECT_GE(help->ContentsList()->count(), 8);  // the index and the pages it links

    // Searching finds the troubleshooting page for a permission problem.
    help->SearchField()->setText(QStringLiteral("dialout usermod"));
    ASSERT_GE(help->ResultList()->count(), 1);
    EXPECT_TRUE(help->Search(QStringLiteral("dialout usermod")).contains(QStringLiteral("troubleshooting.html")));
    QTest::keyClick(help->SearchField(), Qt::Key_Return);
    EXPECT_TRUE(help->Browser()->source().fileName().endsWith(QStringLiteral(".html")));
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("dialout")));
    EXPECT_TRUE(help->Search(QStringLiteral("no-such-word-anywhere")).isEmpty());

    // The German pages for the German interface.
    EXPECT_TRUE(TFormHelp::FolderFor(QStringLiteral("de")).endsWith(QStringLiteral("/de")));
    EXPECT_TRUE(TFormHelp::FolderFor(QStringLiteral("fr")).endsWith(QStringLiteral("/en")));
}

// Pictures to look at (QUILLON_SCREENSHOT_DIR): the main window in light and
// dark palettes, English and German, the help window and the port dialog.
TEST_F(TWindowTest, ScreenshotsOfTheDesktopWindow)
{
    const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QUILLON_SCREENSHOT_DIR not set";
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 0));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    const QPalette light = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    auto shoot = [&](const QString &name) {
        for (const auto &[suffix, palette] : {std::pair{QStringLiteral("light"), light}, {QStringLiteral("dark"), dark}}) {
            QApplication::setPalette(palette);
            QTest::qWait(300);
            base->MainWindow()->grab().save(dir + QStringLiteral("/main_%1_%2.png").arg(name, suffix));
        }
        QApplication::setPalette(light);
    };
    shoot(QStringLiteral("en"));
    w->Action(QStringLiteral("acHelpContents"))->trigger();
    QTest::qWait(300);
    w->HelpWindow()->grab().save(dir + QStringLiteral("/help_en.png"));
    QTimer::singleShot(500, [dir] {
        if (QWidget *d = QApplication::activeModalWidget()) {
            d->grab().save(dir + QStringLiteral("/port_dialog.png"));
            d->close();
        }
    });
    ShowPortDialogForPicture(w);
    QSignalSpy shown(base.get(), &TfoBaseQuillon3::MainWindowShown);
    base->ChangeLanguage(QStringLiteral("de"));
    ASSERT_TRUE(shown.wait(10000));
    QTest::qWait(500);
    shoot(QStringLiteral("de"));
    base->MainWindow()->Action(QStringLiteral("acHelpContents"))->trigger();
    QTest::qWait(300);
    base->MainWindow()->HelpWindow()->grab().save(dir + QStringLiteral("/help_de.png"));
}

// Pictures of the window at a service laptop's 1280×720 and at 1600×1000, in
// English and German, on the virtual X server (build/screenshots/), to be
// looked at after a change of the layout; the status bar is checked there too.
TEST_F(TWindowTest, ScreenshotsAtLaptopAndDesktopSizes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "taken under a window manager (run-under-x.sh)";
    const QString dir = QStringLiteral(QUILLON_SCREENSHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 1));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    auto shoot = [&dir](TFormBrowse *window, const QString &language) {
        for (const QSize size : {QSize(1280, 720), QSize(1600, 1000)}) {
            window->resize(size);
            QTest::qWait(300);
            window->RestorePanels();
            QTest::qWait(300);
            const QString name = QStringLiteral("%1/window_%2_%3x%4.png")
                                     .arg(dir, language)
                                     .arg(window->width())
                                     .arg(window->height());
            EXPECT_TRUE(window->grab().save(name)) << name.toStdString();
            EXPECT_TRUE(window->rect().contains(window->statusBar()->geometry())) << name.toStdString();
        }
    };
    shoot(w, QStringLiteral("en"));
    QSignalSpy shown(base.get(), &TfoBaseQuillon3::MainWindowShown);
    base->ChangeLanguage(QStringLiteral("de"));
    ASSERT_TRUE(shown.wait(10000));
    QTest::qWait(500);
    shoot(base->MainWindow(), QStringLiteral("de"));
}
