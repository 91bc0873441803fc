// `quillon-cli decode` as a process, the way a gateway's log is fed to it.
//  BM_CliDecodeJson/N: `decode --json` over N x 200 copies of the sample
//    corpus on stdin, one frame a line, output to /dev/null. Wall time from
//    the start of the process to its end (start-up and output included);
//    counters: records/s over that time and the peak resident memory of the
//    process (peak_rss_MB), which must stay flat as N grows.
//  BM_CliDecodeFirstOutput: `decode` of one frame given as argument: time
//    from the start of the process to the first byte of its output.
// Wall time only (UseManualTime): the CPU time of this process says nothing.
// QUILLON_BENCH_CLI=/path/to/other/quillon-cli measures another build.
#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kCopies = 200;

struct TCorpus {
    QByteArray lines;  // one frame a line, as the files hold them
    int64_t records = 0;
    QByteArray first;  // the first frame's text
};

const TCorpus &corpus()
{
    static const TCorpus c = [] {
        TCorpus t;
        const QDir dir(QStringLiteral(QUILLON_TESTDATA_DIR "/telegrams/frames"));
        for (const QString &name : dir.entryList({QStringLiteral("*.hex")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            QByteArray frame;
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = f.readAll().trimmed();
            if (!HexToBytes(QString::fromLatin1(text), frame))
                continue;
            t.lines += text + '\n';
            t.records += DecodeTelegram(frame).Records.size();
            if (t.first.isEmpty())
                t.first = text;
        }
        return t;
    }();
    return c;
}

// The program measured; QUILLON_BENCH_CLI names another build's for a comparison.
const char *cliPath()
{
    static const char *const path = [] {
        const char *other = std::getenv("QUILLON_BENCH_CLI");
        return other && *other ? other : QUILLON_BIN_DIR "/quillon-cli";
    }();
    return path;
}

struct TRunResult {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// Runs quillon-cli with argv, stdin from inFd (or /dev/null), stdout to outFd
// (or /dev/null); waits for its end and takes its peak resident memory.
TRunResult runCli(const std::vector<const char *> &args, int inFd, int outFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(cliPath()));
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    TRunResult r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, cliPath(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.maxRssKb = usage.ru_maxrss;
    r.status = status;
    return r;
}

void BM_CliDecodeJson(benchmark::State &state)
{
    const TCorpus &c = corpus();
    const int copies = kCopies * int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gateway.log"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the input file");
            return;
        }
        for (int i = 0; i < copies; ++i)
            f.write(c.lines);
    }
    const QByteArray file = QFile::encodeName(path);
    long peakKb = 0;
    double seconds = 0;
    for (auto _ : state) {
        const int in = ::open(file.constData(), O_RDONLY);
        const TRunResult r = runCli({"decode", "--json"}, in, -1);
        ::close(in);
        if (r.status != 0) {
            state.SkipWithError("quillon-cli decode failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        seconds += r.seconds;
        peakKb = std::max(peakKb, r.maxRssKb);
    }
    const double records = double(c.records) * copies * double(state.iterations());
    state.counters["records"] = double(c.records) * copies;
    state.counters["records/s"] = records / seconds;
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
}

void BM_CliDecodeFirstOutput(benchmark::State &state)
{
    const QByteArray frame = corpus().first;
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        // The child is waited for after its first byte; it writes little.
        std::chrono::steady_clock::time_point started;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        char *argv[] = {const_cast<char *>(cliPath()), const_cast<char *>("decode"),
                        const_cast<char *>(frame.constData()), nullptr};
        started = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, cliPath(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (spawned != 0) {
            ::close(pipeFds[0]);
            state.SkipWithError("cannot start quillon-cli");
            return;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        poll(&p, 1, 10000);
        const double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char sink[4096];
        while (::read(pipeFds[0], sink, sizeof sink) > 0) {
        }
        ::close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        state.SetIterationTime(first);
    }
}

}  // namespace

BENCHMARK(BM_CliDecodeJson)->Arg(1)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CliDecodeFirstOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

BENCHMARK_MAIN();
