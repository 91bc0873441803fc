/*
 * Runs request and reply exchanges over a line whose opening, closing and writing are left to
 * DoConnect, DoDisconnect and WriteData. Transmit() arms the exchange, PrepareWrite() waits for a
 * quiet line and discards stale input, and WaitForAnswer() then polls until the reply is complete
 * or a time budget is spent. Meanwhile DataReceived() collects the bytes, tests for completion and
 * signals through two events. The state both sides touch is guarded by m_lock, and log lines are
 * cut under that lock but written outside it. Failures of an exchange surface as EComException.
 */
#include "transport/un_cmm.h"

#include <algorithm>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <thread>

namespace {

constexpr int kLogLineBytes = 32;
// Longest single sleep or wait in the loops below, and so roughly the longest a cancel request
// goes unnoticed.
constexpr int kPollCycleMs = 100;
// The driver input queue of a serial port; bytes beyond it are lost there too.
constexpr qsizetype kMaxHeldBack = 8192;
// Characters of the longest M-Bus frame (a long frame with 252 bytes of user data).
constexpr int kMaxFrameChars = 261;

// Only the first equals sign separates: "A=b=c" has the name "A". A line without one is all name.
QString NameOf(const QString &line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

// One item of a comma-separated settings text, quoted when it must be.
QString CommaItem(const QString &item)
{
    // Blanks, commas and quotes would make the joined text ambiguous. Inner quotes are doubled, so
    // a"b becomes "a""b".
    if (!item.contains(QLatin1Char(' ')) && !item.contains(QLatin1Char(',')) && !item.contains(QLatin1Char('"')))
        return item;
    QString quoted = item;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

// ---------------------------------------------------------------------------

void TAutoResetEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    // Notified after the mutex is released, so the woken thread does not run straight into a held
    // lock.
    m_cv.notify_one();
}

void TAutoResetEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

// A signal set before the call counts, so the wait then returns at once. Success consumes the
// signal; a timeout returns false and leaves nothing to consume.
bool TAutoResetEvent::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, timeout, [this] { return m_signalled; }))
        return false;
    m_signalled = false;
    return true;
}

bool TAutoResetEvent::TryTake()
{
    std::lock_guard lock(m_mutex);
    const bool was = m_signalled;
    m_signalled = false;
    return was;
}

TByteSet MakeByteSet(std::initializer_list<uint8_t> bytes)
{
    TByteSet set;
    for (uint8_t b : bytes)
        set.set(b);
    return set;
}

// ---------------------------------------------------------------------------

TCommunicator::TCommunicator() = default;
TCommunicator::~TCommunicator() = default;

