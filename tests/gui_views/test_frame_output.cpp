// The output window: the 4097-line rule, the view catching up on its timer,
// colours, copying, clearing and the horizontal scroll range.
#include "contrast.h"
#include "ui/Frame_Output.h"
#include <QPalette>
#include <QGuiApplication>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString lineText(int n) { return QStringLiteral("line %1").arg(n); }

void selectRows(TFrameOutput &frame, int from, int to)
{
    QListView *view = frame.View();
    QItemSelection selection(view->model()->index(from, 0), view->model()->index(to, 0));
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

}  // namespace

TEST(FrameOutput, KeepsAtMost4097Lines)
{
    TFrameOutput frame;
    for (int n = 1; n <= 5000; ++n)
        frame.AppendLine(lineText(n), TLogColour::WindowText);
    EXPECT_EQ(frame.LineCount(), 4097);
    EXPECT_EQ(frame.Lines().At(0).Text, lineText(904));
    EXPECT_EQ(frame.Lines().At(4096).Text, lineText(5000));
    frame.Refresh();
    QAbstractItemModel *model = frame.View()->model();
    ASSERT_EQ(model->rowCount(), 4097);
    EXPECT_EQ(model->index(0, 0).data().toString(), lineText(904));
    EXPECT_EQ(model->index(4096, 0).data().toString(), lineText(5000));

    // Further lines push the front out one by one, the view follows.
    frame.AppendLine(lineText(5001), TLogColour::WindowText);
    frame.Refresh();
    EXPECT_EQ(model->rowCount(), 4097);
    EXPECT_EQ(model->index(0, 0).data().toString(), lineText(905));
    EXPECT_EQ(model->index(4096, 0).data().toString(), lineText(5001));
}

TEST(FrameOutput, ViewCatchesUpOnItsTimerAndFollowsTheEnd)
{
    TFrameOutput frame;
    frame.resize(400, 120);
    frame.show();
    for (int n = 1; n <= 300; ++n)
        frame.AppendLine(lineText(n), n % 2 ? TLogColour::WindowText : TLogColour::Success);
    // Appending does not touch the view ...
    EXPECT_EQ(frame.View()->model()->rowCount(), 0);
    // ... the refresh timer brings it up to date and scrolls to the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.View()->model()->rowCount() == 300; }, 2000));
    QScrollBar *bar = frame.View()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    QAbstractItemModel *model = frame.View()->model();
    EXPECT_EQ(model->index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
              SuccessColour(QGuiApplication::palette()));
    EXPECT_FALSE(model->index(0, 0).data(Qt::ForegroundRole).isValid());  // the view's own text colour
}

TEST(FrameOutput, CtrlCCopiesTheSelectionOnly)
{
    TFrameOutput frame;
    frame.show();
    for (int n = 1; n <= 5; ++n)
        frame.AppendLine(lineText(n), TLogColour::WindowText);
    frame.Refresh();
    QApplication::clipboard()->setText("untouched");
    frame.View()->setCurrentIndex(frame.View()->model()->index(2, 0));
    frame.View()->selectionModel()->clearSelection();
    QTest::keyClick(frame.View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
    EXPECT_EQ(frame.LineCount(), 5);

    selectRows(frame, 1, 3);
    QTest::keyClick(frame.View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "line 2\nline 3\nline 4");
}

TEST(FrameOutput, DeleteKeyAndDeleteEntryClearAtOnce)
{
    TFrameOutput frame;
    frame.show();
    for (int n = 1; n <= 10; ++n)
        frame.AppendLine(lineText(n), TLogColour::WindowText);
    frame.Refresh();
    frame.View()->setFocus();
    QTest::keyClick(frame.View(), Qt::Key_Delete);
    EXPECT_EQ(frame.LineCount(), 0);
    EXPECT_EQ(frame.View()->model()->rowCount(), 0);

    // The context menu's entries, in order.
    QStringList entries;
    for (QAction *a : frame.View()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList{"Copy", "Delete", "-", "Select All", "-", "Save log as..."}));

    frame.AppendLine("again", TLogColour::WindowText);
    frame.Refresh();
    frame.DeleteAction()->trigger();
    EXPECT_EQ(frame.LineCount(), 0);
    EXPECT_EQ(frame.View()->model()->rowCount(), 0);
    // Lines appended after a clear show as usual.
    frame.AppendLine("after", TLogColour::Success);
    frame.Refresh();
    ASSERT_EQ(frame.View()->model()->rowCount(), 1);
    EXPECT_EQ(frame.View()->model()->index(0, 0).data().toString(), "after");
}

