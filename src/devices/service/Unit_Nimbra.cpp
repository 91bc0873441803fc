/*
 * Reads and writes the settings of a Nimbra meter over M-Bus and converts them to JSON, text lines
 * and telegram records. Reading works in pairs: a telegram of selection records names the values
 * wanted, and the following read returns them in that order, so the selection builders and the
 * record indices in ReadNimbraConfig() have to change together. Writing takes the list from
 * ChangedFields() and sends one telegram per field, built by WriteRecord(). FieldProblem() and
 * Differences() work on such a field list too, the first checking ranges, the second comparing a
 * written record with one read back.
 */
#include "devices/service/Unit_Nimbra.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Registry.h"
#include "transport/un_restore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QJsonValue>

#include <cmath>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct Unit_Nimbra {
    Q_DECLARE_TR_FUNCTIONS(Unit_Nimbra)
};

// The position in the table is the medium code sent to the meter, so the order is fixed. The
// context in the macros has to equal the name of the struct above, since MediumText() looks the
// words up under it at run time.
constexpr const char *kMedia[nimbra::kMediumCount] = {
    QT_TRANSLATE_NOOP("Unit_Nimbra", "Other"),       QT_TRANSLATE_NOOP("Unit_Nimbra", "Oil"),
    QT_TRANSLATE_NOOP("Unit_Nimbra", "Electricity"), QT_TRANSLATE_NOOP("Unit_Nimbra", "Gas"),
    QT_TRANSLATE_NOOP("Unit_Nimbra", "Heat outlet"), QT_TRANSLATE_NOOP("Unit_Nimbra", "Steam"),
    QT_TRANSLATE_NOOP("Unit_Nimbra", "Hot Water"),   QT_TRANSLATE_NOOP("Unit_Nimbra", "Water"),
    QT_TRANSLATE_NOOP("Unit_Nimbra", "HCA"),         QT_TRANSLATE_NOOP("Unit_Nimbra", "Compressed air"),
};

// Register unit and flow unit of each code; symbols, not words, so not translated.
constexpr const char *kUnits[nimbra::kUnitCount] = {
    "mWh       -       mW",    "x 010 mWh - x 010 mW",  "x 100 mWh - x 100 mW",  "Wh        -       W",
    "x 010 Wh  - x 010 W",     "x 100 Wh  - x 100 W",   "kWh       -       kW",  "x 010 kWh - x 010 kW",
    "J         -       J/h",   "x 010 J   - x 010 J/h", "x 100 J   - x 100 J/h", "kJ        -       kJ/h",
    "x 010 kJ  - x 010 kJ/h",  "x 100 kJ  - x 100 kJ/h", "MJ        -       MJ/h", "x 010 MJ  - x 010 MJ/h",
    "ml        -       ml/h",  "x 010 ml  - x 010 ml/h", "x 100 ml  - x 100 ml/h", "l         -       l/h",
    "x 010 l   - x 010 l/h",   "x 100 l   - x 100 l/h", "m3        -       m3/h", "x 010 m3  - x 010 m3/h",
    "g         -       g/h",   "x 010 g   - x 010 g/h", "x 100 g   - x 100 g/h", "kg        -       kg/h",
    "x 010 kg  - x 010 kg/h",  "x 100 kg  - x 100 kg/h", "t         -       t/h", "x 010 t   - x 010 t/h",
    "ml        - x 100 ml/min", "x 010 ml  -       ml/min", "x 100 ml  - x 10  ml/min", "l         - x 100 ml/min",
    "x 010 l   -       l/min", "x 100 l   - x 10  l/min", "m3        - x 100 l/min", "x 010 m3  - x     m3/min",
    "ml        -       ml/s",  "x 010 ml  - x 010 ml/s", "x 100 ml  - x 100 ml/s", "l         -       ml/s",
    "x 010 l   - x 010 ml/s",  "x 100 l   - x 100 ml/s", "m3        -       l/s", "x 010 m3  - x 010 l/s",
};

// Selection records (data field 8h) and write records.
constexpr uint8_t kSelect = 0x08;
constexpr uint8_t kVifDate = 0x6D;     // date and time, type F
// In M-Bus this byte says that the actual code follows in the next one, so it is sent together
// with a second byte.
constexpr uint8_t kVifExt = 0xFD;
constexpr uint8_t kDimensionless = 0x3A;

// Taking uint8_t lets the callers list values above 7Fh without a cast to char at each place.
QByteArray Bytes(std::initializer_list<uint8_t> b)
{
    QByteArray out;
    for (uint8_t x : b)
        out += char(x);
    return out;
}

// DIF (and DIFE) of a selection of storage n (0..15), function bits fn.
QByteArray StorageDib(int storage, uint8_t function = 0)
{
    QByteArray dib;
    // The lowest bit of the storage number goes into bit 6 of the DIF, the rest into a DIFE that
    // bit 7 announces. Storage 1 gives 48h alone; storage 5 gives 08h + 40h + 80h = C8h, followed
    // by 5 >> 1 = 02h.
    const uint8_t dif = uint8_t(kSelect | function | ((storage & 1) << 6) | (storage > 1 ? 0x80 : 0));
    dib += char(dif);
    if (storage > 1)
        dib += char(storage >> 1);
    return dib;
}

// Four bytes hold eight BCD digits, the length that the data field 0Ch in front of these values
// promises. A double holds an int32_t exactly, so no digit is lost on the way.
QByteArray Bcd8(int32_t value) { return FloatToBcd(double(value), 4); }

// The detailed-mode names of what each readout step selects.
constexpr const char *kReadoutDetails[nimbra::kReadoutSteps] = {
    " volume |flow |f mi  |fl mi d |f mx  |f mx d |dt |day of week",
    " fab no |cust loc |firm version",
    " vol of last bd |last bd |vol of 2 last bd |2 last bd ... 4",
    " vol of 5 bd |5 bd |vol of 6 last bd |6 last bd ... 8",
    " vol of 9 bd |9 bd |vol of 10 last bd |10 last bd ... 12",
    " Nimb_Vld1 |lVVc |Nimb_Dld1 |Nimb_Vld2 |lVVc+Nimb_Dld2",
};

