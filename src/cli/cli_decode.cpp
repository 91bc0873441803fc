// quillon-cli decode: decodes RSP_UD long frames given in hexadecimal, as
// arguments or one frame a line on stdin, into the header and record dumps
// of the output window or, with --json, into the telegram JSON shape.
//
// The telegrams stream: each is decoded and rendered as it comes, and what
// was rendered is written out before more input is read, so a day's log of a
// gateway takes no more memory than one chunk of its lines, and a live pipe
// sees each answer as soon as its line arrived.

#include "cli/cli_args.h"
#include "cli/cli_common.h"

#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_json.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace cli {

namespace {

// Output is handed to stdout in pieces of about this size; the same bound
// holds for the input read at once.
constexpr std::size_t kChunk = 64 * 1024;
// A line longer than this is no frame (a long frame is 261 bytes, fewer than
// 800 characters with blanks); the rest of it is skipped unread into memory.
constexpr qsizetype kMaxLine = 64 * 1024;

// Writes every byte of text to the file descriptor, across short writes.
bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Telegrams rendered to JSON: each as "," and its object, and its failure
// (empty when it decoded).
struct TJsonBatch {
    std::string json;
    std::vector<QString> errors;

    void Clear()
    {
        json.clear();
        errors.clear();
    }
};

// What one thread reuses from telegram to telegram.
struct TRenderScratch {
    TDecodedTelegram telegram;  // its record list keeps its room
    QByteArray frame;
};

// One complete input line; the text stays valid until its chunk is merged.
struct TInputLine {
    const char *text;
    qsizetype size;
    qint64 number;
    bool tooLong;
};

QString notAFrameText(qint64 lineNo) { return QStringLiteral("line %1 is not a frame in hexadecimal").arg(lineNo); }

// Decodes and renders lines into a batch; blank lines and # comments give
// no telegram, anything else that is no frame an entry with its failure.
void RenderLines(const TInputLine *begin, const TInputLine *end, TJsonBatch &batch, TRenderScratch &scratch)
{
    TDecodedTelegram &telegram = scratch.telegram;
    for (const TInputLine *l = begin; l != end; ++l) {
        const QByteArrayView text = QByteArrayView(l->text, l->size).trimmed();
        if (!l->tooLong && (text.isEmpty() || text.front() == '#'))
            continue;
        if (l->tooLong || !HexToBytes(text, scratch.frame) || scratch.frame.isEmpty()) {
            telegram = TDecodedTelegram();
            telegram.Error = notAFrameText(l->number);
        } else {
            DecodeTelegram(scratch.frame, telegram);
        }
        batch.json += ',';
        AppendTelegramJson(batch.json, telegram);
        batch.errors.push_back(telegram.Error);
    }
}

// The lines of one chunk cut into blocks of a few lines, each rendered into
// its own batch by whichever thread takes it first.
struct TChunkJob {
    static constexpr std::size_t kBlockLines = 16;

    const TInputLine *lines = nullptr;
    std::size_t count = 0;
    std::size_t blocks = 0;
    std::atomic<std::size_t> next{0};
    std::vector<TJsonBatch> *out = nullptr;

    // Renders blocks until none is left.
    void Run(TRenderScratch &scratch)
    {
        for (;;) {
            const std::size_t b = next.fetch_add(1);
            if (b >= blocks)
                return;
            TJsonBatch &batch = (*out)[b];
            batch.Clear();
            const std::size_t first = b * kBlockLines;
            RenderLines(lines + first, lines + std::min(count, first + kBlockLines), batch, scratch);
        }
    }
};

// A second thread that helps render the blocks of a large chunk: a day's
// log decodes on both cores. The reading thread never waits for it to
// start: it renders blocks itself, and waits at most for the one block the
// helper is still rendering, so a busy machine costs nothing.
class TRenderWorker {
public:
    ~TRenderWorker()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void Run(TChunkJob &job, TRenderScratch &scratch)
    {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Loop(); });
        {
            const std::lock_guard lock(m_mutex);
            m_job = &job;
        }
        m_wake.notify_one();
        job.Run(scratch);
        std::unique_lock lock(m_mutex);
        m_job = nullptr;  // a helper that wakes only now finds nothing to do
        m_idle.wait(lock, [this] { return !m_working; });
    }

private:
    void Loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_job != nullptr || m_quit; });
            if (m_quit)
                return;
            TChunkJob *job = m_job;
            m_job = nullptr;
            m_working = true;
            lock.unlock();
            job->Run(m_scratch);
            lock.lock();
            m_working = false;
            m_idle.notify_one();
        }
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    TChunkJob *m_job = nullptr;
    bool m_working = false;
    bool m_quit = false;
    TRenderScratch m_scratch;
};