TEST(FrameOutput, LongestLineSetsTheHorizontalRange)
{
    TFrameOutput frame;
    frame.resize(200, 100);
    frame.show();
    frame.AppendLine("short", TLogColour::WindowText);
    frame.Refresh();
    QScrollBar *bar = frame.View()->horizontalScrollBar();
    QTest::qWait(1);
    const int before = bar->maximum();
    frame.AppendLine(QString(300, 'x'), TLogColour::WindowText);
    frame.Refresh();
    QTest::qWait(1);
    const int wide = bar->maximum();
    EXPECT_GT(wide, before);
    frame.Clear();
    frame.AppendLine("short again", TLogColour::WindowText);
    frame.Refresh();
    QTest::qWait(1);
    EXPECT_EQ(bar->maximum(), wide);  // clearing does not narrow it
}

// The model against the list through every kind of catch-up: small steps,
// bursts longer than the list, clears in between. The model tester checks
// that every announced change is consistent (a broken one aborts the run).
TEST(LogModel, FollowsTheListThroughBurstsAndClears)
{
    TLogLines lines;
    TLogModel model(lines);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct {
        int append;  // lines appended before the sync; -1 clears the list instead
    } steps[] = {{10}, {0}, {4000}, {200}, {9000}, {1}, {-1}, {-1}, {5}, {4097}, {4098}};
    int next = 1;
    for (const auto &step : steps) {
        if (step.append < 0) {
            lines.Clear();
            model.Reset();
        } else {
            for (int i = 0; i < step.append; ++i)
                lines.Append(lineText(next++), TLogColour::WindowText);
            model.Sync();
        }
        ASSERT_EQ(model.rowCount(), lines.Count()) << step.append;
        if (lines.Count() > 0) {
            EXPECT_EQ(model.index(0, 0).data().toString(), lines.At(0).Text);
            EXPECT_EQ(model.index(lines.Count() - 1, 0).data().toString(), lines.At(lines.Count() - 1).Text);
        }
    }
    EXPECT_EQ(lines.Count(), 4097);
}

TEST(FrameOutput, SuccessLinesKeepTheirContrastInLightAndDarkPalettes)
{
    struct TCase {
        const char *Name;
        QColor Base;
    } cases[] = {{"light", QColor(Qt::white)}, {"light grey", QColor(0xF0, 0xF0, 0xF0)},
                 {"dark", QColor(0x2B, 0x2B, 0x2B)}, {"black", QColor(Qt::black)}};
    for (const TCase &c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Base, c.Base);
        EXPECT_GE(ContrastRatio(SuccessColour(palette), c.Base), 4.5) << c.Name;
    }
    // The light palette keeps the log's own green.
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    EXPECT_EQ(SuccessColour(light), QColor(0, 128, 0));
}

TEST(FrameOutput, SavesTheWholeLogAsUtf8AndAppendsTheSessionLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFrameOutput frame;
    const QString sessionLog = dir.filePath("data/quillon3.log");
    ASSERT_TRUE(frame.SetSessionLogFile(sessionLog));
    frame.AppendLine(QStringLiteral("Zählerstand 12 m³"), TLogColour::WindowText);
    frame.AppendLine(QStringLiteral("Command executed successfully."), TLogColour::Success);

    // The whole log, not only what is selected, one line a line in UTF-8.
    const QString path = dir.filePath("log.txt");
    QString error;
    ASSERT_TRUE(frame.SaveLog(path, &error)) << error.toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()),
              QStringLiteral("Zählerstand 12 m³\nCommand executed successfully.\n"));

    // A folder that does not exist: refused with the reason, nothing written.
    const QString missing = dir.filePath("no/such/folder/log.txt");
    EXPECT_FALSE(frame.SaveLog(missing, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("log.txt"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A second session appends after the first, each under its own heading.
    {
        TFrameOutput next;
        ASSERT_TRUE(next.SetSessionLogFile(sessionLog));
        next.AppendLine(QStringLiteral("second session"), TLogColour::WindowText);
    }
    QFile log(sessionLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("=== ")));
    EXPECT_EQ(lines[1], QStringLiteral("Zählerstand 12 m³"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("=== ")));
    EXPECT_EQ(lines[4], QStringLiteral("second session"));
}
