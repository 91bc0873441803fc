// The protocol operations over a pseudo-terminal with a scripted meter.

#include "line_peer.h"
#include "mbus/un_mbusp.h"
#include "transport/un_cmm_factory.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A RSP_UD of meter 12345678 with the given records (hex) after its 12-byte header.
QByteArray rspUd(uint8_t address, const char *records, uint8_t ci = 0x72)
{
    // The number is sent with its lowest byte first, so 78 56 34 12 reads as 12345678. The header
    // is the same on each call, so with equal address, CI and records two telegrams are identical
    // byte for byte, which the tests on repeated telegrams rely on.
    return BuildLongFrame(0x08, address, ci, hex("78 56 34 12 24 40 01 07 2A 00 00 00") + hex(records));
}

bool isShort(const QByteArray &f, uint8_t c, uint8_t a)
{
    // Compares the start byte, C and A and leaves the checksum and the stop byte out. The size is
    // tested first, so an empty or shorter request is never indexed.
    return f.size() == 5 && uint8_t(f[0]) == 0x10 && uint8_t(f[1]) == c && uint8_t(f[2]) == a;
}

// Connects the protocol to a scripted peer. Each test sets the script that answers the requests,
// runs an operation and then compares the requests the peer received, the results and the log. A
// peer without a script stays silent.
class Protocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        com = CreateCommunicator(peer.Address());
        com->SetSetting(QStringLiteral("BaudRate"), QStringLiteral("2400"));
        com->SetSetting(QStringLiteral("Parity"), QStringLiteral("E"));
        com->TimeoutOffset = 150;  // short budgets keep silent exchanges quick
        com->TimeoutScale = 1.0;
        com->LogFrames = false;
        // Collects the log texts without their colour, so tests can search them or compare the
        // whole list.
        com->OnLog = [this](const QString &text, TLogColour) { log << text; };
        com->Connect();
        protocol.Communicator = com.get();
        // Drops whatever connecting wrote, so that a test comparing the entire log sees only its
        // own entries.
        log.clear();
    }

    // The requests the meter saw, split into frames.
    QVector<QByteArray> requests() const
    {
        QVector<QByteArray> frames;
        QByteArray all = peer.Received();
        while (!all.isEmpty()) {
            // Any byte that starts neither kind of frame becomes a frame of its own, so the loop
            // always moves on and stray bytes show up in the result. A short frame has 5 bytes. A
            // long one has its length byte plus 6: with C, A, CI and 3 data bytes the length is 6
            // and the frame 12 bytes.
            qsizetype n = 1;
            if (uint8_t(all[0]) == 0x10)
                n = 5;
            else if (uint8_t(all[0]) == 0x68 && all.size() > 1)
                n = uint8_t(all[1]) + 6;
            frames << all.left(n);
            all.remove(0, n);
        }
        return frames;
    }

    // Members are destroyed in reverse order, so the protocol goes before the communicator it
    // points to, and the communicator before the peer at the other end of the line.
    TLinePeer peer;
    std::unique_ptr<TSerialCommunicator> com;
    TProtocolQuillon protocol;
    QStringList log;
};

