/*
 * Reads and writes the tariff settings of two meter generations, checks what a user enters, and
 * writes a text protocol of the change. Free functions in the tariff namespace turn thresholds,
 * times and setup bytes into telegram bytes and back; TTariffProtocol's operations use them inside
 * RunOperation. A write first checks type and values, then compares the meter's fabrication number
 * with the one the caller read earlier, and then sends. ReadBackShows reads the settings again to
 * confirm a write. First-generation meters hold the threshold as a scaled BCD count,
 * second-generation ones as a single-precision number.
 */
#include "devices/fw2/un_tariff.h"

#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_fw2_memmap.h"
#include "files/un_safe_file.h"
#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_tariff {
    Q_DECLARE_TR_FUNCTIONS(un_tariff)
};

constexpr uint8_t kRam = 0x00;
constexpr int kUserDataAt = 7;  // the frame: start, two lengths, start, C, A, CI
constexpr int kMaxHour = 23;
constexpr int kMaxMinute = 59;
constexpr int kMinutesPerDay = 1440;
constexpr double kMaxTemperatureLimit = 130;
// Doubles as a marker: TariffProtocolLines compares the energy unit with this text and then prints
// it without a number, so readings that have no energy must use exactly this value.
const QString kNotAvailable = QStringLiteral("N/A");

// A number in the general format of the protocol file (a point for decimals).
QString NumberText(double v) { return QString::number(v, 'g', 15); }

// The first byte is the least significant: 00 00 80 3F gives 0x3F800000, the bits of the single
// 1.0. The cast to uint8_t keeps bytes from 0x80 up from being sign-extended over the bytes
// already collected. An empty array gives 0.
uint32_t LittleEndian(const QByteArray &b)
{
    uint32_t v = 0;
    for (qsizetype i = b.size() - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(i));
    return v;
}

// Most significant byte first, so 0x12345678 becomes 12 34 56 78. The bonus/malus password travels
// this way, while the duration in TimeCommand goes low byte first.
QByteArray BigEndian(uint32_t v)
{
    QByteArray b;
    for (int i = 3; i >= 0; --i)
        b += char((v >> (8 * i)) & 0xFF);
    return b;
}

// The operations call this and the two type checks below before RunOperation, so a refused command
// throws without a telegram being sent.
[[noreturn]] void Refuse(const QString &why) { throw EQuillonActionException(why); }

void RequireFirstGeneration(const TMeter &meter)
{
    if (!IsFirstGenerationType(meter.MeterType))
        Refuse(un_tariff::tr("Command is not supported for this meter type."));
}

void RequireSecondGeneration(const TMeter &meter)
{
    if (!IsSecondGenerationType(meter.MeterType))
        Refuse(un_tariff::tr("Command is not supported for this meter type."));
}

// Asked only when bonus/malus is to be switched on; switching it off is not tied to these types.
bool OffersBonusMalus(uint8_t type) { return type == 4 || type == 5; }

}  // namespace

// ---------------------------------------------------------------------------
// Setup byte and conversions

