/*
 * Edits the settings of a Sorrel meter: its primary address, its clock and two storage dates given
 * as day and month. The constructor fills the spin boxes and date fields from the record; accept()
 * checks what the widgets' own ranges cannot rule out, then copies the values to m_config and
 * closes. Both checks come before the first assignment, so a refused OK leaves the record as it
 * was.
 */
#include "devices/service/Dialog_SorrelConfig.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

TDialogSorrelConfig::TDialogSorrelConfig(const TSorrelConfig &config, QWidget *parent)
    : QDialog(parent), m_config(config)
{
    setWindowTitle(tr("Sorrel - Configuration"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    seAddress = new QSpinBox(this);
    // The box goes up to 250, so a present address of 120 is shown as it is; accept() then refuses
    // it until it is lowered to what the meter takes.
    seAddress->setRange(0, 250);
    seAddress->setValue(config.Address);
    form->addRow(tr("New primary MBus address"), seAddress);

    auto *clock = new QHBoxLayout;
    edDate = new QDateEdit(config.DateTime.date(), this);
    edDate->setCalendarPopup(true);
    edTime = new QTimeEdit(config.DateTime.time(), this);
    edTime->setDisplayFormat(QStringLiteral("HH:mm"));
    auto *now = new QPushButton(tr("Use PC date and time"), this);
    clock->addWidget(edDate);
    clock->addWidget(edTime);
    clock->addWidget(now);
    form->addRow(tr("System date and time"), clock);
    connect(now, &QPushButton::clicked, this, [this] {
        const QDateTime t = QDateTime::currentDateTime();
        edDate->setDate(t.date());
        // The seconds set here do not reach the record, since accept() rebuilds the time from hour
        // and minute.
        edTime->setTime(t.time());
    });

    auto *storage = new QGroupBox(tr("New storage dates"), this);
    auto *grid = new QFormLayout(storage);
    // Builds one row and hands the new spin boxes out through the reference parameters, so the
    // same code fills the members of both dates. A date that is not valid starts as 1 January.
    auto dayMonth = [&](const QString &label, const QDate &d, QSpinBox *&day, QSpinBox *&month) {
        auto *row = new QHBoxLayout;
        day = new QSpinBox(storage);
        day->setRange(1, 31);
        day->setValue(d.isValid() ? d.day() : 1);
        month = new QSpinBox(storage);
        month->setRange(1, 12);
        month->setValue(d.isValid() ? d.month() : 1);
        row->addWidget(new QLabel(tr("Day"), storage));
        row->addWidget(day);
        row->addWidget(new QLabel(tr("Month"), storage));
        row->addWidget(month);
        grid->addRow(label, row);
    };
    dayMonth(tr("Date 1:"), config.Date1, seDay1, seMonth1);
    dayMonth(tr("Date 2:"), config.Date2, seDay2, seMonth2);
    layout->addWidget(storage);
    auto *note = new QLabel(tr("Please do not forget to switch the Sorrel meter into programming mode using the "
                               "shortcut clip. Otherwise this function will fail."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TDialogSorrelConfig::accept()
{
    // The ranges 1 to 31 and 1 to 12 still let through pairs such as 31 April, so day and month
    // are checked together.
    if (!sorrel::IsValidStorageDay(seDay1->value(), seMonth1->value()) ||
        !sorrel::IsValidStorageDay(seDay2->value(), seMonth2->value())) {
        QMessageBox::critical(this, windowTitle(),
                              tr("Please enter valid storage dates (day and month of a year that is not a leap year)."));
        return;
    }
    // Two BCD digits carry the address: the meter cannot take more than 99.
    if (seAddress->value() > sorrel::kHighestWritableAddress) {
        QMessageBox::critical(this, windowTitle(),
                              tr("The Sorrel meter takes primary addresses 0 to %1 only.").arg(sorrel::kHighestWritableAddress));
        seAddress->setFocus();
        return;
    }
    m_config.Address = seAddress->value();
    m_config.DateTime = QDateTime(edDate->date(), QTime(edTime->time().hour(), edTime->time().minute()));
    // The year is a constant that merely completes the QDate; day and month carry the entry.
    m_config.Date1 = QDate(sorrel::kStorageDateYear, seMonth1->value(), seDay1->value());
    m_config.Date2 = QDate(sorrel::kStorageDateYear, seMonth2->value(), seDay2->value());
    QDialog::accept();
}
