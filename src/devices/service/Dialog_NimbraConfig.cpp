/*
 * Shows a Nimbra's settings in an editable form and hands back a changed copy of the record when
 * the user confirms. The constructor fills the widgets from the given record and wires them up;
 * the weekday label follows the date field through ShowWeekday(). On OK, accept() parses the text
 * fields into a local copy, adds the values of the other widgets and replaces m_config once the
 * whole form has passed. After a refused entry or a cancel, m_config still holds the record the
 * dialog was opened with.
 */
#include "devices/service/Dialog_NimbraConfig.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The weekday names the label shows, Monday first.
constexpr const char *kWeekdays[7] = {
    QT_TRANSLATE_NOOP("TDialogNimbraConfig", "Monday"),   QT_TRANSLATE_NOOP("TDialogNimbraConfig", "Tuesday"),
    QT_TRANSLATE_NOOP("TDialogNimbraConfig", "Wednesday"), QT_TRANSLATE_NOOP("TDialogNimbraConfig", "Thursday"),
    QT_TRANSLATE_NOOP("TDialogNimbraConfig", "Friday"),   QT_TRANSLATE_NOOP("TDialogNimbraConfig", "Saturday"),
    QT_TRANSLATE_NOOP("TDialogNimbraConfig", "Sunday"),
};

// Pads with zeros to eight digits, so 1234 appears as 00001234. The length limit stops longer
// input, but letters and signs can still be typed; accept() turns those away.
QLineEdit *EightDigits(int32_t value, QWidget *parent)
{
    auto *e = new QLineEdit(QStringLiteral("%1").arg(value, 8, 10, QLatin1Char('0')), parent);
    e->setMaxLength(8);
    return e;
}

}  // namespace

TDialogNimbraConfig::TDialogNimbraConfig(const TNimbraConfig &config, QWidget *parent)
    : QDialog(parent), m_config(config)
{
    setWindowTitle(tr("Nimbra - Configuration"));
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(tr("To change the items below you have to provide a valid password"), this));
    edPassword = EightDigits(config.Password, this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(edPassword);

    auto *global = new QGroupBox(tr("Global parameters"), this);
    auto *globalForm = new QFormLayout(global);
    edMeterId = EightDigits(config.MeterId, global);
    edFabricationNumber = EightDigits(config.FabricationNumber, global);
    // Disabled here and left out of the fields accept() reads, so the fabrication number goes back
    // as it came.
    edFabricationNumber->setEnabled(false);
    edCustomerLocation = EightDigits(config.CustomerLocation, global);
    globalForm->addRow(tr("Meter ID"), edMeterId);
    globalForm->addRow(tr("Fabrication number"), edFabricationNumber);
    globalForm->addRow(tr("Customer location"), edCustomerLocation);
    layout->addWidget(global);

    auto *clock = new QGroupBox(tr("Date time parameters"), this);
    auto *clockForm = new QFormLayout(clock);
    const QDateTime when = SerialToDateTime(config.DateTime);
    // A serial that gives no valid date shows today instead, and OK then stores the date shown.
    deDate = new QDateEdit(when.isValid() ? when.date() : QDate::currentDate(), clock);
    deDate->setCalendarPopup(true);
    teTime = new QTimeEdit(when.isValid() ? QTime(when.time().hour(), when.time().minute()) : QTime(0, 0), clock);
    teTime->setDisplayFormat(QStringLiteral("HH:mm"));
    laWeekday = new QLabel(clock);
    auto *usePc = new QPushButton(tr("Use PC date and time"), clock);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(deDate);
    dateRow->addWidget(teTime);
    dateRow->addWidget(laWeekday);
    dateRow->addWidget(usePc);
    clockForm->addRow(tr("System date and time"), dateRow);
    const QDate due = SerialToDate(config.NextDueDate);
    deNextDueDate = new QDateEdit(due.isValid() ? due : QDate::currentDate(), clock);
    deNextDueDate->setCalendarPopup(true);
    clockForm->addRow(tr("Next due date"), deNextDueDate);
    seBillingDay = new QSpinBox(clock);
    seBillingDay->setRange(1, 28);
    // QSpinBox clamps to its range: a stored billing day of 0 shows as 1, and OK returns 1.
    seBillingDay->setValue(config.BillingDay);
    clockForm->addRow(tr("Billing day"), seBillingDay);
    seBillingHour = new QSpinBox(clock);
    seBillingHour->setRange(0, 23);
    seBillingHour->setValue(config.BillingHour);
    clockForm->addRow(tr("Billing hour"), seBillingHour);
    layout->addWidget(clock);
    connect(deDate, &QDateEdit::dateChanged, this, &TDialogNimbraConfig::ShowWeekday);
    // The PC clock is read once, so date and time belong to the same moment even around midnight.
    // Setting a different date fires dateChanged, which refreshes the weekday label.
    connect(usePc, &QPushButton::clicked, this, [this] {
        const QDateTime now = QDateTime::currentDateTime();
        deDate->setDate(now.date());
        teTime->setTime(QTime(now.time().hour(), now.time().minute()));
    });
    // The date was set before the signal was connected, so the first weekday has to be filled in
    // by a direct call.
    ShowWeekday();

    auto *units = new QGroupBox(tr("Medium and unit parameters"), this);
    auto *unitsForm = new QFormLayout(units);
    cbMedium = new QComboBox(units);
    for (int i = 0; i < nimbra::kMediumCount; ++i)
        cbMedium->addItem(nimbra::MediumText(i));
    // Adding the first item makes it current, so a code outside the list needs an explicit -1 to
    // leave the box empty. accept() skips an empty box and keeps the code the record came with.
    cbMedium->setCurrentIndex(config.Medium >= 0 && config.Medium < nimbra::kMediumCount ? config.Medium : -1);
    cbUnit = new QComboBox(units);
    QFont fixed = cbUnit->font();
    // The unit texts are padded with spaces into two columns, which need a fixed-width font to
    // line up.
    fixed.setFamily(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::Monospace);
    cbUnit->setFont(fixed);
    for (int i = 0; i < nimbra::kUnitCount; ++i)
        cbUnit->addItem(nimbra::UnitText(i));
    cbUnit->setCurrentIndex(config.Unit >= 0 && config.Unit < nimbra::kUnitCount ? config.Unit : -1);
    cbPulseValue = new QComboBox(units);
    for (const auto &p : nimbra::kPulseValues)
        cbPulseValue->addItem(QString::fromLatin1(p.Text));
    // PulseItem() gives -1 for a pair outside the list, which leaves this box empty as well.
    cbPulseValue->setCurrentIndex(nimbra::PulseItem(config.PulseShift, config.PulseMantissa));
    edIndex = EightDigits(config.Index, units);
    unitsForm->addRow(tr("Measured Medium"), cbMedium);
    unitsForm->addRow(tr("Unit"), cbUnit);
    unitsForm->addRow(tr("Pulse value"), cbPulseValue);
    unitsForm->addRow(tr("Index (Volume)"), edIndex);
    layout->addWidget(units);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // Naming QDialog::accept still reaches the override in this class, because the slot is
    // virtual.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TDialogNimbraConfig::ShowWeekday()
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday and is 0 for an invalid date, which
    // clears the label.
    const int day = deDate->date().dayOfWeek();
    laWeekday->setText(day >= 1 && day <= 7 ? tr(kWeekdays[day - 1]) : QString());
}

