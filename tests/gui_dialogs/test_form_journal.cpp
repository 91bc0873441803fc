// The "Change journal" window over a journal file: it shows the entries and
// narrows them by meter, date and outcome.

#include "journal/un_journal.h"
#include "journal/un_journal_model.h"
#include "ui/Form_Journal.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Builds an entry where the meter, outcome and time vary and the rest stays fixed, so a filter can
// tell entries apart by those three alone. The addresses 4 and 9 are what the address column later
// shows as "4 → 9".
TJournalEntry Entry(const QString &secondary, TJournalOutcome outcome, const QDateTime &time)
{
    TJournalEntry e;
    e.TimeUtc = time;
    e.Operator = QStringLiteral("anna");
    e.Host = QStringLiteral("laptop");
    e.SecondaryAddress = secondary;
    e.MeterType = 3;
    e.AddressBefore = 4;
    e.AddressAfter = 9;
    e.Command = 1;
    e.Caption = QStringLiteral("Set primary MBus address");
    e.OldValue = QStringLiteral("4");
    e.NewValue = QStringLiteral("9");
    e.Outcome = outcome;
    return e;
}

bool WaitRefreshed(TFormJournal &form)
{
    // The spy starts after the caller's change, so this works only while the form emits Refreshed
    // later, from the event loop. A signal emitted during the change itself would be missed, and
    // the wait would return false after 10 seconds.
    QSignalSpy spy(&form, &TFormJournal::Refreshed);
    return spy.wait(10000);
}

}  // namespace

TEST(FormJournal, ShowsTheEntriesAndNarrowsThemByMeterDateAndOutcome)
{
    QTemporaryDir dir;
    auto journal = std::make_shared<TJournal>(dir.filePath(QStringLiteral("j.sqlite")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    journal->Append(Entry(QStringLiteral("11111111-QXA-60-04"), TJournalOutcome::Confirmed, now.addDays(-40)));
    journal->Append(Entry(QStringLiteral("22222222-QXA-60-04"), TJournalOutcome::Failed, now.addDays(-1)));
    journal->Append(Entry(QStringLiteral("11111111-QXA-60-04"), TJournalOutcome::Cancelled, now));

    TFormJournal form(journal, nullptr);
    ASSERT_TRUE(WaitRefreshed(form));
    // Row 0 is the entry appended first, the confirmed one from 40 days ago.
    EXPECT_EQ(form.Model()->rowCount(), 3);
    EXPECT_EQ(form.Model()->index(0, TJournalModel::ColAddress).data().toString(), QStringLiteral("4 → 9"));
    EXPECT_EQ(form.Model()->index(0, TJournalModel::ColOutcome).data().toString(),
              JournalOutcomeText(TJournalOutcome::Confirmed));

    form.MeterFilter()->setText(QStringLiteral("11111111"));
    form.Refresh();
    ASSERT_TRUE(WaitRefreshed(form));
    EXPECT_EQ(form.Model()->rowCount(), 2);

    // Meter 11111111 has entries from 40 days ago and from now; a start two days back leaves the
    // second. The journal time is UTC, so it is converted before the local calendar date is taken.
    form.SinceDate()->setDate(now.addDays(-2).toLocalTime().date());
    form.SinceBox()->setChecked(true);
    ASSERT_TRUE(WaitRefreshed(form));
    EXPECT_EQ(form.Model()->rowCount(), 1);

    form.MeterFilter()->clear();
    form.SinceBox()->setChecked(false);
    ASSERT_TRUE(WaitRefreshed(form));
    // The outcome is looked up by its stored key, not by the displayed text, which leaves the one
    // entry of meter 22222222.
    form.OutcomeFilter()->setCurrentIndex(form.OutcomeFilter()->findData(QStringLiteral("failed")));
    ASSERT_TRUE(WaitRefreshed(form));
    ASSERT_EQ(form.Model()->rowCount(), 1);
    EXPECT_TRUE(form.Model()->index(0, TJournalModel::ColMeter).data().toString().startsWith(QStringLiteral("2222")));
    EXPECT_TRUE(form.Status()->text().contains(QLatin1Char('1')));
}
