/*
 * Runs the device configuration of two meter types, picked by MeterType: a record is edited in a
 * dialog, checked for values that cannot be sent, written, and compared with a fresh read of the
 * meter. The Tavik-C0 path reads the module before the dialog opens; the Sorrel path presets its
 * record from what the meter object already holds and checks the identity after the dialog.
 * Read-backs go into a copy of the TMeter, and the caller's object takes over the results.
 * Cancelled and unconfirmed runs come back as an outcome, while refusals and differing values are
 * thrown as EQuillonActionException.
 */
#include "devices/service/un_service_command.h"

#include "mbus/un_mbus_display_utils.h"
#include "meters/Unit_BrennUtils.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// Gives the free functions below a tr() whose translation context is this struct's name. Renaming
// it would cut the texts off from translations stored under that context.
struct un_service_command {
    Q_DECLARE_TR_FUNCTIONS(un_service_command)
};

// The register may count on between the write and the read-back (a module
// with flow): this much more than written still shows the write.
constexpr qint64 kLitresMargin = 100;
// Kept apart from the litre margin because a register shown in whole cubic metres can step by one
// for very little flow.
constexpr qint64 kCubicMetresMargin = 1;
// A Sorrel clock read back this many minutes after the time written (the
// break between its packets included) still shows the write.
constexpr int kClockMarginMinutes = 5;

// Being noreturn, it can close the default branch of a switch in a function that returns a value.
[[noreturn]] void NotSupported()
{
    throw EQuillonActionException(un_service_command::tr("Command is not supported for this meter type."));
}

// Used for the Unconfirmed result, where the writes went through but the read-back was incomplete
// or lacked some values.
QString AcknowledgedText()
{
    return un_service_command::tr("Command executed successfully. Meter has acknowledged all requests. Anyway to "
                                  "ensure that required changes were made please read the meter again.");
}

// The log gets the longer text that mentions the read-back; the user's message stays at the short
// one.
void ReportDone(TFormCommunication &form)
{
    const QString text = un_service_command::tr("Command executed successfully.");
    form.Communicator().Log(text + QLatin1Char(' ') + un_service_command::tr("The meter read again shows the values written."),
                            TLogColour::Success);
    form.Interaction().ShowInformation(text);
}

// The read-back that does not show what was written: each field, then the failure.
[[noreturn]] void FailDifferences(TFormCommunication &form, const QStringList &differences)
{
    // The log gets one line per field, while the exception carries them all in brackets, joined by
    // "; ", so the message is complete without the log.
    for (const QString &d : differences)
        form.Communicator().Log(d);
    const QString text = un_service_command::tr("Error during configuration.") + QLatin1Char(' ') +
                         un_service_command::tr("The meter read again does not show the values written.");
    form.Communicator().Log(text);
    throw EQuillonActionException(text + QStringLiteral(" (") + differences.join(QStringLiteral("; ")) + QLatin1Char(')'));
}

}  // namespace

namespace service {
// Has to name the same types as the switch in RunServiceConfiguration; a type listed only here
// would be offered and then refused.
bool HasServiceConfiguration(int type) { return type == tavikc0::kMeterType || type == sorrel::kMeterType; }
}  // namespace service

