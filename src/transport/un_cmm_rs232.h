#pragma once

// The communicator on a serial (COM) port, to which the M-Bus level converter
// or the optical head is attached: text settings turned into line parameters,
// opening and closing, DTR and RTS, the character time and the reply budgets,
// and the line changes that operations make on the fly (baud rate per meter
// and scan pass, parity for wake-up sequences, data bits for the port-open
// sequence).
//
// The port itself is a TLinePort: on Linux a termios device with a reader
// thread (un_cmm_posix); the TCP line (un_cmm_tcp) puts a socket in its place.

#include "transport/un_cmm.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>

enum class TParity : uint8_t { None, Odd, Even, Mark, Space };
enum class TStopBits : uint8_t { One, OneAndHalf, Two };
enum class TLineSignal : uint8_t { DTR, RTS };
enum class TSignalLevel : uint8_t { Low, High };

// Line parameters given to the port. Beyond these the port always runs in
// binary mode without flow control, parity checking or character handling,
// with DTR raised and RTS lowered whenever the parameters are applied.
struct TLineParameters {
    int BaudRate = 2400;
    TParity Parity = TParity::None;
    int DataBits = 8;  // 7 or 8
    TStopBits StopBits = TStopBits::One;
};

// A failure of the port itself, with the system's error text.
class ELinePortError : public EQuillonException {
public:
    enum class TKind { NotFound, CannotOpen, Parameters, Io };
    ELinePortError(TKind kind, const QString &systemText, int error = 0)
        : EQuillonException(systemText), Kind(kind), SystemText(systemText), Error(error) {}
    TKind Kind;
    QString SystemText;
    int Error = 0;  // the system's error number, 0 when unknown
};

// The device under a serial communicator. OnChunk and OnLost are called on the
// port's reader thread; everything else on the operation thread.
class TLinePort {
public:
    virtual ~TLinePort() = default;
    // Opens device exclusively with the parameters; raises ELinePortError.
    virtual void Open(const QString &device, const TLineParameters &params) = 0;
    // Purges both queues, stops the reader and closes; closing a closed port does nothing.
    virtual void Close() = 0;
    // Open and not lost (unplugged, closed by the far end).
    virtual bool IsOpen() const = 0;
    // True while a handle is held, lost or not (Close releases it).
    virtual bool HoldsHandle() const = 0;
    virtual void Apply(const TLineParameters &params) = 0;
    virtual void SetSignal(TLineSignal signal, TSignalLevel level) = 0;
    // Writes every byte; returns when the port has taken them.
    virtual void Write(const QByteArray &bytes) = 0;

    std::function<void(const QByteArray &chunk)> OnChunk;
    std::function<void(const QString &reason)> OnLost;
};

// "COM n" on Linux: 1-32 -> /dev/ttyS0-31, 33-64 -> /dev/ttyUSB0-31,
// 65-96 -> /dev/ttyACM0-31; the user may bind any number to another path in
// the settings, group "PortBindings", value "COM<n>"; a binding wins.
using TPortBindings = std::map<int, QString>;
// The bindings from the application's settings store (QSettings).
TPortBindings LoadPortBindings();
// Device path of COM n; empty when n is neither in the table nor bound.
QString ComPortDevice(int n, const TPortBindings &bindings);
// Number of the port whose device path is path (binding first); 0 when none.
int ComNumberOfDevice(const QString &path, const TPortBindings &bindings);

