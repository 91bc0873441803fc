// The meter history end to end: the real serial code over a pseudo-terminal
// against simulated meters whose firmware keeps a year of daily consumption
// and data loggers. Every reading path (older ring, small and large FW2 ring,
// memory records, block rings in both layouts), wrap-around, cancel, the baud
// switch and the logger settings write.

#include "ops_test_support.h"

#include "devices/fw2/un_fw2_history_flows.h"
#include "devices/fw2/un_fw2_logger.h"
#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"
#include "sim_history.h"

#include <QDate>

#include <cmath>

using namespace ops;

namespace {

// Shared by the simulated meter and the TMeter that talks to it. The two must agree, and
// BaudSwitchGoesBackAfterTheRead expects a return to this rate.
constexpr int kBaud = 9600;

QString Meter(int type, int address, int version, const QString &device)
{
    // The device text goes in last because each arg call searches the whole string again; a
    // percent sign in it can then no longer be taken for a placeholder.
    return QStringLiteral(
               R"({"type":%1,"address":%2,"id":"%3","manufacturer":"QXA","version":%4,"medium":4,"baud":%5,)"
               R"("telegrams":[{"records":[{"dib":"04","vib":"06","value":44614}]}],"device":%6})")
        .arg(type)
        .arg(address)
        .arg(QStringLiteral("2026%1").arg(address, 4, 10, QLatin1Char('0')))
        .arg(version)
        .arg(kBaud)
        .arg(device);
}

TMeter At(uint8_t type, uint8_t address)
{
    TMeter m(type);
    m.CommParams.Baud = kBaud;
    m.CommParams.UseWakeup = false;
    m.Address = address;
    return m;
}

QString Failure(const std::function<void()> &step)
{
    // Other exception types pass through and fail the test. The text returned without an exception
    // differs from the messages the tests expect, so a step that unexpectedly succeeds fails the
    // comparison.
    try {
        step();
    } catch (const EQuillonException &e) {
        return e.Message();
    }
    return QStringLiteral("no failure");
}

// The fragment leaves the history object open, so the code that uses it adds the closing brace.
// daily_mean and seed must stay equal to those in Expected, or the computed days no longer match
// the simulated meter.
const char *kHistory = R"("history":{"days":600,"daily_mean":150,"records":12,"capacity":8,"seed":3)";

// A test calls StartWith first: it starts the bus and then builds reader and fw2 on form. A read
// puts its results into the TMeter passed to it, and Choose supplies the callback that answers the
// logger offer.
class HistoryBus : public TBusTest {
protected:
    void StartWith(const QStringList &meters)
    {
        Start(Scenario(meters));
        reader = std::make_unique<THistoryReader>(*form);
        fw2 = std::make_unique<TFw2Protocol>(*form);
    }
    void TearDown() override
    {
        // Both were built on form, so they are released before the base class takes down its own
        // parts.
        reader.reset();
        fw2.reset();
        TBusTest::TearDown();
    }
    // The user's choice in the read selection, remembering what was offered.
    std::function<std::optional<TLoggerChoice>(const TLoggerOffer &)> Choose(TLoggerKind kind, int count,
                                                                              bool baud = false)
    {
        return [this, kind, count, baud](const TLoggerOffer &o) {
            offer = o;
            return std::optional<TLoggerChoice>(TLoggerChoice{kind, count, baud});
        };
    }
    std::unique_ptr<THistoryReader> reader;
    std::unique_ptr<TFw2Protocol> fw2;
    TLoggerOffer offer;
};

// What the simulated firmware counted on a day, as the tool shows it.
double Expected(int daysAgo, double countsPerUnit, double scaleFactor)
{
    // The model computes the days afresh from mean and seed, so the expected values do not pass
    // through the bus or the reader.
    TSimHistorySetup s;
    s.DailyMean = 150;
    s.Seed = 3;
    const TSimHistoryModel model(s);
    // The value is rounded as whole counts and only then divided. With factor 10, a consumption of
    // 150.26 becomes 1503 counts and shows as 150.3. The upper limit FFFEh keeps FFFFh out of the
    // counts.
    return std::clamp(std::lround(model.DailyConsumption(daysAgo) * countsPerUnit), 0L, 0xFFFEL) / scaleFactor;
}

}  // namespace

