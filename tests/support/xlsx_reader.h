/*
 * Turns one sheet of a workbook into a map from cell reference to text, number and format code, so
 * a test can compare what was written. ReadXlsx() parses the shared strings and the styles before
 * the sheet, because cells refer to both by index. ZipEntry() starts a separate unzip process for
 * each of the three parts and keeps its output in memory. Failures travel in TXlsxSheet::Error,
 * not as exceptions, so a caller checks that it is empty before it looks at Cells.
 */
#pragma once

// Reads back a worksheet (the first unless told) of an .xlsx workbook for tests: the zip
// entries come out through the unzip tool, the sheet, shared strings and
// styles are parsed with QXmlStreamReader, so a workbook that is not
// well-formed fails the reading.

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

// One entry of a zip file; ok false when unzip failed or is missing.
inline QByteArray ZipEntry(const QString &zip, const QString &entry, bool *ok = nullptr)
{
    QProcess p;
    // With -p the entry goes to standard output, so nothing is unpacked to disk.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    // Returned whatever done says: a caller that passes no ok sees a missing entry as an empty
    // array.
    return p.readAllStandardOutput();
}

struct TXlsxCell {
    bool IsText = false;
    QString Text;          // shared or inline string
    double Number = 0;     // numeric cells
    QString NumberFormat;  // the format code of the cell's style ("General" for none)
};

struct TXlsxSheet {
    QString Error;  // empty when the workbook was read
    QMap<QString, TXlsxCell> Cells;  // by reference, "A1"
    QByteArray SheetXml;
};

namespace xlsx_detail {

// Strings keep control characters as _xHHHH_.
inline QString Unescape(QString text)
{
    // Decoding goes on behind the character just put in, so an escaped underscore cannot start a
    // second escape: "_x005F_x0041_" becomes "_x0041_", not "A".
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = re.match(text, from)).hasMatch()) {
        const QChar c(static_cast<char16_t>(m.captured(1).toUInt(nullptr, 16)));
        text.replace(m.capturedStart(), m.capturedLength(), c);
        from = m.capturedStart() + 1;
    }
    return text;
}

// Empty when r met no error, which is also what TXlsxSheet::Error means by success.
inline QString Check(const QXmlStreamReader &r, const char *what)
{
    return r.hasError() ? QStringLiteral("%1: %2").arg(QLatin1String(what), r.errorString()) : QString();
}

}  // namespace xlsx_detail

inline TXlsxSheet ReadXlsx(const QString &file, int number = 1)
{
    TXlsxSheet sheet;
    bool ok = false;
    sheet.SheetXml = ZipEntry(file, QStringLiteral("xl/worksheets/sheet%1.xml").arg(number), &ok);
    if (!ok) {
        sheet.Error = QStringLiteral("no sheet%1.xml (is unzip installed?)").arg(number);
        return sheet;
    }
    // No ok is asked for here, as a workbook that uses inline strings only may lack this entry.
    const QByteArray stringsXml = ZipEntry(file, QStringLiteral("xl/sharedStrings.xml"));
    const QByteArray stylesXml = ZipEntry(file, QStringLiteral("xl/styles.xml"));

    QStringList strings;
    {
        QXmlStreamReader r(stringsXml);
        QString current;
        bool inSi = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (r.isStartElement() && r.name() == QLatin1String("t") && inSi) {
                // A string with several formatted runs has one t per run; they are joined, so runs
                // "ab" and "c" give "abc".
                current += r.readElementText();
            } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
                // Appended even when empty, since cells find a string by its position in this
                // list.
                strings << xlsx_detail::Unescape(current);
                inSi = false;
            }
        }
        // An empty document is an error to QXmlStreamReader, so the check is skipped when there is
        // no string table. The styles get no such exception below.
        if (!stringsXml.isEmpty() && !(sheet.Error = xlsx_detail::Check(r, "sharedStrings")).isEmpty())
            return sheet;
    }
    QMap<int, QString> formats{{0, QStringLiteral("General")}};
    QList<int> cellFormats;
    {
        QXmlStreamReader r(stylesXml);
        // Other style lists hold xf elements too; only those inside cellXfs are counted by a
        // cell's s attribute.
        bool inCellXfs = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("numFmt"))
                formats[r.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    r.attributes().value(QLatin1String("formatCode")).toString();
            else if (r.isStartElement() && r.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (r.isEndElement() && r.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            else if (inCellXfs && r.isStartElement() && r.name() == QLatin1String("xf"))
                cellFormats << r.attributes().value(QLatin1String("numFmtId")).toInt();
        }
        if (!(sheet.Error = xlsx_detail::Check(r, "styles")).isEmpty())
            return sheet;
    }
    QXmlStreamReader r(sheet.SheetXml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("c"))
            continue;
        const QString ref = r.attributes().value(QLatin1String("r")).toString();
        const QString type = r.attributes().value(QLatin1String("t")).toString();
        const int style = r.attributes().value(QLatin1String("s")).toInt();
        TXlsxCell cell;
        // A missing s attribute reads as 0, the first style; an index past the list falls back to
        // format 0, "General".
        const int formatId = style < cellFormats.size() ? cellFormats[style] : 0;
        // Built-in formats normally have no numFmt element, so id 14 without one is reported as
        // "builtin:14".
        cell.NumberFormat = formats.value(formatId, QStringLiteral("builtin:%1").arg(formatId));
        QString value;
        // The atEnd() test stops the loop when the XML breaks off inside a cell.
        while (!(r.isEndElement() && r.name() == QLatin1String("c")) && !r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && (r.name() == QLatin1String("v") || r.name() == QLatin1String("t")))
                value += r.readElementText();
            // The prefix lets a test tell a formula from a plain value; in an untyped cell Number
            // then becomes 0, as the text is no number.
            if (r.isStartElement() && r.name() == QLatin1String("f"))
                value = QStringLiteral("FORMULA:") + r.readElementText();
        }
        if (type == QLatin1String("s")) {
            cell.IsText = true;
            cell.Text = strings.value(value.toInt());
        } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
            cell.IsText = true;
            cell.Text = xlsx_detail::Unescape(value);
        } else {
            // Cells of other types land here as well; Text keeps the raw characters, so a test can
            // check how a number was written.
            cell.Number = value.toDouble();
            cell.Text = value;
        }
        sheet.Cells.insert(ref, cell);
    }
    // Cells read before an XML error stay in the map, so a filled map alone does not prove a good
    // sheet.
    sheet.Error = xlsx_detail::Check(r, "sheet1");
    return sheet;
}
