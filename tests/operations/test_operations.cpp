// The operation frame and the meter readout against the simulated bus:
// what went over the line (the simulator's log) and what the meter record
// and the output window show afterwards.

#include <cerrno>
#include "transport/un_cmm_rs232.h"
#include "ops_test_support.h"

#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"

#include <future>
#include <thread>

using namespace ops;

namespace {

// The default 254 is the M-Bus address that any meter answers, so it suits a meter whose own
// address is not known yet.
TMeter MeterAt(uint8_t type, int baud, uint8_t address = 254)
{
    TMeter m(type);
    m.CommParams.Baud = baud;
    m.Address = address;
    return m;
}

// The identification numbers of the selection frames in the list.
uint32_t SelectedId(const QByteArray &frame) { return SecondaryAddressFromBytes(frame.mid(7, 8)).Id; }
// A selection is a long frame of 17 bytes: 68 L L 68, then C, A and CI, 8 address bytes, checksum
// and stop byte. That puts CI at index 6 and the address at 7, where SelectedId takes it. The size
// is tested first so that at(6) is not reached on a shorter frame.
bool IsSelect(const QByteArray &frame) { return frame.size() == 17 && uint8_t(frame.at(6)) == mbus::CI_SELECT; }
bool IsSndNke(const QByteArray &f, int a) { return ShortC(f) == mbus::C_SND_NKE && ShortA(f) == a; }
// The mask CFh removes the FCB (20h) and FCV (10h) bits. 5Bh and 7Bh both become 4Bh, so a request
// matches in either toggle state.
bool IsReqUd2(const QByteArray &f, int a) { return (ShortC(f) & 0xCF) == 0x4B && ShortA(f) == a; }

}  // namespace

// ---------------------------------------------------------------------------
// Port

TEST_F(TBusTest, PortOpenSequenceLogsTheOpeningOnceAndSendsOneSlashWithoutLoggingTheModemLines)
{
    Start(Scenario({Meter(1, QStringLiteral("00000001"), 9600)}));
    form->SetDebugMode(true);
    form->EnsurePortOpen();
    ASSERT_TRUE(form->IsConnected());

    const QString connected = QStringLiteral("Connected to ") + form->GetDescription();
    const QStringList log = Log();
    EXPECT_EQ(log.count(QStringLiteral("Connecting...")), 1) << log.join('\n').toStdString();
    EXPECT_EQ(log.count(connected), 1);
    // 2Fh is the character "/". Comparing the whole filtered list, not just looking for the entry,
    // also shows that nothing else was written.
    EXPECT_EQ(log.filter(QStringLiteral(">> ")), QStringList{QStringLiteral(">> 2F")});
    EXPECT_TRUE(log.filter(QStringLiteral("DTR")).isEmpty() && log.filter(QStringLiteral("RTS")).isEmpty());
    // The scenario's meter runs at 9600 baud, so 2400 is the rate of the opening itself and not
    // taken from a meter.
    EXPECT_EQ(form->CurrentBaudRate(), 2400);
    EXPECT_EQ(form->Communicator().GetSetting(QStringLiteral("Parity")), QStringLiteral("E"));
    EXPECT_EQ(form->Communicator().GetSetting(QStringLiteral("DataBits")), QStringLiteral("8"));

    // The simulator sees the one "/" as a byte that is no frame.
    EXPECT_TRUE(sim->Log().WaitFor(
        [](const QVector<TSimLogEntry> &l) {
            // The predicate may run before the byte has arrived, so the empty list is ruled out
            // before first() is used.
            return !l.isEmpty() && l.first().Bytes == QByteArrayLiteral("/") &&
                   l.first().Note.startsWith(QLatin1String("ignored"));
        },
        std::chrono::seconds(3)));
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}

