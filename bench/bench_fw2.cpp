// Identification plus configuration read of one second-generation meter at
// 2400 baud against the simulated bus, compared with what the protocol
// itself takes: the pause before every write, the wake-up sequence with its
// prescribed delay, the bytes on the wire, the meter's reaction and the
// 150 ms pause before each memory image is fetched. The counter "ratio" is
// measured time / that budget; 1.0 means no time of our own.
//
// Run: taskset -c 0 bench/bench_fw2

#include "bench_interaction.h"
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

constexpr int kBaud = 2400;
constexpr int kBitsPerChar = 11;  // 8E1
constexpr int kPauseBeforeWriteMs = 100;
constexpr int kReplyDelayMs = 30;  // the simulated meter's reaction
constexpr int kImagePauseMs = 150;

double WireMs(qsizetype bytes) { return double(bytes) * kBitsPerChar * 1000.0 / kBaud; }

struct TBench {
    explicit TBench(const QString &meter)
    {
        store = std::make_unique<TRegCurrentUser>(
            TSettingsLocation{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat}, nullptr);
        TRegCurrentUser::SetInstance(store.get());
        const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":%1},"meters":[%2]})").arg(kReplyDelayMs).arg(meter);
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("bench.json")));
        sim->StartPty();
        form = std::make_unique<TFormCommunication>(interaction, *store);
        form->SetPortOverride(TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()});
        form->EnsurePortOpen();
        form->SetBaudRate(kBaud);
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

// The budget of what went over the line, from the simulator's log.
double Budget(TSimulator &sim, int wakeupDelayMs)
{
    double budget = 0;
    for (const TSimLogEntry &e : sim.Log().Entries()) {
        if (e.Bytes.isEmpty())
            continue;
        if (e.Dir == TSimDirection::Tx) {
            budget += kReplyDelayMs + WireMs(e.Bytes.size());
            continue;
        }
        budget += kPauseBeforeWriteMs + WireMs(e.Bytes.size());
        // The wake-up sequence: its bytes, then the prescribed delay.
        // The wake-up sequence (the meter listens only after it): its bytes,
        // then the prescribed delay.
        if (e.Note.startsWith(QLatin1String("wake-up")))
            budget += wakeupDelayMs;
        // A memory or configuration request: the pause before its image.
        if (e.Bytes.size() > 9 && uint8_t(e.Bytes.at(6)) == 0x51 && uint8_t(e.Bytes.at(7)) == 0x0F &&
            (uint8_t(e.Bytes.at(9)) == 0x2F))
            budget += kImagePauseMs;
    }
    return budget;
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
