// The cost of writing a file whole: the checked, unbuffered save with its
// sync and rename, against a plain buffered write of the same bytes, for an
// export-sized file (64 KiB) and a large one (8 MiB); and the bounded read
// of a configuration file (1 MiB).
#include "files/un_safe_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_WriteFileWhole(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    const QByteArray bytes(state.range(0), 'x');
    for (auto _ : state)
        files::WriteFileWhole(path, bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_WriteFileWhole)->Arg(64 << 10)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    const QByteArray bytes(state.range(0), 'x');
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_PlainWrite)->Arg(64 << 10)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

void BM_ReadFileBounded(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.json"));
    files::WriteFileWhole(path, QByteArray(files::kMaxConfigFileBytes, ' '));
    for (auto _ : state)
        benchmark::DoNotOptimize(files::ReadFileBounded(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * files::kMaxConfigFileBytes);
}
BENCHMARK(BM_ReadFileBounded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
