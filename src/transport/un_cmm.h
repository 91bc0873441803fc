#pragma once

// The byte-stream line through which every meter exchange passes: settings,
// opening and closing, writing a frame, waiting for the reply under a time
// budget and a completion test, the frame log and the cancel request.
//
// Threads: the communicator is synchronous. Every member is called on one
// operation thread at a time (the CLI's main thread, or the window's operation
// thread); the only other thread is the line's reader, which hands received
// chunks to DataReceived. The callbacks run on the operation thread (never on
// the reader); a window that attaches them queues them to itself.

#include "transport/un_exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// A line failure: reply timeout, cancel, port or connection failure.
class EComException : public EQuillonException {
public:
    // Timeout: nothing came within the reply budget; IncompleteReply: the
    // budget expired while bytes had come that made no whole reply.
    enum class TKind { Failure, Timeout, IncompleteReply };
    explicit EComException(QString message, TKind kind = TKind::Failure)
        : EQuillonException(std::move(message)),
          IsTimeout(kind != TKind::Failure),
          ReplyIncomplete(kind == TKind::IncompleteReply) {}

    // True only for an expired reply budget ("Timeout expired." texts); callers
    // that retry an exchange on a timeout test it.
    bool IsTimeout = false;
    // The expired budget had received bytes (a damaged or cut answer, or
    // several meters answering at once), not silence.
    bool ReplyIncomplete = false;
};

// An event that wakes one waiter and resets itself when the wait consumes it.
class TAutoResetEvent {
public:
    void Set();
    void Reset();
    // Waits up to timeout for the event; true when it was signalled (and is now reset).
    bool Wait(std::chrono::milliseconds timeout);
    // Takes the signal without waiting; true when it was signalled.
    bool TryTake();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;
};

// The two colours of the output window: ordinary lines and success messages.
enum class TLogColour : uint8_t { WindowText, Success };
// RGB value of a log colour for views that paint it; WindowText has none of
// its own (the view uses its palette), so 0 is returned for it.
constexpr uint32_t LogColourRgb(TLogColour c) { return c == TLogColour::Success ? 0x008000u : 0u; }

// Bytes of a frame that must never reach the frame log (a password).
struct TSecretSpan {
    int Position = 0;
    int Length = 0;
    bool Contains(int index) const { return Length > 0 && index >= Position && index < Position + Length; }
};

// Password bytes of one exchange: in the frame sent, and in the reply as the
// caller receives it (after echo removal). The frame log leaves them out;
// nothing changes on the wire.
struct TLogMask {
    TSecretSpan Sent;
    TSecretSpan Reply;
};

// Completion test of an exchange, given every byte received so far.
using TCompletionTest = std::function<bool(const QByteArray &received)>;

// Set of byte values that end an exchange (TransmitUntilAnyOf).
using TByteSet = std::bitset<256>;
TByteSet MakeByteSet(std::initializer_list<uint8_t> bytes);

enum class TErrorSetUp { Without, With };
// Where the reply budgets come from: the configured first reaction and
// timeout scale, or the limits of EN 13757-2 at the line's baud rate (a
// meter answers within 330 bit times + 50 ms; the line is idle for 33 bit
// times between two frames).
enum class TReplyTiming { Configured, Standard };
enum class TLogDirection { Sent, Received };
enum class TLogFlush { Complete, All };

class TCommunicator {
public:
    TCommunicator();
    virtual ~TCommunicator();
    TCommunicator(const TCommunicator &) = delete;
    TCommunicator &operator=(const TCommunicator &) = delete;

