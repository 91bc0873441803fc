#pragma once

// The Sorrel heat meter (type 26): read in two M-Bus readout passes with a
// break of six seconds between them, and configured by six-byte register
// frames (10h C R D S 16h) that the meter acknowledges with the single byte
// 06h, secured by check nibbles.

#include "meters/Unit_Meter.h"
#include "operations/un_communication.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <initializer_list>

// What the Sorrel configuration writes.
struct TSorrelConfig {
    int Address = 0;        // new primary address
    QDateTime DateTime;     // date and time (minutes)
    QDate Date1;            // storage date 1 (day and month count)
    QDate Date2;            // storage date 2

    bool operator==(const TSorrelConfig &) const = default;
};

namespace sorrel {

inline constexpr int kMeterType = 26;
// The register frames carry two decimal digits: the highest address they can set.
inline constexpr int kHighestWritableAddress = 99;
// Storage dates are given in a leap year: only day and month matter.
inline constexpr int kStorageDateYear = 2000;

// The register frame 10h C R D S 16h: D is value modulo 100 as two BCD
// digits, S = (C + R + D) modulo 256.
QByteArray RegisterFrame(uint8_t command, uint8_t reg, int value);
// (5 + the sum of both nibbles of every value) modulo 16; the nibbles of
// the binary values, not of their BCD form.
int SorrelCheck(std::initializer_list<int> values);
// The request that asks for the storage code (three bytes answer).
QByteArray StorageCodeRequest();

// Whether day and month form a date in a year that is not a leap year.
bool IsValidStorageDay(int day, int month);

// The value of the n-th (from 1) "Time Point (date-time)" record of a
// readout (its date, or its time of day on 30 December 1899); invalid when
// there is none or it is no date or time.
QDateTime TimePointValue(const TCounterList &records, int n);

// The dialog's presets from the meter's readout (see the configuration command).
TSorrelConfig PresetConfig(const TMeter &meter, const QDateTime &now);

// The JSON form ("Address", "DateTime" ISO, "Date1"/"Date2" as "MM-DD") and back;
// FromJson returns the first fault, empty when the record is complete.
QJsonObject ConfigToJson(const TSorrelConfig &config);
QString ConfigFromJson(const QJsonObject &o, TSorrelConfig &config);
// Why a record cannot be written (address above 99, a storage date that is
// no date in a common year); empty when it can.
QString ConfigRefusal(const TSorrelConfig &config);

}  // namespace sorrel

// The Sorrel operations of the communication driver.
class TSorrelProtocol {
public:
    explicit TSorrelProtocol(TFormCommunication &form) : m_form(form) {}

    // The two-pass readout. A cancel during it ends it quietly with what was
    // read (LastReadTime stays as it was); returns false then.
    bool ReadSorrel(TMeter &meter);
    // Writes date-time, storage dates and address. A cancel ends it quietly
    // (false); a write that is not acknowledged raises the line's timeout.
    bool ConfigureSorrel(TMeter &meter, const TSorrelConfig &config);

    // One register write acknowledged by 06h.
    void SorrelWrite(uint8_t command, uint8_t reg, int value);

private:
    bool Cancelled() const { return m_form.IsCancelRequested(); }
    void SendAcknowledged(const QByteArray &frame);
    TFormCommunication &m_form;
};
