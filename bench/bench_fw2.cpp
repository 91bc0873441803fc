// Identification plus configuration read of one second-generation meter at
// 2400 baud against the simulated bus, compared with what the protocol
// itself takes: the pause before every write, the wake-up sequence with its
// prescribed delay, the bytes on the wire, the meter's reaction and the
// 150 ms pause before each memory image is fetched. The counter "ratio" is
// measured time / that budget; 1.0 means no time of our own.
//
// Run: taskset -c 0 bench/bench_fw2

#include "bench_interaction.h"
#include "bench_sim_line.h"
#include "devices/fw2/un_fw2.h"
#include "meters/Unit_Registry.h"
#include "operations/un_communication.h"

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

QString Fw2Meter(int type, int version)
{
    return QStringLiteral(
               R"({"type":%1,"address":5,"id":"26000005","manufacturer":"QXA","version":%2,"medium":4,"baud":2400,"wakeup":true,)"
               R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":48727},{"dib":"04","vib":"13","value":1565239},)"
               R"({"dib":"02","vib":"5B","value":72},{"dib":"02","vib":"5F","value":45},{"dib":"04","vib":"6D","value":"2026-12-16T09:45"}]}],)"
               R"("device":{"fw2":{"system_flags":32,"scaling":3,"fabrication_number":26000005}}})")
        .arg(type)
        .arg(version);
}

// Argument: the meter type (5: configuration blocks; 2: version 13, blocks).
void BM_IdentifyAndReadConfiguration(benchmark::State &state)
{
    const int type = int(state.range(0));
    TBench b(Fw2Meter(type, type == 2 ? 13 : 16));
    TFw2Protocol fw2(*b.form);
    double measured = 0;
    double budget = 0;
    for (auto _ : state) {
        TMeter meter{uint8_t(type)};
        meter.Address = 5;
        b.sim->Log().Clear();
        const auto start = std::chrono::steady_clock::now();
        fw2.IdentifyFw2(meter, TSndNke::Send);
        const auto end = std::chrono::steady_clock::now();
        if (!meter.Fw2ConfigValid)
            state.SkipWithError("no configuration read");
        measured = std::chrono::duration<double, std::milli>(end - start).count();
        state.SetIterationTime(measured / 1000.0);
        budget = Budget(*b.sim, meter.CommParams.WakeupDelay);
    }
    state.counters["budget_ms"] = budget;
    state.counters["measured_ms"] = measured;
    state.counters["ratio"] = measured / budget;
}

}  // namespace

BENCHMARK(BM_IdentifyAndReadConfiguration)->Arg(5)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