    // --- Reply timing and behaviour, set by the protocol and operation layers.
    // Remove an echo of the sent bytes (a level converter's) from the front of the reply.
    std::atomic<bool> RemoveEcho{false};
    // Enforce FirstCharTimeout and NextCharTimeout in the reply wait.
    bool CharTimeouts = false;
    int TimeoutOffset = 300;    // ms added to every computed reply time
    double TimeoutScale = 1.0;  // factor on the transmission time
    int FirstCharTimeout = 3000;  // ms of silence allowed before the first byte (CharTimeouts)
    int NextCharTimeout = 3000;   // ms of silence allowed after each chunk (CharTimeouts)
    int TotalTimeout = 1000;      // ms budget of one exchange
    // How ReplyTime, ReplyTimeFor, NextCharTimeFor and the pause before a
    // write are derived; every operation sets it from the options.
    TReplyTiming ReplyTiming = TReplyTiming::Configured;
    bool RaiseOnTimeout = true;   // an expired budget raises; otherwise the exchange just ends
    // Frames go to the log (debug mode). Off while a Delay runs.
    std::atomic<bool> LogFrames{true};
    // Log frames as text cut at line ends instead of 32-byte hex lines.
    bool TextLog = false;
    QByteArray SentLineEnd = QByteArrayLiteral("\r\n");
    QByteArray ReceivedLineEnd = QByteArrayLiteral("\r\n");
    // The cancel query is not asked (while disconnecting).
    bool IgnoreCancel = false;
    // Name of the far end in error texts ("COM port", "M-Bus slave", ...).
    QString SourceName;
    // Completion data of TransmitUntilAnyOf / TransmitUntilLength.
    TByteSet Terminators;
    int ExpectedLength = 0;

    // --- Callbacks (all optional; an exception they throw is swallowed).
    std::function<void(TCommunicator *sender)> OnBusyChange;
    std::function<void(const QString &text, TLogColour colour)> OnLog;
    std::function<void(const QString &text, TLogColour colour)> OnStatus;
    std::function<void(int value, int max)> OnProgress;
    std::function<bool()> OnCancelQuery;

    // --- Settings: name=value lines, names compared without regard to case.
    virtual QString GetSetting(const QString &name) const;
    void SetSetting(const QString &name, const QString &value);
    const QStringList &Settings() const { return m_settings; }

    // --- State.
    virtual bool IsConnected() const;
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy);
    bool IsCancelled() const;

    // --- Opening and closing (failures raise EComException).
    enum class TLogIt { No, Yes };
    // Opens the line (or re-applies the settings to an open one); logIt No
    // keeps the "Connecting..."/"Connected to" lines out of the log.
    void Connect(TLogIt logIt = TLogIt::Yes);
    void Disconnect();
    void RefreshStatus();

    // --- Exchanges. bytes in: the frame to send (may be empty); bytes out:
    // everything received (echo removed), empty when nothing came.
    void Transmit(QByteArray &bytes, const TCompletionTest &isComplete, const TLogMask &mask = {});
    void TransmitUntilLength(QByteArray &bytes, int length, const TLogMask &mask = {});
    void TransmitUntilAnyOf(QByteArray &bytes, const TByteSet &terminators, const TLogMask &mask = {});
    // Sends and collects whatever comes within durationMs; silence is no error.
    virtual void Listen(QByteArray &bytes, int durationMs, const TLogMask &mask = {});
    // Writes without waiting for an answer.
    void Send(const QByteArray &bytes, const TLogMask &mask = {});

    // --- Reply budgets in ms for sendCount bytes sent and replyCount expected.
    virtual int ReplyTime(int sendCount, int replyCount) const;
    virtual int ReplyTimeFor(int count) const;
    // Silence allowed between two chunks of a reply to count bytes sent: the
    // first-character budget with configured timing, the standard's gap
    // that ends a frame with standard timing.
    virtual int NextCharTimeFor(int count) const;
    // Time in ms of n characters on the wire (0 where the line has no baud rate).
    virtual int CharTime(int /*n*/) const { return 0; }
    virtual QString GetDescription() const;

    // A cancellable pause: sleeps in 100 ms steps (67 ms sleeps 100 ms).
    void Delay(int ms);

    // Logs text (with the set-up info in brackets when asked) and raises EComException.
    [[noreturn]] void RaiseError(const QString &text, TErrorSetUp setUp,
                                 EComException::TKind kind = EComException::TKind::Failure);

    void Log(const QString &text, TLogColour colour = TLogColour::WindowText);
    void ShowStatus(const QString &text);
    void Progress(int value);

    // Called by the line's reader with each chunk it read. Once an exchange
    // has written its request, the chunk joins the reply. Bytes that come at
    // any other time (between exchanges, or in the pause before a write) are
    // held back; the next write discards them and logs them as discarded, so
    // a late answer to an earlier request is never taken for the reply to a
    // later one. An exchange that writes nothing (a plain listen) takes the
    // held bytes in front of its first chunk instead.
    void DataReceived(const QByteArray &chunk);
    // Called by the line's reader when the line is gone (port unplugged,
    // connection closed): a running or later reply wait ends with reason.
    void LineLost(const QString &reason);

    // Line changes; the serial line implements them, the base ignores them.
    virtual void SetBaudRate(int /*rate*/) {}
    virtual void SetParity(QChar /*letter*/) {}
    virtual void SetDataBits(int /*bits*/, TLogIt /*logIt*/ = TLogIt::Yes) {}
    virtual void SetDTR(bool /*on*/, TLogIt /*logIt*/ = TLogIt::Yes) {}
    virtual void SetRTS(bool /*on*/, TLogIt /*logIt*/ = TLogIt::Yes) {}

    // Text of one frame-log line (exposed for the output window and tests).
    static QString FormatHexLine(TLogDirection dir, const QByteArray &bytes);
    static QString FormatTextLine(TLogDirection dir, const QByteArray &bytes);