namespace tariff {

// Expects the result of ConditionOf, not the whole setup byte that ThresholdDivisor takes. An
// empty unit means the condition has no threshold to show, and TariffThresholdText then prints
// nothing.
QString ThresholdUnit(uint8_t condition)
{
    switch (condition) {
    case kAveragePower:
        return QStringLiteral("kW");
    case kVolumeFlow:
        return QStringLiteral("m3/h");
    case kInletTemperature:
    case kOutletTemperature:
        return QStringLiteral("°C");
    case kTemperatureDifference:
        return QStringLiteral("K");
    default:
        return {};
    }
}

// Raw counts per shown unit. The cases list each setup byte twice, without and with 128 added,
// because the direction of the comparison does not change the scale. With setup 2 and decimals 1
// the divisor is 100, so raw 1234 stands for 12.34 kW; with setup 6 it is 10, so raw 655 stands
// for 65.5 °C.
double ThresholdDivisor(uint8_t setup, uint8_t decimals)
{
    switch (setup) {
    case 2:
    case 4:
    case 130:
    case 132:
        // Power and flow count with the decimals of the energy registers.
        return decimals == 0 ? 1000 : decimals == 1 ? 100 : decimals == 2 ? 10 : 1;
    case 6:
    case 8:
    case 134:
    case 136:
        return 10;
    case 10:
    case 138:
        return 1000;
    default:
        return 1;
    }
}

double ThresholdFromRaw(uint32_t raw, uint8_t setup, uint8_t decimals)
{
    return double(raw) / ThresholdDivisor(setup, decimals);
}

uint32_t RawFromThreshold(double threshold, uint8_t setup, uint8_t decimals)
{
    // Written as !(threshold > 0) so that NaN also gives 0 and never reaches the conversion to an
    // integer.
    if (setup == 0 || !(threshold > 0))
        return 0;
    const double product = threshold * ThresholdDivisor(setup, decimals);
    // 1.005 x 1000 is 1004.9999999999999 in doubles; what was typed is 1005.
    const double whole = std::round(product);
    // Only a product within the tolerance of a whole number is rounded; others are truncated. The
    // tolerance grows with the value, as the error of a double does, and stays at 1e-9 for
    // products below 1.
    const double raw = std::fabs(product - whole) <= 1e-9 * std::max(1.0, whole) ? whole : std::trunc(product);
    // The cap is applied while the value is still a double, because converting one beyond the
    // range of uint32_t is undefined.
    return raw >= double(kMaxRawThreshold) ? kMaxRawThreshold : uint32_t(raw);
}

uint32_t BcdNumber(const QByteArray &bytes) { return uint32_t(BcdToFloat(bytes)); }

// The exponent is decimals - 3, so decimals 0 means thousandths and decimals 3 whole units. This
// matches the divisors 1000 to 1 that ThresholdDivisor uses for power and flow.
double TariffEnergy(uint32_t bcd, uint8_t decimals) { return ScaleByPowerOfTen(double(bcd), int(decimals) - 3); }

// The unit is bit 1 of the fifth byte, in the same cells whose first byte holds the decimals. An
// answer of four bytes or fewer counts as MWh.
QString EnergyUnitOfCells(const QByteArray &cells)
{
    return cells.size() > 4 && (uint8_t(cells.at(4)) & 0x02) ? QStringLiteral("GJ") : QStringLiteral("MWh");
}

// The setup byte goes before the four BCD bytes here, whereas the cells read back by
// ReadTariffFirstGeneration hold the BCD bytes first and the setup at index 4.
QByteArray FirstGenerationWriteData(uint8_t setup, uint32_t raw)
{
    return QByteArray(1, char(kTariffWriteCode)) + char(setup) + FloatToBcd(double(raw), 4);
}

QByteArray SetupCommand(uint8_t setup, double threshold)
{
    return QByteArray("\x20\x45", 2) + char(setup) + fw2::SingleBytes(threshold);
}

// Minute before hour, then the duration with its low byte first: 06:30 for 90 minutes gives 20 4A
// 1E 06 5A 00, and 1439 minutes end in 9F 05.
QByteArray TimeCommand(uint8_t startHour, uint8_t startMinute, uint16_t duration)
{
    return QByteArray("\x20\x4A", 2) + char(startMinute) + char(startHour) + char(duration & 0xFF) + char(duration >> 8);
}

// Complete user data with its own prefix, since it is sent through SendUserDataAck and not through
// SendCommand. It differs from BonusMalusOnData by lacking the byte 1 before the limit and the
// power calculation byte at the end. The password directly follows the five prefix bytes in both,
// which lets one log mask serve both telegrams.
QByteArray BonusMalusOffData(uint32_t password, double temperatureLimit)
{
    return QByteArray("\x0F\x04\x1F\x20\x47", 5) + BigEndian(password) + fw2::SingleBytes(temperatureLimit);
}

QByteArray BonusMalusOnData(uint32_t password, double temperatureLimit, bool powerCalculation)
{
    return QByteArray("\x0F\x04\x1F\x20\x47", 5) + BigEndian(password) + char(1) + fw2::SingleBytes(temperatureLimit) +
           char(powerCalculation ? 1 : 0);
}

// Reinterprets the four bytes as a single through memcpy, which avoids an aliasing violation. The
// result is shortened for display, so comparisons use the exact value that
// ReadTariffSecondGeneration keeps beside it.
double StoredThreshold(const QByteArray &single)
{
    const uint32_t bits = LittleEndian(single.left(4));
    float f;
    std::memcpy(&f, &bits, 4);
    return TruncateTo5Decimals(f);
}

// An end not after the start lies on the next day: 22:00 to 06:00 is 1440 - (1320 - 360) = 480
// minutes. Equal times give the full 1440, which TariffTimeRefusal does not accept for writing.
int DurationMinutes(int startHour, int startMinute, int endHour, int endMinute)
{
    const int start = startHour * 60 + startMinute;
    const int end = endHour * 60 + endMinute;
    return end > start ? end - start : kMinutesPerDay - (start - end);
}

// Like the other refusal functions here, returns an empty string when the input is acceptable and
// otherwise the translated reason. It judges only whether the text is a number; the range is
// checked separately.
QString ThresholdTextRefusal(const QString &text)
{
    double value = 0;
    if (!TextToFloat(text.trimmed(), value))
        return un_tariff::tr("The threshold %1 is not a number.").arg(text);
    return {};
}

namespace {

QString CommonThresholdRefusal(double threshold)
{
    // Must come first: NaN compares false with everything and would pass the range checks that
    // follow.
    if (!std::isfinite(threshold))
        return un_tariff::tr("The threshold is not a number.");
    if (threshold < 0)
        return un_tariff::tr("The threshold must not be negative.");
    return {};
}

}  // namespace

QString FirstGenerationThresholdRefusal(double threshold, uint8_t setup, uint8_t decimals)
{
    if (QString common = CommonThresholdRefusal(threshold); !common.isEmpty())
        return common;
    // RawFromThreshold writes 0 for setup 0 whatever the threshold, so its size does not matter.
    if (setup == 0)
        return {};
    const double largest = double(kMaxRawThreshold) / ThresholdDivisor(setup, decimals);
    // The bound is one count above the maximum because fractions are cut off: a product of the
    // maximum plus 0.5 still becomes the maximum. From the next whole count on, RawFromThreshold
    // would silently cap the value, so it is refused here.
    if (threshold * ThresholdDivisor(setup, decimals) >= double(kMaxRawThreshold) + 1)
        return un_tariff::tr("The threshold %1 is too large: the meter keeps at most %2.")
            .arg(FloatToText(threshold), FloatToText(largest));
    return {};
}

QString SecondGenerationThresholdRefusal(double threshold)
{
    if (QString common = CommonThresholdRefusal(threshold); !common.isEmpty())
        return common;
    // The threshold is sent as a single, and a larger double has no finite counterpart there.
    if (threshold > double(std::numeric_limits<float>::max()))
        return un_tariff::tr("The threshold %1 is too large for the meter.").arg(FloatToText(threshold));
    return {};
}

QString TariffTimeRefusal(int startHour, int startMinute, int duration)
{
    if (startHour < 0 || startHour > kMaxHour || startMinute < 0 || startMinute > kMaxMinute)
        return un_tariff::tr("The start time %1:%2 is no time of day.")
            .arg(startHour, 2, 10, QLatin1Char('0'))
            .arg(startMinute, 2, 10, QLatin1Char('0'));
    // Callers of this check pass the duration unsplit, so the upper bound also guarantees that it
    // fits the two bytes of TimeCommand.
    if (duration < 1 || duration >= kMinutesPerDay)
        return un_tariff::tr("The duration must lie between 1 and 1439 minutes: %1 cannot be written.").arg(duration);
    return {};
}

QString TemperatureLimitRefusal(double limit)
{
    // The negated range also refuses NaN, which a pair of "below" and "above" tests would let
    // through.
    if (!(limit >= 0 && limit <= kMaxTemperatureLimit))
        return un_tariff::tr("The temperature limit must lie between 0 and 130 °C: %1 cannot be written.")
            .arg(FloatToText(limit));
    return {};
}

}  // namespace tariff

