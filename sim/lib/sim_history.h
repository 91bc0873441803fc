#pragma once

// The history a simulated heat meter has recorded: a year or more of daily
// consumption with a weekly and a seasonal shape, and data logger records
// (hourly and daily, with temperatures, flow and power) written the way the
// meter firmware writes them: into the daily ring of its EEPROM, into the
// 50-byte record area of its memory logger, or into the block rings of its
// block logger. Everything is made from a seed, so a scenario gives the same
// history on every run.

#include "sim_device.h"
#include "sim_tariff.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QVector>

#include <cstdint>
#include <vector>

// What the scenario says (device.history, or device.fw2.history).
struct TSimHistorySetup {
    bool Present = false;
    int Days = 400;            // days of daily consumption written
    double DailyMean = 150;    // mean consumption of a day, in the meter's energy unit
    int Records = 300;         // records written into each logger
    int IntervalMinutes = 60;  // the hourly logger's interval
    int Capacity = 0;          // block mode: records a block ring holds, 1 to 65535 (0, not given: one more than written)
    uint8_t HourlyFlags = 0x01;
    uint8_t DailyFlags = 0x01;
    bool ErrorTrack = false;   // error-track blocks between the records
    uint32_t Seed = 1;
};

// Reads a history object; throws ESimFieldError.
TSimHistorySetup ParseSimHistory(const QJsonObject &o);

// The consumption and the physical state the records are made from.
class TSimHistoryModel {
public:
    explicit TSimHistoryModel(const TSimHistorySetup &setup, QDateTime now = QDateTime::currentDateTime());
    // The consumption of the day `daysAgo` days before today (1 = yesterday).
    double DailyConsumption(int daysAgo) const;
    // The meter's state at time t: cumulative energy and volume, temperatures,
    // flow and power.
    struct TState {
        QDateTime Time;
        double Energy, Volume, Counter1, Counter2, T1, T2, Flow, Power;
        uint16_t Errors;
    };
    TState StateAt(const QDateTime &t) const;
    const QDateTime &Now() const { return m_now; }

private:
    // The energy register at the start of the day `daysAgo` days before today.
    double EnergyAtStartOf(int daysAgo) const;

    TSimHistorySetup m_setup;
    QDateTime m_now;
    // The register at the start of each of the last kSummedDays days (index:
    // days ago), summed from the days' consumptions so that it never runs back.
    std::vector<double> m_dayStart;
};

// The daily ring of a first-generation meter in an EEPROM image: the date of
// the newest value at 0296h, the unit at 0229h, the multiplier exponent at
// 0225h, the pointer at 0270h and 512 words from 0400h.
void WriteOlderDailyRing(QByteArray &eeprom, const TSimHistoryModel &model, int days);

// The daily ring of a second-generation meter: large (0550h to 0FFFh, slots
// 0 to top) or small (960 bytes in two areas, slots 2 to 958); returns the
// pointer the firmware keeps.
uint16_t WriteFw2DailyRing(QByteArray &eeprom, bool large, int top, const TSimHistoryModel &model, int days,
                           double countsPerUnit);

// A first-generation meter answering the older memory read (RAM for mt 00h,
// EEPROM otherwise) and taking memory writes: its history (when the setup
// has one) in EEPROM, its display option (two bytes) and its tariff cells
// and fabrication number in RAM (see sim_tariff.h).
class TSimOlderMeterDevice : public TSimDevice {
public:
    explicit TSimOlderMeterDevice(const TSimHistorySetup &setup, const QByteArray &lcdOption = QByteArray("\x27\x00", 2),
                                  const TSimOlderTariffSetup &tariff = {});
    std::optional<QByteArray> SndUd(uint8_t ci, const QByteArray &data) override;
    std::optional<QByteArray> ReqUd2(const TSimMeterConfig &identity, uint8_t address, uint8_t access) override;
    void Reset() override { m_pending.reset(); }
    const QByteArray &Eeprom() const { return m_eeprom; }
    const QByteArray &Ram() const { return m_ram; }

private:
    QByteArray m_eeprom;
    QByteArray m_ram;
    std::optional<QByteArray> m_pending;
    TSimSwapCounter m_swap;
};
