/*
 * Reads a meter's daily consumption or loggers, or sets up a logger, while the window stays
 * usable. Run copies the selected meter and gives the runner two functions: the work, which fills
 * the copy, and the completion, which puts it back into the meter list and refreshes the result
 * tabs. During the work, progress, reported values and logger rows are queued to this object's
 * thread, whereas dialogs make the operation thread wait. Grid rows and the final result are taken
 * over only if the meter read is still the selected one.
 */
#include "ui/ui_history_commands.h"

#include "devices/fw2/Dialog_Logger_Read.h"
#include "devices/fw2/un_fw2_history_flows.h"
#include "devices/fw2/un_fw2_history_model.h"
#include "meters/Unit_Meter.h"
#include "operations/Frame_Commands.h"
#include "operations/un_communication.h"
#include "ui/Form_Browse.h"
#include "ui/Frame_Results.h"
#include "meters/Unit_Registry.h"
#include "ui/ui_operation_runner.h"
#include "ui/ui_blocking_call.h"

#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>

#include <memory>

// The window becomes the QObject parent and deletes this object with itself. progress may be null;
// then no progress is shown.
THistoryCommandsGui::THistoryCommandsGui(TFormBrowse &window, TFormCommunication &driver, TOperationRunner &runner,
                                         QProgressBar *progress)
    : QObject(&window), m_window(window), m_driver(driver), m_runner(runner), m_progress(progress)
{
}

// Must agree with the switch in Run: a command accepted here without a case there would start an
// operation that does nothing.
bool THistoryCommandsGui::Handles(int command)
{
    return command == CommandNo::DataLoggerRead || command == CommandNo::DataLoggerSetup ||
           command == CommandNo::DailyConsumptionRead;
}

void THistoryCommandsGui::showProgress(int done, int total)
{
    if (!m_progress)
        return;
    // At least 1 as maximum, because Qt shows a range of 0 to 0 as a busy indicator. With done 3
    // of 10 the bar stands at 3 and is visible; once done reaches total it is hidden, also for 0
    // of 0.
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(done);
    m_progress->setVisible(done < total);
}

