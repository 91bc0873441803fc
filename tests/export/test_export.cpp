// The exports of a grid: a small model with known cells (numbers with and
// without decimals, a grouped number, dates and times, texts with commas,
// quotes, line breaks, non-ASCII and control characters, empty cells)
// written in every format and read back cell by cell; and the writing's
// failures (missing or unwritable folder, a full disk), which leave no
// half-written file.

#include "meters/Unit_GridExport.h"

#include "csv_reader.h"
#include "xlsx_reader.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A cell of the fixture: what the grid shows, the value behind it, whether
// it is right-aligned.
struct TFixtureCell {
    QVariant Display;
    // Stays invalid where the cell has nothing but its display value, as with the plain number 7
    // in the Count column.
    QVariant Value = {};
    bool Right = false;
};

// A flat in-memory grid that a test fills directly through Titles and Cells. It emits no change
// signals, so it must be complete before ExportTableFromModel reads it. Titles alone sets the
// column count, and each row of Cells needs at least that many entries.
class TFixtureModel : public QAbstractTableModel {
public:
    QStringList Titles;
    QVector<QVector<TFixtureCell>> Cells;

    int rowCount(const QModelIndex & = {}) const override { return static_cast<int>(Cells.size()); }
    int columnCount(const QModelIndex & = {}) const override { return static_cast<int>(Titles.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // No range check: a row shorter than Titles would be read past its end.
        const TFixtureCell &cell = Cells[index.row()][index.column()];
        switch (role) {
        case Qt::DisplayRole: return cell.Display;
        // The typed value behind the shown text, from which the exporter can tell a date or number
        // from mere text.
        case ExportValueRole: return cell.Value;
        case Qt::TextAlignmentRole:
            // An invalid variant means that the model states no alignment.
            return cell.Right ? QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Columns alone have titles; for a vertical header the answer is an invalid variant.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return Titles.value(section);
        return {};
    }
};

// What each cell must come back as.
struct TExpected {
    TExportCellKind Kind;
    QString Text;   // as shown
    QString Value;  // the XML "value" attribute of typed cells
};

using K = TExportCellKind;

const QDate kDay(2026, 12, 16);
const QTime kTime(10, 30, 15);
const QDateTime kWhen(QDate(2026, 1, 2), QTime(3, 4, 5));

// Excel's serial day of a date (days since 1899-12-30).
double serial(const QDate &d, const QTime &t = QTime(0, 0))
{
    // The time adds its share of the 86400000 milliseconds of a day: 2026-01-02 03:04:05 is 46024
    // + 11045 / 86400, about 46024.1278.
    return QDate(1899, 12, 30).daysTo(d) + t.msecsSinceStartOfDay() / 86400000.0;
}

// Gives each test a fresh folder, the model, the export table made from it and the cells expected
// back. The entries of expected match those of model.Cells by row and column, so a change to one
// needs the same change to the other, and to the cell references of the workbook test.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Kept for TearDown, because the default locale is shared by the whole process.
        m_previousLocale = QLocale();
        // Has to precede the building of the table: shown numbers are read by this locale's rules,
        // and 1234567 gets its commas from it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        model.Titles = {"Value", "Count", "When", "Text", "Note"};
        // Some cells carry a number that must not be exported as one: "007" would lose its zeros,
        // and the 19 digits of 1234567890123456789 are more than a double can hold. 1850 lies
        // before Excel's calendar, and "=SUM(A1)" looks like a formula.
        model.Cells = {
            {{"12.345", 12.345, true}, {7, {}, true}, {"16.12.2026", kDay}, {"Volume, total"}, {""}},
            {{"-0.5", -0.5, true}, {1234567, {}, true}, {"10:30:15", kTime}, {"say \"hi\""}, {"=SUM(A1)"}},
            {{"007", 7.0, true}, {}, {"02.01.2026 03:04:05", kWhen}, {QString::fromUtf8("Grüße ✓ Ω 𝄞")},
             {"line1\nline2"}},
            {{"1.5E+20", 1.5e20, true},
             {"1234567890123456789", 1.2345678901234568e18, true},
             {"01.01.1850", QDate(1850, 1, 1)},
             {QStringLiteral("ctl\x01x")},
             {"  padded "}},
        };
        // Text is what the grid shows, with group separators; Value is the plain form for XML,
        // such as 1234567 for "1,234,567" and ISO 8601 for dates. Text and empty cells have no
        // Value.
        expected = {
            {{K::Number, "12.345", "12.345"}, {K::Number, "7", "7"}, {K::Date, "16.12.2026", "2026-12-16"},
             {K::Text, "Volume, total", ""}, {K::Empty, "", ""}},
            {{K::Number, "-0.5", "-0.5"}, {K::Number, "1,234,567", "1234567"}, {K::Time, "10:30:15", "10:30:15"},
             {K::Text, "say \"hi\"", ""}, {K::Text, "=SUM(A1)", ""}},
            {{K::Text, "007", ""}, {K::Empty, "", ""}, {K::DateTime, "02.01.2026 03:04:05", "2026-01-02T03:04:05"},
             {K::Text, QString::fromUtf8("Grüße ✓ Ω 𝄞"), ""}, {K::Text, "line1\nline2", ""}},
            {{K::Number, "1.5E+20", "1.5e+20"}, {K::Text, "1234567890123456789", ""},
             {K::Date, "01.01.1850", "1850-01-01"}, {K::Text, QStringLiteral("ctl\x01x"), ""},
             {K::Text, "  padded ", ""}},
        };
        table = ExportTableFromModel(model);
        table.GridName = "gridTest";
        // Angle brackets and an umlaut, so that escaping and encoding of the title are tested
        // along with the cells.
        table.Title = QString::fromUtf8("Readings <Zähler>");
    }
    void TearDown() override { QLocale::setDefault(m_previousLocale); }

