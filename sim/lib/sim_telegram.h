#pragma once

// Building the answer telegrams of a simulated meter from readable records
// (DIF/VIF and a value) with the core's codecs, and filling in the meter's
// identity when a telegram goes on the line.

#include "sim_scenario.h"

#include <QJsonValue>
#include <stdexcept>

// A value in a telegram description that cannot be encoded. Field() names
// the offending field ("records[2].value"); the scenario loader adds the file
// and the meter.
class ESimFieldError : public std::runtime_error {
public:
    ESimFieldError(QString field, const QString &message)
        : std::runtime_error(message.toStdString()), m_field(std::move(field)) {}
    const QString &Field() const { return m_field; }

private:
    QString m_field;
};

enum class TSimByteOrder { LsbFirst, MsbFirst };
// Whether a telegram tells the master that more telegrams follow (DIF 1Fh).
enum class TSimMore { LastTelegram, MoreFollows };

// One data record of a variable data structure.
struct TSimRecord {
    QByteArray DIB;      // DIF and DIFEs
    QByteArray VIB;      // VIF and VIFEs (a plain-text unit included as on the wire)
    QJsonValue Value;    // number or text; undefined when Data is given or the field is empty
    QByteArray Data;     // raw data field bytes as on the wire (overrides Value)
};

// The data field of one record, encoded by the DIF's data field code. Throws
// ESimFieldError with field "value" or "data".
QByteArray EncodeRecordData(const TSimRecord &record, TSimByteOrder order);

// User data of a variable data structure: a 12-byte header whose identity
// bytes are filled when sent, the records, then DIF 1Fh when more telegrams
// follow, or DIF 0Fh and the manufacturer data when some are given.
QByteArray BuildVariableUserData(const QVector<TSimRecord> &records, uint8_t status,
                                 TSimByteOrder order, TSimMore more,
                                 const QByteArray &manufacturerData);

// One block of a fixed data structure: 4-bit medium, two unit codes and two counters.
struct TSimFixedBlock {
    int Medium = 0;
    int Unit1 = 0, Unit2 = 0;
    double Counter1 = 0, Counter2 = 0;
};
// User data of a fixed data structure. Status bit 0 set: signed binary counters, else BCD.
QByteArray BuildFixedUserData(const QVector<TSimFixedBlock> &blocks, uint8_t status,
                              TSimByteOrder order);

// The long frame of a telegram as the meter sends it now: its primary
// address and, for the standard RSP_UD layouts, its current identification
// in the header. The access number counts the answers of the meter.
QByteArray BuildAnswerFrame(const TSimTelegram &telegram, const TSimMeterConfig &identity,
                            uint8_t address, uint8_t accessNumber);
