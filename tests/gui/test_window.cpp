#include "gui_test_support.h"

#include <QLineEdit>
#include <QSpinBox>

#include "devices/modules/Dialog_TavikLume_Configuration.h"
#include "devices/modules/Dialog_TavikLume_GetPassword.h"
#include "devices/modules/un_module_command.h"
#include "devices/service/Dialog_NimbraConfig.h"
#include "devices/service/Dialog_SorrelConfig.h"
#include "devices/service/Dialog_Tavik_C0_Configuration.h"
#include "meters/Dialog_Meter_Params.h"
#include "meters/Dialog_Options.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"
#include "operations/Form_Communication.h"
#include "operations/Frame_Commands.h"
#include "transport/Form_PortList.h"
#include "ui/Dialog_cxGrid_WysiwygExport.h"
#include "ui/Frame_Output.h"
#include "ui/Frame_Results.h"

#include <QAction>
#include <QDockWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace gui;

namespace {

QStringList TwoMeters()
{
    return {Meter(1, QStringLiteral("20260001"), 1), Meter(3, QStringLiteral("20260003"), 20)};
}

}  // namespace

TEST_F(TWindowTest, StartsOnTheDemoBusWithTheSupportedTypes)
{
    TFormBrowse *w = Start(LoadScenario(QStringLiteral(QUILLON_SOURCE_DIR "/sim/scenarios/demo.json")));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(base->Driver()->IsConnected());
    // Every type but the unknown one and the two hidden types 9 and 10.
    EXPECT_EQ(w->MeterCount(TMeterList::Supported), 24);
    EXPECT_EQ(w->MeterListView(TMeterList::Supported)->topLevelItemCount(), 24);
    for (int row = 0; row < 24; ++row) {
        const uint8_t type = w->MeterAt(TMeterList::Supported, row).MeterType;
        EXPECT_NE(type, 9);
        EXPECT_NE(type, 10);
    }
    // The port opening was logged before the window existed and still shows.
    EXPECT_GT(w->Output()->LineCount(), 0);
    EXPECT_TRUE(w->Action(QStringLiteral("AcScan"))->isEnabled());
    EXPECT_FALSE(w->Action(QStringLiteral("AcAbort"))->isEnabled());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillon 3"));
    // The stored port is not touched by a run on a given line.
    EXPECT_FALSE(Store().ValueExists(QStringLiteral("Options"), QStringLiteral("COMNumber")));
}

TEST_F(TWindowTest, ScanFillsScannedAndReadoutFillsReadings)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    EXPECT_EQ(w->MeterTabs()->currentIndex(), 1);
    ASSERT_EQ(w->MeterCount(TMeterList::Scanned), 2);
    QTreeWidget *lv = w->MeterListView(TMeterList::Scanned);
    ASSERT_EQ(lv->topLevelItemCount(), 2);
    EXPECT_EQ(lv->topLevelItem(0)->text(1), QStringLiteral("1"));
    EXPECT_EQ(lv->topLevelItem(1)->text(1), QStringLiteral("3"));
    EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("2400"));
    EXPECT_TRUE(boxes.Texts.contains(QStringLiteral("Number of detected meters : 2")));

    ASSERT_TRUE(Select(w, TMeterList::Scanned, 1));
    const int linesBefore = w->Output()->LineCount();
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    const TMeter &meter = w->MeterAt(TMeterList::Scanned, 1);
    EXPECT_EQ(meter.Readout.size(), 2);
    EXPECT_NE(meter.LastReadTime, 0);
    EXPECT_GT(w->Output()->LineCount(), linesBefore);
    EXPECT_FALSE(w->FindReadingValue(QStringLiteral("Volume"), 1).isEmpty());
    // The read command reports the answering address into the grid's header row.
    EXPECT_EQ(w->FindReadingValue(QStringLiteral("Address"), 1), QStringLiteral("3"));
    EXPECT_TRUE(w->IsIdle());
    EXPECT_TRUE(w->Action(QStringLiteral("AcRead"))->isEnabled());

    // A reported address: always in the grid, in the meter only with "Update Address".
    Options().SetUpdateAddress(false);
    w->ReportValue(1, QStringLiteral("7"));
    EXPECT_EQ(w->FindReadingValue(QStringLiteral("Address"), 1), QStringLiteral("7"));
    EXPECT_EQ(w->MeterAt(TMeterList::Scanned, 1).Address, 3);
    Options().SetUpdateAddress(true);
    w->ReportValue(1, QStringLiteral("8"));
    EXPECT_EQ(w->MeterAt(TMeterList::Scanned, 1).Address, 8);
    EXPECT_EQ(lv->topLevelItem(1)->text(1), QStringLiteral("8"));
    // A reported ID is shown in hexadecimal, the digits of the BCD number.
    w->ReportValue(3, QString::number(0x20269999));
    EXPECT_EQ(w->FindReadingValue(QStringLiteral("Meter ID"), 1), QStringLiteral("20269999"));
    EXPECT_EQ(w->MeterAt(TMeterList::Scanned, 1).SecondaryAddress.Id, 0x20269999u);
}

