/*
 * Turns a grid's contents into the bytes of an HTML page, an XML document, an Excel workbook or a
 * text file, and writes them to a target. A model is first read cell by cell into a TExportTable,
 * where the displayed text is kept beside a typed value; the writers then work from that table
 * alone. Several meters' tables become one sheet each in a workbook, and are joined under two
 * extra columns for the other formats. The writers index cells by column number, so each row must
 * have as many cells as the table has columns. The bytes are complete in memory before the file is
 * written.
 */
#include "meters/Unit_GridExport.h"

#include "files/un_safe_file.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct Unit_GridExport {
    // Gives the struct a static tr() whose context is "Unit_GridExport". The QT_TRANSLATE_NOOP
    // marks below name the same context; if the two differ, the marked texts are no longer found
    // at run time.
    Q_DECLARE_TR_FUNCTIONS(Unit_GridExport)
};

// Indexed by the numeric value of TExportFormat in ExportFormatInfo, so the rows must stay in the
// order of that enum. The names are only marked for translation here; whoever shows them has to
// translate them.
constexpr std::array<TExportFormatInfo, kExportFormatCount> kFormats = {{
    {QT_TRANSLATE_NOOP("Unit_GridExport", "HTML"), "html", QT_TRANSLATE_NOOP("Unit_GridExport", "HTML")},
    {QT_TRANSLATE_NOOP("Unit_GridExport", "XML"), "xml", QT_TRANSLATE_NOOP("Unit_GridExport", "XML")},
    {QT_TRANSLATE_NOOP("Unit_GridExport", "Excel"), "xlsx",
     QT_TRANSLATE_NOOP("Unit_GridExport", "Microsoft Excel")},
    {QT_TRANSLATE_NOOP("Unit_GridExport", "Text"), "txt", QT_TRANSLATE_NOOP("Unit_GridExport", "Text")},
}};

// Digits a spreadsheet keeps of a number; a longer one stays text, so that
// no digit the grid shows is lost.
constexpr int kMaxSignificantDigits = 15;
// Excel's limit of one cell's text, in UTF-8 bytes as libxlsxwriter counts.
constexpr qsizetype kMaxCellBytes = 32767;
// Widest column sized by its content, in characters.
constexpr int kMaxContentWidth = 60;

// ---------------------------------------------------------------------------
// Cells

// The text a grid's item delegate shows for a value that is not a text.
QString delegateText(const QVariant &value)
{
    // A default-constructed QLocale is the application's default locale. numberShape parses with
    // the same one, so a number written here with group separators, such as "12,345" in an English
    // locale, is recognised again as a grouped number. Doubles use the shortest digits that read
    // back to the same value.
    const QLocale locale;
    switch (value.typeId()) {
    case QMetaType::Double:
        return locale.toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float:
        return locale.toString(value.toFloat(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return locale.toString(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return locale.toString(value.toULongLong());
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return locale.toString(value.toTime(), QLocale::ShortFormat);
    // Date and time are formatted apart and joined with one blank, which is also how the
    // workbook's combined date and time format is built.
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
               locale.toString(dt.time(), QLocale::ShortFormat);
    }
    default:
        return value.toString();
    }
}

// Lists the same numeric types as delegateText. A type outside the list, a bool for example, is
// exported as the text the grid shows.
bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// How a number's text is written, when it is a plain number in the user's
// locale: digits after the decimal separator (-1 in exponent form) and
// whether it has group separators. Nothing when the text is anything else
// (a unit behind it, leading zeros, more digits than a spreadsheet keeps),
// which then stays text.
struct TNumberShape {
    // -1 makes numberFormat choose "General", because a fixed count of decimals says nothing about
    // a number in exponent form.
    int Decimals = 0;
    bool Grouped = false;
};

// Matches the shown text against the locale's way of writing numbers. In an English locale
// "1,234.50" gives whole part "1,234", which is grouped, and fraction "50", so Decimals is 2 and
// Grouped is true. "12.5 kWh" does not match and gives nothing. Signs other than the plain "+" and
// "-" do not match either.
std::optional<TNumberShape> numberShape(const QString &text)
{
    // The pattern of the current locale, made again when the locale changes.
    thread_local QString localeName;
    // The cached pattern and separator are thread_local, so exports on different threads need no
    // lock around them.
    thread_local QString group;
    thread_local QRegularExpression re;
    const QLocale locale;
    // A new QRegularExpression is valid but has an empty pattern, so the test for emptiness is
    // what builds it on the first call of a thread. Afterwards it is rebuilt when the locale's
    // name changes.
    if (!re.isValid() || re.pattern().isEmpty() || localeName != locale.name()) {
        localeName = locale.name();
        group = locale.groupSeparator();
        const QString point = QRegularExpression::escape(locale.decimalPoint());
        // Digits in groups of three after the first, or without groups.
        const QString whole = group.isEmpty()
                                  ? QStringLiteral("\\d+")
                                  : QStringLiteral("\\d{1,3}(?:%1\\d{3})+|\\d+").arg(QRegularExpression::escape(group));
        // The grouped form stands first in the alternation and the anchors force the whole text to
        // fit one of them. "1,234" is accepted as grouped and "1234" as plain, while "12,34" fits
        // neither in a locale that groups with commas.
        re.setPattern(QStringLiteral("^[+\\-]?(%1)(?:%2(\\d*))?([eE][+\\-]?\\d+)?$").arg(whole, point));
    }
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(1);
    // The separators are taken out before the checks for leading zeros and length, so they are not
    // counted as digits.
    const bool grouped = !group.isEmpty() && whole.contains(group);
    if (grouped)
        whole.remove(group);
    const QString fraction = m.captured(2);
    // "007" is a code, not seven.
    if (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        return std::nullopt;
    QString digits = whole + fraction;
    // Leading zeros carry no precision and are not counted: "0.00123" has the digits "000123",
    // which shrink to "123", three significant digits. Zeros at the end do count, since the grid
    // shows them.
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits.remove(0, 1);
    // A serial number of sixteen digits would come back from a spreadsheet with its last digit
    // changed, so it is refused here and stays text.
    if (digits.size() > kMaxSignificantDigits)
        return std::nullopt;
    TNumberShape shape;
    shape.Grouped = grouped;
    shape.Decimals = m.hasCaptured(3) ? -1 : static_cast<int>(fraction.size());
    return shape;
}

Qt::Alignment alignmentOf(const QVariant &value)
{
    // A model may give the alignment as Qt::Alignment or as a plain integer, and both are
    // understood. No value gives no flags, which ExportCellOf reads as not aligned right.
    if (!value.isValid())
        return {};
    if (value.typeId() == qMetaTypeId<Qt::Alignment>())
        return value.value<Qt::Alignment>();
    return Qt::Alignment(value.toInt());
}

// ---------------------------------------------------------------------------
// Texts

// The characters XML 1.0 admits; the others (control bytes a meter may send
// in a plain-text unit) become U+FFFD, so that the document stays well-formed.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A complete surrogate pair is one character beyond U+FFFF and is copied as two units,
        // with the index moved past the second. A half without its partner fails this test and is
        // replaced in the next branch, since it cannot be written as valid UTF-8.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || c.isSurrogate() || u == 0xFFFE ||
                   u == 0xFFFF) {
            out += QChar(0xFFFD);
        } else {
            out += c;
        }
    }
    return out;
}

