/*
 * Runs one operation at a time by queuing it to a worker object on a private thread, then queues
 * the completion back to the runner's own thread. The atomic m_running is the gate: Start sets it
 * and the completion clears it. Attach sends the communicator's callbacks along the same queued
 * way, so the sinks run on the runner's thread.
 */
#include "ui/ui_operation_runner.h"

#include "transport/un_exception.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>

TOperationRunner::TOperationRunner(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("operation"));
    // No parent, since Qt refuses to move an object that has one; deleteLater on finished frees it
    // instead.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

TOperationRunner::~TOperationRunner()
{
    // quit takes effect only once the operation in progress has returned to the thread's event
    // loop.
    m_thread.quit();
    m_thread.wait();
}

bool TOperationRunner::Start(TOperation op, TDone done)
{
    // Test and set in one step, so two callers cannot both get through.
    if (m_running.exchange(true))
        return false;
    if (OnRunningChange)
        OnRunningChange(true);
    QMetaObject::invokeMethod(
        m_worker,
        [this, op = std::move(op), done = std::move(done)]() mutable {
            QString error;
            // Nothing may escape into the worker's event loop; every exception becomes a text.
            try {
                op();
            } catch (const EQuillonException &e) {
                error = e.Message();
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = QCoreApplication::translate("ui_operation_runner", "Unknown failure.");
            }
            QMetaObject::invokeMethod(
                this,
                [this, error, done = std::move(done)] {
                    // Cleared before done runs, so done may itself call Start.
                    m_running = false;
                    if (OnRunningChange)
                        OnRunningChange(false);
                    if (done)
                        done(error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void TOperationRunner::WaitForIdle()
{
    // The completion is queued to this thread; let it through while waiting.
    while (m_running) {
        // Without this the wait would never end, as the completion that clears m_running needs
        // this thread. Call it on the runner's own thread.
        QCoreApplication::sendPostedEvents(this);
        QThread::msleep(5);
    }
}

void TOperationRunner::Attach(TCommunicator &com)
{
    com.OnLog = [this](const QString &text, TLogColour colour) {
        QMetaObject::invokeMethod(
            this, [this, text, colour] { if (OnLog) OnLog(text, colour); }, Qt::QueuedConnection);
    };
    com.OnStatus = [this](const QString &text, TLogColour colour) {
        QMetaObject::invokeMethod(
            this, [this, text, colour] { if (OnStatus) OnStatus(text, colour); }, Qt::QueuedConnection);
    };
    com.OnBusyChange = [this](TCommunicator *sender) {
        // Read now, not in the queued call, so the sink gets the state at the time of the change.
        const bool busy = sender->IsBusy();
        QMetaObject::invokeMethod(
            this, [this, busy] { if (OnBusyChange) OnBusyChange(busy); }, Qt::QueuedConnection);
    };
}
