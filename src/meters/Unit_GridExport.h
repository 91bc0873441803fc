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
#include <QDateTime>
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

class TMeter;

// Whose values a file holds and when they were read: the header part of
// every export (an HTML heading, a block above a workbook's table, the XML
// root's attributes, "#" lines of a text file when asked for).
struct TExportMeter {
    QString Id;            // identification number as the meter sends it, "12345678"
    QString Manufacturer;  // "ABC"
    int Type = 0;          // meter type number and name
    QString TypeName;
    int Address = -1;      // primary address
    QDateTime ReadTime;    // the meter's last readout; invalid when it was not read
};
TExportMeter ExportMeterOf(const TMeter &meter);
// The identities as a text file's "#" lines ("# meter_id: 12345678"; keys as
// the XML attributes, ISO 8601 times), a "#" line between meters.
QStringList ExportMetaLines(const QVector<TExportMeter> &meters);

// A group row of the grid (a month of the daily consumption): HTML shows it
// as a heading before the data row BeforeRow; data formats leave it out.
struct TExportGroup {
    qsizetype BeforeRow = 0;
    QString Text;
};

struct TExportTable {
    QString GridName;  // "gridReadout"
    QString Title;     // the grid's caption, "Readings"
    QVector<TExportColumn> Columns;
    QVector<QVector<TExportCell>> Rows;  // one cell per column
    QVector<TExportGroup> Groups;        // in the order of their rows
    QVector<TExportMeter> Meters;        // the meters the rows are of; empty: not told
};

// Text files: whether the meters' identities go above the table as "#"
// lines (plain delimited text stays plain for programs that read it).
enum class TMetaLines { Off, On };

// One table of several meters' tables of one grid: each row led by the
// columns "Meter ID" and "Address" of its meter, the meters in the header
// part. The tables have the same columns; each names its meter in Meters.
TExportTable JoinMeterTables(const QVector<TExportTable> &tables);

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
                         TTextDelimiter delimiter = TTextDelimiter::Comma, TMetaLines meta = TMetaLines::Off);
// The file content of several meters' tables of one grid: a workbook with
// one sheet per meter named by its ID, every other format one table made by
// JoinMeterTables.
QByteArray ExportMetersToBytes(const QVector<TExportTable> &tables, TExportFormat format,
                               TTextDelimiter delimiter = TTextDelimiter::Comma, TMetaLines meta = TMetaLines::Off);
// Throws EFileException when fileName cannot be an export's target: its
// folder does not exist, or something other than a regular file is there.
// "-" (standard output, written by the caller) passes.
void CheckExportTarget(const QString &fileName);
// Writes the content to fileName, whole or not at all: a failure throws
// EExportException or EFileException with a message for the user and leaves
// an earlier file of that name as it was.
void ExportToFile(const TExportTable &table, const QString &fileName, TExportFormat format,
                  TTextDelimiter delimiter = TTextDelimiter::Comma, TMetaLines meta = TMetaLines::Off);
void ExportMetersToFile(const QVector<TExportTable> &tables, const QString &fileName, TExportFormat format,
                        TTextDelimiter delimiter = TTextDelimiter::Comma, TMetaLines meta = TMetaLines::Off);

// The name an export proposes: the meter's ID, the grid's title and the
// day, joined by "_", with every character outside letters, digits, "-"
// and "." replaced ("12345678_Readings_2026-12-18.xlsx").
QString ProposedExportFileName(const QString &meterId, const QString &title, const QDate &day,
                               TExportFormat format);

// The Excel number format of a Qt date/time format ("dd.MM.yyyy" gives
// "dd\.mm\.yyyy").
QString ExcelDateTimeFormat(const QString &qtFormat);