using namespace tariff;

// Builds the reading from the configuration already held in the meter object, with no
// communication, so it is as old as that configuration.
TTariffReading TariffFromConfig(const TMeter &meter)
{
    const TFw2Config &c = meter.Fw2Config;
    TTariffReading r;
    r.FabricationNumber = c.u32_fab_nr;
    r.Setup = c.u8_akt_t1mode;
    r.Threshold = c.f_t1_vergleich;
    // Narrowed to a single so that it compares equal with a value read straight from the meter's
    // memory.
    r.StoredThreshold = double(float(c.f_t1_vergleich));
    r.CurrentEnergy = meter.IndexValue;
    r.EnergyUnit = meter.IndexUnit.isEmpty() ? kNotAvailable : meter.IndexUnit;
    // Both times are packed with the hour in the high byte and the minute in the low one: 0x061E
    // is 06:30.
    const int startHour = c.u16_t1_startzeit >> 8, startMinute = c.u16_t1_startzeit & 0xFF;
    const int endHour = c.u16_t1_endzeit >> 8, endMinute = c.u16_t1_endzeit & 0xFF;
    r.Extras.TimeCondition = ConditionOf(r.Setup) == kStartStopTime ? 1 : 0;
    r.Extras.StartHour = uint8_t(startHour);
    r.Extras.StartMinute = uint8_t(startMinute);
    // A window the meter cannot hold (a garbled time) has no duration.
    if (startHour <= 23 && startMinute <= 59 && endHour <= 23 && endMinute <= 59)
        r.Extras.Duration = uint16_t(DurationMinutes(startHour, startMinute, endHour, endMinute));
    r.Extras.BonusMalus = IsBonusMalus(r.Setup) ? 1 : 0;
    r.Extras.TemperatureLimit = c.f_ttresh_bolus;
    return r;
}

