// The bus scan against the simulated bus: which probes went over the line,
// which meters the scanned list holds afterwards, and what the log says.

#include "ops_test_support.h"

#include "mbus/un_mbus.h"

using namespace ops;

namespace {

// A selection is the only 17-byte frame counted here: four start bytes, C, A and CI, eight address
// bytes, checksum and stop byte. The length is tested first, so reading the CI at index 6 stays
// inside the frame.
bool IsSelect(const QByteArray &frame) { return frame.size() == 17 && uint8_t(frame.at(6)) == mbus::CI_SELECT; }
bool IsSndNke(const QByteArray &f) { return ShortC(f) == mbus::C_SND_NKE; }

// Addresses of the SND_NKE probes, in order.
QVector<int> ProbedPrimary(TSimulator &sim)
{
    QVector<int> out;
    for (const QByteArray &f : ReceivedFrames(sim))
        if (IsSndNke(f))
            out << ShortA(f);
    return out;
}

// Identification numbers of the secondary probes, in order (the selection
// that reads a meter repeats its probe and is left out).
QVector<uint32_t> ProbedSecondary(TSimulator &sim)
{
    QVector<uint32_t> out;
    QByteArray last;
    for (const QByteArray &f : ReceivedFrames(sim)) {
        // The eight address bytes start at index 7, right after the CI. Only a selection equal to
        // the frame directly before it is dropped, which also folds an immediate retry of one
        // probe into a single entry.
        if (IsSelect(f) && f != last)
            out << SecondaryAddressFromBytes(f.mid(7, 8)).Id;
        // Set for each frame, not just for selections, so the same selection sent again after some
        // other frame counts as a new probe.
        last = f;
    }
    return out;
}

// The defaults give a scan that starts with the broadcast probe at 254 and uses 9600 baud, the
// rate of most simulated meters here. Both ends of the range are included.
TScanOptions Primary(int from, int to, bool broadcast = true, QVector<int> bauds = {9600})
{
    TScanOptions o;
    o.RangeFrom = from;
    o.RangeTo = to;
    o.Broadcast = broadcast;
    o.BaudRates = bauds;
    return o;
}

TScanOptions Secondary()
{
    TScanOptions o;
    o.WildCard = true;
    o.BaudRates = {9600};
    return o;
}

QVector<int> Range(int from, int to)
{
    QVector<int> r;
    // Counts up to and including the upper end, as the scan does; a lower end above the upper one
    // gives an empty list.
    for (int a = from; a <= to; ++a)
        r << a;
    return r;
}

}  // namespace

// Adds the list that a scan fills to the simulated bus of the base fixture. GoogleTest builds a
// new fixture object for each test, so the list starts out empty every time, but a second Run
// inside one test would work on the list the first one left.
class Scan : public TBusTest {
protected:
    void Run(const TScanOptions &options)
    {
        form->ScanMeters(list, options);
    }
    QVector<int> FoundAddresses() const
    {
        QVector<int> out;
        for (int i = 0; i < list.Count(); ++i)
            out << list.At(i).Address;
        return out;
    }
    TScannedMeters list;
};

// A single answer at 254 is enough: the meter is read there, and its own address 3 is taken from
// the answer, not from the probe. No address from 0 to 20 may be probed afterwards.
TEST_F(Scan, BroadcastWithOneMeterReadsItAndSkipsTheRange)
{
    Start(Scenario({Meter(3, QStringLiteral("00000003"), 9600)}));
    Run(Primary(0, 20));
    EXPECT_EQ(ProbedPrimary(*sim), QVector<int>{254});
    ASSERT_EQ(list.Count(), 1);
    const TMeter &m = list.At(0);
    EXPECT_EQ(m.Address, 3);
    EXPECT_EQ(m.LastAddress, 3);
    EXPECT_EQ(m.CommParams.Baud, 9600);
    EXPECT_EQ(m.SecondaryAddress.Id, 0x3u);
    EXPECT_FALSE(m.UseSecondaryAddress);
    EXPECT_FALSE(m.CommParams.UseWakeup);
    EXPECT_EQ(m.Readout.size(), 1);
    EXPECT_GE(LogIndex(QStringLiteral("Meter scan done.")), LogIndex(QStringLiteral("Scanning primary addresses...")));
    EXPECT_TRUE(interaction.Errors.isEmpty());
}