TEST_F(TBusTest, OfferedLineIsPreselectedAndUsedForThisRunOnly)
{
    Start(Scenario({Meter(1, QStringLiteral("00000001"), 2400)}));
    // This form replaces the one used so far, and the log is attached again because the hook
    // belongs to the form.
    form = std::make_unique<TFormCommunication>(interaction, Store());
    AttachLog();
    // The offered line goes by the number 257 in the port list. Answering 257 from Ports therefore
    // picks this device path and not a COM port.
    form->OfferPort(TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()}, 257);
    // The 5 is a marker. It has to survive both the choice of the offered line and the failed
    // attempt at COM 250, which shows that neither writes the stored number.
    Options().SetCOMNumber(5);

    interaction.Ports = {257};
    EXPECT_TRUE(form->ChoosePort(QStringLiteral("Quillon 3")));
    EXPECT_EQ(interaction.PortPreselections, QList<int>{257});
    EXPECT_TRUE(form->IsConnected());
    EXPECT_TRUE(form->UsesOfferedPort());
    EXPECT_EQ(Options().COMNumber(), 5);  // the stored port stays

    // A COM port that cannot be opened: the offered line is closed, the
    // stored port unchanged, and the list is offered again on request.
    interaction.Ports = {250};
    EXPECT_FALSE(form->ChoosePort(QStringLiteral("COM number...")));
    EXPECT_EQ(interaction.PortPreselections.last(), 257);
    EXPECT_FALSE(form->UsesOfferedPort());
    EXPECT_EQ(Options().COMNumber(), 5);

    interaction.Ports = {257};
    EXPECT_TRUE(form->ChoosePort(QStringLiteral("COM number...")));
    EXPECT_TRUE(form->UsesOfferedPort());
}

TEST_F(TBusTest, TypedPortIsOpenedAndKeptLikeAComNumber)
{
    Start(Scenario({Meter(1, QStringLiteral("00000001"), 2400)}));
    form = std::make_unique<TFormCommunication>(interaction, Store());
    AttachLog();
    Options().SetCOMNumber(5);

    // A device path typed in the port list opens that line and is stored beside the COM number.
    interaction.TypedPorts = {TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()}};
    EXPECT_TRUE(form->ChoosePort(QStringLiteral("COM number...")));
    EXPECT_TRUE(form->IsConnected());
    EXPECT_EQ(Options().COMDevice(), sim->SlavePath());
    EXPECT_EQ(Options().COMNumber(), 5);

    // The next run opens it again without asking.
    form.reset();
    // The old form is destroyed beforehand, because make_unique would otherwise build the new one
    // while the old one still held the line. The two forms share only the store and the
    // interaction, so the DevicePath found below must come from the saved options.
    form = std::make_unique<TFormCommunication>(interaction, Store());
    EXPECT_EQ(form->StoredPort().Kind, TPortKind::DevicePath);
    form->EnsurePortOpen();
    EXPECT_TRUE(form->IsConnected());
    // The list shows it preselected.
    interaction.TypedPorts = {TPortAddress{TPortKind::DevicePath, 0, sim->SlavePath()}};
    EXPECT_TRUE(form->ChoosePort(QStringLiteral("COM number...")));
    // An ASSERT, because last() in the next check must not be called on an empty list.
    ASSERT_FALSE(interaction.PortAddressPreselections.isEmpty());
    EXPECT_EQ(interaction.PortAddressPreselections.last().Device, sim->SlavePath());

    // A stored text that names no port falls back to the COM number.
    Options().SetCOMDevice(QStringLiteral("nonsense"));
    // The form is not rebuilt after the option changed, so StoredPort has to look at the options
    // when it is called. The number 5 is still there because the typed ports were stored beside it
    // and not in its place.
    EXPECT_EQ(form->StoredPort().Kind, TPortKind::ComNumber);
    EXPECT_EQ(form->StoredPort().Number, 5);
}

TEST(PortOpenFailure, NamesTheDeviceNodeAndHowToGetAccess)
{
    // The using declaration makes OpenFailureText callable from the test. No port is opened here:
    // the errors are built by hand, so the texts do not depend on the devices of the machine.
    struct TExposed : TSerialCommunicator {
        using TSerialCommunicator::OpenFailureText;
    } com;
    // Number 33 stands for /dev/ttyUSB0 here, and the message has to give both names: the one the
    // user chose and the node whose access rights matter.
    com.SetSetting(QStringLiteral("ComNumber"), QStringLiteral("33"));
    const QString denied =
        com.OpenFailureText(ELinePortError(ELinePortError::TKind::CannotOpen, QStringLiteral("Permission denied"), EACCES));
    EXPECT_TRUE(denied.contains(QStringLiteral("COM33"))) << denied.toStdString();
    EXPECT_TRUE(denied.contains(QStringLiteral("/dev/ttyUSB0"))) << denied.toStdString();
    EXPECT_TRUE(denied.contains(QStringLiteral("dialout"))) << denied.toStdString();
    EXPECT_TRUE(denied.contains(QStringLiteral("udev"))) << denied.toStdString();
    // Another failure names the node but gives no access advice.
    const QString busy =
        com.OpenFailureText(ELinePortError(ELinePortError::TKind::CannotOpen, QStringLiteral("Device or resource busy"), EBUSY));
    // Both errors have the kind CannotOpen and differ in text and errno. EACCES brings the advice
    // on dialout and udev, EBUSY does not, since more rights would not free a busy device.
    EXPECT_TRUE(busy.contains(QStringLiteral("/dev/ttyUSB0")));
    EXPECT_FALSE(busy.contains(QStringLiteral("dialout")));
}