// ---------------------------------------------------------------------------
// Operations

TTariffProtocol::TTariffProtocol(TFormCommunication &form) : m_form(form) {}

void TTariffProtocol::Log(const QString &text, TLogColour colour) { m_form.Communicator().Log(text, colour); }

void TTariffProtocol::Succeeded(TSuccessLine success)
{
    if (success == TSuccessLine::Logged)
        Log(un_tariff::tr("Command executed successfully."), TLogColour::Success);
}

TTariffReading TTariffProtocol::ReadTariffFirstGeneration(TMeter &meter)
{
    RequireFirstGeneration(meter);
    TFw2Protocol fw2(m_form);
    // Each step is a separate exchange, with a cancel check between them. The decimals are needed
    // before threshold and energy can be scaled, and the setup byte in the threshold cells selects
    // the divisor.
    TTariffReading r = RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        Log(un_tariff::tr("Reading tariff settings..."));
        TTariffReading read;
        read.FabricationNumber = uint32_t(fw2.ReadFabricationNumberAt(a, meter));
        m_form.CheckCancel();
        const QByteArray decimals = fw2.ReadMemoryShort(a, kRam, kDecimalsCells, 6);
        m_form.CheckCancel();
        const QByteArray threshold = fw2.ReadMemoryShort(a, kRam, kThresholdCells, 6);
        m_form.CheckCancel();
        const QByteArray energy = fw2.ReadMemoryShort(a, kRam, kEnergyCells, 4);
        read.Decimals = uint8_t(decimals.at(0));
        read.EnergyUnit = EnergyUnitOfCells(decimals);
        read.Setup = uint8_t(threshold.at(4));
        const uint32_t raw = BcdNumber(threshold.left(4));
        // The unscaled count is kept, because ReadBackShows compares counts and not rounded
        // decimal values.
        read.StoredThreshold = raw;
        read.Threshold = ThresholdFromRaw(raw, read.Setup, read.Decimals);
        read.CurrentEnergy = TariffEnergy(BcdNumber(energy), read.Decimals);
        return read;
    });
    // Reached only after the whole read has succeeded, so a failed one leaves the meter's unit as
    // it was.
    meter.IndexUnit = r.EnergyUnit;
    return r;
}

