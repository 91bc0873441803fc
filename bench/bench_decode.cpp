// Decoding throughput over the sample telegrams, one core.
//  BM_DecodeForWindow: frame check, records with value, unit and the texts the
//    "Readings" grid shows (name, value, unit, function).
//  BM_DecodeJson: the full `quillon-cli decode --json` rendering.
// Counters: frames/s and records/s. Texts are taken as the window takes them:
// by reference where the interface gives one.
#include "mbus/un_mbus.h"
#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_json.h"
#include "mbus/un_mbus_vife.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <benchmark/benchmark.h>

namespace {

QList<QByteArray> corpus()
{
    QList<QByteArray> frames;
    const QDir dir(QStringLiteral(QUILLON_TESTDATA_DIR "/telegrams/frames"));
    for (const QString &name : dir.entryList({QStringLiteral("*.hex")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        QByteArray frame;
        if (f.open(QIODevice::ReadOnly) && HexToBytes(QString::fromLatin1(f.readAll()), frame))
            frames << frame;
    }
    return frames;
}

void BM_DecodeForWindow(benchmark::State &state)
{
    const QList<QByteArray> frames = corpus();
    TCounterList list;
    TTelegramHeader header;
    QString formatted;
    int64_t records = 0;
    for (auto _ : state) {
        for (const QByteArray &frame : frames) {
            list.clear();
            const TRspUd rsp = DecodeRspUd(frame);
            if (rsp.FixedStructure)
                DecodeFixedData(rsp.UserData, rsp.ByteOrder(), header, list);
            else
                DecodeVariableData(rsp.UserData, rsp.ByteOrder(), header, list);
            for (const TCounterResult &r : list) {
                const QString &name = RecordName(r);
                const QString &value = RecordValue(r, formatted);
                const QString &unit = RecordUnit(r);
                const QString &function = FunctionText(r.FunctionField);
                benchmark::DoNotOptimize(name.constData());
                benchmark::DoNotOptimize(value.constData());
                benchmark::DoNotOptimize(unit.constData());
                benchmark::DoNotOptimize(function.constData());
            }
            records += list.size();
        }
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * frames.size(), benchmark::Counter::kIsRate);
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}

void BM_DecodeJson(benchmark::State &state)
{
    const QList<QByteArray> frames = corpus();
    int64_t records = 0;
    std::string json;  // the output buffer keeps its capacity, as a long-running writer's would
    for (auto _ : state) {
        QList<TDecodedTelegram> telegrams;
        telegrams.reserve(frames.size());
        for (const QByteArray &frame : frames) {
            telegrams << DecodeTelegram(frame);
            records += telegrams.last().Records.size();
        }
        json.clear();
        AppendTelegramsJson(json, telegrams);
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * frames.size(), benchmark::Counter::kIsRate);
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DecodeForWindow);
BENCHMARK(BM_DecodeJson);

int main(int argc, char **argv)
{
    QLocale::setDefault(QLocale::c());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
