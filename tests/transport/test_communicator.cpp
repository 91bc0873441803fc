// The reply wait, echo removal, cancel and the frame log of the communicator,
// over a pseudo-terminal whose master side is played by a scripted peer.

#include "line_peer.h"

#include "transport/un_cmm_rs232.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace {

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// A RSP_UD long frame of 26 bytes (L = 20).
const QByteArray kLongFrame = Hex("6814146808017278563412244001070000000004130100000052"
                                  "16").left(26);
// A short frame whose fourth byte is the checksum: 5Bh + FEh = 159h, of which the low byte 59h is
// sent.
const QByteArray kReqUd2 = Hex("105BFE5916");

bool LongFrameComplete(const QByteArray &r)
{
    // Called on partial replies, so the size test must come before at(1). The second byte is the
    // length L, and 6 more bytes frame it: 14h = 20 gives 26. The cast keeps an L of 80h or more
    // from turning negative. Only the length is judged, not the checksum or the end byte.
    return r.size() >= 6 && r.size() >= static_cast<uint8_t>(r.at(1)) + 6;
}

TPeerScript Answer(std::vector<TPeerWrite> writes)
{
    // The writes are captured by value because the script outlives this call. Each chunk gets the
    // same answer, whatever it holds.
    return [writes](const QByteArray &) { return writes; };
}

// Gives each test a connected communicator with a peer on the other side, and collects its log and
// status texts. The peer stays silent until the test sets a script.
class PtyLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        comm.SetSetting(QStringLiteral("Device"), peer.Address());
        comm.OnLog = [this](const QString &text, TLogColour) { log.append(text); };
        comm.OnStatus = [this](const QString &text, TLogColour) { status.append(text); };
        comm.Connect();
        // Set after Connect(), because a connect leaves "COM port" as the name, as
        // DisconnectAndConnectLogTheirSteps shows. The lists are then cleared so that a test sees
        // only its own lines.
        comm.SourceName = QStringLiteral("M-Bus slave");
        log.clear();
        status.clear();
    }

    // Only the lines with a direction mark, in log order, so that tests on frames don't depend on
    // the other messages.
    QStringList FrameLines() const
    {
        QStringList lines;
        for (const QString &l : log) {
            if (l.startsWith(QLatin1String(">> ")) || l.startsWith(QLatin1String("<< ")))
                lines.append(l);
        }
        return lines;
    }

    QString SetUpInfo() const
    {
        // The tail of the error texts; 2400 bps is the default, since the fixture sets no baud
        // rate.
        return QStringLiteral("Source: M-Bus slave, Current setup: %1, 2400 bps").arg(peer.Address());
    }

    // Declared before comm, so it is built first and destroyed last: the line still has its far
    // end while comm is torn down.
    TLinePeer peer;
    TSerialCommunicator comm;
    QStringList log;
    QStringList status;
};

TEST_F(PtyLine, CompleteReplyEndsTheExchangeAndIsLogged)
{
    peer.SetScript(Answer({{0, kLongFrame}}));
    QByteArray bytes = kReqUd2;
    comm.TotalTimeout = 3000;
    // The buffer goes in as the request and comes back as the reply.
    comm.Transmit(bytes, LongFrameComplete);
    EXPECT_EQ(bytes, kLongFrame);
    // No wait is needed: the peer stores a chunk before it runs the script, so a reply proves that
    // the request was recorded.
    EXPECT_EQ(peer.Received(), kReqUd2);
    EXPECT_EQ(FrameLines(), QStringList({QStringLiteral(">> 10|5B|FE|59|16"),
                                         TCommunicator::FormatHexLine(TLogDirection::Received, kLongFrame)}));
    EXPECT_FALSE(comm.IsBusy());
    EXPECT_EQ(status.first(), QStringLiteral("Sending..."));
    EXPECT_TRUE(status.contains(QStringLiteral("Waiting for answer...")));
    EXPECT_EQ(status.last(), QStringLiteral("Connected to %1, 2400 bps").arg(peer.Address()));
}

// One way for a reply to stay out or break off. The three budgets are in milliseconds, and
// receivedCount is how many bytes of kLongFrame must still be handed back.
struct TimeoutCase {
    const char *name;
    std::vector<TPeerWrite> writes;
    bool charTimeouts;
    int firstChar, nextChar, total;
    const char *message;
    int receivedCount;
};

