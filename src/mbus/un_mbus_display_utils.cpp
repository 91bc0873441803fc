/*
 * Turns decoded headers and records into the text shown to a user, and converts bytes to and from
 * hex. RecordValue chooses between a record's error, its stored text and a date or time written in
 * the default locale; RecordValueText pairs the result with RecordUnit, and the search and dump
 * functions build on that pair. Dates and times go through formats parsed once per thread and
 * parsed again when NumberFormatGeneration changes. Formats or years outside what the fast writer
 * covers fall back to QLocale.
 */
#include "mbus/un_mbus_display_utils.h"

#include "mbus/un_mbus_vife.h"

#include <QCoreApplication>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_mbus_display_utils {
    Q_DECLARE_TR_FUNCTIONS(un_mbus_display_utils)
};

// Indexed by the four-bit data field code, so the order is fixed and all 16 entries are needed.
constexpr const char *kDataTypeNames[16] = {"NO DATA", "INT-8",  "INT-16",    "INT-24", "INT-32",   "REAL-32",
                                            "INT-48",  "INT-64", "SELECTION", "BCD-2",  "BCD-4",    "BCD-6",
                                            "BCD-8",   "VARIABLE", "BCD-12",  "SPECIAL"};

// Blanks appended on the right up to width; a longer text stays whole.
QString padded(const QString &text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }

// Padding is applied after translation, so the values line up at column 25 in any language whose
// label fits; a longer label pushes its value to the right.
QString label(const char *text, const char *separator = ": ")
{
    return padded(un_mbus_display_utils::tr(text) + QLatin1String(separator), 25);
}