// An invalid date gives an empty text here, which then shows up as such in the JSON, the lines and
// the messages.
QString Date(TDateTime serial) { return SerialToDate(serial).toString(Qt::ISODate); }
QString DateTimeText(TDateTime serial) { return SerialToDateTime(serial).toString(QStringLiteral("yyyy-MM-ddTHH:mm")); }

// Whole minutes of a date-time serial (what the device's clock keeps).
qint64 Minutes(TDateTime serial) { return qint64(std::llround(serial * 24.0 * 60.0)); }

}  // namespace

namespace nimbra {

// Finds the list position of an exact pair of shift and mantissa. The result -1 serves the callers
// as the test for a pair that is not in the list, so it has to be checked before it is used as an
// index.
int PulseItem(int shift, int mantissa)
{
    for (std::size_t i = 0; i < kPulseValues.size(); ++i)
        if (kPulseValues[i].Shift == shift && kPulseValues[i].Mantissa == mantissa)
            return int(i);
    return -1;
}

// Compares the text literally: 0.1 is found, while 0.10 gives -1.
int PulseItemOfText(const QString &text)
{
    for (std::size_t i = 0; i < kPulseValues.size(); ++i)
        if (text == QLatin1String(kPulseValues[i].Text))
            return int(i);
    return -1;
}

// The range check keeps a code read from a meter from indexing past the table; an unknown code
// gives an empty text.
QString MediumText(int code)
{
    return code >= 0 && code < kMediumCount ? Unit_Nimbra::tr(kMedia[code]) : QString();
}

QString UnitText(int code) { return code >= 0 && code < kUnitCount ? QString::fromLatin1(kUnits[code]) : QString(); }

// The result 0 for an invalid date cannot be mistaken for a weekday, as those run from 1 to 7.
uint16_t WeekdayOf(TDateTime serial)
{
    const QDate d = SerialToDate(serial);
    return d.isValid() ? uint16_t(d.dayOfWeek()) : 0;
}

// Selects the dimensionless value of storage 14 (88h 07h) and of storage 15 (C8h 07h). Their
// values are themselves VIF bytes, volume first and flow second, and ReadVolumeVif() relies on
// that order.
QByteArray VifSelection() { return Bytes({0x88, 0x07, kVifExt, kDimensionless, 0xC8, 0x07, kVifExt, kDimensionless}); }

// Gives the selection for one step of the full readout. v and f are the volume and flow VIFs the
// meter reported beforehand, since these values have to be selected with the unit the meter uses.
QByteArray ReadoutSelection(int step, uint8_t v, uint8_t f)
{
    switch (step) {
    case 1:
        // The function bits of the DIF tell the flow records apart: 08h is the present value, 28h
        // the minimum and 18h the maximum. The last two are selected with their date as well; the
        // clock and the day of the week close the list.
        return Bytes({kSelect, v, kSelect, f, 0x28, f, 0x28, kVifDate, 0x18, f, 0x18, kVifDate, kSelect, kVifDate,
                      kSelect, kVifExt, 0x63});
    case 2:
        // Fabrication number, customer location and firmware version, as the step's text in
        // kReadoutDetails has them.
        return Bytes({kSelect, 0x78, kSelect, kVifExt, 0x10, kSelect, kVifExt, 0x0E});
    default:
        break;
    }
    // Steps 1 and 2 have returned above; a step outside the range gives an empty selection.
    if (step < 3 || step > kReadoutSteps)
        return {};
    // Volume and date of the billing-date storages: 1-4, 5-8, 9-12, 13-14.
    QByteArray out;
    // Four storages per step: step 4 starts at 1 + 4 * 1 = 5 and ends at 8. Step 6 starts at 13
    // and would run to 16, so the end is cut to 14.
    const int first = 1 + 4 * (step - 3);
    const int last = std::min(first + 3, 14);
    for (int storage = first; storage <= last; ++storage) {
        out += StorageDib(storage) + char(v);
        out += StorageDib(storage) + char(kVifDate);
    }
    return out;
}

// Meter ID, fabrication number, medium and customer location, which ReadNimbraConfig() expects as
// records 0 to 3.
QByteArray IdentificationSelection()
{
    return Bytes({kSelect, 0x79, kSelect, 0x78, kSelect, kVifExt, 0x09, kSelect, kVifExt, 0x10});
}

// Volume, pulse mantissa, pulse shift and unit, expected as records 4 to 7. The last three share
// the code FDh 3Ah and differ in the storage number alone: 2 for the mantissa, 0 for the shift and
// 1 for the unit. WriteRecord() uses the same storages.
QByteArray SettingsSelection(uint8_t v)
{
    return Bytes({kSelect, v, 0x88, 0x01, kVifExt, kDimensionless, kSelect, kVifExt, kDimensionless, 0x48, kVifExt,
                  kDimensionless});
}

// Date and time, day of the week, next due date, billing day and billing hour, expected as records
// 8 to 12.
QByteArray ClockSelection()
{
    return Bytes({kSelect, kVifDate, kSelect, kVifExt, 0x63, kSelect, 0xEC, 0x7E, kSelect, 0x23, kSelect, 0x22});
}

// A 32-bit integer under the password code. WriteRecord() puts it in front of a protected value in
// the same telegram, so the password travels with each such write.
QByteArray PasswordRecord(int32_t password)
{
    return Bytes({0x04, kVifExt, 0x16}) + IntToBytes(password, 4);
}

// The meter ID and the customer location are written without a password. WriteRecord() and
// FieldProblem() both ask here, so a password is checked exactly where it would be sent.
bool IsProtected(TNimbraField field) { return field != TNimbraField::MeterId && field != TNimbraField::CustomerLocation; }

// Expects values that FieldProblem() accepts, because several are cut down to one byte. volumeVif
// matters for Index alone. A billing day of 15 becomes the password record followed by 01h 23h
// 0Fh, where 01h announces a one-byte integer.
QByteArray WriteRecord(TNimbraField field, const TNimbraConfig &c, uint8_t volumeVif)
{
    const QByteArray p = IsProtected(field) ? PasswordRecord(c.Password) : QByteArray();
    switch (field) {
    case TNimbraField::MeterId:
        return Bytes({0x0C, 0x79}) + Bcd8(c.MeterId);
    case TNimbraField::CustomerLocation:
        return Bytes({0x0C, kVifExt, 0x10}) + Bcd8(c.CustomerLocation);
    case TNimbraField::Medium:
        return p + Bytes({0x01, kVifExt, 0x09, uint8_t(c.Medium)});
    case TNimbraField::Unit:
        // 41h is a one-byte integer in storage 1, the place SettingsSelection() reads the unit
        // from.
        return p + Bytes({0x41, kVifExt, kDimensionless, uint8_t(c.Unit)});
    case TNimbraField::PulseValue:
        // Shift and mantissa go out as two records of one telegram, because they form a value only
        // together: the shift as one byte in storage 0, the mantissa as four bytes (84h 01h) in
        // storage 2.
        return p + Bytes({0x01, kVifExt, kDimensionless, uint8_t(c.PulseShift), 0x84, 0x01, kVifExt, kDimensionless}) +
               IntToBytes(c.PulseMantissa, 4);
    case TNimbraField::Index:
        // The register is written under the VIF the meter itself reported for its volume, so the
        // eight digits are sent in the unit the meter counts in.
        return p + Bytes({0x0C, volumeVif}) + Bcd8(c.Index);
    case TNimbraField::DateTime:
        return p + Bytes({0x04, kVifDate}) + DateTimeToDateTimeF(c.DateTime);
    case TNimbraField::DayOfWeek:
        return p + Bytes({0x01, kVifExt, 0x63, uint8_t(c.DayOfWeek)});
    case TNimbraField::NextDueDate:
        // The record carries a date without a time, so the fraction of the serial is dropped
        // first.
        return p + Bytes({0x02, 0xEC, 0x7E}) + DateToDateG(std::floor(c.NextDueDate));
    case TNimbraField::BillingDay:
        return p + Bytes({0x01, 0x23, uint8_t(c.BillingDay)});
    case TNimbraField::BillingHour:
        return p + Bytes({0x01, 0x22, uint8_t(c.BillingHour)});
    }
    return {};
}

// The order of the calls below is the order in which WriteNimbraConfig() sends the fields.
// Password and FabricationNumber are not compared: the first only accompanies other writes, and
// the second is read-only.
QVector<TNimbraField> ChangedFields(const TNimbraConfig &old, const TNimbraConfig &now)
{
    QVector<TNimbraField> out;
    auto add = [&out](bool differs, TNimbraField f) {
        if (differs)
            out << f;
    };
    add(old.MeterId != now.MeterId, TNimbraField::MeterId);
    add(old.CustomerLocation != now.CustomerLocation, TNimbraField::CustomerLocation);
    add(old.Medium != now.Medium, TNimbraField::Medium);
    add(old.Unit != now.Unit, TNimbraField::Unit);
    // A change of either half reports the one field, as the pair is written as a whole.
    add(old.PulseShift != now.PulseShift || old.PulseMantissa != now.PulseMantissa, TNimbraField::PulseValue);
    add(old.Index != now.Index, TNimbraField::Index);
    // Serials count in days, a minute being 1/1440, so two times are compared as whole minutes
    // rather than as doubles.
    add(Minutes(old.DateTime) != Minutes(now.DateTime), TNimbraField::DateTime);
    add(old.DayOfWeek != now.DayOfWeek, TNimbraField::DayOfWeek);
    // The day alone counts. The default due date carries a time of day while the dialog returns a
    // bare date, and without the floor the same day would look changed.
    add(std::floor(old.NextDueDate) != std::floor(now.NextDueDate), TNimbraField::NextDueDate);
    add(old.BillingDay != now.BillingDay, TNimbraField::BillingDay);
    add(old.BillingHour != now.BillingHour, TNimbraField::BillingHour);
    return out;
}

// These names equal the JSON keys, so messages and log lines name a field as the file does. They
// are identifiers and stay untranslated.
QString FieldName(TNimbraField field)
{
    switch (field) {
    case TNimbraField::MeterId: return QStringLiteral("MeterId");
    case TNimbraField::CustomerLocation: return QStringLiteral("CustomerLocation");
    case TNimbraField::Medium: return QStringLiteral("Medium");
    case TNimbraField::Unit: return QStringLiteral("Unit");
    case TNimbraField::PulseValue: return QStringLiteral("PulseValue");
    case TNimbraField::Index: return QStringLiteral("Index");
    case TNimbraField::DateTime: return QStringLiteral("DateTime");
    case TNimbraField::DayOfWeek: return QStringLiteral("DayOfWeek");
    case TNimbraField::NextDueDate: return QStringLiteral("NextDueDate");
    case TNimbraField::BillingDay: return QStringLiteral("BillingDay");
    case TNimbraField::BillingHour: return QStringLiteral("BillingHour");
    }
    return {};
}

// Checks just the listed fields and returns the first problem as a message, or an empty string
// when there is none. A value outside its range in a field that is not listed goes unreported.
QString FieldProblem(const TNimbraConfig &c, const QVector<TNimbraField> &fields)
{
    auto range = [](const QString &name, qint64 value, qint64 low, qint64 high) {
        return value < low || value > high
                   ? Unit_Nimbra::tr("%1 must be from %2 to %3 (%4).").arg(name).arg(low).arg(high).arg(value)
                   : QString();
    };
    // An invalid date and a year outside 2000 to 2099 get the same message.
    auto date = [](const QString &name, TDateTime serial) {
        const QDate d = SerialToDate(serial);
        return !d.isValid() || d.year() < 2000 || d.year() > 2099
                   ? Unit_Nimbra::tr("%1 must be a date from 2000 to 2099.").arg(name)
                   : QString();
    };
    bool protectedWrite = false;
    for (TNimbraField f : fields) {
        // Remembers across the loop whether at least one field needs the password, so that it is
        // checked once at the end.
        protectedWrite = protectedWrite || IsProtected(f);
        const QString name = FieldName(f);
        QString problem;
        switch (f) {
        case TNimbraField::MeterId: problem = range(name, c.MeterId, 0, kMaxEightDigits); break;
        case TNimbraField::CustomerLocation: problem = range(name, c.CustomerLocation, 0, kMaxEightDigits); break;
        case TNimbraField::Medium: problem = range(name, c.Medium, 0, kMediumCount - 1); break;
        case TNimbraField::Unit: problem = range(name, c.Unit, 0, kUnitCount - 1); break;
        case TNimbraField::PulseValue:
            // Two numbers that look reasonable singly are not enough: the pair itself has to be in
            // the list.
            if (PulseItem(c.PulseShift, c.PulseMantissa) < 0)
                problem = Unit_Nimbra::tr("The pulse value (shift %1, mantissa %2) is none of the list.")
                              .arg(c.PulseShift)
                              .arg(c.PulseMantissa);
            break;
        case TNimbraField::Index: problem = range(name, c.Index, 0, kMaxEightDigits); break;
        case TNimbraField::DateTime: problem = date(name, c.DateTime); break;
        case TNimbraField::DayOfWeek: problem = range(name, c.DayOfWeek, 1, 7); break;
        case TNimbraField::NextDueDate: problem = date(name, c.NextDueDate); break;
        case TNimbraField::BillingDay: problem = range(name, c.BillingDay, 1, 28); break;
        case TNimbraField::BillingHour: problem = range(name, c.BillingHour, 0, 23); break;
        }
        if (!problem.isEmpty())
            return problem;
    }
    // A write of just the meter ID passes whatever the password holds, as no password is sent with
    // it.
    if (protectedWrite && (c.Password < 0 || c.Password > kMaxEightDigits))
        return Unit_Nimbra::tr("The password must be a whole number of up to 8 digits.");
    return {};
}

// Returns one line per listed field whose value read back is not the one written; an empty list
// means that they agree. The clock fields get some tolerance, since they move on between the two
// moments.
QStringList Differences(const TNimbraConfig &written, const TNimbraConfig &read, const QVector<TNimbraField> &fields)
{
    QStringList out;
    // The comparison is made on the texts, so a field is reported when the reader can see the
    // difference.
    auto add = [&out](TNimbraField f, const QString &w, const QString &r) {
        if (w != r)
            out << Unit_Nimbra::tr("%1: written %2, read %3").arg(FieldName(f), w, r);
    };
    for (TNimbraField f : fields) {
        switch (f) {
        case TNimbraField::MeterId: add(f, QString::number(written.MeterId), QString::number(read.MeterId)); break;
        case TNimbraField::CustomerLocation:
            add(f, QString::number(written.CustomerLocation), QString::number(read.CustomerLocation));
            break;
        case TNimbraField::Medium: add(f, QString::number(written.Medium), QString::number(read.Medium)); break;
        case TNimbraField::Unit: add(f, QString::number(written.Unit), QString::number(read.Unit)); break;
        case TNimbraField::PulseValue:
            // The pair is joined into one text, so a mismatch in one half shows both.
            add(f, QStringLiteral("%1/%2").arg(written.PulseShift).arg(written.PulseMantissa),
                QStringLiteral("%1/%2").arg(read.PulseShift).arg(read.PulseMantissa));
            break;
        case TNimbraField::Index:
            // Compared exactly: a meter that counted on meanwhile is reported
            // rather than an old register taken for the new one.
            add(f, QString::number(written.Index), QString::number(read.Index));
            break;
        case TNimbraField::DateTime: {
            // The clock runs on during the rest of the write and the read-back.
            const qint64 ahead = Minutes(read.DateTime) - Minutes(written.DateTime);
            // For 10:00 written, a read-back of 10:00 to 10:05 passes, while 09:59 and 10:06 are
            // reported.
            if (ahead < 0 || ahead > 5)
                add(f, DateTimeText(written.DateTime), DateTimeText(read.DateTime));
            break;
        }
        // A weekday other than the written one still passes if it fits the date read back: 3
        // written and 4 read is fine when the clock has reached a Thursday.
        case TNimbraField::DayOfWeek:
            // Midnight may pass between the write and the read-back.
            if (read.DayOfWeek != written.DayOfWeek && read.DayOfWeek != WeekdayOf(read.DateTime))
                add(f, QString::number(written.DayOfWeek), QString::number(read.DayOfWeek));
            break;
        // Compared as dates without a time, in line with ChangedFields().
        case TNimbraField::NextDueDate: add(f, Date(written.NextDueDate), Date(read.NextDueDate)); break;
        case TNimbraField::BillingDay:
            add(f, QString::number(written.BillingDay), QString::number(read.BillingDay));
            break;
        case TNimbraField::BillingHour:
            add(f, QString::number(written.BillingHour), QString::number(read.BillingHour));
            break;
        }
    }
    return out;
}

// The password is left out. The keys and the date formats are those ApplyJson() understands, so
// the object can be edited and handed back.
QJsonObject ToJson(const TNimbraConfig &c)
{
    QJsonObject o;
    o.insert(QStringLiteral("FabricationNumber"), c.FabricationNumber);
    o.insert(QStringLiteral("MeterId"), c.MeterId);
    o.insert(QStringLiteral("CustomerLocation"), c.CustomerLocation);
    o.insert(QStringLiteral("Index"), c.Index);
    o.insert(QStringLiteral("DateTime"), DateTimeText(c.DateTime));
    o.insert(QStringLiteral("NextDueDate"), Date(c.NextDueDate));
    o.insert(QStringLiteral("DayOfWeek"), c.DayOfWeek);
    o.insert(QStringLiteral("BillingDay"), c.BillingDay);
    o.insert(QStringLiteral("BillingHour"), c.BillingHour);
    o.insert(QStringLiteral("Medium"), c.Medium);
    o.insert(QStringLiteral("Unit"), c.Unit);
    o.insert(QStringLiteral("PulseShift"), c.PulseShift);
    o.insert(QStringLiteral("PulseMantissa"), c.PulseMantissa);
    const int item = PulseItem(c.PulseShift, c.PulseMantissa);
    // A pair outside the list gives null, which ApplyJson() skips; the shift and the mantissa
    // above still show what was read.
    o.insert(QStringLiteral("PulseValue"), item < 0 ? QJsonValue() : QJsonValue(QLatin1String(kPulseValues[std::size_t(item)].Text)));
    return o;
}

// The same values as ToJson(), as lines for a reader, likewise without the password. Numbers that
// identify the meter are padded to eight digits, so 1234 reads 00001234; simplified() closes the
// column gaps in the unit text.
QStringList Lines(const TNimbraConfig &c)
{
    const int item = PulseItem(c.PulseShift, c.PulseMantissa);
    return {
        QStringLiteral("FabricationNumber = %1").arg(c.FabricationNumber, 8, 10, QLatin1Char('0')),
        QStringLiteral("MeterId = %1").arg(c.MeterId, 8, 10, QLatin1Char('0')),
        QStringLiteral("CustomerLocation = %1").arg(c.CustomerLocation, 8, 10, QLatin1Char('0')),
        QStringLiteral("Index = %1").arg(c.Index),
        QStringLiteral("DateTime = %1").arg(DateTimeText(c.DateTime)),
        QStringLiteral("DayOfWeek = %1").arg(c.DayOfWeek),
        QStringLiteral("NextDueDate = %1").arg(Date(c.NextDueDate)),
        QStringLiteral("BillingDay = %1").arg(c.BillingDay),
        QStringLiteral("BillingHour = %1").arg(c.BillingHour),
        QStringLiteral("Medium = %1 (%2)").arg(c.Medium).arg(MediumText(c.Medium)),
        QStringLiteral("Unit = %1 (%2)").arg(c.Unit).arg(UnitText(c.Unit).simplified()),
        QStringLiteral("PulseShift = %1").arg(c.PulseShift),
        QStringLiteral("PulseMantissa = %1").arg(c.PulseMantissa),
        QStringLiteral("PulseValue = %1")
            .arg(item < 0 ? QStringLiteral("-") : QString::fromLatin1(kPulseValues[std::size_t(item)].Text)),
    };
}

// Lays the values of a JSON object over a copy of c, so a key that is absent keeps its present
// value. The first bad key ends it with nothing returned and the reason in error. Keys that depend
// on one another are collected in the loop and settled after it, which makes the order of the keys
// in the object irrelevant.
std::optional<TNimbraConfig> ApplyJson(const TNimbraConfig &c, const QJsonObject &o, QString &error)
{
    TNimbraConfig out = c;
    auto fail = [&error](const QString &field, const QString &why) {
        error = QStringLiteral("field \"%1\": %2").arg(field, why);
        return std::nullopt;
    };
    // A whole number within low..high.
    auto whole = [](const QJsonValue &v, qint64 low, qint64 high) -> std::optional<int32_t> {
        // A number in quotes is not accepted: "5" is a string, not a double.
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        // Refuses 1.5 through the floor and holds the value within the limits. Doing so before the
        // cast matters, as a double too large for int32_t must not be converted.
        if (d != std::floor(d) || d < double(low) || d > double(high))
            return std::nullopt;
        return int32_t(d);
    };
    struct TIntField {
        const char *Name;
        int32_t TNimbraConfig::*Member;
        qint64 Low, High;
    };
    // The limits repeat those in FieldProblem(), so a change of one has to be made in both places.
    static const TIntField ints[] = {
        {"MeterId", &TNimbraConfig::MeterId, 0, kMaxEightDigits},
        {"CustomerLocation", &TNimbraConfig::CustomerLocation, 0, kMaxEightDigits},
        {"Index", &TNimbraConfig::Index, 0, kMaxEightDigits},
        {"BillingDay", &TNimbraConfig::BillingDay, 1, 28},
        {"BillingHour", &TNimbraConfig::BillingHour, 0, 23},
        {"Medium", &TNimbraConfig::Medium, 0, kMediumCount - 1},
        {"Unit", &TNimbraConfig::Unit, 0, kUnitCount - 1},
    };
    bool dateTimeGiven = false;
    // Left empty unless the key occurs, which tells a value that was given from one that was not.
    std::optional<int32_t> dayOfWeek, shift, mantissa;
    QString pulseText;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString k = it.key();
        const QJsonValue v = it.value();
        bool known = false;
        for (const TIntField &f : ints) {
            if (k != QLatin1String(f.Name))
                continue;
            known = true;
            const auto n = whole(v, f.Low, f.High);
            if (!n)
                return fail(k, QStringLiteral("must be a whole number from %1 to %2").arg(f.Low).arg(f.High));
            out.*f.Member = *n;
        }
        if (known || k == QLatin1String("comment"))
            continue;
        if (k == QLatin1String("FabricationNumber")) {
            // The key is allowed as long as it repeats the number that was read, so an object made
            // by ToJson() passes unchanged.
            if (!v.isDouble() || v.toDouble() != double(c.FabricationNumber))
                return fail(k, QStringLiteral("is read-only"));
        } else if (k == QLatin1String("Password")) {
            return fail(k, QStringLiteral("is never taken from a file: give --password"));
        } else if (k == QLatin1String("DateTime")) {
            const QDateTime t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-ddTHH:mm"));
            if (!v.isString() || !t.isValid() || t.date().year() < 2000 || t.date().year() > 2099)
                return fail(k, QStringLiteral("must be a date and time \"YYYY-MM-DDTHH:MM\" from 2000 to 2099"));
            out.DateTime = DateTimeToSerial(t);
            dateTimeGiven = true;
        } else if (k == QLatin1String("NextDueDate")) {
            const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
            if (!v.isString() || !d.isValid() || d.year() < 2000 || d.year() > 2099)
                return fail(k, QStringLiteral("must be a date \"YYYY-MM-DD\" from 2000 to 2099"));
            out.NextDueDate = DateToSerial(d);
        } else if (k == QLatin1String("DayOfWeek")) {
            dayOfWeek = whole(v, 1, 7);
            if (!dayOfWeek)
                return fail(k, QStringLiteral("must be a whole number from 1 (Monday) to 7 (Sunday)"));
        } else if (k == QLatin1String("PulseShift") || k == QLatin1String("PulseMantissa")) {
            // Only the sign and the size are checked here; whether the two form a pulse value is
            // decided after the loop, when both are known.
            const auto n = whole(v, 0, 0x7FFFFFFF);
            if (!n)
                return fail(k, QStringLiteral("must be a whole number of at least 0"));
            (k == QLatin1String("PulseShift") ? shift : mantissa) = n;
        } else if (k == QLatin1String("PulseValue")) {
            if (v.isNull())
                continue;  // what the read showed for a pair outside the list
            // Text and number are both welcome: 0.25 as a number turns into the text 0.25 and is
            // looked up like the string. A value such as true becomes 0, which is not in the list.
            pulseText = v.isString() ? v.toString() : QString::number(v.toDouble());
            if (PulseItemOfText(pulseText) < 0)
                return fail(k, QStringLiteral("must be one of 0.001, 0.01, 0.025, 0.1, 0.25, 1, 2.5, 5, 10, 25, 50, "
                                              "100, 250, 500, 1000"));
        } else {
            return fail(k, QStringLiteral("unknown field"));
        }
    }
    // The weekday follows a new date and time, as in the dialog.
    if (dateTimeGiven) {
        const uint16_t weekday = WeekdayOf(out.DateTime);
        // A weekday that contradicts the new date is an error, unless it is simply the one read
        // earlier and the time was changed. With Monday read and a Tuesday entered, a DayOfWeek
        // still at 1 is replaced by 2, while a 5 is refused.
        if (dayOfWeek && *dayOfWeek != weekday && !(c.DayOfWeek == *dayOfWeek && Minutes(c.DateTime) != Minutes(out.DateTime)))
            return fail(QStringLiteral("DayOfWeek"), QStringLiteral("does not match the weekday of DateTime"));
        out.DayOfWeek = weekday;
    } else if (dayOfWeek) {
        // Without a DateTime key the weekday is taken as given and is not held against the present
        // date.
        out.DayOfWeek = uint16_t(*dayOfWeek);
    }
    // The pulse value: the list text, or a pair that is in the list.
    const bool pairChanged = (shift && *shift != c.PulseShift) || (mantissa && *mantissa != c.PulseMantissa);
    if (pairChanged) {
        // A half that is missing comes from the present record, so a new shift alone has to form a
        // listed pair with the old mantissa. A pair repeated as read does not count as changed, so
        // one outside the list can stay.
        const int s = shift.value_or(c.PulseShift), m = mantissa.value_or(c.PulseMantissa);
        if (PulseItem(s, m) < 0)
            return fail(QStringLiteral("PulseShift"), QStringLiteral("shift %1 and mantissa %2 are no pulse value of the list")
                                                          .arg(s)
                                                          .arg(m));
        out.PulseShift = s;
        out.PulseMantissa = m;
    }
    if (!pulseText.isEmpty()) {
        // The index cannot be -1 here, as the loop has refused texts that are not in the list.
        const TPulseValue &p = kPulseValues[std::size_t(PulseItemOfText(pulseText))];
        // Stays -1 when the present pair is not in the list; no text can then count as the one
        // that was read.
        const int before = PulseItem(c.PulseShift, c.PulseMantissa);
        // The text as read, with a changed pair beside it: the pair decides.
        if (!(pairChanged && before >= 0 && pulseText == QLatin1String(kPulseValues[std::size_t(before)].Text))) {
            // If the record read as 1 and the pair now means 10, a text still at 1 gives way to
            // the pair. A text of 25 was changed as well and contradicts the pair, so it is
            // refused.
            if (pairChanged && (p.Shift != out.PulseShift || p.Mantissa != out.PulseMantissa))
                return fail(QStringLiteral("PulseValue"), QStringLiteral("does not match PulseShift and PulseMantissa"));
            out.PulseShift = p.Shift;
            out.PulseMantissa = p.Mantissa;
        }
    }
    return out;
}

}  // namespace nimbra