// Compares what the meter displays, not raw records: the ID as text, the unit as text, and the
// register within a range. Each mismatch adds one line, so one call can report several.
QStringList TavikC0Differences(const TConfigTavikC0 &written, const TMeter &readBack)
{
    QStringList out;
    // Eight upper-case hex digits with leading zeros, because the comparison is textual: an Id of
    // 0xA1B2C3 becomes "00A1B2C3".
    const QString id = QStringLiteral("%1").arg(readBack.SecondaryAddress.Id, 8, 16, QLatin1Char('0')).toUpper();
    if (id != written.MeterIdText)
        out << un_service_command::tr("Meter ID: %1 written, %2 read").arg(written.MeterIdText, id);
    if (readBack.Readout.isEmpty()) {
        out << un_service_command::tr("Consumption: the meter shows no register");
        // Without a register there is neither a unit nor a value to compare, and first() needs a
        // non-empty list.
        return out;
    }
    // Only the first register of the readout is judged.
    const TCounterResult &r = readBack.Readout.first();
    const bool litres = written.Resolution == tavikc0::kResolutionLitres;
    const QString unit = litres ? QStringLiteral("l") : QStringLiteral("m3");
    if (r.UnitText != unit)
        out << un_service_command::tr("Resolution: %1 written, %2 read").arg(unit, r.UnitText);
    // ConsumptionText is taken as litres whichever resolution was chosen; only the bounds below
    // are converted to the displayed unit.
    const qint64 writtenLitres = written.ConsumptionText.toLongLong();
    const qint64 low = litres ? writtenLitres : writtenLitres / 1000;
    // In cubic metres the lower bound rounds down and the upper one rounds up before the margin is
    // added. 12345 l gives 12 to 14 m3, and exactly 12000 l gives 12 to 13 m3. In litres 12345
    // allows 12345 to 12445.
    const qint64 high = litres ? writtenLitres + kLitresMargin : (writtenLitres + 999) / 1000 + kCubicMetresMargin;
    const auto index = qint64(r.RawValue);
    if (std::isnan(r.RawValue) || index < low || index > high)
        out << un_service_command::tr("Consumption: %1 %2 written, %3 %2 read").arg(low).arg(unit, r.ValueText);
    return out;
}

// Sorts each setting into one of two lists: the return value for what the readout contradicts,
// `unconfirmed` for what it cannot show. The caller treats the first as a failure and the second
// as a warning, so a missing value must not land among the differences.
QStringList SorrelDifferences(const TSorrelConfig &written, const TMeter &readBack, QStringList &unconfirmed)
{
    QStringList out;
    if (readBack.LastAddress != written.Address)
        out << un_service_command::tr("Address: %1 written, %2 read").arg(written.Address).arg(readBack.LastAddress);
    // Time points are picked by position, counted from 1: the first gives the date, the second the
    // time of day, and the third and fourth the storage dates.
    const QDateTime date = sorrel::TimePointValue(readBack.Readout, 1);
    const QDateTime time = sorrel::TimePointValue(readBack.Readout, 2);
    if (date.isValid() && time.isValid()) {
        // The readout's dates carry no year of their own (the reader puts in
        // the current one): day, month and time of day are compared.
        QDate shownDate(written.DateTime.date().year(), date.date().month(), date.date().day());
        // 29 February does not exist in every year. If the written year has none, the date is
        // taken as the reader supplied it, since an invalid date would make the subtraction below
        // meaningless.
        if (!shownDate.isValid())
            shownDate = date.date();
        const QDateTime clock(shownDate, QTime(time.time().hour(), time.time().minute()));
        const int thisYear = QDate::currentDate().year();
        if (written.DateTime.date().year() != thisYear && written.DateTime.date().year() != thisYear - 1)
            unconfirmed << un_service_command::tr("the year");
        // Whole minutes, cut towards zero. With 10:00 written, 09:59 to 10:05 passes, while 09:58
        // and 10:06 are reported as differences.
        const qint64 minutes = written.DateTime.secsTo(clock) / 60;
        if (minutes < -1 || minutes > kClockMarginMinutes)
            out << un_service_command::tr("Date and time: %1 written, %2 read")
                       .arg(QLocale().toString(written.DateTime, QLocale::ShortFormat),
                            QLocale().toString(clock, QLocale::ShortFormat));
    } else {
        unconfirmed << un_service_command::tr("date and time");
    }
    // n is the position in the readout and n - 2 the number the user sees, so positions 3 and 4
    // become storage dates 1 and 2. It has to advance for both dates, whatever the comparison
    // gave.
    int n = 3;
    for (const QDate &d : {written.Date1, written.Date2}) {
        const QDateTime shown = sorrel::TimePointValue(readBack.Readout, n);
        if (!shown.isValid())
            unconfirmed << un_service_command::tr("storage date %1").arg(n - 2);
        else if (shown.date().day() != d.day() || shown.date().month() != d.month())
            out << un_service_command::tr("Storage date %1: %2 written, %3 read")
                       .arg(n - 2)
                       .arg(d.toString(QStringLiteral("dd.MM")), shown.date().toString(QStringLiteral("dd.MM")));
        ++n;
    }
    return out;
}