// Only the low byte is shown: 1FFh gives FF.
QString hex2(int value) { return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

// "%.2d": at least two digits.
QString twoDigits(qint64 value)
{
    // The sign is written apart because the field width would count it: -5 has to become -05,
    // while a width of 2 on the signed number gives -5.
    return value < 0 ? QStringLiteral("-%1").arg(-value, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The locale's long time format without its time-zone part: the times of a
// meter carry no zone, and showing the PC's would be wrong.
QString longTimeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    // Taking out the zone letter can leave a blank at the end: "HH:mm:ss t" becomes "HH:mm:ss".
    return format.trimmed();
}

// A day of the proleptic Gregorian calendar, as QDate gives it apart.
struct TCivilDate {
    // The defaults form a real day, Saturday 1 January 2000. appendTime passes them to format(),
    // which uses month and dayOfWeek as array indexes, so they must stay in range.
    int year = 2000;
    int month = 1;
    int day = 1;
    int dayOfWeek = 6;  // 1 Monday .. 7 Sunday
};

// The calendar day of a day number (days since 30 December 1899). Worked
// out directly (H. Hinnant's days-to-civil algorithm), as QDate's calendar
// code costs several times more; valid for years 1 to 9999, where the
// proleptic calendar with a year 0 and Qt's without one agree.
TCivilDate civilDate(int64_t serialDays)
{
    constexpr int64_t kUnixEpochSerial = 25569;  // 1970-01-01
    // z counts from 1 March of year 0. With years starting in March the leap day is the last day
    // of a year and does not shift the months before it.
    int64_t z = serialDays - kUnixEpochSerial + 719468;
    // An era is 400 years or 146097 days. Division in C++ rounds toward zero, so negative z is
    // shifted first to round down; doe is then always 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365, giving a year of the era from 0 to 399. For
    // serial 25569, z is 719468, era 4, doe 135080 and yoe 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are numbered from 0 for March to 11 for February; 153 is the length of five months in
    // a row from March. In the example for 25569 doy is 306, mp 10 and the day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    TCivilDate c;
    c.day = int(doy - (153 * mp + 2) / 5 + 1);
    c.month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year that began the calendar year before, so they
    // get one added: 369 + 1600 + 1 gives 1970.
    c.year = int(int64_t(yoe) + era * 400 + (c.month <= 2 ? 1 : 0));
    const int64_t unixDays = serialDays - kUnixEpochSerial;  // 1970-01-01 was a Thursday
    // The second modulo keeps days before 1970 in range. For unixDays 0 the result is 4, Thursday;
    // for -4 the inner remainder is -1, which becomes 6 and then 7, Sunday.
    c.dayOfWeek = int(((unixDays + 3) % 7 + 7) % 7) + 1;
    return c;
}

// A record's shown date and time text is put together here first: one copy
// into the caller's string at the end.
using TTextBuffer = QVarLengthArray<QChar, 96>;

void append(TTextBuffer &out, const QString &text) { out.append(text.constData(), text.size()); }

// A date or time format of the locale taken apart once. Qt parses the format
// again for every date it writes, which costs more than the rest of a
// record's decoding; this writes the same text from the parts. Formats with
// parts it does not know are left to QLocale (valid() is false).
class TDateTimeFormat {
public:
    // A default object is not valid, so the callers' valid() test sends it to QLocale.
    TDateTimeFormat() = default;
    TDateTimeFormat(const QString &format, const QLocale &locale) { parse(format, locale); }
    bool valid() const { return m_valid; }
    // Appends the text of date and time to out.
    void format(const TCivilDate &date, QTime time, TTextBuffer &out) const;

private:
    // A doubled letter means padding to two digits, or for longer runs a name or a full year. H12
    // and HH12 survive parsing only in a format that has an AM/PM part.
    enum class Tok : uint8_t { Lit, D, DD, DDD, DDDD, M, MM, MMM, MMMM, YY, YYYY, H12, HH12, H, HH, Min, MMin, S, SS, ZZZ, AmPm, AmPmLower };
    struct Part {
        Tok tok;
        QString literal;
    };
    void parse(const QString &format, const QLocale &locale);

    bool m_valid = false;
    QList<Part> m_parts;
    // Names are copied from the locale once, so format() needs no locale. Index 0 is January or
    // Monday, hence the - 1 at each use.
    QString m_monthShort[12], m_monthLong[12], m_dayShort[7], m_dayLong[7];
    QString m_amUpper, m_pmUpper, m_amLower, m_pmLower;
};

// Walks the format one run of equal characters at a time and appends a part for each. On a part it
// does not support it clears m_valid and returns early with the name tables still empty, so
// format() may be called only when valid() is true.
void TDateTimeFormat::parse(const QString &format, const QLocale &locale)
{
    // Digits other than 0..9 (Arabic, say) are left to Qt.
    m_valid = locale.zeroDigit() == QLatin1String("0");
    if (!m_valid)
        return;
    bool ampm = false;
    // Neighbouring literals are joined, so quoted text followed by punctuation is one part and one
    // append.
    auto literal = [&](const QString &text) {
        if (!m_parts.isEmpty() && m_parts.last().tok == Tok::Lit)
            m_parts.last().literal += text;
        else
            m_parts.append({Tok::Lit, text});
    };
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = format.at(i);
        // Quoted text is taken literally. A doubled quote inside it stands for one quote, an empty
        // pair of quotes is itself a quote, and text without a closing quote runs to the end of
        // the format: 'o''clock' gives o'clock.
        if (c == QLatin1Char('\'')) {
            QString text;
            ++i;
            for (; i < n; ++i) {
                if (format.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && format.at(i + 1) == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        ++i;
                        continue;
                    }
                    break;
                }
                text += format.at(i);
            }
            ++i;
            literal(text.isEmpty() ? QStringLiteral("'") : text);
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && format.at(i + run) == c)
            ++run;
        // Characters beyond ASCII become 0 and reach the default branch, so a cast cannot turn
        // them into a pattern letter.
        const char ch = char(c.unicode() < 128 ? c.unicode() : 0);
        Tok tok = Tok::Lit;
        switch (ch) {
        case 'd': tok = run == 1 ? Tok::D : run == 2 ? Tok::DD : run == 3 ? Tok::DDD : run == 4 ? Tok::DDDD : Tok::Lit; break;
        case 'M': tok = run == 1 ? Tok::M : run == 2 ? Tok::MM : run == 3 ? Tok::MMM : run == 4 ? Tok::MMMM : Tok::Lit; break;
        // A run of any other length, such as y or yyy, stays Lit and makes the format invalid
        // further down.
        case 'y': tok = run == 2 ? Tok::YY : run == 4 ? Tok::YYYY : Tok::Lit; break;
        case 'h': tok = run == 1 ? Tok::H12 : run == 2 ? Tok::HH12 : Tok::Lit; break;
        case 'H': tok = run == 1 ? Tok::H : run == 2 ? Tok::HH : Tok::Lit; break;
        case 'm': tok = run == 1 ? Tok::Min : run == 2 ? Tok::MMin : Tok::Lit; break;
        case 's': tok = run == 1 ? Tok::S : run == 2 ? Tok::SS : Tok::Lit; break;
        case 'z': tok = run == 3 ? Tok::ZZZ : Tok::Lit; break;
        case 'A': case 'a':
            // "AP"/"A" upper case, "ap"/"a" lower case.
            if (run == 1) {
                tok = ch == 'A' ? Tok::AmPm : Tok::AmPmLower;
                // The P is consumed together with the A; left in place it would reach the case
                // below and invalidate the whole format.
                if (i + 1 < n && format.at(i + 1) == QLatin1Char(ch == 'A' ? 'P' : 'p'))
                    run = 2;
                ampm = true;
            }
            break;
        case 'P': case 'p': case 't':
            tok = Tok::Lit;
            m_valid = false;  // unusual: leave it to Qt
            break;
        default:
            // Letters without a meaning in a format are plain text and must skip the check below,
            // which rejects letters.
            if (c.isLetter()) {
                literal(format.mid(i, run));
                i += run;
                continue;
            }
        }
        // A letter that is still Lit here is a pattern letter in an unsupported run, ddddd for
        // example, and ends parsing. Punctuation and blanks become literal text.
        if (tok == Tok::Lit) {
            if (c.isLetter() || !m_valid) {
                m_valid = false;
                return;
            }
            literal(format.mid(i, run));
        } else {
            m_parts.append({tok, {}});
        }
        i += run;
    }
    // This has to wait for the end of the format, because AM/PM usually follows the hour, as in
    // h:mm AP.
    if (!ampm) {  // without AM/PM, h counts 0 to 23 like H
        for (Part &p : m_parts) {
            if (p.tok == Tok::H12)
                p.tok = Tok::H;
            else if (p.tok == Tok::HH12)
                p.tok = Tok::HH;
        }
    }
    for (int m = 0; m < 12; ++m) {
        m_monthShort[m] = locale.monthName(m + 1, QLocale::ShortFormat);
        m_monthLong[m] = locale.monthName(m + 1, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        m_dayShort[d] = locale.dayName(d + 1, QLocale::ShortFormat);
        m_dayLong[d] = locale.dayName(d + 1, QLocale::LongFormat);
    }
    m_amUpper = locale.amText().toUpper();
    m_pmUpper = locale.pmText().toUpper();
    m_amLower = locale.amText().toLower();
    m_pmLower = locale.pmText().toLower();
}

// Needs a parsed, valid format, a month from 1 to 12, a dayOfWeek from 1 to 7 and a valid time;
// none of these is checked here, and the first two index the name tables.
void TDateTimeFormat::format(const TCivilDate &date, QTime time, TTextBuffer &out) const
{
    // Pads with zeros on the left and never shortens: number(7, 2) gives 07. The 12 characters
    // hold any 32-bit int with its sign, and to_chars adds no terminator, so the end comes from
    // res.ptr.
    auto number = [&out](int value, int width) {
        char buf[12];
        const auto res = std::to_chars(buf, buf + sizeof buf, value);
        for (qsizetype k = res.ptr - buf; k < width; ++k)
            out.append(QLatin1Char('0'));
        for (const char *c = buf; c < res.ptr; ++c)
            out.append(QLatin1Char(*c));
    };
    const int year = date.year, month = date.month, day = date.day;
    for (const Part &p : m_parts) {
        switch (p.tok) {
        case Tok::Lit: append(out, p.literal); break;
        case Tok::D: number(day, 1); break;
        case Tok::DD: number(day, 2); break;
        case Tok::DDD: append(out, m_dayShort[date.dayOfWeek - 1]); break;
        case Tok::DDDD: append(out, m_dayLong[date.dayOfWeek - 1]); break;
        case Tok::M: number(month, 1); break;
        case Tok::MM: number(month, 2); break;
        case Tok::MMM: append(out, m_monthShort[month - 1]); break;
        case Tok::MMMM: append(out, m_monthLong[month - 1]); break;
        // The width restores the zero the remainder loses: 2005 gives 5 and then 05.
        case Tok::YY: number(year % 100, 2); break;
        case Tok::YYYY: number(year, 4); break;
        // Hours 0 and 12 both show as 12; 15 shows as 3.
        case Tok::H12: number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 1); break;
        case Tok::HH12: number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2); break;
        case Tok::H: number(time.hour(), 1); break;
        case Tok::HH: number(time.hour(), 2); break;
        case Tok::Min: number(time.minute(), 1); break;
        case Tok::MMin: number(time.minute(), 2); break;
        case Tok::S: number(time.second(), 1); break;
        case Tok::SS: number(time.second(), 2); break;
        case Tok::ZZZ: number(time.msec(), 3); break;
        case Tok::AmPm: append(out, time.hour() < 12 ? m_amUpper : m_pmUpper); break;
        case Tok::AmPmLower: append(out, time.hour() < 12 ? m_amLower : m_pmLower); break;
        }
    }
}