// Names compare without regard to case and the first match wins. An unknown name gives an empty
// string, just like a setting with an empty value.
QString TCommunicator::GetSetting(const QString &name) const
{
    for (const QString &line : m_settings) {
        if (NameOf(line).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(line.indexOf(QLatin1Char('=')) + 1);
    }
    return {};
}

// An existing line is replaced where it stands, so the order shown by GetDescription() stays the
// same.
void TCommunicator::SetSetting(const QString &name, const QString &value)
{
    const QString line = name + QLatin1Char('=') + value;
    for (QString &existing : m_settings) {
        if (NameOf(existing).compare(name, Qt::CaseInsensitive) == 0) {
            existing = line;
            return;
        }
    }
    m_settings.append(line);
}

bool TCommunicator::IsConnected() const
{
    return m_connected;
}

// Exceptions of the callback are swallowed. Disconnect() calls this from a destructor, where an
// escaping exception would end the program.
void TCommunicator::SetBusy(bool busy)
{
    m_busy = busy;
    if (OnBusyChange) {
        try {
            OnBusyChange(this);
        } catch (...) {
        }
    }
}

// A query that throws counts as "not cancelled", so a failing callback cannot abort an exchange.
bool TCommunicator::IsCancelled() const
{
    if (!OnCancelQuery)
        return false;
    try {
        return OnCancelQuery();
    } catch (...) {
        return false;
    }
}

void TCommunicator::Log(const QString &text, TLogColour colour)
{
    if (!OnLog)
        return;
    try {
        OnLog(text, colour);
    } catch (...) {
    }
}

void TCommunicator::ShowStatus(const QString &text)
{
    if (!OnStatus)
        return;
    try {
        OnStatus(text, TLogColour::WindowText);
    } catch (...) {
    }
}

void TCommunicator::Progress(int value)
{
    if (!OnProgress)
        return;
    try {
        OnProgress(value, 0);
    } catch (...) {
    }
}

int TCommunicator::ReplyTime(int, int) const
{
    // Both arguments are ignored here: with a scale of 1.5 and an offset of 200 the result is 1700
    // ms for whatever count.
    return static_cast<int>(std::nearbyint(1000.0 * TimeoutScale)) + TimeoutOffset;
}

int TCommunicator::ReplyTimeFor(int count) const
{
    // The qualified name picks this class's ReplyTime() even when a derived class has its own.
    return TCommunicator::ReplyTime(count, 0);
}

int TCommunicator::NextCharTimeFor(int count) const
{
    return ReplyTimeFor(count);
}

QString TCommunicator::GetDescription() const
{
    QStringList items;
    for (const QString &line : m_settings)
        items.append(CommaItem(line));
    return items.join(QLatin1Char(','));
}

// Does not return: the text is logged first and then thrown. With set-up details the log gets them
// in parentheses on one line, the exception on a line of their own.
void TCommunicator::RaiseError(const QString &text, TErrorSetUp setUp, EComException::TKind kind)
{
    if (setUp == TErrorSetUp::With) {
        const QString source = SourceName.isEmpty() ? QCoreApplication::translate("un_cmm", "unknown") : SourceName;
        const QString info =
            QCoreApplication::translate("un_cmm", "Source: %1, Current setup: %2").arg(source, GetDescription());
        Log(text + QStringLiteral(" (") + info + QLatin1Char(')'));
        throw EComException(text + QStringLiteral("\r\n") + info, kind);
    }
    Log(text);
    throw EComException(text, kind);
}

void TCommunicator::RefreshStatus()
{
    if (IsConnected())
        ShowStatus(QCoreApplication::translate("un_cmm", "Connected to") + QLatin1Char(' ') + GetDescription());
    else
        ShowStatus(QCoreApplication::translate("un_cmm", "Disconnected."));
}

// m_connected turns true only after DoConnect() has returned. An EComException passes through
// unchanged, while another standard exception is turned into one by RaiseError(), so callers have
// one type to catch. The busy flag is cleared before either leaves.
void TCommunicator::Connect(TLogIt logIt)
{
    ShowStatus(QCoreApplication::translate("un_cmm", "Connecting..."));
    SetBusy(true);
    try {
        if (logIt == TLogIt::Yes)
            Log(QCoreApplication::translate("un_cmm", "Connecting..."));
        {
            std::lock_guard lock(m_lock);
            m_logBuffer.clear();
        }
        DoConnect();
        m_connected = true;
        const QString line =
            QCoreApplication::translate("un_cmm", "Connected to") + QLatin1Char(' ') + GetDescription();
        if (logIt == TLogIt::Yes)
            Log(line);
        ShowStatus(line);
    } catch (const EComException &) {
        ShowStatus(QCoreApplication::translate("un_cmm", "Disconnected."));
        SetBusy(false);
        throw;
    } catch (const std::exception &e) {
        ShowStatus(QCoreApplication::translate("un_cmm", "Disconnected."));
        SetBusy(false);
        RaiseError(QString::fromUtf8(e.what()), TErrorSetUp::Without);
    }
    SetBusy(false);
}

void TCommunicator::Disconnect()
{
    const bool previousIgnore = IgnoreCancel;
    // Closing the line must not be cut short by a cancel request still pending from the exchange
    // before it. The Restore object puts the old value back and ends the busy state on normal
    // return and on an exception alike.
    IgnoreCancel = true;
    struct Restore {
        TCommunicator *c;
        bool value;
        ~Restore()
        {
            c->IgnoreCancel = value;
            c->SetBusy(false);
        }
    } restore{this, previousIgnore};

    ShowStatus(QCoreApplication::translate("un_cmm", "Disconnecting..."));
    SetBusy(true);
    try {
        Log(QCoreApplication::translate("un_cmm", "Disconnecting..."));
        {
            std::lock_guard lock(m_lock);
            m_logBuffer.clear();
        }
        DoDisconnect();
        // Skipped when DoDisconnect() throws: the communicator then still counts as connected,
        // which is what the handlers below log.
        m_connected = false;
        Log(QCoreApplication::translate("un_cmm", "Disconnected from") + QLatin1Char(' ') + GetDescription());
        ShowStatus(QCoreApplication::translate("un_cmm", "Disconnected."));
    } catch (const EComException &) {
        Log(QCoreApplication::translate("un_cmm", "Connected to") + QLatin1Char(' ') + GetDescription());
        throw;
    } catch (const std::exception &e) {
        Log(QCoreApplication::translate("un_cmm", "Connected to") + QLatin1Char(' ') + GetDescription());
        RaiseError(QString::fromUtf8(e.what()), TErrorSetUp::Without);
    }
}

// Secret bytes are left out, not replaced: a 10-byte frame with a 3-byte span inside it gives a
// copy of 7 bytes.
QByteArray TCommunicator::MaskedCopy(const QByteArray &bytes, const TSecretSpan &secret)
{
    if (secret.Length <= 0)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        if (!secret.Contains(i))
            out.append(bytes.at(i));
    }
    return out;
}

