#pragma once

// The whole program in-process: a simulated bus on a pseudo-terminal, a
// settings store on a temporary file, the start-up object and its main window.
// Message boxes are answered by a watcher that presses their default button
// and keeps their texts.

#include "ui/Form_Browse.h"
#include "ui/Form_Main.h"
#include "ui/ui_operation_runner.h"

#include "meters/Unit_Registry.h"
#include "temporary_settings.h"

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace gui {

inline QString Meter(int address, const QString &id, int type, int baud = 2400)
{
    return QStringLiteral(R"({"type":%1,"address":%2,"id":"%3","manufacturer":"QXA","version":1,"medium":4,)"
                          R"("baud":%4,"telegrams":[{"records":[{"dib":"04","vib":"13","value":1234},)"
                          R"({"dib":"02","vib":"5B","value":71}]}]})")
        .arg(type)
        .arg(address)
        .arg(id)
        .arg(baud);
}

inline TSimScenario Scenario(const QStringList &meters)
{
    const QString json =
        QStringLiteral(R"({"bus":{"reply_delay_ms":2},"meters":[%1]})").arg(meters.join(QLatin1Char(',')));
    return ParseScenario(json.toUtf8(), QStringLiteral("test.json"));
}

// Presses the default button of every message box that comes up and keeps
// its text.
class TBoxAnswerer : public QObject {
public:
    TBoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            Texts << box->text();
            if (QPushButton *b = box->defaultButton())
                b->click();
            else
                box->reject();
        });
        m_timer.start(20);
    }
    QStringList Texts;

private:
    QTimer m_timer;
};

// Prepares the message box of the given object name as it is shown, before
// the box answerer presses its default button: makes "&Yes" the default.
class TBoxPreparer : public QObject {
public:
    TBoxPreparer(const QString &name, bool yes) : m_name(name), m_yes(yes)
    {
        qApp->installEventFilter(this);
    }
    ~TBoxPreparer() override { qApp->removeEventFilter(this); }
    int Shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show && box->objectName() == m_name) {
            ++Shown;
            for (QAbstractButton *b : box->buttons()) {
                if (!m_yes || b->text() != QStringLiteral("&Yes"))
                    continue;
                box->setDefaultButton(qobject_cast<QPushButton *>(b));
            }
        }
        return false;
    }

private:
    QString m_name;
    bool m_yes;
};

// Presses OK of a dialog (through its accept) and tells whether it closed
// (accepted) or stayed open.
inline bool Accepted(QDialog &dialog)
{
    dialog.show();
    dialog.accept();
    return dialog.result() == QDialog::Accepted && !dialog.isVisible();
}

class TWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<TTemporarySettings>();
        ASSERT_TRUE(m_settings->IsValid());
        TOptions options(m_settings->Store());
        // Short reply budgets and a small address range keep each scan quick.
        options.SetFirstReaction(150);
        options.SetTimeoutScl(1);
        options.SetRangeFrom(0);
        options.SetRangeTo(4);
        options.SetBroadcast(false);
    }
    void TearDown() override
    {
        base.reset();
        if (sim)
            sim->Stop();
        m_settings.reset();
    }

    // Starts the bus and the program on it; returns the main window.
    TFormBrowse *Start(TSimScenario scenario)
    {
        sim = std::make_unique<TSimulator>(std::move(scenario));
        sim->StartPty();
        return Restart();
    }
    // A new start-up object on the same bus and store (as a new run).
    TFormBrowse *Restart()
    {
        base.reset();
        TStartOptions options;
        options.PortOverride = TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()};
        options.Store = &m_settings->Store();
        options.StartDelay = 0;
        options.OnClose = TStartOptions::TOnClose::Stay;
        base = std::make_unique<TfoBaseQuillon3>(options);
        QSignalSpy shown(base.get(), &TfoBaseQuillon3::MainWindowShown);
        base->Start();
        if (!shown.wait(10000))
            return nullptr;
        return base->MainWindow();
    }
    // Runs action and waits until the window's operation has finished.
    static bool RunAndWait(TFormBrowse *w, const std::function<void()> &action, int ms = 20000)
    {
        QSignalSpy finished(w, &TFormBrowse::OperationFinished);
        action();
        return finished.wait(ms);
    }
    static bool Select(TFormBrowse *w, TMeterList list, int row)
    {
        QSignalSpy shown(w, &TFormBrowse::SelectionShown);
        w->MeterTabs()->setCurrentIndex(list == TMeterList::Scanned ? 1 : 0);
        w->MeterListView(list)->setCurrentItem(w->MeterListView(list)->topLevelItem(row));
        return shown.wait(3000);
    }
    // Selects the supported list's row of a type; its meter, or nothing.
    static TMeter *SelectSupported(TFormBrowse *w, uint8_t type)
    {
        QTreeWidget *view = w->MeterListView(TMeterList::Supported);
        for (int r = 0; r < view->topLevelItemCount(); ++r)
            if (Select(w, TMeterList::Supported, r) && w->SelectedMeter() && w->SelectedMeter()->MeterType == type)
                return w->SelectedMeter();
        return nullptr;
    }
    TOptions Options() { return TOptions(m_settings->Store()); }
    TRegCurrentUser &Store() { return m_settings->Store(); }

    TBoxAnswerer boxes;
    std::unique_ptr<TSimulator> sim;
    std::unique_ptr<TfoBaseQuillon3> base;

private:
    std::unique_ptr<TTemporarySettings> m_settings;
};

}  // namespace gui