TEST_F(Scan, BroadcastWithoutMeterSkipsTheRangeAndLogsTheSilence)
{
    Start(Scenario({Meter(3, QStringLiteral("00000003"), 2400)}));  // at another rate: silent
    Run(Primary(0, 20));
    EXPECT_EQ(ProbedPrimary(*sim), QVector<int>{254});
    EXPECT_EQ(list.Count(), 0);
    // The silence has to be logged directly after the line for its probe, so the position of the
    // probe line is found first and the next entry compared.
    const int probe = LogIndex(QStringLiteral("Scaning address 254, attempt 1..."));
    ASSERT_GE(probe, 0);
    EXPECT_EQ(Log().value(probe + 1), QStringLiteral("No response."));
}

// Both meters answer the probe at 254, so it can't be read and the scan falls back to the range.
// The collision at 254 itself must not show up among the collisions of the list.
TEST_F(Scan, CollidingBroadcastScansTheRangeAndFindsEachMeterAtItsAddress)
{
    Start(Scenario({Meter(1, QStringLiteral("00000001"), 9600), Meter(3, QStringLiteral("00000003"), 9600)}));
    Run(Primary(0, 4));
    EXPECT_EQ(ProbedPrimary(*sim), (QVector<int>{254, 0, 1, 2, 3, 4}));
    EXPECT_EQ(FoundAddresses(), (QVector<int>{1, 3}));
    EXPECT_TRUE(list.Collisions().isEmpty());
}

// Two meters share address 2 but have different numbers. The range brings the clash out at 2, and
// only that address is recorded, although 254 collided as well.
TEST_F(Scan, PrimaryCollisionIsLoggedAndAddsNeither)
{
    Start(Scenario({Meter(2, QStringLiteral("00000001"), 9600), Meter(2, QStringLiteral("00000002"), 9600)}));
    Run(Primary(0, 3));
    EXPECT_EQ(ProbedPrimary(*sim), (QVector<int>{254, 0, 1, 2, 3}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_GE(LogIndex(QStringLiteral("Primary address collision (2).")), 0);
    EXPECT_EQ(list.Collisions(), QVector<int>{2});
}

// Each rate has one meter on the bus, so each rate needs just its probe at 254 and no range. The
// second find has the same identification number, so it must update the existing entry to 9600
// instead of adding another.
TEST_F(Scan, MeterFoundAtTwoRatesIsListedOnceWithTheHigherRate)
{
    // One identification number at two rates (the meter heard at each).
    Start(Scenario({Meter(1, QStringLiteral("11111111"), 2400), Meter(1, QStringLiteral("11111111"), 9600)}));
    Run(Primary(0, 5, true, {2400, 9600}));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0).CommParams.Baud, 9600);
    EXPECT_EQ(ProbedPrimary(*sim), (QVector<int>{254, 254}));
    EXPECT_EQ(form->CurrentBaudRate(), 9600) << "the last rate of the list stays set";
}

// Both numbers end in 8, so the probe for that digit collides and the digit before it has to be
// tried. The search then returns to the upper level and finishes it with 9, which makes 9 + 10 + 1
// = 20 probes.
TEST_F(Scan, SecondarySearchGoesOneLevelDeeperWhereTheLastDigitCollides)
{
    Start(Scenario({Meter(1, QStringLiteral("12345678"), 9600), Meter(2, QStringLiteral("12345668"), 9600)}));
    Run(Secondary());

    QVector<uint32_t> expected;
    // A nibble of F is a wildcard, so these probes fix only the last digit: FFFFFFF0 up to
    // FFFFFFF8, where the collision occurs.
    for (uint32_t d = 0; d <= 8; ++d)
        expected << (0xFFFFFFF0u | d);
    // One level down, the last digit stays 8 and the one before it runs from 0 to 9: FFFFFF08,
    // FFFFFF18 and so on. FFFFFF68 and FFFFFF78 each match one meter, which is why 12345668 comes
    // first in the list.
    for (uint32_t d = 0; d <= 9; ++d)
        expected << (0xFFFFFF08u | (d << 4));
    expected << 0xFFFFFFF9u;
    EXPECT_EQ(ProbedSecondary(*sim), expected);

    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0).SecondaryAddress.Id, 0x12345668u);
    EXPECT_EQ(list.At(1).SecondaryAddress.Id, 0x12345678u);
    EXPECT_TRUE(list.At(0).UseSecondaryAddress);
    EXPECT_EQ(list.At(0).Address, 2) << "the address the meter answered with";
    // Each read ends with the deselection.
    int deselections = 0;
    // A deselection is a SND_NKE to 253, the address of the selected meter. The condition adds 1
    // for each such frame and 0 for the others.
    for (const QByteArray &f : ReceivedFrames(*sim))
        deselections += IsSndNke(f) && ShortA(f) == 253;
    EXPECT_EQ(deselections, 2);
    EXPECT_FALSE(sim->MeterState(0).Selected || sim->MeterState(1).Selected);
}