// "Export" from the window through the real dialogs: the "Readings" grid
// written as text, then the action's state on the other result tabs.
TEST_F(TWindowTest, ExportWritesTheActiveGridThroughTheDialogs)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 0));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    QAction *exportAction = w->Action(QStringLiteral("AcExportResults"));
    ASSERT_TRUE(exportAction->isEnabled());

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("readings.csv"));
    // The save dialog starts in the grid's last folder.
    Options().SetExportLastDir(QStringLiteral("gridReadout"), out.path());
    int dialogs = 0, fileDialogs = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *d = qobject_cast<TDialogcxGridWysiwygExport *>(modal)) {
            ++dialogs;
            d->FormatButton(TExportFormat::Text)->click();
            if (d->OpenAfterExport())
                d->OpenBox()->click();
            d->ExportButton()->click();
        } else if (auto *f = qobject_cast<QFileDialog *>(modal)) {
            // A dialog that does not take the name fails the test rather than hang it.
            if (++fileDialogs > 1) {
                f->reject();
                return;
            }
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Select file to export"));
            EXPECT_EQ(f->defaultSuffix(), QStringLiteral("txt"));
            EXPECT_EQ(f->directory().absolutePath(), QDir(out.path()).absolutePath());
            // The name typed into the dialog's own name field, as a user would.
            auto *name = f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QFileInfo(file).fileName());
            static_cast<QDialog *>(f)->accept();
        }
    });
    answer.start(20);
    exportAction->trigger();
    answer.stop();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(fileDialogs, 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << QDir(out.path()).entryList(QDir::Files).join(' ').toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Volume"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("20260001"))) << text.toStdString();
    EXPECT_EQ(Options().ExportGroupType(QStringLiteral("gridReadout")), 3);
    EXPECT_EQ(Options().ExportLastDir(QStringLiteral("gridReadout")), QDir(out.path()).absolutePath());

    // Not with the results panel hidden, not on the chart tab, and on another
    // result tab as soon as its grid exists there under its name.
    w->Action(QStringLiteral("AcResults"))->trigger();
    EXPECT_FALSE(exportAction->isEnabled());
    w->Action(QStringLiteral("AcResults"))->trigger();
    EXPECT_TRUE(exportAction->isEnabled());
    TResultTabFlags flags;
    flags.DailyConsumption = true;
    w->Results()->ShowResultTabs(TResultTab::Readings, flags);
    auto *tabs = w->Results()->findChild<QTabWidget *>(QStringLiteral("pcResults"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(static_cast<int>(TResultTab::DailyConsumptionChart));
    EXPECT_FALSE(exportAction->isEnabled());
    tabs->setCurrentIndex(static_cast<int>(TResultTab::DailyConsumption));
    EXPECT_TRUE(exportAction->isEnabled());
    QTableView *grid = w->Results()->ResultGrid(TResultTab::DailyConsumption);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), QStringLiteral("GridDailyCns"));
    EXPECT_EQ(grid->parentWidget()->parentWidget(), w->Results()->TabPage(TResultTab::DailyConsumption));
}

TEST_F(TWindowTest, ScanWithoutMetersSaysSo)
{
    TFormBrowse *w = Start(Scenario({Meter(9, QStringLiteral("20260009"), 1)}));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    EXPECT_EQ(w->MeterTabs()->currentIndex(), 1);
    EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 0);
    EXPECT_TRUE(boxes.Texts.contains(QStringLiteral("No meter was detected.")));
}

