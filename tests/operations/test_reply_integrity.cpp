// Readouts on a faulty bus: late answers, answers of another meter that
// arrive late, noise and lost bytes. Whatever the bus does, a readout either
// returns exactly what the meter holds or fails; it never returns wrong data.
//
// The sweep of late answers reads a few times per case in ./test.sh; set
// QUILLON_INTEGRITY_READS to read more often (a few hundred reads in all for
// a soak).

#include "ops_test_support.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_json.h"

using namespace ops;

namespace {

// The demo bus's meter with three telegrams (15 records), at 9600 baud.
QString ThreeTelegramMeter(int address, const QString &id, const QString &extra = {})
{
    const QString telegrams = QStringLiteral(
        R"({"records":[{"dib":"04","vib":"06","value":83002},{"dib":"04","vib":"13","value":2150747},)"
        R"({"dib":"02","vib":"2B","value":13800},{"dib":"02","vib":"3B","value":1246},)"
        R"({"dib":"02","vib":"5B","value":71},{"dib":"02","vib":"5F","value":44}]},)"
        R"({"records":[{"dib":"02","vib":"61","value":2740},{"dib":"04","vib":"6D","value":"2026-12-16T09:45"},)"
        R"({"dib":"44","vib":"06","value":77810},{"dib":"42","vib":"6C","value":"2026-09-30"},)"
        R"({"dib":"02","vib":"FD17","data":"0000"}]},)"
        R"({"records":[{"dib":"8401","vib":"06","value":35000},{"dib":"C401","vib":"06","value":33900},)"
        R"({"dib":"8402","vib":"06","value":32650},{"dib":"C402","vib":"06","value":31400}],"mfr_data":"5158"})");
    return Meter(address, id, 9600, extra, telegrams);
}

constexpr int kRecords = 15;

// Every record with its texts, as the command line's JSON shows it.
std::string Fingerprint(const TCounterList &records)
{
    std::string out;
    for (qsizetype i = 0; i < records.size(); ++i)
        AppendRecordJson(out, records.at(i), i);
    return out;
}

int ReadsPerCase(int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUILLON_INTEGRITY_READS", &ok);
    return ok && n > 0 ? n : fallback;
}

// Frames of the simulator's log in order, with the answers between them.
struct TLineEvent {
    bool FromMaster;
    QByteArray Bytes;
    QString Note;
};

QVector<TLineEvent> LineEvents(TSimulator &sim)
{
    QVector<TLineEvent> out;
    for (const TSimLogEntry &e : sim.Log().Entries()) {
        if (e.Dir == TSimDirection::Rx && e.Note.startsWith(QLatin1String("ignored")))
            continue;
        out.append({e.Dir == TSimDirection::Rx, e.Bytes, e.Note});
    }
    return out;
}

bool IsReqUd2(const QByteArray &f) { return f.size() == 5 && (uint8_t(f.at(1)) & 0xCF) == 0x4B; }

}  // namespace

class Integrity : public TBusTest {
protected:
    // The records of a read on a bus without faults.
    std::string Reference()
    {
        TSimulator clean(Scenario({ThreeTelegramMeter(30, QStringLiteral("20260030"))}));
        clean.StartPty();
        TFormCommunication reader(interaction, Store());
        reader.SetPortOverride(TPortAddress{TPortKind::DevicePath, 0, clean.SlavePath()});
        TMeter meter(0);
        meter.Address = 30;
        meter.CommParams.Baud = 9600;
        reader.ReadoutMeter(meter, TSndNke::Send, TReadLog::Silent, -1, TClearFirst::Clear);
        reader.ClosePort();
        clean.Stop();
        EXPECT_EQ(meter.Readout.size(), kRecords);
        return Fingerprint(meter.Readout);
    }

    // Reads the meter at address; true when it was read, false when the read
    // failed. A read that returns anything but the reference fails the test.
    bool ReadExactlyOrFail(int address, const std::string &reference, const char *what)
    {
        TMeter meter(0);
        meter.Address = uint8_t(address);
        meter.CommParams.Baud = 9600;
        int telegrams = 0;
        form->Communicator().OnProgress = [&telegrams](int, int) { ++telegrams; };
        try {
            form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);
        } catch (const EQuillonException &) {
            ClearLog();
            EXPECT_EQ(meter.LastReadTime, 0) << what;
            return false;
        }
        ClearLog();
        EXPECT_EQ(telegrams, 3) << what;
        EXPECT_EQ(meter.Readout.size(), kRecords) << what;
        EXPECT_EQ(Fingerprint(meter.Readout), reference) << what;
        EXPECT_EQ(meter.Address, address) << what;
        EXPECT_EQ(meter.LastAddress, address) << what;
        EXPECT_EQ(meter.SecondaryAddress.Id, 0x20260030u) << what;
        return true;
    }
};

struct TLateCase {
    const char *name;
    double lateRate;
    int lateMs;
    int seed;
    bool someExact;  // late answers leave room for reads that get through
};

void PrintTo(const TLateCase &c, std::ostream *os) { *os << c.name; }

class LateAnswers : public Integrity, public ::testing::WithParamInterface<TLateCase> {};

