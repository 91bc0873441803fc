// The command catalogue and the commands panel: which commands a type offers,
// the bus credit option, that only commands with a flow are shown, the
// idle-based enabling, and the common checks S, A, R and B.
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "operations/Frame_Commands.h"
#include "operations/un_commands.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Builds a fresh catalogue for each call, so no busy flag or earlier meter carries over.
// VisibleCommands() reflects the meter given to UpdateForMeter, which therefore has to come first.
QVector<int> Visible(uint8_t type, TBusCreditCommand busCredit, TFlowFilter filter = TFlowFilter::AllCommands)
{
    TMeter meter(type);
    TCommandCatalogue catalogue(busCredit, filter);
    catalogue.UpdateForMeter(&meter);
    return catalogue.VisibleCommands();
}

TEST(CommandCatalogue, NumbersCaptionsAndHints)
{
    EXPECT_EQ(CommandCatalogue().size(), 28u);
    EXPECT_EQ(CommandCaption(0), QStringLiteral("Readout Start"));
    EXPECT_EQ(QString::fromLatin1(FindCommand(42)->ActionName), QStringLiteral("ac42_Baudrate002400"));
    EXPECT_EQ(CommandCaption(16), QStringLiteral("Collision detection"));
    EXPECT_TRUE(CommandHint(19).isEmpty());
    EXPECT_EQ(CommandHint(41), QStringLiteral("Change baud rate to 300 Baud."));
    // The numbers have gaps: an unknown one gives null from FindCommand and an empty caption, so a
    // caller must test the pointer before using it.
    EXPECT_EQ(FindCommand(2), nullptr);
    EXPECT_EQ(FindCommand(5), nullptr);
    EXPECT_TRUE(CommandCaption(5).isEmpty());
}

TEST(CommandCatalogue, AvailabilityPerType)
{
    using V = QVector<int>;
    // The option matters only for types that list command 14: type 1 gains it between 11 and 30,
    // type 20 after 12, while types 23, 17 and 0 stay without it even when it is Shown. Lists are
    // compared with their order, which is ascending by number.
    const struct {
        uint8_t type;
        TBusCreditCommand busCredit;
        V commands;
    } cases[] = {
        {23, TBusCreditCommand::Shown, V{0, 1, 41, 42}},
        // Type 1 lists 5, which is no command; 14 only with "SetBusCredit".
        {1, TBusCreditCommand::Hidden, V{0, 1, 3, 4, 6, 7, 8, 10, 11, 30}},
        {1, TBusCreditCommand::Shown, V{0, 1, 3, 4, 6, 7, 8, 10, 11, 14, 30}},
        {20, TBusCreditCommand::Hidden, V{0, 1, 6, 12}},
        {20, TBusCreditCommand::Shown, V{0, 1, 6, 12, 14}},
        {17, TBusCreditCommand::Shown, V{0, 21}},
        {2, TBusCreditCommand::Hidden, V{0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 28, 29, 30, 33, 42}},
        {5, TBusCreditCommand::Shown, V{0, 1, 3, 4, 6, 8, 9, 10, 12, 13, 14, 15, 17, 19, 28, 30, 35, 42}},
        {0, TBusCreditCommand::Shown, V{0}},
    };
    // The cast makes the failure message print the type as a number; a uint8_t would be streamed
    // as a character.
    for (const auto &c : cases)
        EXPECT_EQ(Visible(c.type, c.busCredit), c.commands) << int(c.type);
}

TEST(CommandCatalogue, OnlyCommandsWithAFlowAreShown)
{
    using V = QVector<int>;
    // Every command the type offers: every flow is built.
    const QVector<int> notBuilt{};
    // Compares the two filters for each type from 0 to 26. With notBuilt empty, both lists must be
    // equal; a number put in it would be expected to be missing under BuiltFlowsOnly.
    for (int type = 0; type <= 26; ++type) {
        QVector<int> expected;
        for (int n : Visible(uint8_t(type), TBusCreditCommand::Shown))
            if (!notBuilt.contains(n))
                expected << n;
        EXPECT_EQ(Visible(uint8_t(type), TBusCreditCommand::Shown, TFlowFilter::BuiltFlowsOnly), expected) << type;
    }
    // A few types spelled out: the baud rates of type 23, a first-generation
    // meter with and without "SetBusCredit", the flow threshold of type 5,
    // telegram selection and password of the modules that keep them.
    const struct {
        uint8_t type;
        TBusCreditCommand busCredit;
        V commands;
    } cases[] = {
        {23, TBusCreditCommand::Shown, V{0, 1, 41, 42}},
        {1, TBusCreditCommand::Hidden, V{0, 1, 3, 4, 6, 7, 8, 10, 11, 30}},
        {1, TBusCreditCommand::Shown, V{0, 1, 3, 4, 6, 7, 8, 10, 11, 14, 30}},
        {5, TBusCreditCommand::Hidden, V{0, 1, 3, 4, 6, 8, 9, 10, 12, 13, 15, 17, 19, 28, 30, 35, 42}},
        {2, TBusCreditCommand::Hidden, V{0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 28, 29, 30, 33, 42}},
        {15, TBusCreditCommand::Shown, V{0, 1, 3, 4, 6, 8, 9, 12, 15, 17, 21}},
        {17, TBusCreditCommand::Shown, V{0, 21}},
        {24, TBusCreditCommand::Shown, V{0, 1, 3, 4, 8, 21}},
        {26, TBusCreditCommand::Shown, V{0, 21}},
    };
    // Fixed lists are needed besides the loop above, which only compares the filters with each
    // other and would miss a command lost from both.
    for (const auto &c : cases)
        EXPECT_EQ(Visible(c.type, c.busCredit, TFlowFilter::BuiltFlowsOnly), c.commands) << int(c.type);
    TCommandCatalogue catalogue;
    // Without a meter not even the readout remains, whereas a meter of type 0 still offers command
    // 0.
    catalogue.UpdateForMeter(nullptr);
    EXPECT_TRUE(catalogue.VisibleCommands().isEmpty());
}