    QString Path(const QString &name) const { return dir.filePath(name); }
    // Exports the current table and returns the bytes of the file. The name depends on the format
    // alone, so a second call with the same format replaces the first file.
    QByteArray Write(TExportFormat format, TTextDelimiter delimiter = TTextDelimiter::Comma)
    {
        const QString file = Path(QStringLiteral("out.") + ExportFormatInfo(format).Extension);
        ExportToFile(table, file, format, delimiter);
        QFile f(file);
        // Non-fatal, as the function returns a value; a file that does not open gives empty bytes,
        // on which the caller's checks fail.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Texts as the XML and HTML writers keep them: control characters
    // replaced, so that the document stays well-formed.
    static QString XmlText(const QString &text)
    {
        QString out = text;
        // XML 1.0 cannot hold U+0001 even as a character reference, so U+FFFD, the replacement
        // character, stands for it.
        out.replace(QChar(1), QChar(0xFFFD));
        return out;
    }

    // Deletes the folder with its files when the fixture goes away after each test.
    QTemporaryDir dir;
    TFixtureModel model;
    QVector<QVector<TExpected>> expected;
    TExportTable table;

private:
    QLocale m_previousLocale;
};

}  // namespace

TEST_F(ExportTest, CellsAreTakenAsTheGridShowsThem)
{
    // Fatal size checks, because the loops below index columns and rows without checking.
    ASSERT_EQ(table.Columns.size(), 5);
    EXPECT_EQ(table.Columns[3].Title, "Text");
    ASSERT_EQ(table.Rows.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r)
        for (qsizetype c = 0; c < 5; ++c) {
            const TExportCell &cell = table.Rows[r][c];
            EXPECT_EQ(cell.Kind, expected[r][c].Kind) << r << "," << c;
            EXPECT_EQ(cell.Text, expected[r][c].Text) << r << "," << c;
        }
    // Decimals counts the digits shown after the point: "12.345" has 3 and "-0.5" has 1. The
    // exponent form "1.5E+20" has no such count and gives -1.
    EXPECT_EQ(table.Rows[0][0].Decimals, 3);
    EXPECT_EQ(table.Rows[1][0].Decimals, 1);
    EXPECT_TRUE(table.Rows[1][1].Grouped);
    EXPECT_EQ(table.Rows[3][0].Decimals, -1);
    EXPECT_TRUE(table.Rows[0][0].AlignRight);
    EXPECT_FALSE(table.Rows[0][3].AlignRight);
}

TEST_F(ExportTest, NumbersFollowTheLocaleOfTheGrid)
{
    // A German grid shows "1.234,5": still a number, with one decimal and groups.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TFixtureModel german;
    german.Titles = {"Value"};
    // In German the point groups thousands and the comma starts the decimals. "12.345" is
    // therefore 12345 with no decimals, while "12.5" is no valid grouping and stays text although
    // a number lies behind it.
    german.Cells = {{{"1.234,5", 1234.5}}, {{"12.345", 12345.0}}, {{"12.5", 12.5}}, {{"3,00", 3.0}}};
    const TExportTable t = ExportTableFromModel(german);
    EXPECT_EQ(t.Rows[0][0].Kind, K::Number);
    EXPECT_EQ(t.Rows[0][0].Decimals, 1);
    EXPECT_TRUE(t.Rows[0][0].Grouped);
    EXPECT_EQ(t.Rows[1][0].Kind, K::Number);  // twelve thousand, grouped
    EXPECT_EQ(t.Rows[1][0].Decimals, 0);
    EXPECT_EQ(t.Rows[2][0].Kind, K::Text);  // no German number
    EXPECT_EQ(t.Rows[3][0].Decimals, 2);
}

