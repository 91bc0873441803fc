// The simulator's link layer and bus physics against the core's frame layer,
// over a pseudo-terminal.

#include "sim_test_util.h"

#include "sim_bus.h"
#include "sim_fw2.h"

#include <QDir>
#include <QFileInfo>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A variable-structure telegram carrying one 4-byte energy record with the value v.
QString EnergyTelegram(int v, bool last = true)
{
    // The flag is turned round into "more". A telegram with "more":true ends with DIF 1Fh, so in a
    // row of telegrams just the final one is built with last set.
    return QStringLiteral(R"({"records":[{"dib":"04","vib":"06","value":%1}],"more":%2})").arg(v).arg(last ? "false" : "true");
}

// extra goes in front of "telegrams" and gets its comma here, so callers pass members without a
// trailing one. Several telegrams are passed as one text already joined by commas.
QString Meter(int address, const QString &id, int baud, const QString &extra = {},
              const QString &telegrams = EnergyTelegram(1))
{
    // The last arg call fills %4 and %5 in one pass, so a "%" with a digit inside extra is not
    // taken for a marker. Splitting it into two calls would lose that.
    return QStringLiteral(R"({"address":%1,"id":"%2","manufacturer":"QXA","version":1,"medium":4,"baud":%3,%4"telegrams":[%5]})")
        .arg(address).arg(id).arg(baud).arg(extra.isEmpty() ? QString() : extra + QLatin1Char(','), telegrams);
}

TSimScenario Scenario(const QStringList &meters, const QString &bus = QStringLiteral(R"("reply_delay_ms":2)"))
{
    const QString json = QStringLiteral(R"({"bus":{%1},"meters":[%2]})").arg(bus, meters.join(QLatin1Char(',')));
    return ParseScenario(json.toUtf8(), QStringLiteral("test.json"));
}

// A simulator on a pseudo-terminal with a client at 9600 baud.
struct TBus {
    // The order is fixed: the slave path is needed to open the client, so the pseudo-terminal must
    // be started first. That is why client is a pointer filled here. TPtyClient opens at 2400 baud
    // and is then set to 9600.
    explicit TBus(TSimScenario s) : sim(std::move(s))
    {
        sim.StartPty();
        client = std::make_unique<TPtyClient>(sim.SlavePath());
        client->SetBaud(B9600);
    }
    QByteArray Transact(const QByteArray &frame, int extra = 0) { return ::Transact(sim, *client, frame, extra); }
    // Declared before client, so it is destroyed after it and the client closes its end first.
    TSimulator sim;
    std::unique_ptr<TPtyClient> client;
};

}  // namespace

// ---------------------------------------------------------------------------
// Selection by secondary address

struct TSelectCase {
    const char *name;
    // An F digit is a wildcard for that digit alone; FFFFh and FFh are the wildcards of the other
    // fields.
    uint32_t id;
    // Three letters of five bits each with A = 1: QXA is 17 * 1024 + 24 * 32 + 1 = 4701h, and QXB
    // is 4702h.
    uint16_t man;
    uint8_t version;
    uint8_t medium;
    int answer;  // ClassifyProbeAnswer: 0 nobody, 1 one meter, 2 several
    uint32_t selectedId;  // the meter that then answers at 253 (answer 1 only)
};

class SimSelection : public ::testing::TestWithParam<TSelectCase> {};

TEST_P(SimSelection, WildcardsSelectTheMatchingMeters)
{
    const TSelectCase &c = GetParam();
    // Two IDs differ only in the second-last digit; the third differs in manufacturer and medium.
    TBus bus(Scenario({Meter(1, QStringLiteral("12345678"), 9600),
                       Meter(2, QStringLiteral("12345668"), 9600),
                       QStringLiteral(R"({"address":3,"id":"87654321","manufacturer":"QXB","version":7,"medium":7,"baud":9600,"telegrams":[)")
                           + EnergyTelegram(3) + QStringLiteral("]}")}));
    const QByteArray answer = bus.Transact(SelectFrame(c.id, c.man, c.version, c.medium));
    EXPECT_EQ(ClassifyProbeAnswer(answer), c.answer) << answer.toHex(' ').constData();
    // Reading at 253 makes sense only after a single meter has acknowledged. It proves which of
    // the three it was, which the acknowledge byte cannot tell.
    if (c.answer == 1) {
        const QByteArray rsp = bus.Transact(BuildReqUD2(mbus::AddrSelected, false));
        ASSERT_NO_THROW(CheckLongFrame(rsp));
        EXPECT_EQ(AnswerId(rsp), c.selectedId);
    }
}