TTariffReading TTariffProtocol::ReadTariffSecondGeneration(TMeter &meter)
{
    RequireSecondGeneration(meter);
    TFw2Protocol fw2(m_form);
    return RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        Log(un_tariff::tr("Reading tariff settings..."));
        TTariffReading read;
        read.FabricationNumber = uint32_t(fw2.ReadFabricationNumberAt(a, meter));
        m_form.CheckCancel();
        read.Setup = uint8_t(fw2.ReadEntry(a, meter, mmTariffMode, 1).at(0));
        m_form.CheckCancel();
        const QByteArray limit = fw2.ReadEntry(a, meter, mmTariffLimit, 4);
        read.Threshold = StoredThreshold(limit);
        float exact;
        const uint32_t bits = LittleEndian(limit);
        std::memcpy(&exact, &bits, 4);
        // The exact single, widened without loss, for comparison in ReadBackShows; Threshold above
        // holds the shortened value for display.
        read.StoredThreshold = double(exact);
        read.EnergyUnit = kNotAvailable;
        return read;
    });
}

// Guards against a meter having been swapped between reading and writing. It has to run inside the
// operation, directly before the first write; on a mismatch it throws and nothing is written.
void TTariffProtocol::CheckFabricationNumber(uint8_t a, TMeter &meter, uint32_t expected, bool reReadConfiguration)
{
    TFw2Protocol fw2(m_form);
    int64_t found = -1;
    // The order of the conditions matters: the settings are read only if the type, a valid
    // configuration and the caller all call for it. A result other than 0 falls through to reading
    // the number alone. On success meter.Fw2Config supplies the number.
    if (IsSecondGenerationType(meter.MeterType) && meter.Fw2ConfigValid && reReadConfiguration &&
        fw2.ReadCurrentSettingsAt(a, meter) == 0) {
        found = meter.Fw2Config.u32_fab_nr;
    } else {
        // Also where the configuration is not read again: the number the
        // meter has now, not the one remembered.
        found = fw2.ReadFabricationNumberAt(a, meter);
    }
    // Compared as 64-bit values, so the initial -1 can never equal a fabrication number.
    if (found != int64_t(expected))
        throw EQuillonActionException(un_tariff::tr("Cannot continue. Meter has changed."));
    m_form.CheckCancel();
}

void TTariffProtocol::WriteTariffFirstGeneration(TMeter &meter, uint32_t expectedFabricationNumber, double threshold,
                                                 uint8_t decimals, uint8_t newSetup, TSuccessLine success)
{
    RequireFirstGeneration(meter);
    if (const QString why = FirstGenerationThresholdRefusal(threshold, newSetup, decimals); !why.isEmpty())
        Refuse(why);
    const QByteArray data = FirstGenerationWriteData(newSetup, RawFromThreshold(threshold, newSetup, decimals));
    TFw2Protocol fw2(m_form);
    RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        Log(un_tariff::tr("Writing tariff settings..."));
        CheckFabricationNumber(a, meter, expectedFabricationNumber, false);
        fw2.WriteMemory(a, kRam, kTariffWriteAt, data);
    });
    Succeeded(success);
}

void TTariffProtocol::WriteTariffSecondGeneration(TMeter &meter, uint32_t expectedFabricationNumber,
                                                  bool reReadConfiguration, const TTariffExtras &extras,
                                                  double threshold, uint8_t newSetup, uint8_t oldSetup,
                                                  TSuccessLine success)
{
    RequireSecondGeneration(meter);
    // True only on leaving bonus/malus; if it stays on, the "on" telegram is sent alone with the
    // new values.
    const bool switchOff = IsBonusMalus(oldSetup) && !extras.BonusMalus;
    if (extras.BonusMalus && !OffersBonusMalus(meter.MeterType))
        Refuse(un_tariff::tr("Command is not supported for this meter type."));
    // The off telegram carries the temperature limit too, so it is checked in both cases. The
    // threshold is checked only without bonus/malus, since otherwise it is not sent.
    if (extras.BonusMalus || switchOff)
        if (const QString why = TemperatureLimitRefusal(extras.TemperatureLimit); !why.isEmpty())
            Refuse(why);
    if (!extras.BonusMalus)
        if (const QString why = SecondGenerationThresholdRefusal(threshold); !why.isEmpty())
            Refuse(why);

    TFw2Protocol fw2(m_form);
    TProtocolQuillon &protocol = m_form.Protocol();
    // Hides the password in the communication log. The mask counts from the start of the frame, so
    // the header length is added to the password's place in the user data; 4 is the length
    // BigEndian produces.
    const TLogMask password{TSecretSpan{kUserDataAt + kBonusMalusPasswordAt, 4}, {}};
    RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        Log(un_tariff::tr("Writing tariff settings..."));
        CheckFabricationNumber(a, meter, expectedFabricationNumber, reReadConfiguration);
        // Leaving bonus/malus takes two telegrams in this order: first the switch-off with the
        // password, then the ordinary setup with its threshold.
        if (switchOff) {
            protocol.SendUserDataAck(a, mbus::CI_DATA_SEND, BonusMalusOffData(extras.Password, extras.TemperatureLimit),
                                     password);
            m_form.CheckCancel();
        }
        if (extras.BonusMalus)
            protocol.SendUserDataAck(
                a, mbus::CI_DATA_SEND,
                BonusMalusOnData(extras.Password, extras.TemperatureLimit, extras.PowerCalculation != 0), password);
        else
            fw2.SendCommand(a, SetupCommand(newSetup, threshold));
    });
    Succeeded(success);
}