// A fixed-structure answer carries no manufacturer, version or medium; the
// meter found by the search is selected by its number with wildcards for
// those, whatever it holds, also after a readout has taken its identification.
TEST_F(Scan, FixedStructureMeterFoundBySearchReadsBackByItsSelectionAddress)
{
    // One telegram in the fixed structure with two counters, hence the readout of two values
    // further down. The manufacturer, version and medium given here are what the simulated meter
    // holds, and the selection has to work without knowing them.
    const QString fixed = QStringLiteral(
        R"({"address":31,"id":"20260031","manufacturer":"QXZ","version":2,"medium":7,"baud":9600,)"
        R"("telegrams":[{"status":0,"fixed":[{"medium":7,"units":[41,62],"values":[482210,470015]}]}]})");
    Start(Scenario({fixed, Meter(2, QStringLiteral("12345678"), 9600)}));
    Run(Secondary());
    ASSERT_EQ(list.Count(), 2);
    // Picks the meter by its structure, so the test doesn't depend on the order in which the
    // search finds the two.
    TMeter &m = list.At(0).FixedStructure ? list.At(0) : list.At(1);
    ASSERT_TRUE(m.FixedStructure);
    EXPECT_EQ(FormatSecondaryAddress(m.SelectionAddress()), QStringLiteral("20260031-FFFF-FF-FF"));
    EXPECT_EQ(m.SecondaryAddress.Medium, 15) << "the identification stays as the telegram gave it";
    const TMeter &other = &m == &list.At(0) ? list.At(1) : list.At(0);
    // The other meter answers in the variable structure, so its selection address is complete and
    // has no wildcards.
    EXPECT_EQ(FormatSecondaryAddress(other.SelectionAddress()), QStringLiteral("12345678-4701-01-04"));

    // The second pass is the one that follows a readout of this entry. Each pass clears first, so
    // the size must be 2 both times and not grow to 4.
    for (int read = 0; read < 2; ++read) {
        ASSERT_NO_THROW(form->ReadoutMeter(m, TSndNke::Skip, TReadLog::Logged, 1, TClearFirst::Clear)) << read;
        ASSERT_EQ(m.Readout.size(), 2) << read;
        EXPECT_EQ(m.Readout[0].RawValue, 482210) << read;
    }
}

// With equal numbers no digit can separate the meters. One probe on each level collides and leads
// to the next, and after the eighth level there is no digit left to try.
TEST_F(Scan, IdenticalIdentificationNumbersCollideDownToTheLastLevelAndAreNotFound)
{
    // Of the 80 probes only eight are answered, one on each level. The other 72 have to wait out
    // the reaction time, which therefore decides how long the test runs.
    Options().SetFirstReaction(60);  // 80 probes: keep each short
    Start(Scenario({Meter(1, QStringLiteral("12345678"), 9600), Meter(2, QStringLiteral("12345678"), 9600)}));
    Run(Secondary());
    EXPECT_EQ(list.Count(), 0);
    const QVector<uint32_t> probes = ProbedSecondary(*sim);
    EXPECT_EQ(probes.size(), 80) << "ten digits on each of the eight levels";
    EXPECT_TRUE(probes.contains(0x12345678u)) << "the last level probes the full number";
}

struct TZeroRetryCase {
    const char *name;
    bool secondary;
};

// Runs the same test for both kinds of scan, with the options chosen from the parameter.
class ScanWithoutAttempts : public Scan, public ::testing::WithParamInterface<TZeroRetryCase> {};

TEST_P(ScanWithoutAttempts, SendsNothingAndFindsNothing)
{
    Start(Scenario({Meter(1, QStringLiteral("00000001"), 9600)}));
    TScanOptions o = GetParam().secondary ? Secondary() : Primary(0, 3);
    // With no attempts allowed not a single frame may go out, neither the broadcast probe nor a
    // selection.
    o.RetryCount = 0;
    form->EnsurePortOpen();
    Run(o);
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
    EXPECT_EQ(list.Count(), 0);
    if (!GetParam().secondary) {
        // The primary scan still goes through its range, and each address from 0 to 3 leaves the
        // collision message in the log although nothing was sent to it.
        for (int a : Range(0, 3))
            EXPECT_GE(LogIndex(QStringLiteral("Primary address collision (%1).").arg(a)), 0) << a;
    }
}

