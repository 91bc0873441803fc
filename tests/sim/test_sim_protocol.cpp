// The simulator under the tool's own line and protocol: a multi-telegram
// readout and a secondary search that has to go one level deeper. What the
// operations do with the answers is tested with the operations.

#include "sim_scenario.h"
#include "sim_simulator.h"

#include "mbus/un_mbusp.h"
#include "transport/un_cmm_factory.h"

#include <gtest/gtest.h>

namespace {

// Runs the tool's protocol code against a simulator in the same process, joined by a
// pseudo-terminal. Meter and Volume produce JSON text; Start wraps it in a scenario, brings up the
// simulator, then connects a communicator to its slave path and hands that to the protocol. The
// tests call the protocol and check its results and, for the search, the simulator's log. Meters
// and line must agree on 9600 baud.
QString Meter(int address, const QString &id, const QString &telegrams)
{
    return QStringLiteral(R"({"address":%1,"id":"%2","manufacturer":"QXZ","version":1,"medium":7,"baud":9600,"telegrams":[%3]})")
        .arg(address).arg(id, telegrams);
}

QString Volume(int v) { return QStringLiteral(R"({"records":[{"dib":"04","vib":"13","value":%1}]})").arg(v); }

class SimProtocol : public ::testing::Test {
protected:
    void Start(const QStringList &meters)
    {
        const QString json = QStringLiteral(R"({"bus":{"reply_delay_ms":2},"meters":[%1]})").arg(meters.join(QLatin1Char(',')));
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("protocol.json")));
        sim->StartPty();
        com = CreateCommunicator(sim->SlavePath());
        com->SetSetting(QStringLiteral("BaudRate"), QStringLiteral("9600"));
        com->SetSetting(QStringLiteral("Parity"), QStringLiteral("E"));
        com->TimeoutOffset = 60;  // short budgets keep silent probes quick
        com->TimeoutScale = 1.0;
        com->LogFrames = false;
        com->Connect();
        protocol.Communicator = com.get();
    }

    // Destroyed in reverse order: the protocol, which holds a bare pointer to the communicator,
    // goes first and the simulator last.
    std::unique_ptr<TSimulator> sim;
    std::unique_ptr<TSerialCommunicator> com;
    TProtocolQuillon protocol;
};

}  // namespace

TEST_F(SimProtocol, MultiTelegramReadout)
{
    Start({Meter(5, QStringLiteral("20260030"), Volume(1) + QLatin1Char(',') + Volume(2) + QLatin1Char(',') + Volume(3))});
    TReadState state;
    state.Address = 5;
    TCounterList records;
    protocol.ReadMeterPrimary(state, records, -1, TReadLog::Silent, TFcb::Clear);
    ASSERT_EQ(records.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(records[i].RawValue, i + 1);
    EXPECT_EQ(state.Header.Id, 0x20260030u);
    EXPECT_EQ(state.Address, 5);
}

TEST_F(SimProtocol, SecondarySearchSeparatesIdsThatDifferInTheSecondLastDigit)
{
    // The first six digits agree (314159); only the seventh, 2 against 3, separates the meters.
    Start({Meter(33, QStringLiteral("31415926"), Volume(1)), Meter(34, QStringLiteral("31415936"), Volume(2))});
    TScanContext context;
    QVector<uint32_t> found;
    // Reads the same list that MeterFound appends to, so a meter once reported counts as known for
    // the rest of the search.
    context.IsKnownMeter = [&found](uint32_t id) { return found.contains(id); };
    context.MeterFound = [&found](const TReadState &answer, const TCounterList &, TFoundBy) {
        found.append(answer.Header.Id);
    };
    protocol.ScanSecondary(1, context);
    EXPECT_EQ(found, (QVector<uint32_t>{0x31415926u, 0x31415936u}));
    // Finding both IDs would not prove that the meters ever answered together; the collision entry
    // does.
    const auto log = sim->Log().Entries();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const TSimLogEntry &e) {
        return e.Note.startsWith(QLatin1String("collision of meters"));
    }));
}
