// Date and time writes ("set datetime", the same command flow as the window
// and quillon-cli) to a first-generation meter on a faulty bus: late answers,
// noise and lost bytes at the rates of the reply-integrity benchmark. Each
// run's outcome, as quillon-cli reports it in its exit code (0 done, 1
// failed, 3 written but not confirmed), is compared with what the simulated
// meter really took (the writes it accepted). Goal: no exit code that
// disagrees with the meter: 0 only when it took the date, 1 only when it did
// not.
//
// Run: bench/bench_write_truth [--benchmark_filter=...]
// Arguments: runs, seed of the bus's faults.

#include "bench_sim_line.h"

#include "commands/un_command_flows.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kAddress = 6;

// Every question answered with the date of the run.
class TDateDialogs : public TCommandDialogs {
public:
    QDateTime Value;
    std::optional<int> AskPrimaryAddress(const TMeter &, int) override { return {}; }
    std::optional<uint32_t> AskInteger(const QString &, const QString &, TIntegerBase, uint32_t) override { return {}; }
    std::optional<TDateTimeAnswer> AskDateTime(const TMeter &, const QDateTime &, bool) override
    {
        return TDateTimeAnswer{Value, 0};
    }
    std::optional<int> AskAveragingDuration(const TMeter &, int, int, bool) override { return {}; }
    std::optional<QDate> AskDate(const QString &, const QDate &) override { return {}; }
    std::optional<bool> AskBusCredit(bool) override { return {}; }
    std::optional<bool> AskCollisionDetection(bool) override { return {}; }
    std::optional<uint32_t> AskNewPassword() override { return {}; }
    std::optional<int> AskBatteryType(int) override { return {}; }
    std::optional<TSimulatedTemperaturesAnswer> AskSimulatedTemperatures(const TSimulatedTemperaturesAnswer &) override
    {
        return {};
    }
    std::optional<TFlowThresholdAnswer> AskFlowThreshold(double, int) override { return {}; }
    std::optional<int> AskReadoutTelegrams(const TMeter &, int) override { return {}; }
};

class TNoModuleDialogs : public TModuleDialogs {
public:
    std::optional<uint32_t> AskPassword(const TMeter &) override { return {}; }
    bool EditModuleConfig(const TMeter &, TTavikLumeConfig &) override { return false; }
    bool EditTavikConfig(const TMeter &, TTavikConfiguration &, uint8_t &) override { return false; }
    std::optional<int> ChooseTelegramSelection(const TMeter &, int) override { return {}; }
    std::optional<TModulePasswordChange> AskPasswordChange(const TMeter &) override { return {}; }
};

// A date and time as the meter's record carries it (type F: minute, hour,
// day with the low year bits, month with the high year bits), worked out
// here rather than taken from the tool.
QByteArray TypeF(const QDateTime &t)
{
    const int year = t.date().year() % 100;
    QByteArray f;
    f.append(char(t.time().minute()));
    f.append(char(t.time().hour()));
    f.append(char(t.date().day() | ((year & 0x07) << 5)));
    f.append(char(t.date().month() | ((year >> 3) << 4)));
    return f;
}

// Whether the meter accepted a write of the date.
bool MeterTook(TSimulator &sim, const QDateTime &t)
{
    const QByteArray record = QByteArray("\x04\x6D", 2) + TypeF(t);
    for (const QByteArray &w : sim.MeterState(0).Writes)
        if (w.contains(record))
            return true;
    return false;
}

void BM_DateWritesOnAFaultyBus(benchmark::State &state)
{
    const int runs = qEnvironmentVariableIsSet("QUILLON_BENCH_RUNS") ? qEnvironmentVariableIntValue("QUILLON_BENCH_RUNS")
                                                                     : int(state.range(0));
    const int seed = int(state.range(1));
    TBench bench{ParseScenario(
        QStringLiteral(R"({"bus":{"reply_delay_ms":%1,"late_rate":0.1,"noise_rate":0.002,"drop_rate":0.002,"seed":%2},)"
                       R"("meters":[{"type":6,"address":%3,"id":"20260006","manufacturer":"QXA","version":1,"medium":4,)"
                       R"("baud":%4,"telegrams":[{"records":[{"dib":"04","vib":"13","value":1234},)"
                       R"({"dib":"04","vib":"6D","value":"2026-12-18T10:00"}]}]}]})")
            .arg(kReplyDelayMs)
            .arg(seed)
            .arg(kAddress)
            .arg(kBaud)
            .toUtf8(),
        QStringLiteral("bench.json"))};
    TDateDialogs dialogs;
    TNoModuleDialogs modules;
    int done = 0, failed = 0, unconfirmed = 0, disagree = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i) {
            // A date of its own for every run, so that each write can be found.
            dialogs.Value = QDateTime(QDate(2030, 1, 1), QTime(0, 0)).addSecs(qint64(i) * 3600 + 60 * (i % 60));
            TMeter meter(6);
            meter.Address = kAddress;
            meter.CommParams.Baud = kBaud;
            meter.CommParams.UseWakeup = false;
            TCommandFlowContext context{*bench.form, dialogs, modules, [](const TMeter &) { return TReadAdvice::Ignore; },
                                        [](TMeter &) {}, [](int, const QString &) {}};
            int exitCode = 1;
            QString error;
            try {
                const TFlowOutcome outcome = RunSetCommandFlow(context, meter, 6);
                exitCode = outcome == TFlowOutcome::Done ? 0 : outcome == TFlowOutcome::Unconfirmed ? 3 : 1;
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            const bool took = MeterTook(*bench.sim, dialogs.Value);
            const bool wrong = (exitCode == 0 && !took) || (exitCode == 1 && took);
            (exitCode == 0 ? done : exitCode == 3 ? unconfirmed : failed)++;
            disagree += wrong ? 1 : 0;
            if (wrong || qEnvironmentVariableIsSet("QUILLON_BENCH_VERBOSE"))
                std::fprintf(stderr, "run %d: exit %d, meter %s %s\n", i, exitCode, took ? "took it" : "did not take it",
                             qPrintable(error));
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["done"] = done;
    state.counters["failed"] = failed;
    state.counters["unconfirmed"] = unconfirmed;
    state.counters["disagree"] = disagree;
    state.counters["s_per_run"] = seconds / runs;
}

}  // namespace

BENCHMARK(BM_DateWritesOnAFaultyBus)->Args({300, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
