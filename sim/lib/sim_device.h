#pragma once

// The device-specific side of a simulated meter: the manufacturer-specific
// requests its firmware understands beside the M-Bus link layer (memory
// reads and writes, configuration blocks, commands). The link layer offers
// each SND_UD and REQ_UD2 to the device first.

#include "sim_scenario.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

// A message a device takes outside the M-Bus frames (an ASCII line, a
// register frame): its answer (empty for silence) and how many of the last
// bytes heard the message was.
struct TSimRawAnswer {
    QByteArray Answer;
    int Consumed = 0;
};

class TSimDevice {
public:
    virtual ~TSimDevice() = default;
    // A SND_UD with CI ci and user data the device takes: its answer (E5h,
    // A2h, or empty for silence). Nothing when the device does not know it.
    virtual std::optional<QByteArray> SndUd(uint8_t ci, const QByteArray &data) = 0;
    // A REQ_UD2 while the device has a reply ready (a memory image): its
    // answer (empty for silence). Nothing when the link layer answers.
    virtual std::optional<QByteArray> ReqUd2(const TSimMeterConfig &identity, uint8_t address, uint8_t access) = 0;
    // SND_NKE or a selection: a prepared reply is dropped.
    virtual void Reset() = 0;
    // Whether the readout is cut to the first telegram (a meter set to
    // answer with one telegram); else all telegrams are sent in turn.
    virtual bool OneTelegramOnly() const { return false; }
    // The settings the device holds now, for tests and logs (empty when it
    // tells none).
    virtual QJsonObject StateJson() const { return {}; }
    // What the device has to say about the requests it handled since the
    // last call (a write it refused, and why), for the simulator's log.
    QStringList TakeNotes() { return std::exchange(m_notes, {}); }

    // A byte heard on the line at the meter's rate, whatever the frame
    // layer makes of it: the answer once a message of the device's own is
    // complete. Most devices take no such messages.
    virtual std::optional<TSimRawAnswer> RawByte(uint8_t /*byte*/) { return std::nullopt; }
    // What the device's state changes for the link layer (its address, its
    // telegrams); called before every readout answer and after every raw message.
    virtual void ApplyTo(TSimMeterConfig & /*config*/) {}
    // A short frame (C field c: SND_NKE, REQ_UD2) to a primary address that
    // is not the meter's own: the answer when a part of the device answers
    // there as a meter of its own (the pulse inputs of a heat meter), else
    // nothing. meter is the meter's identity.
    virtual std::optional<QByteArray> AnswerAtOwnAddress(uint8_t /*c*/, uint8_t /*address*/,
                                                         const TSimMeterConfig & /*meter*/)
    {
        return std::nullopt;
    }

protected:
    // A device refuses a value it cannot hold as its firmware does: no
    // answer at all (an empty answer), and this line in the log.
    std::optional<QByteArray> Refuse(const QString &why)
    {
        m_notes << why;
        return QByteArray();
    }

private:
    QStringList m_notes;
};

// The device of a meter configuration (nothing when its "device" has none).
std::unique_ptr<TSimDevice> MakeSimDevice(const TSimMeterConfig &config);
// Checks the device part of a meter configuration; throws ESimFieldError
// naming the field below "device".
void CheckSimDevice(const TSimMeterConfig &config);
// The number fields of a device part, for its parser: a number from min to
// max (fallback when absent), and the same as a whole number (a count, a
// byte, a code). Throw ESimFieldError naming the key.
double SimDeviceNumber(const QJsonObject &o, const char *key, double min, double max, double fallback);
double SimDeviceWhole(const QJsonObject &o, const char *key, double min, double max, double fallback);
// Hexadecimal bytes, blanks and "|" between them allowed; empty when the
// text is no such sequence.
QByteArray SimDeviceHexBytes(const QString &text);