// ---------------------------------------------------------------------------
// Exchanges

TNimbraProtocol::TNimbraProtocol(TFormCommunication &form) : m_form(form) {}

void TNimbraProtocol::Log(const QString &text) { m_form.Communicator().Log(text); }

void TNimbraProtocol::Send(uint8_t address, const QByteArray &data)
{
    // The password bytes of a protected write stay out of the frame log.
    const QByteArray frame = BuildSndUD(address, mbus::CI_DATA_SEND, data);
    // The span to mask is looked up in a frame built from the same address, control information
    // and data as the one sent, so its positions fit the logged bytes.
    m_form.Protocol().SendUserDataAck(address, mbus::CI_DATA_SEND, data, TLogMask{PasswordRecordSpan(frame), {}});
}

void TNimbraProtocol::Read(TReadState &state, TCounterList &records, TReadLog log, TFcb fcb)
{
    m_form.Protocol().ReadMeter(state, records, -1, log, fcb);
}

namespace {

// A record's value as a whole number, or nothing when it is none (a
// silently rounded value would be a wrong reading).
std::optional<qint64> WholeValue(const TCounterResult &r)
{
    // The raw value is preferred and the other one stands in when the raw value is not finite.
    const double v = std::isfinite(r.RawValue) ? r.RawValue : r.Value;
    // A value such as 12.5 is turned down rather than rounded, and the bound keeps the conversion
    // to qint64 well within range.
    if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 4.0e9)
        return std::nullopt;
    return qint64(v);
}