// GoogleTest finds this by the type of its argument and prints the name in place of a dump of the
// struct's bytes.
void PrintTo(const TimeoutCase &c, std::ostream *os)
{
    *os << c.name;
}

class PtyTimeouts : public PtyLine, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(PtyTimeouts, ExpiredBudgetRaisesTimeoutWithSetUp)
{
    const TimeoutCase &c = GetParam();
    peer.SetScript(Answer(c.writes));
    comm.CharTimeouts = c.charTimeouts;
    comm.FirstCharTimeout = c.firstChar;
    comm.NextCharTimeout = c.nextChar;
    comm.TotalTimeout = c.total;
    QByteArray bytes = kReqUd2;
    QElapsedTimer clock;
    clock.start();
    try {
        comm.Transmit(bytes, LongFrameComplete);
        FAIL() << "no timeout";
    } catch (const EComException &e) {
        EXPECT_TRUE(e.IsTimeout);
        // The exception puts the setup on a second line, while the log keeps it on the same line
        // in brackets.
        EXPECT_EQ(e.Message(), QString::fromLatin1(c.message) + QStringLiteral("\r\n") + SetUpInfo());
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message) + QStringLiteral(" (") + SetUpInfo() + QLatin1Char(')')));
    }
    // Which budget fired, not how fast: the 5 s total budget must not be the one.
    if (c.total >= 5000) {
        EXPECT_LT(clock.elapsed(), 4000);
    }
    // The bytes that did arrive are left in the buffer even though the call threw.
    EXPECT_EQ(bytes, kLongFrame.left(c.receivedCount));
    EXPECT_FALSE(comm.IsBusy());
}