void TCommunicator::Send(const QByteArray &bytes, const TLogMask &mask)
{
    ShowStatus(QCoreApplication::translate("un_cmm", "Sending..."));
    SetBusy(true);
    try {
        // Has to be set before PrepareWrite(), which writes the request's log lines from it and
        // then clears it.
        m_sentLog = MaskedCopy(bytes, mask.Sent);
        PrepareWrite(bytes);
        WriteData(bytes);
        NoteWritten(bytes);
    } catch (...) {
        RefreshStatus();
        SetBusy(false);
        throw;
    }
    RefreshStatus();
    SetBusy(false);
}

// The array is both input and output: it brings the request and leaves with the reply. On an
// exception it holds whatever had been received until then, so a caller can still look at a
// partial answer.
void TCommunicator::Transmit(QByteArray &bytes, const TCompletionTest &isComplete, const TLogMask &mask)
{
    SetBusy(true);
    try {
        if (!bytes.isEmpty())
            ShowStatus(QCoreApplication::translate("un_cmm", "Sending..."));
        // The request's log lines are written just before it goes out, after
        // the lines of anything discarded in the pause.
        m_sentLog = MaskedCopy(bytes, mask.Sent);
        {
            // Set in one step under the lock, because DataReceived() may run at the same time and
            // must not see the new request with the old buffers.
            std::lock_guard lock(m_lock);
            m_isComplete = isComplete;
            m_mask = mask;
            m_sent = bytes;
            m_received.clear();
            m_logBuffer.clear();
            m_rawCount = 0;
            m_echoCandidate = true;
            m_echoPending.clear();
            m_complete = false;
            // Receiving alone does not open the reply: until PrepareWrite() sets m_replyStarted,
            // incoming bytes still go to m_heldBack as leftovers of earlier traffic.
            m_receiving = true;
            // Without a request the exchange listens from the start.
            m_replyStarted = bytes.isEmpty();
        }
        auto stopReceiving = [&] {
            // From here on new bytes are held back again instead of growing a reply that has
            // already been handed over.
            std::lock_guard lock(m_lock);
            m_receiving = false;
            m_replyStarted = false;
            bytes = m_received;
        };
        try {
            SendAndWait(bytes);
        } catch (...) {
            stopReceiving();
            // Bytes that slipped in after the wait's last log write still get their line.
            WriteLog(TLogDirection::Received, TLogFlush::All);
            throw;
        }
        stopReceiving();
        WriteLog(TLogDirection::Received, TLogFlush::All);
        if (bytes.isEmpty())
            Log(QCoreApplication::translate("un_cmm", "No response."));
    } catch (...) {
        RefreshStatus();
        SetBusy(false);
        throw;
    }
    RefreshStatus();
    SetBusy(false);
}

