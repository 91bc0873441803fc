// A readout at address 254, which every meter on the bus answers: when
// several meters answer at once the failure says so, so the window can
// offer a scan instead of leaving the technician with a timeout.

#include "commands_test_support.h"

#include "commands/un_device_dispatch.h"
#include "mbus/un_mbus.h"
#include "meters/Unit_Meter.h"

using namespace ops;

namespace {

constexpr int kBaud = 2400;

// A meter of type 1 as the "Supported" list holds it before its first
// readout: at address 254.
TMeter MeterAt254()
{
    TMeter meter(1);
    meter.Address = 254;
    meter.LastAddress = 254;
    meter.CommParams.Baud = kBaud;
    meter.CommParams.UseSND_NKE = false;
    return meter;
}

}  // namespace

// Which failures of which meters point to several meters answering.
TEST(BroadcastReadout, WhichFailuresPointToSeveralMeters)
{
    const auto damaged = std::make_exception_ptr(EMBusException(QStringLiteral("Response is invalid or incomplete.")));
    const auto cutOff = std::make_exception_ptr(
        EComException(QStringLiteral("Timeout expired."), EComException::TKind::IncompleteReply));
    const auto silence =
        std::make_exception_ptr(EComException(QStringLiteral("Timeout expired."), EComException::TKind::Timeout));
    const auto lineFailure = std::make_exception_ptr(EComException(QStringLiteral("Port lost")));
    TMeter atAddress5 = MeterAt254();
    atAddress5.Address = 5;
    TMeter bySecondary = MeterAt254();
    bySecondary.UseSecondaryAddress = true;
    const struct {
        const char *Name;
        TMeter Meter;
        std::exception_ptr Failure;
        bool Expected;
    } cases[] = {
        {"damaged answer at 254", MeterAt254(), damaged, true},
        {"cut-off answer at 254", MeterAt254(), cutOff, true},
        {"silence at 254", MeterAt254(), silence, false},
        {"line failure at 254", MeterAt254(), lineFailure, false},
        {"no failure", MeterAt254(), nullptr, false},
        {"damaged answer at address 5", atAddress5, damaged, false},
        {"damaged answer of a selected meter", bySecondary, damaged, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SeveralMetersProbablyAnswered(c.Meter, c.Failure), c.Expected) << c.Name;
}

class BroadcastReadoutOnTheBus : public TBusTest {
protected:
    // Reads the meter at 254 and returns the failure (null on success).
    std::exception_ptr ReadAt254(TMeter &meter)
    {
        try {
            ReadMeterOfItsType(*form, meter, TReadLog::Silent);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

// Three meters on the line answer 254 together: their answers collide and
// the failure is recognised as several meters answering.
TEST_F(BroadcastReadoutOnTheBus, ThreeMetersCollideAt254)
{
    Start(Scenario({Meter(1, QStringLiteral("20260001"), kBaud), Meter(2, QStringLiteral("20260002"), kBaud),
                    Meter(3, QStringLiteral("20260003"), kBaud)}));
    TMeter meter = MeterAt254();
    const std::exception_ptr failure = ReadAt254(meter);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(SeveralMetersProbablyAnswered(meter, failure));
}

// One meter answers 254 alone and is read; an empty bus stays silent, which
// is no sign of several meters.
TEST_F(BroadcastReadoutOnTheBus, OneMeterIsReadAndSilenceIsNoCollision)
{
    Start(Scenario({Meter(7, QStringLiteral("20260007"), kBaud)}));
    TMeter meter = MeterAt254();
    EXPECT_FALSE(ReadAt254(meter));
    EXPECT_FALSE(meter.Readout.isEmpty());

    TMeter elsewhere = MeterAt254();
    elsewhere.CommParams.Baud = 9600;  // nobody listens at this rate
    const std::exception_ptr failure = ReadAt254(elsewhere);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(SeveralMetersProbablyAnswered(elsewhere, failure));
}