TEST_F(Protocol, ReadoutRetriesUntilTheMeterAnswers)
{
    std::atomic<int> asked{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        // The count goes up only for a REQ_UD2 to address 5, because the second condition is not
        // evaluated otherwise. Requests one and two get nothing, the third gets a record with the
        // value 3039h, or 12345.
        if (isShort(req, 0x5B, 5) && ++asked >= 3)
            return {{0, rspUd(5, "04 13 39 30 00 00")}};
        return {};
    });
    TReadState state;
    state.Address = 5;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Logged, TFcb::Clear);

    // An answer late for one of the two unanswered requests would be the
    // answer to the same request: the third request's answer is taken as it is.
    EXPECT_EQ(asked.load(), 3);
    EXPECT_EQ(records.size(), 1);
    // The three attempts belong to the readout itself; the setting must read 1 again afterwards,
    // or later commands would be repeated too.
    EXPECT_EQ(protocol.RetryCount, 1);
    const QStringList labels = log.filter(QStringLiteral("REQ_UD2"));
    EXPECT_EQ(labels, (QStringList{"REQ_UD2", "REQ_UD2 (2)", "REQ_UD2 (3)"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Reading meter with address 5...")));
    EXPECT_EQ(state.Header.Id, 0x12345678u);
}

// A closing 1F in the records says that more follow in another telegram. The readout then flips
// the FCB in its next request, which is how the meter knows to send the next telegram and not the
// same one again.
TEST_F(Protocol, MultiTelegramReadoutTogglesFcbAndLogsOnlyNewRecords)
{
    std::atomic<int> telegram{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() != 5)
            return {};
        // The three telegrams carry one, two and one records with the values 1 to 4, so a lost,
        // doubled or misplaced telegram shows up in the record values.
        switch (telegram++) {
        case 0: return {{0, rspUd(7, "04 13 01 00 00 00 1F")}};
        case 1: return {{0, rspUd(7, "04 13 02 00 00 00 04 13 03 00 00 00 1F")}};
        default: return {{0, rspUd(7, "04 13 04 00 00 00")}};
        }
    });
    TReadState state;
    state.Address = 254;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Logged, TFcb::Clear);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    // The FCB is the bit 20h of the C field, so the requests alternate between 5Bh and 7Bh.
    EXPECT_TRUE(isShort(sent[0], 0x5B, 254));
    EXPECT_TRUE(isShort(sent[1], 0x7B, 254));
    EXPECT_TRUE(isShort(sent[2], 0x5B, 254));
    ASSERT_EQ(records.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(records[i].RawValue, i + 1);
    EXPECT_EQ(state.Address, 7);  // the A field of the telegrams
    // The heading appears once and the numbering runs from 001 to 004 across the telegrams, while
    // each of the three exchanges logs its own success.
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Counters"))).size(), 1);
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^00[1-4]:"))).size(), 4);
    EXPECT_EQ(log.filter(QStringLiteral("Command executed successfully.")).size(), 3);
}

// Each answer announces another telegram, so only the limit of 1 can end this readout. The other
// tests pass -1, which sets no limit.
TEST_F(Protocol, MaxTelegramsStopsEvenWhenMoreFollow)
{
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() == 5)
            return {{0, rspUd(3, "04 13 01 00 00 00 1F")}};
        return {};
    });
    TReadState state;
    state.Address = 3;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, 1, TReadLog::Silent, TFcb::Clear);
    EXPECT_EQ(requests().size(), 1);
    EXPECT_EQ(records.size(), 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("REQ_UD2")});  // a silent readout logs only its exchange label
}

// A reply that must not be taken: damaged on the way, cut short, or from
// another meter than the one asked (address 1).
struct TBadReply {
    const char *name;
    // A function and not a ready frame, so the bytes are built when the script needs them and not
    // while the parameters are set up.
    QByteArray (*make)();
    const char *message;  // the failure when every attempt gets it
    // Requests sent when the third one is answered well, and when none is.
    int requestsToSucceed;
    int requestsToFail;
};

QByteArray goodReply() { return rspUd(1, "04 13 01 00 00 00"); }
QByteArray withChecksumError()
{
    QByteArray f = goodReply();
    // The checksum is the byte before the last. Flipping one bit there leaves the start, lengths
    // and stop byte intact, so only the checksum test can refuse the frame.
    f[f.size() - 2] = char(f[f.size() - 2] ^ 0x01);
    return f;
}
QByteArray withBadStopByte()
{
    QByteArray f = goodReply();
    // A long frame ends in 16h; any other value in that place makes it invalid.
    f[f.size() - 1] = char(0x17);
    return f;
}
QByteArray withUnequalLengthBytes()
{
    QByteArray f = goodReply();
    // The length is sent twice and both bytes must match. Only the second is raised, here from 15h
    // to 16h.
    f[2] = char(f[2] + 1);
    return f;
}
// Ten of the 27 bytes arrive, so the receiver waits for the rest until its time is up. That is why
// the expected message for this case starts with the timeout.
QByteArray cutShort() { return goodReply().left(10); }
// A frame without any damage, which only the comparison of its A field with the address asked can
// refuse.
QByteArray fromAnotherMeter() { return rspUd(9, "04 13 01 00 00 00"); }

// GoogleTest finds this function by the type of its argument and prints the name of the case in
// place of its raw bytes.
void PrintTo(const TBadReply &c, std::ostream *os) { *os << c.name; }

