#pragma once

// The tariff register of the heat meters: whether the meter counts energy
// into its tariff register, and under which condition (average power,
// volume flow, inlet or outlet temperature, temperature difference above or
// at/below a threshold, a daily start/stop time window, or bonus/malus).
//
// First-generation meters (types 1, 3, 6, 9) keep the setup in memory cells
// reached with the older memory read and the memory write; second-generation
// meters (types 2, 4, 5, 7, 8, 10) keep it in their memory map and take the
// command form. It lives beside the second-generation unit because it is
// built on its telegrams and memory map for both generations.
//
// Here: the setup byte and its helpers, the first generation's threshold
// scaling and cells, the telegrams, the checks of an entry (the same rule for
// the dialogs, the command-line tool and the operations), the operations
// (each in an operation frame of its own, each write checking first that the
// meter on the line is still the one read), and the change protocol file.

#include "operations/un_communication.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TMeter;

namespace tariff {

// The setup byte: the condition in bits 0 to 3, bonus/malus in bit 4 (with
// power calculation in bit 5), "greater than" in bit 7.
inline constexpr uint8_t kConditionMask = 0x0F;
inline constexpr uint8_t kBonusMalus = 0x10;
inline constexpr uint8_t kPowerCalculation = 0x20;
inline constexpr uint8_t kGreaterThan = 0x80;

// The conditions (the value of bits 0 to 3).
inline constexpr uint8_t kNoCondition = 0;
inline constexpr uint8_t kAveragePower = 2;
inline constexpr uint8_t kVolumeFlow = 4;
inline constexpr uint8_t kInletTemperature = 6;
inline constexpr uint8_t kOutletTemperature = 8;
inline constexpr uint8_t kTemperatureDifference = 10;
inline constexpr uint8_t kStartStopTime = 12;  // second generation only

inline constexpr uint8_t ConditionOf(uint8_t setup) { return setup & kConditionMask; }
inline constexpr bool IsGreaterThan(uint8_t setup) { return (setup & kGreaterThan) != 0; }
inline constexpr bool IsBonusMalus(uint8_t setup) { return (setup & kBonusMalus) != 0; }
inline constexpr bool HasPowerCalculation(uint8_t setup) { return (setup & kPowerCalculation) != 0; }
// 0 and 80h switch the tariff off.
inline constexpr bool IsTariffOff(uint8_t setup) { return setup == 0 || setup == kGreaterThan; }

// The threshold's unit by condition: "kW", "m3/h", "°C" (inlet and outlet)
// or "K"; empty for the others. Not translated (units).
QString ThresholdUnit(uint8_t condition);

// --- First generation.
// Its memory cells (RAM, read with the older memory read).
inline constexpr uint16_t kDecimalsCells = 0x0224;   // 6 bytes: decimals, byte 4 bit 1 GJ
inline constexpr uint16_t kThresholdCells = 0x0290;  // 6 bytes: threshold BCD4, byte 4 the setup
inline constexpr uint16_t kEnergyCells = 0x0242;     // 4 bytes: tariff energy BCD4
inline constexpr uint16_t kTariffWriteAt = 0x0965;   // the memory write that sets the tariff
inline constexpr uint8_t kTariffWriteCode = 0x45;
// The largest raw threshold: eight BCD digits.
inline constexpr uint32_t kMaxRawThreshold = 99999999;

// What one raw unit of the threshold is worth, by setup and decimals of the
// energy registers: raw / divisor is the threshold.
double ThresholdDivisor(uint8_t setup, uint8_t decimals);
double ThresholdFromRaw(uint32_t raw, uint8_t setup, uint8_t decimals);
// The raw value written for threshold: 0 for setup 0, else threshold times
// the divisor truncated to an integer (a product that is a whole number but
// for the last bits of the double, 1.005 x 1000, counts as that number).
// Only for thresholds FirstGenerationThresholdRefusal accepts.
uint32_t RawFromThreshold(double threshold, uint8_t setup, uint8_t decimals);
// The BCD digits of bytes (least significant pair first) as a number;
// raises EMBusException "MBus - invalid BCD (xx)" for a nibble above 9.
uint32_t BcdNumber(const QByteArray &bytes);
// The tariff energy: its BCD number times 10^(decimals - 3).
double TariffEnergy(uint32_t bcd, uint8_t decimals);
// The energy unit of the cells at 0224h: "GJ" when bit 1 of byte 4 is set, else "MWh".
QString EnergyUnitOfCells(const QByteArray &cells);
// The data of the memory write at 0965h: 45h, the setup, the raw threshold as BCD4.
QByteArray FirstGenerationWriteData(uint8_t setup, uint32_t raw);

// --- Second generation.
// The commands after 0F 01 1F: 20 45 setup single, and 20 4A minute hour duration.
QByteArray SetupCommand(uint8_t setup, double threshold);
QByteArray TimeCommand(uint8_t startHour, uint8_t startMinute, uint16_t duration);
// The whole user data of the bonus/malus telegrams (0F 04 1F 20 47, the
// password most significant byte first, ...): switched off (the limit), and
// switched on (01, the limit, 1 with power calculation else 0).
QByteArray BonusMalusOffData(uint32_t password, double temperatureLimit);
QByteArray BonusMalusOnData(uint32_t password, double temperatureLimit, bool powerCalculation);
// Where the password lies in the user data of those telegrams.
inline constexpr int kBonusMalusPasswordAt = 5;
// A threshold as the meter keeps it (a single), truncated to 5 decimals.
double StoredThreshold(const QByteArray &single);
// The minutes from a start to an end time; an end not later than the start
// lies on the next day (22:00 to 06:00 is 480).
int DurationMinutes(int startHour, int startMinute, int endHour, int endMinute);

// --- Checks of an entry: the message why it cannot be written, empty when it can.
// A threshold text that is no number.
QString ThresholdTextRefusal(const QString &text);
// A threshold that is no number, negative, or more than eight BCD digits
// once scaled by setup and decimals.
QString FirstGenerationThresholdRefusal(double threshold, uint8_t setup, uint8_t decimals);
// A threshold that is no number, negative, or beyond a single.
QString SecondGenerationThresholdRefusal(double threshold);
// A start hour outside 0..23, a minute outside 0..59, a duration of 0 or a
// whole day and more.
QString TariffTimeRefusal(int startHour, int startMinute, int duration);
// A bonus/malus temperature limit outside 0..130 degrees Celsius.
QString TemperatureLimitRefusal(double limit);

}  // namespace tariff