TEST_F(HistoryBus, OlderTypeReadsTheFixedRing)
{
    StartWith({Meter(1, 5, 48, QStringLiteral(R"({"history":{"days":600,"daily_mean":150,"seed":3}})"))});
    TMeter meter = At(1, 5);
    std::vector<int> progress;
    reader->ReadDailyConsumption(meter, [&](int done, int total) {
        progress.push_back(done);
        EXPECT_EQ(total, 41);
    });
    // With 600 days simulated, the ring of 512 is full. The ASSERT guards the access to index 511
    // below.
    ASSERT_EQ(meter.DailyConsumption.Values.size(), 512);
    EXPECT_EQ(meter.IndexUnit, QStringLiteral("kWh"));
    EXPECT_EQ(meter.DailyConsumption.NewestDate, DateToSerial(QDate::currentDate().addDays(-1)));
    // Index 0 is yesterday, as NewestDate says, so index i lies i + 1 days back.
    for (int i : {0, 1, 6, 200, 511})
        EXPECT_DOUBLE_EQ(meter.DailyConsumption.Values[i], Expected(i + 1, 1, 1)) << i;
    EXPECT_EQ(progress.back(), 41);
    EXPECT_GE(LogIndex(QStringLiteral("Command executed successfully.")), 0);
}

struct TDailyCase {
    const char *name;
    int type, version;
    const char *fw2;
    int values;  // how many the ring gives back
    double factor;
};

class HistoryDaily : public HistoryBus, public ::testing::WithParamInterface<TDailyCase> {};