// Whether the records hold the VIFs selected: a meter that answers with
// something else is not read as a Nimbra.
bool Holds(const TCounterList &records, int at, std::initializer_list<uint8_t> vib)
{
    // An index past the end counts as not held, so a short answer does not lead to an access
    // outside the list. The whole VIB has to match, both in length and in bytes.
    return at < records.size() && records.at(at).VIB == QByteArray(reinterpret_cast<const char *>(vib.begin()), qsizetype(vib.size()));
}

}  // namespace

// Fetches the answer to VifSelection(), which has to be the telegram sent just before. The volume
// VIF is returned; the flow VIF goes to flowVif if that is given.
uint8_t TNimbraProtocol::ReadVolumeVif(TReadState &state, TFcb fcb, uint8_t *flowVif)
{
    // A list of its own keeps these two helper records out of the readout and out of the indices
    // of the configuration read.
    TCounterList scratch;
    Read(state, scratch, TReadLog::Silent, fcb);
    const bool readout = flowVif != nullptr;
    // Whether flowVif was passed also selects the kind of exception: the readout, which needs both
    // codes, gets a protocol error and the configuration functions get an action error. Both
    // branches throw, so the return type just satisfies the callers' return statements.
    auto fail = [readout]() -> uint8_t {
        if (readout)
            throw EQuillonProtocolException(Unit_Nimbra::tr("Read error"));
        throw EQuillonActionException(Unit_Nimbra::tr("Error"));
    };
    if (scratch.size() != 2)
        return fail();
    // Each is a VIF byte; anything else cannot be selected with.
    const auto v = WholeValue(scratch.at(0));
    const auto f = WholeValue(scratch.at(1));
    if (!v || *v < 0 || *v > 0xFF || !f || *f < 0 || *f > 0xFF)
        return fail();
    if (flowVif)
        *flowVif = uint8_t(*f);
    return uint8_t(*v);
}