// Decodes, renders and writes one telegram after the other, and reports the
// failures on stderr ("Frame N: " before each when there is more than one).
class TDecodeStream {
public:
    explicit TDecodeStream(bool json) : m_json(json) {}

    void Frame(const QByteArray &frame)
    {
        DecodeTelegram(frame, m_telegram);
        Render();
    }

    // An input line that is no frame: an entry with its failure and nothing else.
    void NotAFrame(const QString &error)
    {
        m_telegram = TDecodedTelegram();
        m_telegram.Error = error;
        Render();
    }

    // Telegrams rendered by RenderLines, written out in their order.
    void Merge(const TJsonBatch &batch)
    {
        if (batch.errors.empty())
            return;
        const bool first = m_count == 0;
        Flush();
        if (first && !writeAll(STDOUT_FILENO, "{\"telegrams\":[", 14))
            noteWriteFailure(errno);
        const std::size_t skip = first ? 1 : 0;  // the first telegram has no comma before it
        if (!writeAll(STDOUT_FILENO, batch.json.data() + skip, batch.json.size() - skip))
            noteWriteFailure(errno);
        for (const QString &error : batch.errors)
            Counted(error);
    }

    qint64 Count() const { return m_count; }

    // Hands what was rendered to stdout; done before every read of more input.
    void Flush()
    {
        if (m_json) {
            if (!m_out.empty() && !writeAll(STDOUT_FILENO, m_out.data(), m_out.size()))
                noteWriteFailure(errno);
            m_out.clear();
        } else {
            out().flush();
            if (out().status() != QTextStream::Ok)
                noteWriteFailure(0);
        }
    }

    // Closes the document and reports the last failure; gives the exit code.
    int Finish()
    {
        if (m_json && m_count > 0)
            m_out += "]}\n";
        Flush();
        reportPending();
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
            noteWriteFailure(errno);
        if (m_writeFailed)
            return failure(QStringLiteral("quillon-cli: cannot write the output") +
                           (m_writeErrno ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(m_writeErrno))
                                         : QString()));
        return m_failed ? ExitFailed : ExitOk;
    }

private:
    void Render()
    {
        const TDecodedTelegram &t = m_telegram;
        if (m_json) {
            m_out += m_count == 0 ? "{\"telegrams\":[" : ",";
            AppendTelegramJson(m_out, t);
            if (m_out.size() >= kChunk)
                Flush();
        } else {
            QTextStream &o = out();
            if (m_count > 0)
                o << '\n';
            if (t.HeaderValid) {
                for (const QString &l : HeaderDumpLines(t.Header, t.Frame.Structure(), t.Frame.Address))
                    o << l << '\n';
                for (const QString &l : RecordDumpLines(t.Records, t.Frame.Structure()))
                    o << l << '\n';
            }
        }
        Counted(t.Error);
    }

    // Counts a telegram written out and takes its failure, if any.
    void Counted(const QString &error)
    {
        ++m_count;
        // A failure is reported once the next telegram shows whether it
        // needs its number; only one waits at a time.
        reportPending();
        if (!error.isEmpty()) {
            m_failed = true;
            m_pendingError = error;
            m_pendingIndex = m_count;
        }
    }

    void reportPending()
    {
        if (m_pendingError.isEmpty())
            return;
        if (m_count > 1)
            err() << QStringLiteral("Frame %1: ").arg(m_pendingIndex);
        err() << m_pendingError << Qt::endl;
        m_pendingError.clear();
    }

    const bool m_json;
    TDecodedTelegram m_telegram;  // reused: its record list keeps its room
    std::string m_out;
    qint64 m_count = 0;
    bool m_failed = false;
    bool m_writeFailed = false;
    int m_writeErrno = 0;  // the first write failure's reason, when known

    void noteWriteFailure(int error)
    {
        m_writeFailed = true;
        if (!m_writeErrno)
            m_writeErrno = error;
    }
    QString m_pendingError;
    qint64 m_pendingIndex = 0;
};

// Frames given as arguments: each argument one frame, or, when every one of
// several arguments is a single byte, all of them one frame pasted without quotes.
int decodeArguments(const QStringList &inputs, TDecodeStream &stream)
{
    const bool bytewise = inputs.size() > 1 && std::all_of(inputs.begin(), inputs.end(), [](const QString &a) {
        QByteArray b;
        return HexToBytes(a, b) && b.size() == 1;
    });
    QList<QByteArray> frames;
    for (const QString &a : bytewise ? QStringList{inputs.join(QLatin1Char(' '))} : inputs) {
        QByteArray frame;
        if (!HexToBytes(QStringView(a).trimmed(), frame) || frame.isEmpty())
            return usageError(QStringLiteral("decode: '%1' is not a frame in hexadecimal").arg(a.trimmed()));
        frames << frame;
    }
    for (const QByteArray &f : frames)
        stream.Frame(f);
    return stream.Finish();
}