TEST_F(TWindowTest, CancelStopsARunningScanAndCommandsAreDisabledMeanwhile)
{
    TFormBrowse *w = Start(Scenario({Meter(200, QStringLiteral("20260200"), 1)}));
    ASSERT_NE(w, nullptr);
    Options().SetRangeTo(250);
    QSignalSpy finished(w, &TFormBrowse::OperationFinished);
    w->StartScan();
    // While the scan runs the window answers, the commands are disabled and Abort is not.
    QTest::qWait(400);
    EXPECT_FALSE(w->IsIdle());
    EXPECT_FALSE(w->Action(QStringLiteral("AcScan"))->isEnabled());
    EXPECT_FALSE(w->Action(QStringLiteral("AcRead"))->isEnabled());
    EXPECT_TRUE(w->Action(QStringLiteral("AcAbort"))->isEnabled());
    EXPECT_TRUE(w->CommunicationView()->isVisible());
    for (QAction *a : w->Commands()->Actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // Closing is refused while busy.
    EXPECT_FALSE(w->close());

    QElapsedTimer clock;
    clock.start();
    w->CommunicationView()->CancelButton()->click();
    ASSERT_TRUE(finished.wait(5000));
    // A whole scan of 251 addresses takes far longer than this.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 0);
    EXPECT_TRUE(w->IsIdle());
    EXPECT_FALSE(w->CommunicationView()->isVisible());
}

TEST_F(TWindowTest, CommandsFollowTheSelectedType)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    for (int row : {0, 5, 12, 18, 23}) {
        ASSERT_TRUE(Select(w, TMeterList::Supported, row)) << row;
        const TMeter &meter = w->MeterAt(TMeterList::Supported, row);
        EXPECT_TRUE(w->Commands()->ReadAction()->isVisible());
        EXPECT_TRUE(w->Commands()->ReadAction()->isEnabled());
        for (QAction *a : w->Commands()->Actions()) {
            if (a->isVisible()) {
                EXPECT_TRUE(meter.SupportsCommand(a->data().toInt()))
                    << int(meter.MeterType) << " offers " << a->data().toInt();
            }
        }
        // The description of the type's own file, or the fallback text.
        EXPECT_FALSE(w->MeterDescription()->toPlainText().isEmpty());
    }
}

TEST_F(TWindowTest, LanguageSwitchRebuildsTheWindowAndBack)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Action(QStringLiteral("AcScan"))->iconText(), QStringLiteral("Meter scan"));

    QSignalSpy shown(base.get(), &TfoBaseQuillon3::MainWindowShown);
    base->ChangeLanguage(QStringLiteral("de"));
    ASSERT_TRUE(shown.wait(10000));
    w = base->MainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(base->Language(), QStringLiteral("de"));
    EXPECT_EQ(w->Action(QStringLiteral("AcScan"))->iconText(), QStringLiteral("Zählersuche"));
    EXPECT_TRUE(base->Driver()->IsConnected());
    // The meter descriptions follow the language.
    int ardentia = -1;
    for (int row = 0; row < w->MeterCount(TMeterList::Supported); ++row)
        if (MeterTypeParams(w->MeterAt(TMeterList::Supported, row).MeterType).InternalName == QLatin1String("Ardentia"))
            ardentia = row;
    ASSERT_GE(ardentia, 0);
    ASSERT_TRUE(Select(w, TMeterList::Supported, ardentia));
    EXPECT_TRUE(w->MeterDescription()->toPlainText().startsWith(QStringLiteral("Ardentia-Wärmezähler")))
        << w->MeterDescription()->toPlainText().toStdString();
    // The choice is kept for the next start.
    EXPECT_EQ(Store().ReadString(QString(), QStringLiteral("Language"), QString()), QStringLiteral("de"));

    base->ChangeLanguage(QStringLiteral("en"));
    ASSERT_TRUE(shown.wait(10000));
    w = base->MainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Action(QStringLiteral("AcScan"))->iconText(), QStringLiteral("Meter scan"));
}