TEST_F(ExportTest, XmlReadsBackCellByCell)
{
    const QByteArray bytes = Write(TExportFormat::Xml);
    QXmlStreamReader r(bytes);
    QStringList titles;
    QVector<QVector<QStringList>> rows;  // per cell: column, type, value, text
    QString rootName, rootTitle;
    while (!r.atEnd()) {
        r.readNext();
        // The loop handles start tags; the texts are fetched by readElementText, which moves the
        // reader on to the matching end tag.
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("grid")) {
            rootName = r.attributes().value("name").toString();
            rootTitle = r.attributes().value("title").toString();
        } else if (r.name() == QLatin1String("column")) {
            titles << r.readElementText();
        } else if (r.name() == QLatin1String("row")) {
            rows.append(QVector<QStringList>());
        } else if (r.name() == QLatin1String("cell")) {
            const auto a = r.attributes();
            const QString column = a.value("column").toString();
            const QString type = a.value("type").toString();
            const QString value = a.value("value").toString();
            // The attributes are copied to strings before this point, because readElementText
            // moves the reader past the start tag they belong to.
            rows.last().append({column, type, value, r.readElementText()});
        }
    }
    // atEnd is also true after a parse error, so the loop alone does not prove that the document
    // was read to its end.
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(rootName, "gridTest");
    EXPECT_EQ(rootTitle, table.Title);
    EXPECT_EQ(titles, model.Titles);
    ASSERT_EQ(rows.size(), expected.size());
    // Indexed by TExportCellKind, so the order must follow the enum. An empty cell has no type
    // attribute to compare, which reads as an empty string.
    const char *types[] = {"", "text", "number", "date", "time", "datetime"};
    for (qsizetype r2 = 0; r2 < expected.size(); ++r2) {
        ASSERT_EQ(rows[r2].size(), 5);
        for (qsizetype c = 0; c < 5; ++c) {
            const TExpected &e = expected[r2][c];
            const QStringList &cell = rows[r2][c];
            // The column attribute counts from one.
            EXPECT_EQ(cell[0], QString::number(c + 1));
            EXPECT_EQ(cell[1], QLatin1String(types[static_cast<int>(e.Kind)])) << r2 << "," << c;
            EXPECT_EQ(cell[2], e.Value) << r2 << "," << c;
            EXPECT_EQ(cell[3], XmlText(e.Text)) << r2 << "," << c;
        }
    }
}

TEST_F(ExportTest, HtmlIsAStandalonePageWithEveryCell)
{
    const QByteArray bytes = Write(TExportFormat::Html);
    EXPECT_TRUE(bytes.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(bytes.contains("<meta charset=\"utf-8\"/>"));
    EXPECT_TRUE(bytes.contains("@media print"));
    EXPECT_TRUE(bytes.contains("thead { display: table-header-group; }"));
    // Written well-formed, so an XML reader takes it apart.
    QXmlStreamReader r(bytes);
    QString title;
    QStringList headers;
    QVector<QStringList> rows;
    QVector<QVector<bool>> right;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("title"))
            title = r.readElementText();
        else if (r.name() == QLatin1String("th"))
            headers << r.readElementText();
        else if (r.name() == QLatin1String("tr") && !headers.isEmpty()) {
            // The title row's tr opens before a th has been read, so headers is still empty and
            // the row is not counted. Each later tr starts a row of data.
            rows.append(QStringList());
            right.append(QVector<bool>());
        } else if (r.name() == QLatin1String("td")) {
            // Class "n" marks a right-aligned cell. It has to be read before readElementText moves
            // the reader on.
            right.last() << (r.attributes().value("class") == QLatin1String("n"));
            rows.last() << r.readElementText();
        }
    }
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(title, table.Title);
    EXPECT_EQ(headers, model.Titles);
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype r2 = 0; r2 < expected.size(); ++r2)
        for (qsizetype c = 0; c < 5; ++c) {
            EXPECT_EQ(rows[r2][c], XmlText(expected[r2][c].Text)) << r2 << "," << c;
            EXPECT_EQ(right[r2][c], model.Cells[r2][c].Right) << r2 << "," << c;
        }
}

