#pragma once

// The Tavik-C0 pulse module (type 17), reached through a service interface
// device that speaks ASCII lines on the serial line: one request line and
// one reply line read the module, one pair configures it. Its exchanges run
// without M-Bus addressing, at no parity, with the frame log in its text
// form.

#include "meters/Unit_Meter.h"
#include "operations/un_communication.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The Tavik-C0 configuration record.
struct TConfigTavikC0 {
    // Identification number, eight digits.
    QString MeterIdText;
    // The register as digits without separator: nine when written (six of
    // cubic metres, three of litres); the readout's value text when preset.
    QString ConsumptionText;
    // Unit of the value the module sends: 0 cubic metres, 8 litres.
    uint8_t Resolution = 0;

    bool operator==(const TConfigTavikC0 &) const = default;
};

namespace tavikc0 {

inline constexpr int kMeterType = 17;
inline constexpr uint8_t kResolutionCubicMetres = 0;
inline constexpr uint8_t kResolutionLitres = 8;

// True when exactly five bytes came and the last is CR, or more than five
// came and they end with CR LF.
bool IsAsciiReplyComplete(const QByteArray &received);

// The reply of the service device when the module behind it did not answer.
QByteArray NoAnswerReply();

// The configure request line for config (CR included).
QByteArray ConfigureRequest(const TConfigTavikC0 &config);

// What a read reply holds.
struct TTavikC0Reading {
    uint32_t Id = 0;
    qint64 Index = 0;
    QString Multiplier;
    QString Unit = QStringLiteral("m3");
    uint8_t Quantity = 2;  // 2 volume, 1 energy
};
// Parses a read reply; the field texts go to fieldLog when given (detailed
// log). Throws EQuillonProtocolException "Error decoding Varda protocol." +
// the reply when it cannot be read.
TTavikC0Reading ParseReadReply(const QByteArray &reply, QStringList *fieldLog = nullptr);

// The readout record of a reading.
TCounterResult ReadingRecord(const TTavikC0Reading &reading);

// The record the configuration dialog starts from: the meter's ID (FFFFFFFF
// becomes 12345678) and its first readout record.
TConfigTavikC0 PresetConfig(const TMeter &meter);

// The consumption field's text for a record: n (cubic metres) or n / 1000
// (litres) with three decimals, padded with "0" to ten characters, the
// decimal separator given.
QString ConsumptionFieldText(const TConfigTavikC0 &config, QChar decimalPoint);
// The record's consumption from the field's text: the first decimal
// separator removed.
QString ConsumptionFromField(const QString &text, QChar decimalPoint);

// The JSON form of the record (fields named as in the record) and back.
// FromJson returns the message of the first field that is wrong, empty when
// the record is complete and well formed (eight digits, nine digits, 0 or 8).
QJsonObject ConfigToJson(const TConfigTavikC0 &config);
QString ConfigFromJson(const QJsonObject &o, TConfigTavikC0 &config);
// Whether a record can be written: eight decimal digits, nine decimal
// digits, resolution 0 or 8. Empty when it can, else the reason.
QString ConfigRefusal(const TConfigTavikC0 &config);

}  // namespace tavikc0

// The Tavik-C0 operations of the communication driver.
class TTavikC0Protocol {
public:
    explicit TTavikC0Protocol(TFormCommunication &form) : m_form(form) {}

    // Reads the module into meter: its identification and one record.
    void ReadTavikC0(TMeter &meter);
    // Writes config; the reply must echo the ID written. Returns the reply.
    QByteArray ConfigureTavikC0(TMeter &meter, const TConfigTavikC0 &config);

private:
    // "SW?vers", then the request; the reply, checked for the no-answer line.
    QByteArray Exchange(const TMeter &meter, QByteArray request);
    TFormCommunication &m_form;
};
