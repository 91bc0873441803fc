/*
 * Builds a scrollable column with one row per catalogue command and keeps its state in step with
 * the meter and the running operation. Each row ties a QAction to an icon button and a caption
 * label; a click on either triggers the action, which emits CommandTriggered with the command's
 * number. The catalogue decides what is visible and enabled: UpdateForMeter refreshes both,
 * SetIdle only the enabling. CommandsChanged tells listeners that texts or visibility were set
 * anew.
 */
#include "operations/Frame_Commands.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One command's row: draws a frame in the highlight colour around itself
// while its button has the keyboard focus. The auto-raised tool button's own
// focus hint is hard to see on most styles; a frame round caption and button
// is not.
class TCommandRow : public QWidget {
public:
    using QWidget::QWidget;

    void SetFramed(bool framed)
    {
        if (m_framed == framed)
            return;
        m_framed = framed;
        update();
    }
    bool IsFramed() const { return m_framed; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_framed)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the path, so the path is inset by 1 to keep the stroke
        // inside the widget: in a row 100 wide it runs from 1 to 99 and the stroke covers 0 to
        // 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }

private:
    bool m_framed = false;
};

}  // namespace

TFrameCommands::TFrameCommands(QWidget *parent, TBusCreditCommand busCredit, TFlowFilter filter)
    : QWidget(parent), m_catalogue(busCredit, filter)
{
    setObjectName(QStringLiteral("FrameCommands"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(0);
    const QIcon runIcon = style()->standardIcon(QStyle::SP_MediaPlay);

    for (const TCommandInfo &info : CommandCatalogue()) {
        // The action belongs to this frame and the row widget to the scrolled content, so Qt's
        // parents delete them; button and label are filled in below.
        TRow row{info.Number, new QAction(this), new TCommandRow(content), nullptr, nullptr};
        row.Action->setObjectName(QString::fromLatin1(info.ActionName));
        row.Action->setData(info.Number);
        row.Action->setIcon(runIcon);
        // Commands start hidden and disabled; they appear only once UpdateForMeter has run.
        row.Action->setVisible(false);
        row.Action->setEnabled(false);
        // The number is copied into the lambda, because info ends with the loop pass.
        connect(row.Action, &QAction::triggered, this, [this, number = info.Number] { emit CommandTriggered(number); });

        auto *line = new QHBoxLayout(row.Widget);
        // Room for the focus frame round the row.
        line->setContentsMargins(3, 2, 3, 2);
        row.Button = new QToolButton(row.Widget);
        // The button follows its default action's icon, tool tip and enabled state, so later
        // updates need to touch only the action.
        row.Button->setDefaultAction(row.Action);
        row.Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        row.Button->setAutoRaise(true);
        row.Button->installEventFilter(this);
        row.Label = new QLabel(row.Widget);
        row.Label->setBuddy(row.Button);
        row.Label->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal; eventFilter turns a left click on it into a trigger.
        row.Label->installEventFilter(this);
        line->addWidget(row.Button);
        line->addWidget(row.Label, 1);
        // A hidden row takes no room, so hidden commands leave no gap.
        row.Widget->setVisible(false);
        rows->addWidget(row.Widget);
        m_rows << row;
    }
    // Takes up the spare height, so the visible rows stay together at the top.
    rows->addStretch(1);
    scroll->setWidget(content);
    RetranslateUi();
}

void TFrameCommands::UpdateForMeter(TMeter *meter)
{
    m_catalogue.UpdateForMeter(meter);
    // Must follow the catalogue's update, whose answers it reads; it refreshes the enabled states
    // too.
    ApplyVisibility();
}

void TFrameCommands::SetIdle(bool idle)
{
    m_idle = idle;
    UpdateEnabled();
}

void TFrameCommands::UpdateEnabled()
{
    // The catalogue expects the opposite flag: SetIdle(false) passes true for each command. The
    // label is not disabled here, which is why eventFilter checks the action itself.
    for (const TRow &row : std::as_const(m_rows))
        row.Action->setEnabled(m_catalogue.IsEnabled(row.Number, !m_idle));
}

QList<QAction *> TFrameCommands::Actions() const
{
    QList<QAction *> actions;
    for (const TRow &row : m_rows)
        actions << row.Action;
    return actions;
}

QAction *TFrameCommands::ReadAction() const
{
    return Action(CommandNo::Read);
}

QAction *TFrameCommands::Action(int number) const
{
    for (const TRow &row : m_rows)
        if (row.Number == number)
            return row.Action;
    // Null for a number that has no row, so callers with an arbitrary number must check the
    // result.
    return nullptr;
}

void TFrameCommands::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}

int TFrameCommands::FramedCommand() const
{
    for (const TRow &row : m_rows)
        if (static_cast<TCommandRow *>(row.Widget)->IsFramed())
            return row.Number;
    return -1;
}

bool TFrameCommands::eventFilter(QObject *watched, QEvent *event)
{
    // Focus events are only observed: they go on to the base filter, so the button still handles
    // them itself.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (const TRow &row : std::as_const(m_rows))
            if (row.Button == watched)
                static_cast<TCommandRow *>(row.Widget)->SetFramed(event->type() == QEvent::FocusIn);
    }
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        for (const TRow &row : std::as_const(m_rows))
            if (row.Label == watched && row.Action->isEnabled()) {
                row.Action->trigger();
                // The release is consumed once the command has been triggered. On a disabled
                // command nothing matches and the event takes its normal way.
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

TReadAdvice TFrameCommands::AskReadingRecommended(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(tr("Warning"));
    auto *memo = new QPlainTextEdit(&dialog);
    memo->setReadOnly(true);
    memo->setPlainText(ReadingRecommendedLines().join(QLatin1Char('\n')));
    memo->setMinimumSize(420, 80);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *read = buttons->addButton(CommandCaption(CommandNo::Read), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Ignore"), QDialogButtonBox::RejectRole);
    read->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(memo);
    layout->addWidget(buttons);
    // Blocks until the user answers. Only the accepting button gives ReadFirst; Ignore, Escape and
    // closing the window all count as Ignore.
    return dialog.exec() == QDialog::Accepted ? TReadAdvice::ReadFirst : TReadAdvice::Ignore;
}

void TFrameCommands::RetranslateUi()
{
    for (const TRow &row : std::as_const(m_rows)) {
        const QString caption = CommandCaption(row.Number);
        const QString hint = CommandHint(row.Number);
        row.Action->setText(caption);
        // The button shows only an icon, so without a hint its tool tip falls back to the caption.
        // The label already shows the caption and needs no such fallback.
        row.Action->setToolTip(hint.isEmpty() ? caption : hint);
        row.Action->setStatusTip(hint);
        row.Label->setText(caption);
        row.Label->setToolTip(hint);
        row.Label->setWordWrap(true);
    }
    emit CommandsChanged();
}

void TFrameCommands::ApplyVisibility()
{
    for (const TRow &row : std::as_const(m_rows)) {
        const bool visible = m_catalogue.IsVisible(row.Number);
        row.Action->setVisible(visible);
        // The row is a plain widget that does not follow its action's visibility, so both are set.
        row.Widget->setVisible(visible);
    }
    // Runs before the signal, so listeners that look at the actions find visibility and enabled
    // state both up to date.
    UpdateEnabled();
    emit CommandsChanged();
}