// Asks for the two VIFs first and then runs the steps, each a selection followed by a read. The
// records of the steps collect in readout, which is cleared once at the start, so a cancel leaves
// those read so far.
void TNimbraProtocol::ReadNimbra(TReadState &state, TCounterList &readout, TReadLog log, bool detailed)
{
    // Kept apart from state, which is handed to each read, so the selections go to the address the
    // readout began with.
    const uint8_t address = state.Address;
    readout.clear();
    try {
        Log(Unit_Nimbra::tr("Nimbra - Select Volume-VIF and Flow-VIF"));
        Send(address, nimbra::VifSelection());
        m_form.CheckCancel();
        uint8_t f = 0;
        // Has to come before the loop, as most of the selections there contain these codes.
        const uint8_t v = ReadVolumeVif(state, TFcb::Clear, &f);
        m_form.CheckCancel();
        for (int step = 1; step <= nimbra::kReadoutSteps; ++step) {
            const QString readText = Unit_Nimbra::tr("Nimbra - Select counter(s) for reading");
            QString line = QStringLiteral("%1. ").arg(step) + readText;
            if (detailed)
                line += QLatin1String(kReadoutDetails[step - 1]);
            Log(line);
            if (step == nimbra::kReadoutSteps)
                Log(readText);
            Send(address, nimbra::ReadoutSelection(step, v, f));
            m_form.CheckCancel();
            Read(state, readout, log, TFcb::Clear);
            m_form.CheckCancel();
        }
    } catch (const EQuillonException &) {
        // A cancel ends the readout quietly with what was read.
        if (m_form.IsCancelRequested())
            return;
        throw;
    }
}

