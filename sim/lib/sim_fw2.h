#pragma once

// A second-generation firmware meter as its firmware answers the service
// requests: RAM and EEPROM images laid out as the meter type and firmware
// build keep them, the two configuration blocks, the command form (cooling
// limits, correction factor, telegram type, RAM writes) and the password,
// which meters with configuration blocks store combined with a fixed mask.

#include "sim_device.h"
#include "sim_fw2_lcd.h"
#include "sim_fw2_pulse.h"
#include "sim_history.h"
#include "sim_tariff.h"

#include <QDate>
#include <QJsonObject>

// The mask the firmware combines a stored password with.
constexpr uint32_t kSimFw2PasswordMask = 0x5A3C96E1;

// What the scenario says about the meter (device.fw2); see docs/simulator.md.
struct TSimFw2Setup {
    int Type = 0;
    uint8_t Version = 0;
    uint16_t CompilerVersion = 0;
    uint8_t SystemFlags = 0x20;
    uint8_t Scaling = 3;
    uint32_t FabricationNumber = 0;
    uint32_t CustomerLocation = 0;
    uint32_t Password = 0;
    double CoolingInlet = 0;
    double CoolingDifference = 0;
    double CorrectionFactor = 1.0;
    bool SealOpen = false;
    bool CompatibilityMode = false;
    uint8_t TelegramType = 2;
    uint8_t EastConfiguration = 0;
    int Block60Length = 83;
    int Block61Length = 83;
    QString Fault;                       // "", "silent_image", "short_image", "long_image", "wrong_command", "ack_image"
    QJsonObject Memory;                  // RAM patches: "hex address": "hex bytes"
    QJsonObject Eeprom;                  // EEPROM patches, the same way
    TSimHistorySetup History;            // daily ring and data loggers
    TSimLcdSetup Lcd;                    // the display sequence it starts with
    TSimFw2PulseSetup Pulse;             // pulse inputs and output
    TSimFw2TariffSetup Tariff;           // the tariff register
    TSimSwap Swap;                       // exchanged for another meter after some reads
};

// What an image answer holds: memory bytes, or a configuration block.
enum class TSimFw2Image { Memory, Block };

// Reads device.fw2 of a meter; throws ESimFieldError.
TSimFw2Setup ParseSimFw2(const TSimMeterConfig &config, const QJsonObject &fw2);

class TSimFw2Device : public TSimDevice {
public:
    explicit TSimFw2Device(const TSimFw2Setup &setup);

    std::optional<QByteArray> SndUd(uint8_t ci, const QByteArray &data) override;
    std::optional<QByteArray> ReqUd2(const TSimMeterConfig &identity, uint8_t address, uint8_t access) override;
    void Reset() override { m_pending.reset(); }
    bool OneTelegramOnly() const override;
    std::optional<QByteArray> AnswerAtOwnAddress(uint8_t c, uint8_t address, const TSimMeterConfig &meter) override;
    QJsonObject StateJson() const override;

    // The settings the service commands change, as the meter holds them now.
    struct TSettings {
        uint16_t Averaging = 15;       // minutes
        QDate DueDate;                 // the fixed date
        uint8_t Battery = 0;           // 0 small (AA), 1 large (C)
        bool CollisionDetection = true;
        int16_t SimulatedReturn = 0;   // simulated return temperature
        int16_t SimulatedDifference = 0;
        uint16_t ErrorWord = 0;
        int MinMaxResets = 0;
    };
    const TSettings &Settings() const { return m_settings; }
    bool BusCredit() const;
    // The meter password in the clear.
    uint32_t Password() const;
    int32_t FlowThreshold() const { return m_flowThreshold; }

    // For tests: the RAM as the meter holds it now.
    const QByteArray &Ram() const { return m_ram; }
    const QByteArray &Eeprom() const { return m_eeprom; }
    // Whether the loggers are kept as block rings (else as memory records).
    bool BlockLogger() const;
    uint16_t LoggerInterval() const { return m_logInterval; }
    uint8_t LoggerFlags(uint8_t kind) const { return kind == 0 ? m_hourlyFlags : m_dailyFlags; }
    bool CompatibilityMode() const { return m_compat; }
    // The pulse inputs and output as the meter holds them now.
    TSimFw2Pulse::TInput PulseInput(int k) const { return m_pulse->Input(m_ram, k); }
    const TSimPulseOutputSetup &PulseOutput() const { return m_pulse->Output(); }
    // The tariff as the meter holds it now.
    const TSimFw2Tariff &Tariff() const { return *m_tariff; }
    uint8_t TariffSetup() const { return m_tariff->Setup(m_ram); }
    bool Swapped() const { return m_swap.Swapped(); }

private:
    // Where this firmware keeps its values in RAM.
    struct TPlaces {
        uint16_t Flags, Compiler, Scaling, Fabrication, Cooling, Password, TariffMode, TariffLimit, MemorySize,
            Correction;
    };
    static TPlaces PlacesFor(int type, bool newLayout);
    // Where the history pointers are kept.
    struct THistoryPlaces {
        uint16_t DailyPointer, LoggerPointer;
    };
    THistoryPlaces HistoryPlaces(bool newLayout) const;
    void WriteHistory(bool newLayout);
    // A record as this firmware writes it into a block, from offset 5 on.
    QByteArray BlockRecord(const TSimHistoryModel::TState &s, uint8_t flags) const;
    QByteArray MemoryRecord(const TSimHistoryModel::TState &s) const;
    // Counts of a pulse input in the logger records per unit of its value.
    double CounterFactor(int input) const;
    bool HasBlocks() const;
    QByteArray Block60() const;
    QByteArray Block61() const;
    void Put(uint16_t at, const QByteArray &bytes);
    QByteArray Get(uint16_t at, int n) const;
    // Prepares the image answer: the request's command bytes, then data.
    void Prepare(const QByteArray &command, const QByteArray &data, TSimFw2Image image = TSimFw2Image::Memory);
    // The standard records of a data send (password, date-time with its
    // password, fixed date, customer location); nothing when the link layer
    // takes them as they are.
    std::optional<QByteArray> DataRecords(const QByteArray &d);
    // The manufacturer commands with a password (0F 04 1F 20 ...).
    QByteArray PasswordCommand(const QByteArray &d);
    bool Masked() const;
    void SetPassword(uint32_t password);

    TSimFw2Setup m_setup;
    TPlaces m_at{};
    TSimLcdPlace m_lcd;
    bool m_compat = false;
    QByteArray m_ram;
    QByteArray m_eeprom;
    std::optional<TSimFw2Pulse> m_pulse;
    std::optional<TSimFw2Tariff> m_tariff;
    TSimSwapCounter m_swap;
    std::optional<QByteArray> m_pending;  // user data after the header of the next REQ_UD2 answer
    // The block rings (hourly 0, daily 1): the block data from the flags byte on.
    struct TBlockRing {
        QVector<QByteArray> Blocks;
        uint16_t Pointer = 0;
    };
    TBlockRing m_rings[2];
    uint16_t m_dailyPointer = 0;
    uint16_t m_logInterval = 60;
    uint8_t m_hourlyFlags = 0, m_dailyFlags = 0;
    uint16_t m_memoryRecords = 0, m_memoryPointer = 0;
    TSettings m_settings;
    int32_t m_flowThreshold = 0;
};