// The first two cases run out of the total budget, the last two out of a character budget. In
// GapAfterFirstBytes 3 bytes come at once and the rest 1000 ms later, but the next character may
// take only 200 ms, so the call fails with 3 bytes long before the 5000 ms total.
INSTANTIATE_TEST_SUITE_P(
    Cases, PtyTimeouts,
    ::testing::Values(
        TimeoutCase{"Silent", {}, false, 3000, 3000, 300, "Timeout expired. Device is not responding.", 0},
        TimeoutCase{"HalfAnswer", {{0, kLongFrame.left(5)}}, false, 3000, 3000, 400,
                    "Timeout expired. Response is invalid or incomplete.", 5},
        TimeoutCase{"SilentFirstCharacter", {}, true, 300, 300, 5000, "Timeout expired. Device is not responding.", 0},
        TimeoutCase{"GapAfterFirstBytes", {{0, kLongFrame.left(3)}, {1000, kLongFrame.mid(3)}}, true, 1000, 200, 5000,
                    "Timeout expired. Response is invalid or incomplete.", 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PtyLine, LateBytesAreDiscardedAndLoggedBeforeTheNextRequest)
{
    comm.TotalTimeout = 200;
    QByteArray bytes = kReqUd2;
    // No script is set yet, so this request runs into its 200 ms limit and leaves the line open
    // for a late answer.
    EXPECT_THROW(comm.Transmit(bytes, LongFrameComplete), EComException);
    peer.Write(Hex("68AA"));  // the meter answers too late
    peer.SetScript(Answer({{0, Hex("E5")}}));
    comm.TotalTimeout = 2000;
    log.clear();
    QByteArray next = Hex("1040FE3E16");
    comm.TransmitUntilAnyOf(next, MakeByteSet({0xE5}));
    EXPECT_EQ(next, Hex("E5")) << "the late bytes are no part of the next reply";
    // The order matters: the stale bytes are logged as discarded before the new request is, and
    // the reply line holds E5 alone.
    EXPECT_EQ(FrameLines(), QStringList({QStringLiteral("<< 68|AA (discarded)"), QStringLiteral(">> 10|40|FE|3E|16"),
                                         QStringLiteral("<< E5")}));
}

TEST_F(PtyLine, AnswerStillArrivingDelaysTheRequestUntilTheLineIsQuiet)
{
    // The tail of an earlier answer keeps coming during the pause before the
    // write: all of it is discarded, and the request only goes out after it.
    QElapsedTimer clock;
    clock.start();
    // Atomic because the stale thread writes this one, the peer's thread writes requestMs, and the
    // test thread reads both.
    std::atomic<qint64> lastStaleMs{0};
    std::atomic<qint64> requestMs{-1};
    peer.SetScript([&](const QByteArray &) {
        requestMs = clock.elapsed();
        return std::vector<TPeerWrite>{{0, Hex("E5")}};
    });
    std::thread stale([&] {
        // Eight bytes, A0 to A7, with 40 ms between them, keep the line busy for about 280 ms.
        // None of them is E5, so none could pass for the awaited reply.
        for (int i = 0; i < 8; ++i) {
            peer.Write(QByteArray(1, char(0xA0 + i)));
            lastStaleMs = clock.elapsed();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    comm.TotalTimeout = 2000;
    QByteArray bytes = Hex("1040FE3E16");
    comm.TransmitUntilAnyOf(bytes, MakeByteSet({0xE5}));
    stale.join();
    EXPECT_EQ(bytes, Hex("E5"));
    EXPECT_GT(requestMs.load(), lastStaleMs.load());
    QStringList discarded = log.filter(QStringLiteral("(discarded)"));
    // Each stale byte adds one capital A, and "(discarded)" has only small letters, so the count
    // is 8 however the bytes were spread over log lines.
    EXPECT_EQ(discarded.join(QLatin1Char('|')).count(QLatin1String("A")), 8) << discarded.join(' ').toStdString();
    EXPECT_LT(log.indexOf(discarded.last()), log.indexOf(QStringLiteral(">> 10|40|FE|3E|16")));
}

// What the peer sends back to kReqUd2 and what must be left of it with echo removal on or off.
struct EchoCase {
    const char *name;
    bool removeEcho;
    std::vector<TPeerWrite> writes;
    QByteArray expected;
};

void PrintTo(const EchoCase &c, std::ostream *os)
{
    *os << c.name;
}

class PtyEcho : public PtyLine, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(PtyEcho, EchoAtTheFrontIsRemoved)
{
    const EchoCase &c = GetParam();
    comm.RemoveEcho = c.removeEcho;
    comm.TotalTimeout = 2000;
    peer.SetScript(Answer(c.writes));
    QByteArray bytes = kReqUd2;
    const QByteArray expected = c.expected;
    // Done only at exactly the expected bytes: an echo wrongly kept or removed never matches, and
    // the exchange ends in a timeout exception.
    comm.Transmit(bytes, [expected](const QByteArray &r) { return r == expected; });
    EXPECT_EQ(bytes, c.expected);
}

// An echo counts only at the front, and may come in pieces: in EchoInTwoChunks 10 5B arrives first
// and FE 59 16 E5 50 ms later. In FrameInsideReplyKept the reply starts with E5, so the same five
// bytes behind it are data and stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, PtyEcho,
    ::testing::Values(EchoCase{"WholeEcho", true, {{0, kReqUd2 + Hex("E5")}}, Hex("E5")},
                      EchoCase{"EchoInTwoChunks", true, {{0, kReqUd2.left(2)}, {50, kReqUd2.mid(2) + Hex("E5")}}, Hex("E5")},
                      EchoCase{"EchoKeptWhenOff", false, {{0, kReqUd2 + Hex("E5")}}, kReqUd2 + Hex("E5")},
                      EchoCase{"FrameInsideReplyKept", true, {{0, Hex("E5") + kReqUd2}}, Hex("E5") + kReqUd2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PtyLine, CancelDuringTheWaitEndsTheExchange)
{
    std::atomic<bool> cancelled{false};
    comm.OnCancelQuery = [&] { return cancelled.load(); };
    // The flag is raised when the request reaches the peer, so the cancel falls into the wait for
    // the reply and not before the write. The single 68 leaves the reply incomplete.
    peer.SetScript([&](const QByteArray &) {
        cancelled = true;
        return std::vector<TPeerWrite>{{0, Hex("68")}};
    });
    // Long enough that the cancel, not the timeout, ends the wait; IsTimeout below tells the two
    // apart.
    comm.TotalTimeout = 10000;
    QByteArray bytes = kReqUd2;
    try {
        comm.Transmit(bytes, LongFrameComplete);
        FAIL() << "not cancelled";
    } catch (const EComException &e) {
        EXPECT_FALSE(e.IsTimeout);
        EXPECT_EQ(e.Message(), QStringLiteral("Communication terminated by the user."));
    }
    EXPECT_FALSE(comm.IsBusy());
}

TEST_F(PtyLine, DelayHonoursCancelOnlyWhenItWaits)
{
    comm.OnCancelQuery = [] { return true; };
    // A delay of 0 returns normally although the query would answer yes.
    EXPECT_NO_THROW(comm.Delay(0));
    EXPECT_THROW(comm.Delay(67), EComException);
    EXPECT_TRUE(comm.LogFrames);  // restored after the failure
}

TEST_F(PtyLine, ListenOnSilentLineReturnsNothingWithoutError)
{
    comm.RaiseOnTimeout = false;
    // Filled on purpose, to show that Listen() empties the buffer when nothing arrives.
    QByteArray bytes = kReqUd2;
    comm.Listen(bytes, 200);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("No response.")));
    // Listen() was entered with this off and leaves it on, while the 200 ms it was given stay
    // behind as TotalTimeout. Code that listens and then transmits has to set both again.
    EXPECT_TRUE(comm.RaiseOnTimeout);
    EXPECT_EQ(comm.TotalTimeout, 200);
}

// A reply length and the log lines expected for it, without the request line.
struct LogCase {
    int replyLength;
    QStringList lines;
};

void PrintTo(const LogCase &c, std::ostream *os)
{
    *os << c.replyLength << "_bytes";
}

class PtyFrameLog : public PtyLine, public ::testing::WithParamInterface<LogCase> {};

TEST_P(PtyFrameLog, ReplyIsCutInto32ByteLines)
{
    const LogCase &c = GetParam();
    QByteArray reply;
    // Each byte equals its own offset, so HexRun() can name a log line by its first and last
    // offset.
    for (int i = 0; i < c.replyLength; ++i)
        reply.append(static_cast<char>(i));
    // In pieces, so lines are cut across chunks.
    peer.SetScript(Answer({{0, reply.left(20)}, {30, reply.mid(20)}}));
    comm.TotalTimeout = 2000;
    QByteArray bytes = kReqUd2;
    comm.TransmitUntilLength(bytes, c.replyLength);
    // The first frame line is the request and is skipped. For 40 bytes the lines hold offsets 0 to
    // 31 and 32 to 39; the break between the chunks at offset 20 must not show.
    EXPECT_EQ(FrameLines().mid(1), c.lines);
}

// The log line of bytes from up to, but not including, to: HexRun(0, 5) is "<< 00|01|02|03|04".
QString HexRun(int from, int to)
{
    QStringList parts;
    for (int i = from; i < to; ++i)
        parts.append(QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper());
    return QStringLiteral("<< ") + parts.join(QLatin1Char('|'));
}

// 32 is the edge case: a reply that fills its line exactly must not leave an empty line after it.
// For 5 bytes the second piece is empty, and the peer skips that write.
INSTANTIATE_TEST_SUITE_P(Lengths, PtyFrameLog,
                         ::testing::Values(LogCase{40, {HexRun(0, 32), HexRun(32, 40)}},
                                           LogCase{32, {HexRun(0, 32)}}, LogCase{5, {HexRun(0, 5)}}));

TEST_F(PtyLine, PasswordBytesNeverReachTheLog)
{
    // 0F 01 1F 20 20 + password A1 B2 C3 D4, echoed by the converter, and a
    // reply that carries a password at its offset 2.
    const QByteArray frame = Hex("0F011F2020A1B2C3D4");
    comm.RemoveEcho = true;
    peer.SetScript(Answer({{0, frame + Hex("6801A1B2C3D416")}}));
    comm.TotalTimeout = 2000;
    QByteArray bytes = frame;
    // The mask gives an offset and a length for the request and then for the reply. Request bytes
    // 5 to 8 are hidden, and reply bytes 2 to 5, counted from the end of the echo.
    comm.TransmitUntilLength(bytes, 7, TLogMask{{5, 4}, {2, 4}});
    EXPECT_EQ(bytes, Hex("6801A1B2C3D416"));
    EXPECT_EQ(peer.Received(), frame);  // the wire carries it all
    // The received line shows echo and reply together, each without its password: 9 - 4 = 5 bytes
    // and 7 - 4 = 3 bytes.
    EXPECT_EQ(FrameLines(), QStringList({QStringLiteral(">> 0F|01|1F|20|20"), QStringLiteral("<< 0F|01|1F|20|20|68|01|16")}));
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(QLatin1String("B2|C3"))) << line.toStdString();
}

TEST_F(PtyLine, ReplyPasswordIsHiddenWithoutAnEcho)
{
    // The reply starts like the request (68h), so it looks like an echo for a byte.
    comm.RemoveEcho = true;
    peer.SetScript(Answer({{0, Hex("6801A1B2C3D416")}}));
    comm.TotalTimeout = 2000;
    QByteArray bytes = Hex("6803036808FE51AA16");
    // The request part of the mask is empty. The reply differs from the request at its second
    // byte, 01 against 03, so it is no echo, and the offset 2 counts from the first byte received.
    comm.TransmitUntilLength(bytes, 7, TLogMask{{}, {2, 4}});
    EXPECT_EQ(bytes, Hex("6801A1B2C3D416"));
    EXPECT_EQ(FrameLines().last(), QStringLiteral("<< 68|01|16"));
}

TEST_F(PtyLine, SendMasksPasswordToo)
{
    comm.Send(Hex("0F011F2020A1B2C3D4"), TLogMask{{5, 4}, {}});
    // Send() expects no reply, so the test has to wait for the peer's thread. All 9 bytes arrive,
    // though the log shows only the first 5.
    EXPECT_TRUE(peer.WaitReceived(9));
    EXPECT_EQ(FrameLines(), QStringList({QStringLiteral(">> 0F|01|1F|20|20")}));
    EXPECT_FALSE(comm.IsBusy());
}

TEST_F(PtyLine, TextFormCutsLinesAtLineEnds)
{
    comm.TextLog = true;
    peer.SetScript(Answer({{0, QByteArray("V1.0\r\nOK\r\nrest")}}));
    comm.TotalTimeout = 2000;
    QByteArray bytes("SW?vers\r");
    // 14 is the whole reply: 6 bytes for V1.0 and its line end, 4 for OK and its own, and 4 for
    // rest, which is logged without a line end.
    comm.TransmitUntilLength(bytes, 14);
    EXPECT_EQ(FrameLines(), QStringList({QStringLiteral(">> SW?vers#0D"), QStringLiteral("<< V1.0#0D#0A"),
                                         QStringLiteral("<< OK#0D#0A"), QStringLiteral("<< rest")}));
}

TEST_F(PtyLine, NoFrameLinesWhenFrameLoggingIsOff)
{
    comm.LogFrames = false;
    peer.SetScript(Answer({{0, Hex("E5")}}));
    // The exchange itself must work as before; only its log lines go away.
    QByteArray bytes = kReqUd2;
    comm.TransmitUntilAnyOf(bytes, MakeByteSet({0xE5}));
    EXPECT_EQ(bytes, Hex("E5"));
    EXPECT_TRUE(FrameLines().isEmpty());
}

TEST_F(PtyLine, UnpluggedPortEndsTheExchangeWithItsLogLines)
{
    // Three bytes come at once; 300 ms later an entry without bytes only closes the line. The
    // total of 5000 ms is far off, so the failure comes from the lost port.
    peer.SetScript(Answer({{0, kLongFrame.left(3)}, {300, {}, true}}));
    comm.TotalTimeout = 5000;
    QByteArray bytes = kReqUd2;
    try {
        comm.Transmit(bytes, LongFrameComplete);
        FAIL() << "no failure";
    } catch (const EComException &e) {
        EXPECT_FALSE(e.IsTimeout);
        // Only the start and the end of the message are compared; the text between them is left
        // open.
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("Connection to the port lost. "))) << e.what();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\r\n") + SetUpInfo())) << e.what();
    }
    EXPECT_EQ(bytes, kLongFrame.left(3));
    // What arrived before the loss is still logged and, as checked above, handed back to the
    // caller.
    EXPECT_TRUE(FrameLines().contains(QStringLiteral("<< 68|14|14")));
    EXPECT_FALSE(comm.IsConnected());
    EXPECT_FALSE(comm.IsBusy());
    // The next exchange on the lost line fails at once, without a hang.
    QByteArray again = kReqUd2;
    EXPECT_THROW(comm.Transmit(again, LongFrameComplete), EComException);
}

TEST_F(PtyLine, ThrowingCallbacksAreSwallowed)
{
    // One callback throws a standard exception and the other a plain int, so a handler for
    // std::exception alone would not be enough.
    comm.OnStatus = [](const QString &, TLogColour) { throw std::runtime_error("window gone"); };
    comm.OnBusyChange = [](TCommunicator *) { throw 42; };
    peer.SetScript(Answer({{0, Hex("E5")}}));
    QByteArray bytes = kReqUd2;
    comm.TransmitUntilAnyOf(bytes, MakeByteSet({0xE5}));
    EXPECT_EQ(bytes, Hex("E5"));
}

TEST_F(PtyLine, DisconnectAndConnectLogTheirSteps)
{
    std::vector<bool> busy;
    // The callback asks the communicator itself, so this also shows that the state has changed by
    // the time the callback runs.
    comm.OnBusyChange = [&](TCommunicator *c) { busy.push_back(c->IsBusy()); };
    comm.Disconnect();
    EXPECT_FALSE(comm.IsConnected());
    comm.Connect();
    EXPECT_TRUE(comm.IsConnected());
    const QString desc = peer.Address() + QStringLiteral(", 2400 bps");
    EXPECT_EQ(log, QStringList({QStringLiteral("Disconnecting..."), QStringLiteral("Disconnected from ") + desc,
                                QStringLiteral("Connecting..."), QStringLiteral("Connected to ") + desc}));
    EXPECT_EQ(status.last(), QStringLiteral("Connected to ") + desc);
    // Each of the two steps goes busy and idle again once.
    EXPECT_EQ(busy, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(comm.SourceName, QStringLiteral("COM port"));
}

// Without settings the text falls back to COM1 and 2400 bps, and an unset source name is shown as
// "unknown".
TEST(CommunicatorTexts, RaiseErrorWithoutSourceSaysUnknown)
{
    TSerialCommunicator comm;
    QStringList log;
    comm.OnLog = [&](const QString &t, TLogColour) { log.append(t); };
    try {
        comm.RaiseError(QStringLiteral("Boom"), TErrorSetUp::With);
    } catch (const EComException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Boom\r\nSource: unknown, Current setup: COM1, 2400 bps"));
        EXPECT_FALSE(e.IsTimeout);
    }
    EXPECT_EQ(log, QStringList({QStringLiteral("Boom (Source: unknown, Current setup: COM1, 2400 bps)")}));
}

TEST(CommunicatorTexts, LogLineFormats)
{
    // In the text form below, control characters become # and two hex digits, while the space
    // stays as it is.
    EXPECT_EQ(TCommunicator::FormatHexLine(TLogDirection::Sent, Hex("105BFE5916")), QStringLiteral(">> 10|5B|FE|59|16"));
    EXPECT_EQ(TCommunicator::FormatTextLine(TLogDirection::Received, QByteArray("A\x01 z\r\n")),
              QStringLiteral("<< A#01 z#0D#0A"));
    EXPECT_EQ(LogColourRgb(TLogColour::Success), 0x008000u);
}

TEST(CommunicatorTexts, SettingsAreNameValueLinesWithoutCase)
{
    TSerialCommunicator comm;
    comm.SetSetting(QStringLiteral("BaudRate"), QStringLiteral("300"));
    comm.SetSetting(QStringLiteral("baudrate"), QStringLiteral("9600"));
    // The second call replaces the value although the case differs, and the name keeps its latest
    // spelling. Two lines here would mean that both spellings were stored.
    EXPECT_EQ(comm.Settings(), QStringList({QStringLiteral("baudrate=9600")}));
    EXPECT_EQ(comm.GetSetting(QStringLiteral("BAUDRATE")), QStringLiteral("9600"));
}

}  // namespace