void THistoryCommandsGui::Run(int command)
{
    // SelectedMeter fills in the row and the list, by which the completion finds the meter again.
    int row = -1;
    TMeterList list = TMeterList::Supported;
    TMeter *selected = m_window.SelectedMeter(&row, &list);
    if (!selected || !Handles(command))
        return;
    // Shared by the work and the completion, so it lives until both functions are gone.
    auto work = std::make_shared<TMeter>(*selected);
    // The meter is recognised later by these three values, not by the pointer, which is not kept
    // beyond this call.
    const uint8_t type = selected->MeterType, address = selected->Address;
    const uint32_t id = selected->SecondaryAddress.Id;
    QPointer<THistoryCommandsGui> self(this);
    // Rows go into a grid only while the meter read is the one selected.
    auto sameMeter = [self, type, address, id] {
        if (!self)
            return false;
        const TMeter *m = self->m_window.SelectedMeter();
        return m && m->MeterType == type && m->Address == address && m->SecondaryAddress.Id == id;
    };
    // Queued, so the operation thread does not wait for the grid. Calls queued from one thread to
    // the same object run in the order they were posted, so a grid is set up before its entries
    // arrive.
    auto onGui = [self](auto f) {
        if (self)
            QMetaObject::invokeMethod(self.data(), std::move(f), Qt::QueuedConnection);
    };
    // A dialog from the operation thread: the thread waits for the answer.
    auto ask = [self](auto f) { return CallInThreadOf(self.data(), std::move(f)); };
    TFormCommunication *driver = &m_driver;
    TCommandCatalogue *catalogue = &m_window.Commands()->Catalogue();
    QWidget *parent = &m_window;
    if (m_progress) {
        // A busy indicator until the first progress report sets a real range.
        m_progress->setRange(0, 0);
        m_progress->setVisible(true);
    }

    m_runner.Start(
        [=] {
            THistoryCommands commands(*driver, catalogue);
            auto progressTo = [self](int done, int total) {
                if (self)
                    QMetaObject::invokeMethod(
                        self.data(), [self, done, total] { self->showProgress(done, total); }, Qt::QueuedConnection);
            };
            commands.Report = [self](int code, const QString &text) {
                if (self)
                    QMetaObject::invokeMethod(
                        self.data(), [self, code, text] { self->m_window.ReportValue(code, text); },
                        Qt::QueuedConnection);
            };
            switch (command) {
            case CommandNo::DailyConsumptionRead:
                commands.ReadDailyConsumption(*work, progressTo);
                break;
            case CommandNo::DataLoggerRead: {
                TLoggerReadSink sink;
                sink.Started = [=](TLoggerKind kind) {
                    // Copied before queuing, because the read can go on changing *work before the
                    // GUI thread gets to the queued call.
                    auto snapshot = std::make_shared<TMeter>(*work);
                    onGui([=] {
                        if (sameMeter())
                            self->m_window.Results()->BeginLogger(*snapshot, int(kind));
                    });
                };
                // The queued function holds its own copy of entry, as the reference may no longer
                // be valid when it runs. The selection is checked at that moment, not when the
                // entry was read. index matters only for an entry that is already in the grid.
                sink.Entry = [=](TLoggerKind kind, int index, const TFw2LoggerEntry &entry, bool appended) {
                    onGui([=] {
                        if (!sameMeter())
                            return;
                        if (appended)
                            self->m_window.Results()->AppendLoggerEntry(int(kind), entry);
                        else
                            self->m_window.Results()->UpdateLoggerEntry(int(kind), index, entry);
                    });
                };
                sink.Progress = progressTo;
                TRegCurrentUser *store = &driver->Store();
                commands.ReadDataLogger(
                    *work,
                    [=](const TLoggerOffer &offer) {
                        return ask([=] {
                            TDialogLoggerSel dialog(offer, LoadLoggerSelCounts(*store), parent);
                            // An accepted dialog without a choice counts as a cancel, and the
                            // counts are stored only for a real choice.
                            if (dialog.exec() != QDialog::Accepted || !dialog.Choice())
                                return std::optional<TLoggerChoice>();
                            SaveLoggerSelCounts(*store, dialog.Counts());
                            return dialog.Choice();
                        });
                    },
                    sink);
                break;
            }
            case CommandNo::DataLoggerSetup:
                commands.SetupLogger(*work, [=](const TLoggerSettings &current, const TLoggerParams &params) {
                    return ask([=] {
                        TDialogLoggerConfig dialog(current, params, parent);
                        // The return value of exec() is not examined; the answer, whatever the
                        // user did, is what Result() gives.
                        dialog.exec();
                        return dialog.Result();
                    });
                });
                break;
            }
        },
        [self, work, list, row, command, sameMeter](const QString &error) {
            if (!self)
                return;
            // Done equal to total hides the bar, whether the operation succeeded or not.
            self->showProgress(1, 1);
            // What was read stays, also after a failure or a cancel.
            if (row < self->m_window.MeterCount(list) && sameMeter()) {
                // The row was noted at the start, so it is compared with the current count before
                // it is used as an index.
                TMeter &meter = self->m_window.MeterAt(list, row);
                meter = *work;
                TFrameResults *results = self->m_window.Results();
                if (command == CommandNo::DailyConsumptionRead && meter.HasDailyConsumption()) {
                    // The chart is filled first; ShowDailyConsumption then makes its own tab the
                    // active one.
                    results->ShowDailyConsumptionChart(meter);
                    results->ShowDailyConsumption(meter);
                } else if (command == CommandNo::DataLoggerRead) {
                    // A grid that already has one row per entry was filled during the read and is
                    // left alone. With 200 entries, a grid of 200 rows is skipped and one of 150
                    // is filled again.
                    for (int n = 0; n < 3; ++n)
                        if (meter.HasLoggerData(n) && results->LoggerModel(n)->rowCount() != meter.Loggers[size_t(n)].Values.size())
                            results->ShowLogger(meter, n);
                    // Brings up the tabs for the data the meter now has and keeps the current tab.
                    results->ShowResultTabs(results->ActiveTab(), TResultTabFlags::ForMeter(meter));
                }
            }
            // Called last, after a failure too, so the listener finds the meter and the tabs
            // already updated.
            if (self->Finished)
                self->Finished(error);
        });
}