// Reads into a copy first, so the caller's meter receives the readout only once the identity check
// has returned. The record is then built from the fresh values.
TConfigTavikC0 ReadTavikC0Config(TFormCommunication &form, TMeter &meter)
{
    if (meter.MeterType != tavikc0::kMeterType)
        NotSupported();
    TTavikC0Protocol protocol(form);
    // The module answers with its identification: it must be the one chosen.
    TMeter probe = LineCopy(meter);
    protocol.ReadTavikC0(probe);
    CheckAndBindIdentity(meter, probe);
    meter.Readout = probe.Readout;
    meter.LastReadTime = probe.LastReadTime;
    return tavikc0::PresetConfig(meter);
}

TServiceOutcome ConfigureTavikC0Command(TFormCommunication &form, TMeter &meter, TServiceDialogs &dialogs)
{
    TServiceOutcome outcome;
    TConfigTavikC0 config = ReadTavikC0Config(form, meter);
    // Taken before the dialog, which edits config in place; afterwards the original values would
    // be gone.
    outcome.Read = tavikc0::ConfigToJson(config);
    if (!dialogs.EditTavikC0Config(meter, config))
        return outcome;
    // Checked after the edit and before the first write, so a refused value leaves the module
    // untouched.
    const QString refusal = tavikc0::ConfigRefusal(config);
    if (!refusal.isEmpty())
        throw EQuillonActionException(refusal);
    TTavikC0Protocol protocol(form);
    protocol.ConfigureTavikC0(meter, config);
    form.CheckCancel();
    // The acknowledge echoes the ID only: a read decides about the register.
    TMeter readBack = LineCopy(meter);
    protocol.ReadTavikC0(readBack);
    const QStringList differences = TavikC0Differences(config, readBack);
    // Built from the read-back and not from config, so it holds what the module now reports.
    outcome.Written = tavikc0::ConfigToJson(tavikc0::PresetConfig(readBack));
    // The meter is now the one read back (its ID may have changed).
    meter.SecondaryAddress = readBack.SecondaryAddress;
    meter.FixedStructure = readBack.FixedStructure;
    meter.Readout = readBack.Readout;
    meter.LastReadTime = readBack.LastReadTime;
    // The meter object is updated before this throws, so after a failure it still describes the
    // module as it last answered.
    if (!differences.isEmpty())
        FailDifferences(form, differences);
    outcome.Result = TServiceResult::Done;
    ReportDone(form);
    return outcome;
}

