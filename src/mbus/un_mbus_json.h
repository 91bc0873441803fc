#pragma once

// JSON shapes of decoded telegrams, headers and records, shared by the
// command-line commands (decode, read, scan). Numbers are written as JSON
// numbers in the C format, never with the user's locale; texts as UTF-8.
// The pieces append to a std::string, which grows far cheaper byte by byte
// than a QByteArray; TelegramsJson hands the finished document over.

#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbustypes.h"

#include <QByteArray>
#include <QList>
#include <string>

// Appends {"id":…, "manufacturer":…, …}.
void AppendHeaderJson(std::string &out, const TTelegramHeader &header);
// Appends one record with its texts; index is its position in the output.
void AppendRecordJson(std::string &out, const TCounterResult &record, qsizetype index);
// Appends {"address":…, "ci":…, …, "header":{…}, "records":[…], "error":…}.
void AppendTelegramJson(std::string &out, const TDecodedTelegram &telegram);
// The document of the decode command: {"telegrams":[…]}.
void AppendTelegramsJson(std::string &out, const QList<TDecodedTelegram> &telegrams);
QByteArray TelegramsJson(const QList<TDecodedTelegram> &telegrams);

// Pieces for other documents.
void AppendJsonString(std::string &out, const QString &text);
void AppendJsonNumber(std::string &out, double value);  // null when not finite
