// The second-generation settings from the commands panel on a simulated bus:
// the panel shows each type's own list, a command opens its dialog preset
// with the value in force, OK writes and the read-back confirms, Cancel
// sends nothing; and the cooling and correction-factor dialogs on their own.

#include "gui_test_support.h"

#include "devices/fw2/Dialog_Fw2Settings.h"
#include "devices/fw2/Dialog_Lcd.h"
#include "devices/fw2/Dialog_PulseInputs.h"
#include "devices/fw2/Dialog_Tariff.h"
#include "meters/Unit_Meter.h"
#include "operations/Frame_Commands.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace gui;

namespace {

// Type 2 with configuration blocks (version 13), seal open.
const QString kArdentia = QStringLiteral(
    R"({"type":2,"address":2,"id":"20260002","manufacturer":"QXA","version":13,"medium":4,"baud":2400,)"
    R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":44614}]}],)"
    R"("device":{"fw2":{"cooling":{"inlet":24.5,"difference":-3.5},"correction_factor":0.95,"seal_open":true}}})");

// Answers the next modal dialog of type D with answer (which may reject it), once.
template <typename D>
class TDialogAnswer : public QObject {
public:
    // The timer keeps ticking in the event loop that runs while a modal dialog is open, so the
    // dialog is answered from inside the call that opened it. Create the object before triggering
    // the command, and keep whatever answer captures by reference alive as long as the object.
    explicit TDialogAnswer(std::function<void(D &)> answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, answer] {
            auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
            // The cast gives null both when no dialog is open and when the open one is not a D, so
            // other dialogs are left alone and the next tick looks again.
            if (!d)
                return;
            // Counted before the answer runs, so a rejected dialog counts as well as an accepted
            // one.
            ++Shown;
            answer(*d);
        });
        m_timer.start(20);
    }
    int Shown = 0;

private:
    QTimer m_timer;
};

// Type 7 read from memory: a 12-byte mask, inputs in memory.
const QString kCorvane = QStringLiteral(
    R"({"type":7,"address":3,"id":"20260003","manufacturer":"QXA","version":9,"medium":4,"baud":2400,)"
    R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":44614}]}],"device":{"fw2":{}}})");

class TFw2SettingsWindowTest : public TWindowTest {
protected:
    // Brings up the window on a bus with one meter, scans and selects the meter found. Every
    // failure on the way gives nullptr, which callers must assert on before using the window.
    TFormBrowse *ScanAndSelect(const QString &meter = kArdentia)
    {
        TFormBrowse *w = Start(Scenario({meter}));
        if (!w || !RunAndWait(w, [w] { w->StartScan(); }))
            return nullptr;
        // EXPECT_EQ records the failure with the box texts but goes on, and ASSERT_EQ cannot be
        // used in a function that returns a value, hence the separate check below.
        EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 1) << boxes.Texts.join('|').toStdString();
        if (w->MeterCount(TMeterList::Scanned) != 1)
            return nullptr;
        return Select(w, TMeterList::Scanned, 0) ? w : nullptr;
    }
    // The FW2 commands (20h and a code) that reached the meter.
    int Fw2Commands(uint8_t code) const
    {
        // The log is read from its start, so counts add up over a test. The size check comes
        // before at(11), which needs twelve bytes. A long frame has seven bytes (68 L L 68, C, A,
        // CI) before its data, which puts 0F011F20 at 7 to 10 and the code at 11. The cast to
        // uint8_t matters for codes above 7Fh: where char is signed, EDh would read as -19 and not
        // match 237.
        int n = 0;
        for (const auto &e : sim->Log().Entries())
            if (e.Dir == TSimDirection::Rx && e.Bytes.size() > 11 && uint8_t(e.Bytes.at(0)) == 0x68
                && e.Bytes.mid(7, 4) == QByteArray::fromHex("0F011F20") && uint8_t(e.Bytes.at(11)) == code)
                ++n;
        return n;
    }
};

const QString kReadAgain = QStringLiteral(
    "Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes "
    "were made please read the meter again.");
const QString kCheckDisplay = QStringLiteral(
    "Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes "
    "were made please check the display of the meter.");

}  // namespace

TEST(Fw2SettingsDialogs, CoolingShowsTheDifferenceAsItsSizeAndWritesItNegative)
{
    TDialogCooling dialog(TFw2Cooling{24.5, -3.5});
    EXPECT_DOUBLE_EQ(dialog.seInlet->value(), 24.5);
    EXPECT_DOUBLE_EQ(dialog.seDifference->value(), 3.5);
    EXPECT_GE(dialog.seDifference->minimum(), 0.0) << "a negative entry would reach the meter positive";
    // The box holds the size, 4, and Cooling() puts the sign back: -4.
    dialog.seDifference->setValue(4);
    EXPECT_DOUBLE_EQ(dialog.Cooling().DifferenceLimit, -4);
    EXPECT_DOUBLE_EQ(dialog.Cooling().InletLimit, 24.5);
}