TEST(CommandCatalogue, EnabledOnlyWhenIdle)
{
    TMeter meter(23);
    TCommandCatalogue catalogue(TBusCreditCommand::Hidden, TFlowFilter::AllCommands);
    catalogue.UpdateForMeter(&meter);
    // Three conditions must hold together: the type offers the command, the second argument is
    // false, and the catalogue's busy flag is clear. The lines below break one at a time.
    EXPECT_TRUE(catalogue.IsEnabled(41, false));
    EXPECT_FALSE(catalogue.IsEnabled(41, true));
    EXPECT_FALSE(catalogue.IsEnabled(3, false));  // not offered by the type
    catalogue.SetBusy(true);
    EXPECT_FALSE(catalogue.IsEnabled(41, false));
}

TEST(CommandChecks, SelectionAndAddressing)
{
    try {
        CheckSelection(nullptr);
        // FAIL() returns from the test instead of throwing, so the catch below cannot swallow it.
        FAIL() << "no refusal";
    } catch (const EQuillonActionException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No meter selected. Please select a meter first."));
    }
    TMeter selected(1);
    EXPECT_NO_THROW(CheckSelection(&selected));

    // The refusal needs both the type and the secondary address: type 22 is refused with it and
    // accepted without it, while types 23 and 1 pass even with it.
    const struct {
        uint8_t type;
        bool secondary;
        bool refused;
    } cases[] = {{20, true, true}, {21, true, true}, {22, true, true}, {22, false, false}, {23, true, false}, {1, true, false}};
    for (const auto &c : cases) {
        TMeter meter(c.type);
        meter.UseSecondaryAddress = c.secondary;
        if (c.refused) {
            try {
                CheckAddressing(meter);
                ADD_FAILURE() << "type " << int(c.type) << " not refused";
            } catch (const EQuillonActionException &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("This meter type does not support secondary addressing for this "
                                                      "command. Please use primary address."));
            }
        } else {
            EXPECT_NO_THROW(CheckAddressing(meter)) << int(c.type);
        }
    }
}

TEST(CommandChecks, ReadingRecommended)
{
    EXPECT_EQ(ReadingRecommendedLines().join(QString()),
              QStringLiteral("It is recommended that you read the meter before starting this command. This is necessary "
                             "to get the current value of the parameter you want to set."));
    const struct {
        double lastRead;
        TReadAdvice answer;
        int asked, read;
    } cases[] = {{0, TReadAdvice::ReadFirst, 1, 1}, {0, TReadAdvice::Ignore, 1, 0}, {46000.5, TReadAdvice::ReadFirst, 0, 0}};
    for (const auto &c : cases) {
        TMeter meter(1);
        meter.LastReadTime = c.lastRead;
        int asked = 0, read = 0;
        // The function asks through the first callback and reads through the second, so it can be
        // tested without a dialog or a bus. A LastReadTime of 0 leads to the question; 46000.5
        // skips it and the readout too, although the row's answer is ReadFirst.
        CheckReadingRecommended(meter, [&] { ++asked; return c.answer; }, [&] { ++read; });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(read, c.read);
    }
}