TEST_F(ExportTest, DelimitedTextReadsBackWithEachDelimiter)
{
    const struct {
        TTextDelimiter delimiter;
        char sep;
    } cases[] = {{TTextDelimiter::Comma, ','}, {TTextDelimiter::Semicolon, ';'}, {TTextDelimiter::Tab, '\t'}};
    for (const auto &c : cases) {
        const QByteArray bytes = Write(TExportFormat::Text, c.delimiter);
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << c.sep;
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QString error;
        const QList<QStringList> records = ReadCsv(QString::fromUtf8(bytes), QLatin1Char(c.sep), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Records, not lines: the break in "line1\nline2" lies inside a quoted field and starts no
        // new record. The extra one holds the titles.
        ASSERT_EQ(records.size(), expected.size() + 1) << c.sep;
        EXPECT_EQ(records[0], model.Titles);
        for (qsizetype r = 0; r < expected.size(); ++r) {
            QStringList want;
            for (const TExpected &e : expected[r])
                want << e.Text;
            // A text a spreadsheet would run as a formula is kept as text.
            if (r == 1)
                want[4] = "'=SUM(A1)";
            EXPECT_EQ(records[r + 1], want) << c.sep << " row " << r;
        }
    }
    // The quoting: only where needed.
    const QString comma = QString::fromUtf8(Write(TExportFormat::Text, TTextDelimiter::Comma));
    EXPECT_TRUE(comma.contains("\"Volume, total\""));
    EXPECT_TRUE(comma.contains("\"say \"\"hi\"\"\""));
    EXPECT_TRUE(comma.contains(",\"1,234,567\","));
    const QString semicolon = QString::fromUtf8(Write(TExportFormat::Text, TTextDelimiter::Semicolon));
    EXPECT_TRUE(semicolon.contains(";Volume, total;"));
}

TEST_F(ExportTest, FixedWidthTextLinesUpTheColumns)
{
    const QByteArray bytes = Write(TExportFormat::Text, TTextDelimiter::None);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Cuts off the three bytes of the byte order mark, which would shift the columns of the first
    // line.
    const QString text = QString::fromUtf8(bytes.mid(3));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The text ends with a line break, so the split leaves an empty last piece, which is taken off
    // before the lines are counted.
    ASSERT_EQ(lines.takeLast(), "");
    ASSERT_EQ(lines.size(), expected.size() + 1);
    // Column widths: the widest of title and cells, in characters; one blank between.
    QVector<int> widths;
    for (qsizetype c = 0; c < 5; ++c) {
        // The titles are plain ASCII, where UTF-16 units and characters are the same number. The
        // cells are counted through toUcs4, since the clef sign takes two units but is one
        // character.
        int w = static_cast<int>(model.Titles[c].size());
        for (const auto &row : expected)
            w = std::max(w, static_cast<int>(row[c].Text.toUcs4().size()));
        widths << w;
    }
    // Cuts one column out of a line by character position. With the widths 7, 19 and 19 of the
    // first three columns, the fourth starts at 8 + 20 + 20 = 48.
    auto fieldOf = [&](const QString &line, qsizetype column) {
        const QList<uint> chars = line.toUcs4();
        int start = 0;
        for (qsizetype c = 0; c < column; ++c)
            start += widths[c] + 1;
        // mid returns fewer characters when the line ends early, so a line without trailing blanks
        // does no harm.
        const QList<uint> field = chars.mid(start, widths[column]);
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(field.constData()), field.size());
    };
    for (qsizetype c = 0; c < 5; ++c)
        EXPECT_EQ(fieldOf(lines[0], c).trimmed(), model.Titles[c]);
    for (qsizetype r = 0; r < expected.size(); ++r)
        for (qsizetype c = 0; c < 5; ++c) {
            QString want = expected[r][c].Text;
            // A line break inside a cell becomes one blank, which keeps the row on one line and
            // leaves the computed widths valid.
            want.replace('\n', ' ');
            const QString field = fieldOf(lines[r + 1], c);
            // Both sides are trimmed because blanks of the cell itself, as in "  padded ", cannot
            // be told from the filling.
            EXPECT_EQ(field.trimmed(), want.trimmed()) << r << "," << c;
            // Numbers stand right-aligned in their column.
            if (model.Cells[r][c].Right && !want.isEmpty()) {
                EXPECT_TRUE(field.endsWith(want)) << r << "," << c;
            }
        }
    // The last cell of this row is empty, and its column is not filled up with blanks.
    EXPECT_FALSE(lines[1].endsWith(' '));
}

