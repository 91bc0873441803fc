#pragma once

// The POSIX side of the line: a serial port on termios (custom baud rates
// through termios2), a TCP socket to a gateway, and the reader thread that
// both use to hand received bytes to the communicator as soon as they arrive.
// Everything platform-specific of the line lives here, behind TLinePort.

#include "transport/un_cmm_rs232.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// The system's text for an errno value.
QString SystemErrorText(int error);

// Watches one file descriptor on a thread of its own and hands every chunk it
// reads to onChunk; ends with onLost(errno, 0 for end of stream) when the
// descriptor fails or reaches its end, or quietly when stopped.
class TFdReader {
public:
    TFdReader() = default;
    ~TFdReader();
    TFdReader(const TFdReader &) = delete;
    TFdReader &operator=(const TFdReader &) = delete;

    void Start(int fd, std::function<void(const QByteArray &)> onChunk, std::function<void(int error)> onLost);
    // Stops the thread and waits for it; safe to call when not running.
    void Stop();

private:
    void Run(int fd);

    std::thread m_thread;
    int m_wake[2] = {-1, -1};
    std::function<void(const QByteArray &)> m_onChunk;
    std::function<void(int)> m_onLost;
};

// A serial device node (or pseudo-terminal) on termios. Pseudo-terminals keep
// the baud rate but force 8 data bits without parity and have no modem lines;
// none of that fails an open or a line change.
class TPosixSerialPort : public TLinePort {
public:
    ~TPosixSerialPort() override;
    void Open(const QString &device, const TLineParameters &params) override;
    void Close() override;
    bool IsOpen() const override;
    bool HoldsHandle() const override { return m_fd >= 0; }
    void Apply(const TLineParameters &params) override;
    void SetSignal(TLineSignal signal, TSignalLevel level) override;
    void Write(const QByteArray &bytes) override;

private:
    int m_fd = -1;
    std::atomic<bool> m_lost{false};
    TFdReader m_reader;
};

// A TCP connection to an Ethernet M-Bus gateway ("host:port"), which carries
// the bytes to and from the bus; line parameters and modem lines stay with
// the gateway.
class TPosixTcpPort : public TLinePort {
public:
    ~TPosixTcpPort() override;
    void Open(const QString &hostAndPort, const TLineParameters &params) override;
    void Close() override;
    bool IsOpen() const override;
    bool HoldsHandle() const override { return m_fd >= 0; }
    void Apply(const TLineParameters &) override {}
    void SetSignal(TLineSignal, TSignalLevel) override {}
    void Write(const QByteArray &bytes) override;

    // Longest wait for the connection to be made, in ms.
    int ConnectTimeoutMs = 3000;

private:
    int m_fd = -1;
    std::atomic<bool> m_lost{false};
    TFdReader m_reader;
};
