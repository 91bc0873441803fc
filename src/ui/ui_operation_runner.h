#pragma once

// Runs the window's operations (readout, scan, port changes) one at a time on
// an operation thread of their own, so that the window stays responsive during
// every wait on the line. The communicator's log, status, busy and progress
// callbacks come from that thread; the runner hands them to the window queued,
// in the order they were made. Cancel does not go through here: the window
// calls the driver's RequestCancel, which the line's wait notices.

#include "transport/un_cmm.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class TOperationRunner : public QObject {
    Q_OBJECT
public:
    explicit TOperationRunner(QObject *parent = nullptr);
    // Waits for a running operation to end (the window refuses to close while
    // one runs, so this normally returns at once).
    ~TOperationRunner() override;

    // An operation body, run on the operation thread; what it throws becomes
    // the failure text handed to its completion.
    using TOperation = std::function<void()>;
    // Runs on the GUI thread after the operation; error is empty on success.
    using TDone = std::function<void(const QString &error)>;

    // Starts op on the operation thread; false (and nothing happens) while
    // another operation runs.
    bool Start(TOperation op, TDone done = {});
    // True from Start until the completion has been called.
    bool IsRunning() const { return m_running; }
    // Blocks until no operation runs; for shutdown only, never from a handler.
    void WaitForIdle();

    // Routes the communicator's callbacks to the sinks below through the GUI
    // thread's event queue. Attach again after the driver replaced its
    // communicator (a change of line kind).
    void Attach(TCommunicator &com);

    // The sinks, called on the GUI thread (any may be left empty).
    std::function<void(const QString &text, TLogColour colour)> OnLog;
    std::function<void(const QString &text, TLogColour colour)> OnStatus;
    std::function<void(bool busy)> OnBusyChange;
    // Whether an operation runs (the window's idle flag follows it).
    std::function<void(bool running)> OnRunningChange;

private:
    QThread m_thread;
    QObject *m_worker = nullptr;  // lives on m_thread
    std::atomic<bool> m_running{false};
};