class BadReplies : public Protocol, public ::testing::WithParamInterface<TBadReply> {};

TEST_P(BadReplies, AreRetriedWithTheSameRequestAndFcb)
{
    std::atomic<int> asked{0};
    const TBadReply c = GetParam();
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() != 5)
            return {};
        // The first two requests get the bad reply and the third the good one, so the readout
        // succeeds on its last attempt.
        return {{0, ++asked < 3 ? c.make() : goodReply()}};
    });
    TReadState state;
    state.Address = 1;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Logged, TFcb::Clear);

    EXPECT_EQ(records.size(), 1);
    EXPECT_EQ(state.Address, 1);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), c.requestsToSucceed);
    // Nothing was accepted before the third answer, so the FCB must not flip between the attempts.
    for (const QByteArray &f : sent)
        EXPECT_TRUE(isShort(f, 0x5B, 1)) << f.toHex(' ').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("REQ_UD2")), (QStringList{"REQ_UD2", "REQ_UD2 (2)", "REQ_UD2 (3)"}));
    // Each refused reply is logged with its reason, so the message stands there twice, once for
    // each of the first two attempts.
    EXPECT_EQ(log.filter(QString::fromLatin1(c.message)).size(), 2) << log.join('\n').toStdString();
}

TEST_P(BadReplies, FailTheReadoutWhenEveryAttemptGetsOne)
{
    const TBadReply c = GetParam();
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() != 5)
            return {};
        return {{0, c.make()}};
    });
    TReadState state;
    state.Address = 1;
    TCounterList records;
    try {
        protocol.ReadMeterPrimary(state, records, -1, TReadLog::Silent, TFcb::Clear);
        // Reached only when no exception came; it fails the test for a readout that took the bad
        // reply.
        FAIL() << "a bad reply was accepted";
    } catch (const EQuillonException &e) {
        EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.message))) << e.Message().toStdString();
    }
    // A failed readout must leave nothing behind: no records, the retry setting back at 1 and the
    // address as it was given. In the case of the other meter that means 1 and not the 9 of the
    // refused frame.
    EXPECT_TRUE(records.isEmpty());
    EXPECT_EQ(requests().size(), c.requestsToFail);
    EXPECT_EQ(protocol.RetryCount, 1);
    EXPECT_EQ(state.Address, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadReplies,
    ::testing::Values(
        TBadReply{"checksum", withChecksumError, "Response is invalid or incomplete. Mbus frame error : Checksum error.", 3, 3},
        TBadReply{"stop_byte", withBadStopByte, "Response is invalid or incomplete. Mbus frame error : Invalid long frame.", 3, 3},
        TBadReply{"length_bytes", withUnequalLengthBytes,
                  "Response is invalid or incomplete. Mbus frame error : Invalid long frame.", 3, 3},
        TBadReply{"cut_short", cutShort, "Timeout expired. Response is invalid or incomplete.", 3, 3},
        TBadReply{"other_address", fromAnotherMeter,
                  "Response is invalid or incomplete. The reply comes from address 9, not from address 1.", 3, 3}),
    [](const auto &info) { return std::string(info.param.name); });

// The second telegram is cut short once. Asking again with a flipped FCB would tell the meter that
// it had arrived, and its record would be lost, so the repeat must go out as 7Bh again.
TEST_F(Protocol, RetryOfALaterTelegramKeepsItsFcb)
{
    std::atomic<int> asked{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() != 5)
            return {};
        switch (asked++) {
        case 0: return {{0, rspUd(2, "04 13 01 00 00 00 1F")}};
        case 1: return {{0, rspUd(2, "04 13 02 00 00 00").left(12)}};  // cut short
        default: return {{0, rspUd(2, "04 13 02 00 00 00")}};
        }
    });
    TReadState state;
    state.Address = 2;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Silent, TFcb::Clear);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(isShort(sent[0], 0x5B, 2));
    EXPECT_TRUE(isShort(sent[1], 0x7B, 2));
    EXPECT_TRUE(isShort(sent[2], 0x7B, 2)) << "the repeat asks for the same telegram";
    ASSERT_EQ(records.size(), 2);
    EXPECT_DOUBLE_EQ(records[1].RawValue, 2);
}

