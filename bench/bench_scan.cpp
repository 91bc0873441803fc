// Time of a bus scan and of a readout against the simulated bus at 2400 baud,
// compared with the time the protocol itself prescribes: the pause before
// every write, the listening time of each probe, the meter's reaction and the
// bytes on the wire. The counter "ratio" is measured time / that budget; 1.0
// means no time of our own beyond what the protocol requires.
//
// Run: bench/bench_scan [--benchmark_filter=...]

#include "bench_sim_line.h"
#include "operations/un_scanned_meters.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

QString Meter(int address, const char *id, const QString &telegrams)
{
    return QStringLiteral(
               R"({"address":%1,"id":"%2","manufacturer":"QXA","version":1,"medium":4,"baud":2400,"telegrams":[%3]})")
        .arg(address)
        .arg(QLatin1String(id))
        .arg(telegrams);
}

// A telegram of volume records; first tells the telegrams of one meter apart
// (a meter that sends the same telegram twice in a readout is taken for a
// late answer).
QString Telegram(int records, bool more, int first = 1000)
{
    QStringList r;
    for (int i = 0; i < records; ++i)
        r << QStringLiteral(R"({"dib":"04","vib":"13","value":%1})").arg(first + i);
    return QStringLiteral(R"({"records":[%1],"more":%2})").arg(r.join(',')).arg(more ? "true" : "false");
}

// Primary scan of 0 to 20 with one attempt after a colliding broadcast: the
// two meters sit outside the range, so 22 probes each listen their whole time.
void BM_PrimaryScanBehindCollidingBroadcast(benchmark::State &state)
{
    const int firstReaction = int(state.range(0));
    TBench b(Meter(30, "00000030", Telegram(1, false)) + ',' + Meter(31, "00000031", Telegram(1, false)),
             firstReaction);
    TScanOptions options;
    options.BaudRates = {kBaud};
    options.RangeFrom = 0;
    options.RangeTo = 20;
    const int probes = 1 + 21;
    const double budget = probes * (kPauseBeforeWriteMs + b.form->Communicator().ReplyTime(5, 1));
    double measured = 0;
    for (auto _ : state) {
        TScannedMeters list;
        const auto start = std::chrono::steady_clock::now();
        b.form->ScanPrimaryAddresses(list, options);
        const auto end = std::chrono::steady_clock::now();
        measured = std::chrono::duration<double, std::milli>(end - start).count();
        state.SetIterationTime(measured / 1000.0);
    }
    state.counters["budget_ms"] = budget;
    state.counters["measured_ms"] = measured;
    state.counters["ratio"] = measured / budget;
}

// Readout of a meter with three telegrams (SND_NKE, then REQ_UD2 three times):
// each exchange ends when its last byte has arrived.
void BM_ThreeTelegramReadout(benchmark::State &state)
{
    const int firstReaction = int(state.range(0));
    TBench b(Meter(5, "12345678", Telegram(8, true, 1000) + ',' + Telegram(8, true, 2000) + ',' + Telegram(8, false, 3000)),
             firstReaction);
    double measured = 0;
    double budget = 0;
    for (auto _ : state) {
        TMeter meter(0);
        meter.Address = 5;
        meter.CommParams.Baud = kBaud;
        b.sim->Log().Clear();
        const auto start = std::chrono::steady_clock::now();
        b.form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Silent, -1, TClearFirst::Clear);
        const auto end = std::chrono::steady_clock::now();
        measured = std::chrono::duration<double, std::milli>(end - start).count();
        state.SetIterationTime(measured / 1000.0);
        budget = Budget(*b.sim, 0);
    }
    state.counters["budget_ms"] = budget;
    state.counters["measured_ms"] = measured;
    state.counters["ratio"] = measured / budget;
}

}  // namespace

// Argument: "FirstReaction" in ms (0: the default 800).
BENCHMARK(BM_PrimaryScanBehindCollidingBroadcast)->Arg(0)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeTelegramReadout)->Arg(0)->Arg(200)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