// FFFFFFF8 fits 12345678 and 12345668, which both end in 8, so two meters answer; FFFFFF68 fits
// only the second. wrong_manufacturer pairs the ID of the first meter with the manufacturer of the
// third, so a match in one field is not enough. The names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimSelection,
    ::testing::Values(TSelectCase{"exact", 0x12345678, 0x4701, 1, 4, 1, 0x12345678},
                      TSelectCase{"all_wildcards", 0xFFFFFFFF, 0xFFFF, 0xFF, 0xFF, 2, 0},
                      TSelectCase{"last_digit_collides", 0xFFFFFFF8, 0xFFFF, 0xFF, 0xFF, 2, 0},
                      TSelectCase{"second_last_digit_separates", 0xFFFFFF68, 0xFFFF, 0xFF, 0xFF, 1, 0x12345668},
                      TSelectCase{"wildcard_digit_in_the_middle", 0x8765F321, 0xFFFF, 0xFF, 0xFF, 1, 0x87654321},
                      TSelectCase{"medium_picks_one", 0xFFFFFFFF, 0xFFFF, 0xFF, 0x07, 1, 0x87654321},
                      TSelectCase{"wrong_manufacturer", 0x12345678, 0x4702, 0xFF, 0xFF, 0, 0},
                      TSelectCase{"wrong_version", 0x12345678, 0xFFFF, 0x02, 0xFF, 0, 0},
                      TSelectCase{"no_such_id", 0x99999999, 0xFFFF, 0xFF, 0xFF, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimSelection, NonMatchingSelectionAndSndNkeTo253Deselect)
{
    TBus bus(Scenario({Meter(1, QStringLiteral("12345678"), 9600)}));
    const QByteArray req253 = BuildReqUD2(mbus::AddrSelected, false);
    EXPECT_TRUE(bus.Transact(req253).isEmpty()) << "nobody is selected yet";

    EXPECT_EQ(bus.Transact(SelectFrame(0x12345678)), Ack());
    EXPECT_TRUE(IsLongFrameComplete(bus.Transact(req253)));
    EXPECT_TRUE(bus.Transact(SelectFrame(0x11111111)).isEmpty());
    EXPECT_TRUE(bus.Transact(req253).isEmpty()) << "a selection of another meter deselects";

    // The F digit still fits 12345678, so this selects the meter again after the foreign ID had
    // deselected it.
    EXPECT_EQ(bus.Transact(SelectFrame(0x1234567F)), Ack());
    EXPECT_EQ(bus.Transact(BuildSndNke(mbus::AddrSelected)), Ack()) << "the selected meter acknowledges its deselection";
    EXPECT_TRUE(bus.Transact(req253).isEmpty());
    EXPECT_FALSE(bus.sim.MeterState(0).Selected);
}

// ---------------------------------------------------------------------------
// FCB sequencing over a multi-telegram answer

TEST(SimLinkLayer, FcbTogglesAdvanceAndRepeatsResend)
{
    const QString telegrams = EnergyTelegram(100, false) + QLatin1Char(',') + EnergyTelegram(200, false)
                              + QLatin1Char(',') + EnergyTelegram(300);
    TBus bus(Scenario({Meter(1, QStringLiteral("00000001"), 9600, {}, telegrams)}));
    // The first record's value (4 bytes after DIF 04 VIF 06) tells which telegram came.
    auto telegramValue = [&bus](bool fcb) {
        const QByteArray rsp = bus.Transact(BuildReqUD2(1, fcb));
        CheckLongFrame(rsp);
        // Seven bytes up to the CI field, 12 of fixed header, then DIF and VIF put the value at
        // offset 21, low byte first. Two of its four bytes are enough here: 300 is 2Ch 01h.
        return static_cast<int>(static_cast<uint8_t>(rsp.at(21)) | (static_cast<uint8_t>(rsp.at(22)) << 8));
    };
    // Must be called right after a request with FCB 1, since it sends 1 again; after FCB 0 it
    // would fetch the next telegram instead of repeating.
    auto endsWithMore = [&bus]() {
        const QByteArray rsp = bus.Transact(BuildReqUD2(1, true));  // repeats: FCB not toggled
        return static_cast<uint8_t>(rsp.at(rsp.size() - 3)) == 0x1F;
    };
    EXPECT_EQ(bus.Transact(BuildSndNke(1)), Ack());
    EXPECT_EQ(telegramValue(false), 100);
    EXPECT_EQ(telegramValue(true), 200);
    EXPECT_EQ(telegramValue(true), 200) << "an untoggled FCB repeats the last telegram";
    EXPECT_TRUE(endsWithMore()) << "a telegram with more to come ends with DIF 1Fh";
    EXPECT_EQ(telegramValue(false), 300);
    EXPECT_EQ(telegramValue(true), 100) << "after the last telegram the meter starts again";
    EXPECT_EQ(bus.Transact(BuildSndNke(1)), Ack());
    // After FCB 1 a 0 counts as toggled and would bring 200, so 100 shows that the sequence was
    // reset.
    EXPECT_EQ(telegramValue(false), 100) << "SND_NKE resets the sequence";
    EXPECT_EQ(bus.Transact(BuildLongFrame(mbus::C_SND_UD, 1, mbus::CI_APP_RESET, QByteArray(1, '\0'))), Ack());
    EXPECT_EQ(telegramValue(true), 100) << "so does an application reset";
}

// ---------------------------------------------------------------------------
// Line speed

TEST(SimPhysics, MetersAnswerOnlyAtTheirBaudRate)
{
    TBus bus(Scenario({Meter(1, QStringLiteral("1"), 9600), Meter(2, QStringLiteral("2"), 19200)}));
    EXPECT_EQ(bus.Transact(BuildSndNke(1)), Ack());
    EXPECT_TRUE(bus.Transact(BuildSndNke(2)).isEmpty());
    bus.client->SetBaud(B19200);
    EXPECT_TRUE(bus.Transact(BuildSndNke(1)).isEmpty());
    EXPECT_EQ(bus.Transact(BuildSndNke(2)), Ack());
    EXPECT_EQ(bus.Transact(BuildSndNke(mbus::AddrAny)), Ack()) << "at 254 only the meter at this rate hears";

    // Baud switch: acknowledged at the old rate, obeyed afterwards.
    EXPECT_EQ(bus.Transact(BuildLongFrame(mbus::C_SND_UD, 2, 0xBD, {})), Ack());
    // Index 1 is the second meter. It acknowledged at 19200 and has now changed; the next probe
    // stays unanswered because the client still sends at 19200.
    EXPECT_EQ(bus.sim.MeterState(1).Baud, 9600);
    EXPECT_TRUE(bus.Transact(BuildSndNke(2)).isEmpty());
    bus.client->SetBaud(B9600);
    EXPECT_EQ(ClassifyProbeAnswer(bus.Transact(BuildSndNke(mbus::AddrAny))), 2) << "both meters now answer at 9600";
}

TEST(SimPhysics, WritesChangeAddressAndId)
{
    TBus bus(Scenario({Meter(1, QStringLiteral("12345678"), 9600)}));
    // 01 7A 09 sets the primary address to 9. The acknowledge still comes for the frame sent to 1,
    // and from then on 1 is silent.
    EXPECT_EQ(bus.Transact(BuildSndUD(1, mbus::CI_DATA_SEND, QByteArray::fromHex("017A09"))), Ack());
    EXPECT_TRUE(bus.Transact(BuildSndNke(1)).isEmpty());
    EXPECT_EQ(bus.Transact(BuildSndNke(9)), Ack());
    // The ID is BCD with the low byte first, so 21 43 65 87 is 87654321.
    EXPECT_EQ(bus.Transact(BuildSndUD(9, mbus::CI_DATA_SEND, QByteArray::fromHex("0C7921436587"))), Ack());
    EXPECT_EQ(bus.Transact(SelectFrame(0x87654321)), Ack());
    const QByteArray rsp = bus.Transact(BuildReqUD2(mbus::AddrSelected, false));
    CheckLongFrame(rsp);
    EXPECT_EQ(AnswerId(rsp), 0x87654321u);
    // Byte 5 is the address field, behind 68 L L 68 and C. The request went to 253, but the meter
    // answers with its own address.
    EXPECT_EQ(static_cast<uint8_t>(rsp.at(5)), 9) << "the answer carries the new primary address";
    EXPECT_TRUE(bus.Transact(BuildSndUD(mbus::AddrBroadcast, mbus::CI_DATA_SEND, QByteArray::fromHex("017A0B"))).isEmpty())
        << "a broadcast is obeyed without an answer";
    EXPECT_EQ(bus.sim.MeterState(0).Address, 11);
    // The address, the ID and the broadcast address (0Bh is 11); the selection and the SND_NKE
    // frames do not count as writes.
    EXPECT_EQ(bus.sim.MeterState(0).Writes.size(), 3);
}

// ---------------------------------------------------------------------------
// Collisions

TEST(SimPhysics, SimultaneousAnswersCollide)
{
    TBus bus(Scenario({Meter(1, QStringLiteral("1"), 9600), Meter(2, QStringLiteral("2"), 9600)}));
    EXPECT_EQ(ClassifyProbeAnswer(bus.Transact(BuildSndNke(mbus::AddrAny))), 2);
    // An overlap of two telegrams must not pass for a valid frame, or a reader would take the
    // mixture for the data of one meter.
    const QByteArray rsp = bus.Transact(BuildReqUD2(mbus::AddrAny, false));
    EXPECT_ANY_THROW(CheckLongFrame(rsp)) << rsp.toHex(' ').constData();
    EXPECT_EQ(bus.Transact(BuildSndNke(2)), Ack()) << "one meter alone still answers cleanly";
}

TEST(SimPhysics, CollisionNeverLooksLikeOneAnswer)
{
    const QByteArray frame = BuildLongFrame(0x08, 1, 0x72, QByteArray(12, '\x11'));
    // Equal answers are the hard case: E5h laid over E5h bit by bit is E5h again, which would look
    // like a single meter.
    struct TCase {
        std::vector<QByteArray> answers;
    } cases[] = {{{Ack(), Ack()}}, {{Ack(), Ack(), Ack()}}, {{frame, frame}}, {{frame, Ack()}}};
    for (const TCase &c : cases) {
        const QByteArray line = TSimBus::Collide(c.answers, 11);
        EXPECT_NE(ClassifyProbeAnswer(line), 1);
        for (const QByteArray &a : c.answers)
            EXPECT_NE(line, a);
    }
}

// ---------------------------------------------------------------------------
// Echo, wake-up, junk

TEST(SimPhysics, EchoRepeatsTheRequestBeforeTheAnswer)
{
    TBus bus(Scenario({Meter(1, QStringLiteral("1"), 9600)}, QStringLiteral(R"("echo":true,"reply_delay_ms":2)")));
    const QByteArray nke = BuildSndNke(1);
    // The echo has to be counted in extra. Without it a single byte would be read, the first of
    // the echo, and the rest would be left for the next read.
    EXPECT_EQ(bus.Transact(nke, nke.size()), nke + Ack());
    // No meter has address 7, so the answer length is 0 and the five bytes of the echo are what is
    // read.
    const QByteArray nobody = BuildSndNke(7);
    EXPECT_EQ(bus.Transact(nobody, nobody.size()), nobody) << "the echo comes also when no meter answers";
}

TEST(SimPhysics, WakeupSequenceIsNeededAtTheMetersRate)
{
    // Ten characters in a row wake the meter, and it then stays awake for a minute, long enough
    // not to fall asleep again during the test.
    TBus bus(Scenario({Meter(1, QStringLiteral("1"), 9600, QStringLiteral(R"("wakeup":{"min_count":10,"awake_ms":60000})"))}));
    const QByteArray nke = BuildSndNke(1);
    EXPECT_TRUE(bus.Transact(nke).isEmpty()) << "asleep";
    bus.client->SetBaud(B2400);
    bus.client->Send(QByteArray(20, '\x55'));
    // Switch back only once the simulator has taken the characters at 2400.
    ASSERT_TRUE(bus.sim.Log().WaitFor(
        [](const QVector<TSimLogEntry> &log) { return !log.isEmpty() && log.back().Bytes == QByteArray(20, '\x55'); },
        std::chrono::seconds(5)));
    bus.client->SetBaud(B9600);
    EXPECT_TRUE(bus.Transact(nke).isEmpty()) << "woken at the wrong rate";
    bus.client->Send(QByteArray(9, '\x55'));
    EXPECT_TRUE(bus.Transact(nke).isEmpty()) << "too short a sequence";
    bus.client->Send(QByteArray(132, '\x55'));
    EXPECT_EQ(bus.Transact(nke), Ack());
    EXPECT_TRUE(bus.sim.MeterState(0).Awake);
    const auto log = bus.sim.Log().Entries();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const TSimLogEntry &e) {
        return e.Note.startsWith(QLatin1String("wake-up characters"));
    }));
}