// The short date and long time formats of the default locale, taken apart
// again after each RefreshNumberFormat.
struct TRecordFormats {
    // Compared with NumberFormatGeneration to tell whether the formats are current. As it starts
    // at 0, that function must return something else on the first call, or the empty formats would
    // pass as current.
    unsigned generation = 0;
    QLocale locale;
    QString timeFormat;
    TDateTimeFormat date;
    TDateTimeFormat time;
};

const TRecordFormats &recordFormats()
{
    // One copy per thread, so no lock is needed. The returned reference belongs to the calling
    // thread, and its contents change when a later call finds a new generation.
    thread_local TRecordFormats formats;
    const unsigned generation = NumberFormatGeneration();
    if (formats.generation != generation) {
        formats.generation = generation;
        // Set before the lines below, which all read the new locale from here.
        formats.locale = QLocale();
        formats.timeFormat = longTimeFormat(formats.locale);
        formats.date = TDateTimeFormat(formats.locale.dateFormat(QLocale::ShortFormat), formats.locale);
        formats.time = TDateTimeFormat(formats.timeFormat, formats.locale);
    }
    return formats;
}

// Day numbers of 0001-01-01 and 9999-12-31: the years written here; others
// are left to Qt (signs, widths).
constexpr int64_t kFirstFastDay = -693593;
constexpr int64_t kLastFastDay = 2958465;

