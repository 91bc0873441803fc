// The meter's current value for a command, picked out of its last readout.

#include "meters/Unit_Meter.h"

#include "mbus/un_mbus_display_utils.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// Record names as the decoder names them, in the current language.
QString TimePointName()
{
    return QCoreApplication::translate("un_mbus_vife", "Time Point (date-time)");
}

// The width is a minimum: a shorter number is padded with zeros and a longer one is never cut.
// Hex(0x1A, 4) gives "001A" and Hex(0x1A, 0) gives "1A".
QString Hex(uint32_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

// A record's value (and " " + unit) as the dialogs show it; empty for none.
QString RecordText(const TCounterResult *record)
{
    if (!record)
        return QString();
    const TRecordValue v = RecordValueText(*record);
    return v.Unit.isEmpty() ? v.Value : v.Value + QLatin1Char(' ') + v.Unit;
}

}  // namespace

const TCounterResult *TMeter::CommandValueRecord(int command) const
{
    // An unsupported command gives null even when the readout happens to hold a record of that
    // name.
    if (!SupportsCommand(command))
        return nullptr;
    const uint8_t type = MeterType;
    switch (command) {
    case 4:
        return FindRecord(Readout, QCoreApplication::translate("un_mbus_vife", "Customer location"), 1);
    case 6:
        // The same record name serves commands 6 and 12, so the number passed to FindRecord tells
        // them apart. It depends on the type: for type 21 it is 1 and 2, for type 20 it is 4 and
        // 3.
        if (IsFirstGenerationType(type) || IsSecondGenerationType(type) || type == 21 || IsPasswordModuleType(type))
            return FindRecord(Readout, TimePointName(), 1);
        return type == 20 ? FindRecord(Readout, TimePointName(), 4) : nullptr;
    case 7:
        return FindRecord(Readout, QCoreApplication::translate("un_mbus_vife", "Averaging Duration"), 1);
    case 12:
        if (type == 21)
            return FindRecord(Readout, TimePointName(), 2);
        return type == 20 ? FindRecord(Readout, TimePointName(), 3) : nullptr;
    default:
        return nullptr;
    }
}

TCommandValue TMeter::CommandValueText(int command) const
{
    // Command 1 skips the support check, so the address is given for every type.
    if (command != 1 && !SupportsCommand(command))
        return {};
    TCommandValue result;
    // The time is set before the value is looked up, so a result with empty text still carries
    // one. Command 14 has no case below and returns only its time.
    result.ValidAt = command == 14 ? BusCreditTime : LastReadTime;
    const uint8_t type = MeterType;
    switch (command) {
    case 1:
        result.Text = QString::number(Address);
        break;
    case 2:
        if (HasBeenRead())
            result.Text = Hex(SecondaryAddress.Id, 8) + QLatin1Char('-') + Hex(SecondaryAddress.Manufacturer, 4) +
                          QLatin1Char('-') + Hex(SecondaryAddress.Version, 2) + QLatin1Char('-') +
                          Hex(SecondaryAddress.Medium, 2);
        break;
    case 3:
        // Width 0 drops leading zeros here, unlike command 2: an Id of 0x00123456 shows as
        // "123456", not "00123456".
        if (HasBeenRead())
            result.Text = Hex(SecondaryAddress.Id, 0);
        break;
    case 4:
    case 6:
    case 12:
        result.Text = RecordText(CommandValueRecord(command));
        break;
    case 5:
        // The date is taken from the time point as a serial number. A missing record, one with an
        // error text or one that is no number leaves the text empty.
        if (IsFirstGenerationType(type)) {
            double serial = 0;
            const TCounterResult *record = FindRecord(Readout, TimePointName(), 1);
            if (record && record->ErrorText.isEmpty() && TextToFloat(record->ValueText, serial))
                result.Text = QLocale().toString(SerialToDate(serial), QLocale::ShortFormat);
        }
        break;
    case 7:
        // The test below accepts "0" alone or followed by a blank, so "0 min" becomes "1440 min"
        // while "0.5 min" stays as it is.
        result.Text = RecordText(CommandValueRecord(command));
        // These meters report a whole day as 0.
        if (IsSecondGenerationType(type) &&
            (result.Text == QLatin1String("0") || result.Text.startsWith(QLatin1String("0 "))))
            result.Text.replace(0, 1, QStringLiteral("1440"));
        break;
    default:
        break;
    }
    return result;
}