TEST(SimPhysics, JunkAndDamagedFramesAreSkipped)
{
    TBus bus(Scenario({Meter(1, QStringLiteral("1"), 9600)}));
    QByteArray badSum = BuildSndNke(1);
    // Byte 3 of a short frame (10 C A checksum 16) is its checksum.
    badSum[3] = static_cast<char>(badSum[3] + 1);
    const QByteArray badLong = QByteArray::fromHex("6805066853");  // L bytes differ
    const QByteArray good = BuildReqUD2(1, false);
    // The port-open "/" and garbage, a bad checksum and a broken header, then a good frame.
    bus.client->Send(QByteArray("/\x00\xFF", 3) + badSum + badLong);
    // Transact looks for the log entry with just these bytes, so entries for the junk do not
    // disturb it. It also means that the good frame must be cut out of the stream whole, without
    // leftovers in front.
    const QByteArray rsp = bus.Transact(good);
    EXPECT_NO_THROW(CheckLongFrame(rsp));
    const auto log = bus.sim.Log().Entries();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const TSimLogEntry &e) { return e.Note == QLatin1String("ignored: no frame"); }));
}

TEST(SimPhysics, PartialFrameIsDroppedAfterSilence)
{
    TBus bus(Scenario({Meter(1, QStringLiteral("1"), 9600)}));
    // A long frame header promising 255 bytes and then silence: the slave gives it up.
    bus.client->Send(QByteArray::fromHex("68FFFF6808"));
    // Without this wait the SND_NKE could be taken as further bytes of the promised long frame.
    ASSERT_TRUE(bus.sim.Log().WaitFor(
        [](const QVector<TSimLogEntry> &log) { return !log.isEmpty() && log.back().Note == QLatin1String("ignored: no frame"); },
        std::chrono::seconds(5)));
    EXPECT_EQ(bus.Transact(BuildSndNke(1)), Ack());
}