TEST_F(TBusTest, PortThatCannotBeOpenedFailsTheOperation)
{
    Start(Scenario({Meter(1, QStringLiteral("00000001"), 9600)}));
    // The override takes the place of the simulator's line, so the failure comes from the opening
    // that ReadoutMeter does itself.
    form->SetPortOverride(TPortAddress{TPortKind::DevicePath, 0, QStringLiteral("/nonexistent/ttyQ9")});
    TMeter meter = MeterAt(0, 9600, 1);
    try {
        form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);
        // FAIL returns from the test function, so the checks after the catch block run only when
        // the exception came.
        FAIL() << "read without a port";
    } catch (const EComException &e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_FALSE(form->IsConnected());
    // A failed operation has to put RetryCount back to 1, or the next one would start with the
    // raised count. LastReadTime stays 0 because nothing was read.
    EXPECT_EQ(form->Protocol().RetryCount, 1);
    EXPECT_EQ(meter.LastReadTime, 0);
}

// ---------------------------------------------------------------------------
// Readout

struct TUpdateCase {
    const char *name;
    bool updateAddress;
    // The meter answers as 5 and the record starts at 254, so the expected value tells whether the
    // read wrote the found address into the record. LastAddress is 5 in both cases.
    int expectedAddress;
};

class ReadoutUpdate : public TBusTest, public ::testing::WithParamInterface<TUpdateCase> {};

TEST_P(ReadoutUpdate, ThreeTelegramsAlternateTheFcbAndUpdateTheRecord)
{
    const TUpdateCase &c = GetParam();
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 9600, {},
                          Telegram(10, true) + ',' + Telegram(20, true) + ',' + Telegram(30))}));
    Options().SetUpdateAddress(c.updateAddress);
    TMeter meter = MeterAt(0, 9600);  // never read: address 254
    meter.Readout.append(TCounterResult());  // cleared first

    form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);

    // Three records and not four: the one appended before the read was removed by
    // TClearFirst::Clear.
    ASSERT_EQ(meter.Readout.size(), 3);
    EXPECT_EQ(meter.Readout[0].RawValue, 10);
    EXPECT_EQ(meter.Readout[1].RawValue, 20);
    EXPECT_EQ(meter.Readout[2].RawValue, 30);
    EXPECT_EQ(meter.LastAddress, 5);
    EXPECT_EQ(meter.Address, c.expectedAddress);
    EXPECT_EQ(meter.SecondaryAddress.Id, 0x12345678u);
    EXPECT_NE(meter.LastReadTime, 0);
    EXPECT_EQ(form->Protocol().RetryCount, 1);

    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    // One SND_NKE and one REQ_UD2 for each of the three telegrams. The requests go 5Bh, 7Bh, 5Bh,
    // toggling the FCB bit 20h each time. With an unchanged bit a meter takes the request for a
    // repetition and sends the previous telegram again.
    ASSERT_EQ(frames.size(), 4);
    EXPECT_TRUE(IsSndNke(frames[0], 254));
    EXPECT_EQ(ShortC(frames[1]), 0x5B);
    EXPECT_EQ(ShortC(frames[2]), 0x7B);
    EXPECT_EQ(ShortC(frames[3]), 0x5B);
    // The success line belongs to a telegram: four frames went out, but the SND_NKE adds no line,
    // so the count is 3 and not 4.
    EXPECT_EQ(Log().count(QStringLiteral("Command executed successfully.")), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadoutUpdate,
                         ::testing::Values(TUpdateCase{"update_on", true, 5}, TUpdateCase{"update_off", false, 254}),
                         [](const auto &info) { return std::string(info.param.name); });