// Reads the settings in three rounds after the VIF query. Identification has to succeed, or an
// exception ends the operation; if the settings or the clock cannot be understood, the result
// carries default values with its Defaults flag set.
TNimbraRead TNimbraProtocol::ReadNimbraConfig(TMeter &meter)
{
    return RunOperation(m_form, meter, TRetries::Off, [&](uint8_t address) {
        TNimbraRead out;
        TReadState &state = out.Answer;
        state.Address = address;
        state.Header = meter.SecondaryAddress;
        TNimbraConfig &c = out.Config;

        Log(Unit_Nimbra::tr("Nimbra - Select Volume-VIF and Flow-VIF"));
        Send(address, nimbra::VifSelection());
        m_form.CheckCancel();
        const uint8_t v = ReadVolumeVif(state, TFcb::Set, nullptr);
        m_form.CheckCancel();

        // The three reads below share this list and their records follow one another in it: 0 to
        // 3, 4 to 7 and 8 to 12.
        TCounterList records;
        const QString readText = Unit_Nimbra::tr("Nimbra - Select counter(s) for reading");
        Log(readText);
        Send(address, nimbra::IdentificationSelection());
        m_form.CheckCancel();
        Read(state, records, TReadLog::Silent, TFcb::Set);
        m_form.CheckCancel();
        const QString readFailed =
            Unit_Nimbra::tr("Error reading current meter configuration. Default values will be used.");
        // Must be called only after the size has been tested, which is why the size stands first
        // in the conditions below.
        auto value = [&records](int at) { return WholeValue(records.at(at)); };
        if (records.size() < 4 || !Holds(records, 0, {0x79}) || !Holds(records, 1, {0x78}) ||
            !Holds(records, 2, {0xFD, 0x09}) || !Holds(records, 3, {0xFD, 0x10}) || !value(0) || !value(1) ||
            !value(2) || !value(3))
            throw EQuillonActionException(readFailed);
        c.MeterId = int32_t(*value(0));
        c.FabricationNumber = int32_t(*value(1));
        c.Medium = int32_t(*value(2));
        c.CustomerLocation = int32_t(*value(3));

        // The settings and the clock; what cannot be read gives the defaults.
        auto defaults = [&] {
            // Replaces the settings and the clock as a whole: if just the clock round fails, the
            // index, pulse value and unit read before it are overwritten too. The four
            // identification values stay as read.
            m_form.Interaction().ShowInformation(readFailed);
            const QDateTime now = QDateTime::currentDateTime();
            c.Index = 0;
            c.PulseMantissa = 1;
            c.PulseShift = 0;
            // In kUnits, entry 19 is the litre with l/h as its flow unit.
            c.Unit = 19;
            c.DateTime = DateTimeToSerial(now);
            c.DayOfWeek = uint16_t(now.date().dayOfWeek());
            // The last day of the previous year: in 2024 this gives 31 December 2023.
            c.NextDueDate = DateTimeToSerial(QDateTime(QDate(now.date().year() - 1, 12, 31), now.time()));
            c.BillingDay = 28;
            c.BillingHour = 1;
            out.Defaults = true;
            return out;
        };
        Send(address, nimbra::SettingsSelection(v));
        m_form.CheckCancel();
        Read(state, records, TReadLog::Silent, TFcb::Set);
        m_form.CheckCancel();
        // The first record is checked against the volume VIF just reported; the three after it are
        // taken by their position in SettingsSelection().
        if (records.size() < 8 || !Holds(records, 4, {v}) || !value(4) || !value(5) || !value(6) || !value(7))
            return defaults();
        c.Index = int32_t(*value(4));
        c.PulseMantissa = int32_t(*value(5));
        c.PulseShift = int32_t(*value(6));
        c.Unit = int32_t(*value(7));

        Log(readText);
        Send(address, nimbra::ClockSelection());
        m_form.CheckCancel();
        Read(state, records, TReadLog::Silent, TFcb::Set);
        m_form.CheckCancel();
        // A date record's value text is its date-time serial.
        const auto date = [&records](int at) -> std::optional<TDateTime> {
            const TCounterResult &r = records.at(at);
            double serial = 0;
            // Written as a negated comparison so that NaN is refused together with zero and
            // negative serials.
            if ((r.ValueKind != 4 && r.ValueKind != 5) || !TextToFloat(r.ValueText, serial) || !(serial > 0))
                return std::nullopt;
            return serial;
        };
        // The two dates go through date() and the three plain numbers through value(), following
        // the order of ClockSelection().
        if (records.size() < 13 || !date(8) || !date(10) || !value(9) || !value(11) || !value(12))
            return defaults();
        c.DateTime = *date(8);
        c.DayOfWeek = uint16_t(*value(9));
        c.NextDueDate = *date(10);
        c.BillingDay = int32_t(*value(11));
        c.BillingHour = int32_t(*value(12));
        return out;
    });
}

