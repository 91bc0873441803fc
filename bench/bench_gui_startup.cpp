// Start-up of the window on the demo bus: from the start-up object's Start
// (settings, driver, port-open sequence on the simulator's pseudo-terminal)
// to the main window shown with its 24 supported meters. Offscreen.

#include "ui/Form_Browse.h"
#include "ui/Form_Main.h"

#include "meters/Unit_Registry.h"

#include "sim_scenario.h"
#include "sim_simulator.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_StartupToVisibleWindow(benchmark::State &state)
{
    QTemporaryDir dir;
    TRegCurrentUser store(TSettingsLocation{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat},
                          nullptr);
    // The store is local to this function, so the previous instance is put back at the end;
    // otherwise the global pointer would dangle.
    TRegCurrentUser *previous = TRegCurrentUser::SetInstance(&store);
    TSimulator sim(LoadScenario(QStringLiteral(QUILLON_SOURCE_DIR "/sim/scenarios/demo.json")));
    // Started once, outside the timed loop; each pass connects to the same pseudo-terminal through
    // SlavePath.
    sim.StartPty();
    for (auto _ : state) {
        TStartOptions options;
        options.PortOverride = TPortAddress{TPortKind::DevicePath, 0, sim.SlavePath()};
        options.Store = &store;
        options.StartDelay = 0;
        options.OnClose = TStartOptions::TOnClose::Stay;
        auto base = std::make_unique<TfoBaseQuillon3>(options);
        QSignalSpy shown(base.get(), &TfoBaseQuillon3::MainWindowShown);
        base->Start();
        // wait() runs the event loop for up to 10 s and counts only a signal that arrives
        // meanwhile, so the window has to appear from the event loop, not inside Start().
        if (!shown.wait(10000) || !base->MainWindow()->isVisible()) {
            state.SkipWithError("the main window did not show");
            break;
        }
        // Tearing down the window is kept out of the start-up time.
        state.PauseTiming();
        base.reset();
        state.ResumeTiming();
    }
    sim.Stop();
    TRegCurrentUser::SetInstance(previous);
}
// Real time, because CPU time would miss what is spent waiting in the event loop.
BENCHMARK(BM_StartupToVisibleWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before QApplication exists, so configuration looked up there comes from an empty
    // directory, not the user's own.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