// What the second generation's dialog adds to the setup, in this order.
struct TTariffExtras {
    uint8_t TimeCondition = 0;  // 1: the start/stop time condition is chosen
    uint8_t StartHour = 0;
    uint8_t StartMinute = 0;
    uint16_t Duration = 0;      // minutes
    uint8_t BonusMalus = 0;     // 1: bonus/malus is chosen
    uint8_t PowerCalculation = 0;  // always 0 from the dialog
    double TemperatureLimit = 0;   // degrees Celsius
    uint32_t Password = 0;         // bonus/malus password; never logged or shown
    bool operator==(const TTariffExtras &) const = default;
};

// What the tariff dialogs start from and give back.
struct TTariffChoice {
    uint8_t Setup = 0;       // setup byte: condition code in bits 0-3, 0x10 bonus/malus, 0x80 "is greater than"
    double Threshold = 0;    // in the unit of the condition
    // Second generation only.
    bool TimeCondition = false;  // the start/stop window is the condition
    int StartHour = 6;
    int StartMinute = 0;
    int DurationMinutes = 720;
    bool BonusMalus = false;
    double TemperatureLimit = 22;  // degrees Celsius, bonus/malus
    uint32_t Password = 0;         // bonus/malus password; never shown
    // The protocol file of the change.
    bool SaveProtocol = true;
    bool OpenProtocol = false;
};

// A meter's tariff as read: what the dialog starts from and the protocol
// reports as the old values.
struct TTariffReading {
    uint32_t FabricationNumber = 0;
    uint8_t Setup = 0;
    double Threshold = 0;
    // The threshold as the meter stores it: the raw BCD number (first
    // generation) or the single's exact value (second generation).
    double StoredThreshold = 0;
    double CurrentEnergy = 0;
    QString EnergyUnit;  // "N/A" when the meter's reading does not tell it
    uint8_t Decimals = 0;  // first generation: decimals of the energy registers
    TTariffExtras Extras;  // second generation
};

// The reading of a configured second-generation meter, from its
// configuration record (u32_fab_nr, u8_akt_t1mode, f_t1_vergleich, the
// start and end time, f_ttresh_bolus) and its index value and unit.
TTariffReading TariffFromConfig(const TMeter &meter);

