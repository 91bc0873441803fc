// The window runs the standard set-commands from the commands panel on a
// simulated bus: the dialog's answer goes to the meter, the report updates
// the meter and its readings (in any interface language), and a readout
// afterwards finds the meter at its new address. Closing the
// "Communication" window only hides it.
#include "gui_test_support.h"

#include "meters/Unit_Meter.h"
#include "operations/Form_Communication.h"
#include "operations/Frame_Commands.h"
#include "operations/un_communication.h"
#include "ui/Dialog_SetCommands.h"
#include "ui/Frame_Output.h"
#include "ui/Frame_Results.h"
#include "ui/Form_Journal.h"
#include "journal/un_journal_model.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>

using namespace gui;

namespace {

// A first-generation meter whose telegram carries its bus address (VIF 7Ah).
QString MeterWithBusAddress(int address, const QString &id)
{
    return QStringLiteral(R"({"type":1,"address":%1,"id":"%2","manufacturer":"QXA","version":1,"medium":4,)"
                          R"("baud":2400,"telegrams":[{"records":[{"dib":"04","vib":"13","value":1234},)"
                          R"({"dib":"01","vib":"7A","value":%1}]}]})")
        .arg(address)
        .arg(id);
}

// Answers the "Set primary MBus address" dialog with address, once.
class TAddressAnswer : public QObject {
public:
    explicit TAddressAnswer(int address)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, address] {
            auto *d = qobject_cast<TDialogAddressPrimary *>(QApplication::activeModalWidget());
            if (!d)
                return;
            Preset = d->seAddress->value();
            d->seAddress->setValue(address);
            d->accept();
            ++Shown;
        });
        m_timer.start(20);
    }
    int Preset = -1;
    int Shown = 0;

private:
    QTimer m_timer;
};

class TSetCommandWindowTest : public TWindowTest {
protected:
    // Scans the bus and selects the one meter found.
    TFormBrowse *ScanAndSelect(const QString &meter)
    {
        TFormBrowse *w = Start(Scenario({meter}));
        if (!w || !RunAndWait(w, [w] { w->StartScan(); }))
            return nullptr;
        EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 1) << boxes.Texts.join('|').toStdString();
        if (w->MeterCount(TMeterList::Scanned) != 1)
            return nullptr;
        return Select(w, TMeterList::Scanned, 0) ? w : nullptr;
    }
    static QString ReadingValue(TFormBrowse *w, const QString &key) { return w->FindReadingValue(key, 1); }
};

const QString kReadAgain = QStringLiteral(
    "Command executed successfully. Meter has acknowledged all requests. Anyway to ensure that required changes "
    "were made please read the meter again.");

}  // namespace

TEST_F(TSetCommandWindowTest, PrimaryAddressFromTheCommandsPanel)
{
    TFormBrowse *w = ScanAndSelect(MeterWithBusAddress(3, QStringLiteral("20260003")));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    EXPECT_EQ(ReadingValue(w, QStringLiteral("Bus Address")), QStringLiteral("3"));
    QAction *setAddress = w->Commands()->Action(1);
    ASSERT_NE(setAddress, nullptr);
    ASSERT_TRUE(setAddress->isVisible());
    ASSERT_TRUE(setAddress->isEnabled());

    boxes.Texts.clear();
    TAddressAnswer answer(7);
    ASSERT_TRUE(RunAndWait(w, [setAddress] { setAddress->trigger(); }));
    EXPECT_EQ(answer.Shown, 1);
    EXPECT_EQ(answer.Preset, 3);
    EXPECT_EQ(boxes.Texts, QStringList{kReadAgain});
    // The meter record, its list row and the readings follow the report.
    const TMeter &meter = w->MeterAt(TMeterList::Scanned, 0);
    EXPECT_EQ(meter.Address, 7);
    EXPECT_EQ(w->MeterListView(TMeterList::Scanned)->topLevelItem(0)->text(1), QStringLiteral("7"));
    EXPECT_EQ(ReadingValue(w, QStringLiteral("Address")), QStringLiteral("7"));
    EXPECT_EQ(ReadingValue(w, QStringLiteral("Bus Address")), QStringLiteral("7"));

    // The next readout reaches the meter at its new address.
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    EXPECT_EQ(w->MeterAt(TMeterList::Scanned, 0).LastAddress, 7);
    EXPECT_EQ(ReadingValue(w, QStringLiteral("Address")), QStringLiteral("7"));
    EXPECT_EQ(boxes.Texts, QStringList{kReadAgain});  // no error box

    // The change is in the journal, which Tools > Change journal shows.
    w->Action(QStringLiteral("acJournal"))->trigger();
    auto *journal = w->findChild<TFormJournal *>();
    ASSERT_NE(journal, nullptr);
    QSignalSpy refreshed(journal, &TFormJournal::Refreshed);
    ASSERT_TRUE(refreshed.wait(10000));
    const TJournalModel *model = journal->Model();
    ASSERT_GE(model->rowCount(), 1);
    const TJournalEntry &entry = model->Entries().back();
    EXPECT_EQ(entry.Command, 1);
    EXPECT_EQ(entry.Outcome, TJournalOutcome::Confirmed);
    EXPECT_EQ(entry.OldValue, QStringLiteral("3"));
    EXPECT_EQ(entry.NewValue, QStringLiteral("7"));
    EXPECT_EQ(entry.Source, QStringLiteral("window"));
    EXPECT_TRUE(entry.SecondaryAddress.startsWith(QStringLiteral("20260003")));
    journal->close();
}