TEST_F(ExportTest, WorkbookHoldsNumbersDatesAndTexts)
{
    const QString file = Path("book.xlsx");
    ExportToFile(table, file, TExportFormat::Excel);
    const TXlsxSheet sheet = ReadXlsx(file);
    ASSERT_TRUE(sheet.Error.isEmpty()) << sheet.Error.toStdString();
    const QString columns = "ABCDE";
    for (qsizetype c = 0; c < 5; ++c) {
        // Sheet row 1 holds the titles, so model row r is found in sheet row r + 2: A2 is the
        // first cell of the first row.
        const TXlsxCell cell = sheet.Cells.value(columns[c] + QStringLiteral("1"));
        EXPECT_TRUE(cell.IsText);
        EXPECT_EQ(cell.Text, model.Titles[c]);
    }
    // The default locale, which SetUp has set to US English.
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Excel has no code for a time zone, so Qt's "t" is dropped before the conversion.
    timeFormat.remove('t');
    const QString dateFormat = ExcelDateTimeFormat(locale.dateFormat(QLocale::ShortFormat));
    const struct {
        const char *ref;
        double number;
        // The format follows the shown text for numbers: three decimals give 0.000, grouping gives
        // #,##0, and -1 decimals gives General. Dates and times take the locale's formats, not the
        // pattern the grid shows.
        QString format;
    } numbers[] = {
        {"A2", 12.345, "0.000"},
        {"B2", 7, "0"},
        {"C2", serial(kDay), dateFormat},
        {"A3", -0.5, "0.0"},
        {"B3", 1234567, "#,##0"},
        {"C3", kTime.msecsSinceStartOfDay() / 86400000.0, ExcelDateTimeFormat(timeFormat.trimmed())},
        {"C4", serial(kWhen.date(), kWhen.time()), dateFormat + " " + ExcelDateTimeFormat(timeFormat.trimmed())},
        {"A5", 1.5e20, "General"},
    };
    for (const auto &n : numbers) {
        // value() would return a default cell for a missing reference, and the checks would then
        // judge something that is not in the sheet.
        ASSERT_TRUE(sheet.Cells.contains(n.ref)) << n.ref;
        const TXlsxCell cell = sheet.Cells.value(n.ref);
        EXPECT_FALSE(cell.IsText) << n.ref;
        // The relative part is for 1.5e20, the absolute one for numbers near zero. For a date
        // around 46000 the limit is about 5e-8 days, or 4 milliseconds, so a time wrong by a
        // second still fails.
        EXPECT_NEAR(cell.Number, n.number, std::abs(n.number) * 1e-12 + 1e-9) << n.ref;
        EXPECT_EQ(cell.NumberFormat, n.format) << n.ref;
    }
    const struct {
        const char *ref;
        // These come back unchanged, even the control character that XML and HTML exports replace.
        QString text;
    } texts[] = {
        {"D2", "Volume, total"},
        {"D3", "say \"hi\""},
        {"E3", "=SUM(A1)"},  // a string, never a formula
        {"A4", "007"},
        {"D4", QString::fromUtf8("Grüße ✓ Ω 𝄞")},
        {"E4", "line1\nline2"},
        {"B5", "1234567890123456789"},
        {"C5", "01.01.1850"},  // before Excel's calendar
        {"D5", QStringLiteral("ctl\x01x")},
        {"E5", "  padded "},
    };
    for (const auto &t : texts) {
        const TXlsxCell cell = sheet.Cells.value(t.ref);
        EXPECT_TRUE(cell.IsText) << t.ref;
        EXPECT_EQ(cell.Text, t.text) << t.ref;
    }
    // An empty cell is not written to the sheet at all, rather than as an empty string.
    for (const char *empty : {"E2", "B4"})
        EXPECT_FALSE(sheet.Cells.contains(empty)) << empty;
    // The header row is frozen and the columns have widths.
    EXPECT_TRUE(sheet.SheetXml.contains("ySplit=\"1\"")) << sheet.SheetXml.constData();
    EXPECT_TRUE(sheet.SheetXml.contains("state=\"frozen\""));
    EXPECT_TRUE(sheet.SheetXml.contains("<cols>"));
    EXPECT_TRUE(sheet.SheetXml.contains("customWidth=\"1\""));
}

