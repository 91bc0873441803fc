#pragma once

// The telegram decoder: takes a received RSP_UD apart and turns its user data
// into readout records. The quantity, unit and scaling of each record come
// from the VIF tables (un_mbus_vife).
//
// Two failure levels: a failure that ends a telegram (frame check, short
// user data, a broken DIB, an unknown special DIF) raises EMBusException and
// leaves the records appended so far in the list; a failure inside one record
// is caught into that record's ErrorText and decoding goes on.

#include "mbus/un_mbustypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// A checked RSP_UD taken apart.
struct TRspUd {
    uint8_t Address = 0;
    uint8_t CI = 0;
    bool Mode2 = false;           // CI bit 2: multi-byte fields most significant byte first
    bool FixedStructure = false;  // CI bit 0: fixed data structure
    QByteArray UserData;          // the bytes after CI up to the checksum

    TByteOrder ByteOrder() const { return Mode2 ? TByteOrder::MsbFirst : TByteOrder::LsbFirst; }
    TDataStructure Structure() const { return FixedStructure ? TDataStructure::Fixed : TDataStructure::Variable; }
};

// Checks the long frame (failures propagate) and splits it.
TRspUd DecodeRspUd(const QByteArray &frame);

// Decodes the 12-byte header and the data records of a variable data
// structure, appending each record to list. Returns MoreRecordsFollow (DIF 1Fh).
bool DecodeVariableData(const QByteArray &userData, TByteOrder order, TTelegramHeader &header, TCounterList &list);

// Decodes a fixed data structure (6-byte header, 10-byte blocks of two counters).
void DecodeFixedData(const QByteArray &userData, TByteOrder order, TTelegramHeader &header, TCounterList &list);

// One received frame decoded as far as it goes, for tools that show or
// export whole telegrams (the decode command, the benchmarks).
struct TDecodedTelegram {
    bool FrameValid = false;  // the frame check passed and Frame holds its parts
    TRspUd Frame;
    bool HeaderValid = false;  // the user data were long enough to give Header
    TTelegramHeader Header;
    bool MoreRecordsFollow = false;
    TCounterList Records;
    QString Error;  // the message of the failure that ended the telegram; empty when it decoded
};

TDecodedTelegram DecodeTelegram(const QByteArray &frame);
// The same into an existing result, which keeps the room of its record list
// (a stream of telegrams decoded one after the other allocates less).
void DecodeTelegram(const QByteArray &frame, TDecodedTelegram &telegram);
