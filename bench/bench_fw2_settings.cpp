// The second-generation settings' command flows (LCD positions, tariff,
// cooling, pulse inputs, pulse output, correction factor; the same flows as the
// window and quillon-cli) at 2400 baud against the simulated bus, each with
// its identification, its reads, its write and its read-back, compared with
// what the protocol itself takes: the pause before every write, the wake-up
// sequence, the bytes on the wire, the meter's reaction, the 150 ms pause
// before each memory image and the 200 ms pause before the second telegram
// of a 65 ms pulse output. The counter "ratio" is measured time / that
// budget; the goal is at most 1.05.
//
// Run: taskset -c 0 bench/bench_fw2_settings

#include "bench_sim_line.h"

#include "commands/un_command_flows.h"
#include "unanswered_dialogs.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kPauseBefore65Ms = 200;

QString Meter(int type, int address, int version)
{
    return QStringLiteral(
               R"({"type":%1,"address":%2,"id":"2600%3","manufacturer":"QXA","version":%4,"medium":4,"baud":2400,"wakeup":true,)"
               R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":48727},{"dib":"04","vib":"13","value":1565239}]}],)"
               R"("device":{"fw2":{"seal_open":true,"cooling":{"inlet":24,"difference":-3}}}})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version);
}

// Each dialog answers with a change, so every flow writes.
class TChangingDialogs : public TFw2SettingsDialogs {
public:
    int Round = 0;
    std::optional<bool> AskLcdOption(bool) override { return Round % 2 == 0; }
    std::optional<QByteArray> EditLcdPositions(const QByteArray &mask, int) override
    {
        QByteArray m = mask;
        m[1] = char(uint8_t(m[1]) ^ 0x08);
        return m;
    }
    bool EditDisplayFlags(TMeter &meter) override
    {
        meter.Fw2Config.u32_disp_flag_1 ^= 1u << 10;
        return true;
    }
    std::optional<TFw2Cooling> AskCooling(const TMeter &, const TFw2Cooling &c) override
    {
        return TFw2Cooling{c.InletLimit + 0.5, c.DifferenceLimit};
    }
    std::optional<double> AskCorrectionFactor(const TMeter &, double f) override { return f >= 1.4 ? 0.6 : f + 0.05; }
    std::optional<TPulseInputs> EditPulseInputs(const TMeter &, const TPulseInputs &in) override
    {
        TPulseInputs out = in;
        out[0].BusAddress = uint8_t(out[0].BusAddress == 20 ? 21 : 20);
        return out;
    }
    std::optional<TTariffChoice> AskTariff(const TMeter &, const TTariffChoice &start, bool) override
    {
        TTariffChoice c = start;
        c.Setup = 0x84;
        c.Threshold = Round % 2 ? 2.5 : 3.5;
        c.SaveProtocol = false;
        return c;
    }
    bool EditPulseOutput(TMeter &meter) override
    {
        return ApplyPulseOutput(meter.Fw2Config, TPulseOutputKind::Fzv65, Round % 2 ? 10 : 1, meter.ScaleFactor)
            .isEmpty();
    }
};

// Arguments: command number, meter type (7: read from memory; 2: configuration blocks).
void BM_SettingFlow(benchmark::State &state)
{
    const int number = int(state.range(0));
    const int type = int(state.range(1));
    TBench b(Meter(type, 5, type == 2 ? 13 : 9));
    TUnansweredCommandDialogs dialogs;
    TUnansweredModuleDialogs modules;
    TChangingDialogs fw2;
    double measured = 0;
    double budget = 0;
    for (auto _ : state) {
        TMeter meter{uint8_t(type)};
        meter.Address = 5;
        ++fw2.Round;
        TCommandFlowContext context{*b.form, dialogs, modules, [](const TMeter &) { return TReadAdvice::Ignore; },
                                    [](TMeter &) {}, [](int, const QString &) {}};
        context.Fw2Dialogs = &fw2;
        b.sim->Log().Clear();
        const auto start = std::chrono::steady_clock::now();
        const TFlowOutcome outcome = RunSetCommandFlow(context, meter, number);
        const auto end = std::chrono::steady_clock::now();
        if (outcome != TFlowOutcome::Done)
            state.SkipWithError("the flow did not end confirmed");
        measured = std::chrono::duration<double, std::milli>(end - start).count();
        state.SetIterationTime(measured / 1000.0);
        budget = Budget(*b.sim, meter.CommParams.WakeupDelay);
        for (const TSimLogEntry &e : b.sim->Log().Entries())
            if (e.Dir == TSimDirection::Rx && e.Bytes.size() > 11 && uint8_t(e.Bytes.at(7)) == 0x0F
                && e.Bytes.mid(8, 3) == QByteArray("\x01\x1F\x20", 3) && uint8_t(e.Bytes.at(11)) == 0x6A)
                budget += kPauseBefore65Ms;
    }
    state.counters["budget_ms"] = budget;
    state.counters["measured_ms"] = measured;
    state.counters["ratio"] = measured / budget;
}

}  // namespace

BENCHMARK(BM_SettingFlow)
    ->Args({10, 7})
    ->Args({10, 2})
    ->Args({11, 7})
    ->Args({18, 7})
    ->Args({18, 2})
    ->Args({19, 7})
    ->Args({19, 2})
    ->Args({20, 2})
    ->Args({33, 7})
    ->Args({33, 2})
    ->Iterations(2)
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