TEST_F(TWindowTest, LayoutSurvivesARestartAndADamagedOneFallsBack)
{
    TFormBrowse *w = Start(Scenario(TwoMeters()));
    ASSERT_NE(w, nullptr);
    QTest::qWait(400);  // the window's start timer has restored the stored layout
    w->Action(QStringLiteral("acMeterInfo"))->trigger();
    w->MeterListView(TMeterList::Supported)->setColumnWidth(0, 211);
    ASSERT_TRUE(Select(w, TMeterList::Supported, 4));
    // A click stores the selected row; the test sets it as a click would.
    Options().SetSelectedItem(4);
    ASSERT_TRUE(w->close());
    EXPECT_EQ(Options().ListColumnWidth(QStringLiteral("lvMetersSupported"), 0, 0), 211);

    w = Restart();
    ASSERT_NE(w, nullptr);
    QTest::qWait(400);  // the window's start timer restores row and widths
    EXPECT_TRUE(w->findChild<QDockWidget *>(QStringLiteral("dpMeterInfo"))->isHidden());
    EXPECT_FALSE(w->Action(QStringLiteral("acMeterInfo"))->isChecked());
    EXPECT_EQ(w->MeterListView(TMeterList::Supported)->columnWidth(0), 211);
    int row = -1;
    ASSERT_NE(w->SelectedMeter(&row), nullptr);
    EXPECT_EQ(row, 4);

    // "Restore panels" brings the designed layout back.
    w->RestorePanels();
    EXPECT_FALSE(w->findChild<QDockWidget *>(QStringLiteral("dpMeterInfo"))->isHidden());
    ASSERT_TRUE(w->close());

    // A damaged stored layout: the designed one.
    Store().WriteBinaryStream(TOptions::DockStorageSection(), QStringLiteral("State"), QByteArray(40, '\x07'));
    Store().WriteBinaryStream(TOptions::BarStorageSection(), QStringLiteral("State"), QByteArray("junk"));
    w = Restart();
    ASSERT_NE(w, nullptr);
    for (const char *name : {"dpMeters", "dpMeterInfo", "dpCommands", "dpResults"})
        EXPECT_FALSE(w->findChild<QDockWidget *>(QLatin1String(name))->isHidden()) << name;
}

TEST_F(TWindowTest, CancelledPortChoiceAtStartEndsTheProgram)
{
    TStartOptions options;
    options.Store = &Store();
    options.StartDelay = 0;
    options.OnClose = TStartOptions::TOnClose::Stay;
    base = std::make_unique<TfoBaseQuillon3>(options);
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TFormPortList *>(w); window && window->isVisible())
                window->ButtonCancel()->click();
    });
    cancel.start(50);
    QSignalSpy failed(base.get(), &TfoBaseQuillon3::StartFailed);
    base->Start();
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(base->MainWindow(), nullptr);
    EXPECT_TRUE(boxes.Texts.contains(QStringLiteral("Application will be terminated.")));
}

TEST_F(TWindowTest, SecondInstanceIsRefused)
{
    TfoBaseQuillon3 first(TStartOptions{});
    TfoBaseQuillon3 second(TStartOptions{});
    EXPECT_EQ(first.LockInstance(), TInstance::Single);
    EXPECT_EQ(second.LockInstance(), TInstance::AlreadyRunning);
}

// Not a check: with QUILLON_SCREENSHOT_DIR set, pictures of the window after
// a scan and a readout of the demo bus, and of the options and meter
// parameters dialogs, for a person to look at.
TEST_F(TWindowTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QUILLON_SCREENSHOT_DIR not set";
    Options().SetRangeTo(34);
    TFormBrowse *w = Start(LoadScenario(QStringLiteral(QUILLON_SOURCE_DIR "/sim/scenarios/demo.json")));
    ASSERT_NE(w, nullptr);
    w->resize(1000, 700);
    QTest::qWait(300);
    w->RestorePanels();
    QTimer::singleShot(1500, w, [w, dir] {
        w->CommunicationView()->grab().save(dir + QStringLiteral("/communication.png"));
    });
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }, 120000));
    QTest::qWait(300);
    w->grab().save(dir + QStringLiteral("/main_scan.png"));
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 1));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    QTest::qWait(300);
    w->grab().save(dir + QStringLiteral("/main_readout.png"));
    {
        TDialogOptions options(TOptionsPage::Scan, Store(), w);
        options.show();
        QTest::qWait(200);
        options.grab().save(dir + QStringLiteral("/options_scan.png"));
    }
    {
        TMeter meter = w->MeterAt(TMeterList::Scanned, 1);
        TDialogMeterParams params(meter, w);
        params.show();
        QTest::qWait(200);
        params.grab().save(dir + QStringLiteral("/meter_params.png"));
    }
    base->ChangeLanguage(QStringLiteral("de"));
    QSignalSpy shown(base.get(), &TfoBaseQuillon3::MainWindowShown);
    ASSERT_TRUE(shown.wait(10000));
    base->MainWindow()->resize(1000, 700);
    QTest::qWait(400);
    base->MainWindow()->grab().save(dir + QStringLiteral("/main_de.png"));
}

