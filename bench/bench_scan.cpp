// Time of a bus scan and of a readout against the simulated bus at 2400 baud,
// compared with the time the protocol itself prescribes: the pause before
// every write, the listening time of each probe, the meter's reaction and the
// bytes on the wire. The counter "ratio" is measured time / that budget; 1.0
// means no time of our own beyond what the protocol requires.
//
// Run: bench/bench_scan [--benchmark_filter=...]

#include "bench_interaction.h"
#include "meters/Unit_Registry.h"
#include "operations/un_communication.h"
#include "operations/un_scanned_meters.h"

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr int kBaud = 2400;
constexpr int kBitsPerChar = 11;  // 8E1
constexpr int kPauseBeforeWriteMs = 100;
constexpr int kReplyDelayMs = 30;  // the simulated meters' reaction

double WireMs(qsizetype bytes) { return double(bytes) * kBitsPerChar * 1000.0 / kBaud; }

// A simulated bus, a settings store with the default options (but for
// FirstReaction when given) and a driver with its port open.
struct TBench {
    explicit TBench(const QString &meters, int firstReaction)
    {
        store = std::make_unique<TRegCurrentUser>(
            TSettingsLocation{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat}, nullptr);
        TRegCurrentUser::SetInstance(store.get());
        if (firstReaction > 0)
            TOptions(*store).SetFirstReaction(firstReaction);
        const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":%1},"meters":[%2]})").arg(kReplyDelayMs).arg(meters);
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("bench.json")));
        sim->StartPty();
        form = std::make_unique<TFormCommunication>(interaction, *store);
        form->SetPortOverride(TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()});
        form->EnsurePortOpen();
        form->SetBaudRate(kBaud);
        form->ApplyTimingOptions();
    }
    ~TBench()
    {
        form.reset();
        sim->Stop();
        TRegCurrentUser::SetInstance(nullptr);
    }

    QTemporaryDir dir;
    std::unique_ptr<TRegCurrentUser> store;
    std::unique_ptr<TSimulator> sim;
    TSilentInteraction interaction;
    std::unique_ptr<TFormCommunication> form;
};

QString Meter(int address, const char *id, const QString &telegrams)
{
    return QStringLiteral(
               R"({"address":%1,"id":"%2","manufacturer":"QXA","version":1,"medium":4,"baud":2400,"telegrams":[%3]})")
        .arg(address)
        .arg(QLatin1String(id))
        .arg(telegrams);
}

QString Telegram(int records, bool more)
{
    QStringList r;
    for (int i = 0; i < records; ++i)
        r << QStringLiteral(R"({"dib":"04","vib":"13","value":%1})").arg(1000 + i);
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
    TBench b(Meter(5, "12345678", Telegram(8, true) + ',' + Telegram(8, true) + ',' + Telegram(8, false)),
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
        // The budget of what went over the line: per request the pause, its
        // bytes, the meter's reaction and its answer's bytes.
        budget = 0;
        for (const TSimLogEntry &e : b.sim->Log().Entries()) {
            if (e.Bytes.isEmpty())
                continue;
            if (e.Dir == TSimDirection::Rx)
                budget += kPauseBeforeWriteMs + WireMs(e.Bytes.size());
            else
                budget += kReplyDelayMs + WireMs(e.Bytes.size());
        }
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
