// Readouts of the demo bus's three-telegram meter (address 30, 2400 baud,
// the default reply options) on a faulty bus: late answers, noise and lost
// bytes. Each read is compared with a read on a clean bus and counted as
// exact (all three telegrams, every record as on the clean bus), failed (the
// readout raised) or wrong (it returned anything else). Goals: no wrong
// read at all, and at least 95 % read exactly.
//
// Run: bench/bench_reply_integrity [--benchmark_filter=...]
// Arguments: reads, seed of the bus's faults.

#include "bench_sim_line.h"
#include "mbus/un_mbus_json.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kAddress = 30;

// The demo scenario with only its three-telegram meter, on a bus with the given faults.
TSimScenario DemoMeter(const QJsonObject &bus)
{
    QFile f(QStringLiteral(QUILLON_SIM_SCENARIOS "/demo.json"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("demo.json not found");
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    QJsonArray kept;
    for (const QJsonValue &m : doc[QStringLiteral("meters")].toArray())
        if (m.toObject()[QStringLiteral("address")].toInt() == kAddress)
            kept.append(m);
    doc[QStringLiteral("meters")] = kept;
    QJsonObject options = doc[QStringLiteral("bus")].toObject();
    for (auto it = bus.begin(); it != bus.end(); ++it)
        options[it.key()] = it.value();
    doc[QStringLiteral("bus")] = options;
    return ParseScenario(QJsonDocument(doc).toJson(), QStringLiteral("demo.json"));
}

// The records of one readout as JSON text, and the telegrams it read;
// nothing when the readout failed.
std::optional<std::pair<std::string, int>> Read(TBench &bench)
{
    TMeter meter(0);
    meter.Address = kAddress;
    meter.CommParams.Baud = kBaud;
    int telegrams = 0;
    bench.form->Communicator().OnProgress = [&telegrams](int, int) { ++telegrams; };
    try {
        // Logged: the readout counts its telegrams through the progress call.
        bench.form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);
    } catch (const std::exception &e) {
        if (qEnvironmentVariableIsSet("QUILLON_BENCH_VERBOSE"))
            std::fprintf(stderr, "failed: %s\n", e.what());
        return std::nullopt;
    }
    std::string records = meter.Address == kAddress ? std::string() : std::string("wrong address ");
    for (qsizetype i = 0; i < meter.Readout.size(); ++i)
        AppendRecordJson(records, meter.Readout.at(i), i);
    return std::make_pair(records, telegrams);
}

void BM_ReadsOnAFaultyBus(benchmark::State &state)
{
    // QUILLON_BENCH_READS shortens (or lengthens) the run for a quick look.
    const int reads = qEnvironmentVariableIsSet("QUILLON_BENCH_READS") ? qEnvironmentVariableIntValue("QUILLON_BENCH_READS")
                                                                       : int(state.range(0));
    const int seed = int(state.range(1));
    std::string reference;
    {
        TBench clean{DemoMeter(QJsonObject{})};
        const auto r = Read(clean);
        if (!r || r->second != 3) {
            state.SkipWithError("the clean bus was not read");
            return;
        }
        reference = r->first;
    }
    TBench faulty{DemoMeter(QJsonObject{{QStringLiteral("late_rate"), 0.1},
                                        {QStringLiteral("noise_rate"), 0.002},
                                        {QStringLiteral("drop_rate"), 0.002},
                                        {QStringLiteral("seed"), seed}})};
    int exact = 0, failed = 0, wrong = 0;
    double seconds = 0;
    for (auto _ : state) {
        exact = failed = wrong = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reads; ++i) {
            const auto r = Read(faulty);
            if (!r)
                ++failed;
            else if (r->second == 3 && r->first == reference)
                ++exact;
            else
                ++wrong;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["exact"] = exact;
    state.counters["failed"] = failed;
    state.counters["wrong"] = wrong;
    state.counters["exact_pct"] = 100.0 * exact / reads;
    state.counters["s_per_read"] = seconds / reads;
}

}  // namespace

BENCHMARK(BM_ReadsOnAFaultyBus)->Args({300, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
