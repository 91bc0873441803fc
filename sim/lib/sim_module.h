#pragma once

// The pulse-interface modules as their firmware answers the service tool.
//
// Types 13 (Tavik) and 14 (Quenby-M) keep their settings in a RAM image at
// 0200h, read with the short memory request (0F 2F 00 lo hi n, the image in
// the next REQ_UD2) and written with 0F 1F 00 lo hi len data.
//
// Types 15, 16 (Tavik-Lume) and 18, 19 (Quenby-M V2) take requests of the
// form 0F cb ..., cb 02h for the Tavik-Lume and 03h for the Quenby-M: an
// open with the operator password (20h) or the service password (90h), a
// close (A5h, 98h), memory reads (2Fh 20h address; the first generation 15
// and 18 answers them directly, the second 16 and 19 in the next REQ_UD2)
// and single-setting writes, which are taken only while the module is open.
// The readout telegram follows the module's state: its register, medium and
// telegram selection.

#include "sim_device.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>

struct TSimModuleSetup {
    int Type = 0;
    uint32_t Password = 0;         // operator password
    uint32_t ServicePassword = 0;  // opens the service mode (medium changes of the first generation)
    uint32_t Rotations = 0;
    uint8_t Exp = 1;               // litres per rotation: 10^Exp
    uint8_t Digits = 8;
    uint8_t BillingDay = 1;
    uint8_t KeyDay = 31, KeyMonth = 12;
    uint8_t FixedDay = 31, FixedMonth = 12;
    uint8_t TelegramCode = 0;
    uint8_t LeakParam = 5, LeakPeriod = 24, BreakTime = 5, IndexFormat = 0;
    uint16_t BreakFlowRot = 6500;
    uint16_t ErrorMask = 0;
    uint8_t PulseMode = 0, PulseDuration = 0, PulseValue = 0;
    // Types 13 and 14.
    double Consumption = 0;        // m3
    int BackwardBuffer = 0;
    QString Mode = QStringLiteral("B1");
    double DValue = 1;             // litres per impulse
    uint8_t Status = 0x10;
    QString Fault;                 // "", "silent_after_open", "ignore_writes" (types 13, 14)
};

TSimModuleSetup ParseSimModule(const TSimMeterConfig &config, const QJsonObject &module);
std::unique_ptr<TSimDevice> MakeSimModule(const TSimMeterConfig &config);
// Checks device.module of a meter (nothing when it has none); throws
// ESimFieldError naming the field.
void CheckSimModule(const TSimMeterConfig &config);
// The telegram a module of the configuration sends before anything changed it.
TSimTelegram SimModuleTelegram(const TSimMeterConfig &config);

class TSimModuleDevice : public TSimDevice {
public:
    TSimModuleDevice(const TSimModuleSetup &setup, const TSimMeterConfig &config);

    std::optional<QByteArray> SndUd(uint8_t ci, const QByteArray &data) override;
    std::optional<QByteArray> ReqUd2(const TSimMeterConfig &identity, uint8_t address, uint8_t access) override;
    void Reset() override { m_pending.reset(); }

    // The readout telegram as the module would send it now.
    TSimTelegram CurrentTelegram() const;
    // For tests: the state as the module holds it now.
    const TSimModuleSetup &State() const { return m_s; }
    uint8_t Medium() const { return m_medium; }
    // The module's clock: the PC's time as the module was last set.
    QDateTime Clock() const;

private:
    enum class TOpen { Closed, Operator, Service };
    std::optional<QByteArray> ModuleRequest(const QByteArray &d);
    std::optional<QByteArray> MemoryRequest(const QByteArray &d);
    QByteArray Parameters(uint8_t address) const;
    QByteArray Telegram() const;
    uint64_t Litres() const;
    void SyncImageFromState();
    // The state from the image; false (the state unchanged) when its
    // register is no BCD number.
    bool SyncStateFromImage();

    TSimModuleSetup m_s;
    uint8_t m_medium;
    TOpen m_open = TOpen::Closed;
    bool m_silent = false;                // the fault "silent_after_open" struck
    QByteArray m_ram;                     // types 13 and 14
    std::optional<QByteArray> m_pending;  // user data after the header of the next REQ_UD2 answer
    TSimMeterConfig m_config;             // identity and address of a direct answer
    qint64 m_clockOffsetSecs = 0;         // the module's clock ahead of the PC's
};