// Sends each changed field in a telegram of its own and returns the fields that went out. After a
// cancel the list may be shorter than the list of changes; another error is passed on and no list
// is returned.
QVector<TNimbraField> TNimbraProtocol::WriteNimbraConfig(TMeter &meter, const TNimbraConfig &old,
                                                          const TNimbraConfig &now)
{
    return RunOperation(m_form, meter, TRetries::Off, [&](uint8_t address) {
        QVector<TNimbraField> sent;
        try {
            for (TNimbraField field : nimbra::ChangedFields(old, now)) {
                // A cancel shows up as an exception, which the handler below recognises by asking
                // the form.
                m_form.CheckCancel();
                uint8_t v = 0;
                if (field == TNimbraField::Index) {
                    Log(Unit_Nimbra::tr("Nimbra - Select Volume-VIF and Flow-VIF"));
                    Send(address, nimbra::VifSelection());
                    TReadState state;
                    state.Address = address;
                    state.Header = meter.SecondaryAddress;
                    // Asked when the turn of Index comes rather than at the start, so a changed
                    // Unit has already been sent and the VIF is the one the meter reports after
                    // it.
                    v = ReadVolumeVif(state, TFcb::Set, nullptr);
                }
                if (m_form.DebugMode())
                    Log(Unit_Nimbra::tr("Writing") + QLatin1Char(' ') + nimbra::FieldName(field) + QStringLiteral("..."));
                Send(address, nimbra::WriteRecord(field, now, v));
                // Reached only when Send() has returned without an exception, so a field whose
                // telegram failed is not listed.
                sent << field;
            }
        } catch (const EQuillonException &) {
            // A cancel ends the write quietly before its next step.
            if (!m_form.IsCancelRequested())
                throw;
        }
        return sent;
    });
}