protected:
    virtual void DoDisconnect() = 0;
    virtual void DoConnect() = 0;
    // Writes the bytes to the line as they are (no pause, nothing discarded).
    virtual void WriteData(const QByteArray &bytes) = 0;
    // The pause before every write, in ms (Delay rounds it up to whole 100 ms
    // steps); with standard timing the line's idle time replaces it.
    virtual int WritePauseMs() const { return 0; }
    // The idle time the line needs before a frame with standard timing, in
    // ms, counted from the last byte that went over the line either way.
    virtual int LineIdleMs() const { return 0; }
    // Resets both events, pauses and discards stale input (PrepareWrite),
    // writes, then waits for the answer.
    virtual void SendAndWait(const QByteArray &bytes);
    void WaitForAnswer();

    // Discards held-back input and a recorded line loss (a fresh line).
    void ResetLineState();
    // The reason given to LineLost since the line was opened, empty if none.
    QString LineLostReason() const;

    std::atomic<bool> m_connected{false};

private:
    // The pause before a write; with a request to write (bytes not empty) it
    // lasts until the line has been quiet for a whole step (bounded by the
    // time of the longest frame), then every byte held back is discarded and
    // logged as such, the request's log lines are written and the reply may
    // begin.
    void PrepareWrite(const QByteArray &bytes);
    // Notes when the bytes just written will have left the line.
    void NoteWritten(const QByteArray &bytes);
    bool InputArrivedWithin(std::chrono::milliseconds span) const;
    // Standard timing: waits until the line has been idle for LineIdleMs
    // (cancellable, bounded by the time of the longest frame).
    void WaitForIdleLine(const QByteArray &bytes);
    void WriteLog(TLogDirection dir, TLogFlush flush);
    // Cuts buffer into log lines (32 bytes, or text lines), removing what it cut.
    QList<QByteArray> CutLogPieces(QByteArray &buffer, TLogDirection dir, TLogFlush flush) const;
    void LogPieces(TLogDirection dir, const QList<QByteArray> &pieces, const QString &suffix = {});
    static QByteArray MaskedCopy(const QByteArray &bytes, const TSecretSpan &secret);
    static bool IsWhollyComplete(const QByteArray &) { return false; }

    QStringList m_settings;
    std::atomic<bool> m_busy{false};
    TAutoResetEvent m_dataEvent;
    TAutoResetEvent m_completeEvent;

    // Shared with the reader thread, guarded by m_lock.
    mutable std::mutex m_lock;
    QByteArray m_logBuffer;
    QByteArray m_sent;
    QByteArray m_received;
    QByteArray m_heldBack;
    std::chrono::steady_clock::time_point m_lastHeldAt{};  // when the last held-back byte came
    std::chrono::steady_clock::time_point m_lastLineActivity{};  // the last byte received, or the end of the last write on the wire
    TCompletionTest m_isComplete;
    TLogMask m_mask;
    bool m_receiving = false;
    bool m_replyStarted = false;   // the request is written: bytes now belong to the reply
    QByteArray m_sentLog;          // log copy of the request (password left out), written by PrepareWrite
    bool m_complete = false;
    qsizetype m_rawCount = 0;      // bytes received by this exchange, echo included
    bool m_echoCandidate = true;   // the raw bytes so far equal the front of m_sent
    QByteArray m_echoPending;      // bytes of a possible echo, not yet in the log
    QString m_lostReason;
};