// Writes only the start and duration; the setup byte that selects the time condition is written by
// WriteTariffSecondGeneration.
void TTariffProtocol::WriteTariffTime(TMeter &meter, uint32_t expectedFabricationNumber, uint8_t startHour,
                                      uint8_t startMinute, uint16_t duration, TSuccessLine success)
{
    RequireSecondGeneration(meter);
    if (const QString why = TariffTimeRefusal(startHour, startMinute, duration); !why.isEmpty())
        Refuse(why);
    TFw2Protocol fw2(m_form);
    RunOperation(m_form, meter, TRetries::On, [&](uint8_t a) {
        Log(un_tariff::tr("Writing tariff time..."));
        // The first write of a command: a configured meter's settings are read again.
        CheckFabricationNumber(a, meter, expectedFabricationNumber, true);
        fw2.SendCommand(a, TimeCommand(startHour, startMinute, duration));
    });
    Succeeded(success);
}

// Reads the tariff again as an operation of its own and compares it with what was to be written.
// The start time and duration are not part of the comparison.
bool TTariffProtocol::ReadBackShows(TMeter &meter, uint8_t newSetup, double threshold, uint8_t decimals,
                                    const TTariffExtras &extras)
{
    if (IsFirstGenerationType(meter.MeterType)) {
        const TTariffReading r = ReadTariffFirstGeneration(meter);
        return r.Setup == newSetup && r.StoredThreshold == double(RawFromThreshold(threshold, newSetup, decimals));
    }
    const TTariffReading r = ReadTariffSecondGeneration(meter);
    // Bonus/malus writes no threshold: its bits show it.
    if (extras.BonusMalus)
        return IsBonusMalus(r.Setup) && HasPowerCalculation(r.Setup) == (extras.PowerCalculation != 0);
    // The expected value is narrowed to a single first: 0.1 as a double differs from 0.1 stored as
    // a single, and a direct comparison would report a failed write.
    return r.Setup == newSetup && r.StoredThreshold == double(float(threshold));
}

// ---------------------------------------------------------------------------
// The change protocol

QString DefaultProtocolTime(const QDateTime &time) { return QLocale().toString(time, QLocale::ShortFormat); }

QString TariffSetupText(uint8_t setup)
{
    if (IsTariffOff(setup))
        return un_tariff::tr("Tariff function is disabled");
    // The macro only marks the texts for lupdate; the translation happens in the tr call below, so
    // a language change takes effect despite the static table.
    static const char *const kConditions[] = {
        QT_TRANSLATE_NOOP("un_tariff", "Average power"), QT_TRANSLATE_NOOP("un_tariff", "Volume Flow"),
        QT_TRANSLATE_NOOP("un_tariff", "Inlet temperature"), QT_TRANSLATE_NOOP("un_tariff", "Outlet temperature"),
        QT_TRANSLATE_NOOP("un_tariff", "Temperature difference")};
    const uint8_t condition = ConditionOf(setup);
    // The conditions are even numbers, so condition / 2 - 1 gives the row: 2 is row 0 and 10 is
    // row 4. The test for evenness keeps an unknown odd code from being shown as its neighbour.
    if (condition >= kAveragePower && condition <= kTemperatureDifference && condition % 2 == 0)
        return un_tariff::tr(kConditions[condition / 2 - 1]) + QLatin1Char(' ') +
               (IsGreaterThan(setup) ? un_tariff::tr("is greater than") : un_tariff::tr("is lower than"));
    if (setup == kStartStopTime || setup == (kStartStopTime | kGreaterThan))
        return un_tariff::tr("Start/Stop time") + QLatin1Char(' ');
    if (IsBonusMalus(setup))
        return HasPowerCalculation(setup) ? un_tariff::tr("Tariff bonus / malus with power calculation mode")
                                          : un_tariff::tr("Tariff bonus / malus (without power calculation mode)");
    return {};
}