// Hooks the readout up for this meter type. The handler starts from what the meter record knows of
// its identification and structure, and runs ReadNimbra() into the meter's own list.
void RegisterDeviceReadouts(TFormCommunication &form)
{
    form.SetDeviceReadout(nimbra::kMeterType, [](TFormCommunication &f, TMeter &meter, uint8_t &address, TReadLog log,
                                                 int) {
        TReadState state;
        state.Address = address;
        state.Header = meter.SecondaryAddress;
        state.FixedStructure = meter.FixedStructure;
        state.Mode2 = meter.Mode2;
        TNimbraProtocol protocol(f);
        // The identification of the last telegram stays with the meter also
        // when a later step fails.
        struct TKeep {
            // The destructor copies the state back on a normal return and when an exception passes
            // through. The object is declared after state and so is destroyed before it, which
            // keeps this reference valid.
            TReadState &State;
            TMeter &Meter;
            ~TKeep()
            {
                Meter.SecondaryAddress = State.Header;
                Meter.FixedStructure = State.FixedStructure;
                Meter.Mode2 = State.Mode2;
            }
        } keep{state, meter};
        protocol.ReadNimbra(state, meter.Readout, log, f.DebugMode());
        // Reached after a complete readout and after a cancelled one, since ReadNimbra() returns
        // normally in both cases; after an error the caller's address stays as it was.
        address = state.Address;
    });
}
