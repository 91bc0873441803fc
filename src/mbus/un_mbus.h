#pragma once

// M-Bus link-layer frames: builders, the completion test and check of a
// received long frame, and the secondary address in wire and text form.
// Every function is pure; failures are raised as EMBusException.

#include "mbus/un_mbustypes.h"
#include "transport/un_exception.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// A frame, protocol or decoding failure of the M-Bus layer.
class EMBusException : public EQuillonException {
public:
    using EQuillonException::EQuillonException;
};

namespace mbus {

constexpr uint8_t kAck = 0xE5;
constexpr uint8_t kShortStart = 0x10;
constexpr uint8_t kLongStart = 0x68;
constexpr uint8_t kStop = 0x16;

// C fields sent by the system.
constexpr uint8_t C_SND_NKE = 0x40;
constexpr uint8_t C_SND_UD = 0x53;
constexpr uint8_t C_REQ_UD2 = 0x5B;
constexpr uint8_t C_REQ_UD2_FCB = 0x7B;

// Addresses with a meaning of their own.
constexpr uint8_t kMaxPrimaryAddress = 250;  // the primary addresses of meters are 0 to 250
constexpr uint8_t AddrSelected = 253;   // the meter selected by secondary address
constexpr uint8_t AddrAny = 254;        // any single meter on the line
constexpr uint8_t AddrBroadcast = 255;  // broadcast, nobody answers

// CI fields sent by the system.
constexpr uint8_t CI_APP_RESET = 0x50;
constexpr uint8_t CI_DATA_SEND = 0x51;
constexpr uint8_t CI_SELECT = 0x52;

constexpr int kMaxUserData = 252;
constexpr int kMaxLongFrame = 261;

}  // namespace mbus

QByteArray BuildShortFrame(uint8_t c, uint8_t a);
QByteArray BuildLongFrame(uint8_t c, uint8_t a, uint8_t ci, const QByteArray &data);
QByteArray BuildReqUD2(uint8_t a, bool fcb);
QByteArray BuildSndNke(uint8_t a);
QByteArray BuildSndUD(uint8_t a, uint8_t ci, const QByteArray &data);

// Completion test of every exchange that expects a RSP_UD: at least 6 bytes
// and at least (second byte + 6) bytes, whatever the first byte is.
bool IsLongFrameComplete(const QByteArray &received);

// Checks start, stop, L bytes, length and checksum of a received long frame.
void CheckLongFrame(const QByteArray &frame);

// Answer to a probe: 0 nothing, 1 exactly one E5h, 2 anything else (collision or damage).
int ClassifyProbeAnswer(const QByteArray &received);

// Secondary address text, e.g. 12345678-1234-01-07 or FFFFFFF3-FFFF-FF-FF.
QString FormatSecondaryAddress(const TTelegramHeader &id);
// The eight wire bytes: ID (LSB first), manufacturer (low byte first), version, medium.
QByteArray SecondaryAddressBytes(const TTelegramHeader &id);
// The identification fields read back from eight wire bytes (the inverse of SecondaryAddressBytes).
TTelegramHeader SecondaryAddressFromBytes(const QByteArray &bytes);
// The address that selects the meter which answered with this identification.
// A fixed-structure answer carries only the identification number: the meter
// still compares its own manufacturer, version and medium, which the answer
// does not tell, so those fields are wildcards.
TTelegramHeader SelectionAddress(const TTelegramHeader &id, TDataStructure structure);