// Each case makes a different frame the first one without an answer: REQ_UD2, SND_NKE or the
// Kestrel preparation of type 21. Three attempts of that frame end the read, so the frames planned
// after it are not sent.
struct TRetryCase {
    const char *name;
    TSndNke sndNke;
    uint8_t meterType;
    QStringList labels;  // logged attempt labels, in order
    int sentFrames;      // all to the silent address
};

class ReadoutRetries : public TBusTest, public ::testing::WithParamInterface<TRetryCase> {};

TEST_P(ReadoutRetries, SilentMeterIsAskedThreeTimesThenTheReadFails)
{
    const TRetryCase &c = GetParam();
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 9600)}));
    TMeter meter = MeterAt(c.meterType, 9600, 7);  // nobody at 7
    try {
        form->ReadoutMeter(meter, c.sndNke, TReadLog::Logged, -1, TClearFirst::Clear);
        FAIL() << "a silent meter was read";
    } catch (const EComException &e) {
        EXPECT_TRUE(e.IsTimeout);
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("Timeout expired. Device is not responding.")))
            << e.Message().toStdString();
    }
    // Lines that start with the first label are collected, so "REQ_UD2" also catches "REQ_UD2 (2)"
    // and "REQ_UD2 (3)". A fourth attempt would turn up as an extra entry and fail the comparison.
    QStringList labels;
    for (const QString &l : Log())
        if (l.startsWith(c.labels.first()))
            labels << l;
    EXPECT_EQ(labels, c.labels);
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    EXPECT_EQ(frames.size(), c.sentFrames);
    // A short frame is 10 C A checksum 16, with the address at index 2. A long frame begins 68 L L
    // 68 C A, which puts it at index 5.
    for (const QByteArray &f : frames)
        EXPECT_EQ(uint8_t(f.at(f.size() == 5 ? 2 : 5)), 7) << "nothing goes to another address";
    EXPECT_EQ(meter.LastReadTime, 0);
    // The record was given address 7, but LastAddress still has its initial 254: it is set from an
    // answer, not from the address asked.
    EXPECT_EQ(meter.LastAddress, 254);
    EXPECT_EQ(form->Protocol().RetryCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadoutRetries,
    ::testing::Values(
        TRetryCase{"req_ud2", TSndNke::Skip, 0, {"REQ_UD2", "REQ_UD2 (2)", "REQ_UD2 (3)"}, 3},
        TRetryCase{"snd_nke_fails_before_any_req_ud2", TSndNke::Send, 0, {"SND_NKE", "SND_NKE (2)", "SND_NKE (3)"}, 3},
        TRetryCase{"kestrel_preparation_fails_before_any_req_ud2", TSndNke::Skip, 21,
                   {"Kestrel - Select mixed protocol", "Kestrel - Select mixed protocol (2)",
                    "Kestrel - Select mixed protocol (3)"},
                   3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TBusTest, KestrelDuplexSwitchesToTheMixedProtocolBeforeReading)
{
    Start(Scenario({Meter(4, QStringLiteral("22334455"), 9600, {}, Telegram(1, true) + ',' + Telegram(2))}));
    TMeter meter = MeterAt(21, 9600, 4);
    // Type 21 puts two SND_UD frames in front of the requests. Although 1 is passed here where the
    // other logged reads pass -1, both telegrams are fetched, so four frames go out in all.
    form->ReadoutMeter(meter, TSndNke::Skip, TReadLog::Logged, 1, TClearFirst::Clear);

    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames[0], BuildSndUD(4, mbus::CI_DATA_SEND,
                                    QByteArray::fromHex("0F074D0007033A6A6B6C5B003C021517181A1B1D1E2021232426272"
                                                        "92A2C2D2F30323335")));
    EXPECT_EQ(frames[1], BuildSndUD(4, mbus::CI_DATA_SEND, QByteArray::fromHex("0F07554D")));
    EXPECT_EQ(ShortC(frames[2]), 0x5B);
    EXPECT_EQ(ShortC(frames[3]), 0x7B) << "the mixed-protocol readout reads every telegram";
    EXPECT_EQ(meter.Readout.size(), 2);
    EXPECT_GE(LogIndex(QStringLiteral("Kestrel - Switch to mixed protocol")),
              LogIndex(QStringLiteral("Kestrel - Select mixed protocol")));
}

TEST_F(TBusTest, SecondaryAddressedReadSelectsAgainAfterSndNkeAndDeselectsAtTheEnd)
{
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 9600)}));
    TMeter meter = MeterAt(0, 9600);
    meter.UseSecondaryAddress = true;
    meter.SecondaryAddress.Id = 0x12345678;
    form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);

    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    // The order is selection, SND_NKE, selection, REQ_UD2, SND_NKE. An SND_NKE to 253 also ends
    // the selection, so without the second selection no meter would answer the request to 253. The
    // last SND_NKE leaves the bus with no meter selected.
    ASSERT_EQ(frames.size(), 5);
    EXPECT_TRUE(IsSelect(frames[0]));
    EXPECT_EQ(SelectedId(frames[0]), 0x12345678u);
    EXPECT_TRUE(IsSndNke(frames[1], 253));
    EXPECT_TRUE(IsSelect(frames[2]));
    EXPECT_TRUE(IsReqUd2(frames[3], 253));
    EXPECT_TRUE(IsSndNke(frames[4], 253));
    EXPECT_EQ(meter.LastAddress, 5);
    EXPECT_EQ(meter.Address, 5);
    // The test gave only the identification number for the selection, so the manufacturer was
    // filled in by the read.
    EXPECT_EQ(meter.SecondaryAddress.Manufacturer, TextToManufacturer(QStringLiteral("QXA")));
    EXPECT_FALSE(sim->MeterState(0).Selected);
}

