/*
 * Queries the change journal on a pool thread and shows the entries in a table. The constructor
 * connects the filters to Refresh and calls it once; Refresh copies the filter values, runs the
 * query on the global thread pool and posts the result back to the GUI thread, the only one that
 * touches the widgets. m_generation ties an answer to its request, so an overtaken answer is
 * dropped without a signal. An answer that is taken, even a failed one, ends with Refreshed.
 */
#include "ui/Form_Journal.h"

#include "journal/un_journal.h"
#include "journal/un_journal_model.h"
#include "ui/Dialog_cxGrid_WysiwygExport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// What one query brings back. The pool thread fills it completely before posting it and does not
// touch it afterwards, so it needs no lock. An empty Error means success.
struct TQueryResult {
    std::vector<TJournalEntry> Entries;
    QString Error;
    TJournalServerState State = TJournalServerState::NotSet;
    QString ServerError;
    int Pending = 0;
};

}  // namespace

TFormJournal::TFormJournal(std::shared_ptr<TJournal> journal, TRegCurrentUser *store, QWidget *parent)
    : QDialog(parent), m_journal(std::move(journal)), m_store(store)
{
    setObjectName(QStringLiteral("FormJournal"));
    setWindowTitle(tr("Change journal"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    m_meter = new QLineEdit;
    m_meter->setObjectName(QStringLiteral("edMeter"));
    m_meter->setPlaceholderText(tr("ID, secondary or primary address"));
    m_meter->setClearButtonEnabled(true);
    m_sinceBox = new QCheckBox(tr("&From"));
    m_since = new QDateEdit(QDate::currentDate().addMonths(-1));
    m_since->setCalendarPopup(true);
    // Follows the check box, which starts unticked: the date a month back is only a suggestion,
    // and the first query has no date limit.
    m_since->setEnabled(false);
    m_outcome = new QComboBox;
    m_outcome->setObjectName(QStringLiteral("cbOutcome"));
    // Has no item data, so Refresh reads an empty key and leaves the outcome filter unset.
    m_outcome->addItem(tr("All outcomes"));
    for (TJournalOutcome o : {TJournalOutcome::Confirmed, TJournalOutcome::Acknowledged, TJournalOutcome::Refused,
                              TJournalOutcome::Failed, TJournalOutcome::Cancelled})
        m_outcome->addItem(JournalOutcomeText(o), JournalOutcomeKey(o));
    m_refresh = new QPushButton(tr("&Refresh"));
    m_export = new QPushButton(tr("&Export..."));

    auto *meterLabel = new QLabel(tr("&Meter:"));
    meterLabel->setBuddy(m_meter);
    auto *outcomeLabel = new QLabel(tr("O&utcome:"));
    outcomeLabel->setBuddy(m_outcome);
    auto *filters = new QHBoxLayout;
    filters->addWidget(meterLabel);
    filters->addWidget(m_meter, 2);
    filters->addWidget(m_sinceBox);
    filters->addWidget(m_since);
    filters->addWidget(outcomeLabel);
    filters->addWidget(m_outcome, 1);
    filters->addWidget(m_refresh);

    m_model = new TJournalModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("gridJournal"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_status->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->addButton(m_export, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(1000, 520);

    // Connected after the outcome list is filled: adding its first item changes the current index
    // and would otherwise start a query before the table and status label exist.
    connect(m_sinceBox, &QCheckBox::toggled, m_since, &QWidget::setEnabled);
    connect(m_refresh, &QPushButton::clicked, this, &TFormJournal::Refresh);
    connect(m_meter, &QLineEdit::returnPressed, this, &TFormJournal::Refresh);
    connect(m_outcome, &QComboBox::currentIndexChanged, this, &TFormJournal::Refresh);
    connect(m_sinceBox, &QCheckBox::toggled, this, &TFormJournal::Refresh);
    connect(m_since, &QDateEdit::dateChanged, this, &TFormJournal::Refresh);
    connect(m_export, &QPushButton::clicked, this, &TFormJournal::OnExport);
    Refresh();
}

TFormJournal::~TFormJournal() = default;

void TFormJournal::Refresh()
{
    TJournalFilter filter;
    filter.Meter = m_meter->text().trimmed();
    // The day begins at local midnight: 15 March at UTC+1 becomes 14 March 23:00 UTC.
    if (m_sinceBox->isChecked())
        filter.Since = QDateTime(m_since->date(), QTime(0, 0)).toUTC();
    if (const QString key = m_outcome->currentData().toString(); !key.isEmpty())
        filter.Outcome = JournalOutcomeFromKey(key);
    // If refresh 5 starts while 4 still runs, the answer of 4 no longer equals m_generation and is
    // dropped, whichever comes first.
    const int generation = ++m_generation;
    m_status->setText(tr("Reading the journal..."));
    // The window may be deleted during the query: self then turns null, while the copied shared
    // pointer keeps the journal alive for the pool thread.
    QPointer<TFormJournal> self(this);
    std::shared_ptr<TJournal> journal = m_journal;
    QThreadPool::globalInstance()->start([self, journal, filter, generation] {
        auto result = std::make_shared<TQueryResult>();
        try {
            result->Entries = journal->Query(filter);
            result->Pending = journal->PendingCount();
        } catch (const EJournalException &e) {
            result->Error = e.Message();
        }
        result->State = journal->ServerState();
        result->ServerError = journal->ServerError();
        // Posted to the application object, which does not depend on the window. Since the check
        // of self and its use both run on the GUI thread, the window cannot be deleted between
        // them.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, generation] {
                if (!self || generation != self->m_generation)
                    return;
                // After an error the table keeps the entries of the last good answer; only the
                // status line changes.
                if (!result->Error.isEmpty()) {
                    self->m_status->setText(result->Error);
                    emit self->Refreshed();
                    return;
                }
                self->m_model->SetEntries(std::move(result->Entries));
                self->m_table->resizeColumnsToContents();
                // With 3 entries, an unreachable server and 2 pending, the line reads "3
                // change(s)." followed by the server notice with "2 wait to be sent".
                QString text = tr("%n change(s).", nullptr, self->m_model->rowCount());
                if (result->State == TJournalServerState::OutOfReach)
                    text += QLatin1Char(' ')
                            + tr("The journal server cannot be reached: this computer's own entries are shown, "
                                 "%n wait to be sent.",
                                 nullptr, result->Pending);
                self->m_status->setText(text);
                emit self->Refreshed();
            },
            Qt::QueuedConnection);
    });
}

// Exports the grid as it stands, without a new query: text typed into the meter filter but not yet
// applied has no effect.
void TFormJournal::OnExport()
{
    ExportGrid(*m_table, m_store, QStringLiteral("Journal"), windowTitle(), std::nullopt, this);
}