// ---------------------------------------------------------------------------
// Port handling, TCP, log

TEST(SimLine, ClosingAndReopeningThePortKeepsTheBus)
{
    TSimulator sim(Scenario({Meter(1, QStringLiteral("1"), 2400)}));
    const QString link = QDir::tempPath() + QStringLiteral("/quillon-sim-test-%1").arg(::getpid());
    sim.StartPty(link);
    {
        // The inner block ends the client's life: its destructor closes the port, which the wait
        // below depends on.
        TPtyClient first(link, TOpenMode::Exclusive);
        ASSERT_TRUE(first.IsOpen());
        EXPECT_TRUE(first.IsExclusive());
        EXPECT_EQ(Transact(sim, first, BuildSndNke(1)), Ack());
    }
    // Closed: the port is free again, as a real port is after its last close
    // (otherwise only root could reopen it).
    ASSERT_TRUE(sim.Log().WaitFor(
        [](const QVector<TSimLogEntry> &log) { return !log.isEmpty() && log.back().Note == QLatin1String("port closed"); },
        std::chrono::seconds(5)));
    // Opened as shared, so an exclusive flag found now could only be left over from the first
    // client.
    TPtyClient second(link);
    EXPECT_FALSE(second.IsExclusive());
    EXPECT_EQ(Transact(sim, second, BuildSndNke(1)), Ack());
    sim.Stop();
    EXPECT_FALSE(QFileInfo::exists(link)) << "the link goes with the simulator";
}