TEST_F(TBusTest, FailedReadOfASelectedMeterStillDeselects)
{
    // A reserved special DIF (3Fh): the decoder refuses the telegram.
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 9600, {},
                          QStringLiteral(R"({"hex":"681010680805727856341201470104000000003F1F16"})"))}));
    // Apart from the DIF the frame is well formed: the length 10h covers the 16 bytes from 08 to
    // 3F, and their sum 21Fh gives the checksum 1Fh. So the failure comes from decoding the data,
    // as EMBusException, and not from the line.
    TMeter meter = MeterAt(0, 9600);
    meter.UseSecondaryAddress = true;
    meter.SecondaryAddress.Id = 0x12345678;
    // The opening SND_NKE is skipped, so the SND_NKE found at the end of the log can only be the
    // deselection.
    EXPECT_THROW(form->ReadoutMeter(meter, TSndNke::Skip, TReadLog::Logged, -1, TClearFirst::Clear), EMBusException);

    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_TRUE(IsSndNke(frames.last(), 253)) << "the deselection is the last frame";
    EXPECT_FALSE(sim->MeterState(0).Selected);
    EXPECT_EQ(meter.LastReadTime, 0);
    EXPECT_EQ(form->Protocol().RetryCount, 1);
}

TEST_F(TBusTest, UnacknowledgedSelectionSendsNoDeselection)
{
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 9600)}));
    TMeter meter = MeterAt(0, 9600);
    meter.UseSecondaryAddress = true;
    // No meter in the scenario has this number, so the selection is not acknowledged. The read
    // gives up before its SND_NKE, and as nothing was selected there is nothing to deselect
    // either.
    meter.SecondaryAddress.Id = 0x87654321;
    EXPECT_THROW(form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear), EComException);
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    EXPECT_EQ(frames.size(), 3) << "three selection attempts";
    for (const QByteArray &f : frames)
        EXPECT_TRUE(IsSelect(f));
    EXPECT_EQ(form->Protocol().RetryCount, 1);
}

// ---------------------------------------------------------------------------
// Wake-up

struct TWakeupCase {
    const char *name;
    uint8_t meterType;
    bool secondGeneration;  // waits the transmission time plus WakeupDelay, else twice the transmission time
};

class Wakeup : public TBusTest, public ::testing::WithParamInterface<TWakeupCase> {};

