#pragma once

// The "Change journal" window: the changes the tool wrote to meters, filtered
// by meter, date and outcome, and exported through the grid export. The
// journal is read off the window's thread (a team's server may take seconds
// to answer), so the window never waits for it.

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TJournal;
class TJournalModel;
class TRegCurrentUser;

class TFormJournal : public QDialog {
    Q_OBJECT
public:
    TFormJournal(std::shared_ptr<TJournal> journal, TRegCurrentUser *store, QWidget *parent = nullptr);
    ~TFormJournal() override;

    // Reads the journal again with the filters set.
    void Refresh();

    // The parts, for tests.
    QLineEdit *MeterFilter() const { return m_meter; }
    QCheckBox *SinceBox() const { return m_sinceBox; }
    QDateEdit *SinceDate() const { return m_since; }
    QComboBox *OutcomeFilter() const { return m_outcome; }
    QTableView *Table() const { return m_table; }
    TJournalModel *Model() const { return m_model; }
    QLabel *Status() const { return m_status; }

signals:
    // A refresh ended (the table holds its entries).
    void Refreshed();

private:
    void OnExport();

    std::shared_ptr<TJournal> m_journal;
    TRegCurrentUser *m_store;
    QLineEdit *m_meter = nullptr;
    QCheckBox *m_sinceBox = nullptr;
    QDateEdit *m_since = nullptr;
    QComboBox *m_outcome = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_export = nullptr;
    QTableView *m_table = nullptr;
    TJournalModel *m_model = nullptr;
    QLabel *m_status = nullptr;
    int m_generation = 0;  // the newest refresh; older answers are dropped
};