// Extra bytes do not hurt: for a length of 5, chunks of 3 and 4 bytes complete the exchange at 7,
// and all 7 are returned.
void TCommunicator::TransmitUntilLength(QByteArray &bytes, int length, const TLogMask &mask)
{
    ExpectedLength = length;
    Transmit(
        bytes, [length](const QByteArray &r) { return r.size() >= length; }, mask);
}

void TCommunicator::TransmitUntilAnyOf(QByteArray &bytes, const TByteSet &terminators, const TLogMask &mask)
{
    Terminators = terminators;
    Transmit(
        bytes,
        [terminators](const QByteArray &r) {
            // The whole reply is searched, not just its last byte, since a chunk may carry more
            // bytes behind the terminator. Going backwards finds a freshly arrived one soonest.
            for (qsizetype i = r.size() - 1; i >= 0; --i) {
                if (terminators.test(static_cast<uint8_t>(r.at(i))))
                    return true;
            }
            return false;
        },
        mask);
}

void TCommunicator::Listen(QByteArray &bytes, int durationMs, const TLogMask &mask)
{
    TotalTimeout = durationMs;
    // Running out of time is the normal end of a listen, so it must not raise. The flag is set to
    // true again on both ways out.
    RaiseOnTimeout = false;
    try {
        Transmit(bytes, &TCommunicator::IsWhollyComplete, mask);
    } catch (...) {
        RaiseOnTimeout = true;
        throw;
    }
    RaiseOnTimeout = true;
}

// Sleeps in whole cycles, so 250 ms takes three of them, about 300 ms; zero or less returns at
// once. A cancel request is looked for before each sleep and raises. LogFrames is off meanwhile
// and gets its former value back on either way out.
void TCommunicator::Delay(int ms)
{
    const bool previous = LogFrames.exchange(false);
    try {
        while (ms > 0) {
            if (IsCancelled())
                RaiseError(QCoreApplication::translate("un_cmm", "Communication terminated by the user."),
                           TErrorSetUp::Without);
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollCycleMs));
            ms -= kPollCycleMs;
        }
    } catch (...) {
        LogFrames = previous;
        throw;
    }
    LogFrames = previous;
}

void TCommunicator::SendAndWait(const QByteArray &bytes)
{
    // Signals left over from the last exchange would read as fresh data or completion. They are
    // cleared before writing, because a quick answer may set them while WriteData() is still
    // running.
    m_completeEvent.Reset();
    m_dataEvent.Reset();
    PrepareWrite(bytes);
    WriteData(bytes);
    NoteWritten(bytes);
    WaitForAnswer();
}

void TCommunicator::NoteWritten(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // The port takes the bytes before they are on the wire: the line is busy
    // until the last of them has gone out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(CharTime(int(bytes.size())));
    std::lock_guard lock(m_lock);
    // The later time wins, so a short write cannot move the mark back behind activity already
    // noted.
    m_lastLineActivity = std::max(m_lastLineActivity, end);
}

// Returns once the line has been quiet for LineIdleMs(), counted from the last received chunk or
// the computed end of the last write, whichever is later. A cancel request raises.
void TCommunicator::WaitForIdleLine(const QByteArray &bytes)
{
    const int idleMs = LineIdleMs();
    if (idleMs <= 0 || bytes.isEmpty())
        return;  // a plain listen writes nothing
    using Clock = std::chrono::steady_clock;
    const auto idle = std::chrono::milliseconds(idleMs);
    // A line that never goes quiet only delays the request by the time of the longest frame.
    const auto limit = Clock::now() + std::chrono::milliseconds(ReplyTimeFor(kMaxFrameChars));
    for (;;) {
        if (IsCancelled())
            RaiseError(QCoreApplication::translate("un_cmm", "Communication terminated by the user."),
                       TErrorSetUp::Without);
        Clock::time_point last;
        {
            std::lock_guard lock(m_lock);
            last = m_lastLineActivity;
        }
        const auto now = Clock::now();
        // An unset time means no activity since ResetLineState(), so there is nothing to wait for.
        if (last == Clock::time_point{} || now - last >= idle || now >= limit)
            return;
        // With 30 ms of idle time and the last byte 10 ms ago, 20 ms remain. If the last write
        // ends 50 ms from now, the difference is negative and 80 ms remain. The mark is read again
        // after the sleep, as new bytes may have moved it.
        const auto rest = std::chrono::duration_cast<std::chrono::microseconds>(idle - (now - last));
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(rest, std::chrono::milliseconds(kPollCycleMs)));
    }
}