TEST_F(Protocol, TelegramRepeatedForAToggledFcbIsALateAnswerAndAskedForAgain)
{
    // The first telegram comes twice: once in time, once again (a late copy)
    // as the first answer to the request for the second telegram.
    std::atomic<int> asked{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() != 5)
            return {};
        // Requests one and two get the same bytes. The second request has the other FCB, so an
        // identical telegram can't be its answer; taking it would list the value 1 twice.
        return {{0, asked++ < 2 ? rspUd(2, "04 13 01 00 00 00 1F") : rspUd(2, "04 13 02 00 00 00")}};
    });
    TReadState state;
    state.Address = 2;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Logged, TFcb::Clear);
    ASSERT_EQ(records.size(), 2);
    EXPECT_DOUBLE_EQ(records[0].RawValue, 1);
    EXPECT_DOUBLE_EQ(records[1].RawValue, 2);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    // The refused copy must not flip the FCB: the third request equals the second.
    EXPECT_TRUE(isShort(sent[1], 0x7B, 2) && sent[2] == sent[1]);
    EXPECT_EQ(log.filter(QStringLiteral("Response is invalid or incomplete. The meter repeated a telegram it sent before.")).size(), 1);
}

TEST_F(Protocol, AfterAReadoutLeftAnAnswerUnderwayTwoAnswersMustAgree)
{
    // The first readout gets no answer at all; an answer to it may come late
    // and must not pass for a telegram of the next readout. There a telegram
    // is taken only when two answers to the same request agree; differing
    // answers (a late one and the meter's own) cost an attempt.
    std::atomic<int> asked{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() != 5)
            return {};
        // Calls 0 to 2 are the failed first readout. In the second one the answer with 7 is
        // followed by one with 8; they differ, so that attempt is lost. The next attempt gets 8
        // again, which agrees with the answer before it, and 8 is taken.
        switch (asked++) {
        case 0:
        case 1:
        case 2: return {};
        case 3: return {{0, rspUd(3, "04 13 07 00 00 00")}};  // late, for the readout before
        default: return {{0, rspUd(3, "04 13 08 00 00 00")}};
        }
    });
    TReadState state;
    state.Address = 3;
    TCounterList records;
    EXPECT_THROW(protocol.ReadMeterPrimary(state, records, -1, TReadLog::Logged, TFcb::Clear), EComException);
    // The failed readout leaves this state behind in the protocol object, and the next readout
    // decides by it whether one answer is enough.
    EXPECT_TRUE(protocol.AnswerMayBeUnderway());
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Logged, TFcb::Clear);
    ASSERT_EQ(records.size(), 1);
    EXPECT_DOUBLE_EQ(records[0].RawValue, 8);
    EXPECT_EQ(requests().size(), 3 + 3) << "the first attempt asks twice, the second finds its first answer confirmed";
    EXPECT_EQ(log.filter(QStringLiteral("Response is invalid or incomplete. No second answer confirms the telegram.")).size(), 1);
}

TEST_F(Protocol, AnAnswerUnderwayFromAnotherPrimaryAddressCannotPassItsAddressCheck)
{
    // Meter 4 never answers; its late answer would carry address 4, which a
    // readout of meter 3 refuses anyway, so meter 3 is read at once. A read
    // at 254 takes any meter's answer and must wait for a second one.
    std::atomic<int> asked{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        // Index 2 is the A field of a short frame. Whatever goes to address 4 is left unanswered
        // and not counted.
        if (req.size() != 5 || uint8_t(req[2]) == 4)
            return {};
        ++asked;
        return {{0, rspUd(3, "04 13 08 00 00 00")}};
    });
    TReadState state;
    state.Address = 4;
    TCounterList records;
    EXPECT_THROW(protocol.ReadMeterPrimary(state, records, -1, TReadLog::Silent, TFcb::Clear), EComException);
    struct Case { uint8_t address; int requests; };
    // The order matters: the read at 254 still needs two answers although meter 3 was read
    // successfully just before, so that success did not settle the doubt left by meter 4.
    for (const Case c : {Case{3, 1}, Case{254, 2}}) {
        asked = 0;
        // The readout writes the address of the answering meter into the state, so each case
        // starts with a new one.
        state = TReadState();
        state.Address = c.address;
        records.clear();
        protocol.ReadMeterPrimary(state, records, -1, TReadLog::Silent, TFcb::Clear);
        EXPECT_EQ(records.size(), 1);
        EXPECT_EQ(asked.load(), c.requests) << "read at " << int(c.address);
    }
}