TEST(CommandChecks, BusyFlagIsClearedAlsoOnFailure)
{
    TCommandCatalogue catalogue;
    {
        // Sets the flag for the life of the object; its destructor clears it, which is what the
        // check after the block relies on.
        TCommandBusyScope busy(catalogue);
        EXPECT_TRUE(catalogue.IsBusy());
        EXPECT_FALSE(catalogue.IsIdle(false));
    }
    EXPECT_FALSE(catalogue.IsBusy());
    try {
        // The throw leaves the block by unwinding, which destroys busy before the handler runs, so
        // a failed command cannot leave the catalogue busy.
        TCommandBusyScope busy(catalogue);
        throw std::runtime_error("line failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(catalogue.IsBusy());
    EXPECT_TRUE(catalogue.IsIdle(false));
}

TEST(CommandsPanel, ShowsTheCommandsOfTheSelectedMeterAndFollowsIdle)
{
    TFrameCommands panel(nullptr, TBusCreditCommand::Hidden, TFlowFilter::AllCommands);
    // A QLabel counts as visible only when its window is shown, so the label count below would be
    // 0 without this; the actions' visibility does not depend on it.
    panel.show();
    const QList<QAction *> actions = panel.Actions();
    ASSERT_EQ(actions.size(), 28);
    EXPECT_EQ(actions.first(), panel.ReadAction());
    EXPECT_EQ(actions.last()->data().toInt(), 42);
    // Index and command number differ because number 2 does not exist: the third action is command
    // 3. Use data(), which holds the number, or Action(number) to find one.
    EXPECT_EQ(actions.at(2)->objectName(), QStringLiteral("ac03_MeterID"));
    EXPECT_EQ(panel.ReadAction()->text(), QStringLiteral("Readout Start"));

    TMeter meter(23);
    panel.UpdateForMeter(&meter);
    QStringList shown;
    for (QAction *a : actions)
        if (a->isVisible()) {
            shown << a->text();
            EXPECT_TRUE(a->isEnabled());
        }
    // The inner parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the macro's arguments at the commas.
    EXPECT_EQ(shown, (QStringList{"Readout Start", "Set primary MBus address", "Set Baud Rate 300", "Set Baud Rate 2400"}));
    int labels = 0;
    for (QLabel *label : panel.findChildren<QLabel *>())
        labels += label->isVisible() ? 1 : 0;
    EXPECT_EQ(labels, 4);

    panel.SetIdle(false);
    for (QAction *a : actions)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    panel.SetIdle(true);
    // Becoming idle again enables what the type offers and no more, so command 3 stays off for
    // type 23.
    EXPECT_TRUE(panel.Action(41)->isEnabled());
    EXPECT_FALSE(panel.Action(3)->isEnabled());

    panel.Catalogue().SetBusy(true);
    panel.UpdateEnabled();
    EXPECT_FALSE(panel.ReadAction()->isEnabled());
}

TEST(CommandsPanel, OffersTheCommandsWithAFlowAndReportsTriggers)
{
    TFrameCommands panel;
    TMeter meter(2);
    panel.UpdateForMeter(&meter);
    QVector<int> visible;
    for (QAction *a : panel.Actions())
        if (a->isVisible())
            visible << a->data().toInt();
    EXPECT_EQ(visible, (QVector<int>{0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 28, 29, 30, 33, 42}));

    QSignalSpy spy(&panel, &TFrameCommands::CommandTriggered);
    panel.ReadAction()->trigger();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);

    // The caption of a row runs the command too, but only while it is enabled.
    QLabel *caption = nullptr;
    for (QLabel *label : panel.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Readout Start"))
            caption = label;
    ASSERT_NE(caption, nullptr);
    QTest::mouseClick(caption, Qt::LeftButton);
    // The spy adds up: the first entry came from trigger(), the second from this click, and the
    // click after SetIdle(false) must leave it at 2.
    EXPECT_EQ(spy.count(), 2);
    panel.SetIdle(false);
    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 2);

    panel.UpdateForMeter(nullptr);
    EXPECT_FALSE(panel.ReadAction()->isVisible());
    EXPECT_FALSE(panel.ReadAction()->isEnabled());
}

TEST(CommandsPanel, ReadingRecommendedWarningOffersReadoutAndIgnore)
{
    for (const QString &button : {QStringLiteral("Readout Start"), QStringLiteral("Ignore")}) {
        QString memo, title;
        // Queued before the call below, which does not return until the dialog closes; the timer
        // fires inside the dialog's own event loop and presses the button there.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Title and text are copied out before the click, as the dialog is out of reach once
            // AskReadingRecommended returns.
            title = dialog->windowTitle();
            memo = dialog->findChild<QPlainTextEdit *>()->toPlainText();
            for (QPushButton *b : dialog->findChild<QDialogButtonBox *>()->findChildren<QPushButton *>())
                if (b->text() == button)
                    b->click();
        });
        const TReadAdvice advice = TFrameCommands::AskReadingRecommended(nullptr);
        EXPECT_EQ(advice, button == QStringLiteral("Ignore") ? TReadAdvice::Ignore : TReadAdvice::ReadFirst);
        EXPECT_EQ(title, QStringLiteral("Warning"));
        EXPECT_EQ(memo.split(QLatin1Char('\n')), ReadingRecommendedLines());
    }
}

}  // namespace