void appendDate(const TRecordFormats &f, int64_t serialDays, TTextBuffer &out)
{
    // The time is only a filler, as a date format has no use for it.
    if (f.date.valid() && serialDays >= kFirstFastDay && serialDays <= kLastFastDay)
        f.date.format(civilDate(serialDays), QTime(0, 0), out);
    else
        append(out, f.locale.toString(SerialToDate(double(serialDays)), QLocale::ShortFormat));
}

void appendTime(const TRecordFormats &f, QTime time, TTextBuffer &out)
{
    // Both branches write the same format, the one without the zone; the fallback hands it to
    // QLocale as text.
    if (f.time.valid())
        f.time.format(TCivilDate(), time, out);
    else
        append(out, f.locale.toString(time, f.timeFormat));
}

}  // namespace

// The mask keeps any int inside the table: 18 reads entry 2, INT-16.
const QString &DataTypeName(int dataField)
{
    // Shared texts: handing one out does not allocate.
    static const std::array<QString, 16> names = [] {
        std::array<QString, 16> n;
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = QLatin1String(kDataTypeNames[i]);
        return n;
    }();
    return names[std::size_t(dataField & 0x0F)];
}

// Quantity 21 has no name of its own; the name is then found through the record's ExtensionText.
const QString &RecordName(const TCounterResult &record)
{
    return record.Quantity == 21 ? ExtensionTextOf(record.ExtensionText) : QuantityText(record.Quantity);
}