TEST_P(LateAnswers, EveryReadIsExactOrFails)
{
    const TLateCase &c = GetParam();
    const std::string reference = Reference();
    Start(Scenario({ThreeTelegramMeter(30, QStringLiteral("20260030"))},
                   QStringLiteral(R"("reply_delay_ms":2,"late_rate":%1,"late_ms":%2,"seed":%3)")
                       .arg(c.lateRate)
                       .arg(c.lateMs)
                       .arg(c.seed)));
    const int reads = ReadsPerCase(6);
    int exact = 0;
    for (int i = 0; i < reads; ++i)
        exact += ReadExactlyOrFail(30, reference, c.name) ? 1 : 0;
    if (c.someExact) {
        EXPECT_GT(exact, 0) << "no read got through at all";
    }
    // The late answers really reached the tool and were thrown away.
    bool late = false;
    for (const TSimLogEntry &e : sim->Log().Entries())
        late = late || (e.Dir == TSimDirection::Tx && e.Note.contains(QLatin1String("late")));
    EXPECT_TRUE(late);
    RecordProperty("exact", exact);
    RecordProperty("reads", reads);
}

// Late by less than the three attempts of one request last (the third gets
// it), and by more: then every answer queued behind a late one is late too,
// most reads fail, and the late answers land in later reads' time.
INSTANTIATE_TEST_SUITE_P(Cases, LateAnswers,
                         ::testing::Values(TLateCase{"rate_0_1_short", 0.1, 300, 1, true},
                                           TLateCase{"rate_0_3_short", 0.3, 300, 2, true},
                                           TLateCase{"rate_0_3_long", 0.3, 1200, 3, false},
                                           TLateCase{"rate_0_5_mixed", 0.5, 600, 4, true}),
                         [](const auto &info) { return std::string(info.param.name); });

class Overlap : public Integrity, public ::testing::WithParamInterface<int> {};

TEST_P(Overlap, ReadAfterAMeterThatAnswersLateNamesTheMeterAsked)
{
    // Meter 31 acknowledges at once but sends its telegram a good while after
    // each REQ_UD2; its three answers arrive while meter 30 is being read.
    const int lateMs = GetParam();
    const std::string reference = Reference();
    Start(Scenario({ThreeTelegramMeter(30, QStringLiteral("20260030")),
                    Meter(31, QStringLiteral("20260031"), 9600,
                          QStringLiteral(R"("faults":{"answers":"telegrams","late_rate":1,"late_ms":%1})").arg(lateMs))}));
    TMeter late(0);
    late.Address = 31;
    late.CommParams.Baud = 9600;
    try {
        // Depending on the delay, a retry may still get the late answer of
        // its own meter (the same telegram); either way it is meter 31's.
        form->ReadoutMeter(late, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);
        EXPECT_EQ(late.SecondaryAddress.Id, 0x20260031u);
    } catch (const EQuillonException &) {
    }
    EXPECT_EQ(late.Address, 31);

    int exact = 0;
    for (int i = 0; i < 3; ++i)
        exact += ReadExactlyOrFail(30, reference, "after the late meter") ? 1 : 0;
    EXPECT_GT(exact, 0);
    // Meter 31 answered every REQ_UD2 it got, late, while meter 30 was read.
    EXPECT_TRUE(sim->Log().WaitFor(
        [](const QVector<TSimLogEntry> &l) {
            int requests = 0, answers = 0;
            for (const TSimLogEntry &e : l) {
                requests += e.Dir == TSimDirection::Rx && e.Bytes.size() == 5 && uint8_t(e.Bytes.at(2)) == 31 &&
                            (uint8_t(e.Bytes.at(1)) & 0x4F) == 0x4B;
                answers += e.Dir == TSimDirection::Tx && e.Meter == 1 && e.Bytes.size() > 1;
            }
            return requests > 0 && answers == requests;
        },
        std::chrono::seconds(1)));
}

INSTANTIATE_TEST_SUITE_P(LateBy, Overlap, ::testing::Values(400, 850, 1300));

TEST_F(Integrity, DamagedTelegramsAreAskedForAgainWithTheSameFcb)
{
    const std::string reference = Reference();
    Start(Scenario({ThreeTelegramMeter(30, QStringLiteral("20260030"),
                                       QStringLiteral(R"("faults":{"answers":"telegrams","noise_rate":0.006,"drop_rate":0.006})"))},
                   QStringLiteral(R"("reply_delay_ms":2,"seed":11)")));
    int exact = 0;
    for (int i = 0; i < 6; ++i)
        exact += ReadExactlyOrFail(30, reference, "noise and drops") ? 1 : 0;
    EXPECT_GT(exact, 0);

    // In the simulator's log: after a damaged telegram, the master's next
    // REQ_UD2 (within the same readout) carries the same FCB.
    const QVector<TLineEvent> events = LineEvents(*sim);
    int retries = 0;
    QByteArray lastRequest;
    bool damaged = false;
    for (const TLineEvent &e : events) {
        if (!e.FromMaster) {
            damaged = e.Note.contains(QLatin1String("noise")) || e.Note.contains(QLatin1String("dropped"));
            continue;
        }
        if (IsReqUd2(e.Bytes) && IsReqUd2(lastRequest) && damaged) {
            EXPECT_EQ(e.Bytes, lastRequest) << "a damaged telegram is asked for again unchanged";
            ++retries;
        }
        lastRequest = e.Bytes;
        damaged = false;
    }
    EXPECT_GT(retries, 0) << "the seed gave no damaged telegram";
}