TEST_P(HistoryDaily, Fw2RingThroughTheMemoryMap)
{
    const TDailyCase &c = GetParam();
    // The brace added to kHistory closes the history object; the two in the format string close
    // fw2 and device.
    StartWith({Meter(c.type, 7, c.version,
                     QStringLiteral(R"({"fw2":{%1,%2}})").arg(QLatin1String(c.fw2), QLatin1String(kHistory) + '}'))});
    TMeter meter = At(uint8_t(c.type), 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    reader->ReadDailyConsumption(meter);
    const QVector<double> &v = meter.DailyConsumption.Values;
    ASSERT_EQ(v.size(), c.values);
    EXPECT_DOUBLE_EQ(meter.ScaleFactor, c.factor);
    // The factor is passed twice because the ring counts in steps of 1 / factor: factor 10 gives a
    // resolution of 0.1. The last index checks the oldest value, where a wrong wrap or ring length
    // would show.
    for (int i : {0, 1, 7, c.values - 1})
        EXPECT_DOUBLE_EQ(v[i], Expected(i + 1, c.factor, c.factor)) << i;
}

// Slot numbers go up in steps of two, so 2 to 958 holds 479 values and 0 to 958 holds 480. The
// large ring has 1408 / 2 + 1 = 705 places, more than the 600 simulated days, hence 600 values.
INSTANTIATE_TEST_SUITE_P(
    EveryRing, HistoryDaily,
    ::testing::Values(
        // Small ring (slots 2 to 958, wrapped: 600 days in 479 slots).
        TDailyCase{"SmallRingType7", 7, 8, R"("compiler_version":230,"system_flags":32,"scaling":3)", 479, 1},
        // Large ring of types 4 and 5 (slots 0 to 1408, not yet full).
        TDailyCase{"LargeRingType4", 4, 14, R"("compiler_version":520,"system_flags":32,"scaling":2)", 600, 10},
        // Large ring of a configured type 2 (slots 0 to 958, wrapped), pointer from the configuration.
        TDailyCase{"ConfiguredType2", 2, 13, R"("compiler_version":415,"system_flags":32,"scaling":3)", 480, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HistoryBus, MemoryModeRecordsNewestFirst)
{
    StartWith({Meter(7, 7, 8, QStringLiteral(R"({"fw2":{"compiler_version":230,"system_flags":32,"scaling":3,)"
                                             R"("history":{"records":30,"seed":3}}})"))});
    TMeter meter = At(7, 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    std::vector<int> done;
    TLoggerReadSink sink;
    sink.Progress = [&](int d, int total) {
        done.push_back(d);
        EXPECT_EQ(total, 5);
    };
    reader->ReadDataLogger(meter, Choose(TLoggerKind::Hourly, 5), sink);
    EXPECT_TRUE(offer.HourlyExists);
    EXPECT_FALSE(offer.DailyExists);
    EXPECT_EQ(offer.HourlyAvailable, 1269);  // (FFFFh - 2049) / 50
    // The choice was Hourly, yet memory records land in the Data list. The Hourly and Daily lists
    // are filled in block mode.
    const auto &list = meter.Loggers[size_t(TLoggerKind::Data)].Values;
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(done, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(meter.Counter1Unit, QStringLiteral("m3"));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime newest = SerialToDateTime(list[0].DateTime);
    // The newest record may be up to an hour old; the extra minute allows for the time the read
    // takes.
    EXPECT_LE(newest.secsTo(now), 3600 + 60);
    EXPECT_GE(newest.secsTo(now), 0);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(SerialToDateTime(list[i].DateTime).secsTo(SerialToDateTime(list[i - 1].DateTime)), 3600) << i;
    // Entry 0 is the newest and the energy register rises with time, so it must exceed the entry
    // four hours older.
    EXPECT_GT(list[0].Energy, list[4].Energy);
    EXPECT_GT(list[0].T1, list[0].T2);
    EXPECT_GT(list[0].Counter1, 0);
}

TEST_F(HistoryBus, MemoryModeReadsPastTheWrittenRecordsEndWithTheirEntriesKept)
{
    StartWith({Meter(4, 7, 14, QStringLiteral(R"({"fw2":{"compiler_version":520,"system_flags":32,"scaling":3,)"
                                             R"("history":{"records":3,"seed":3}}})"))});
    TMeter meter = At(4, 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    // Type 4 reads with the long form; the fourth record was never written (erased).
    const QString failure = Failure([&] { reader->ReadDataLogger(meter, Choose(TLoggerKind::Hourly, 5)); });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Invalid memory block - not initialized, reading canceled. @:")))
        << failure.toStdString();
    EXPECT_EQ(offer.HourlyAvailable, 1228);  // (10000h - 4096) / 50
    // The three records that were written come first, and the exception raised by the fourth does
    // not remove them from the meter.
    EXPECT_EQ(meter.Loggers[0].Values.size(), 3);
    // Wrapped from the pointer 3 down to 0, then to T - 1 = 1227.
    EXPECT_TRUE(failure.contains(QStringLiteral("@:")));
    EXPECT_GE(LogIndex(QStringLiteral("Wrap around, TotalRecordCount: 1228")), 0);
    EXPECT_GE(LogIndex(QStringLiteral("Wrap around, address: 000004CC")), 0);
}

TEST_F(HistoryBus, BlockModeWrapsAtTheHighestIndex)
{
    StartWith({Meter(5, 7, 16, QStringLiteral(R"({"fw2":{"compiler_version":601,"system_flags":32,"scaling":3,)"
                                             R"("history":{"records":12,"capacity":8,"hourly_flags":2,"daily_flags":1,"seed":3}}})"))});
    TMeter meter = At(5, 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    // Checked first, because a meter in memory mode would send the rest of the test through a
    // different reading path.
    ASSERT_TRUE(THistoryReader::IsBlockMode(meter));
    // Twelve records went through eight places, so eight are left. Reading all of them has to
    // cross the end of the ring.
    reader->ReadDataLogger(meter, Choose(TLoggerKind::Hourly, 8));
    EXPECT_TRUE(offer.DailyExists);
    EXPECT_EQ(offer.HourlyAvailable, 8);
    EXPECT_EQ(meter.LoggerParams.HourlyPackage, 2);
    const auto &list = meter.Loggers[size_t(TLoggerKind::Hourly)].Values;
    ASSERT_EQ(list.size(), 8);
    // Steady steps of one hour over all eight entries show that the order survives the wrap.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(SerialToDateTime(list[i].DateTime).secsTo(SerialToDateTime(list[i - 1].DateTime)), 3600) << i;
    EXPECT_GE(LogIndex(QStringLiteral("Wrap around! Pointer: 0007 hex")), 0);
    // Package 2: mass and the auxiliary values are there, Td is not.
    EXPECT_GT(list[0].Mass, 0);
    EXPECT_GT(list[0].Aux1, 0);
    EXPECT_EQ(list[0].Td, 0);

    // The daily logger decodes with the hourly package too.
    reader->ReadDataLogger(meter, Choose(TLoggerKind::Daily, 3));
    const auto &daily = meter.Loggers[size_t(TLoggerKind::Daily)].Values;
    ASSERT_EQ(daily.size(), 3);
    EXPECT_EQ(SerialToDateTime(daily[1].DateTime).secsTo(SerialToDateTime(daily[0].DateTime)), 86400);
}

TEST_F(HistoryBus, HeatMeterBlocksCarryErrorTracks)
{
    // The hourly_flags value 9 is 01h plus the error-tracking bit 08h, the same value that
    // LoggerSettingsWriteSendsFlagsAndInterval reaches by setting the flag.
    StartWith({Meter(2, 7, 13, QStringLiteral(R"({"fw2":{"compiler_version":415,"system_flags":32,"scaling":3,)"
                                             R"("history":{"records":30,"hourly_flags":9,"error_track":true,"seed":3}}})"))});
    TMeter meter = At(2, 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    std::vector<std::pair<int, bool>> events;
    TLoggerReadSink sink;
    sink.Entry = [&](TLoggerKind kind, int index, const TFw2LoggerEntry &, bool appended) {
        EXPECT_EQ(kind, TLoggerKind::Hourly);
        events.emplace_back(index, appended);
    };
    // 30 records and one error-track block before record 10 (and 30 is past it).
    reader->ReadDataLogger(meter, Choose(TLoggerKind::Hourly, 25), sink);
    const auto &list = meter.Loggers[1].Values;
    // Of the 25 blocks asked for, one is the error track. It adds to an entry instead of making a
    // new one, hence 24.
    ASSERT_EQ(list.size(), 24);
    // Counted from 0, the newest of 30 records is 29, so record 10 is entry 19. The read runs
    // backwards, so the block before that record comes next and updates the entry, which the sink
    // reports with appended false.
    const auto updated = std::find(events.begin(), events.end(), std::pair<int, bool>{19, false});
    ASSERT_NE(updated, events.end());
    EXPECT_NE(list[19].ErrorTrack[0].DateTime, 0);
    EXPECT_EQ(list[19].ErrorTrack[0].Code, 0x0004);
    // The neighbouring entry must stay empty; a value here would mean that the track was attached
    // to the wrong record.
    EXPECT_EQ(list[18].ErrorTrack[0].DateTime, 0);
    EXPECT_GT(list[0].EnergyTariff, 0);
}

TEST_F(HistoryBus, CancelKeepsTheEntriesReadSoFar)
{
    StartWith({Meter(5, 7, 16, QStringLiteral(R"({"fw2":{"compiler_version":601,"system_flags":32,"scaling":3,)"
                                             R"("history":{"records":40,"seed":3}}})"))});
    TMeter meter = At(5, 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    TLoggerReadSink sink;
    // The request comes from within the callback for the third entry, and the read ends before a
    // fourth is stored. With 40 records present and 20 asked for, the count alone would not end it
    // there.
    sink.Entry = [&](TLoggerKind, int index, const TFw2LoggerEntry &, bool) {
        if (index == 2)
            form->RequestCancel();
    };
    const QString failure = Failure([&] { reader->ReadDataLogger(meter, Choose(TLoggerKind::Hourly, 20), sink); });
    EXPECT_EQ(failure, QStringLiteral("Communication terminated by the user."));
    EXPECT_EQ(meter.Loggers[1].Values.size(), 3);
}

TEST_F(HistoryBus, MeterThatStopsAnsweringKeepsTheEntriesRead)
{
    StartWith({Meter(5, 7, 16, QStringLiteral(R"({"fw2":{"compiler_version":601,"system_flags":32,"scaling":3,)"
                                             R"("history":{"records":40,"seed":3}}})"))});
    TMeter meter = At(5, 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    TLoggerReadSink sink;
    sink.Entry = [&](TLoggerKind, int index, const TFw2LoggerEntry &, bool) {
        if (index == 1)
            sim->Stop();  // the bus goes quiet in the middle of the read
    };
    const QString failure = Failure([&] { reader->ReadDataLogger(meter, Choose(TLoggerKind::Hourly, 20), sink); });
    // Only some failure is required; its text is left open. The entries with index 0 and 1 were
    // stored before the bus went quiet.
    EXPECT_NE(failure, QStringLiteral("no failure"));
    EXPECT_EQ(meter.Loggers[1].Values.size(), 2);
}

TEST_F(HistoryBus, BaudSwitchGoesBackAfterTheRead)
{
    StartWith({Meter(5, 7, 16, QStringLiteral(R"({"fw2":{"compiler_version":601,"system_flags":32,"scaling":3,)"
                                             R"("history":{"records":10,"seed":3}}})"))});
    TMeter meter = At(5, 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    reader->ReadDataLogger(meter, Choose(TLoggerKind::Hourly, 3, true));
    EXPECT_EQ(meter.Loggers[1].Values.size(), 3);
    EXPECT_EQ(meter.CommParams.Baud, kBaud);
    QVector<uint8_t> cis;
    // In a long M-Bus frame, which starts with 68h, byte 6 is the CI field. The values B8h to BFh
    // set the baud rate: BEh switches to 19200 and BDh back to 9600. The size test keeps the
    // access to byte 6 in range.
    for (const QByteArray &f : ReceivedFrames(*sim))
        if (f.size() > 6 && uint8_t(f.at(0)) == 0x68 && (uint8_t(f.at(6)) & 0xF8) == 0xB8)
            cis << uint8_t(f.at(6));
    EXPECT_EQ(cis, (QVector<uint8_t>{0xBE, 0xBD}));
    // The meter answers at its own rate again.
    reader->ReadDataLogger(meter, Choose(TLoggerKind::Hourly, 1));
    // One entry, not four: a new read replaces the list left by the read before.
    EXPECT_EQ(meter.Loggers[1].Values.size(), 1);
}

TEST_F(HistoryBus, SmallRingPointerOutsideIsReported)
{
    // A type-8 meter whose daily pointer reads 03C0h (960), beyond the small ring.
    StartWith({Meter(8, 8, 112, QStringLiteral(R"({"fw2":{"compiler_version":231,"system_flags":32,"scaling":3,)"
                                              R"("memory":{"02B8":"C003"}}})"))});
    // The bytes C0 03 give 03C0h, low byte first. The small ring ends at slot 958 and slots go in
    // steps of two, so 960 is the first one past it.
    TMeter small = At(8, 8);
    const QString failure = Failure([&] { reader->ReadDailyConsumption(small); });
    EXPECT_EQ(failure, QStringLiteral("Error : Invalid daily consumption logger memory date index has been read."
                                      "000000960 dec 000003c0 hex"));
    EXPECT_TRUE(small.DailyConsumption.Values.isEmpty());
}

TEST_F(HistoryBus, HalfWrittenRecordIsReadAgainTwiceThenRefused)
{
    // Three records at 2048, 2098 and 2148; the newest ends in FF FF.
    StartWith({Meter(7, 7, 8, QStringLiteral(R"({"fw2":{"compiler_version":230,"history":{"records":3,"seed":3},)"
                                             R"("eeprom":{"0894":"FFFF"}}})"))});
    // A record has 50 bytes, so the newest starts at 2148 (0864h) and its last two bytes lie at
    // 2196 (0894h), where the eeprom entry puts FF FF.
    TMeter meter = At(7, 7);
    const QString failure = Failure([&] { reader->ReadDataLogger(meter, Choose(TLoggerKind::Hourly, 2)); });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Invalid memory block - not initialized, reading canceled. @:0864 D:")))
        << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QStringLiteral("FF FF")));
    int repeats = 0;
    for (const QString &line : Log())
        repeats += line.startsWith(QStringLiteral("Invalid memory block - reading will be repeated. @:0864 D:"));
    // Two repeats after the first attempt make three reads of the same address before the refusal.
    EXPECT_EQ(repeats, 2);
    EXPECT_TRUE(meter.Loggers[0].Values.isEmpty());
}

TEST_F(HistoryBus, MemorySize1000hHasNoLogger)
{
    StartWith({Meter(7, 7, 8, QStringLiteral(R"({"fw2":{"compiler_version":230,"system_flags":32,"scaling":3,)"
                                             R"("memory":{"0346":"0010"}}})"))});
    TMeter meter = At(7, 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    bool asked = false;
    // The callback must not run: the meter is turned down before an offer is made, with an
    // information message instead of an exception.
    reader->ReadDataLogger(meter, [&](const TLoggerOffer &) {
        asked = true;
        return std::optional<TLoggerChoice>();
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(interaction.Informations, QStringList{QStringLiteral("Data logger is not supported by this meter.")});
}

TEST_F(HistoryBus, LoggerSettingsWriteSendsFlagsAndInterval)
{
    StartWith({Meter(5, 7, 16, QStringLiteral(R"({"fw2":{"compiler_version":601,"system_flags":32,"scaling":3,)"
                                             R"("history":{"records":10,"interval":15,"hourly_flags":1,"seed":3}}})")),
               Meter(7, 8, 8, QStringLiteral(R"({"fw2":{"compiler_version":230,"system_flags":32,"scaling":3}})"))});
    TMeter meter = At(5, 7);
    fw2->IdentifyFw2(meter, TSndNke::Send);
    TLoggerSettings s = reader->CurrentLoggerSettings(meter);
    EXPECT_TRUE(s.BlockMode);
    EXPECT_EQ(s.IntervalMinutes, 15);
    EXPECT_FALSE(s.Averaged);
    EXPECT_EQ(s.Flags, 0x01);
    // Adding the bit to the meter's own flags keeps 01h, so the value read back is 01h + 08h =
    // 09h.
    s.Flags |= fw2::kErrorTrackingFlag;
    s.IntervalMinutes = 60;
    s.Averaged = true;
    reader->WriteLoggerSettings(meter, s);
    // The meter now reports the new flags.
    reader->ReadLoggerParams(meter);
    EXPECT_EQ(meter.LoggerParams.HourlyFlags, 0x09);

    TMeter memory = At(7, 8);
    fw2->IdentifyFw2(memory, TSndNke::Send);
    TLoggerSettings m;
    m.IntervalMinutes = 30;
    m.Averaged = false;
    // Emptied so that the writing line can be expected at index 0, as the first entry of this
    // write.
    ClearLog();
    reader->WriteLoggerSettings(memory, m);
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    const QByteArray last = frames.last();
    // The first seven bytes are the frame header up to the CI field, so this is the start of the
    // data. The last two bytes, 1E 00, are the 30 minutes, low byte first.
    EXPECT_EQ(last.mid(7, 7).toHex(' '), QByteArray("0f 01 1f 20 8b 1e 00"));
    EXPECT_EQ(LogIndex(QStringLiteral("Writing data logger settings ...")), 0);
}

// The setup flow claims success only once the meter shows the new interval and flags.
TEST_F(HistoryBus, LoggerSetupIsReadBackBeforeSuccess)
{
    StartWith({Meter(5, 7, 16, QStringLiteral(R"({"fw2":{"compiler_version":601,"system_flags":32,"scaling":3,)"
                                             R"("history":{"records":10,"interval":15,"hourly_flags":1,"seed":3}}})"))});
    TMeter meter = At(5, 7);
    THistoryCommands commands(*form);
    // The callback receives the current settings and returns a changed copy, so fields it does not
    // touch keep their values.
    commands.SetupLogger(meter, [](const TLoggerSettings &current, const TLoggerParams &) {
        TLoggerSettings s = current;
        s.IntervalMinutes = 60;
        s.Averaged = true;
        s.Flags |= fw2::kErrorTrackingFlag;
        return std::optional<TLoggerSettings>(s);
    });
    const int written = LogIndex(QStringLiteral("Writing data logger settings ..."));
    const int success = LogIndex(QStringLiteral("Command executed successfully."), written);
    ASSERT_GE(written, 0);
    EXPECT_GT(success, written);
    // The search starts at the writing line, so a request made before the write does not count as
    // the read-back.
    EXPECT_GE(LogIndex(QStringLiteral("REQ_UD2"), written), 0) << "read back before the success line";
    EXPECT_LT(LogIndex(QStringLiteral("REQ_UD2"), written), success);
    EXPECT_EQ(interaction.Informations.size(), 1);
    TLoggerSettings now = reader->CurrentLoggerSettings(meter);
    EXPECT_EQ(now.IntervalMinutes, 60);
    EXPECT_TRUE(now.Averaged);
}

// The simulated meter's energy register rises through every hour, also over
// midnight, where the day's own consumption starts again from zero.
TEST(SimHistoryModel, EnergyRegisterNeverRunsBack)
{
    TSimHistorySetup s;
    s.DailyMean = 150;
    s.Seed = 3;
    // Five past midnight puts each hourly step at five past, with one step per day crossing
    // midnight. The fixed time keeps the result independent of the clock.
    const QDateTime now(QDate(2026, 12, 17), QTime(0, 5));
    const TSimHistoryModel model(s, now);
    double previous = model.StateAt(now.addSecs(-3600 * 24 * 40)).Energy;
    for (int h = 24 * 40 - 1; h >= 0; --h) {
        const double energy = model.StateAt(now.addSecs(-3600 * h)).Energy;
        EXPECT_GE(energy, previous) << now.addSecs(-3600 * h).toString(Qt::ISODate).toStdString();
        previous = energy;
    }
    // A day's rise is that day's consumption.
    const QDateTime yesterday(now.date().addDays(-1), QTime(0, 0));
    // Day 1 is counted back from the fixed now given to the model, so it is the same day that
    // yesterday names.
    EXPECT_NEAR(model.StateAt(yesterday.addDays(1)).Energy - model.StateAt(yesterday).Energy,
                model.DailyConsumption(1), 1e-6);
}