// Looks only at bytes that were held back; those accepted into a running reply do not change
// m_lastHeldAt.
bool TCommunicator::InputArrivedWithin(std::chrono::milliseconds span) const
{
    std::lock_guard lock(m_lock);
    return m_lastHeldAt != std::chrono::steady_clock::time_point{} &&
           std::chrono::steady_clock::now() - m_lastHeldAt < span;
}

// Gets the line ready for a request: waits as ReplyTiming demands, logs and drops stale input,
// logs the request, and finally opens the reply. WriteData() must follow directly, since what
// arrives after this point is taken for the answer. With no bytes to send, held input is kept for
// the listen.
void TCommunicator::PrepareWrite(const QByteArray &bytes)
{
    const bool request = !bytes.isEmpty();
    if (ReplyTiming == TReplyTiming::Standard) {
        // Bytes still coming in keep the line busy, so the request also
        // waits for the tail of a late answer to go by.
        WaitForIdleLine(bytes);
    } else if (const int pause = WritePauseMs(); pause > 0) {
        Delay(pause);
        if (request) {
            // Bytes still coming in are the tail of an answer to an earlier
            // request (a late one, or a repeat queued behind it): the request
            // waits until the line is quiet, so that none of it can be taken
            // for the reply. A line that never goes quiet only delays it by
            // the time of the longest frame.
            const auto step = std::chrono::milliseconds(kPollCycleMs);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyTimeFor(kMaxFrameChars));
            while (InputArrivedWithin(step) && std::chrono::steady_clock::now() < limit)
                Delay(kPollCycleMs);
        }
    }
    auto takeHeld = [this, request](bool startReply) {
        // Emptying the buffer and opening the reply share one lock, so a chunk arriving now is
        // either wholly stale or wholly part of the reply.
        std::lock_guard lock(m_lock);
        QByteArray held;
        if (request) {
            held.swap(m_heldBack);
            m_lastHeldAt = {};
        }
        // In a plain Send() m_receiving is false, so the reply stays closed and later input is
        // held back.
        if (startReply && m_receiving)
            m_replyStarted = true;
        return held;
    };
    const QString discarded = QCoreApplication::translate("un_cmm", "(discarded)");
    // Taken before the request is logged, so discarded bytes appear above the request they
    // preceded.
    QByteArray held = takeHeld(false);
    const bool logIt = LogFrames;
    if (logIt) {
        LogPieces(TLogDirection::Received, CutLogPieces(held, TLogDirection::Received, TLogFlush::All), discarded);
        QByteArray sent = m_sentLog;
        LogPieces(TLogDirection::Sent, CutLogPieces(sent, TLogDirection::Sent, TLogFlush::All));
    }
    m_sentLog.clear();
    // Bytes that came while the lines above were written are just as stale.
    held = takeHeld(true);
    if (logIt)
        LogPieces(TLogDirection::Received, CutLogPieces(held, TLogDirection::Received, TLogFlush::All), discarded);
}

