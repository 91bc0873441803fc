#pragma once

// The tariff register of a simulated heat meter as its firmware keeps it,
// and a meter that is exchanged for another one while the tool works.
//
// First generation: RAM cells 0224h (decimals of the energy registers, byte
// 4 bit 1 for GJ), 0290h (threshold as eight BCD digits, least significant
// pair first, byte 4 the setup), 0242h (tariff energy, BCD) and 0284h (the
// fabrication number, binary). The memory write of 6 bytes at 0965h that
// starts with 45h sets setup and threshold (0965h itself holds the display
// option, which a 2-byte write there changes).
//
// Second generation: the setup byte and the threshold (a single) at the
// tariff places of the meter's layout, the start and end time and the
// bonus/malus temperature limit and password beside them; block 60h reports
// threshold, times and setup. Commands: 0F 01 1F 20 45 setup single,
// 0F 01 1F 20 4A minute hour duration, and on types 4 and 5
// 0F 04 1F 20 47 password (most significant byte first) and either the
// limit (bonus/malus off) or 01, the limit and the power-calculation byte.
//
// The exchange: after the meter has answered a given number of reads of its
// fabrication number (memory reads that cover it, and the configuration
// block 60h), it holds another fabrication number.

#include "sim_scenario.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

// device.tariff.swap, device.fw2.swap: {"after_reads": N, "fabrication_number": X}.
struct TSimSwap {
    int AfterReads = 0;  // 0: never
    uint32_t FabricationNumber = 0;
};
// Reads the swap object of o (absent: never); the new number defaults to current + 1.
TSimSwap ParseSimSwap(const QJsonObject &o, uint32_t current);

// Counts the reads of a fabrication number kept (binary, 4 bytes) at
// address of ram and exchanges it when due.
class TSimSwapCounter {
public:
    TSimSwapCounter() = default;
    explicit TSimSwapCounter(const TSimSwap &swap) : m_swap(swap) {}
    // A read of n bytes at from has been answered; true when it covered the number.
    bool MemoryRead(QByteArray &ram, uint16_t at, int from, int n);
    // The configuration block 60h (which carries it) has been answered.
    void BlockRead(QByteArray &ram, uint16_t at);
    bool Swapped() const { return m_swapped; }

private:
    void Counted(QByteArray &ram, uint16_t at);
    TSimSwap m_swap;
    int m_reads = 0;
    bool m_swapped = false;
};

// --- First generation (device.tariff).
struct TSimOlderTariffSetup {
    uint8_t Decimals = 3;
    bool Gj = false;
    uint8_t Setup = 0;
    uint32_t RawThreshold = 0;  // the eight BCD digits as a number
    uint32_t Energy = 0;        // the tariff energy register as a number
    uint32_t FabricationNumber = 0;
    TSimSwap Swap;
};
TSimOlderTariffSetup ParseSimOlderTariff(const TSimMeterConfig &config, const QJsonObject &device);
constexpr uint16_t kSimOlderFabricationAt = 0x0284;
void SimOlderTariffInitial(QByteArray &ram, const TSimOlderTariffSetup &setup);
// A memory write at address: nothing when it is not the tariff's (a plain
// write then), else empty when taken or why the firmware refuses it.
std::optional<QString> SimOlderTariffWrite(QByteArray &ram, int address, const QByteArray &data);

// --- Second generation (device.fw2.tariff).
struct TSimFw2TariffSetup {
    uint8_t Setup = 0;
    double Threshold = 0;
    uint8_t StartHour = 6, StartMinute = 0, EndHour = 22, EndMinute = 0;
    double TemperatureLimit = 3.0;
    uint32_t BonusPassword = 0;  // 0: not set yet
};
TSimFw2TariffSetup ParseSimFw2Tariff(const QJsonObject &fw2);

class TSimFw2Tariff {
public:
    TSimFw2Tariff(const TSimFw2TariffSetup &setup, int type, uint16_t modeAt, uint16_t limitAt);
    void WriteInitial(QByteArray &ram) const;
    // A command after 0F 01 1F: nothing when it is not the tariff's, else
    // empty when taken or why refused.
    std::optional<QString> Command(QByteArray &ram, const QByteArray &command);
    // The whole user data of 0F 04 1F 20 47 ...: empty when taken or why refused.
    QString BonusMalus(QByteArray &ram, const QByteArray &data);
    // Block 60h: the threshold and the times (offsets 40 to 47), the setup (offset 56).
    QByteArray Block60Window(const QByteArray &ram) const;
    uint8_t Setup(const QByteArray &ram) const { return uint8_t(ram.at(m_modeAt)); }
    double TemperatureLimit() const { return m_limit; }
    uint32_t BonusPassword() const { return m_password; }
    QJsonObject StateJson(const QByteArray &ram) const;

private:
    int m_type;
    uint16_t m_modeAt, m_limitAt;
    uint8_t m_startHour, m_startMinute, m_endHour, m_endMinute;
    double m_limit;
    uint32_t m_password;
    TSimFw2TariffSetup m_initial;
};