// The window is needed only for the start/stop condition: 06:30 and 90 minutes give "06:30, 0090
// min.". Without one the text stays empty.
QString TariffThresholdText(uint8_t setup, double threshold, const TTariffProtocolData *window)
{
    const uint8_t condition = ConditionOf(setup);
    if (IsTariffOff(setup) || IsBonusMalus(setup))
        return {};
    if (condition == kStartStopTime)
        return window ? QString::asprintf("%.2d:%.2d, %.4d min.", int(window->StartHour), int(window->StartMinute),
                                          int(window->Duration))
                      : QString();
    const QString unit = ThresholdUnit(condition);
    if (unit.isEmpty())
        return {};
    return NumberText(threshold) + QLatin1Char(' ') + unit;
}

QStringList TariffProtocolLines(const TTariffProtocolData &d, const TDateTimeFormat &format)
{
    const QString rule = QStringLiteral("-------------------------------------------------------");
    const QString version = d.Version.isEmpty() ? ApplicationInfo().FullVersion : d.Version;
    const QString energy = d.EnergyUnit == kNotAvailable ? kNotAvailable
                                                         : NumberText(d.CurrentEnergy) + QLatin1Char(' ') + d.EnergyUnit;
    // The fabrication number is printed in base 16, so 0x12345678 reads 12345678. Only the new
    // threshold gets the window, because the start and duration in the data belong to the new
    // setup.
    return {
        un_tariff::tr("Meter") + QLatin1Char(' ') + d.TypeName + QStringLiteral(", ") + un_tariff::tr("Fabrication Number") +
            QLatin1Char(' ') + QString::number(d.FabricationNumber, 16).toUpper(),
        rule,
        un_tariff::tr("Old tariff setup:") + QLatin1Char(' ') + TariffSetupText(d.OldSetup),
        un_tariff::tr("Old tariff treshold:") + QLatin1Char(' ') + TariffThresholdText(d.OldSetup, d.OldThreshold),
        un_tariff::tr("Current tariff energy value:") + QLatin1Char(' ') + energy,
        un_tariff::tr("Read at:") + QLatin1Char(' ') + format(d.ReadAt),
        rule,
        un_tariff::tr("New tariff setup:") + QLatin1Char(' ') + TariffSetupText(d.NewSetup),
        un_tariff::tr("New tariff treshold:") + QLatin1Char(' ') + TariffThresholdText(d.NewSetup, d.NewThreshold, &d),
        un_tariff::tr("Programmed at:") + QLatin1Char(' ') + format(d.ProgrammedAt),
        un_tariff::tr("Time stamp is PC time"),
        un_tariff::tr("End of protocol") + QStringLiteral(" (") + QStringLiteral("Quillon 3") + QStringLiteral(" ver. ") +
            version + QLatin1Char(')'),
        QStringLiteral("================================================================="),
    };
}

// Returns the path of the written file. The name comes from the fabrication number alone, padded
// to eight digits (0x1234 gives 00001234.txt), so later protocols of one meter go to the same
// path. An existing folder is no error, as mkpath succeeds for it.
QString WriteTariffProtocol(const QString &folder, const TTariffProtocolData &data, const TDateTimeFormat &format)
{
    if (!QDir().mkpath(folder))
        throw EFileException(un_tariff::tr("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder)));
    const QString name = QDir(folder).filePath(
        QString::number(data.FabricationNumber, 16).toUpper().rightJustified(8, QLatin1Char('0')) + QStringLiteral(".txt"));
    files::WriteFileWhole(name, (TariffProtocolLines(data, format).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return name;
}
