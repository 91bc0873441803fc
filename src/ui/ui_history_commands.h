#pragma once

// The window's side of the history commands 13 (read data logger), 28
// (logger setup) and 30 (read daily consumption): the flow runs on the
// operation thread on a copy of the selected meter; its dialogs open on the
// GUI thread; each logger entry, the progress and the meter at the end come
// back queued, so the grids fill while the meter is read and the window
// never waits.

#include <QObject>

#include <functional>

class QProgressBar;
class TFormBrowse;
class TFormCommunication;
class TOperationRunner;

class THistoryCommandsGui : public QObject {
    Q_OBJECT
public:
    THistoryCommandsGui(TFormBrowse &window, TFormCommunication &driver, TOperationRunner &runner,
                        QProgressBar *progress);
    static bool Handles(int command);
    // Runs the command for the selected meter (the caller checked S).
    void Run(int command);
    // Called with the failure text (empty on success) when a command ended.
    std::function<void(const QString &error)> Finished;

private:
    void showProgress(int done, int total);
    TFormBrowse &m_window;
    TFormCommunication &m_driver;
    TOperationRunner &m_runner;
    QProgressBar *m_progress;
};