// Frames from stdin, one a line, read in chunks; the complete lines of a
// chunk are decoded at once and the output is written before the next chunk
// is read. In JSON a chunk of many lines is shared between two threads.
int decodeStdin(TDecodeStream &stream, bool json)
{
    // Fewer lines than this (a live pipe, a short file) are not worth a handover.
    constexpr std::size_t kParallelLines = 32;

    out().flush();
    std::string buffer(kChunk, '\0');
    QByteArray line;     // the part of a line carried over from the previous chunk
    QByteArray joined;   // that part completed by the chunk's first newline
    bool skipping = false;  // inside a line that grew too long
    qint64 lineNo = 0;
    std::vector<TInputLine> lines;
    QByteArray frame;
    std::vector<TJsonBatch> blocks;  // reused: each keeps its room
    TRenderScratch scratch;
    TRenderWorker worker;

    auto textLine = [&](const TInputLine &l) {
        if (l.tooLong) {
            stream.NotAFrame(notAFrameText(l.number));
            return;
        }
        const QByteArrayView text = QByteArrayView(l.text, l.size).trimmed();
        if (text.isEmpty() || text.front() == '#')
            return;
        if (!HexToBytes(text, frame) || frame.isEmpty())
            stream.NotAFrame(notAFrameText(l.number));
        else
            stream.Frame(frame);
    };
    auto takeLines = [&] {
        if (!json) {
            for (const TInputLine &l : lines)
                textLine(l);
            return;
        }
        TChunkJob job;
        job.lines = lines.data();
        job.count = lines.size();
        job.blocks = (job.count + TChunkJob::kBlockLines - 1) / TChunkJob::kBlockLines;
        if (blocks.size() < job.blocks)
            blocks.resize(job.blocks);
        job.out = &blocks;
        if (job.count >= kParallelLines)
            worker.Run(job, scratch);
        else
            job.Run(scratch);
        for (std::size_t b = 0; b < job.blocks; ++b)
            stream.Merge(blocks[b]);
    };

    for (;;) {
        stream.Flush();
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            stream.Finish();  // what came so far stays a whole document
            return failure(QStringLiteral("decode: cannot read stdin"));
        }
        if (n == 0)
            break;
        lines.clear();
        const char *p = buffer.data();
        const char *const end = p + n;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!nl) {
                if (!skipping) {
                    line.append(p, end - p);
                    if (line.size() > kMaxLine) {
                        line.clear();
                        skipping = true;
                    }
                }
                break;
            }
            if (line.isEmpty() || skipping) {
                lines.push_back({p, nl - p, ++lineNo, skipping});
                skipping = false;
            } else if (line.size() + (nl - p) > kMaxLine) {
                // Too long however the reads happened to cut it.
                line.clear();
                lines.push_back({p, 0, ++lineNo, true});
            } else {
                joined = std::move(line);
                line = QByteArray();
                joined.append(p, nl - p);
                lines.push_back({joined.constData(), joined.size(), ++lineNo, false});
            }
            p = nl + 1;
        }
        takeLines();
    }
    if (!line.isEmpty() || skipping) {
        lines.clear();
        lines.push_back({line.constData(), line.size(), ++lineNo, skipping});
        takeLines();
    }
    if (stream.Count() == 0)
        return usageError(QStringLiteral("decode: no frame given"));
    return stream.Finish();
}

}  // namespace

int runDecode(const QStringList &args)
{
    CommandLine commandLine(QStringLiteral("decode"));
    commandLine.setUsage(
        QStringLiteral("[--json] [HEX...|-]"),
        QStringLiteral("Decodes RSP_UD long frames given as arguments, or one frame per line on stdin\n"
                       "when no frame is given or the only argument is - (blanks between bytes optional,\n"
                       "lines starting with # ignored). A frame given one byte an argument\n"
                       "(decode 68 3C 3C 68 ...) is taken as one frame."));
    commandLine.addOptions(QStringLiteral("Options"),
                           {QCommandLineOption(QStringLiteral("json"),
                                               QStringLiteral("one JSON document {\"telegrams\":[...]} instead of the dumps"))});
    commandLine.setPositionalLimit(-1);
    if (const auto exit = commandLine.parse(args))
        return *exit;
    const bool json = commandLine.isSet(QStringLiteral("json"));
    QStringList inputs = commandLine.positional();
    if (inputs == QStringList{QStringLiteral("-")})
        inputs.clear();
    TDecodeStream stream(json);
    return inputs.isEmpty() ? decodeStdin(stream, json) : decodeArguments(inputs, stream);
}

}  // namespace cli