TEST_P(Wakeup, BytesGoOutAtTheirParityAndTheMeterWaitsItsTime)
{
    const TWakeupCase &c = GetParam();
    Start(Scenario({Meter(3, QStringLiteral("00000003"), 9600, QStringLiteral(R"("wakeup":true)"))}));
    TMeter meter = MeterAt(c.meterType, 9600, 3);
    meter.CommParams.UseWakeup = true;
    meter.CommParams.WakeupParity = 'N';
    meter.CommParams.WakeupDelay = 100;
    meter.CommParams.WakeupStr = QByteArray(132, '\x55');
    form->EnsurePortOpen();
    // The rate is set before CharTime is asked, because the port opens at 2400 baud and the same
    // bytes would take four times as long there.
    form->SetBaudRate(9600);
    const int charTime = form->Communicator().CharTime(132);  // at even parity
    // At 9600 baud, 132 characters of 11 bits take about 151 ms. With that figure the wait is
    // about 251 ms for the second generation and 302 ms for the first.
    const int wait = c.secondGeneration ? charTime + 100 : 2 * charTime;
    ClearLog();

    form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);
    EXPECT_EQ(meter.Readout.size(), 1);

    const QStringList log = Log();
    const int start = log.indexOf(QStringLiteral("Sending wakeup sequence..."));
    ASSERT_GE(start, 0) << log.join('\n').toStdString();
    // The four lines must follow each other directly: parity N holds for the wake-up bytes and
    // their wait, and E is back before the next frame. "No response." is the normal end of the
    // wait here, not a failure.
    EXPECT_EQ(log.mid(start, 4), (QStringList{QStringLiteral("Sending wakeup sequence..."),
                                              QStringLiteral("Changing parity ... (N)"), QStringLiteral("No response."),
                                              QStringLiteral("Changing parity ... (E)")}));
    EXPECT_EQ(form->Communicator().GetSetting(QStringLiteral("Parity")), QStringLiteral("E"));

    // On the line: the wake-up bytes, then after the wait (and the pause
    // before every write) the SND_NKE. The simulator stamps both with the end
    // of their bytes on the wire.
    const QVector<TSimLogEntry> entries = sim->Log().Entries();
    int wake = -1;
    for (int i = 0; i < entries.size() && wake < 0; ++i)
        if (entries[i].Note.startsWith(QLatin1String("wake-up")))
            wake = i;
    ASSERT_GE(wake, 0);
    EXPECT_EQ(entries[wake].Bytes, QByteArray(132, '\x55'));
    ASSERT_LT(wake + 1, entries.size());
    EXPECT_TRUE(IsSndNke(entries[wake + 1].Bytes, 3));
    // Both stamps mark the end of the bytes, so the gap holds the rest of the wait, the 100 ms
    // pause before a write and the SND_NKE itself. The bound leaves out the SND_NKE and allows 25
    // ms of tolerance. With charTime at 151 ms it is 100 + 100 - 25 = 175 ms for the second
    // generation and 151 + 100 - 25 = 226 ms for the first.
    const qint64 gap = entries[wake + 1].TimeMs - entries[wake].TimeMs;
    // The wait runs from the write; the bytes themselves took charTime of it.
    EXPECT_GE(gap, wait - charTime + 100 - 25) << "wait " << wait << " ms";
}

INSTANTIATE_TEST_SUITE_P(Cases, Wakeup,
                         ::testing::Values(TWakeupCase{"second_generation", 2, true},
                                           TWakeupCase{"first_generation", 1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Cancel

TEST_F(TBusTest, CancelFromAnotherThreadDuringTheSecondTelegramEndsTheReadAndDeselects)
{
    // At 300 baud a telegram takes about a second on the wire.
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 300, {},
                          Telegram(10, true) + ',' + Telegram(20, true) + ',' + Telegram(30))}));
    TMeter meter = MeterAt(0, 300);
    meter.UseSecondaryAddress = true;
    meter.SecondaryAddress.Id = 0x12345678;
    form->EnsurePortOpen();

    // The worker turns the exception into its text, so the test thread can compare it, and a read
    // that ran to its end shows up as "no failure". The lambda uses meter and form by reference.
    // If an ASSERT leaves the test early, the future is destroyed before meter, and its destructor
    // waits for the worker.
    auto result = std::async(std::launch::async, [&]() -> QString {
        try {
            form->ReadoutMeter(meter, TSndNke::Skip, TReadLog::Logged, -1, TClearFirst::Clear);
        } catch (const EQuillonException &e) {
            return e.Message();
        }
        return QStringLiteral("no failure");
    });
    // Rx is the simulator's side, so these are frames sent by the form. The second REQ_UD2 to 253
    // marks the moment when the first telegram is finished and the second is still to come, which
    // a fixed sleep could not hit reliably.
    const bool secondAsked = sim->Log().WaitFor(
        [](const QVector<TSimLogEntry> &l) {
            return std::count_if(l.begin(), l.end(), [](const TSimLogEntry &e) {
                       return e.Dir == TSimDirection::Rx && IsReqUd2(e.Bytes, 253);
                   }) == 2;
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(secondAsked);
    // Counted before the cancel, so that the check at the end allows exactly one more frame, the
    // deselection, and no repeated request.
    const int framesBefore = ReceivedFrames(*sim).size();
    form->RequestCancel();

    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), QStringLiteral("Communication terminated by the user."));
    EXPECT_EQ(meter.Readout.size(), 1) << "the first telegram's records stay";
    EXPECT_EQ(meter.LastReadTime, 0);
    EXPECT_EQ(form->Protocol().RetryCount, 1);
    // The deselection still goes out.
    EXPECT_TRUE(sim->Log().WaitFor(
        [](const QVector<TSimLogEntry> &l) {
            // The read skipped the opening SND_NKE, so a single one to 253 anywhere in the log is
            // the deselection. The wait is needed because the worker can be done before the
            // simulator has logged the frame.
            return std::any_of(l.begin(), l.end(), [](const TSimLogEntry &e) {
                return e.Dir == TSimDirection::Rx && IsSndNke(e.Bytes, 253);
            });
        },
        std::chrono::seconds(5)));
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    EXPECT_EQ(frames.size(), framesBefore + 1);
    EXPECT_TRUE(IsSndNke(frames.last(), 253));
}