TEST_F(TSetCommandWindowTest, AnUnchangedAddressSendsNothing)
{
    TFormBrowse *w = ScanAndSelect(MeterWithBusAddress(3, QStringLiteral("20260003")));
    ASSERT_NE(w, nullptr);
    boxes.Texts.clear();
    const qsizetype received = sim->Log().Entries().size();
    TAddressAnswer answer(3);
    ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(1)->trigger(); }));
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("You have not changed the address. No action will be taken.")});
    // The meter was identified, nothing written.
    const auto entries = sim->Log().Entries();
    for (qsizetype i = received; i < entries.size(); ++i)
        EXPECT_FALSE(entries.at(i).Dir == TSimDirection::Rx && entries.at(i).Bytes.startsWith(char(0x68)))
            << "a long frame was sent";
    EXPECT_EQ(w->MeterAt(TMeterList::Scanned, 0).Address, 3);
}

// In German the rows show translated names; a report still finds its row.
TEST_F(TSetCommandWindowTest, TheBusAddressRowIsUpdatedInGerman)
{
    TFormBrowse *w = ScanAndSelect(MeterWithBusAddress(3, QStringLiteral("20260003")));
    ASSERT_NE(w, nullptr);
    QSignalSpy shown(base.get(), &TfoBaseQuillon3::MainWindowShown);
    base->ChangeLanguage(QStringLiteral("de"));
    ASSERT_TRUE(shown.wait(10000));
    w = base->MainWindow();
    ASSERT_NE(w, nullptr);
    const QString busAddress = QCoreApplication::translate("un_mbus_vife", "Bus Address");
    ASSERT_NE(busAddress, QStringLiteral("Bus Address"));  // else this test shows nothing
    ASSERT_TRUE(Select(w, TMeterList::Scanned, 0));
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartReadout(); }));
    ASSERT_EQ(w->FindReadingValue(busAddress, 1), QStringLiteral("3"));

    TAddressAnswer answer(9);
    ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(1)->trigger(); }));
    EXPECT_EQ(answer.Shown, 1);
    EXPECT_EQ(w->FindReadingValue(busAddress, 1), QStringLiteral("9"));
    EXPECT_EQ(w->MeterAt(TMeterList::Scanned, 0).Address, 9);
    base->ChangeLanguage(QStringLiteral("en"));
    ASSERT_TRUE(shown.wait(10000));
}

// A meter that acknowledges nothing: the failure reaches the error box, and
// the meter keeps its address.
TEST_F(TSetCommandWindowTest, AFailedCommandKeepsTheMeter)
{
    TFormBrowse *w = ScanAndSelect(MeterWithBusAddress(3, QStringLiteral("20260003")));
    ASSERT_NE(w, nullptr);
    sim->Stop();
    boxes.Texts.clear();
    TAddressAnswer answer(8);
    QSignalSpy finished(w, &TFormBrowse::OperationFinished);
    w->Commands()->Action(1)->trigger();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished.first().first().toString().isEmpty());
    EXPECT_EQ(boxes.Texts.size(), 1);
    EXPECT_FALSE(boxes.Texts.contains(kReadAgain));
    EXPECT_EQ(w->MeterAt(TMeterList::Scanned, 0).Address, 3);
}

// Closing the "Communication" window only hides it: the scan goes on and
// finds the meter behind the closed window; Abort still stops it.
TEST_F(TSetCommandWindowTest, ClosingTheCommunicationWindowDoesNotCancelTheScan)
{
    TFormBrowse *w = Start(Scenario({Meter(3, QStringLiteral("20260003"), 1)}));
    ASSERT_NE(w, nullptr);
    Options().SetRangeTo(250);
    TFormCommunicationView *view = w->CommunicationView();
    QSignalSpy finished(w, &TFormBrowse::OperationFinished);
    w->StartScan();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    EXPECT_TRUE(view->close());
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(base->Driver()->IsCancelRequested());
    // The scan goes on past the meter at address 3.
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->MeterCount(TMeterList::Scanned) == 1; }, 20000));
    EXPECT_FALSE(w->IsIdle());
    EXPECT_EQ(finished.size(), 0);
    // F7 of the main window still cancels it.
    w->Action(QStringLiteral("AcAbort"))->trigger();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(w->StatusText()->text(), QStringLiteral("Communication canceled"));
    EXPECT_EQ(w->MeterCount(TMeterList::Scanned), 1);
}

// A new address that another meter of the scanned list holds is refused
// before anything is written; the meter stays where it is.
TEST_F(TSetCommandWindowTest, AnAddressAnotherScannedMeterHoldsIsRefused)
{
    TFormBrowse *w = Start(Scenario({MeterWithBusAddress(3, QStringLiteral("20260003")),
                                     MeterWithBusAddress(4, QStringLiteral("20260004"))}));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, [w] { w->StartScan(); }));
    ASSERT_EQ(w->MeterCount(TMeterList::Scanned), 2);
    int row = w->MeterAt(TMeterList::Scanned, 0).Address == 3 ? 0 : 1;
    ASSERT_TRUE(Select(w, TMeterList::Scanned, row));
    boxes.Texts.clear();
    const qsizetype before = sim->Log().Entries().size();
    TAddressAnswer answer(4);
    ASSERT_TRUE(RunAndWait(w, [w] { w->Commands()->Action(1)->trigger(); }));
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts.first().startsWith(QStringLiteral("Address 4 is in use by "))) << boxes.Texts.first().toStdString();
    EXPECT_TRUE(boxes.Texts.first().contains(QStringLiteral("ID 20260004"))) << boxes.Texts.first().toStdString();
    const auto entries = sim->Log().Entries();
    for (qsizetype i = before; i < entries.size(); ++i)
        EXPECT_FALSE(entries.at(i).Dir == TSimDirection::Rx && entries.at(i).Bytes.startsWith(char(0x68)))
            << "a long frame was sent";
    EXPECT_EQ(w->MeterAt(TMeterList::Scanned, row).Address, 3);
}
