#pragma once

// The scenario of a simulated bus: bus options and the meters on it, as read
// from a JSON file (format in docs/simulator.md). Loading checks every field
// and refuses a malformed file with a message naming the file, the meter and
// the field.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>
#include <stdexcept>

// A scenario that cannot be played. The message names the file, the meter
// (index and address) and the field.
class ESimScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TSimParity { None, Even, Odd };

// Fault injection and line behaviour of the whole bus.
struct TSimBusOptions {
    bool Echo = false;          // echo every byte the master sent, as a level converter does
    int ReplyDelayMs = 30;      // pause between the end of a request and the first answer byte
    double NoiseRate = 0.0;     // chance per answer byte of one flipped bit
    double DropRate = 0.0;      // chance per answer byte of being lost
    double LateRate = 0.0;      // chance per answer of arriving LateMs later
    int LateMs = 2000;
    uint32_t Seed = 1;          // seed of the fault generator, for repeatable runs
    int TcpBaud = 0;            // on a TCP line: the baud rate the gateway runs at (0: every meter hears)
};

// Faults of one meter's answers, in place of the bus's: a meter with a bad
// bus interface, or one that is slow to assemble its telegrams.
struct TSimMeterFaults {
    enum class TAnswers { All, Telegrams, Acks };
    TAnswers Answers = TAnswers::All;  // which of its answers the faults hit; the others keep the bus's
    double NoiseRate = 0.0;
    double DropRate = 0.0;
    double LateRate = 0.0;
    int LateMs = 2000;
};

// The wake-up a meter needs before it listens (second-generation meters and
// a few devices keep their bus interface asleep).
struct TSimWakeup {
    bool Required = false;
    uint8_t Byte = 0x55;        // the wake-up character
    int MinCount = 10;          // consecutive characters that wake the meter
    int AwakeMs = 10000;        // how long it stays awake after the last exchange with it
};

// One answer telegram of a meter: the RSP_UD without its frame bytes. The
// identification fields at the start of the user data are filled from the
// meter's current identity when the frame is sent.
struct TSimTelegram {
    uint8_t C = 0x08;
    uint8_t CI = 0x72;
    QByteArray UserData;
    bool CountAccess = false;   // stamp the meter's access number into the header when sent
};

struct TSimMeterConfig {
    QString Name;               // free text shown in logs
    int Type = 0;               // meter-type id of the tool's type table
    int Address = 0;            // primary address 0..250
    uint32_t Id = 0;            // identification number, BCD digits as hex
    uint16_t Manufacturer = 0;
    uint8_t Version = 0;
    uint8_t Medium = 0;
    int Baud = 2400;
    TSimParity Parity = TSimParity::Even;
    int StopBits = 1;
    int ReplyDelayMs = -1;      // -1: the bus's reply delay
    TSimWakeup Wakeup;
    std::optional<TSimMeterFaults> Faults;  // none: the bus's faults
    QVector<TSimTelegram> Telegrams;
    // Device-specific state of later capabilities (memory map, loggers,
    // module configuration, ...). Kept as given; the link layer ignores it.
    QJsonObject Device;
};

struct TSimScenario {
    QString FileName;
    TSimBusOptions Bus;
    QVector<TSimMeterConfig> Meters;
};

// The largest scenario file read: room for many meters with long histories.
inline constexpr qint64 kMaxScenarioBytes = 16 * 1024 * 1024;

// Reads and checks a scenario file (a regular file of at most
// kMaxScenarioBytes). Throws ESimScenarioError.
TSimScenario LoadScenario(const QString &fileName);
// The same from JSON text; fileName only names the source in messages.
TSimScenario ParseScenario(const QByteArray &json, const QString &fileName);

// Bits of one character on the wire: start, data, parity and stop bits.
int SimBitsPerChar(TSimParity parity, int stopBits, int dataBits = 8);