TEST(Fw2SettingsDialogs, CorrectionFactorStaysInItsRangeWithThreeDecimals)
{
    TDialogCorrectionFactor dialog(0.95);
    EXPECT_DOUBLE_EQ(dialog.Factor(), 0.95);
    EXPECT_EQ(dialog.seFactor->decimals(), 3);
    EXPECT_DOUBLE_EQ(dialog.seFactor->singleStep(), 0.05);
    // QDoubleSpinBox pulls a value outside its range to the nearer limit, so 1.7 becomes 1.5 and
    // 0.2 below becomes 0.5.
    dialog.seFactor->setValue(1.7);
    EXPECT_DOUBLE_EQ(dialog.Factor(), 1.5);
    dialog.seFactor->setValue(0.2);
    EXPECT_DOUBLE_EQ(dialog.Factor(), 0.5);
}

TEST_F(TFw2SettingsWindowTest, ThePanelShowsTheTypesCommandsAndCoolingIsWrittenAndConfirmed)
{
    TFormBrowse *w = ScanAndSelect();
    ASSERT_NE(w, nullptr);
    for (int number : {10, 18, 19, 33})
        EXPECT_TRUE(w->Commands()->Action(number)->isVisible()) << number;
    EXPECT_FALSE(w->Commands()->Action(20)->isVisible()) << "type 2 does not list the pulse output";

    // Drops whatever the scan reported, so that the comparison below sees the command's boxes
    // alone.
    boxes.Texts.clear();
    double shownDifference = 0;
    TDialogAnswer<TDialogCooling> answer([&](TDialogCooling &d) {
        shownDifference = d.seDifference->value();
        d.seInlet->setValue(26.25);
        d.seDifference->setValue(4);
        d.accept();
    });
    ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(18)->trigger(); }));
    EXPECT_EQ(answer.Shown, 1);
    EXPECT_DOUBLE_EQ(shownDifference, 3.5);
    EXPECT_EQ(boxes.Texts, QStringList{kReadAgain});
    EXPECT_EQ(Fw2Commands(0x3A), 1);
}

TEST_F(TFw2SettingsWindowTest, CorrectionFactorConfirmsWithTheDisplayAndCancelSendsNothing)
{
    TFormBrowse *w = ScanAndSelect();
    ASSERT_NE(w, nullptr);
    {
        // The block ends this object's timer before the next answer is created; otherwise two
        // answers would wait for the same dialog type and the rejecting one could close it.
        TDialogAnswer<TDialogCorrectionFactor> cancel([](TDialogCorrectionFactor &d) { d.reject(); });
        boxes.Texts.clear();
        ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(33)->trigger(); }));
        EXPECT_EQ(cancel.Shown, 1);
        EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('|').toStdString();
        EXPECT_EQ(Fw2Commands(0xED), 0);
    }
    double preset = 0;
    TDialogAnswer<TDialogCorrectionFactor> answer([&](TDialogCorrectionFactor &d) {
        preset = d.Factor();
        d.seFactor->setValue(1.2);
        d.accept();
    });
    ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(33)->trigger(); }));
    EXPECT_DOUBLE_EQ(preset, 0.95);
    EXPECT_EQ(boxes.Texts, QStringList{kCheckDisplay});
    EXPECT_EQ(Fw2Commands(0xED), 1);
    // The write also reaches the window's own meter record, which moves from the scenario's 0.95
    // to 1.2.
    EXPECT_DOUBLE_EQ(w->MeterAt(TMeterList::Scanned, 0).Fw2Config.f_mixture_coef, 1.2);
}

TEST_F(TFw2SettingsWindowTest, LcdPositionsAndPulseInputsThroughTheirDialogs)
{
    TFormBrowse *w = ScanAndSelect(kCorvane);
    ASSERT_NE(w, nullptr);
    boxes.Texts.clear();
    TDialogAnswer<TDialogLcd> lcd([](TDialogLcd &d) {
        // The buttons are clicked instead of calling accept(), so whatever is connected to them
        // runs too.
        d.buUncheckAll->click();
        d.buOk->click();
    });
    ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(10)->trigger(); }));
    EXPECT_EQ(lcd.Shown, 1);
    EXPECT_EQ(boxes.Texts, QStringList{kCheckDisplay});
    EXPECT_EQ(Fw2Commands(0x2A), 1);

    boxes.Texts.clear();
    // Accepted without a change, and both commands, 7Ch and 7Bh, are still sent once each.
    TDialogAnswer<TDiSetPulIn> inputs([](TDiSetPulIn &d) { d.accept(); });
    ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(19)->trigger(); }));
    EXPECT_EQ(inputs.Shown, 1);
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("Command executed successfully.")});
    EXPECT_EQ(Fw2Commands(0x7C), 1);
    EXPECT_EQ(Fw2Commands(0x7B), 1);
}

TEST_F(TFw2SettingsWindowTest, TariffThroughItsDialog)
{
    TFormBrowse *w = ScanAndSelect(kCorvane);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Commands()->Action(11)->isVisible());
    boxes.Texts.clear();
    TDialogAnswer<TdiSetTariff2> tariff([](TdiSetTariff2 &d) {
        d.rbCondition->setChecked(true);
        // button(4) looks up the id given in the group, not a position, and returns null when no
        // button has it.
        d.bgCondition->button(4)->setChecked(true);
        d.rbGreater->setChecked(true);
        d.edThreshold->setText(QStringLiteral("2.5"));
        d.cbSaveProtocol->setChecked(false);
        d.accept();
    });
    ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(11)->trigger(); }));
    EXPECT_EQ(tariff.Shown, 1);
    EXPECT_EQ(boxes.Texts, QStringList{kReadAgain});
    EXPECT_EQ(Fw2Commands(0x45), 1);
}