// Characters a fixed-width line counts: code points, not UTF-16 units.
int widthOf(const QString &text)
{
    // The low half of a surrogate pair adds nothing, so a pair counts once. Both the column widths
    // and the padding use this count; they have to agree or the columns of a fixed-width file
    // shift.
    int n = 0;
    for (const QChar c : text)
        n += c.isLowSurrogate() ? 0 : 1;
    return n;
}

QString padded(const QString &text, int width, bool right)
{
    // A text wider than the column gets no fill and is not cut; without the lower bound of 0 the
    // count of blanks would be negative.
    const QString fill(std::max(0, width - widthOf(text)), QLatin1Char(' '));
    return right ? fill + text : text + fill;
}

// One line of a fixed-width file holds a cell in one line.
QString oneLine(QString text)
{
    // The pair is replaced first, so that a Windows line break becomes one blank and not two:
    // "a\r\nb" gives "a b".
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return text;
}

// A text that a spreadsheet would take for a formula when it opens the
// file ("=HYPERLINK(...)" sent by a meter) gets a leading apostrophe, which
// spreadsheets show as text. Numbers ("-12.5") are not touched.
QString formulaSafe(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A leading "=", "+" or "@" is enough to get the apostrophe, even before digits. A leading
    // minus depends on the next character: "-12.5 kWh" stays as it is, "-A1" becomes "'-A1". A
    // lone "-" stays too, as it is a common sign for no value.
    const QChar first = text.front();
    bool risky = first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('@');
    if (first == QLatin1Char('-') && text.size() > 1) {
        const QChar next = text.at(1);
        risky = !(next.isDigit() || next == QLatin1Char('-') || next == QLatin1Char(' ') || next == QLatin1Char('.') ||
                  next == QLatin1Char(','));
    }
    return risky ? QLatin1Char('\'') + text : text;
}

