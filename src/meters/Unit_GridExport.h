#pragma once

// The export of a result grid to a file: a standalone HTML page, an XML
// document (docs/export.md), an Excel workbook (.xlsx) or text (fixed width,
// or delimited with CSV quoting). The grid is first taken into a plain table
// (TExportTable) from its model: the columns and rows the caller names, in
// that order, each cell as the grid shows it plus, where the grid's text is a
// number, date or time, that value, so a spreadsheet gets numbers as numbers.
// No widgets: the window exports its grids' models through this unit and
// quillon-cli exports the readings with the same code.
//
// A file is written whole or not at all: the content is made in memory (a
// workbook in a private temporary folder), written to a temporary file beside
// the target and renamed over it at the end, so a failure (missing folder, no
// right to write, disk full) leaves an existing file of that name as it was.

#include "transport/un_exception.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <QVector>

#include <optional>

// The export types in the order of the dialog's "Export Type" group (its
// stored item index).
enum class TExportFormat { Html, Xml, Excel, Text };
constexpr int kExportFormatCount = 4;
// The text delimiters in the order of the dialog's "Column delimiter" group.
enum class TTextDelimiter { None, Comma, Semicolon, Tab };
constexpr int kTextDelimiterCount = 4;

// Caption of an export type, the extension its files get and the name of
// its file filter. Excel writes the workbook format of today's spreadsheets
// (.xlsx).
struct TExportFormatInfo {
    const char *Caption;
    const char *Extension;
    const char *FilterName;
};
const TExportFormatInfo &ExportFormatInfo(TExportFormat format);

// The format a file's extension asks for (.html/.htm, .xml, .xlsx, .csv,
// .txt, .tsv; any case), with the delimiter of a text format: comma for
// .csv and .txt, tab for .tsv; "-" (standard output) is comma-separated
// text. Nothing for other extensions.
struct TExportFileKind {
    TExportFormat Format;
    TTextDelimiter Delimiter;
};
std::optional<TExportFileKind> ExportKindOfFile(const QString &fileName);

// A model role for the value behind a cell's text, where that text shows a
// number (double or integer), a date (QDate), a time (QTime) or both
// (QDateTime). Without it a cell whose display value itself has one of these
// types is taken as such; every other cell is text.
constexpr int ExportValueRole = Qt::UserRole + 0x0E00;

enum class TExportCellKind { Empty, Text, Number, Date, Time, DateTime };

struct TExportCell {
    TExportCellKind Kind = TExportCellKind::Empty;
    QString Text;          // as the grid shows it
    bool AlignRight = false;
    // Number: the value, the digits the grid shows after the decimal
    // separator (-1: exponent form, no fixed format) and whether it shows
    // group separators.
    double Number = 0;
    int Decimals = 0;
    bool Grouped = false;
    // Date, Time, DateTime.
    QDate Date;
    QTime Time;
};

struct TExportColumn {
    QString Title;
    int WidthPixels = 0;  // the grid's column width; 0 sizes the column by its content
};

struct TExportTable {
    QString GridName;  // "gridReadout"
    QString Title;     // the grid's caption, "Readings"
    QVector<TExportColumn> Columns;
    QVector<QVector<TExportCell>> Rows;  // one cell per column
};

// The cells of `rows` x `columns` of a model (its own row and column
// numbers, in export order), the column titles from its horizontal header.
TExportTable ExportTableFromModel(const QAbstractItemModel &model, const QVector<int> &columns,
                                  const QVector<int> &rows);
// Every row and column in the model's order.
TExportTable ExportTableFromModel(const QAbstractItemModel &model);

// The cell of a model index as the exports take it (also the text a grid's
// delegate shows for values that are not texts).
TExportCell ExportCellOf(const QModelIndex &index);

// An export that could not be written; the message says why and names the file.
class EExportException : public EQuillonException {
public:
    using EQuillonException::EQuillonException;
};

// The file content of a table in a format (the delimiter counts for Text
// only). Throws EExportException when a workbook cannot be made.
QByteArray ExportToBytes(const TExportTable &table, TExportFormat format,
                         TTextDelimiter delimiter = TTextDelimiter::Comma);
// Throws EFileException when fileName cannot be an export's target: its
// folder does not exist, or something other than a regular file is there.
// "-" (standard output, written by the caller) passes.
void CheckExportTarget(const QString &fileName);
// Writes the content to fileName, whole or not at all: a failure throws
// EExportException or EFileException with a message for the user and leaves
// an earlier file of that name as it was.
void ExportToFile(const TExportTable &table, const QString &fileName, TExportFormat format,
                  TTextDelimiter delimiter = TTextDelimiter::Comma);

// The Excel number format of a Qt date/time format ("dd.MM.yyyy" gives
// "dd\.mm\.yyyy").
QString ExcelDateTimeFormat(const QString &qtFormat);