TEST(SimLine, TcpLineServesOneClient)
{
    TSimulator sim(Scenario({Meter(1, QStringLiteral("1"), 2400)}));
    // Port 0 lets the system choose a free one, so parallel runs do not clash; TcpPort tells which
    // it is.
    sim.StartTcp(0);
    ASSERT_NE(sim.TcpPort(), 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(sim.TcpPort());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const QByteArray nke = BuildSndNke(1);
    ASSERT_EQ(::write(fd, nke.constData(), 5), 5);
    pollfd p{fd, POLLIN, 0};
    // The poll bounds the wait: if nothing comes, the test fails after five seconds instead of
    // blocking in read.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    char got = 0;
    EXPECT_EQ(::read(fd, &got, 1), 1);
    EXPECT_EQ(static_cast<uint8_t>(got), 0xE5);
    ::close(fd);
}

TEST(SimLog, JsonLinesCarryTimeDirectionBytesMeterAndNote)
{
    // A meter of -1 stands for none and becomes null. 40h + FEh = 13Eh, of which the low byte 3Eh
    // is the checksum.
    EXPECT_EQ(TSimFrameLog::ToJsonLine({12, TSimDirection::Rx, BuildSndNke(254), -1, QStringLiteral("SND_NKE to 254")}),
              QByteArray(R"({"t_ms":12,"dir":"rx","hex":"10 40 FE 3E 16","meter":null,"note":"SND_NKE to 254"})"));
    EXPECT_EQ(TSimFrameLog::ToJsonLine({40, TSimDirection::Tx, Ack(), 3, QStringLiteral("a \"quoted\" name")}),
              QByteArray(R"({"t_ms":40,"dir":"tx","hex":"E5","meter":3,"note":"a \"quoted\" name"})"));
}

// ---------------------------------------------------------------------------
// Faults, on the bus alone (no line, a clock of our own)

TEST(SimFaults, SeededNoiseIsRepeatable)
{
    // Each run builds its own scenario, log and bus with the clock at zero, so the seed is all
    // that differs between runs.
    auto run = [](uint32_t seed) {
        TSimScenario s = Scenario({Meter(1, QStringLiteral("1"), 9600)},
                                  QStringLiteral(R"("noise_rate":0.3,"drop_rate":0.1,"reply_delay_ms":0,"seed":%1)").arg(seed));
        TSimFrameLog log;
        const TSimTime t0{};
        TSimBus bus(s, log, t0);
        QByteArray line;
        // Five requests one second apart with alternating FCB. Nothing is taken out before the 10
        // second mark, so line gathers what the noise left of the answers together.
        for (int i = 0; i < 5; ++i)
            bus.Receive(BuildReqUD2(1, i % 2), t0 + std::chrono::seconds(i), TSimLine{9600, 11});
        line = bus.TakeDue(t0 + std::chrono::seconds(10));
        return line;
    };
    const QByteArray a = run(7);
    EXPECT_EQ(a, run(7));
    EXPECT_NE(a, run(8));
}

TEST(SimFaults, LateAnswersComeLate)
{
    // A late_rate of 1 delays each answer: 10 ms + 500 ms = 510 ms, so the check at 400 ms lies
    // before it and the one at 600 ms after it.
    TSimScenario s = Scenario({Meter(1, QStringLiteral("1"), 9600)},
                              QStringLiteral(R"("late_rate":1,"late_ms":500,"reply_delay_ms":10)"));
    TSimFrameLog log;
    const TSimTime t0{};
    TSimBus bus(s, log, t0);
    bus.Receive(BuildSndNke(1), t0, TSimLine{9600, 11});
    EXPECT_TRUE(bus.TakeDue(t0 + std::chrono::milliseconds(400)).isEmpty());
    EXPECT_EQ(bus.TakeDue(t0 + std::chrono::milliseconds(600)), Ack());
}

struct TMeterFaultCase {
    const char *name;
    const char *faults;  // the meter's "faults" object
    bool ackHit;         // its acknowledge is dropped
    bool telegramHit;    // its telegram is dropped
};

// Without this, gtest would print the raw bytes of the struct, which hold pointers and tell a
// reader nothing.
void PrintTo(const TMeterFaultCase &c, std::ostream *os) { *os << c.name; }

class SimMeterFaults : public ::testing::TestWithParam<TMeterFaultCase> {};

TEST_P(SimMeterFaults, HitOnlyTheAnswersTheyNameAndOnlyTheirMeter)
{
    const TMeterFaultCase &c = GetParam();
    TSimScenario s = Scenario({Meter(1, QStringLiteral("1"), 9600, QStringLiteral(R"("faults":%1)").arg(c.faults)),
                               Meter(2, QStringLiteral("2"), 9600)},
                              QStringLiteral(R"("reply_delay_ms":0)"));
    TSimFrameLog log;
    const TSimTime t0{};
    TSimBus bus(s, log, t0);
    // Each frame gets its own second and its answer is collected 900 ms later, so nothing is left
    // over for the next step. The seconds passed in must rise, as the bus sees them as its clock.
    auto answer = [&](const QByteArray &frame, int second) {
        bus.Receive(frame, t0 + std::chrono::seconds(second), TSimLine{9600, 11});
        return bus.TakeDue(t0 + std::chrono::seconds(second) + std::chrono::milliseconds(900));
    };
    EXPECT_EQ(answer(BuildSndNke(1), 0).isEmpty(), c.ackHit);
    EXPECT_EQ(answer(BuildReqUD2(1, false), 1).isEmpty(), c.telegramHit);
    EXPECT_EQ(answer(BuildSndNke(2), 2), Ack()) << "the other meter keeps the bus's (no) faults";
    EXPECT_FALSE(answer(BuildReqUD2(2, false), 3).isEmpty());
}

// A drop_rate of 1 makes the loss certain, so no seed is needed. "answers" limits the faults to
// one kind of answer; without it both kinds are hit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimMeterFaults,
    ::testing::Values(TMeterFaultCase{"all", R"({"drop_rate":1})", true, true},
                      TMeterFaultCase{"telegrams", R"({"answers":"telegrams","drop_rate":1})", false, true},
                      TMeterFaultCase{"acks", R"({"answers":"acks","drop_rate":1})", true, false}),
    [](const auto &info) { return std::string(info.param.name); });


