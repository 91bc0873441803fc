#pragma once

// The commands panel: one row per meter command (a label with the caption and
// a button bound to the command's action), showing exactly the commands the
// selected meter offers, all disabled while the tool is busy. A thin view over
// TCommandCatalogue; the window runs the commands it triggers. The row whose
// button has the keyboard focus is framed, so a technician working by
// keyboard sees which command Space starts.

#include "operations/un_commands.h"

#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QWidget;
class QToolButton;
class TMeter;

class TFrameCommands : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCommands(QWidget *parent = nullptr, TBusCreditCommand busCredit = TBusCreditCommand::Hidden,
                            TFlowFilter filter = TFlowFilter::BuiltFlowsOnly);

    // Shows the commands the meter's type offers (none for null); called
    // whenever the selected meter changes.
    void UpdateForMeter(TMeter *meter);
    // Whether the tool is idle (no operation running); a shown command is
    // enabled exactly while the tool and the panel's own busy flag are idle.
    void SetIdle(bool idle);
    // Re-applies the enabled state (after the panel's busy flag changed).
    void UpdateEnabled();
    // Every command action in panel order, each with its command number as
    // data; an action is visible exactly when its row is shown.
    QList<QAction *> Actions() const;
    // The action of command 0 ("Readout Start").
    QAction *ReadAction() const;
    // The action of a command number, null for an unknown number.
    QAction *Action(int number) const;
    // The command whose row shows the focus frame; -1 when no row has the focus.
    int FramedCommand() const;
    // The catalogue state behind the panel (its busy flag is check B).
    TCommandCatalogue &Catalogue() { return m_catalogue; }

    // The "Warning" of check R (reading recommended) with the buttons
    // "Readout Start" and "Ignore"; closing it counts as "Ignore".
    static TReadAdvice AskReadingRecommended(QWidget *parent);

signals:
    // The user started a command (button, menu entry or short-cut).
    void CommandTriggered(int number);
    // The shown commands or their captions changed (another meter type, a
    // change of language); mirrors of the panel rebuild on it.
    void CommandsChanged();

protected:
    void changeEvent(QEvent *event) override;
    // A click on a row's caption runs its command like its button does; a
    // button's focus moves the focus frame.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TRow {
        int Number;
        QAction *Action;
        QWidget *Widget;
        QLabel *Label;
        QToolButton *Button;
    };
    void RetranslateUi();
    void ApplyVisibility();

    TCommandCatalogue m_catalogue;
    QList<TRow> m_rows;
    bool m_idle = true;
};