// Makes the same choice as RecordName, but from the source texts, and returns a string of its own
// instead of a reference.
QString RecordKey(const TCounterResult &record)
{
    return QString::fromUtf8(record.Quantity == 21 ? ExtensionSourceText(record.ExtensionText)
                                                   : QuantitySourceText(record.Quantity));
}

// The result refers either to a text inside record or to formatted, so both must outlive its use.
// formatted is written only when a date or time is put together; on the other paths it keeps its
// old content, so callers must read the returned reference.
const QString &RecordValue(const TCounterResult &record, QString &formatted)
{
    if (!record.ErrorText.isEmpty())
        return record.ErrorText;
    // Kind 3 is a time, 4 a date and 5 a date with time. For these ValueText holds a serial day
    // number as text, which the code below converts.
    if (record.ValueKind < 3 || record.ValueKind > 5)
        return record.ValueText;
    double serial = 0;
    // Text that is no number, or a number that gives no valid date, is shown as it stands.
    if (!TextToFloat(record.ValueText, serial) || !SerialToDate(serial).isValid())
        return record.ValueText;
    // Cuts toward zero: 45292.5 gives day 45292, and -1.25 gives -1 where rounding down would give
    // -2.
    const auto days = int64_t(std::trunc(serial));
    const QTime time = SerialToTime(serial);
    const TRecordFormats &formats = recordFormats();
    // Room for 96 characters on the stack; a longer text moves to the heap and is not cut.
    TTextBuffer out;
    if (record.ValueKind == 3) {
        appendTime(formats, time, out);
    } else {
        appendDate(formats, days, out);
        // A midnight time is left out: 45292.0 shows the date alone, 45292.5 the date, a blank and
        // the time for noon.
        if (record.ValueKind == 5 && time != QTime(0, 0)) {
            out.append(QLatin1Char(' '));
            appendTime(formats, time, out);
        }
    }
    // Written over the caller's text: no allocation when it has the room.
    formatted.resize(out.size());
    std::copy(out.cbegin(), out.cend(), formatted.begin());
    return formatted;
}

const QString &RecordUnit(const TCounterResult &record)
{
    // Shared empty text, so that a reference can be returned when there is no unit to show. That
    // is the case for errors and for kinds 3 to 5, including those whose raw text is shown.
    static const QString none;
    const bool shown = record.ErrorText.isEmpty() && (record.ValueKind < 3 || record.ValueKind > 5);
    return shown ? record.UnitText : none;
}

TRecordValue RecordValueText(const TCounterResult &record)
{
    QString formatted;
    // value may refer to the local formatted, so the result has to hold strings of its own.
    const QString &value = RecordValue(record, formatted);
    return {value, RecordUnit(record)};
}

// n counts from 1 and is lowered only on a matching name, because && skips the decrement
// otherwise; 0 finds nothing. The name is compared with RecordName's text, case included. The
// pointer leads into list and is good only while list stays unchanged.
const TCounterResult *FindRecord(const TCounterList &list, const QString &name, int n)
{
    for (const TCounterResult &record : list)
        if (RecordName(record) == name && --n == 0)
            return &record;
    return nullptr;
}