// The operations; each runs in an operation frame of its own. Every write
// first reads the fabrication number again at the meter's address and
// raises EQuillonActionException "Cannot continue. Meter has changed." when
// it is not the expected one, before anything is written; an entry that
// cannot be written is refused before anything is sent. The writes log
// "Command executed successfully." themselves unless the caller decides
// after a read-back (TSuccessLine::LeftToCaller).
class TTariffProtocol {
public:
    explicit TTariffProtocol(TFormCommunication &form);

    // Types 1, 3, 6, 9; sets the meter's IndexUnit to the energy unit.
    TTariffReading ReadTariffFirstGeneration(TMeter &meter);
    // Types 2, 4, 5, 7, 8, 10, from the memory map; no energy ("N/A"), no extras.
    TTariffReading ReadTariffSecondGeneration(TMeter &meter);

    void WriteTariffFirstGeneration(TMeter &meter, uint32_t expectedFabricationNumber, double threshold,
                                    uint8_t decimals, uint8_t newSetup, TSuccessLine success = TSuccessLine::Logged);
    // reReadConfiguration: a configured meter's settings are read again for
    // the check (clear when WriteTariffTime has just checked it; the number
    // is then read from the memory map). Sends, in this order: bonus/malus
    // off when oldSetup had it and it is no longer chosen; bonus/malus on
    // when chosen (types 4 and 5 only), else the setup and the threshold.
    void WriteTariffSecondGeneration(TMeter &meter, uint32_t expectedFabricationNumber, bool reReadConfiguration,
                                     const TTariffExtras &extras, double threshold, uint8_t newSetup,
                                     uint8_t oldSetup, TSuccessLine success = TSuccessLine::Logged);
    void WriteTariffTime(TMeter &meter, uint32_t expectedFabricationNumber, uint8_t startHour, uint8_t startMinute,
                         uint16_t duration, TSuccessLine success = TSuccessLine::Logged);

    // For a flow's read-back: reads the tariff again and tells whether the
    // meter stores what was written (setup and threshold as kept, or the
    // bonus/malus bits when it was chosen). Line failures are raised.
    bool ReadBackShows(TMeter &meter, uint8_t newSetup, double threshold, uint8_t decimals,
                       const TTariffExtras &extras);

private:
    // The fabrication number check inside the frame at address a.
    void CheckFabricationNumber(uint8_t a, TMeter &meter, uint32_t expected, bool reReadConfiguration);
    void Log(const QString &text, TLogColour colour = TLogColour::WindowText);
    void Succeeded(TSuccessLine success);

    TFormCommunication &m_form;
};

// --- The change protocol.
struct TTariffProtocolData {
    QString TypeName;  // the type's display name
    uint32_t FabricationNumber = 0;
    uint8_t OldSetup = 0;
    double OldThreshold = 0;
    double CurrentEnergy = 0;
    QString EnergyUnit;  // "N/A": the energy is not known
    QDateTime ReadAt;
    uint8_t NewSetup = 0;
    double NewThreshold = 0;
    uint8_t StartHour = 0, StartMinute = 0;  // the time window of a new time condition
    uint16_t Duration = 0;
    QDateTime ProgrammedAt;
    QString Version;  // the program's full version; empty: ApplicationInfo().FullVersion
};
using TDateTimeFormat = std::function<QString(const QDateTime &)>;
// The locale's default (short) date and time format.
QString DefaultProtocolTime(const QDateTime &time);
// The texts of the setup and of the threshold as the protocol writes them
// (window: the time condition's start and duration, for a new setup).
QString TariffSetupText(uint8_t setup);
QString TariffThresholdText(uint8_t setup, double threshold, const TTariffProtocolData *window = nullptr);
// The 13 lines of the protocol.
QStringList TariffProtocolLines(const TTariffProtocolData &data, const TDateTimeFormat &format = DefaultProtocolTime);
// Writes the protocol into folder (made when missing) as the fabrication
// number in eight hexadecimal digits and ".txt", replacing an older one;
// returns the file's path. Raises EFileException.
QString WriteTariffProtocol(const QString &folder, const TTariffProtocolData &data,
                            const TDateTimeFormat &format = DefaultProtocolTime);
