// Readouts of the demo bus's three-telegram meter (address 30, 2400 baud,
// the default reply options) on a faulty bus: late answers, noise and lost
// bytes. Each read is compared with a read on a clean bus and counted as
// exact (all three telegrams, every record as on the clean bus), failed (the
// readout raised) or wrong (it returned anything else). Goals: no wrong
// read at all, and at least 95 % read exactly.
//
// Run: bench/bench_reply_integrity [--benchmark_filter=...]
// Arguments: reads, seed of the bus's faults.

#include "mbus/un_mbus_json.h"
#include "bench_interaction.h"
#include "meters/Unit_Registry.h"
#include "operations/un_communication.h"

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kAddress = 30;
constexpr int kBaud = 2400;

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

// A bus, a settings store with the default options and a driver on the bus.
struct TBench {
    explicit TBench(const QJsonObject &bus)
    {
        store = std::make_unique<TRegCurrentUser>(
            TSettingsLocation{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat}, nullptr);
        TRegCurrentUser::SetInstance(store.get());
        sim = std::make_unique<TSimulator>(DemoMeter(bus));
        sim->StartPty();
        form = std::make_unique<TFormCommunication>(interaction, *store);
        form->SetPortOverride(TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()});
        form->EnsurePortOpen();
    }
    ~TBench()
    {
        form.reset();
        sim->Stop();
        TRegCurrentUser::SetInstance(nullptr);
    }

    // The records of one readout as JSON text, and the telegrams it read;
    // nothing when the readout failed.
    std::optional<std::pair<std::string, int>> Read()
    {
        TMeter meter(0);
        meter.Address = kAddress;
        meter.CommParams.Baud = kBaud;
        int telegrams = 0;
        form->Communicator().OnProgress = [&telegrams](int, int) { ++telegrams; };
        try {
            // Logged: the readout counts its telegrams through the progress call.
            form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);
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

    QTemporaryDir dir;
    std::unique_ptr<TRegCurrentUser> store;
    std::unique_ptr<TSimulator> sim;
    TSilentInteraction interaction;
    std::unique_ptr<TFormCommunication> form;
};

void BM_ReadsOnAFaultyBus(benchmark::State &state)
{
    // QUILLON_BENCH_READS shortens (or lengthens) the run for a quick look.
    const int reads = qEnvironmentVariableIsSet("QUILLON_BENCH_READS") ? qEnvironmentVariableIntValue("QUILLON_BENCH_READS")
                                                                       : int(state.range(0));
    const int seed = int(state.range(1));
    std::string reference;
    {
        TBench clean{QJsonObject{}};
        const auto r = clean.Read();
        if (!r || r->second != 3) {
            state.SkipWithError("the clean bus was not read");
            return;
        }
        reference = r->first;
    }
    TBench faulty{QJsonObject{{QStringLiteral("late_rate"), 0.1},
                              {QStringLiteral("noise_rate"), 0.002},
                              {QStringLiteral("drop_rate"), 0.002},
                              {QStringLiteral("seed"), seed}}};
    int exact = 0, failed = 0, wrong = 0;
    double seconds = 0;
    for (auto _ : state) {
        exact = failed = wrong = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reads; ++i) {
            const auto r = faulty.Read();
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