// Two budgets run side by side: the total for the exchange and, with CharTimeouts on, the gap
// allowed before the next data. The gap starts at FirstCharTimeout and is refilled with
// NextCharTimeout whenever data came in.
void TCommunicator::WaitForAnswer()
{
    ShowStatus(QCoreApplication::translate("un_cmm", "Waiting for answer..."));
    int total = TotalTimeout;
    int gap = FirstCharTimeout;
    int idle = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();

    auto isComplete = [this] {
        std::lock_guard lock(m_lock);
        return m_complete;
    };
    bool lost = false;

    while (!isComplete() && total > 0) {
        if (!IgnoreCancel && IsCancelled()) {
            WriteLog(TLogDirection::Received, TLogFlush::All);
            RaiseError(QCoreApplication::translate("un_cmm", "Communication terminated by the user."),
                       TErrorSetUp::Without);
        }
        // A cycle never outlasts what is left of the budgets, so an exchange
        // ends when its budget does and not at the next whole cycle.
        int cycle = std::min(kPollCycleMs, std::max(1, total));
        // With 500 ms of total and 30 ms of gap left, the cycle shrinks from 100 to 30 ms. The
        // lower bound of 1 keeps the wait positive.
        if (CharTimeouts)
            cycle = std::min(cycle, std::max(1, gap));
        // Ends early on completion or a lost line. Data alone does not wake it and is noticed when
        // the cycle is over.
        m_completeEvent.Wait(std::chrono::milliseconds(cycle));
        const qint64 now = clock.elapsed();
        // The measured time is charged, not the planned cycle, because the wait may end early or
        // overrun.
        const int elapsed = static_cast<int>(std::llabs(now - last));
        last = now;
        const bool complete = isComplete();
        // Completion is tested first, so a reply that arrived whole still counts when the line
        // drops right after it.
        if (!complete && !LineLostReason().isEmpty()) {
            lost = true;
            break;
        }
        if (!complete)
            total -= elapsed;
        const bool data = m_dataEvent.TryTake();
        if (!data)
            gap -= elapsed;
        if (CharTimeouts && gap <= 0)
            break;
        if (data) {
            ShowStatus(QCoreApplication::translate("un_cmm", "Receiving..."));
            idle = 0;
            gap = NextCharTimeout;
            WriteLog(TLogDirection::Received, TLogFlush::Complete);
        } else {
            ++idle;
            // Ten quiet cycles must pass before the status falls back, so short pauses between
            // chunks do not make it flicker.
            if (idle > 10)
                ShowStatus(QCoreApplication::translate("un_cmm", "Waiting for answer..."));
        }
    }
    // Incomplete last lines go out before an error is raised, so the log shows the bytes above the
    // message that complains of them.
    WriteLog(TLogDirection::Received, TLogFlush::All);

    if (lost)
        RaiseError(LineLostReason(), TErrorSetUp::With);
    if (!RaiseOnTimeout)
        return;
    // The kind of error tells callers silence from damage: with no byte received it is Timeout,
    // with some it is IncompleteReply.
    if ((CharTimeouts && gap <= 0) || !isComplete()) {
        bool empty;
        {
            std::lock_guard lock(m_lock);
            empty = m_received.isEmpty();
        }
        const QString what = empty ? QCoreApplication::translate("un_cmm", "Device is not responding.")
                                   : QCoreApplication::translate("un_cmm", "Response is invalid or incomplete.");
        RaiseError(QCoreApplication::translate("un_cmm", "Timeout expired.") + QLatin1Char(' ') + what,
                   TErrorSetUp::With, empty ? EComException::TKind::Timeout : EComException::TKind::IncompleteReply);
    }
}