TEST_F(TBusTest, CancelBetweenOperationsDoesNotAffectTheNextOne)
{
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 9600)}));
    // No operation is running, so this request must have no effect. A read has to start with the
    // cancel state cleared, or it would end at once as terminated by the user.
    form->RequestCancel();
    TMeter meter = MeterAt(0, 9600, 5);
    EXPECT_NO_THROW(form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear));
    EXPECT_EQ(meter.Readout.size(), 1);
}

TEST_F(TBusTest, TimingOptionsAreReadAfreshForEveryOperation)
{
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 9600)}));
    TMeter meter = MeterAt(0, 9600, 5);
    form->ReadoutMeter(meter, TSndNke::Skip, TReadLog::Silent, 1, TClearFirst::Clear);
    // 150 comes from the untouched options. The form stays the same between the two reads, so 170
    // and 2.0 can only show up if the second read takes the options again.
    EXPECT_EQ(form->Communicator().TimeoutOffset, 150);
    Options().SetFirstReaction(170);
    Options().SetTimeoutScl(2);
    form->ReadoutMeter(meter, TSndNke::Skip, TReadLog::Silent, 1, TClearFirst::Clear);
    EXPECT_EQ(form->Communicator().TimeoutOffset, 170);
    EXPECT_EQ(form->Communicator().TimeoutScale, 2.0);
}

// ---------------------------------------------------------------------------
// TCP gateway

TEST_F(TBusTest, ReadoutOverATcpGateway)
{
    sim = std::make_unique<TSimulator>(Scenario({Meter(5, QStringLiteral("12345678"), 9600, {},
                                                       Telegram(10, true) + ',' + Telegram(20))}));
    // Port 0 lets the system pick a free port, which TcpPort then reports. It must therefore be
    // started before the address for the override is put together.
    sim->StartTcp(0);
    form = std::make_unique<TFormCommunication>(interaction, Store());
    form->SetPortOverride(TPortAddress{TPortKind::TcpGateway, 0, QStringLiteral("tcp://127.0.0.1:%1").arg(sim->TcpPort())});
    AttachLog();
    TMeter meter = MeterAt(0, 9600, 5);
    form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);
    EXPECT_EQ(meter.Readout.size(), 2);
    const QVector<QByteArray> frames = ReceivedFrames(*sim);
    // The listing serves only as the failure message. The expected three frames are one SND_NKE
    // and a REQ_UD2 for each of the two telegrams.
    QStringList hex;
    for (const TSimLogEntry &e : sim->Log().Entries())
        hex << SimHex(e.Bytes) + QStringLiteral(" | ") + e.Note;
    ASSERT_EQ(frames.size(), 3) << hex.join('\n').toStdString();
    EXPECT_TRUE(IsSndNke(frames[0], 5));
}

// ---------------------------------------------------------------------------
// Type check after a readout

struct TTypeCase {
    const char *name;
    uint8_t meterType;
    const char *error;  // empty: no failure
};

class TypeCheck : public TBusTest, public ::testing::WithParamInterface<TTypeCase> {};

