#pragma once

// The rows of the "Readings" grid built from a meter: six header rows from the
// meter's identification (with the eight status-bit detail rows under
// "Status"), then one row per readout record, with the error-flag detail rows
// of the pulse-interface modules. Pure data, so the grid's content can be
// checked without a window; the window's model shows these rows as they are.

#include "meters/Unit_Meter.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <optional>

// Whether ShowReadout empties the grid first or overwrites it row by row
// (a refresh after each telegram of a multi-telegram readout extends it).
enum class TKeepRows { Clear, Keep };

// One row of a detail view under a "Readings" row.
struct TReadingDetail {
    QString Value;
    QString Info;
};

// One row of the "Readings" grid; integer cells without a value (the "#" of
// a header row) are empty.
struct TReadingRow {
    std::optional<int> Number;  // "#"
    QString Name;
    QString Remark;
    QString Value;
    QString Unit;
    QString ValueType;
    std::optional<int32_t> Tariff;
    std::optional<int64_t> StorageNumber;
    std::optional<int32_t> Device;
    QVector<TReadingDetail> Details;
    // What "Value" shows when it is a reading's number (double), date
    // (QDate), time (QTime) or date-time (QDateTime), for exports that keep
    // numbers and dates as such; invalid for texts, codes and header rows.
    QVariant TypedValue;
    // The untranslated name of the row ("Meter ID", "Status", "Bus Address",
    // ...), so that a reported value finds its row whatever the interface
    // language shows.
    QString Key;
};

// Writes a row's "Value" (a reported value): a number stays a number when
// the new text is one; a date or text becomes plain text.
void SetReadingValue(TReadingRow &row, const QString &value);

// Number of header rows in front of the record rows.
constexpr int kReadingHeaderRows = 6;
// Index of the "Status" header row, which carries the status-bit details.
constexpr int kReadingStatusRow = 5;

// The rows of a meter's readout: empty when the meter has no readout records.
QVector<TReadingRow> BuildReadingRows(const TMeter &meter);

// The detail rows of a record row: the set error flags of a pulse-interface
// module's "Error flags (binary)" record, one row per set bit of the low 16
// bits; none for other types and records.
QVector<TReadingDetail> ErrorFlagDetails(uint8_t meterType, const TCounterResult &record);

// Whether the cells of a row are drawn highlighted (yellow background, red
// text): the "Status" row when its trimmed value is neither empty nor "0".
bool IsHighlightedReading(const TReadingRow &row);
// Whether a detail row is drawn highlighted: its value contains " = 1".
bool IsHighlightedDetail(const TReadingDetail &detail);

// The translated name of the "Status" header row (and the other header names,
// which reported values look up).
QString ReadingHeaderName(int headerRow);

// The text a reported value puts into the grid's row of that name: for
// "Meter ID" the value read as an integer and written in hexadecimal (the text
// unchanged when it is no integer), for every other name the text unchanged.
QString ReportedReadingText(const QString &name, const QString &value);

// Index of the occurrence-th row (from 1, in grid order) named `name` (its
// shown name, or a header row's untranslated name); -1 when there are fewer
// such rows.
int FindReadingRow(const QVector<TReadingRow> &rows, const QString &name, int occurrence);