QString csvField(const QString &text, QChar delimiter)
{
    // Blanks at either end also cause quoting, because some readers drop them from a bare field. A
    // tab as delimiter is covered by the first test like the other delimiters.
    const bool quote = text.contains(delimiter) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                       (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    QString out = text;
    // Inner quotes are doubled before the outer ones are added, otherwise the outer pair would be
    // doubled as well. The text a"b becomes "a""b" in the file.
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// ---------------------------------------------------------------------------
// The header part: who the values belong to

// A meter's identity as fields: the machine key (XML attributes, "#" lines
// of text files, as the CLI's JSON names them), the caption people read
// (HTML, workbook) and the value (dates ISO 8601, no locale).
struct TMetaField {
    // More than a label: shownValue and excelBytes compare this key to choose how a value is
    // written, and it appears as attribute name and line prefix in exported files. Renaming one
    // changes both.
    const char *Key;
    const char *Caption;
    QString Value;
};

QString isoDateTime(const QDateTime &t) { return t.isValid() ? t.toString(Qt::ISODate) : QString(); }

// Gives the same fields in the same order for every meter, with an empty value where something is
// unknown. The HTML heading takes its captions from the first meter, and the workbook picks a
// field of each meter by its index, so a field must not be left out for single meters.
QVector<TMetaField> metaFields(const TExportMeter &m)
{
    return {
        {"meter_id", QT_TRANSLATE_NOOP("Unit_GridExport", "Meter ID"), m.Id},
        {"manufacturer", QT_TRANSLATE_NOOP("Unit_GridExport", "Manufacturer"), m.Manufacturer},
        {"meter_type", QT_TRANSLATE_NOOP("Unit_GridExport", "Type"), QString::number(m.Type)},
        {"type_name", QT_TRANSLATE_NOOP("Unit_GridExport", "Type name"), m.TypeName},
        {"address", QT_TRANSLATE_NOOP("Unit_GridExport", "Primary address"),
         m.Address >= 0 ? QString::number(m.Address) : QString()},
        {"read_time", QT_TRANSLATE_NOOP("Unit_GridExport", "Read at"), isoDateTime(m.ReadTime)},
    };
}

QString captionOf(const TMetaField &f) { return Unit_GridExport::tr(f.Caption); }

// People read the time with a blank instead of ISO's "T".
QString shownValue(const TMetaField &f)
{
    // The replacement works on a copy; the stored value keeps its ISO form for XML and text files.
    return qstrcmp(f.Key, "read_time") == 0 ? QString(f.Value).replace(QLatin1Char('T'), QLatin1Char(' ')) : f.Value;
}

}  // namespace

// Builds the "#" lines that textBytes puts above the column titles. Meters are separated by a line
// holding just "#", and oneLine keeps a value with a line break from starting a line without the
// mark.
QStringList ExportMetaLines(const QVector<TExportMeter> &meters)
{
    QStringList lines;
    for (qsizetype i = 0; i < meters.size(); ++i) {
        if (i)
            lines << QStringLiteral("#");
        // Key and value go into the same arg() call. With two calls in a row, a "%1" or "%2"
        // inside a value could be taken for a placeholder.
        for (const TMetaField &f : metaFields(meters[i]))
            lines << QStringLiteral("# %1: %2").arg(QLatin1String(f.Key), oneLine(f.Value));
    }
    return lines;
}

namespace {

// Put in front of the text formats so that a spreadsheet opening the file directly recognises
// UTF-8 instead of assuming the system's code page.
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QLatin1String kLineEnd("\r\n");

// ---------------------------------------------------------------------------
// Writers

QByteArray textBytes(const TExportTable &table, TTextDelimiter delimiter, TMetaLines meta)
{
    // The column count comes from the titles, not from the rows. The fixed-width branch below
    // reads that many cells of each row without a check.
    const qsizetype columns = table.Columns.size();
    QStringList lines;
    lines.reserve(table.Rows.size() + 1);
    if (meta == TMetaLines::On)
        lines << ExportMetaLines(table.Meters);
    if (delimiter == TTextDelimiter::None) {
        QVector<int> widths(columns, 0);
        for (qsizetype c = 0; c < columns; ++c)
            widths[c] = widthOf(oneLine(table.Columns[c].Title));
        // Two passes are needed, since the first line cannot be padded before the last row has
        // been measured. A title "Energy" over the cells "7" and "12345678" gives a width of 8.
        // The measured text is the oneLine form, the same that is written.
        for (const auto &row : table.Rows)
            for (qsizetype c = 0; c < columns; ++c)
                widths[c] = std::max(widths[c], widthOf(oneLine(row[c].Text)));
        // Lays out one line from two functions, one for the text and one for the alignment of a
        // column, so that titles and rows share the padding. Titles are aligned left, cells as the
        // grid aligns them.
        auto line = [&](auto cellText, auto right) {
            QString out;
            for (qsizetype c = 0; c < columns; ++c) {
                if (c)
                    out += QLatin1Char(' ');
                out += padded(oneLine(cellText(c)), widths[c], right(c));
            }
            // Removes the fill behind the last column and behind empty cells at the end of a row,
            // so lines of such a file may differ in length.
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            return out;
        };
        lines << line([&](qsizetype c) { return table.Columns[c].Title; }, [](qsizetype) { return false; });
        for (const auto &row : table.Rows)
            lines << line([&](qsizetype c) { return row[c].Text; }, [&](qsizetype c) { return row[c].AlignRight; });
    } else {
        const QChar sep = delimiter == TTextDelimiter::Comma       ? QLatin1Char(',')
                          : delimiter == TTextDelimiter::Semicolon ? QLatin1Char(';')
                                                                   : QLatin1Char('\t');
        QStringList cells;
        for (const TExportColumn &column : table.Columns)
            cells << csvField(column.Title, sep);
        lines << cells.join(sep);
        for (const auto &row : table.Rows) {
            cells.clear();
            // Just cells of kind Text get the apostrophe. A cell recognised as a number, such as
            // "-12.5", is written unchanged so that it can still be calculated with. An empty cell
            // adds an empty field, which keeps the following cells in their columns.
            for (const TExportCell &cell : row)
                cells << csvField(cell.Kind == TExportCellKind::Text ? formulaSafe(cell.Text) : cell.Text, sep);
            lines << cells.join(sep);
        }
    }
    // The last line gets a line end as well. A table without rows still gives its title line.
    return kUtf8Bom + (lines.join(kLineEnd) + kLineEnd).toUtf8();
}

// Texts from the table and the meters enter the page through here: characters outside XML's range
// are replaced, then markup characters are escaped, so a cell "<b>" is shown as those three
// characters.
QString htmlText(const QString &text) { return xmlSafe(text).toHtmlEscaped(); }

QByteArray htmlBytes(const TExportTable &table)
{
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n");
    h += QStringLiteral("<meta name=\"generator\" content=\"Quillon 3\"/>\n");
    h += QStringLiteral("<title>%1</title>\n").arg(htmlText(table.Title));
    // Thin rules, the header repeated on every printed page, no row split
    // across pages, and smaller type on paper.
    h += QStringLiteral(
        "<style>\n"
        "body { font-family: sans-serif; font-size: 10pt; color: #000; background: #fff; }\n"
        "table { border-collapse: collapse; }\n"
        "caption { text-align: left; font-weight: bold; padding: 4px 0; }\n"
        "th, td { border: 1px solid #999; padding: 2px 6px; text-align: left; vertical-align: top;"
        " white-space: pre-wrap; }\n"
        "th { background: #e8e8e8; }\n"
        "td.n { text-align: right; }\n"
        "h1 { font-size: 12pt; margin: 0 0 6px 0; }\n"
        "table.meters { margin-bottom: 10px; }\n"
        "tr.group th { text-align: left; background: #f4f4f4; }\n"
        "thead { display: table-header-group; }\n"
        "tr { page-break-inside: avoid; break-inside: avoid; }\n"
        "@media print { body { font-size: 8pt; } th { background: none; border-bottom: 2px solid #000; } }\n"
        "</style>\n</head>\n<body>\n");
    // The heading: the grid's title and the meters' identities.
    h += QStringLiteral("<h1>%1</h1>\n").arg(htmlText(table.Title));
    // The captions come from the first meter, which works because metaFields gives each meter the
    // same fields in the same order. An export without meters has no such table.
    if (!table.Meters.isEmpty()) {
        h += QStringLiteral("<table class=\"meters\">\n<thead>\n<tr>");
        for (const TMetaField &f : metaFields(table.Meters.front()))
            h += QStringLiteral("<th>%1</th>").arg(htmlText(captionOf(f)));
        h += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
        for (const TExportMeter &m : table.Meters) {
            h += QStringLiteral("<tr>");
            for (const TMetaField &f : metaFields(m))
                h += QStringLiteral("<td>%1</td>").arg(htmlText(shownValue(f)));
            h += QStringLiteral("</tr>\n");
        }
        h += QStringLiteral("</tbody>\n</table>\n");
    }
    h += QStringLiteral("<table>\n<caption>%1</caption>\n<thead>\n<tr>").arg(htmlText(table.Title));
    for (const TExportColumn &column : table.Columns)
        h += QStringLiteral("<th>%1</th>").arg(htmlText(column.Title));
    h += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    // The grid's group rows as headings across the table, where the grid shows them.
    qsizetype group = 0;
    // Writes the group rows due before the given row. The index "group" is shared by the calls and
    // moves forward only, so Groups must be sorted by BeforeRow. With groups before rows 0 and 3,
    // the first is written ahead of row 0, nothing at 1 and 2, and the second ahead of row 3.
    auto groupsBefore = [&](qsizetype row) {
        // The group's text is filled in by the last arg() call. Were it first, a "%2" within the
        // text could be replaced by the next argument.
        for (; group < table.Groups.size() && table.Groups[group].BeforeRow <= row; ++group)
            h += QStringLiteral("<tr class=\"group\"><th colspan=\"%1\">%2</th></tr>\n")
                     .arg(std::max<qsizetype>(1, table.Columns.size()))
                     .arg(htmlText(table.Groups[group].Text));
    };
    for (qsizetype r = 0; r < table.Rows.size(); ++r) {
        const auto &row = table.Rows[r];
        groupsBefore(r);
        h += QStringLiteral("<tr>");
        for (const TExportCell &cell : row)
            h += (cell.AlignRight ? QStringLiteral("<td class=\"n\">") : QStringLiteral("<td>")) + htmlText(cell.Text) +
                 QStringLiteral("</td>");
        h += QStringLiteral("</tr>\n");
    }
    // A group with no rows behind it has BeforeRow equal to the row count and is not reached in
    // the loop, so it is written here.
    groupsBefore(table.Rows.size());
    h += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return h.toUtf8();
}

// These words are the values of the "type" attribute in the XML file, so programs reading it
// depend on them. They are not translated. xmlBytes writes empty cells without a type and does not
// ask for their name.
const char *kindName(TExportCellKind kind)
{
    switch (kind) {
    case TExportCellKind::Number: return "number";
    case TExportCellKind::Date: return "date";
    case TExportCellKind::Time: return "time";
    case TExportCellKind::DateTime: return "datetime";
    case TExportCellKind::Text:
    case TExportCellKind::Empty: break;
    }
    return "text";
}

// Milliseconds appear only when there are some: "12:30:05", but "12:30:05.250" for a quarter of a
// second more.
QString isoTime(const QTime &time)
{
    return time.toString(time.msec() ? Qt::ISODateWithMs : Qt::ISODate);
}

// The value of a typed cell in a form any program reads: the number with
// '.' and its shortest exact digits, ISO 8601 dates and times.
QString machineValue(const TExportCell &cell)
{
    // Independent of the user's locale, unlike the cell's text. A cell shown as "1.234,50" in a
    // German grid has the value "1234.5". Text and Empty give nothing, and xmlBytes does not ask
    // for them.
    switch (cell.Kind) {
    case TExportCellKind::Number: return QString::number(cell.Number, 'g', QLocale::FloatingPointShortest);
    case TExportCellKind::Date: return cell.Date.toString(Qt::ISODate);
    case TExportCellKind::Time: return isoTime(cell.Time);
    case TExportCellKind::DateTime: return cell.Date.toString(Qt::ISODate) + QLatin1Char('T') + isoTime(cell.Time);
    case TExportCellKind::Text:
    case TExportCellKind::Empty: break;
    }
    return {};
}

QByteArray xmlBytes(const TExportTable &table)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("grid"));
    w.writeAttribute(QStringLiteral("name"), xmlSafe(table.GridName));
    w.writeAttribute(QStringLiteral("title"), xmlSafe(table.Title));
    // One meter: its identity on the root; several: one element each.
    auto writeMeter = [&w](const TExportMeter &m) {
        for (const TMetaField &f : metaFields(m))
            w.writeAttribute(QLatin1String(f.Key), xmlSafe(f.Value));
    };
    // Has to run before "columns" is started: QXmlStreamWriter accepts attributes only directly
    // after a start tag, and with a single meter they belong to the root element. The same holds
    // for the empty "meter" elements, which take their attributes right after writeEmptyElement.
    if (table.Meters.size() == 1) {
        writeMeter(table.Meters.front());
    } else if (table.Meters.size() > 1) {
        w.writeStartElement(QStringLiteral("meters"));
        for (const TExportMeter &m : table.Meters) {
            w.writeEmptyElement(QStringLiteral("meter"));
            writeMeter(m);
        }
        w.writeEndElement();
    }
    w.writeStartElement(QStringLiteral("columns"));
    for (qsizetype c = 0; c < table.Columns.size(); ++c) {
        w.writeStartElement(QStringLiteral("column"));
        // Counted from 1, like the "column" attribute of the cells below, so a cell can be matched
        // to its title by number.
        w.writeAttribute(QStringLiteral("index"), QString::number(c + 1));
        w.writeCharacters(xmlSafe(table.Columns[c].Title));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("rows"));
    for (qsizetype r = 0; r < table.Rows.size(); ++r) {
        w.writeStartElement(QStringLiteral("row"));
        w.writeAttribute(QStringLiteral("index"), QString::number(r + 1));
        const auto &row = table.Rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            const TExportCell &cell = row[c];
            // An empty cell is still written, without type and value, so that each row lists its
            // columns in full.
            if (cell.Kind == TExportCellKind::Empty) {
                w.writeEmptyElement(QStringLiteral("cell"));
                w.writeAttribute(QStringLiteral("column"), QString::number(c + 1));
                continue;
            }
            w.writeStartElement(QStringLiteral("cell"));
            w.writeAttribute(QStringLiteral("column"), QString::number(c + 1));
            w.writeAttribute(QStringLiteral("type"), QLatin1String(kindName(cell.Kind)));
            // A typed cell carries both forms: the attribute holds the value for programs and the
            // element's text holds what the grid showed, which may be rounded.
            if (cell.Kind != TExportCellKind::Text)
                w.writeAttribute(QStringLiteral("value"), machineValue(cell));
            w.writeCharacters(xmlSafe(cell.Text));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

// A worksheet name Excel accepts: at most 31 characters, none of []:*?/\,
// not starting or ending with an apostrophe.
QByteArray sheetName(const QString &title)
{
    QString name = title;
    static const QRegularExpression bad(QStringLiteral("[\\[\\]:*?/\\\\\\x{0}-\\x{1F}]"));
    name.replace(bad, QStringLiteral(" "));
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    // The cut comes before the trailing apostrophes are removed, because the cut itself can leave
    // one at the end.
    name = name.left(31);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    name = name.trimmed();
    // A title made up of nothing but forbidden characters ends up empty here and gets the default
    // name, since Excel does not accept an empty one.
    return (name.isEmpty() ? QStringLiteral("Sheet1") : name).toUtf8();
}

// A cell's text as libxlsxwriter takes it: UTF-8, cut to Excel's limit at a
// character boundary.
QByteArray cellUtf8(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= kMaxCellBytes)
        return utf8;
    // Steps back while the first byte to be dropped is a continuation byte (binary 10xxxxxx). If a
    // two-byte character covers the bytes 32766 and 32767, the byte at 32767 is a continuation, so
    // the end moves to 32766 and the whole character is dropped instead of half of it.
    qsizetype end = kMaxCellBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    utf8.truncate(end);
    return utf8;
}

QString timeFormatOf(const QLocale &locale)
{
    // The long time format without its zone, as the readings show times.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // "HH:mm:ss t" becomes "HH:mm:ss": taking out the zone letter leaves a blank, which the
    // trimming removes.
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

// Owns one libxlsxwriter workbook. On the normal way Close() ends it and reports errors; if an
// exception passes through, the destructor ends it and ignores them, as a destructor must not
// throw.
class TWorkbook {
public:
    explicit TWorkbook(const QString &path, const QString &tmpFolder)
        : m_path(QFile::encodeName(path)), m_tmp(QFile::encodeName(tmpFolder))
    {
        lxw_workbook_options options{};
        // With constant memory off, the library keeps the cells in memory and writes the file when
        // the workbook is closed. Its own temporary files go into the given folder and vanish with
        // it.
        options.constant_memory = LXW_FALSE;
        options.tmpdir = m_tmp.data();
        options.use_zip64 = LXW_FALSE;
        m_book = workbook_new_opt(m_path.constData(), &options);
        if (!m_book)
            throw EExportException(Unit_GridExport::tr("The workbook could not be made: %1").arg(Unit_GridExport::tr("out of memory")));
    }
    ~TWorkbook()
    {
        // A workbook not closed yet (an exception on the way) still has to
        // free its memory; its file is thrown away with the temporary folder.
        if (m_book)
            workbook_close(m_book);
    }
    // A copy would hold the same workbook pointer, and both destructors would close it.
    TWorkbook(const TWorkbook &) = delete;
    TWorkbook &operator=(const TWorkbook &) = delete;

    lxw_workbook *Book() const { return m_book; }

    // The format of a number format text, made once per workbook.
    lxw_format *NumberFormat(const QString &format)
    {
        // Without the cache each cell would add its own format to the workbook. The formats belong
        // to the workbook and are freed with it, so a returned pointer must not be used after
        // Close().
        auto it = m_formats.find(format);
        if (it != m_formats.end())
            return it.value();
        lxw_format *f = workbook_add_format(m_book);
        format_set_num_format(f, format.toUtf8().constData());
        m_formats.insert(format, f);
        return f;
    }

    void Close()
    {
        // The member is cleared before the call, because workbook_close frees the workbook even
        // when it fails. Otherwise the exception thrown below would lead the destructor to close
        // it a second time. Call it once, after the last cell is written.
        lxw_workbook *book = m_book;
        m_book = nullptr;
        const lxw_error error = workbook_close(book);
        if (error != LXW_NO_ERROR)
            throw EExportException(Unit_GridExport::tr("The workbook could not be made: %1").arg(QString::fromUtf8(lxw_strerror(error))));
    }

private:
    QByteArray m_path;
    QByteArray m_tmp;
    lxw_workbook *m_book = nullptr;
    QHash<QString, lxw_format *> m_formats;
};

// Wraps the library calls that return an error code, so that a failure ends the export with an
// exception instead of leaving a workbook with gaps.
void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw EExportException(Unit_GridExport::tr("The workbook could not be made: %1").arg(QString::fromUtf8(lxw_strerror(error))));
}

QString numberFormat(const TExportCell &cell)
{
    // Decimals 2 with grouping gives "#,##0.00", 0 without grouping gives "0", and -1 gives
    // "General". The comma and point here are Excel's format symbols; Excel shows the separators
    // of its own locale in their place.
    if (cell.Decimals < 0)
        return QStringLiteral("General");
    QString format = cell.Grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (cell.Decimals > 0)
        format += QLatin1Char('.') + QString(cell.Decimals, QLatin1Char('0'));
    return format;
}

// The sheet names of the tables: a meter's ID where the tables are several
// meters', else the title; each name once in the workbook.
QVector<QByteArray> sheetNames(const QVector<TExportTable> &tables)
{
    QVector<QByteArray> names;
    QSet<QString> used;
    for (const TExportTable &table : tables) {
        const bool byMeter = tables.size() > 1 && table.Meters.size() == 1;
        const QString base = QString::fromUtf8(sheetName(byMeter ? table.Meters.front().Id : table.Title));
        QString name = base;
        // Names are compared in lower case because Excel treats "Values" and "values" as the same
        // sheet. The number is added to at most 25 characters, which leaves room for " (999)"
        // within the limit of 31. Two tables titled "Values" give "Values" and "Values (2)".
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = QString::fromUtf8(sheetName(base.left(25) + QStringLiteral(" (%1)").arg(n)));
        used.insert(name.toLower());
        names << name.toUtf8();
    }
    return names;
}

QByteArray excelBytes(const QVector<TExportTable> &tables)
{
    // libxlsxwriter writes to a file, so the workbook is made in a temporary folder and read back.
    // The folder is declared before the workbook and therefore outlives it; it is deleted when the
    // function ends, also after an exception.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw EExportException(Unit_GridExport::tr("The workbook could not be made: %1").arg(folder.errorString()));
    const QString path = folder.filePath(QStringLiteral("export.xlsx"));
    {
        TWorkbook book(path, folder.path());
        lxw_format *header = workbook_add_format(book.Book());
        format_set_bold(header);
        format_set_bottom(header, LXW_BORDER_THIN);
        format_set_bg_color(header, 0xE8E8E8);
        lxw_format *caption = workbook_add_format(book.Book());
        format_set_bold(caption);

        const QLocale locale;
        const QString dateFormat = ExcelDateTimeFormat(locale.dateFormat(QLocale::ShortFormat));
        const QString timeFormat = ExcelDateTimeFormat(timeFormatOf(locale));
        const QString dateTimeFormat = dateFormat + QLatin1Char(' ') + timeFormat;
        auto dateTimeOf = [](const QDate &date, const QTime &time) {
            lxw_datetime when{};
            when.year = date.year();
            when.month = date.month();
            when.day = date.day();
            when.hour = time.hour();
            when.min = time.minute();
            // The library takes seconds as a fraction: 5 seconds and 250 milliseconds become 5.25.
            when.sec = time.second() + time.msec() / 1000.0;
            return when;
        };

        const QVector<QByteArray> names = sheetNames(tables);
        for (qsizetype t = 0; t < tables.size(); ++t) {
            const TExportTable &table = tables[t];
            lxw_worksheet *sheet = workbook_add_worksheet(book.Book(), names[t].constData());
            if (!sheet)
                throw EExportException(Unit_GridExport::tr("The workbook could not be made: %1").arg(Unit_GridExport::tr("out of memory")));
            const auto columns = static_cast<lxw_col_t>(table.Columns.size());
            QVector<int> contentWidths(table.Columns.size(), 0);

            // The header block: one line per meter field (captions down the
            // first column, a meter per column beside them), a blank line,
            // then the table.
            lxw_row_t top = 0;
            if (!table.Meters.isEmpty()) {
                const QVector<TMetaField> first = metaFields(table.Meters.front());
                for (qsizetype f = 0; f < first.size(); ++f) {
                    const auto row = static_cast<lxw_row_t>(f);
                    check(worksheet_write_string(sheet, row, 0, cellUtf8(captionOf(first[f])).constData(), caption));
                    if (!contentWidths.isEmpty())
                        contentWidths[0] = std::max(contentWidths[0], widthOf(captionOf(first[f])));
                    for (qsizetype m = 0; m < table.Meters.size(); ++m) {
                        const TExportMeter &meter = table.Meters[m];
                        const TMetaField field = metaFields(meter)[f];
                        const auto col = static_cast<lxw_col_t>(m + 1);
                        if (qstrcmp(field.Key, "read_time") == 0 && meter.ReadTime.isValid()) {
                            lxw_datetime when = dateTimeOf(meter.ReadTime.date(), meter.ReadTime.time());
                            check(worksheet_write_datetime(sheet, row, col, &when, book.NumberFormat(dateTimeFormat)));
                        } else if ((qstrcmp(field.Key, "meter_type") == 0 || qstrcmp(field.Key, "address") == 0) &&
                                   !field.Value.isEmpty()) {
                            check(worksheet_write_number(sheet, row, col, field.Value.toDouble(), nullptr));
                        } else if (!field.Value.isEmpty()) {
                            check(worksheet_write_string(sheet, row, col, cellUtf8(field.Value).constData(), nullptr));
                        }
                        // There may be more meters than table columns. The widths are kept for the
                        // table's columns only, so the meters beyond them do not widen anything.
                        if (col < columns)
                            contentWidths[col] = std::max(contentWidths[col], widthOf(shownValue(field)));
                    }
                }
                // The six fields fill rows 0 to 5, row 6 stays blank, the titles go to row 7 and
                // the first data row is 8. Without meters the titles stand in row 0.
                top = static_cast<lxw_row_t>(first.size() + 1);
            }

            for (lxw_col_t c = 0; c < columns; ++c) {
                check(worksheet_write_string(sheet, top, c, cellUtf8(table.Columns[c].Title).constData(), header));
                contentWidths[c] = std::max(contentWidths[c], widthOf(table.Columns[c].Title));
            }
            // The last data row has the index top + Rows.size(), which must stay below
            // LXW_ROW_MAX, 1048576. With top at 7, 1048568 rows still fit and one more is refused,
            // before any data row is written.
            if (table.Rows.size() + top >= LXW_ROW_MAX)
                throw EExportException(Unit_GridExport::tr("The workbook could not be made: %1").arg(Unit_GridExport::tr("too many rows")));
            for (qsizetype r = 0; r < table.Rows.size(); ++r) {
                const auto row = static_cast<lxw_row_t>(top + r + 1);
                const auto &cells = table.Rows[r];
                for (lxw_col_t c = 0; c < columns; ++c) {
                    const TExportCell &cell = cells[c];
                    contentWidths[c] = std::max(contentWidths[c], widthOf(cell.Text));
                    lxw_datetime when = dateTimeOf(cell.Date, cell.Time);
                    // Excel's calendar starts in 1900; earlier dates stay text.
                    const bool dateInRange = cell.Date.isValid() && cell.Date.year() >= 1900 && cell.Date.year() <= 9999;
                    switch (cell.Kind) {
                    case TExportCellKind::Empty:
                        break;
                    case TExportCellKind::Number:
                        check(worksheet_write_number(sheet, row, c, cell.Number, book.NumberFormat(numberFormat(cell))));
                        break;
                    case TExportCellKind::Time:
                        // A zero date tells the library that the value is a time of day alone,
                        // stored as a fraction of one day.
                        when.year = when.month = when.day = 0;
                        check(worksheet_write_datetime(sheet, row, c, &when, book.NumberFormat(timeFormat)));
                        break;
                    case TExportCellKind::Date:
                    case TExportCellKind::DateTime:
                        // A date out of range goes on to the text case and is written as the grid
                        // shows it, without a date format.
                        if (dateInRange) {
                            // A Date cell has no time set, and an invalid QTime reports -1 for its
                            // parts. Without this the cell would hold a moment before midnight of
                            // the wrong day.
                            if (cell.Kind == TExportCellKind::Date)
                                when.hour = when.min = 0, when.sec = 0;
                            check(worksheet_write_datetime(
                                sheet, row, c, &when,
                                book.NumberFormat(cell.Kind == TExportCellKind::Date ? dateFormat : dateTimeFormat)));
                            break;
                        }
                        [[fallthrough]];
                    case TExportCellKind::Text:
                        check(worksheet_write_string(sheet, row, c, cellUtf8(cell.Text).constData(), nullptr));
                        break;
                    }
                }
            }
            // A width known from the grid is taken in pixels. Otherwise the longest text decides,
            // in characters plus 2 for the margin: 12 characters give 14, while 200 are held at 60
            // and give 62.
            for (lxw_col_t c = 0; c < columns; ++c) {
                const int pixels = table.Columns[c].WidthPixels;
                if (pixels > 0)
                    check(worksheet_set_column_pixels(sheet, c, c, static_cast<uint32_t>(pixels), nullptr));
                else
                    check(worksheet_set_column(sheet, c, c, std::min(contentWidths[c], kMaxContentWidth) + 2, nullptr));
            }
            // The table's header row stays in sight while scrolling.
            worksheet_freeze_panes(sheet, top + 1, 0);
        }
        // Closed explicitly because the file is written here, and a failure at this point has to
        // be reported; the destructor would swallow it.
        book.Close();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EExportException(Unit_GridExport::tr("The workbook could not be made: %1").arg(file.errorString()));
    return file.readAll();
}

}  // namespace

// ---------------------------------------------------------------------------

const TExportFormatInfo &ExportFormatInfo(TExportFormat format)
{
    // An enum value out of range gives the nearest entry instead of an access outside the array.
    return kFormats[static_cast<size_t>(std::clamp(static_cast<int>(format), 0, kExportFormatCount - 1))];
}

std::optional<TExportFileKind> ExportKindOfFile(const QString &fileName)
{
    // The suffix is what follows the last dot, compared without regard to case, so "Report.XLSX"
    // is a workbook. The delimiter in the result matters for the text format alone. Semicolon and
    // fixed width cannot be told from a name and are left for the caller to choose.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return TExportFileKind{TExportFormat::Html, TTextDelimiter::Comma};
    if (suffix == QLatin1String("xml"))
        return TExportFileKind{TExportFormat::Xml, TTextDelimiter::Comma};
    if (suffix == QLatin1String("xlsx"))
        return TExportFileKind{TExportFormat::Excel, TTextDelimiter::Comma};
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return TExportFileKind{TExportFormat::Text, TTextDelimiter::Comma};
    if (suffix == QLatin1String("tsv"))
        return TExportFileKind{TExportFormat::Text, TTextDelimiter::Tab};
    // Standard output takes the comma-separated text.
    if (fileName == QLatin1String("-"))
        return TExportFileKind{TExportFormat::Text, TTextDelimiter::Comma};
    return std::nullopt;
}

// Joins two views of a cell: the display role gives the text, ExportValueRole the value behind it,
// or the displayed value where a model has no such role. The kind starts as Text and is raised to
// a typed one when the value's type allows it.
TExportCell ExportCellOf(const QModelIndex &index)
{
    TExportCell cell;
    const QVariant display = index.data(Qt::DisplayRole);
    QVariant value = index.data(ExportValueRole);
    if (!value.isValid())
        value = display;
    cell.Text = display.typeId() == QMetaType::QString ? display.toString() : delegateText(display);
    cell.AlignRight = alignmentOf(index.data(Qt::TextAlignmentRole)) & (Qt::AlignRight | Qt::AlignTrailing);
    // With nothing shown there is nothing to export, even if the value role holds something. The
    // kind keeps its default and the alignment is already set.
    if (cell.Text.isEmpty())
        return cell;
    cell.Kind = TExportCellKind::Text;
    const int type = value.typeId();
    if (isNumberType(type)) {
        const double number = value.toDouble();
        const std::optional<TNumberShape> shape = numberShape(cell.Text);
        // Needs both a numeric value and a text that is a plain number. The value 12.3456 shown as
        // "12.35" is exported as 12.3456 with two decimals, so the workbook displays what the grid
        // did. "12.5 kWh" stays text, as do infinity and not-a-number, which a numeric cell cannot
        // hold.
        if (shape && std::isfinite(number)) {
            cell.Kind = TExportCellKind::Number;
            cell.Number = number;
            cell.Decimals = shape->Decimals;
            cell.Grouped = shape->Grouped;
        }
    } else if (type == QMetaType::QDate && value.toDate().isValid()) {
        cell.Kind = TExportCellKind::Date;
        cell.Date = value.toDate();
    } else if (type == QMetaType::QTime && value.toTime().isValid()) {
        cell.Kind = TExportCellKind::Time;
        cell.Time = value.toTime();
    } else if (type == QMetaType::QDateTime && value.toDateTime().isValid()) {
        cell.Kind = TExportCellKind::DateTime;
        cell.Date = value.toDateTime().date();
        cell.Time = value.toDateTime().time();
    }
    return cell;
}

TExportTable ExportTableFromModel(const QAbstractItemModel &model, const QVector<int> &columns,
                                  const QVector<int> &rows)
{
    // Rows and columns are taken in the order of the lists, so the caller decides on hidden, moved
    // or sorted ones. Each row gets one cell per listed column, which the writers rely on. The
    // width 0 makes the workbook size a column by its content. Names, meters and groups are left
    // for the caller to fill in.
    TExportTable table;
    table.Columns.reserve(columns.size());
    for (int column : columns)
        table.Columns.append({model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), 0});
    table.Rows.reserve(rows.size());
    for (int row : rows) {
        QVector<TExportCell> cells;
        cells.reserve(columns.size());
        for (int column : columns)
            cells.append(ExportCellOf(model.index(row, column)));
        table.Rows.append(std::move(cells));
    }
    return table;
}