// No match gives a null string. A record with an error gives the error text, without a unit.
QString FindRecordValue(const TCounterList &list, const QString &name, int n)
{
    const TCounterResult *r = FindRecord(list, name, n);
    if (!r)
        return QString();
    const TRecordValue v = RecordValueText(*r);
    return v.Unit.isEmpty() ? v.Value : v.Value + QLatin1Char(' ') + v.Unit;
}

QStringList HeaderDumpLines(const TTelegramHeader &header, TDataStructure structure, int address)
{
    QStringList lines;
    lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Meter ID")) +
                 QStringLiteral("%1").arg(header.Id, 8, 16, QLatin1Char('0')).toUpper();
    // 254 addresses any single meter on the line, so it says nothing about this meter's own
    // address and is left out.
    if (address != 254)
        lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Primary m-bus address")) + hex2(address) +
                     QStringLiteral(" hex = ") + QString::number(address);
    // A fixed-structure answer does not carry these fields; its decoder only fills in 0 for
    // manufacturer and version and 15 for the medium.
    if (structure == TDataStructure::Variable) {
        lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Manufacturer")) +
                     QStringLiteral("%1").arg(header.Manufacturer, 4, 16, QLatin1Char('0')).toUpper() +
                     QStringLiteral(" hex = ") + header.ManufacturerText;
        lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Generation")) + hex2(header.Version) +
                     QStringLiteral(" hex");
        lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Measured Medium"), ":") + hex2(header.Medium) +
                     QStringLiteral(" hex = ") + MediumText(header.Medium);
    }
    lines << label(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Status")) + hex2(header.Status) + QStringLiteral(" hex");
    return lines;
}

// Gives two lines per record, the coding first and the value below it. from is an index starting
// at 0; a negative one is taken as 0, and one past the end leaves just the heading, if asked for.
QStringList RecordDumpLines(const TCounterList &list, TDataStructure structure, qsizetype from, TDumpHeading heading)
{
    QStringList lines;
    if (heading == TDumpHeading::With)
        lines << un_mbus_display_utils::tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Counters")) + QStringLiteral(": ");
    const QString device = un_mbus_display_utils::tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Device #")) + QStringLiteral(": ");
    const QString tariff = un_mbus_display_utils::tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Tariff #")) + QStringLiteral(": ");
    const QString storage = un_mbus_display_utils::tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Storage #")) + QStringLiteral(": ");
    const QString medium = un_mbus_display_utils::tr(QT_TRANSLATE_NOOP("un_mbus_display_utils", "Measured Medium")) + QStringLiteral(": ");
    for (qsizetype i = qMax<qsizetype>(from, 0); i < list.size(); ++i) {
        const TCounterResult &r = list.at(i);
        // Numbered by place in the whole list, so a dump continued with from = 5 goes on with 006.
        QString fields = QStringLiteral("%1:").arg(i + 1, 3, 10, QLatin1Char('0'));
        if (structure == TDataStructure::Variable) {
            // The widths are minimums. "DIB = " and four bytes in hex take 14 of the 15
            // characters; a longer DIB is shown whole and moves the columns after it.
            fields += padded(QStringLiteral("DIB = ") + BytesToHex(r.DIB.view()), 15) + padded(DataTypeName(r.DataField), 11) +
                      padded(FunctionText(r.FunctionField), 25) + padded(QStringLiteral("VIB = ") + BytesToHex(r.VIB.view()), 25) +
                      padded(device + twoDigits(r.SubUnit), 15) + padded(tariff + twoDigits(r.Tariff), 15) +
                      padded(storage + twoDigits(r.StorageNumber), 15);
        } else {
            // Records of a fixed structure have no DIB or VIB to show, but each has its own
            // medium.
            fields += padded(DataTypeName(r.DataField), 11) + padded(FunctionText(r.FunctionField), 25) + medium +
                      MediumText(r.Medium);
        }
        lines << fields;
        const TRecordValue v = RecordValueText(r);
        QString value = QStringLiteral("  ") + RecordName(r) + QStringLiteral(" = ") + v.Value;
        if (!v.Unit.isEmpty())
            value += QStringLiteral(" [") + v.Unit + QLatin1Char(']');
        if (!r.Remark.isEmpty())
            value += QStringLiteral(" (") + r.Remark + QLatin1Char(')');
        lines << value;
    }
    return lines;
}

QString BytesToHex(QByteArrayView bytes)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // The characters start uninitialised; the loop fills all of them, as it writes exactly two per
    // byte.
    QString out(bytes.size() * 2, Qt::Uninitialized);
    QChar *p = out.data();
    for (const char c : bytes) {
        // Without the cast a byte from 80h up could be negative, and b >> 4 would index before the
        // table.
        const auto b = uint8_t(c);
        *p++ = QChar(kDigits[b >> 4]);
        *p++ = QChar(kDigits[b & 0x0F]);
    }
    return out;
}