// "Device configuration" from the window: the module's dialog comes up with
// what the module holds, OK writes the change, the read-back agrees and the
// success box follows.
TEST_F(TWindowTest, DeviceConfigurationOfAModule)
{
    const QString json = QStringLiteral(
        R"({"bus":{"reply_delay_ms":2},"meters":[{"type":18,"address":2,"id":"20260054","manufacturer":"QXA","version":81,)"
        R"("medium":22,"baud":2400,"device":{"module":{"password":"00001234","rotations":456789,"litres_per_rotation":1,)"
        R"("digits":7,"billing_day":1}}}]})");
    TFormBrowse *w = Start(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_EQ(w->MeterCount(TMeterList::Scanned), 1);
    ASSERT_EQ(w->MeterAt(TMeterList::Scanned, 0).MeterType, 18);
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 0));
    QAction *configure = w->Commands()->Action(21);
    ASSERT_NE(configure, nullptr);
    ASSERT_TRUE(configure->isVisible());

    // The dialog: show what came, set billing day 9, OK.
    QString registerShown;
    QTimer dialogWatch;
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TDialogTavikLumeConfiguration *>(QApplication::activeModalWidget());
        if (!d)
            return;
        registerShown = d->edRegister->text();
        d->seBillingDay->setValue(9);
        d->accept();
    });
    dialogWatch.start(20);
    ASSERT_TRUE(RunAndWait(w, [configure] { configure->trigger(); }, 60000));
    EXPECT_EQ(registerShown, QStringLiteral("0456") + QLocale().decimalPoint() + QStringLiteral("789"));
    EXPECT_TRUE(boxes.Texts.contains(QStringLiteral("Command executed successfully."))) << boxes.Texts.join('|').toStdString();
    // The module now reports the new billing day to the next read.
    TMeter m = w->MeterAt(TMeterList::Scanned, 0);
    EXPECT_EQ(ReadModuleConfig(*base->Driver(), m, 0x1234).BillingDay, 9);
}

// "Device configuration" of a Nimbra from the window: its own dialog, the
// password typed there, the write behind it and the read-back's success.
TEST_F(TWindowTest, DeviceConfigurationOfANimbra)
{
    const QString json = QStringLiteral(
        R"({"bus":{"reply_delay_ms":2},"meters":[{"type":24,"address":3,"id":"20260024","manufacturer":"QXD",)"
        R"("version":44,"medium":0,"baud":2400,"telegrams":[{"records":[{"dib":"04","vib":"13","value":1}]}],)"
        R"("device":{"nimbra":{"password":1234,"meter_id":20260024,"billing_day":1}}}]})");
    TFormBrowse *w = Start(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_EQ(w->MeterCount(TMeterList::Scanned), 1);
    ASSERT_EQ(w->MeterAt(TMeterList::Scanned, 0).MeterType, 24);
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 0));
    QAction *configure = w->Commands()->Action(21);
    ASSERT_NE(configure, nullptr);
    ASSERT_TRUE(configure->isVisible());

    int shownBillingDay = 0;
    QTimer dialogWatch;
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TDialogNimbraConfig *>(QApplication::activeModalWidget());
        if (!d)
            return;
        shownBillingDay = d->BillingDaySpin()->value();
        d->PasswordEdit()->setText(QStringLiteral("00001234"));
        d->BillingDaySpin()->setValue(9);
        d->accept();
    });
    dialogWatch.start(20);
    ASSERT_TRUE(RunAndWait(w, [configure] { configure->trigger(); }, 60000));
    EXPECT_EQ(shownBillingDay, 1);
    EXPECT_TRUE(boxes.Texts.contains(QStringLiteral("Command executed successfully."))) << boxes.Texts.join('|').toStdString();
    EXPECT_EQ(sim->MeterState(0).DeviceState.value(QStringLiteral("billing_day")).toInt(), 9);
}

