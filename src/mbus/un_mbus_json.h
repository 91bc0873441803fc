#pragma once

// JSON shapes of decoded telegrams, headers and records, shared by the
// command-line commands (decode, read, scan). Numbers are written as JSON
// numbers in the C format, never with the user's locale; texts as UTF-8.

#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbustypes.h"

#include <QByteArray>
#include <QList>

// Appends {"id":…, "manufacturer":…, …}.
void AppendHeaderJson(QByteArray &out, const TTelegramHeader &header);
// Appends one record with its texts; index is its position in the output.
void AppendRecordJson(QByteArray &out, const TCounterResult &record, qsizetype index);
// Appends {"address":…, "ci":…, …, "header":{…}, "records":[…], "error":…}.
void AppendTelegramJson(QByteArray &out, const TDecodedTelegram &telegram);
// The document of the decode command: {"telegrams":[…]}.
QByteArray TelegramsJson(const QList<TDecodedTelegram> &telegrams);

// Pieces for other documents.
void AppendJsonString(QByteArray &out, const QString &text);
void AppendJsonNumber(QByteArray &out, double value);  // null when not finite
