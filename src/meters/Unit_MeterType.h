#pragma once

// The meter types the tool knows: one fixed table of 27 rows (ids 0 to 26)
// with each type's names, supported commands and default line parameters,
// the type groups other units test against, and the detection of a meter's
// type from its identification.

#include "mbus/un_mbustypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

// How a meter is reached; one row of the type table, and the communication
// part of every meter.
struct TMeterCommParams {
    QString InternalName;  // fixed; names the settings section and the picture file
    QString CommandList;   // comma list of supported command numbers, as stored (with its blanks)
    int32_t Baud = 2400;
    bool UseSND_NKE = true;
    bool UseWakeup = false;
    char WakeupParity = 'E';  // parity while the wake-up bytes are sent: 'E' or 'N'
    int32_t WakeupDelay = 0;  // ms added after the wake-up bytes
    QByteArray WakeupStr;     // the wake-up bytes
    bool OperatorPasswordUse = false;
    uint8_t OperatorPasswordOption = 0;  // 0 none, 1 ask before each command, 2 use OperatorPasswordValue
    uint32_t OperatorPasswordValue = 0;

    bool operator==(const TMeterCommParams &) const = default;
};

constexpr uint8_t MeterTypeCount = 27;   // ids 0 to 26
constexpr uint8_t MeterTypeUnknown = 0;

// The table row of a type id (ids above 26 give row 0). The operator
// password of the password-protected module types is the configured default
// (option DefaultOperatorPassword).
TMeterCommParams MeterTypeParams(uint8_t typeId);
// The row's display name, translated; "Unknown" for ids outside 0 to 26.
QString DisplayName(uint8_t typeId);

// Whether a command list names the command: n's decimal text is one of its
// items (SplitCommaText); empty items never match. Parsed on every call.
bool CommandListContains(const QString &commandList, int command);

// Type groups.
bool IsFirstGenerationType(uint8_t typeId);   // 1, 3, 6, 9
bool IsSecondGenerationType(uint8_t typeId);  // 2, 4, 5, 7, 8, 10
bool IsBriscaNewVersionType(uint8_t typeId);  // 4, 5
bool IsHiddenType(uint8_t typeId);            // 9, 10: never in the supported list
bool IsPasswordModuleType(uint8_t typeId);    // 15, 16, 18, 19: operator password rows
// The ids of the supported-meter list in its order: 1 to 26 without the hidden ones.
QVector<uint8_t> SupportedMeterTypeIds();

// The manufacturer letters type detection compares against.
struct TMakerCodes {
    QString A, B, C, D, E, F;
    // The configured codes (options MakerCodeA to MakerCodeF).
    static TMakerCodes FromOptions();
};

// The type of a meter from its identification (manufacturer letters,
// version, medium), its readout records and the data structure of its answer.
uint8_t DetectType(const TTelegramHeader &identification, const TCounterList &records, TDataStructure structure,
                   const TMakerCodes &makers);
// The same with the configured manufacturer codes.
uint8_t DetectType(const TTelegramHeader &identification, const TCounterList &records, TDataStructure structure);