// Takes each chunk from the line while WaitForAnswer() polls on the other side. The lock is held
// throughout, so the completion test also runs under it and should work on nothing but the bytes
// it is given.
void TCommunicator::DataReceived(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    std::unique_lock lock(m_lock);
    m_lastLineActivity = std::max(m_lastLineActivity, std::chrono::steady_clock::now());
    if (!m_receiving || !m_replyStarted) {
        // With 8000 bytes held, a chunk of 300 is cut to 192 and the other 108 are dropped. The
        // arrival time is noted even when nothing fits, as the line is busy all the same.
        const qsizetype room = kMaxHeldBack - m_heldBack.size();
        if (room > 0)
            m_heldBack.append(chunk.left(room));
        m_lastHeldAt = std::chrono::steady_clock::now();
        return;
    }
    QByteArray bytes;
    if (!m_heldBack.isEmpty()) {
        // Held bytes came first and must stay in front. This happens in a listen, since a request
        // empties the buffer before it opens the reply.
        bytes = m_heldBack + chunk;
        m_heldBack.clear();
    } else {
        bytes = chunk;
    }
    m_dataEvent.Set();

    // The log copy leaves out password bytes: those of the sent frame in its
    // echo, and those of the reply (counted after the echo when echo removal
    // is on). Bytes that may still be an echo wait until that is decided.
    const bool logIt = LogFrames;
    const bool removeEcho = RemoveEcho;
    const qsizetype sentSize = m_sent.size();
    auto logByte = [&](char b, bool secret) {
        if (logIt && !secret)
            m_logBuffer.append(b);
    };
    // Decides only what the log shows; the reply itself is put together after the loop. m_rawCount
    // runs on across chunks, so an echo split over several of them is still recognised.
    for (char b : bytes) {
        const qsizetype raw = m_rawCount++;
        if (m_echoCandidate && raw < sentSize) {
            if (b == m_sent.at(raw)) {
                m_echoPending.append(b);
                if (raw == sentSize - 1) {
                    // A whole echo: its password bytes are those of the sent frame.
                    for (int i = 0; i < m_echoPending.size(); ++i)
                        logByte(m_echoPending.at(i),
                                m_mask.Sent.Contains(i) || (!removeEcho && m_mask.Reply.Contains(i)));
                    m_echoPending.clear();
                }
                continue;
            }
            // Not an echo after all: the bytes so far are the reply's first ones.
            m_echoCandidate = false;
            // If the third byte differs from the request, the two waiting ones are logged as reply
            // bytes 0 and 1, and the current byte follows as number 2.
            for (int i = 0; i < m_echoPending.size(); ++i)
                logByte(m_echoPending.at(i), m_mask.Reply.Contains(i));
            m_echoPending.clear();
        }
        // m_echoCandidate still being true past the request's length means a whole echo went by.
        // After a 5-byte request, raw byte 5 is then reply byte 0 with echo removal on, and byte 5
        // with it off.
        const qsizetype replyIndex = (removeEcho && m_echoCandidate) ? raw - sentSize : raw;
        logByte(b, m_mask.Reply.Contains(static_cast<int>(replyIndex)));
    }
    m_received.append(bytes);

    // Cut off before the completion test, so that lengths count from the reply proper: a 4-byte
    // request and an expected length of 5 take 9 bytes from the line.
    if (removeEcho && !m_sent.isEmpty() && m_received.startsWith(m_sent))
        m_received.remove(0, m_sent.size());
    if (!m_complete && m_isComplete && m_isComplete(m_received)) {
        // Set once per exchange. Later bytes are still appended to m_received until Transmit()
        // stops receiving.
        m_complete = true;
        m_completeEvent.Set();
    }
}

// Keeps the first reason, as later ones tend to be consequences of it. Setting the completion
// event without m_complete wakes WaitForAnswer() at once, which then finds the reason and raises
// it.
void TCommunicator::LineLost(const QString &reason)
{
    {
        std::lock_guard lock(m_lock);
        if (m_lostReason.isEmpty())
            m_lostReason = reason.isEmpty() ? QCoreApplication::translate("un_cmm", "Connection lost.") : reason;
    }
    m_completeEvent.Set();
}

QString TCommunicator::LineLostReason() const
{
    std::lock_guard lock(m_lock);
    return m_lostReason;
}

// Forgets everything tied to the previous connection. A lost reason left standing would make the
// next incomplete exchange fail as lost too.
void TCommunicator::ResetLineState()
{
    std::lock_guard lock(m_lock);
    m_heldBack.clear();
    m_lastHeldAt = {};
    m_lastLineActivity = {};
    m_lostReason.clear();
}

