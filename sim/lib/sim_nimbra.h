#pragma once

// The Nimbra pulse counter (type 24) as its firmware answers the bus: it
// tells only what was selected before. A SND_UD (CI 51h) made of selection
// records (data field 8h) is remembered, and the next REQ_UD2s are answered
// with exactly the selected records, coded as the device keeps them. Other
// SND_UD data records are writes: the meter ID and customer location are
// open, every other setting is taken only when the same telegram carries
// the password record (04 FD 16 and the password) with the right password.
// A write with a wrong or missing password is acknowledged all the same and
// has no effect, as the device's link layer acknowledges every telegram it
// received whole; only reading the setting again shows the refusal.
//
// What it knows lives under device.nimbra of the scenario (see
// docs/simulator.md); every field is checked for kind and range.

#include "sim_device.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QVector>

struct TSimNimbraSetup {
    uint32_t Password = 0;
    uint32_t MeterId = 0;            // decimal; the header's ID shows its digits
    uint32_t FabricationNumber = 0;
    uint32_t CustomerLocation = 0;
    uint8_t Firmware = 1;
    uint8_t Medium = 7;              // M-Bus medium code 0..9, also in the header
    uint8_t Unit = 19;               // 0..47
    uint8_t PulseShift = 0;
    uint32_t PulseMantissa = 1;
    uint32_t Index = 0;              // volume register
    uint8_t VolumeVif = 0x13;        // the VIF the meter keeps its volume with
    uint8_t FlowVif = 0x3B;
    int32_t Flow = 0, FlowMin = 0, FlowMax = 0;
    uint8_t BillingDay = 28;
    uint8_t BillingHour = 1;
    QDate NextDueDate = QDate(2026, 12, 31);
    QVector<uint32_t> History;       // volumes of the billing dates 1..14
};

TSimNimbraSetup ParseSimNimbra(const TSimMeterConfig &config, const QJsonObject &nimbra);
std::unique_ptr<TSimDevice> MakeSimNimbra(const TSimMeterConfig &config);
// Checks device.nimbra of a meter (nothing when it has none); throws
// ESimFieldError naming the field.
void CheckSimNimbra(const TSimMeterConfig &config);

class TSimNimbraDevice : public TSimDevice {
public:
    TSimNimbraDevice(const TSimNimbraSetup &setup, const TSimMeterConfig &config);

    std::optional<QByteArray> SndUd(uint8_t ci, const QByteArray &data) override;
    std::optional<QByteArray> ReqUd2(const TSimMeterConfig &identity, uint8_t address, uint8_t access) override;
    void Reset() override { m_selection.clear(); }
    // The settings with the scenario's field names (the password too: this
    // is the simulated device's side).
    QJsonObject StateJson() const override;

    QDateTime Clock() const;

private:
    struct TSelected {
        QByteArray Dib;   // as selected (data field 8h)
        QByteArray Vib;
        int Storage = 0;
        int Function = 0;
    };
    QByteArray Answer(const TSelected &s) const;
    void Write(const QByteArray &data);
    QDate BillingDate(int storage) const;

    TSimNimbraSetup m_s;
    TSimMeterConfig m_config;
    qint64 m_clockOffsetSecs = 0;  // the device clock ahead of the PC's
    uint8_t m_dayOfWeek = 1;
    QVector<TSelected> m_selection;
};