void TDialogNimbraConfig::accept()
{
    // Each field must be a whole number of up to eight digits, or the dialog stays open on it.
    const struct {
        QLineEdit *Edit;
        int32_t TNimbraConfig::*Member;
    } fields[] = {
        {edPassword, &TNimbraConfig::Password},
        {edMeterId, &TNimbraConfig::MeterId},
        {edCustomerLocation, &TNimbraConfig::CustomerLocation},
        {edIndex, &TNimbraConfig::Index},
    };
    // The work is done on a copy: a bad entry further down returns without having touched
    // m_config.
    TNimbraConfig c = m_config;
    for (const auto &f : fields) {
        bool ok = false;
        const QString text = f.Edit->text().trimmed();
        // An empty field or one such as 12a fails the conversion, while -5 converts but fails the
        // range check. Blanks around a number do no harm.
        const qint64 value = text.toLongLong(&ok, 10);
        if (!ok || value < 0 || value > nimbra::kMaxEightDigits) {
            // The password's text is never shown back.
            const QString shown = f.Edit == edPassword ? QString() : QStringLiteral(" (") + text + QLatin1Char(')');
            QMessageBox::critical(this, windowTitle(), tr("Invalid entry") + shown);
            f.Edit->setFocus();
            return;
        }
        c.*f.Member = int32_t(value);
    }
    if (cbMedium->currentIndex() >= 0)
        c.Medium = cbMedium->currentIndex();
    if (cbUnit->currentIndex() >= 0)
        c.Unit = cbUnit->currentIndex();
    if (const int item = cbPulseValue->currentIndex(); item >= 0) {
        // The box was filled in the order of kPulseValues, so the item number is also the index of
        // the pair.
        c.PulseShift = nimbra::kPulseValues[std::size_t(item)].Shift;
        c.PulseMantissa = nimbra::kPulseValues[std::size_t(item)].Mantissa;
    }
    const QDateTime when(deDate->date(), QTime(teTime->time().hour(), teTime->time().minute()));
    // The clock keeps minutes: a date and time left as shown write nothing.
    c.DateTime = DateTimeToSerial(when);
    // Derived from the date shown, so a record whose weekday disagreed with its date comes back
    // with a matching one even when the date was left alone.
    c.DayOfWeek = uint16_t(when.date().dayOfWeek());
    c.NextDueDate = DateToSerial(deNextDueDate->date());
    c.BillingDay = seBillingDay->value();
    c.BillingHour = seBillingHour->value();
    m_config = c;
    QDialog::accept();
}