// Unlike the Tavik-C0 command it does not read the meter before the dialog. The clock is preset
// from the computer's time, the other settings from the meter object.
TServiceOutcome ConfigureSorrelCommand(TFormCommunication &form, TMeter &meter, TServiceDialogs &dialogs)
{
    if (meter.MeterType != sorrel::kMeterType)
        NotSupported();
    TServiceOutcome outcome;
    TSorrelConfig config = sorrel::PresetConfig(meter, QDateTime::currentDateTime());
    // Drops the seconds, because SorrelDifferences rebuilds the meter's clock from hour and minute
    // alone.
    config.DateTime.setTime(QTime(config.DateTime.time().hour(), config.DateTime.time().minute()));
    outcome.Read = sorrel::ConfigToJson(config);
    if (!dialogs.EditSorrelConfig(meter, config))
        return outcome;
    const QString refusal = sorrel::ConfigRefusal(config);
    if (!refusal.isEmpty())
        throw EQuillonActionException(refusal);
    // Nothing is written unless the meter that answers is the one chosen.
    form.VerifyChosenMeter(meter);
    TSorrelProtocol protocol(form);
    // False means the user stopped between registers. The result stays Cancelled and Written stays
    // empty, although some registers may have changed.
    if (!protocol.ConfigureSorrel(meter, config)) {
        form.Communicator().Log(un_service_command::tr("Communication terminated by the user.") + QLatin1Char(' ') +
                                un_service_command::tr("The registers written so far stay written."));
        return outcome;
    }
    outcome.Written = sorrel::ConfigToJson(config);
    // Must come before LineCopy below, so that the read-back starts from the new address.
    meter.Address = uint8_t(config.Address);
    meter.LastAddress = uint8_t(config.Address);
    const QString shortDate = QLocale().dateFormat(QLocale::ShortFormat);
    // Filled before the read-back, so an Unconfirmed outcome carries these values too. The
    // occurrence numbers match the time point positions in SorrelDifferences; position 2, the time
    // of day, gets no row.
    outcome.Reports = {{QStringLiteral("Address"), 1, QString::number(config.Address)},
                       {QStringLiteral("Time Point (date-time)"), 1, QLocale().toString(config.DateTime.date(), shortDate)},
                       {QStringLiteral("Time Point (date-time)"), 3, QLocale().toString(config.Date1, shortDate)},
                       {QStringLiteral("Time Point (date-time)"), 4, QLocale().toString(config.Date2, shortDate)}};

    // The read-back at the new address decides.
    form.Communicator().Log(un_service_command::tr("Reading the meter again to confirm the changes..."));
    TMeter readBack = LineCopy(meter);
    bool complete = false;
    try {
        complete = protocol.ReadSorrel(readBack);
    } catch (const EQuillonException &e) {
        throw EQuillonActionException(un_service_command::tr("Error during configuration.") + QLatin1Char(' ') +
                                      un_service_command::tr("The meter does not answer at its new address %1: %2")
                                          .arg(config.Address)
                                          .arg(e.Message()));
    }
    QStringList unconfirmed;
    // Compared even when the read was incomplete: a contradiction in the part that arrived is
    // still a failure.
    const QStringList differences = SorrelDifferences(config, readBack, unconfirmed);
    if (!differences.isEmpty())
        FailDifferences(form, differences);
    // A partial readout must not replace the values the meter object already holds.
    if (complete) {
        meter.SecondaryAddress = readBack.SecondaryAddress;
        meter.Readout = readBack.Readout;
        meter.LastReadTime = readBack.LastReadTime;
    }
    // Either cause is enough for Unconfirmed; the fields are named only when the comparison found
    // some missing.
    if (!complete || !unconfirmed.isEmpty()) {
        outcome.Result = TServiceResult::Unconfirmed;
        QString text = AcknowledgedText();
        if (!unconfirmed.isEmpty())
            text += QLatin1Char(' ') + un_service_command::tr("The readout does not show: %1.").arg(unconfirmed.join(QStringLiteral(", ")));
        form.Communicator().Log(text);
        form.Interaction().ShowWarning(text);
        return outcome;
    }
    outcome.Result = TServiceResult::Done;
    ReportDone(form);
    return outcome;
}

TServiceOutcome RunServiceConfiguration(TFormCommunication &form, TMeter &meter, TServiceDialogs &dialogs)
{
    switch (meter.MeterType) {
    case tavikc0::kMeterType:
        return ConfigureTavikC0Command(form, meter, dialogs);
    case sorrel::kMeterType:
        return ConfigureSorrelCommand(form, meter, dialogs);
    default:
        // NotSupported throws and does not return, so no return statement is needed after the
        // switch.
        NotSupported();
    }
}
