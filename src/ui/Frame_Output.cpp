#include "ui/Frame_Output.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Every line has the same height and the width of the longest line appended
// so far, so the view can lay out any number of lines without reading them
// and scroll horizontally over the longest one.
class TLogLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void SetMaxLength(int length, const QFontMetrics &metrics)
    {
        m_size = QSize(metrics.horizontalAdvance(QLatin1Char('M')) * std::max(1, length) + 8, metrics.height() + 1);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return m_size; }

private:
    QSize m_size{1, 1};
};

TFrameOutput::TFrameOutput(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameOutput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_model = new TLogModel(m_lines, this);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("LineViewer"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setWordWrap(false);
    m_view->setMinimumHeight(20);
    // A fixed-pitch font; "Courier New" where it exists, else the system's one.
    const QFont systemFixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont font = systemFixed;
    font.setFamilies({QStringLiteral("Courier New"), systemFixed.family()});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(8);
    m_view->setFont(font);
    m_delegate = new TLogLineDelegate(m_view);
    m_delegate->SetMaxLength(0, m_view->fontMetrics());
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_model);
    layout->addWidget(m_view);
    // The view follows the newest line while it shows the end: also when the
    // panel is made lower, which would otherwise leave the newest lines below
    // the visible part. Scrolled up by the user, it stays where it is.
    QScrollBar *bar = m_view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followEnd = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followEnd)
            bar->setValue(maximum);
    });

    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshDelay);
    connect(m_refresh, &QTimer::timeout, this, &TFrameOutput::Refresh);

    m_acCopy = new QAction(this);
    m_acCopy->setObjectName(QStringLiteral("acCopy"));
    m_acCopy->setShortcut(QKeySequence::Copy);
    m_acCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_acCopy, &QAction::triggered, this, &TFrameOutput::CopySelection);
    m_acDelete = new QAction(this);
    m_acDelete->setObjectName(QStringLiteral("acDelete"));
    m_acDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    m_acDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_acDelete, &QAction::triggered, this, &TFrameOutput::Clear);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    m_acSelectAll = new QAction(this);
    m_acSelectAll->setObjectName(QStringLiteral("acSelectAll"));
    m_acSelectAll->setShortcut(QKeySequence::SelectAll);
    m_acSelectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_acSelectAll, &QAction::triggered, m_view, &QListView::selectAll);
    auto *separator2 = new QAction(this);
    separator2->setSeparator(true);
    m_acSave = new QAction(this);
    m_acSave->setObjectName(QStringLiteral("acSaveLog"));
    connect(m_acSave, &QAction::triggered, this, &TFrameOutput::SaveLogAs);
    m_view->addActions({m_acCopy, m_acDelete, separator, m_acSelectAll, separator2, m_acSave});
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_view->installEventFilter(this);

    retranslateUi();
}

TFrameOutput::~TFrameOutput()
{
    // The model reads the log list, a member: both views of it go first.
    delete m_view;
    delete m_model;
}

void TFrameOutput::retranslateUi()
{
    m_acCopy->setText(tr("Copy"));
    m_acDelete->setText(tr("Delete"));
    m_acSelectAll->setText(tr("Select All"));
    m_acSave->setText(tr("Save log as..."));
    m_view->setAccessibleName(tr("Output window"));
}

void TFrameOutput::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    else if (event->type() == QEvent::FontChange)
        m_delegate->SetMaxLength(m_shownMaxLength, m_view->fontMetrics());
    QWidget::changeEvent(event);
}

bool TFrameOutput::eventFilter(QObject *watched, QEvent *event)
{
    // The keys of the view go to this window's own handlers: the list view
    // would otherwise copy its current line on Ctrl+C even when nothing is
    // selected. Claiming the shortcut makes the key arrive as a key press.
    if (watched == m_view && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        QAction *action = nullptr;
        if (key->matches(QKeySequence::Copy))
            action = m_acCopy;
        else if (key->matches(QKeySequence::SelectAll))
            action = m_acSelectAll;
        else if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier)
            action = m_acDelete;
        if (action) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                action->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameOutput::AppendLine(const QString &text, TLogColour colour)
{
    m_lines.Append(text, colour);
    if (m_sessionLog && !m_sessionLog->Write(text.toUtf8() + '\n')) {
        // Said once, in the window and in a box; the log file stops here.
        const QString error = m_sessionLog->ErrorString();
        m_sessionLog.reset();
        m_lines.Append(error, TLogColour::WindowText);
        QTimer::singleShot(0, this, [this, error] { QMessageBox::warning(this, tr("Log file"), error); });
    }
    if (!m_refresh->isActive())
        m_refresh->start();
}

void TFrameOutput::Refresh()
{
    m_refresh->stop();
    if (m_lines.MaxLength() != m_shownMaxLength) {
        // A longer line widens the horizontal scroll range; clearing never narrows it.
        m_shownMaxLength = m_lines.MaxLength();
        m_delegate->SetMaxLength(m_shownMaxLength, m_view->fontMetrics());
        m_model->Sync();
        m_view->doItemsLayout();
    } else if (!m_model->Sync()) {
        return;
    }
    m_view->scrollToBottom();
}

void TFrameOutput::Clear()
{
    m_refresh->stop();
    m_lines.Clear();
    m_model->Reset();
    m_view->scrollToTop();
}

QString TFrameOutput::SelectedText() const
{
    QModelIndexList rows = m_view->selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex &index : rows)
        lines << index.data().toString();
    return lines.join(QLatin1Char('\n'));
}

void TFrameOutput::CopySelection()
{
    if (!m_view->selectionModel()->hasSelection())
        return;
    QApplication::clipboard()->setText(SelectedText());
}

bool TFrameOutput::SaveLog(const QString &path, QString *error) const
{
    QByteArray text;
    for (int i = 0; i < m_lines.Count(); ++i)
        text += m_lines.At(i).Text.toUtf8() + '\n';
    try {
        files::WriteFileWhole(path, text);
        return true;
    } catch (const EFileException &e) {
        if (error)
            *error = tr("The log could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), e.Message());
        return false;
    }
}

bool TFrameOutput::SaveLogAs()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = QStringLiteral("quillon3-log-%1.txt")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = QFileDialog::getSaveFileName(this, tr("Save log as"), QDir(folder).filePath(name),
                                                      tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!SaveLog(path, &error)) {
        QMessageBox::critical(this, tr("Save log as"), error);
        return false;
    }
    return true;
}

bool TFrameOutput::SetSessionLogFile(const QString &path, QString *error)
{
    m_sessionLog.reset();
    if (path.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto file = std::make_unique<files::TAppendFile>();
    QString reason;
    if (!file->Open(path, false, &reason)) {
        if (error)
            *error = tr("The log file %1 cannot be written: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    // Each session starts with its date and time, so the sessions can be told apart.
    if (!file->Write(QStringLiteral("=== %1 ===\n").arg(QDateTime::currentDateTime().toString(Qt::ISODate)).toUtf8())) {
        if (error)
            *error = file->ErrorString();
        return false;
    }
    m_sessionLog = std::move(file);
    return true;
}
