// Scan and read timing against the wire, side by side: the cost of one silent
// address of a primary scan and of one meter read within a session of
// several, at 2400 and 9600 baud, with the configured defaults ("FirstReaction"
// 800, "TimeoutScl" 3) and with standard timing (EN 13757-2).
//
// Each cost is divided by its wire limit:
// - a silent address: its request on the wire (5 characters) plus the
//   longest a meter may take to start its answer (330 bit times + 50 ms);
// - a read: the requests and the answers on the wire (every byte the
//   simulator logged), the simulated meters answering at once.
// The counter "ratio" is cost / limit; "per_item_ms" the cost itself.
//
// Run: taskset -c 0 build/bench/bench_timing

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
#include <memory>

namespace {

constexpr int kBitsPerChar = 11;  // 8E1, the line of every operation

double WireMs(qsizetype chars, int baud) { return double(chars) * kBitsPerChar * 1000.0 / baud; }

// A simulated bus whose meters answer at once, the stored default options,
// and a driver with its port open (the port-open sequence is not measured).
struct TTimingBench {
    TTimingBench(const QStringList &meters, TReplyTiming timing, int baud)
    {
        store = std::make_unique<TRegCurrentUser>(
            TSettingsLocation{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat}, nullptr);
        TRegCurrentUser::SetInstance(store.get());
        const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":0},"meters":[%1]})").arg(meters.join(','));
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("bench.json")));
        sim->StartPty();
        form = std::make_unique<TFormCommunication>(interaction, *store);
        form->SetPortOverride(TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()});
        TTimingOverride override;
        override.Timing = timing;
        form->SetTimingOverride(override);
        form->EnsurePortOpen();
        form->SetBaudRate(baud);
        form->ApplyTimingOptions();
    }
    ~TTimingBench()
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

QString Meter(int address, int baud, int telegrams)
{
    QStringList list;
    for (int t = 0; t < telegrams; ++t) {
        QStringList records;
        for (int i = 0; i < 8; ++i)
            records << QStringLiteral(R"({"dib":"04","vib":"13","value":%1})").arg(1000 * t + i);
        list << QStringLiteral(R"({"records":[%1],"more":%2})")
                    .arg(records.join(','))
                    .arg(t + 1 < telegrams ? "true" : "false");
    }
    return QStringLiteral(
               R"({"address":%1,"id":"%2","manufacturer":"QXA","version":1,"medium":4,"baud":%3,"telegrams":[%4]})")
        .arg(address)
        .arg(20260000 + address)
        .arg(baud)
        .arg(list.join(','));
}

TReplyTiming TimingOf(benchmark::State &state) { return state.range(1) ? TReplyTiming::Standard : TReplyTiming::Configured; }

// A primary scan without broadcast over addresses where nobody answers: each
// probe listens its whole reply window.
void BM_SilentAddress(benchmark::State &state)
{
    const int baud = int(state.range(0));
    constexpr int kAddresses = 10;
    TTimingBench b({Meter(200, baud, 1)}, TimingOf(state), baud);
    TScanOptions options;
    options.BaudRates = {baud};
    options.RangeFrom = 0;
    options.RangeTo = kAddresses - 1;
    options.Broadcast = false;
    double perAddress = 0;
    for (auto _ : state) {
        TScannedMeters list;
        const auto start = std::chrono::steady_clock::now();
        b.form->ScanPrimaryAddresses(list, options);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        perAddress = ms / kAddresses;
        state.SetIterationTime(ms / 1000.0);
    }
    const double limit = WireMs(5, baud) + 330.0 * 1000.0 / baud + 50.0;
    state.counters["per_item_ms"] = perAddress;
    state.counters["limit_ms"] = limit;
    state.counters["ratio"] = perAddress / limit;
}

// Five meters of two telegrams each, read one after another in one session
// as `quillon-cli read --address 1-5` does (no SND_NKE).
void BM_MultiReadPerMeter(benchmark::State &state)
{
    const int baud = int(state.range(0));
    constexpr int kMeters = 5;
    QStringList meters;
    for (int a = 1; a <= kMeters; ++a)
        meters << Meter(a, baud, 2);
    TTimingBench b(meters, TimingOf(state), baud);
    double perMeter = 0;
    double limit = 0;
    for (auto _ : state) {
        b.sim->Log().Clear();
        const auto start = std::chrono::steady_clock::now();
        for (int a = 1; a <= kMeters; ++a) {
            TMeter meter(0);
            meter.Address = uint8_t(a);
            meter.CommParams.Baud = baud;
            b.form->ReadoutMeter(meter, TSndNke::Skip, TReadLog::Silent, -1, TClearFirst::Clear);
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        perMeter = ms / kMeters;
        state.SetIterationTime(ms / 1000.0);
        qsizetype chars = 0;
        for (const TSimLogEntry &e : b.sim->Log().Entries())
            chars += e.Bytes.size();
        limit = WireMs(chars, baud) / kMeters;
    }
    state.counters["per_item_ms"] = perMeter;
    state.counters["limit_ms"] = limit;
    state.counters["ratio"] = perMeter / limit;
}

}  // namespace

// Arguments: baud rate; timing (0 configured defaults, 1 standard).
BENCHMARK(BM_SilentAddress)
    ->ArgNames({"baud", "standard"})
    ->Args({2400, 0})
    ->Args({2400, 1})
    ->Args({9600, 0})
    ->Args({9600, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiReadPerMeter)
    ->ArgNames({"baud", "standard"})
    ->Args({2400, 0})
    ->Args({2400, 1})
    ->Args({9600, 0})
    ->Args({9600, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
