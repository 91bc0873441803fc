#pragma once

// The output window: the log of the run as a line view. Every line the
// communicator's log callback delivers is appended at once to the log list
// (at most 4097 lines) and the view catches up on a short timer, so a burst of
// frames never stalls the window. Lines are read from the list only when they
// are drawn. The user can select lines, copy them (Ctrl+C or "Copy") and clear
// the log (the Delete key or "Delete").

#include "files/un_safe_file.h"
#include "transport/un_cmm.h"
#include "ui/view_log_model.h"

#include <QFile>
#include <QWidget>

#include <memory>

class QAction;
class QListView;
class QTimer;
class TLogLineDelegate;

class TFrameOutput : public QWidget {
    Q_OBJECT
public:
    // How long the view may lag behind the list (ms).
    static constexpr int kRefreshDelay = 30;

    explicit TFrameOutput(QWidget *parent = nullptr);
    ~TFrameOutput() override;

    // Appends a line in its colour (the communicator's OnLog). Cheap: the view
    // is brought up to date by the refresh timer. GUI thread only.
    void AppendLine(const QString &text, TLogColour colour);
    // Empties the log and the view at once, without a question.
    void Clear();
    // Lines in the log list (at most 4097).
    int LineCount() const { return m_lines.Count(); }
    // The log list, oldest line first.
    const TLogLines &Lines() const { return m_lines; }
    // Brings the view up to date now instead of at the next timer tick, and
    // scrolls to the end.
    void Refresh();
    // Copies the selected lines (one per line) to the clipboard; does nothing
    // when no line is selected.
    void CopySelection();
    // The selected lines joined by newlines, in log order.
    QString SelectedText() const;

    // Writes the whole log to a text file (UTF-8, one line a line); false with
    // the reason in error when it cannot, leaving an older file whole.
    bool SaveLog(const QString &path, QString *error = nullptr) const;
    // "Save log as...": asks for the file and saves the log there; true when
    // it was saved.
    bool SaveLogAs();
    // Appends every line from now on to the file as well (the session log);
    // an empty path stops it. False with the reason when it cannot be opened.
    bool SetSessionLogFile(const QString &path, QString *error = nullptr);

    // The context-menu actions: "Copy" (Ctrl+C), "Delete" (the Delete key),
    // "Select All".
    QAction *CopyAction() const { return m_acCopy; }
    QAction *DeleteAction() const { return m_acDelete; }
    QAction *SelectAllAction() const { return m_acSelectAll; }
    QAction *SaveAction() const { return m_acSave; }
    QListView *View() const { return m_view; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslateUi();

    TLogLines m_lines;
    TLogModel *m_model = nullptr;
    QListView *m_view = nullptr;
    TLogLineDelegate *m_delegate = nullptr;
    QTimer *m_refresh = nullptr;
    QAction *m_acCopy = nullptr;
    QAction *m_acDelete = nullptr;
    QAction *m_acSelectAll = nullptr;
    QAction *m_acSave = nullptr;
    int m_shownMaxLength = 0;
    bool m_followEnd = true;  // the view shows the newest line
    std::unique_ptr<files::TAppendFile> m_sessionLog;
};