TEST_F(ExportTest, WorkbookColumnsTakeTheGridsWidths)
{
    // Columns counts from zero and the sheet from one, so this is column 2 in the XML. Its width
    // of 28.57 is 200 / 7, with 7 pixels to a digit; the search text stops there, as more decimals
    // may follow.
    table.Columns[1].WidthPixels = 200;
    const QString file = Path("wide.xlsx");
    ExportToFile(table, file, TExportFormat::Excel);
    const TXlsxSheet sheet = ReadXlsx(file);
    ASSERT_TRUE(sheet.Error.isEmpty()) << sheet.Error.toStdString();
    // 200 pixels: 27.86 characters of Excel's default font and its padding.
    EXPECT_TRUE(sheet.SheetXml.contains("<col min=\"2\" max=\"2\" width=\"28.57")) << sheet.SheetXml.constData();
}

TEST(ExcelDateTimeFormat, QtFormatsBecomeExcelFormats)
{
    // Qt tells month M from minute m, while Excel writes both as m. Quoted Qt text becomes single
    // escaped characters, so 'de' turns into \d\e. The slash is escaped as well, because Excel
    // would otherwise put the system's date separator there. A zone "t" goes together with the
    // blank before it.
    const struct {
        const char *qt;
        const char *excel;
    } cases[] = {
        {"dd.MM.yyyy", "dd.mm.yyyy"},
        {"M/d/yy", "m\\/d\\/yy"},
        {"HH:mm:ss", "hh:mm:ss"},
        {"h:mm:ss AP", "h:mm:ss AM/PM"},
        {"h:mm ap", "h:mm am/pm"},
        {"HH:mm:ss.zzz", "hh:mm:ss.000"},
        {"dddd, d. MMMM yyyy", "dddd, d. mmmm yyyy"},
        {"d 'de' MMM", "d \\d\\e mmm"},
        {"HH 'h' mm", "hh \\h mm"},
        {"HH:mm:ss t", "hh:mm:ss"},
        {"yyyy-MM-dd", "yyyy-mm-dd"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExcelDateTimeFormat(QString::fromUtf8(c.qt)), QString::fromUtf8(c.excel)) << c.qt;
}

TEST(ExportKindOfFile, TheExtensionChoosesTheFormat)
{
    // Upper and lower case are alike, as "a.HTM" shows. An extension that is unknown or missing
    // gives no format; .xls is among these, although .xlsx is known.
    const struct {
        const char *name;
        std::optional<TExportFormat> format;
        TTextDelimiter delimiter;
    } cases[] = {
        {"a.html", TExportFormat::Html, TTextDelimiter::Comma}, {"a.HTM", TExportFormat::Html, TTextDelimiter::Comma},
        {"a.xml", TExportFormat::Xml, TTextDelimiter::Comma},   {"a.xlsx", TExportFormat::Excel, TTextDelimiter::Comma},
        {"a.csv", TExportFormat::Text, TTextDelimiter::Comma},  {"a.txt", TExportFormat::Text, TTextDelimiter::Comma},
        {"a.tsv", TExportFormat::Text, TTextDelimiter::Tab},    {"a.xls", std::nullopt, TTextDelimiter::Comma},
        {"a", std::nullopt, TTextDelimiter::Comma},             {"a.pdf", std::nullopt, TTextDelimiter::Comma},
    };
    for (const auto &c : cases) {
        const auto kind = ExportKindOfFile(QString::fromUtf8(c.name));
        // Fatal, so that the dereference of c.format below happens when both sides hold a value.
        ASSERT_EQ(kind.has_value(), c.format.has_value()) << c.name;
        if (kind) {
            EXPECT_EQ(kind->Format, *c.format) << c.name;
            EXPECT_EQ(kind->Delimiter, c.delimiter) << c.name;
        }
    }
}

TEST(ProposedExportFileName, MeterGridAndDayInSafeCharacters)
{
    const QDate day(2026, 12, 18);
    // Characters that do not belong in a file name turn into one underscore per run and vanish at
    // the start: "../x" with "a/b:c*?" gives x_a_b_c. Letters beyond ASCII stay. Without an ID the
    // name starts with the title and not with an underscore.
    const struct {
        const char *id;
        const char *title;
        TExportFormat format;
        const char *expected;
    } cases[] = {
        {"12345678", "Readings", TExportFormat::Excel, "12345678_Readings_2026-12-18.xlsx"},
        {"12345678", "Daily Consumption", TExportFormat::Text, "12345678_Daily_Consumption_2026-12-18.txt"},
        {"", "Hourly Logger", TExportFormat::Html, "Hourly_Logger_2026-12-18.html"},
        {"../x", "a/b:c*?", TExportFormat::Xml, "x_a_b_c_2026-12-18.xml"},
        {"", "Tägliche Werte", TExportFormat::Xml, "Tägliche_Werte_2026-12-18.xml"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProposedExportFileName(QString::fromUtf8(c.id), QString::fromUtf8(c.title), day, c.format),
                  QString::fromUtf8(c.expected))
            << c.title;
}

namespace {

// Two meters' one-row tables of one grid, the first with a month heading.
QVector<TExportTable> twoMeters()
{
    QVector<TExportTable> tables;
    // n tells the meters apart in ID, address, value and minute of reading, so a mix-up between
    // the two shows in the output.
    for (int n = 1; n <= 2; ++n) {
        TExportTable t;
        t.GridName = QStringLiteral("GridDailyCns");
        t.Title = QStringLiteral("Daily Consumption");
        t.Columns = {{QStringLiteral("#"), 0}, {QStringLiteral("Value"), 0}};
        TExportCell index, value;
        index.Kind = value.Kind = TExportCellKind::Number;
        index.Text = QStringLiteral("1");
        index.Number = 1;
        // The second meter's text is "3" although Decimals is 1; the delimited text must show this
        // text and not format the number anew.
        value.Text = QString::number(n * 1.5);
        value.Number = n * 1.5;
        value.Decimals = 1;
        t.Rows = {{index, value}};
        if (n == 1)
            t.Groups = {{0, QStringLiteral("Date: December 2026 (1)")}};
        TExportMeter m;
        m.Id = QStringLiteral("1000000%1").arg(n);
        m.Manufacturer = QStringLiteral("QXA");
        m.Type = 7;
        m.TypeName = QStringLiteral("Heat meter");
        m.Address = n;
        m.ReadTime = QDateTime(QDate(2026, 12, 18), QTime(10, n));
        // Each table carries exactly one meter, whose ID and address lead its rows once the tables
        // are joined.
        t.Meters = {m};
        tables << t;
    }
    return tables;
}

}  // namespace

// Several meters in one table: each row led by its meter; the month rows
// only as HTML headings; the identities in the header part of each format.
TEST(ExportOfSeveralMeters, OneTableLedByTheMeter)
{
    // This test does not use the fixture, so it sets the locale itself and replaces it at its end.
    QLocale::setDefault(QLocale::c());
    const QVector<TExportTable> tables = twoMeters();

    // mid(3) skips the byte order mark. The titles appear once for both tables, and the month
    // heading of the first is absent.
    const QString csv = QString::fromUtf8(ExportMetersToBytes(tables, TExportFormat::Text).mid(3));
    EXPECT_EQ(csv, QStringLiteral("Meter ID,Address,#,Value\r\n10000001,1,1,1.5\r\n10000002,2,1,3\r\n"));
    const QString meta =
        QString::fromUtf8(ExportMetersToBytes(tables, TExportFormat::Text, TTextDelimiter::Comma, TMetaLines::On).mid(3));
    EXPECT_TRUE(meta.startsWith(QStringLiteral(
        "# meter_id: 10000001\r\n# manufacturer: QXA\r\n# meter_type: 7\r\n# type_name: Heat meter\r\n"
        "# address: 1\r\n# read_time: 2026-12-18T10:01:00\r\n#\r\n# meter_id: 10000002\r\n")))
        << meta.toStdString();
    // The meta lines are put in front of the table and leave it as it is without them.
    EXPECT_TRUE(meta.endsWith(csv));

    const QByteArray html = ExportMetersToBytes(tables, TExportFormat::Html);
    EXPECT_TRUE(html.contains("<h1>Daily Consumption</h1>"));
    EXPECT_TRUE(html.contains("<td>10000002</td><td>QXA</td><td>7</td><td>Heat meter</td><td>2</td>"
                              "<td>2026-12-18 10:02:00</td>"))
        << html.constData();
    // The heading spans four columns: the two of the table plus Meter ID and Address, which lead
    // each row. It stands directly before the row its group starts at.
    EXPECT_TRUE(html.contains("<tr class=\"group\"><th colspan=\"4\">Date: December 2026 (1)</th></tr>\n<tr><td>10000001"))
        << html.constData();

    // XML: one meter's identity on the root, several as elements.
    QXmlStreamReader one(ExportToBytes(tables[0], TExportFormat::Xml));
    // Stops on the start tag of the root, where attributes() still refers to it. The body is empty
    // because the condition does the reading.
    while (!one.atEnd() && !(one.readNext() == QXmlStreamReader::StartElement && one.name() == QLatin1String("grid"))) {
    }
    EXPECT_EQ(one.attributes().value("meter_id"), QLatin1String("10000001"));
    EXPECT_EQ(one.attributes().value("address"), QLatin1String("1"));
    EXPECT_EQ(one.attributes().value("read_time"), QLatin1String("2026-12-18T10:01:00"));
    QXmlStreamReader several(ExportMetersToBytes(tables, TExportFormat::Xml));
    QStringList ids;
    int rows = 0;
    while (!several.atEnd()) {
        if (several.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (several.name() == QLatin1String("meter"))
            ids << several.attributes().value("meter_id").toString();
        // The comparison counts as 1 or 0, so rows grows with row elements alone.
        rows += several.name() == QLatin1String("row");
    }
    ASSERT_FALSE(several.hasError()) << several.errorString().toStdString();
    EXPECT_EQ(ids, (QStringList{"10000001", "10000002"}));
    EXPECT_EQ(rows, 2) << "the month is no row of data";
    QLocale::setDefault(QLocale::system());
}

// ---------------------------------------------------------------------------
// Failures

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the text of the exception, or an empty string if nothing was thrown. The searches for a
// phrase then fail, so an export that wrongly succeeds is noticed. Other exception types pass
// through to gtest, which reports them as failures.
std::string messageOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const EQuillonException &e) {  // an export's own failure or the file writer's
        return e.Message().toStdString();
    }
    return {};
}

}  // namespace