// "Device configuration" of a Tavik-C0 from the window: the readout
// through its service interface first, its dialog preset with what was
// read, and the success only after the read-back shows the values.
TEST_F(TWindowTest, DeviceConfigurationOfATavikC0)
{
    const QString json = QStringLiteral(
        R"({"bus":{"reply_delay_ms":2},"meters":[{"type":17,"address":17,"id":"20260017","manufacturer":"QXA",)"
        R"("version":192,"medium":7,"baud":2400,"telegrams":[{"records":[{"dib":"04","vib":"13","value":1}]}],)"
        R"("device":{"tavik_c0":{"id":"20260017","index":123456,"unit":8}}}]})");
    TFormBrowse *w = Start(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
    ASSERT_NE(w, nullptr);
    TMeter *meter = SelectSupported(w, 17);
    ASSERT_NE(meter, nullptr);
    QAction *configure = w->Commands()->Action(21);
    ASSERT_NE(configure, nullptr);
    ASSERT_TRUE(configure->isVisible());
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }, 60000));
    ASSERT_EQ(w->SelectedMeter()->Readout.size(), 1);

    TConfigTavikC0 shown;
    QTimer dialogWatch;
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TDialogTavikC0_Configuration *>(QApplication::activeModalWidget());
        if (!d)
            return;
        shown = d->Config();
        d->accept();
    });
    dialogWatch.start(20);
    ASSERT_TRUE(RunAndWait(w, [configure] { configure->trigger(); }, 60000));
    EXPECT_EQ(shown.MeterIdText, QStringLiteral("20260017"));
    EXPECT_EQ(shown.Resolution, 8);
    EXPECT_TRUE(boxes.Texts.contains(QStringLiteral("Command executed successfully."))) << boxes.Texts.join('|').toStdString();
}

// "Device configuration" of a Sorrel from the window: the two-packet
// readout first, then its dialog, the register frames and the readout that
// confirms them.
TEST_F(TWindowTest, DeviceConfigurationOfASorrel)
{
    const QString json = QStringLiteral(
        R"({"bus":{"reply_delay_ms":2},"meters":[{"name":"Sorrel","type":26,"address":26,"id":"20260026","baud":300,"telegrams":[{"fixed":[{"medium":4,"units":[5,62],"values":[28342,27011]},{"medium":4,"units":[41,62],"values":[1022410,990312]},{"medium":4,"units":[23,50],"values":[14,912]},{"medium":4,"units":[56,56],"values":[70400,45100]},{"medium":4,"units":[1,0],"values":[261216,94500]},{"medium":4,"units":[57,63],"values":[12,0]},{"medium":4,"units":[5,62],"values":[28342,25577]}]}],"device":{"sorrel":{"storage_dates":["06-30","12-31"]}}}]})");
    TFormBrowse *w = Start(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(SelectSupported(w, 26), nullptr);
    QAction *configure = w->Commands()->Action(21);
    ASSERT_NE(configure, nullptr);
    ASSERT_TRUE(configure->isVisible());
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }, 90000));
    ASSERT_FALSE(w->SelectedMeter()->Readout.isEmpty());

    bool dialogShown = false;
    QTimer dialogWatch;
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TDialogSorrelConfig *>(QApplication::activeModalWidget());
        if (!d)
            return;
        dialogShown = true;
        d->accept();
    });
    dialogWatch.start(20);
    ASSERT_TRUE(RunAndWait(w, [configure] { configure->trigger(); }, 120000));
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(boxes.Texts.contains(QStringLiteral("Command executed successfully."))) << boxes.Texts.join('|').toStdString();
}