// Blanks may stand between bytes but not inside one: "1A 2B" gives two bytes, "1 A2" fails. An
// empty text succeeds with no bytes. After a failure bytes holds what was read up to that point.
bool HexToBytes(QStringView text, QByteArray &bytes)
{
    bytes.clear();
    bytes.reserve(text.size() / 2);
    // -1 means that no first digit is waiting for its partner.
    int high = -1;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int nibble;
        if (u >= u'0' && u <= u'9')
            nibble = u - u'0';
        else if (u >= u'a' && u <= u'f')
            nibble = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            nibble = u - u'A' + 10;
        else if (c.isSpace() && high < 0)
            continue;
        else
            return false;
        if (high < 0) {
            high = nibble;
        } else {
            bytes.append(char((high << 4) | nibble));
            high = -1;
        }
    }
    // A digit still waiting at the end means an odd count, which is a failure.
    return high < 0;
}

// Accepts the same layout as the overload above, but bytes is sized in advance and cut to length
// only on success; after false its content must not be used.
bool HexToBytes(QByteArrayView text, QByteArray &bytes)
{
    // Lines of a log are read by the million: the digits are written straight
    // into the result, and only characters beyond ASCII ask Qt what a blank is.
    static constexpr auto kNibble = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int c = '0'; c <= '9'; ++c)
            t[size_t(c)] = int8_t(c - '0');
        for (int c = 'a'; c <= 'f'; ++c)
            t[size_t(c)] = int8_t(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c)
            t[size_t(c)] = int8_t(c - 'A' + 10);
        return t;
    }();
    // Two digits make one byte, so half the text is the most that can be written, and the loop
    // needs no bounds check on out.
    bytes.resize(text.size() / 2);
    char *out = bytes.data();
    // Read as unsigned, so that every byte is a valid index from 0 to 255 into kNibble.
    const auto *p = reinterpret_cast<const uint8_t *>(text.data());
    const auto *const end = p + text.size();
    while (p < end) {
        const int high = kNibble[*p];
        if (high < 0) {
            // Bytes from 80h up are judged as the Unicode character of the same number, so A0h,
            // the no-break space, counts as a blank.
            const bool blank = *p == ' ' || (*p >= '\t' && *p <= '\r') || (*p >= 0x80 && QChar(char16_t(*p)).isSpace());
            if (!blank)
                return false;
            ++p;
            continue;
        }
        // A lone digit at the end fails here, before the second digit would be read past the end.
        if (++p == end)
            return false;
        // A blank is -1 in the table too, so a blank inside a pair is refused.
        const int low = kNibble[*p++];
        if (low < 0)
            return false;
        *out++ = char((high << 4) | low);
    }
    // Blanks made the first size too large: "1A 2B 3C" has 8 characters and reserves 4 bytes, of
    // which 3 are kept.
    bytes.truncate(out - bytes.data());
    return true;
}
