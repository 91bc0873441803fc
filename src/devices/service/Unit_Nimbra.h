#pragma once

// The Nimbra pulse counter (type 24) answers only what was selected before:
// every read is a SND_UD with selection records (data field 8h) followed by
// a REQ_UD2 whose answer holds exactly the selected records. Its settings
// are read the same way and written as data records, most of them behind a
// password record (VIF FDh 16h) that leads the write.
//
// This unit holds the configuration record, the lists the dialog offers
// (pulse values, media, units), the telegram bytes of each selection and
// write (plain functions, so tests check them byte by byte), and the
// exchanges on the operation frame: the readout, the read and the write of
// the configuration.

#include "operations/un_communication.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>
#include <optional>

struct TNimbraConfig {
    int32_t Password = 0;           // sent before every protected write; never shown or stored in the clear
    int32_t FabricationNumber = 0;  // read only
    int32_t MeterId = 0;            // eight BCD digits on the wire
    int32_t CustomerLocation = 0;   // eight BCD digits on the wire
    int32_t Index = 0;              // volume register, as the meter counts it
    TDateTime DateTime = 0;         // device clock (minutes)
    TDateTime NextDueDate = 0;      // date part only
    uint16_t DayOfWeek = 1;         // 1 Monday .. 7 Sunday
    int32_t BillingDay = 28;        // 1..28
    int32_t BillingHour = 1;        // 0..23
    int32_t Medium = 0;             // 0..9, kNimbraMedia
    int32_t Unit = 19;              // 0..47, kNimbraUnits
    int32_t PulseShift = 0;         // pulse value = PulseMantissa / 2^PulseShift
    int32_t PulseMantissa = 1;

    bool operator==(const TNimbraConfig &) const = default;
};

// The settings a write may change, in the order they are written.
enum class TNimbraField {
    MeterId,
    CustomerLocation,
    Medium,
    Unit,
    PulseValue,
    Index,
    DateTime,
    DayOfWeek,
    NextDueDate,
    BillingDay,
    BillingHour,
};

namespace nimbra {

inline constexpr uint8_t kMeterType = 24;
inline constexpr int32_t kMaxEightDigits = 99999999;

struct TPulseValue {
    const char *Text;  // litres (or the unit's register step) per pulse, as shown
    int Shift;
    int Mantissa;
};
inline constexpr std::array<TPulseValue, 15> kPulseValues = {{
    {"0.001", 29, 536871},
    {"0.01", 29, 5368709},
    {"0.025", 29, 13421773},
    {"0.1", 27, 13421773},
    {"0.25", 2, 1},
    {"1", 0, 1},
    {"2.5", 1, 5},
    {"5", 0, 5},
    {"10", 0, 10},
    {"25", 0, 25},
    {"50", 0, 50},
    {"100", 0, 100},
    {"250", 0, 250},
    {"500", 0, 500},
    {"1000", 0, 1000},
}};
// The list item of a shift and mantissa; -1 when the pair is not in the list.
int PulseItem(int shift, int mantissa);
// The list item of a text ("2.5"); -1 when it is none of the list.
int PulseItemOfText(const QString &text);

inline constexpr int kMediumCount = 10;
inline constexpr int kUnitCount = 48;
// The medium of a code in the interface language; empty outside 0..9.
QString MediumText(int code);
// The unit pair of a code ("l         -       l/h"); empty outside 0..47.
QString UnitText(int code);

// Weekday of a date-time serial, 1 Monday .. 7 Sunday (0 when no date).
uint16_t WeekdayOf(TDateTime serial);

// --- Telegram data after CI 51h.
// The selection of the two dimensionless values of storage 14 and 15: the
// volume VIF and the flow VIF the meter uses.
QByteArray VifSelection();
// The selections of the readout, steps 1 to 6, with the volume VIF v and
// the flow VIF f.
QByteArray ReadoutSelection(int step, uint8_t v, uint8_t f);
inline constexpr int kReadoutSteps = 6;
// The selections of the configuration read: identification (MeterId,
// FabricationNumber, Medium, CustomerLocation), settings (Index, pulse
// mantissa, pulse shift, unit, with the volume VIF v) and clock (date-time,
// day of week, next due date, billing day and hour).
QByteArray IdentificationSelection();
QByteArray SettingsSelection(uint8_t v);
QByteArray ClockSelection();
// The password record: 04 FD 16 and the password, least significant byte first.
QByteArray PasswordRecord(int32_t password);
// The write of one field of c (the password record first where the field
// is protected); volumeVif only for the Index.
QByteArray WriteRecord(TNimbraField field, const TNimbraConfig &c, uint8_t volumeVif = 0);
// The fields of now that differ from old, in the order they are written.
QVector<TNimbraField> ChangedFields(const TNimbraConfig &old, const TNimbraConfig &now);
// Whether a write of the field carries the password record.
bool IsProtected(TNimbraField field);
// The record's field names of a write (as in the JSON form).
QString FieldName(TNimbraField field);

// Why the fields of c that a write would send cannot be sent ("Billing day
// must be from 1 to 28."), empty when they can.
QString FieldProblem(const TNimbraConfig &c, const QVector<TNimbraField> &fields);
// What a configuration read back does not show of the written fields,
// "Field: written X, read Y" each; empty when the meter took everything.
// The clock may have run on by up to a few minutes.
QStringList Differences(const TNimbraConfig &written, const TNimbraConfig &read, const QVector<TNimbraField> &fields);

// The JSON form (the record's field names, never the password; dates ISO,
// "PulseValue" the list text or null).
QJsonObject ToJson(const TNimbraConfig &c);
// The lines of the text form.
QStringList Lines(const TNimbraConfig &c);
// Applies an edited JSON form onto c (fields left out keep their value);
// the record, or nothing with error set ("field \"Unit\": ...").
std::optional<TNimbraConfig> ApplyJson(const TNimbraConfig &c, const QJsonObject &o, QString &error);

}  // namespace nimbra

// The configuration read with the identification of the meter that answered.
struct TNimbraRead {
    TNimbraConfig Config;
    bool Defaults = false;  // the settings could not be read: the defaults stand in
    TReadState Answer;      // header of the meter that answered
};

class TNimbraProtocol {
public:
    explicit TNimbraProtocol(TFormCommunication &form);
    // The readout (inside the readout's operation frame): the selections
    // and reads of the counters, the history and the settings into readout,
    // the identification into state. A cancel ends it quietly with what was
    // read. "Read error" when the first selection does not give exactly two
    // records.
    void ReadNimbra(TReadState &state, TCounterList &readout, TReadLog log, bool detailed);
    // The configuration in an operation frame of its own, without retries.
    TNimbraRead ReadNimbraConfig(TMeter &meter);
    // Writes the fields of now that differ from old, in an operation frame
    // of its own; the fields sent. A cancel ends it quietly before the next
    // step.
    QVector<TNimbraField> WriteNimbraConfig(TMeter &meter, const TNimbraConfig &old, const TNimbraConfig &now);

private:
    void Log(const QString &text);
    void Send(uint8_t address, const QByteArray &data);
    void Read(TReadState &state, TCounterList &records, TReadLog log, TFcb fcb);
    uint8_t ReadVolumeVif(TReadState &state, TFcb fcb, uint8_t *flowVif);

    TFormCommunication &m_form;
};

// Registers the readouts of the device families that have one of their own
// (the Nimbra) with a communication driver; every front end calls it once
// for the driver it creates.
void RegisterDeviceReadouts(TFormCommunication &form);
