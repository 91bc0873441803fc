#pragma once

// The link layer of one simulated M-Bus slave: addressing, selection by
// secondary address, SND_NKE, REQ_UD2 with FCB sequencing over its
// telegrams, SND_UD with acknowledge, application reset, baud-rate switch,
// and the wake-up its bus interface may need.

#include "sim_device.h"
#include "sim_scenario.h"

#include <QByteArray>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using TSimClock = std::chrono::steady_clock;
using TSimTime = TSimClock::time_point;

// Whether a meter of a type takes the user data of a data send (CI 51h):
// the records and manufacturer commands its firmware knows. A meter keeps
// silent on any other write. Type 0 takes everything.
bool SimTypeAccepts(int type, const QByteArray &data);

// A checked link frame as received.
struct TSimFrame {
    bool Long = false;     // long or control frame; else short frame
    uint8_t C = 0;
    uint8_t A = 0;
    uint8_t CI = 0;        // long frames only
    QByteArray Data;       // user data of a long frame
    QByteArray Raw;        // the frame as received
};

// What a test may want to know about a meter's state.
struct TSimMeterState {
    int Address = 0;
    uint32_t Id = 0;
    int Baud = 0;
    bool Selected = false;
    int TelegramIndex = 0;
    bool Awake = false;
    QVector<QByteArray> Writes;  // SND_UD frames the meter acknowledged, in order
    QJsonObject DeviceState;     // the device's settings as it holds them (TSimDevice::StateJson)
};

class TSimMeter {
public:
    explicit TSimMeter(TSimMeterConfig config);

    const TSimMeterConfig &Config() const { return m_config; }
    int Baud() const { return m_config.Baud; }
    int BitsPerChar() const { return SimBitsPerChar(m_config.Parity, m_config.StopBits); }

    // A byte heard on the line; counts wake-up characters sent at the meter's rate.
    void OnLineByte(uint8_t byte, int lineBaud, TSimTime at);
    // Whether the meter receives a frame at all: the line runs at its rate
    // (0 stands for a line without a rate of its own) and it is awake.
    bool Hears(int lineBaud, TSimTime at) const;
    // Acts on a frame it heard; returns its answer (empty: it stays silent).
    QByteArray Handle(const TSimFrame &frame, TSimTime at);
    // A byte heard, offered to a device that takes messages of its own
    // (ASCII lines, register frames); its answer once one is complete.
    std::optional<TSimRawAnswer> HandleRawByte(uint8_t byte, int lineBaud, TSimTime at);
    // Settings that take effect only after the acknowledge went out (a new baud rate).
    void CommitPending();
    // The device's lines for the log about the frames it handled (see TSimDevice::TakeNotes).
    QStringList TakeNotes() { return m_device ? m_device->TakeNotes() : QStringList(); }

    TSimMeterState State(TSimTime now) const;

private:
    bool Addressed(uint8_t a) const;
    bool MatchesSelection(const QByteArray &address) const;
    QByteArray ReqUd2(const TSimFrame &frame);
    QByteArray SndUd(const TSimFrame &frame);
    void ApplyDataSend(const QByteArray &data);
    // The data of every record with this DIB and VIB (and as long) becomes value.
    void ReplaceRecordData(const QByteArray &head, const QByteArray &value);
    // Every integer record with a VIF in the range takes the value for its VIF.
    void SetRecordValue(uint8_t vifFrom, uint8_t vifTo, const std::function<int(uint8_t)> &valueFor);
    void ResetLink();

    TSimMeterConfig m_config;
    bool m_selected = false;
    int m_index = 0;                  // telegram sent last (or sent next after a reset)
    std::optional<bool> m_lastFcb;    // FCB of the last REQ_UD2 with FCV; none after a reset
    QByteArray m_lastAnswer;          // repeated when the FCB was not toggled
    uint8_t m_access = 0;
    int m_pendingBaud = 0;
    int m_wakeRun = 0;
    TSimTime m_awakeUntil{};
    QVector<QByteArray> m_writes;
    std::shared_ptr<TSimDevice> m_device;  // the firmware's own requests, if the meter has any
};