TEST_F(Protocol, AnUnansweredAcknowledgeLeavesNothingThatPassesForATelegram)
{
    // A late E5h is no long frame: after a SND_NKE that went unanswered the
    // readout takes the first good answer.
    std::atomic<int> asked{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        // SND_NKE is a short frame as well, so it has to be sorted out before the readout requests
        // are counted.
        if (isShort(req, 0x40, 3))
            return {};
        if (req.size() != 5)
            return {};
        ++asked;
        return {{0, rspUd(3, "04 13 08 00 00 00")}};
    });
    // Two attempts at SND_NKE, both unanswered. The setting goes back to 1 before the readout,
    // whose number of attempts is its own matter.
    protocol.RetryCount = 2;
    EXPECT_THROW(protocol.SndNke(3), EComException);
    protocol.RetryCount = 1;
    EXPECT_FALSE(protocol.AnswerMayBeUnderway());
    TReadState state;
    state.Address = 3;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Logged, TFcb::Clear);
    ASSERT_EQ(records.size(), 1);
    // A single request shows that no second, confirming answer was asked for.
    EXPECT_EQ(asked.load(), 1);
}

// At 254 any address is accepted for the first telegram, but that one settles the meter: from then
// on only answers from address 7 count, or records of two meters would be mixed in one list.
TEST_F(Protocol, EveryTelegramOfAReadoutAtAnyAddressComesFromTheFirstOnesMeter)
{
    // Read at 254: the second telegram's first answer comes from another
    // meter (a late answer); it is refused and asked for again.
    std::atomic<int> asked{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() != 5)
            return {};
        switch (asked++) {
        case 0: return {{0, rspUd(7, "04 13 01 00 00 00 1F")}};
        // This answer has no closing 1F, so if it were taken the readout would end here with the
        // value 9 as its second record.
        case 1: return {{0, rspUd(9, "04 13 09 00 00 00")}};
        default: return {{0, rspUd(7, "04 13 02 00 00 00")}};
        }
    });
    TReadState state;
    state.Address = 254;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Silent, TFcb::Clear);
    ASSERT_EQ(records.size(), 2);
    EXPECT_DOUBLE_EQ(records[1].RawValue, 2);
    EXPECT_EQ(state.Address, 7);
    EXPECT_EQ(log.filter(QStringLiteral("The reply comes from address 9, not from address 7.")).size(), 1);
}

TEST_F(Protocol, AnyAddressAnswersTheRequestsToTheSelectedMeterAndToAll)
{
    // At 253 and 254 the address in the answer can't equal the one asked, so there is nothing to
    // compare. The meter's own address, 77, must be handed back in the state.
    for (uint8_t asked : {uint8_t(253), uint8_t(254)}) {
        peer.SetScript([](const QByteArray &req) -> std::vector<TPeerWrite> {
            if (req.size() != 5)
                return {};
            return {{0, rspUd(77, "04 13 01 00 00 00")}};
        });
        TReadState state;
        state.Address = asked;
        TCounterList records;
        protocol.ReadMeterPrimary(state, records, -1, TReadLog::Silent, TFcb::Clear);
        EXPECT_EQ(state.Address, 77) << int(asked);
    }
}

// No script is set, so each request runs into the timeout. The exception must be marked as a
// timeout, and the settings changed for the readout must be back in place although it ended in an
// exception.
TEST_F(Protocol, SilentMeterFailsAfterThreeAttemptsWithTheTimeoutText)
{
    TReadState state;
    state.Address = 4;
    TCounterList records;
    try {
        protocol.ReadMeterPrimary(state, records, -1, TReadLog::Silent, TFcb::Clear);
        FAIL() << "a silent meter was read";
    } catch (const EComException &e) {
        EXPECT_TRUE(e.IsTimeout);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Timeout expired. Device is not responding.")));
    }
    EXPECT_EQ(requests().size(), 3);
    EXPECT_EQ(protocol.RetryCount, 1);
    EXPECT_FALSE(com->CharTimeouts);
}

