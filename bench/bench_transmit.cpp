// Overhead of one Transmit over a pseudo-terminal whose far end answers at
// once: the time of the exchange less the 100 ms pause before every write.
// The goal is a median under 2 ms: completion must be noticed when the last
// byte arrives, not at the next 100 ms tick of the wait.

#include "mbus/un_mbus.h"
#include "transport/un_cmm_rs232.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// The meter: answers every request with one RSP_UD long frame.
class InstantMeter {
public:
    InstantMeter()
    {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        ::grantpt(m_fd);
        ::unlockpt(m_fd);
        m_path = QString::fromLocal8Bit(::ptsname(m_fd));
        m_reply = QByteArray::fromHex("681F1F680801727856341224400107130000000C78785634120C13"
                                      "0100000002FD170000");
        m_reply.append(char(0));  // checksum is not looked at here
        m_reply.append(char(0x16));
        m_reply[1] = m_reply[2] = char(m_reply.size() - 6);
        m_thread = std::thread([this] { Run(); });
    }
    ~InstantMeter()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    QString Path() const { return m_path; }

private:
    void Run()
    {
        char buf[512];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (::read(m_fd, buf, sizeof buf) > 0)
                (void)!::write(m_fd, m_reply.constData(), static_cast<size_t>(m_reply.size()));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int m_fd = -1;
    QString m_path;
    QByteArray m_reply;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_TransmitOverhead(benchmark::State &state)
{
    InstantMeter meter;
    TSerialCommunicator comm;
    comm.SetSetting(QStringLiteral("Device"), meter.Path());
    int lines = 0;
    comm.OnLog = [&](const QString &, TLogColour) { ++lines; };
    comm.Connect();
    comm.TotalTimeout = 2000;
    const QByteArray request = BuildReqUD2(0xFE, false);
    for (auto _ : state) {
        QByteArray bytes = request;
        const auto start = std::chrono::steady_clock::now();
        comm.Transmit(bytes, IsLongFrameComplete);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!IsLongFrameComplete(bytes))
            state.SkipWithError("incomplete reply");
        state.SetIterationTime(took.count() - 0.100);  // less the specified pause before the write
    }
    benchmark::DoNotOptimize(lines);
}

}  // namespace

BENCHMARK(BM_TransmitOverhead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