// The module ignores the stored operator password: the window shows no
// success line for the first write, the question names the stored password,
// Yes brings the password dialog (empty) and then the configuration dialog
// with the technician's entry, and the right password makes it succeed with
// the success line after the read-back.
TEST_F(TWindowTest, DeviceConfigurationRetryAfterAStoredPasswordTheModuleIgnores)
{
    // The module's password is 5678; the type's stored one stays the default 1234.
    const QString json = QStringLiteral(
        R"({"bus":{"reply_delay_ms":2},"meters":[{"type":18,"address":2,"id":"20260054","manufacturer":"QXA","version":81,)"
        R"("medium":22,"baud":2400,"device":{"module":{"password":"00005678","rotations":456789,"litres_per_rotation":1,)"
        R"("digits":7,"billing_day":1}}}]})");
    TFormBrowse *w = Start(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_EQ(w->MeterCount(TMeterList::Scanned), 1);
    ASSERT_EQ(w->MeterAt(TMeterList::Scanned, 0).CommParams.OperatorPasswordOption, 2);
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 0));
    QAction *configure = w->Commands()->Action(21);
    ASSERT_NE(configure, nullptr);
    const int logStart = w->Output()->LineCount();
    boxes.Texts.clear();  // the scan's count

    // The dialogs as the technician answers them: billing day 9 in the first
    // configuration dialog, the right password when asked, OK in the second.
    QList<int> billingShown;
    QStringList passwordPresets;
    QTimer dialogWatch;
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *d = qobject_cast<TDialogTavikLumeConfiguration *>(modal)) {
            billingShown << d->seBillingDay->value();
            if (billingShown.size() == 1)
                d->seBillingDay->setValue(9);
            d->accept();
        } else if (auto *p = qobject_cast<TDialogTavikLume_GetPassword *>(modal)) {
            passwordPresets << p->PasswordEdit()->text();
            p->PasswordEdit()->setText(QStringLiteral("00005678"));
            p->accept();
        }
    });
    dialogWatch.start(20);
    ASSERT_TRUE(RunAndWait(w, [configure] { configure->trigger(); }, 60000));
    dialogWatch.stop();

    // The boxes: the question (answered Yes by its default button), then success.
    ASSERT_EQ(boxes.Texts.size(), 2) << boxes.Texts.join('|').toStdString();
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("Use always the following password"))) << boxes.Texts[0].toStdString();
    EXPECT_EQ(boxes.Texts[1], QStringLiteral("Command executed successfully."));
    EXPECT_EQ(passwordPresets, QStringList{QString()}) << "asked once, in the retry, preset empty";
    EXPECT_EQ(billingShown, (QList<int>{1, 9})) << "the retry shows the technician's entry";

    // The log: one success line, after the difference of the first write and
    // after the second write and its read-back.
    const TLogLines &lines = w->Output()->Lines();
    int difference = -1, lastWrite = -1, lastRead = -1;
    QList<int> success;
    for (int i = logStart; i < lines.Count(); ++i) {
        const TLogLine &l = lines.At(i);
        if (l.Text == QStringLiteral("BillingDay: wanted 9, read 1"))
            difference = i;
        else if (l.Text == QStringLiteral("Writing billing day..."))
            lastWrite = i;
        else if (l.Text == QStringLiteral("Reading register value..."))
            lastRead = i;
        else if (l.Text == QStringLiteral("Command executed successfully.")) {
            success << i;
            EXPECT_EQ(l.Colour, TLogColour::Success);
        }
    }
    ASSERT_GE(difference, 0);
    ASSERT_EQ(success.size(), 1);
    EXPECT_GT(lastWrite, difference);
    EXPECT_GT(lastRead, lastWrite);
    EXPECT_GT(success[0], lastRead);
    TMeter m = w->MeterAt(TMeterList::Scanned, 0);
    EXPECT_EQ(ReadModuleConfig(*base->Driver(), m, 0x5678).BillingDay, 9);
}

// Dates and numbers shown to people take the interface language's locale:
// the system's own where it speaks that language, else the language's main one.
TEST(InterfaceLocale, FollowsTheLanguageAndKeepsTheSystemsVariant)
{
    const struct {
        const char *code;
        QLocale system;
        QLocale expected;
    } cases[] = {
        {"de", QLocale::c(), QLocale(QLocale::German, QLocale::Germany)},
        {"de", QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::German, QLocale::Germany)},
        {"de", QLocale(QLocale::German, QLocale::Austria), QLocale(QLocale::German, QLocale::Austria)},
        {"en", QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::English, QLocale::UnitedKingdom)},
        {"en", QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)},
        {"en", QLocale::c(), QLocale::c()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfoBaseQuillon3::InterfaceLocale(QLatin1String(c.code), c.system).name(), c.expected.name())
            << c.code << " on " << c.system.name().toStdString();
    EXPECT_EQ(TfoBaseQuillon3::InterfaceLocale(QStringLiteral("de"), QLocale::c()).toString(QDate(2026, 12, 1), QStringLiteral("MMMM yyyy")),
              QStringLiteral("Dezember 2026"));
}
