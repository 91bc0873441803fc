// The TCP line to an Ethernet gateway, against a local TCP peer.

#include "line_peer.h"

#include "transport/un_cmm_factory.h"
#include "transport/un_cmm_tcp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Gives each test a communicator already connected to a fresh local peer. OnLog is set before
// Connect, so the connect message lands in log, where ExchangesLikeASerialLine looks for it.
class TcpLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        comm = CreateCommunicator(peer.Address());
        comm->OnLog = [this](const QString &t, TLogColour) { log.append(t); };
        comm->Connect();
        comm->SourceName = QStringLiteral("M-Bus slave");
    }
    // Declared before comm and so destroyed after it: the communicator is torn down while its peer
    // still exists.
    TLinePeer peer{TLinePeer::TKind::TcpServer};
    std::unique_ptr<TSerialCommunicator> comm;
    QStringList log;
};

TEST_F(TcpLine, ExchangesLikeASerialLine)
{
    EXPECT_EQ(comm->GetDescription(), peer.Address() + QStringLiteral(", 2400 bps"));
    EXPECT_TRUE(log.contains(QStringLiteral("Connected to ") + peer.Address() + QStringLiteral(", 2400 bps")));
    comm->RemoveEcho = true;
    // The peer first sends the request back, as an echoing line would, then E5 in a second write.
    // With RemoveEcho on, just the E5 may be left.
    peer.SetScript([](const QByteArray &req) { return std::vector<TPeerWrite>{{0, req}, {20, Hex("E5")}}; });
    QByteArray bytes = Hex("1040013E16");
    // bytes works both ways: it holds the request going in and the reply coming out.
    comm->TransmitUntilAnyOf(bytes, MakeByteSet({0xE5}));
    EXPECT_EQ(bytes, Hex("E5"));
    EXPECT_EQ(peer.Received(), Hex("1040013E16"));
    // Line changes only change the timing: the budget follows the configured rate.
    comm->SetParity(QLatin1Char('E'));
    comm->SetDTR(true);
    comm->SetBaudRate(300);
    comm->TimeoutScale = 3;
    comm->TimeoutOffset = 800;
    // Six characters of 11 bits at 300 bps take 220 ms; times the scale 3 that is 660, plus the
    // offset 800 gives 1460.
    EXPECT_EQ(comm->ReplyTime(5, 1), 1460);
}

TEST_F(TcpLine, PeerClosingMidReplyEndsTheExchange)
{
    peer.SetScript([](const QByteArray &) {
        return std::vector<TPeerWrite>{{0, Hex("681414")}, {100, {}, true}};
    });
    // A generous limit, so that the exchange ends because the peer closes and not because time
    // runs out; IsTimeout below tells the two apart.
    comm->TotalTimeout = 5000;
    QByteArray bytes = Hex("105BFE5916");
    try {
        comm->TransmitUntilLength(bytes, 26);
        FAIL();
    } catch (const EComException &e) {
        EXPECT_FALSE(e.IsTimeout);
        EXPECT_EQ(e.Message(), QStringLiteral("The gateway closed the connection.\r\nSource: M-Bus slave, Current setup: ") +
                                   peer.Address() + QStringLiteral(", 2400 bps"));
    }
    // The three bytes that arrived before the close are handed back although the call threw.
    EXPECT_EQ(bytes, Hex("681414"));
    EXPECT_TRUE(log.contains(QStringLiteral("<< 68|14|14")));
    EXPECT_FALSE(comm->IsConnected());
    // The next open connects afresh.
    comm->Connect();
    EXPECT_TRUE(comm->IsConnected());
}

TEST(TcpOpen, RefusedConnectionNamesTheGateway)
{
    // A port that was free a moment ago: nobody listens there.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // sin_port is still 0, so the kernel picks a free port; getsockname then reads it back into a.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(a.sin_port));

    TTcpCommunicator comm(address);
    try {
        comm.Connect();
        FAIL();
    } catch (const EComException &e) {
        // arg() replaces both %1 markers, so the address must appear in the reason and in the
        // setup text.
        EXPECT_EQ(e.Message(), QStringLiteral("Can't connect to %1 Connection refused\r\nSource: TCP gateway, Current setup: %1, 2400 bps").arg(address));
    }
    EXPECT_FALSE(comm.IsConnected());
}

TEST(TcpOpen, InvalidAddressIsRefusedBeforeConnecting)
{
    TTcpCommunicator comm(QStringLiteral("tcp://nowhere"));
    try {
        comm.Connect();
        FAIL();
    } catch (const EComException &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Invalid gateway address (tcp://nowhere).\r\nSource: TCP gateway")))
            << e.what();
    }
}

}  // namespace

namespace {

TEST(TcpOpen, ConnectTimeIsBounded)
{
    // A gateway that never accepts: once its queue is full, new connections
    // get no answer at all.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // The smallest backlog, so that a few unaccepted connections are enough to fill the queue.
    ASSERT_EQ(::listen(s, 0), 0);
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, since a connect that finds the queue full would otherwise hang the test
        // here. The sockets stay open until the end to keep the queue full.
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
        fillers.push_back(c);
    }
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(a.sin_port));
    TTcpCommunicator comm(address);
    // Shortens the wait that the last connect is expected to run into.
    comm.SetSetting(QStringLiteral("ConnectTimeout"), QStringLiteral("300"));
    try {
        comm.Connect();
        FAIL() << "connected";
    } catch (const EComException &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Can't connect to %1 Connection timed out").arg(address)))
            << e.what();
    }
    for (int c : fillers)
        ::close(c);
    ::close(s);
}

}  // namespace
