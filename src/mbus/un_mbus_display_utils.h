#pragma once

// Texts of decoded readout records: the record's name, its value and unit as
// the window shows them, a search for a value by name, and the header and
// record dumps written to the output window after each telegram.

#include "mbus/un_mbustypes.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// Value and unit of a record as shown.
struct TRecordValue {
    QString Value;
    QString Unit;
};

// Whether a record dump starts with its "Counters: " heading.
enum class TDumpHeading { With, Without };

// Fixed name of a data field code 0..15 ("INT-32", "BCD-8", ...).
const QString &DataTypeName(int dataField);

// The record's quantity or extension text; it lives as long as the program.
const QString &RecordName(const TCounterResult &record);
// The record's name untranslated, the same in every interface language.
QString RecordKey(const TCounterResult &record);
TRecordValue RecordValueText(const TCounterResult &record);
// The same without copies, for hot paths: the value is the record's own
// text, or a date or time written into `formatted`; the unit is the record's
// or an empty text. Both references live as long as the record (and `formatted`).
const QString &RecordValue(const TCounterResult &record, QString &formatted);
const QString &RecordUnit(const TCounterResult &record);
// The n-th record (from 1) named `name`; nullptr when there is none.
const TCounterResult *FindRecord(const TCounterList &list, const QString &name, int n);
// The value (and " " + unit) of the n-th record (from 1) named `name`; empty when there is none.
QString FindRecordValue(const TCounterList &list, const QString &name, int n);

QStringList HeaderDumpLines(const TTelegramHeader &header, TDataStructure structure, int address);
// Dump of list[from..]; numbering counts from from + 1.
QStringList RecordDumpLines(const TCounterList &list, TDataStructure structure, qsizetype from = 0,
                            TDumpHeading heading = TDumpHeading::With);

// Bytes as upper-case hexadecimal, two digits a byte, no separator.
QString BytesToHex(QByteArrayView bytes);
// Hexadecimal bytes with optional blanks between bytes (never inside one);
// false on any other character or an odd digit count.
bool HexToBytes(QStringView text, QByteArray &bytes);
// The same over 8-bit text (a line as read from a file or pipe).
bool HexToBytes(QByteArrayView text, QByteArray &bytes);
