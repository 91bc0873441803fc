// The meter history at 2400 baud against the simulated bus: a year of daily
// consumption (the large ring, 22 memory reads) and a whole block logger of
// 100 records, compared with what the protocol itself takes (the bytes on
// the wire, the pause before every write, the meter's reaction and the
// 150 ms pause before each image). The counter "ratio" is measured time /
// that budget; 1.0 means no time of our own.
//
// Run: taskset -c 0 bench/bench_history

#include "bench_sim_line.h"
#include "devices/fw2/un_fw2_logger.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QString HistoryMeter()
{
    return QStringLiteral(
        R"({"type":5,"address":5,"id":"26000005","manufacturer":"QXB","version":16,"medium":4,"baud":2400,)"
        R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":48727}]}],)"
        R"("device":{"fw2":{"system_flags":32,"scaling":3,"history":{"days":365,"records":100,"capacity":100,"hourly_flags":2}}}})");
}

template <typename Read>
void Measure(benchmark::State &state, Read read)
{
    TBench b(HistoryMeter());
    TFw2Protocol fw2(*b.form);
    THistoryReader reader(*b.form);
    TMeter meter{5};
    meter.Address = 5;
    meter.CommParams.UseWakeup = false;
    fw2.IdentifyFw2(meter, TSndNke::Skip);
    double measured = 0, budget = 0;
    for (auto _ : state) {
        b.sim->Log().Clear();
        const auto start = std::chrono::steady_clock::now();
        read(reader, meter);
        measured = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(measured / 1000.0);
        budget = Budget(*b.sim, 0);
    }
    state.counters["budget_ms"] = budget;
    state.counters["measured_ms"] = measured;
    state.counters["ratio"] = measured / budget;
}

void BM_DailyConsumptionYear(benchmark::State &state)
{
    Measure(state, [&state](THistoryReader &reader, TMeter &meter) {
        reader.ReadDailyConsumption(meter);
        if (meter.DailyConsumption.Values.size() != 365)
            state.SkipWithError("not a year of values");
    });
}

void BM_WholeBlockLogger(benchmark::State &state)
{
    Measure(state, [&state](THistoryReader &reader, TMeter &meter) {
        reader.ReadDataLogger(meter, [](const TLoggerOffer &offer) {
            return std::optional<TLoggerChoice>(TLoggerChoice{TLoggerKind::Hourly, offer.HourlyAvailable, false});
        });
        if (meter.Loggers[1].Values.size() != 100)
            state.SkipWithError("not the whole logger");
    });
}

}  // namespace

BENCHMARK(BM_DailyConsumptionYear)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBlockLogger)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
