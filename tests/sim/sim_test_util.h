#pragma once

// A plain serial client on the slave side of the simulator's pseudo-terminal
// (termios only), and an exchange helper that waits on the simulator's frame
// log rather than on the clock.

#include "sim_scenario.h"
#include "sim_simulator.h"

#include "mbus/un_mbus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

enum class TOpenMode { Shared, Exclusive };

class TPtyClient {
public:
    explicit TPtyClient(const QString &path, TOpenMode mode = TOpenMode::Shared)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        if (mode == TOpenMode::Exclusive)
            ::ioctl(m_fd, TIOCEXCL);  // as the tool's serial line does
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD | PARENB;  // 8E1 as the tool asks (the pty drops the parity)
        ::tcsetattr(m_fd, TCSANOW, &t);
        SetBaud(B2400);
    }
    ~TPtyClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }
    bool IsExclusive() const
    {
        int on = 0;
        return ::ioctl(m_fd, TIOCGEXCL, &on) == 0 && on != 0;
    }

    void SetBaud(speed_t speed)
    {
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }

    void Send(const QByteArray &bytes)
    {
        ASSERT_EQ(::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    }

    // Reads until `count` bytes have come or the time is up.
    QByteArray Read(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        QByteArray out;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() < 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buf[512];
            const ssize_t n = ::read(m_fd, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(count - out.size())));
            if (n > 0)
                out.append(buf, static_cast<int>(n));
        }
        return out;
    }

    // What is waiting right now, without waiting.
    QByteArray Pending() { return Read(4096, std::chrono::milliseconds(0)); }

private:
    int m_fd = -1;
};

// Sends a frame and returns what came back. Waits until the simulator has
// logged the frame and its answer (or that nobody answered), then reads
// exactly the answer's bytes plus `extra` (the echo).
inline QByteArray Transact(TSimulator &sim, TPtyClient &client, const QByteArray &frame, int extra = 0)
{
    const int before = sim.Log().Entries().size();
    client.Send(frame);
    int answerBytes = -1;
    const bool logged = sim.Log().WaitFor(
        [&](const QVector<TSimLogEntry> &log) {
            for (int i = before; i < log.size(); ++i) {
                if (log[i].Dir != TSimDirection::Rx || log[i].Bytes != frame)
                    continue;
                if (log[i].Note.endsWith(QLatin1String("no answer"))) {
                    answerBytes = 0;
                    return true;
                }
                if (i + 1 < log.size()) {
                    answerBytes = log[i + 1].Bytes.size();
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(5));
    EXPECT_TRUE(logged) << "the simulator never saw " << frame.toHex(' ').constData();
    if (!logged)
        return {};
    return client.Read(answerBytes + extra);
}

inline QByteArray Ack() { return QByteArray(1, '\xE5'); }

inline QByteArray SelectFrame(uint32_t id, uint16_t man = 0xFFFF, uint8_t version = 0xFF, uint8_t medium = 0xFF)
{
    TTelegramHeader h;
    h.Id = id;
    h.Manufacturer = man;
    h.Version = version;
    h.Medium = medium;
    return BuildSndUD(mbus::AddrSelected, mbus::CI_SELECT, SecondaryAddressBytes(h));
}

// The identification number of a RSP_UD of the variable structure.
inline uint32_t AnswerId(const QByteArray &frame)
{
    return SecondaryAddressFromBytes(frame.mid(7, 8)).Id;
}
