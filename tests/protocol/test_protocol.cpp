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
    return BuildLongFrame(0x08, address, ci, hex("78 56 34 12 24 40 01 07 2A 00 00 00") + hex(records));
}

bool isShort(const QByteArray &f, uint8_t c, uint8_t a)
{
    return f.size() == 5 && uint8_t(f[0]) == 0x10 && uint8_t(f[1]) == c && uint8_t(f[2]) == a;
}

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
        com->OnLog = [this](const QString &text, TLogColour) { log << text; };
        com->Connect();
        protocol.Communicator = com.get();
        log.clear();
    }

    // The requests the meter saw, split into frames.
    QVector<QByteArray> requests() const
    {
        QVector<QByteArray> frames;
        QByteArray all = peer.Received();
        while (!all.isEmpty()) {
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

    TLinePeer peer;
    std::unique_ptr<TSerialCommunicator> com;
    TProtocolQuillon protocol;
    QStringList log;
};

TEST_F(Protocol, ReadoutRetriesUntilTheMeterAnswers)
{
    std::atomic<int> asked{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (isShort(req, 0x5B, 5) && ++asked == 3)
            return {{0, rspUd(5, "04 13 39 30 00 00")}};
        return {};
    });
    TReadState state;
    state.Address = 5;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Logged, TFcb::Clear);

    EXPECT_EQ(asked.load(), 3);
    EXPECT_EQ(records.size(), 1);
    EXPECT_EQ(protocol.RetryCount, 1);
    const QStringList labels = log.filter(QStringLiteral("REQ_UD2"));
    EXPECT_EQ(labels, (QStringList{"REQ_UD2", "REQ_UD2 (2)", "REQ_UD2 (3)"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Reading meter with address 5...")));
    EXPECT_EQ(state.Header.Id, 0x12345678u);
}

TEST_F(Protocol, MultiTelegramReadoutTogglesFcbAndLogsOnlyNewRecords)
{
    std::atomic<int> telegram{0};
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() != 5)
            return {};
        switch (telegram++) {
        case 0: return {{0, rspUd(7, "04 13 01 00 00 00 1F")}};
        case 1: return {{0, rspUd(7, "04 13 02 00 00 00 04 13 03 00 00 00 1F")}};
        default: return {{0, rspUd(9, "04 13 04 00 00 00")}};
        }
    });
    TReadState state;
    state.Address = 254;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Logged, TFcb::Clear);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(isShort(sent[0], 0x5B, 254));
    EXPECT_TRUE(isShort(sent[1], 0x7B, 254));
    EXPECT_TRUE(isShort(sent[2], 0x5B, 254));
    ASSERT_EQ(records.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(records[i].RawValue, i + 1);
    EXPECT_EQ(state.Address, 9);  // the A field of the last telegram
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Counters"))).size(), 1);
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^00[1-4]:"))).size(), 4);
    EXPECT_EQ(log.filter(QStringLiteral("Command executed successfully.")).size(), 3);
}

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

TEST_F(Protocol, ChecksumErrorIsNotRetried)
{
    peer.SetScript([&](const QByteArray &req) -> std::vector<TPeerWrite> {
        if (req.size() != 5)
            return {};
        QByteArray bad = rspUd(1, "04 13 01 00 00 00");
        bad[bad.size() - 2] = char(bad[bad.size() - 2] ^ 0x01);
        return {{0, bad}};
    });
    TReadState state;
    state.Address = 1;
    TCounterList records;
    try {
        protocol.ReadMeterPrimary(state, records, -1, TReadLog::Silent, TFcb::Clear);
        FAIL() << "a damaged telegram was accepted";
    } catch (const EMBusException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Response is invalid or incomplete. Mbus frame error : Checksum error."));
    }
    EXPECT_EQ(requests().size(), 1);
    EXPECT_EQ(protocol.RetryCount, 1);
    EXPECT_EQ(state.Address, 1);
}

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
        if (uint8_t(req[0]) == 0x68 && uint8_t(req[6]) == 0x52)
            return {{0, hex("E5")}};
        if (isShort(req, 0x5B, 253))
            return {{0, rspUd(12, "04 13 01 00 00 00")}};
        if (isShort(req, 0x40, 253))
            return {{0, hex("E5")}};
        return {};
    });
    TTelegramHeader address;
    address.Id = 0x12345678;
    TReadState state;
    TCounterList records;
    protocol.ReadMeterSecondary(address, state, records, -1, TReadLog::Logged, TFcb::Clear);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], BuildSndUD(253, 0x52, SecondaryAddressBytes(address)));
    EXPECT_TRUE(isShort(sent[1], 0x5B, 253));
    EXPECT_TRUE(isShort(sent[2], 0x40, 253));
    EXPECT_EQ(state.Address, 12);
    EXPECT_TRUE(log.contains(QStringLiteral("Reading meter with address 12345678-FFFF-FF-FF...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Secondary address selection...")));
}

TEST_F(Protocol, DeselectNeverFails)
{
    EXPECT_NO_THROW(protocol.Deselect());
    EXPECT_TRUE(isShort(requests().value(0), 0x40, 253));
    TMbusProtocol unassigned;
    EXPECT_NO_THROW(unassigned.Deselect());
}

TEST_F(Protocol, ProbesClassifyTheAnswers)
{
    struct Case { const char *answer; int expected; };
    const Case cases[] = {{"", ProbeSilent}, {"E5", ProbeOne}, {"E5 E5", ProbeCollision}, {"13", ProbeCollision}};
    for (const auto &c : cases) {
        const QByteArray answer = hex(c.answer);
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

TEST_F(Protocol, BroadcastWriteEndsSilently)
{
    EXPECT_NO_THROW(protocol.WritePrimaryAddress(255, 7));
    EXPECT_TRUE(com->RaiseOnTimeout);
    EXPECT_EQ(requests().value(0), BuildSndUD(255, 0x51, hex("01 7A 07")));
    EXPECT_THROW(protocol.SndNke(3), EComException);
}

TEST_F(Protocol, StandardWritesCarryTheirData)
{
    peer.SetScript([](const QByteArray &) -> std::vector<TPeerWrite> { return {{0, hex("E5")}}; });
    protocol.WriteCustomerLocation(2, 12345678);
    protocol.WriteDate(2, QDate(2024, 12, 31));
    protocol.WriteMeterId(2, 0x87654321);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], BuildSndUD(2, 0x51, hex("0C FD 10 78 56 34 12")));
    EXPECT_EQ(sent[1], BuildSndUD(2, 0x51, hex("02 EC 00 1F 3C")));
    EXPECT_EQ(sent[2], BuildSndUD(2, 0x51, hex("0C 79 21 43 65 87")));
}

}  // namespace
