// The options dialog: what it shows on a first start, the baud-rate list
// rules, the scan-mode enabling, the page it opens on, and what OK and Cancel
// write.
#include "meters/Dialog_Options.h"
#include "meters_test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRegularExpression>
#include <QSet>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

namespace {

// Drives TDialogOptions against the settings store that the base fixture supplies and checks both
// directions: stored values that become widget states, and widget states that accept() turns into
// stored values. Rows flattens the baud-rate list into texts such as "2400+" for a checked row and
// "300-" for an unchecked one, so that one comparison covers order and marks. A test that needs
// other stored values sets them through TOptions before it builds the dialog, and reads results
// back through TOptions once the dialog is closed.
class OptionsDialogTest : public TempStoreTest {
protected:
    QStringList Rows(const TDialogOptions &d)
    {
        QStringList rows;
        for (const TScanBaudRateItem &item : d.BaudRateList())
            rows << QString::number(item.Baud) + (item.Checked ? QStringLiteral("+") : QStringLiteral("-"));
        return rows;
    }
};

TEST_F(OptionsDialogTest, FirstStartShowsTheDefaults)
{
    TDialogOptions d(TOptionsPage::LastUsed, *m_store);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(d.CurrentPage(), 0);
    EXPECT_TRUE(d.UpdateAddressBox()->isChecked());
    EXPECT_TRUE(d.LoadParamsBox()->isChecked());
    EXPECT_TRUE(d.ByPrimaryButton()->isChecked());
    EXPECT_EQ(d.RangeFromField()->value(), 0);
    EXPECT_EQ(d.RangeToField()->value(), 20);
    EXPECT_TRUE(d.BroadcastBox()->isChecked());
    EXPECT_EQ(d.RetryCountField()->value(), 1);
    EXPECT_EQ(Rows(d), (QStringList{"2400+", "300-"}));
    EXPECT_EQ(d.FirstReactionField()->value(), 800);
    EXPECT_EQ(d.TimeoutScaleBar()->value(), 3);
    // The limits are pinned as well as the values, because a spin box or slider silently clamps a
    // larger setValue().
    EXPECT_EQ(d.RangeToField()->maximum(), 250);
    EXPECT_EQ(d.RetryCountField()->maximum(), 5);
    EXPECT_EQ(d.TimeoutScaleBar()->maximum(), 20);
}

TEST_F(OptionsDialogTest, BaudRateListFollowsTheStoredText)
{
    // Stored rates come first, checked and in stored order; a rate the list does not offer is
    // dropped and a repeated one is listed once. The remaining rates follow unchecked: "1200,300"
    // loses 1200, shows 300 checked and puts 2400 below it.
    const struct {
        const char *stored;
        QStringList rows;
    } cases[] = {
        {"2400,300", {"2400+", "300+"}},
        {"1200,300", {"300+", "2400-"}},
        {"300", {"300+", "2400-"}},
        {"", {"300-", "2400-"}},
        {"2400,2400,300", {"2400+", "300+"}},
    };
    for (const auto &c : cases) {
        TOptions(*m_store).SetScanBaudRates(QString::fromLatin1(c.stored));
        TDialogOptions d(TOptionsPage::Scan, *m_store);
        EXPECT_EQ(Rows(d), c.rows) << c.stored;
        // The first row is selected even when it is unchecked, as with the empty text.
        EXPECT_EQ(d.SelectedBaudRateRow(), 0) << c.stored;
    }
}

TEST_F(OptionsDialogTest, MoveButtonsSwapRowsAndFollowTheSelection)
{
    TDialogOptions d(TOptionsPage::Scan, *m_store);
    d.show();
    EXPECT_FALSE(d.MoveUpButton()->isEnabled());
    EXPECT_TRUE(d.MoveDownButton()->isEnabled());

    QTest::mouseClick(d.MoveDownButton(), Qt::LeftButton);
    // The check mark travels with its row: 2400 stays checked in second place. The selection
    // follows it to the last row, so only moving up remains possible.
    EXPECT_EQ(Rows(d), (QStringList{"300-", "2400+"}));
    EXPECT_EQ(d.SelectedBaudRateRow(), 1);
    EXPECT_TRUE(d.MoveUpButton()->isEnabled());
    EXPECT_FALSE(d.MoveDownButton()->isEnabled());

    QTest::mouseClick(d.MoveUpButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(d), (QStringList{"2400+", "300-"}));
    EXPECT_EQ(d.SelectedBaudRateRow(), 0);

    // Clearing the selection leaves the list's current row in place, so the current row is reset
    // as well before both buttons are expected to be off.
    d.BaudRateListWidget()->clearSelection();
    d.BaudRateListWidget()->setCurrentRow(-1);
    EXPECT_FALSE(d.MoveUpButton()->isEnabled());
    EXPECT_FALSE(d.MoveDownButton()->isEnabled());
}

TEST_F(OptionsDialogTest, OkWritesCheckedRatesInListOrderAndThePage)
{
    TDialogOptions d(TOptionsPage::Scan, *m_store);
    d.BaudRateListWidget()->item(1)->setCheckState(Qt::Checked);  // 300, below 2400
    // MoveBaudRateUp works on the selected row. The dialog opens with row 0 selected, so the 300
    // in row 1 has to be selected first.
    d.SelectBaudRateRow(1);
    d.MoveBaudRateUp();  // 300 first
    d.RangeToField()->setValue(33);
    d.BySecondaryButton()->setChecked(true);
    d.TimeoutScaleBar()->setValue(7);
    d.accept();

    // This object is read again after the second dialog, so its getters have to reflect a later
    // accept() too.
    TOptions options(*m_store);
    EXPECT_EQ(options.ScanBaudRates(), QStringLiteral("300,2400"));
    EXPECT_EQ(options.PageControlMain(), 1);
    EXPECT_EQ(options.RangeTo(), 33);
    EXPECT_TRUE(options.WildCard());
    EXPECT_EQ(options.TimeoutScl(), 7);

    // Nothing checked stores an empty text.
    TDialogOptions again(TOptionsPage::LastUsed, *m_store);
    EXPECT_EQ(again.CurrentPage(), 1);
    for (int i = 0; i < again.BaudRateListWidget()->count(); ++i)
        again.BaudRateListWidget()->item(i)->setCheckState(Qt::Unchecked);
    again.accept();
    EXPECT_EQ(options.ScanBaudRates(), QString());
}

TEST_F(OptionsDialogTest, CancelWritesNothing)
{
    // Comparing the whole file text catches any write, also that of the page, since the dialog
    // opens on a page other than the default one.
    const QByteArray before = FileText();
    TDialogOptions d(TOptionsPage::Timeouts, *m_store);
    d.FirstReactionField()->setValue(1500);
    d.UpdateAddressBox()->setChecked(false);
    d.reject();
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(TOptions(*m_store).FirstReaction(), 800);
}

TEST_F(OptionsDialogTest, StoredPageThatDoesNotExistOpensTheFirst)
{
    // Page 2 exists and is honoured; 3 lies past the end and -5 below the start, and both fall
    // back to page 0.
    for (int stored : {2, 3, -5}) {
        TOptions(*m_store).SetPageControlMain(stored);
        TDialogOptions d(TOptionsPage::LastUsed, *m_store);
        EXPECT_EQ(d.CurrentPage(), stored == 2 ? 2 : 0) << stored;
    }
    // The store still holds -5 here, so a page asked for by name wins over the stored number.
    TDialogOptions scan(TOptionsPage::Scan, *m_store);
    EXPECT_EQ(scan.CurrentPage(), 1);
}

TEST_F(OptionsDialogTest, AddressRangeOnlyWithPrimaryScan)
{
    // A stored wild card opens the dialog on the secondary scan, so the range controls have to
    // start disabled.
    TOptions(*m_store).SetWildCard(true);
    TDialogOptions d(TOptionsPage::Scan, *m_store);
    d.show();
    QWidget *rangeControls[] = {d.RangeLabel(), d.RangeFromField(), d.RangeToField(), d.PrimaryNote()};
    for (QWidget *w : rangeControls)
        EXPECT_FALSE(w->isEnabled());
    // A radio button reacts only over its indicator and text, and the default click position is
    // the widget's centre, which may lie beyond them. Five pixels in at half height hits the
    // indicator.
    QTest::mouseClick(d.ByPrimaryButton(), Qt::LeftButton, {}, QPoint(5, d.ByPrimaryButton()->height() / 2));
    ASSERT_TRUE(d.ByPrimaryButton()->isChecked());
    for (QWidget *w : rangeControls)
        EXPECT_TRUE(w->isEnabled());
    QTest::mouseClick(d.BySecondaryButton(), Qt::LeftButton, {}, QPoint(5, d.BySecondaryButton()->height() / 2));
    for (QWidget *w : rangeControls)
        EXPECT_FALSE(w->isEnabled());
}

}  // namespace

