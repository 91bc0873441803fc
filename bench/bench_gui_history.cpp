// Filling the history views offscreen: the hourly logger grid with 10,000
// entries of 36 value columns (set-up, rows, sorted newest first, one paint)
// and the daily consumption chart with 3,650 bars (one paint). Goal: each
// under 50 ms.
//
// Run: QT_QPA_PLATFORM=offscreen taskset -c 0 bench/bench_gui_history

#include "devices/fw2/un_fw2_history_model.h"
#include "meters/Unit_Meter.h"
#include "ui/Frame_History.h"
#include "ui/Frame_Results.h"

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

// Entries run newest first: entry i lies i hours before 2026-01-01 00:00, so entry 24 is
// 2025-12-31 00:00 with Energy 100000 - 36 = 99964. The daily values stay within 100 to 149 and
// repeat every 50 bars: 100, 137, 124 and so on.
TMeter BigMeter()
{
    TMeter m(5);
    m.IndexUnit = QStringLiteral("kWh");
    m.LoggerParams.HourlyPackage = 2;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    for (int i = 0; i < 10000; ++i) {
        TFw2LoggerEntry e;
        e.DateTime = DateTimeToSerial(start.addSecs(-3600 * i));
        e.Energy = 100000 - i * 1.5;
        e.Volume = 5000 - i * 0.1;
        e.T1 = 70 + (i % 7);
        e.T2 = 50 + (i % 5);
        e.Aux1 = i;
        e.ErrorMask = uint16_t(i % 3);
        // Slot 1 must match the index both ShowLogger calls pass below.
        m.Loggers[1].Values.append(e);
    }
    m.DailyConsumption.NewestDate = DateToSerial(QDate(2026, 1, 1));
    for (int i = 0; i < 3650; ++i)
        m.DailyConsumption.Values.append(100 + (i * 37) % 50);
    return m;
}

void BM_HourlyGrid10000(benchmark::State &state)
{
    const TMeter meter = BigMeter();
    TFrameResults frame;
    frame.resize(1000, 600);
    frame.show();
    QTableView *grid = frame.ResultGrid(TResultTab::HourlyLogger);
    // Same meter without rows: showing it before each timed pass makes that pass fill the grid
    // from nothing instead of replacing 10,000 rows.
    TMeter empty = meter;
    empty.Loggers[1].Values.clear();
    for (auto _ : state) {
        state.PauseTiming();
        frame.ShowLogger(empty, 1);
        // Events left over from emptying the grid are handled while the clock is stopped.
        QApplication::processEvents();
        state.ResumeTiming();
        frame.ShowLogger(meter, 1);
        // repaint() paints before it returns, so the paint is part of the measured time; update()
        // would only queue it.
        grid->viewport()->repaint();
    }
    // Guards the result: a grid that dropped rows would look fast.
    if (grid->model()->rowCount() != 10000)
        state.SkipWithError("rows missing");
}

void BM_Chart3650Bars(benchmark::State &state)
{
    const TMeter meter = BigMeter();
    TDailyChart chart;
    chart.resize(1000, 600);
    chart.show();
    for (auto _ : state) {
        chart.SetConsumption(meter.DailyConsumption, meter.IndexUnit);
        chart.ChartView()->viewport()->repaint();
    }
}

}  // namespace

BENCHMARK(BM_HourlyGrid10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Chart3650Bars)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    // Must exist before a benchmark creates its first widget.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