TEST_F(Protocol, SecondaryReadoutSelectsReadsAndDeselects)
{
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        // The CI at index 6 is 52h in a selection. The start byte is tested first, so the short
        // requests are not read beyond their five bytes.
        if (uint8_t(req[0]) == 0x68 && uint8_t(req[6]) == 0x52)
            return {{0, hex("E5")}};
        if (isShort(req, 0x5B, 253))
            return {{0, rspUd(12, "04 13 01 00 00 00")}};
        if (isShort(req, 0x40, 253))
            return {{0, hex("E5")}};
        return {};
    });
    TTelegramHeader address;
    // Only the number is set. The other fields stay at their defaults, which stand for wildcards,
    // as the FFFF-FF-FF in the expected log line shows.
    address.Id = 0x12345678;
    TReadState state;
    TCounterList records;
    protocol.ReadMeterSecondary(address, state, records, -1, TReadLog::Logged, TFcb::Clear);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], BuildSndUD(253, 0x52, SecondaryAddressBytes(address)));
    EXPECT_TRUE(isShort(sent[1], 0x5B, 253));
    EXPECT_TRUE(isShort(sent[2], 0x40, 253));
    // Selecting and reading both go through 253, so the primary address 12 can come only from the
    // telegram.
    EXPECT_EQ(state.Address, 12);
    EXPECT_TRUE(log.contains(QStringLiteral("Reading meter with address 12345678-FFFF-FF-FF...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Secondary address selection...")));
}

TEST_F(Protocol, SecondaryReadoutThatTimesOutStillDeselects)
{
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (uint8_t(req[0]) == 0x68 && uint8_t(req[6]) == 0x52)
            return {{0, hex("E5")}};
        if (isShort(req, 0x40, 253))
            return {{0, hex("E5")}};
        return {};  // the selected meter never answers its REQ_UD2
    });
    TTelegramHeader address;
    address.Id = 0x12345678;
    TReadState state;
    TCounterList records;
    EXPECT_THROW(protocol.ReadMeterSecondary(address, state, records, -1, TReadLog::Silent, TFcb::Clear), EComException);
    const auto sent = requests();
    // One selection, three attempts at REQ_UD2 and the deselection make five frames. The
    // deselection must go out although the timeout is passed on to the caller; a meter left
    // selected would go on answering at 253.
    ASSERT_EQ(sent.size(), 5);
    EXPECT_TRUE(isShort(sent[3], 0x5B, 253));
    EXPECT_TRUE(isShort(sent[4], 0x40, 253)) << "the meter is deselected";
}

TEST_F(Protocol, DeselectNeverFails)
{
    // The peer is silent, so the request times out, and that must not reach the caller: an
    // exception here could hide the error that made the deselection necessary.
    EXPECT_NO_THROW(protocol.Deselect());
    EXPECT_TRUE(isShort(requests().value(0), 0x40, 253));
    // With no communicator assigned there is no line to send on, and the call must still return
    // normally.
    TMbusProtocol unassigned;
    EXPECT_NO_THROW(unassigned.Deselect());
}

// One E5h is a single meter. Two of them, or any other byte such as 13h, mean that several answers
// ran into each other. Both kinds of probe must judge the same bytes alike.
TEST_F(Protocol, ProbesClassifyTheAnswers)
{
    struct Case { const char *answer; int expected; };
    const Case cases[] = {{"", ProbeSilent}, {"E5", ProbeOne}, {"E5 E5", ProbeCollision}, {"13", ProbeCollision}};
    for (const auto &c : cases) {
        const QByteArray answer = hex(c.answer);
        // The answer is captured by value, because the script stays set in the peer after the
        // local variable of this pass is gone.
        peer.SetScript([answer](const QByteArray &) -> std::vector<TPeerWrite> {
            if (answer.isEmpty())
                return {};
            return {{0, answer}};
        });
        EXPECT_EQ(protocol.ProbePrimary(1), c.expected) << c.answer;
        TTelegramHeader wildcard;
        EXPECT_EQ(protocol.ProbeSecondary(wildcard), c.expected) << c.answer;
    }
}

