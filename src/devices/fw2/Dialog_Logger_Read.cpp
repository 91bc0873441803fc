/*
 * Asks the user what to read from a meter's data logger and how to set the logger up; nothing here
 * talks to the meter. Each dialog takes the current state in its constructor, and a button stores
 * the answer in an optional member just before it closes the dialog with accept. The caller reads
 * that member after exec, and it stays empty on Cancel. The setup dialog has two forms, chosen by
 * BlockMode: two groups with their own OK buttons, or one plain form with one OK.
 */
#include "devices/fw2/Dialog_Logger_Read.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox *CountField(int available, int preset, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    // The inner limit caps the field at 65535 and the outer one keeps the range valid with no
    // records: 200 available give 1 to 200, 100000 give 1 to 65535, and 0 gives 1 to 1.
    s->setRange(1, std::max(1, std::min(available, 65535)));
    // maximum() is the limit just set, so a remembered count of 500 with 200 available becomes
    // 200.
    s->setValue(std::clamp(preset, 1, s->maximum()));
    s->setAccelerated(true);
    return s;
}

}  // namespace

TDialogLoggerSel::TDialogLoggerSel(const TLoggerOffer &offer, const TLoggerSelCounts &counts, QWidget *parent)
    : QDialog(parent), m_offer(offer)
{
    setObjectName(QStringLiteral("TDialogLoggerSel"));
    setWindowTitle(tr("Read data logger values"));
    auto *layout = new QVBoxLayout(this);

    // Builds one logger's group. spin and button are references to the members to fill, and the
    // lambda captures by reference because it is called in this constructor only.
    auto group = [&](const QString &caption, int available, int preset, QSpinBox *&spin, QPushButton *&button,
                     TLoggerKind kind) {
        auto *box = new QGroupBox(caption, this);
        auto *form = new QFormLayout(box);
        form->addRow(new QLabel(tr("Number of the records available") + QStringLiteral(" : ") +
                                    QString::number(available),
                                box));
        spin = CountField(available, preset, box);
        form->addRow(tr("Number of the records to be read"), spin);
        button = new QPushButton(tr("Read"), box);
        form->addRow(button);
        connect(button, &QPushButton::clicked, this, [this, kind] { read(kind); });
        layout->addWidget(box);
        return box;
    };
    m_gbHourly = group(tr("Hourly Logger"), offer.HourlyAvailable, counts.Hourly, m_seHourly, m_buHourly,
                       TLoggerKind::Hourly);
    m_gbDaily = group(tr("Daily Logger"), offer.DailyAvailable, counts.Daily, m_seDaily, m_buDaily, TLoggerKind::Daily);
    m_seHourly->setObjectName(QStringLiteral("seHourly"));
    m_seDaily->setObjectName(QStringLiteral("seDaily"));
    // Both groups are built even for a meter with one logger, since Counts() reads both spin
    // boxes; the missing one is merely hidden.
    m_gbHourly->setVisible(offer.HourlyExists);
    m_gbDaily->setVisible(offer.DailyExists);
    // A meter with one logger: no need to say which.
    if (!offer.DailyExists)
        m_gbHourly->setTitle(QString());

    m_cbBaud = new QCheckBox(tr("Switch baud rate for faster reading (19200)"), this);
    layout->addWidget(m_cbBaud);
    for (const QString &note :
         {tr("After finishing the data logger reading the baud rate will be switched back to current value."),
          tr("Warning: This feature is available only to selected meter types."),
          tr("Warning: Activate this feature only when using USB MBus connection.")}) {
        auto *label = new QLabel(note, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TLoggerSelCounts TDialogLoggerSel::Counts() const { return {m_seHourly->value(), m_seDaily->value()}; }

void TDialogLoggerSel::read(TLoggerKind kind)
{
    const int count = kind == TLoggerKind::Daily ? m_seDaily->value() : m_seHourly->value();
    // Set before accept(), which ends exec and lets the caller look at Choice().
    m_choice = TLoggerChoice{kind, count, m_cbBaud->isChecked()};
    accept();
}

// ---------------------------------------------------------------------------

TDialogLoggerConfig::TDialogLoggerConfig(const TLoggerSettings &current, const TLoggerParams &params, QWidget *parent)
    : QDialog(parent), m_current(current), m_params(params)
{
    setObjectName(current.BlockMode ? QStringLiteral("TDialogLogger2010Config") : QStringLiteral("DialogLoggerConfig"));
    setWindowTitle(tr("Data Logger Setup"));
    auto *layout = new QVBoxLayout(this);

    // Interval and kind of values (the hourly logger's in block mode).
    auto *values = new QWidget(this);
    auto *form = new QFormLayout(values);
    form->setContentsMargins(0, 0, 0, 0);
    m_seInterval = new QSpinBox(values);
    m_seInterval->setObjectName(QStringLiteral("seInterval"));
    m_seInterval->setSuffix(QStringLiteral(" ") + tr("min"));
    // In block mode 0 is a value of its own, shown blank by the special text below; Validate
    // refuses it, so the user has to enter an interval. Memory mode starts at 1 and has no blank.
    m_seInterval->setRange(current.BlockMode ? 0 : 1, 1440);
    // Block mode fills the interval only when it lies in 3 to 1440.
    if (current.BlockMode) {
        m_seInterval->setSpecialValueText(QStringLiteral(" "));
        m_seInterval->setValue(current.IntervalMinutes >= 3 && current.IntervalMinutes <= 1440 ? current.IntervalMinutes
                                                                                               : 0);
    } else {
        // Memory mode always shows a number: 0 becomes 1 and 2000 becomes 1440.
        m_seInterval->setValue(std::clamp(current.IntervalMinutes, 1, 1440));
    }
    form->addRow(tr("Logger interval"), m_seInterval);
    auto *valuesBox = new QGroupBox(tr("Data logger values"), values);
    valuesBox->setObjectName(QStringLiteral("rgAveraging"));
    auto *valuesLayout = new QVBoxLayout(valuesBox);
    m_rbInstant = new QRadioButton(tr("Store instantineous values"), valuesBox);
    m_rbAveraged = new QRadioButton(tr("Store averaged values"), valuesBox);
    valuesLayout->addWidget(m_rbInstant);
    valuesLayout->addWidget(m_rbAveraged);
    (current.Averaged ? m_rbAveraged : m_rbInstant)->setChecked(true);
    form->addRow(valuesBox);

    if (current.BlockMode) {
        auto *hourly = new QGroupBox(tr("Hourly Logger"), this);
        auto *hourlyForm = new QFormLayout(hourly);
        hourlyForm->addRow(tr("Current Logger Package"), new QLabel(LoggerPackageText(params.HourlyFlags), hourly));
        m_cbHourlyTrack = new QCheckBox(tr("Error Tracking"), hourly);
        m_cbHourlyTrack->setChecked(params.HourlyFlags & fw2::kErrorTrackingFlag);
        hourlyForm->addRow(m_cbHourlyTrack);
        values->setParent(hourly);
        hourlyForm->addRow(values);
        m_buHourlyOk = new QPushButton(tr("OK"), hourly);
        hourlyForm->addRow(m_buHourlyOk);
        layout->addWidget(hourly);

        auto *daily = new QGroupBox(tr("Daily Logger"), this);
        auto *dailyForm = new QFormLayout(daily);
        dailyForm->addRow(tr("Current Logger Package"), new QLabel(LoggerPackageText(params.DailyFlags), daily));
        m_cbDailyTrack = new QCheckBox(tr("Error Tracking"), daily);
        m_cbDailyTrack->setChecked(params.DailyFlags & fw2::kErrorTrackingFlag);
        dailyForm->addRow(m_cbDailyTrack);
        m_buDailyOk = new QPushButton(tr("OK"), daily);
        dailyForm->addRow(m_buDailyOk);
        layout->addWidget(daily);
        // Each OK accepts its own logger's kind; the other group's tick is not part of the result.
        connect(m_buHourlyOk, &QPushButton::clicked, this, [this] { accept(fw2::kHourlyKind); });
        connect(m_buDailyOk, &QPushButton::clicked, this, [this] { accept(fw2::kDailyKind); });
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    } else {
        layout->addWidget(values);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        m_buOk = buttons->button(QDialogButtonBox::Ok);
        // Memory mode passes the hourly kind for its single form; the error tracking boxes do not
        // exist here and stay null.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(fw2::kHourlyKind); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
}

QString TDialogLoggerConfig::Validate() const
{
    const int v = m_seInterval->value();
    // The spin box already limits the upper end, so what fails here is the blank 0 of block mode.
    if (v < 1 || v > 1440)
        return tr("Invalid entry") + QStringLiteral(" (") + m_seInterval->text().trimmed() + QLatin1Char(')');
    return QString();
}

// This overload hides QDialog::accept(), hence the qualified call at the end. On a bad entry it
// shows the message, puts the cursor back and leaves the dialog open with m_result untouched.
void TDialogLoggerConfig::accept(uint8_t kind)
{
    const QString error = Validate();
    if (!error.isEmpty()) {
        QMessageBox::critical(this, windowTitle(), error);
        m_seInterval->setFocus();
        return;
    }
    // Starting from the current settings carries over the fields this dialog has no control for.
    TLoggerSettings s = m_current;
    s.Kind = kind;
    s.IntervalMinutes = m_seInterval->value();
    s.Averaged = m_rbAveraged->isChecked();
    // Block mode only: the tick boxes are null otherwise, and Flags keeps its value from
    // m_current.
    if (s.BlockMode) {
        const bool hourly = kind == fw2::kHourlyKind;
        uint8_t flags = hourly ? m_params.HourlyFlags : m_params.DailyFlags;
        const bool track = (hourly ? m_cbHourlyTrack : m_cbDailyTrack)->isChecked();
        // Changes the error tracking bit and no other. The cast is needed because | and ~ work in
        // int.
        flags = track ? uint8_t(flags | fw2::kErrorTrackingFlag) : uint8_t(flags & ~fw2::kErrorTrackingFlag);
        s.Flags = flags;
    }
    m_result = s;
    QDialog::accept();
}