QString TCommunicator::FormatHexLine(TLogDirection dir, const QByteArray &bytes)
{
    QString line = dir == TLogDirection::Sent ? QStringLiteral(">> ") : QStringLiteral("<< ");
    // Three characters of prefix and three per byte, two digits and a separator: 0x68 0x0A
    // received gives "<< 68|0A".
    line.reserve(3 + bytes.size() * 3);
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            line.append(QLatin1Char('|'));
        const auto b = static_cast<uint8_t>(bytes.at(i));
        line.append(QLatin1Char(digits[b >> 4]));
        line.append(QLatin1Char(digits[b & 0x0F]));
    }
    return line;
}

QString TCommunicator::FormatTextLine(TLogDirection dir, const QByteArray &bytes)
{
    QString line = dir == TLogDirection::Sent ? QStringLiteral(">> ") : QStringLiteral("<< ");
    static const char digits[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        // Control characters become a hash and two hex digits, so "A" and a carriage return show
        // as "A#0D". Other bytes are shown as Latin-1 characters.
        if (b < 0x20) {
            line.append(QLatin1Char('#'));
            line.append(QLatin1Char(digits[b >> 4]));
            line.append(QLatin1Char(digits[b & 0x0F]));
        } else {
            line.append(QChar(QLatin1Char(c)));
        }
    }
    return line;
}

// Takes finished lines out of the buffer and leaves the rest for the next call. In hex mode 70
// bytes give two pieces of 32, and the last 6 stay unless everything is flushed. In text mode an
// empty line end means nothing is cut before a full flush.
QList<QByteArray> TCommunicator::CutLogPieces(QByteArray &buffer, TLogDirection dir, TLogFlush flush) const
{
    QList<QByteArray> pieces;
    qsizetype from = 0;
    if (TextLog) {
        const QByteArray &end = dir == TLogDirection::Sent ? SentLineEnd : ReceivedLineEnd;
        if (!end.isEmpty()) {
            for (qsizetype at = buffer.indexOf(end); at >= 0; at = buffer.indexOf(end, from)) {
                // The line end stays part of its piece: with a 2-byte end found at position 2, the
                // first piece is bytes 0 to 3 and the next starts at 4.
                pieces.append(buffer.mid(from, at + end.size() - from));
                from = at + end.size();
            }
        }
    } else {
        while (buffer.size() - from >= kLogLineBytes) {
            pieces.append(buffer.mid(from, kLogLineBytes));
            from += kLogLineBytes;
        }
    }
    if (flush == TLogFlush::All && from < buffer.size()) {
        pieces.append(buffer.mid(from));
        from = buffer.size();
    }
    // Removed in one go at the end, so the positions used above stay valid while cutting.
    buffer.remove(0, from);
    return pieces;
}

void TCommunicator::LogPieces(TLogDirection dir, const QList<QByteArray> &pieces, const QString &suffix)
{
    for (const QByteArray &piece : pieces) {
        QString line = TextLog ? FormatTextLine(dir, piece) : FormatHexLine(dir, piece);
        if (!suffix.isEmpty())
            line += QLatin1Char(' ') + suffix;
        Log(line);
    }
}

void TCommunicator::WriteLog(TLogDirection dir, TLogFlush flush)
{
    // Cut the lines under the lock, write them after it: the reader thread
    // must never wait for a log callback.
    QList<QByteArray> pieces;
    {
        std::lock_guard lock(m_lock);
        if (dir == TLogDirection::Received && flush == TLogFlush::All && !m_echoPending.isEmpty()) {
            // An echo cut short: hide whatever either password span covers.
            for (int i = 0; i < m_echoPending.size(); ++i) {
                if (!m_mask.Sent.Contains(i) && !m_mask.Reply.Contains(i))
                    m_logBuffer.append(m_echoPending.at(i));
            }
            m_echoPending.clear();
        }
        if (!LogFrames) {
            // Dropped rather than kept, so old bytes do not turn up when frame logging is switched
            // on again.
            m_logBuffer.clear();
            return;
        }
        pieces = CutLogPieces(m_logBuffer, dir, flush);
    }
    LogPieces(dir, pieces);
}