// No meter answers a write to 255, so the missing answer must not count as a failure. The
// exception on a timeout is switched off for that one command only, which the SND_NKE at the end
// proves by failing again.
TEST_F(Protocol, BroadcastWriteEndsSilently)
{
    EXPECT_NO_THROW(protocol.WritePrimaryAddress(255, 7));
    EXPECT_TRUE(com->RaiseOnTimeout);
    // The record is an 8-bit value (01), the VIF for the address (7A) and the new address 7.
    EXPECT_EQ(requests().value(0), BuildSndUD(255, 0x51, hex("01 7A 07")));
    EXPECT_THROW(protocol.SndNke(3), EComException);
}

TEST_F(Protocol, StandardWritesCarryTheirData)
{
    peer.SetScript([](const QByteArray &) -> std::vector<TPeerWrite> { return {{0, hex("E5")}}; });
    // The location is passed as a decimal number and goes out as eight BCD digits, lowest byte
    // first: 12345678 becomes 78 56 34 12. The meter number further down already holds its digits
    // as nibbles, so its bytes are only put in reverse order.
    protocol.WriteCustomerLocation(2, 12345678);
    protocol.WriteDate(2, QDate(2024, 12, 31));
    protocol.WriteMeterId(2, 0x87654321);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], BuildSndUD(2, 0x51, hex("0C FD 10 78 56 34 12")));
    // The date takes two bytes. The first holds the day, 31 or 1Fh, and the low three bits of the
    // year 24, which are zero. The second holds the month 12 as Ch and the upper bits of the year,
    // 3, which gives 3Ch.
    EXPECT_EQ(sent[1], BuildSndUD(2, 0x51, hex("02 EC 00 1F 3C")));
    EXPECT_EQ(sent[2], BuildSndUD(2, 0x51, hex("0C 79 21 43 65 87")));
}

// Where the password bytes of a frame to send are, for the frame log.
struct TPasswordCase {
    const char *name;
    const char *data;  // the records after CI 51h
    // Counted from the start of the whole frame, where the records begin at index 7. With 0C FD 16
    // before it, the password is at 7 + 3 = 10.
    int position;      // of the password in the frame; -1 none
    int length;
};

void PrintTo(const TPasswordCase &c, std::ostream *os) { *os << c.name; }

class PasswordSpans : public ::testing::TestWithParam<TPasswordCase> {};

TEST_P(PasswordSpans, CoverOnlyThePasswordData)
{
    const TPasswordCase &c = GetParam();
    const TSecretSpan span = PasswordRecordSpan(BuildSndUD(5, 0x51, hex(c.data)));
    // Without a password only the length is checked; a length of 0 means that nothing has to be
    // covered, whatever the position says.
    if (c.position < 0) {
        EXPECT_EQ(span.Length, 0);
        return;
    }
    EXPECT_EQ(span.Position, c.position);
    EXPECT_EQ(span.Length, c.length);
}

// The cases make the search step over whole records: 3 + 5 bytes of other records and 3 of its own
// header put the password at 7 + 11 = 18. With a variable length the length byte comes first and
// isn't part of the span, so it starts at 11. After 0F the rest belongs to the manufacturer, and
// bytes that look like a password record there don't count.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordSpans,
    ::testing::Values(TPasswordCase{"alone", "0C FD 16 78 56 34 12", 10, 4},
                      TPasswordCase{"after_other_records", "01 7A 05 02 FD 17 00 00 0C FD 16 78 56 34 12", 18, 4},
                      TPasswordCase{"with_dife_and_vife_chain", "8C 10 FD 96 00 11 22 33 44", 12, 4},
                      TPasswordCase{"variable_length", "0D FD 16 03 41 42 43", 11, 3},
                      TPasswordCase{"after_idle_fillers", "2F 2F 04 FD 16 01 02 03 04", 12, 4},
                      TPasswordCase{"no_password", "01 7A 05 0C 79 21 43 65 87", -1, 0},
                      TPasswordCase{"error_flags_are_no_password", "02 FD 17 00 00", -1, 0},
                      TPasswordCase{"cut_short", "0C FD 16 78 56", -1, 0},
                      TPasswordCase{"manufacturer_data_first", "0F 0C FD 16 78 56 34 12", -1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