TEST_F(ExportTest, MissingFolderIsToldAndNothingIsWritten)
{
    const QString file = Path("no such folder/out.csv");
    const std::string message = messageOf([&] { ExportToFile(table, file, TExportFormat::Text); });
    EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
    EXPECT_NE(message.find("no such folder"), std::string::npos) << message;
    // The export must not create the missing folder and carry on.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ExportTest, AFolderIsNoFile)
{
    // An existing folder under the very name the file is to have.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const std::string message = messageOf([&] { ExportToFile(table, Path("sub"), TExportFormat::Html); });
    EXPECT_NE(message.find("is a folder"), std::string::npos) << message;
}

TEST_F(ExportTest, UnwritableFolderIsToldForEveryFormat)
{
    QString folder = Path("locked");
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    // Readable and searchable, but without write permission no file can be created in it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Root writes anywhere; /proc takes no new files even from root.
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        folder = QStringLiteral("/proc");
    for (TExportFormat format : {TExportFormat::Html, TExportFormat::Xml, TExportFormat::Excel, TExportFormat::Text}) {
        const QString file = folder + QStringLiteral("/out.") + ExportFormatInfo(format).Extension;
        const std::string message = messageOf([&] { ExportToFile(table, file, format); });
        EXPECT_NE(message.find("cannot be created"), std::string::npos) << message;
        EXPECT_FALSE(QFile::exists(file));
    }
    // Names the folder again, since the variable may point to /proc by now.
    QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ExportTest, FullDiskLeavesTheOldFileWholeAndNoTemporaryFile)
{
    // Many rows, so the file is larger than the room left.
    for (int i = 0; i < 2000; ++i)
        table.Rows.append(table.Rows[0]);
    const QString file = Path("full.html");
    {
        // The inner block closes the file, so its text is on disk before the size limit applies.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the export of yesterday");
    }
    // A file size limit stands in for a full disk: writes beyond it fail
    // (EFBIG) as they would with no space left.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Lowers the soft limit alone. The hard limit stays, so that the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = messageOf([&] { ExportToFile(table, file, TExportFormat::Html); });
    // Limit and handler are put back before the checks, as they hold for the whole process and
    // would also cut off a test log written to a file. messageOf catches the export's exception,
    // so this line is reached.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(message.find("could not be written"), std::string::npos) << message;
    EXPECT_EQ(readAll(file), "the export of yesterday");
    // Hidden files are listed too, so a temporary file with a leading dot would be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.html"});
}

TEST_F(ExportTest, ASecondExportReplacesTheFileWhole)
{
    const QString file = Path("again.csv");
    ExportToFile(table, file, TExportFormat::Text);
    // One row instead of four makes the second file shorter, so that remains of the first would
    // show up behind its end.
    table.Rows.resize(1);
    ExportToFile(table, file, TExportFormat::Text);
    const QList<QStringList> records = ReadCsv(QString::fromUtf8(readAll(file)), QLatin1Char(','));
    // The titles and the one row left.
    EXPECT_EQ(records.size(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"again.csv"});
}