TEST_P(TypeCheck, MismatchClearsTheRecordsAndNamesTheFoundType)
{
    const TTypeCase &c = GetParam();
    // The detected type is the same in each case and only the type of the record varies: 0 accepts
    // any meter, 17 is the Tavik-C0 itself, and 21 contradicts it.
    TMeter meter(c.meterType);
    meter.SecondaryAddress.ManufacturerText = QStringLiteral("N/A");  // detected as the Tavik-C0
    meter.Readout.append(TCounterResult());
    // A check that passes leaves the record in place. On a mismatch Readout is emptied before the
    // exception gets out, so values of another meter type do not stay in the record.
    if (*c.error == 0) {
        EXPECT_NO_THROW(CheckMeterType(meter));
        EXPECT_EQ(meter.Readout.size(), 1);
        return;
    }
    try {
        CheckMeterType(meter);
        FAIL();
    } catch (const EQuillonActionException &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
    }
    EXPECT_TRUE(meter.Readout.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TypeCheck,
                         ::testing::Values(TTypeCase{"unknown_type_takes_any", 0, ""},
                                           TTypeCase{"same_type", 17, ""},
                                           TTypeCase{"other_type", 21, "Meter type does not match (found Tavik-C0)."}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Faults of the line

TEST_F(TBusTest, EchoingConverterIsTransparent)
{
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 9600, {}, Telegram(10, true) + ',' + Telegram(20))},
                   QStringLiteral(R"("reply_delay_ms":2,"echo":true)")));
    // With echo on, the form's own bytes come back ahead of each answer. They have to be dropped,
    // or the echo would be taken for the reply. The second telegram shows that this also works for
    // the request that follows an answer.
    TMeter meter = MeterAt(0, 9600, 5);
    form->ReadoutMeter(meter, TSndNke::Send, TReadLog::Logged, -1, TClearFirst::Clear);
    ASSERT_EQ(meter.Readout.size(), 2);
    EXPECT_EQ(meter.Readout[1].RawValue, 20);
}

TEST_F(TBusTest, MeterThatLosesBytesMidTelegramFailsAfterThreeAttempts)
{
    Start(Scenario({Meter(5, QStringLiteral("12345678"), 9600)},
                   QStringLiteral(R"("reply_delay_ms":2,"drop_rate":0.3,"seed":7)")));
    // The fixed seed in the scenario makes the simulator lose the same bytes in each run, so the
    // outcome does not change from one run to the next.
    TMeter meter = MeterAt(0, 9600, 5);
    try {
        form->ReadoutMeter(meter, TSndNke::Skip, TReadLog::Logged, -1, TClearFirst::Clear);
        FAIL() << "a damaged telegram was read";
    } catch (const EQuillonException &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("Response is invalid or incomplete."))) << e.Message().toStdString();
    }
    EXPECT_EQ(meter.LastReadTime, 0);
    EXPECT_EQ(form->Protocol().RetryCount, 1);
}

TEST_F(TBusTest, GatewayThatDropsTheConnectionFailsTheNextOperationWithoutHanging)
{
    sim = std::make_unique<TSimulator>(Scenario({Meter(5, QStringLiteral("12345678"), 9600)}));
    sim->StartTcp(0);
    form = std::make_unique<TFormCommunication>(interaction, Store());
    form->SetPortOverride(TPortAddress{TPortKind::TcpGateway, 0, QStringLiteral("tcp://127.0.0.1:%1").arg(sim->TcpPort())});
    AttachLog();
    TMeter meter = MeterAt(0, 9600, 5);
    form->ReadoutMeter(meter, TSndNke::Skip, TReadLog::Logged, -1, TClearFirst::Clear);
    // The second read has to fail without touching the record's time, so the value of the good
    // read is kept for comparison. Zero would not do here, because this meter has been read once.
    const TDateTime firstRead = meter.LastReadTime;
    // The form still holds its connection when the simulator stops, so the next read starts on a
    // line that was good a moment ago.
    sim->Stop();

    auto result = std::async(std::launch::async, [&]() -> QString {
        try {
            form->ReadoutMeter(meter, TSndNke::Skip, TReadLog::Logged, -1, TClearFirst::Clear);
        } catch (const EComException &e) {
            // Only EComException becomes text. Any other exception would be stored in the future
            // and thrown again by get(), which fails the test.
            return e.Message();
        }
        return {};
    });
    // The read runs on its own thread so that a hang shows as a missed limit of 20 seconds and not
    // as a test that stands still in ReadoutMeter.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(result.get().isEmpty()) << "the lost connection is a failure";
    EXPECT_EQ(meter.LastReadTime, firstRead);
    EXPECT_EQ(form->Protocol().RetryCount, 1);
}
