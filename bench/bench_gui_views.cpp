// Speed of the window's views: appending log lines to the output window
// through the log callback (lines per second, including the view catching up
// and repainting), and filling the "Readings" grid with 10,000 records (ms).
// Runs under the offscreen platform unless another one is set.
#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "meters/Unit_Meter.h"
#include "ui/Frame_Output.h"
#include "ui/Frame_Results.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// The records of every sample telegram, repeated up to count records.
TCounterList sampleRecords(int count)
{
    TCounterList samples;
    const QDir dir(QStringLiteral(QUILLON_TESTDATA_DIR "/telegrams/frames"));
    for (const QString &name : dir.entryList({QStringLiteral("*.hex")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        QByteArray frame;
        if (!file.open(QIODevice::ReadOnly) || !HexToBytes(QString::fromLatin1(file.readAll()).simplified(), frame))
            continue;
        samples += DecodeTelegram(frame).Records;
    }
    TCounterList records;
    records.reserve(count);
    while (!samples.isEmpty() && records.size() < count)
        records.append(samples.at(records.size() % samples.size()));
    return records;
}

void BM_AppendLogLines(benchmark::State &state)
{
    TFrameOutput frame;
    frame.resize(800, 200);
    frame.show();
    // The communicator's OnLog as the main window attaches it.
    const std::function<void(const QString &, TLogColour)> onLog = [&frame](const QString &text, TLogColour colour) {
        frame.AppendLine(text, colour);
    };
    const QString lines[] = {
        QStringLiteral(">> 10|5B|FE|59|16"),
        QStringLiteral("<< 68|2F|2F|68|08|16|72|01|63|21|11|AC|48|41|03|B1|00|00|00|0C|14|81|60|87|02|04|6D|A1|15|E9|17|42"),
        QStringLiteral("Command executed successfully."),
    };
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            onLog(lines[i % 3], i % 3 == 2 ? TLogColour::Success : TLogColour::WindowText);
        // What the refresh timer does after the burst, and the repaint.
        frame.Refresh();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_AppendLogLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FillReadings(benchmark::State &state)
{
    TMeter meter(2);
    meter.Readout = sampleRecords(static_cast<int>(state.range(0)));
    if (meter.Readout.size() != state.range(0)) {
        state.SkipWithError("no sample telegrams");
        return;
    }
    TFrameResults frame;
    frame.resize(800, 400);
    frame.show();
    QApplication::processEvents();
    for (auto _ : state) {
        frame.ShowReadout(&meter, TKeepRows::Clear);
        QApplication::processEvents();  // the grid's repaint
    }
    state.counters["rows"] = static_cast<double>(frame.ReadingsView()->model()->rowCount());
}
BENCHMARK(BM_FillReadings)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