// GoogleTest appends the returned name to the test name, so it must be unique in the suite and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ScanWithoutAttempts,
                         ::testing::Values(TZeroRetryCase{"primary", false}, TZeroRetryCase{"secondary", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Scan, ProgressViewShowsRateAddressAndAttempt)
{
    // Writes down the calls in order as text, so that one list comparison checks their number,
    // their arguments and their sequence.
    struct TView : TScanProgressView {
        void ShowScan(const QString &m) override { lines << QStringLiteral("show ") + m; }
        void ShowScanProgress(const QString &b, const QString &a, const QString &t) override
        {
            lines << QStringLiteral("%1 %2 %3").arg(b, a, t);
        }
        void HideScan() override { lines << QStringLiteral("hide"); }
        QStringList lines;
    } view;
    Start(Scenario({Meter(1, QStringLiteral("00000001"), 9600)}));
    // The view is a local object passed by pointer, so it has to outlive the scan below.
    form->SetScanView(&view);
    // Without the broadcast probe the range is scanned directly, so no line for 254 appears in the
    // view.
    TScanOptions o = Primary(0, 1, false);
    o.RetryCount = 2;
    Run(o);
    // Address 0 is silent and tried twice; address 1 answers at once.
    EXPECT_EQ(view.lines.mid(1), (QStringList{"9600 0 1", "9600 0 2", "9600 1 1", "hide"}));
    EXPECT_TRUE(view.lines.first().startsWith(QLatin1String("show Scanning ")));
}

// ---------------------------------------------------------------------------
// Meters that answer a probe but cannot be read

namespace {

// A meter that acknowledges at once but whose telegrams never come through whole.
QString Unreadable(int address, const QString &id, const QString &how = QStringLiteral(R"("drop_rate":1)"))
{
    // The faults are limited to telegrams, so the acknowledgement of a probe gets through and the
    // meter counts as present. The third argument says how its telegrams fail: by default all of
    // them are dropped.
    return Meter(address, id, 9600, QStringLiteral(R"("faults":{"answers":"telegrams",%1})").arg(how));
}

}  // namespace

// Both meters acknowledge at 254, so the range is scanned. Address 1 is read normally; address 3
// answers its probe but none of its reads, and goes to the unread list with the address, the rate
// and the last error.
TEST_F(Scan, MeterThatAnsweredButCouldNotBeReadIsListedAsUnread)
{
    Start(Scenario({Meter(1, QStringLiteral("00000001"), 9600), Unreadable(3, QStringLiteral("00000003"))}));
    Run(Primary(0, 4));
    EXPECT_EQ(FoundAddresses(), QVector<int>{1});
    ASSERT_EQ(list.Unread().size(), 1);
    const TUnreadMeter &u = list.Unread().first();
    EXPECT_EQ(u.Address, 3);
    EXPECT_EQ(u.Baud, 9600);
    EXPECT_TRUE(u.Error.startsWith(QLatin1String("Timeout expired. Device is not responding."))) << u.Error.toStdString();
    EXPECT_GE(LogIndex(QStringLiteral("The meter at address 3 answered but could not be read: "
                                      "Timeout expired. Device is not responding.")),
              0)
        << Log().join('\n').toStdString();
    EXPECT_TRUE(list.Collisions().isEmpty()) << "a meter that cannot be read is no collision";
}

// Here the telegrams do arrive, but damaged each time. The error must therefore speak of an
// invalid response, where a meter with dropped telegrams gives a timeout.
TEST_F(Scan, DamagedTelegramsThreeTimesOverMakeAnUnreadMeterNotACollision)
{
    Start(Scenario({Meter(1, QStringLiteral("00000001"), 9600),
                    Unreadable(3, QStringLiteral("00000003"), QStringLiteral(R"("noise_rate":1)"))}));
    Run(Primary(0, 4));
    EXPECT_EQ(FoundAddresses(), QVector<int>{1});
    ASSERT_EQ(list.Unread().size(), 1);
    EXPECT_EQ(list.Unread().first().Address, 3);
    EXPECT_TRUE(list.Unread().first().Error.contains(QLatin1String("Response is invalid or incomplete.")))
        << list.Unread().first().Error.toStdString();
    EXPECT_TRUE(list.Collisions().isEmpty());
}

struct TBroadcastUnreadCase {
    const char *name;
    int from, to;
    int unreadAddress;  // where the meter at 5 is reported
};

// The only meter on the bus answers the probe at 254 but can't be read there. Unlike silence, this
// must not end the scan.
class BroadcastUnread : public Scan, public ::testing::WithParamInterface<TBroadcastUnreadCase> {};

TEST_P(BroadcastUnread, MeterNotReadAtTheBroadcastAddressIsLookedForInTheRange)
{
    const TBroadcastUnreadCase &c = GetParam();
    Start(Scenario({Unreadable(5, QStringLiteral("00000005"))}));
    Run(Primary(c.from, c.to));
    const QVector<int> probed = ProbedPrimary(*sim);
    EXPECT_EQ(probed.first(), 254);
    // Everything after the first probe must be the full range: 3, 4, 5, 6 in one case and 0, 1, 2
    // in the other.
    EXPECT_EQ(probed.mid(1), Range(c.from, c.to)) << "the range is scanned";
    EXPECT_EQ(list.Count(), 0);
    // One entry only, even where the meter failed twice, at 254 and at 5. Its own address replaces
    // 254 when the range reaches it; with the range 0 to 2 it is never met there and 254 remains.
    ASSERT_EQ(list.Unread().size(), 1);
    EXPECT_EQ(list.Unread().first().Address, c.unreadAddress);
}

INSTANTIATE_TEST_SUITE_P(Cases, BroadcastUnread,
                         ::testing::Values(TBroadcastUnreadCase{"inside_the_range", 3, 6, 5},
                                           TBroadcastUnreadCase{"outside_the_range", 0, 2, 254}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Scan, SecondarySearchGoesOnAfterAMeterThatDidNotAnswerItsRead)
{
    // The meter whose last digit is 1 is selected first, never answers its
    // REQ_UD2, is deselected, and the search still finds the one ending in 8.
    Start(Scenario({Unreadable(1, QStringLiteral("12345671")), Meter(2, QStringLiteral("87654328"), 9600)}));
    Run(Secondary());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0).SecondaryAddress.Id, 0x87654328u);
    ASSERT_EQ(list.Unread().size(), 1);
    // A secondary search knows no primary address, and no telegram came to tell it, so the entry
    // has -1.
    EXPECT_EQ(list.Unread().first().Address, -1);
    // For the same reason the full number is unknown. The entry keeps the pattern that was
    // selected, with only the last digit fixed.
    EXPECT_EQ(list.Unread().first().SecondaryAddress.Id, 0xFFFFFFF1u);
    EXPECT_GE(LogIndex(QStringLiteral("The meter at address FFFFFFF1-FFFF-FF-FF answered but could not be read: "
                                      "Timeout expired. Device is not responding.")),
              0);
    EXPECT_TRUE(interaction.Errors.isEmpty());

    // On the line: the three REQ_UD2 of the unread meter, then its deselection,
    // then the search goes on with the next digit.
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    // Despite its name this gets the index of the first REQ_UD2 to 253, because the loop stops at
    // the first match. The checks below count from there.
    int lastRead = -1;
    for (int i = 0; i < frames.size(); ++i) {
        if (ShortC(frames[i]) == mbus::C_REQ_UD2 && ShortA(frames[i]) == 253) {
            lastRead = i;
            break;
        }
    }
    // Has to be an assertion that ends the test, since the index is used on the frames right after
    // it.
    ASSERT_GE(lastRead, 0);
    // The repeats must be equal byte for byte, so the FCB stays the same while the same telegram
    // is asked for.
    EXPECT_EQ(frames.value(lastRead + 1), frames[lastRead]);
    EXPECT_EQ(frames.value(lastRead + 2), frames[lastRead]);
    EXPECT_TRUE(IsSndNke(frames.value(lastRead + 3)) && ShortA(frames.value(lastRead + 3)) == 253);
    // The value call returns an empty array past the end, so a search that stopped early fails
    // this check instead of reading outside the list.
    EXPECT_TRUE(IsSelect(frames.value(lastRead + 4)));
    EXPECT_EQ(SecondaryAddressFromBytes(frames.value(lastRead + 4).mid(7, 8)).Id, 0xFFFFFFF2u);
    EXPECT_FALSE(sim->MeterState(0).Selected);
    EXPECT_FALSE(sim->MeterState(1).Selected);
}
