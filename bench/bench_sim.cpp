// Timing fidelity of the bus simulator over a pseudo-terminal.
//
// BM_AnswerTiming: an answer of n bytes at baud b must take n x bits / b plus
// the reply delay (after the request's own time on the wire), within one
// character time. Reported per run: measured_ms, expected_ms and
// error_chars = (measured - expected) / character time.
//
// BM_ProbeBusSize: a probe (SND_NKE, answered with E5) on a bus of 1 and of
// 250 meters; the bus size must not slow the answer down.

#include "sim_scenario.h"
#include "sim_simulator.h"

#include "mbus/un_mbus.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kReplyDelayMs = 30;
constexpr int kAnswerBits = 11;   // the meter answers 8E1
constexpr int kRequestBits = 10;  // a pseudo-terminal carries 8N1 whatever the master sets

speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 300: return B300;
    case 2400: return B2400;
    case 9600: return B9600;
    default: return B2400;
    }
}

// One meter at `address` whose only telegram is a long frame of `frameBytes` bytes.
QString MeterJson(int address, int baud, int frameBytes)
{
    int records = (frameBytes - 9 - 12) / 6;  // DIF 04, VIF 13, 4 data bytes each
    if (frameBytes - 9 - 12 - records * 6 == 1)
        --records;  // the rest is padded with DIF 0Fh and manufacturer bytes, at least two
    QStringList recs;
    for (int i = 0; i < records; ++i)
        recs << QStringLiteral(R"({"dib":"04","vib":"13","value":%1})").arg(1000 + i);
    const int pad = frameBytes - 9 - 12 - records * 6;
    const QString mfr = pad > 1 ? QStringLiteral(R"(,"mfr_data":"%1")").arg(QString(QStringLiteral("00")).repeated(pad - 1)) : QString();
    return QStringLiteral(R"({"address":%1,"id":"%2","manufacturer":"QXA","version":1,"medium":7,"baud":%3,
        "telegrams":[{"records":[%4]%5}]})")
        .arg(address).arg(10000000 + address).arg(baud).arg(recs.join(QLatin1Char(',')), mfr);
}

TSimScenario Bus(const QStringList &meters)
{
    const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":%1},"meters":[%2]})")
                             .arg(kReplyDelayMs).arg(meters.join(QLatin1Char(',')));
    return ParseScenario(json.toUtf8(), QStringLiteral("bench"));
}

class TClient {
public:
    TClient(const QString &path, int baud)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, SpeedOf(baud));
        ::cfsetospeed(&t, SpeedOf(baud));
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ~TClient() { ::close(m_fd); }

    // Writes the request and returns the seconds until `count` bytes came back.
    double Exchange(const QByteArray &request, int count)
    {
        const auto start = std::chrono::steady_clock::now();
        if (::write(m_fd, request.constData(), size_t(request.size())) != request.size())
            return -1;
        int got = 0;
        char buf[512];
        while (got < count) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0)
                return -1;
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0)
                got += int(n);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    int m_fd = -1;
};

void BM_AnswerTiming(benchmark::State &state)
{
    const int baud = int(state.range(0));
    const int bytes = int(state.range(1));
    TSimulator sim(Bus({MeterJson(1, baud, bytes)}));
    sim.StartPty();
    TClient client(sim.SlavePath(), baud);
    const QByteArray req = BuildReqUD2(1, false);
    const double expected = (5.0 * kRequestBits + bytes * kAnswerBits) / baud + kReplyDelayMs / 1000.0;
    const double charTime = double(kAnswerBits) / baud;
    double worst = 0, sum = 0;
    int runs = 0;
    for (auto _ : state) {
        const double t = client.Exchange(req, bytes);
        if (t < 0) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime(t);
        sum += t;
        ++runs;
        worst = std::max(worst, std::abs(t - expected));
    }
    if (runs) {
        state.counters["expected_ms"] = expected * 1000;
        state.counters["measured_ms"] = sum / runs * 1000;
        state.counters["error_chars"] = (sum / runs - expected) / charTime;
        state.counters["worst_error_chars"] = worst / charTime;
    }
}
BENCHMARK(BM_AnswerTiming)
    ->Args({300, 30})->Args({2400, 100})->Args({9600, 261})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProbeBusSize(benchmark::State &state)
{
    const int meters = int(state.range(0));
    QStringList list;
    for (int a = 0; a < meters; ++a)
        list << MeterJson(a, 9600, 40);
    TSimulator sim(Bus(list));
    sim.StartPty();
    TClient client(sim.SlavePath(), 9600);
    const QByteArray probe = BuildSndNke(0);
    for (auto _ : state) {
        const double t = client.Exchange(probe, 1);
        if (t < 0) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime(t);
    }
    state.counters["expected_ms"] = (5.0 * kRequestBits + kAnswerBits) / 9600 * 1000 + kReplyDelayMs;
}
BENCHMARK(BM_ProbeBusSize)->Arg(1)->Arg(250)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
