// The history commands from the window, offscreen against the simulated bus:
// "Read daily consumption" fills the grid and the chart, "Read data logger
// values" asks through its dialog and fills the grid while it reads.

#include "gui_test_support.h"

#include "devices/fw2/Dialog_Logger_Read.h"
#include "devices/fw2/un_fw2_history_model.h"
#include "operations/Frame_Commands.h"
#include "ui/Frame_History.h"
#include "ui/Frame_Results.h"

#include <QPushButton>
#include <QSpinBox>

using namespace gui;

namespace {

QString HistoryMeter()
{
    return QStringLiteral(R"({"type":7,"address":7,"id":"20260007","manufacturer":"QXC","version":8,"medium":4,)"
                          R"("baud":2400,"telegrams":[{"records":[{"dib":"04","vib":"06","value":1234}]}],)"
                          R"("device":{"fw2":{"compiler_version":230,"history":{"days":100,"records":20,"seed":9}}}})");
}

}  // namespace

TEST_F(TWindowTest, HistoryCommandsFillTheGridsAndTheChart)
{
    TFormBrowse *w = Start(Scenario({HistoryMeter()}));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(SelectSupported(w, 7), nullptr);
    QAction *daily = w->Commands()->Action(30);
    ASSERT_NE(daily, nullptr);
    EXPECT_TRUE(daily->isVisible());

    ASSERT_TRUE(RunAndWait(w, [daily] { daily->trigger(); }, 60000));
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
    EXPECT_EQ(w->Results()->ActiveTab(), TResultTab::DailyConsumption);
    EXPECT_EQ(w->Results()->DailyModel()->rowCount(), 100);
    EXPECT_EQ(w->Results()->DailyChart()->Bars().size(), 100);
    EXPECT_EQ(w->SelectedMeter()->DailyConsumption.Values.size(), 100);

    // The read selection: three records of the (only) logger.
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<TDialogLoggerSel *>(QApplication::activeModalWidget())) {
            d->HourlyCount()->setValue(3);
            d->HourlyRead()->click();
        }
    });
    dialogs.start(20);
    ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(13)->trigger(); }, 60000));
    dialogs.stop();
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
    EXPECT_EQ(w->Results()->ActiveTab(), TResultTab::DataLogger);
    EXPECT_EQ(w->Results()->LoggerModel(0)->rowCount(), 3);
    EXPECT_EQ(w->SelectedMeter()->Loggers[0].Values.size(), 3);
    EXPECT_EQ(w->Results()->HistoryGrid(TResultTab::DataLogger)->FooterText(), QStringLiteral("Count: 3"));
    // The remembered count.
    EXPECT_EQ(LoadLoggerSelCounts(Store()).Hourly, 3);
}

// A supported template of another type pointed at the meter's address: the
// meter that answers is not the one chosen, so nothing is read as its history.
TEST_F(TWindowTest, HistoryOfAnotherTypeAtTheAddressIsRefused)
{
    TFormBrowse *w = Start(Scenario({HistoryMeter()}));
    ASSERT_NE(w, nullptr);
    TMeter *meter = SelectSupported(w, 1);
    ASSERT_NE(meter, nullptr);
    meter->Address = 7;
    meter->LastAddress = 7;
    QAction *daily = w->Commands()->Action(30);
    ASSERT_NE(daily, nullptr);
    ASSERT_TRUE(RunAndWait(w, [daily] { daily->trigger(); }, 60000));
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts.first().startsWith(QStringLiteral("The meter at address 7 is not the one chosen:")))
        << boxes.Texts.first().toStdString();
    EXPECT_TRUE(w->SelectedMeter()->DailyConsumption.Values.isEmpty());
    for (const TSimLogEntry &e : sim->Log().Entries())
        EXPECT_FALSE(e.Dir == TSimDirection::Rx && e.Bytes.startsWith(char(0x68))) << "a memory request went out";
}