TEST_F(OptionsDialogTest, ButtonsAndLabelsHaveTheirOwnAltKeys)
{
    TDialogOptions d(TOptionsPage::LastUsed, *m_store);
    QSet<QChar> keys;
    // The Alt key is the character after the first '&', lower-cased because Alt keys ignore case.
    // ASSERT_GE leaves only the lambda, so a text without '&' is reported and the remaining ones
    // are still checked. Both loops share the key set, so a label that clashes with a button
    // counts too.
    auto check = [&keys](const QString &text) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(at, 0) << text.toStdString();
        const QChar key = text.at(at + 1).toLower();
        EXPECT_FALSE(keys.contains(key)) << text.toStdString();
        keys.insert(key);
    };
    for (QAbstractButton *b : d.findChildren<QAbstractButton *>())
        if (!b->text().isEmpty())
            check(b->text());
    // A label's Alt key works only through its buddy, so labels without one are skipped, as are
    // those without a word character.
    for (QLabel *l : d.findChildren<QLabel *>())
        if (l->buddy() && l->text().contains(QRegularExpression(QStringLiteral("\\w"))))
            check(l->text());
}

namespace {

TEST_F(OptionsDialogTest, TooShortAReplyWindowIsWarnedOfAtEachCheckedRate)
{
    TDialogOptions d(TOptionsPage::Timeouts, *m_store);
    EXPECT_TRUE(d.ConfiguredTimingButton()->isChecked());
    EXPECT_FALSE(d.StandardTimingButton()->isChecked());
    // The dialog is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_TRUE(d.TimingWarningLabel()->isHidden()) << "the defaults are long enough";

    d.FirstReactionField()->setValue(0);
    EXPECT_FALSE(d.TimingWarningLabel()->isHidden());
    // At 2400 baud 330 bit times take 137.5 ms, which makes 187.5 ms with the 50 ms. The 216 ms
    // are longer because that time only starts after the request.
    EXPECT_EQ(d.TimingWarningLabel()->text(),
              QStringLiteral("The reply window of 84 ms at 2400 baud is shorter than the 216 ms in which EN 13757-2 "
                             "lets a meter answer (330 bit times + 50 ms after the request): meters may be missed."));

    // 300 baud checked as well: its own figure, on a line of its own.
    d.BaudRateListWidget()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.TimingWarningLabel()->text().split(QLatin1Char('\n')).size(), 2);
    EXPECT_TRUE(d.TimingWarningLabel()->text().contains(QStringLiteral("at 300 baud is shorter than the 1370 ms")));

    // Standard timing does not use the configured values.
    d.StandardTimingButton()->setChecked(true);
    EXPECT_TRUE(d.TimingWarningLabel()->isHidden());
    d.accept();  // a warning never refuses OK
    EXPECT_EQ(TOptions(*m_store).ReplyTiming(), 1);
    // The reaction time of 0 is stored although standard timing leaves it unused.
    EXPECT_EQ(TOptions(*m_store).FirstReaction(), 0);

    TDialogOptions again(TOptionsPage::Timeouts, *m_store);
    EXPECT_TRUE(again.StandardTimingButton()->isChecked());
}

}  // namespace