class TSerialCommunicator : public TCommunicator {
public:
    // Supported baud rates; 14400, 56000, 128000 and 256000 are custom rates on Linux.
    static constexpr std::array<int, 15> kBaudRates = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                                       19200, 38400, 56000, 57600, 115200, 128000, 256000};

    // A communicator on the system's serial port implementation.
    TSerialCommunicator();
    // A communicator on the given port (the TCP line, tests).
    explicit TSerialCommunicator(std::unique_ptr<TLinePort> port);
    ~TSerialCommunicator() override;

    // Settings: "ComNumber" (n of COM n), "BaudRate", "Parity" (N O E M S),
    // "DataBits" (7 or 8), "StopBits" (1, 1.5, 2), "DTREnable", "RTSEnable",
    // "InitDelay" (ms after opening); "Device": a device path that replaces
    // the COM number (and names the port in texts) when not empty.
    QString GetSetting(const QString &name) const override;
    bool IsConnected() const override;
    QString GetDescription() const override;

    // Time in ms of n characters on the wire with the current settings.
    int CharTime(int n) const override;
    // Configured timing: the transmission time times TimeoutScale plus
    // TimeoutOffset. Standard timing: the transmission time, the standard's
    // reply window (StandardReplyWindowMs) and kStandardLatencyMs (at least
    // one character time).
    int ReplyTime(int sendCount, int replyCount) const override;
    int ReplyTimeFor(int count) const override;
    int NextCharTimeFor(int count) const override;

    // The line parameters from the settings; raises EQuillonException
    // "Invalid baudrate (%s).", "Invalid parity (%s)." or "Invalid stopbits (%s).".
    TLineParameters BuildLineParameters() const;

    // Line changes; they take effect at once on an open port, else at the next open.
    void SetBaudRate(int rate) override;
    void SetParity(QChar letter) override;
    void SetDataBits(int bits, TLogIt logIt = TLogIt::Yes) override;
    void SetDTR(bool on, TLogIt logIt = TLogIt::Yes) override;
    void SetRTS(bool on, TLogIt logIt = TLogIt::Yes) override;

    // The device path this communicator opens (after mapping and bindings).
    QString DevicePath() const;

protected:
    void DoConnect() override;
    void DoDisconnect() override;
    void WriteData(const QByteArray &bytes) override;
    // Every write is preceded by a pause of 67 ms (100 ms in Delay's steps).
    int WritePauseMs() const override { return 67; }
    int LineIdleMs() const override;

    // Name of the far end while opening and closing.
    virtual QString PortSourceName() const;
    // The port's own failure text for a failed open.
    virtual QString OpenFailureText(const ELinePortError &e) const;
    // Text of a lost line for the reply wait.
    virtual QString LostText(const QString &reason) const;

    TLinePort &Port() { return *m_port; }

private:
    void ApplyIfOpen();
    void AttachPort();

    std::unique_ptr<TLinePort> m_port;
};

// The reply timing of EN 13757-2 at a baud rate.
// A meter starts its answer at most 330 bit times + 50 ms after the end of
// the request (rounded up to whole ms).
int StandardReplyWindowMs(int baud);
// The line is idle (mark) for at least 33 bit times between two frames
// (rounded up to whole ms); a longer silence inside a reply ends it.
int StandardLineIdleMs(int baud);
// What standard timing adds to the reply window for the time the system
// takes to hand a received byte to the reply wait: this, or one character
// time when that is longer (a UART hands a byte on only after it, and a
// far end that paces its bytes runs on a clock of its own).
inline constexpr int kStandardLatencyMs = 5;
// What standard timing adds to the idle gap that ends a reply: level
// converters on USB hand received bytes on in slices of up to 16 ms.
inline constexpr int kStandardGapLatencyMs = 20;
// Time in ms of n characters of bitsPerChar bits at baud (the rounding of CharTime).
int CharTimeAt(int n, int baud, int bitsPerChar);
// The reply window of a probe (5 bytes sent, 1 expected) at baud with 8 data
// bits, even parity and 1 stop bit: configured from firstReaction and
// timeoutScale, and as the standard allows.
int ConfiguredProbeWindowMs(int baud, int firstReaction, double timeoutScale);
int StandardProbeWindowMs(int baud);
// The warning for a first reaction and timeout scale whose reply window at
// baud is shorter than the standard's, naming the standard's figure; empty
// when the window is long enough.
QString ShortReplyWindowWarning(int baud, int firstReaction, double timeoutScale);

// The system's serial port implementation (termios on Linux).
std::unique_ptr<TLinePort> MakeSystemSerialPort();