TExportTable ExportTableFromModel(const QAbstractItemModel &model)
{
    // Covers the model's top-level rows; children of a tree model are not visited.
    QVector<int> columns(model.columnCount());
    std::iota(columns.begin(), columns.end(), 0);
    QVector<int> rows(model.rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    return ExportTableFromModel(model, columns, rows);
}

TExportMeter ExportMeterOf(const TMeter &meter)
{
    TExportMeter m;
    // The identification number is written in hexadecimal and filled up to eight digits:
    // 0x01234567 gives "1234567" and then "01234567".
    m.Id = QString::number(meter.SecondaryAddress.Id, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    m.Manufacturer = meter.SecondaryAddress.ManufacturerText;
    m.Type = meter.MeterType;
    m.TypeName = DisplayName(meter.MeterType);
    m.Address = meter.Address;
    // A meter that was never read keeps an unset time, which metaFields turns into an empty value
    // instead of the date of serial number zero.
    if (meter.HasBeenRead())
        m.ReadTime = SerialToDateTime(meter.LastReadTime);
    return m;
}

TExportTable JoinMeterTables(const QVector<TExportTable> &tables)
{
    TExportTable joined;
    if (tables.isEmpty())
        return joined;
    // Name, title and columns come from the first table alone, so the tables must all have the
    // same columns in the same order. The two added columns tell whose row it is.
    joined.GridName = tables.front().GridName;
    joined.Title = tables.front().Title;
    joined.Columns = {{Unit_GridExport::tr("Meter ID"), 0}, {Unit_GridExport::tr("Address"), 0}};
    joined.Columns += tables.front().Columns;
    for (const TExportTable &table : tables) {
        joined.Meters += table.Meters;
        const TExportMeter meter = table.Meters.isEmpty() ? TExportMeter() : table.Meters.front();
        TExportCell id;
        id.Kind = meter.Id.isEmpty() ? TExportCellKind::Empty : TExportCellKind::Text;
        id.Text = meter.Id;
        TExportCell address;
        if (meter.Address >= 0) {
            address.Kind = TExportCellKind::Number;
            address.Text = QString::number(meter.Address);
            address.Number = meter.Address;
            address.AlignRight = true;
        }
        // Must stand before the rows are appended, because joined.Rows.size() is used as this
        // table's offset. If the first table has 3 rows, a group before row 0 of the second moves
        // to row 3. The groups also stay in ascending order, as the HTML writer needs them.
        for (const TExportGroup &g : table.Groups)
            joined.Groups.append({g.BeforeRow + joined.Rows.size(), g.Text});
        for (const auto &row : table.Rows)
            joined.Rows.append(QVector<TExportCell>{id, address} + row);
    }
    return joined;
}

QByteArray ExportToBytes(const TExportTable &table, TExportFormat format, TTextDelimiter delimiter, TMetaLines meta)
{
    // The delimiter and the "#" lines concern the text format alone; the other writers ignore
    // them. Text is handled after the switch, so the function returns something for every value.
    switch (format) {
    case TExportFormat::Html: return htmlBytes(table);
    case TExportFormat::Xml: return xmlBytes(table);
    case TExportFormat::Excel: return excelBytes({table});
    case TExportFormat::Text: break;
    }
    return textBytes(table, delimiter, meta);
}

QByteArray ExportMetersToBytes(const QVector<TExportTable> &tables, TExportFormat format, TTextDelimiter delimiter,
                               TMetaLines meta)
{
    // A workbook can hold a sheet per meter. The other formats have room for one table, so there
    // the meters are joined.
    if (format == TExportFormat::Excel)
        return excelBytes(tables);
    return ExportToBytes(JoinMeterTables(tables), format, delimiter, meta);
}

void CheckExportTarget(const QString &fileName)
{
    // "-" stands for standard output, which has no path to check.
    if (fileName != QLatin1String("-"))
        files::CheckWriteTarget(fileName);
}

void ExportToFile(const TExportTable &table, const QString &fileName, TExportFormat format, TTextDelimiter delimiter,
                  TMetaLines meta)
{
    // Checked before the conversion, so a target that is refused costs no work. The bytes are
    // finished before WriteFileWhole is called, so an exception during the conversion leaves the
    // target file untouched.
    CheckExportTarget(fileName);
    files::WriteFileWhole(fileName, ExportToBytes(table, format, delimiter, meta));
}

void ExportMetersToFile(const QVector<TExportTable> &tables, const QString &fileName, TExportFormat format,
                        TTextDelimiter delimiter, TMetaLines meta)
{
    CheckExportTarget(fileName);
    files::WriteFileWhole(fileName, ExportMetersToBytes(tables, format, delimiter, meta));
}

QString ProposedExportFileName(const QString &meterId, const QString &title, const QDate &day, TExportFormat format)
{
    // Builds the name from the parts that have something in them. "01234567", the title "Heat /
    // Volume" and an invalid day give "01234567_Heat_Volume.xlsx" for Excel: the blank, slash and
    // blank become three underscores, which shrink to one.
    QStringList parts;
    for (const QString &part : {meterId, title, day.isValid() ? day.toString(Qt::ISODate) : QString()}) {
        QString safe;
        // Letters and digits of any script are kept; path separators, colons and other signs that
        // file systems reserve become underscores.
        for (const QChar c : part.trimmed())
            safe += c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') ? c : QLatin1Char('_');
        // No hidden file, no run of blanks made into underscores.
        static const QRegularExpression runs(QStringLiteral("_+"));
        safe.replace(runs, QStringLiteral("_"));
        while (safe.startsWith(QLatin1Char('.')) || safe.startsWith(QLatin1Char('_')))
            safe.remove(0, 1);
        while (safe.endsWith(QLatin1Char('_')))
            safe.chop(1);
        // A part that consisted of signs only is empty by now and is left out, so no double
        // underscore appears between its neighbours.
        if (!safe.isEmpty())
            parts << safe;
    }
    if (parts.isEmpty())
        parts << QStringLiteral("export");
    return parts.join(QLatin1Char('_')) + QLatin1Char('.') + QLatin1String(ExportFormatInfo(format).Extension);
}

QString ExcelDateTimeFormat(const QString &qtFormat)
{
    // Reads Qt's format from left to right, either a quoted literal or a run of one repeated
    // letter at a time. "dd.MM.yyyy" becomes "dd.mm.yyyy", and "h:mm:ss AP" becomes "h:mm:ss
    // AM/PM".
    QString out;
    const qsizetype n = qtFormat.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = qtFormat.at(i);
        if (ch == QLatin1Char('\'')) {
            // A quoted literal; '' stands for one apostrophe.
            QString literal;
            qsizetype j = i + 1;
            // Two apostrophes outside a literal stand for a single one and do not open a quoted
            // part.
            if (j < n && qtFormat.at(j) == QLatin1Char('\'')) {
                out += QStringLiteral("\\'");
                i = j + 1;
                continue;
            }
            // Collects up to the closing apostrophe, taking a doubled one as part of the literal.
            // If the closing one is missing, the rest of the format is the literal and the outer
            // loop ends.
            while (j < n) {
                if (qtFormat.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && qtFormat.at(j + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += qtFormat.at(j++);
            }
            // Each character is escaped on its own, since letters like "d" or "m" would otherwise
            // be read as format codes: "d 'de' MMMM" becomes "d \d\e mmmm".
            for (const QChar c : literal)
                out += QStringLiteral("\\") + c;
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && qtFormat.at(i + run) == ch)
            ++run;
        const auto repeat = [](char c, qsizetype count) { return QString(count, QLatin1Char(c)); };
        switch (ch.unicode()) {
        case 'd': out += repeat('d', std::min<qsizetype>(run, 4)); break;
        // Excel writes months and minutes with the same letter and takes "m" for minutes when it
        // stands next to hours or seconds. That is why the case that keeps them apart in Qt is
        // dropped here.
        case 'M': out += repeat('m', std::min<qsizetype>(run, 4)); break;
        case 'y': out += run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
        case 'h':
        case 'H': out += run >= 2 ? QStringLiteral("hh") : QStringLiteral("h"); break;
        case 'm': out += run >= 2 ? QStringLiteral("mm") : QStringLiteral("m"); break;
        case 's': out += run >= 2 ? QStringLiteral("ss") : QStringLiteral("s"); break;
        case 'z':
            // Milliseconds: Excel's fraction of a second after "ss.".
            out += QStringLiteral("000");
            break;
        case 'A':
        case 'a': {
            const bool upper = ch == QLatin1Char('A');
            // The run counts equal letters, so for "AP" it is 1 and the "P" would be left over as
            // a literal. It is set to the real length of the mark, 2 with the second letter and 1
            // without.
            const bool pair = i + 1 < n && qtFormat.at(i + 1).toLower() == QLatin1Char('p');
            out += upper ? QStringLiteral("AM/PM") : QStringLiteral("am/pm");
            run = pair ? 2 : 1;
            break;
        }
        case 't': break;  // no time zone in a spreadsheet cell
        default:
            // Separators Excel shows as they are; anything else is a literal.
            for (qsizetype k = 0; k < run; ++k)
                out += QStringView(u" -:.,()").contains(ch) ? QString(ch) : QStringLiteral("\\") + ch;
            break;
        }
        i += run;
    }
    // A dropped zone letter at the end leaves its blank behind, which is removed here.
    return out.trimmed();
}