// A second-generation meter's memory writes that would run past the end of
// their memory are refused whole (no answer, a line for the log); the image
// keeps its size and bytes, and the writes that fit are taken as before.
TEST(SimFw2Memory, WritePastTheEndIsRefusedWhole)
{
    TSimMeterConfig config;
    config.Type = 5;
    TSimFw2Device meter(ParseSimFw2(config, {}));
    const QByteArray ram = meter.Ram();
    // The address comes low byte first, then the count: FFFFh with 2 bytes and FFFEh with 3 bytes
    // both end one byte past FFFFh. The bytes that would still fit must not be written either.
    for (const char *write : {"0F 1F 00 FF FF 02 AA BB", "0F 01 1F 00 FE FF 03 AA BB CC"}) {
        const std::optional<QByteArray> answer = meter.SndUd(0x51, QByteArray::fromHex(QByteArray(write).replace(' ', "")));
        // An empty answer is not the same as no value: the first is silence on the line. ASSERT is
        // needed because the next line dereferences the optional.
        ASSERT_TRUE(answer.has_value()) << write;
        EXPECT_TRUE(answer->isEmpty()) << write;
        const QStringList notes = meter.TakeNotes();
        ASSERT_EQ(notes.size(), 1) << write;
        EXPECT_TRUE(notes[0].contains(QLatin1String("RAM write refused"))) << notes[0].toStdString();
        EXPECT_EQ(meter.Ram(), ram) << write;
    }
    // FFFEh with 2 bytes ends exactly on the last byte, the boundary seen from the permitted side.
    EXPECT_EQ(meter.SndUd(0x51, QByteArray::fromHex("0F1F00FEFF02AABB")), Ack());
    EXPECT_EQ(meter.Ram().size(), ram.size());
    EXPECT_EQ(meter.Ram().right(2), QByteArray::fromHex("AABB"));
}
