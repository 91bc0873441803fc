#pragma once

// One meter the tool works with: its type, how it is reached, the
// identification it last reported and the results of its last readout.

#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"
#include "meters/Unit_Fw2Types.h"
#include "meters/Unit_MeterType.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class TRegCurrentUser;

// Which settings section LoadParams and SaveParams use.
enum class TParamsSection {
    TypeSection,   // "Meters" followed by the type's internal name
    GivenSection,  // the section name passed along
};

// The current value of a command's setting, as the last readout reported it.
struct TCommandValue {
    QString Text;
    std::optional<TDateTime> ValidAt;  // when the value was valid; none when the type lacks the command
};

class TMeter {
public:
    explicit TMeter(uint8_t meterType);
    virtual ~TMeter() = default;
    TMeter(const TMeter &) = default;
    TMeter &operator=(const TMeter &) = default;

    // Stored parameters of the meter (see MeterParamKeys); missing or
    // unreadable values keep the type's defaults.
    void LoadParams(TRegCurrentUser &store, TParamsSection which = TParamsSection::TypeSection,
                    const QString &sectionName = QString());
    void SaveParams(TRegCurrentUser &store, TParamsSection which = TParamsSection::TypeSection,
                    const QString &sectionName = QString()) const;
    // The same on the tool's one store.
    void LoadParams(TParamsSection which = TParamsSection::TypeSection, const QString &sectionName = QString());
    void SaveParams(TParamsSection which = TParamsSection::TypeSection, const QString &sectionName = QString()) const;
    QString ParamsSection(TParamsSection which, const QString &sectionName) const;

    bool SupportsCommand(int command) const;
    // The meter's current value for a command, from its last readout (the
    // commands panel pre-fills its dialogs with it).
    TCommandValue CommandValueText(int command) const;
    // The readout record a command's current value is taken from (commands
    // 4, 6, 7 and 12); nullptr when the type has no such value or the
    // readout holds no such record.
    const TCounterResult *CommandValueRecord(int command) const;
    bool HasBeenRead() const { return LastReadTime != 0; }
    // The secondary address the meter is selected by (and which is shown to
    // be selected by): its identification, with wildcards for what a
    // fixed-structure answer does not carry.
    TTelegramHeader SelectionAddress() const
    {
        return ::SelectionAddress(SecondaryAddress, FixedStructure ? TDataStructure::Fixed : TDataStructure::Variable);
    }
    bool HasDailyConsumption() const { return !DailyConsumption.Values.isEmpty(); }
    // n = 0 data logger, 1 hourly logger, 2 daily logger.
    bool HasLoggerData(int n) const;

    uint8_t MeterType;
    uint8_t Fw2Variant = 0;
    uint8_t Address = 254;
    uint8_t LastAddress = 254;
    TMeterCommParams CommParams;
    TTelegramHeader SecondaryAddress;
    bool FixedStructure = false;
    bool Mode2 = false;
    bool UseSecondaryAddress = false;
    TCounterList Readout;
    bool Fw2ConfigValid = false;
    TFw2Config Fw2Config;
    TDateTime LastReadTime = 0;
    TDateTime TariffReadTime = 0;
    TDateTime BusCreditTime = 0;
    double IndexValue = 0;
    QString IndexUnit;
    double ScaleFactor = 0;
    TDailyConsumption DailyConsumption;
    std::array<TFw2Logger, 3> Loggers;  // data logger, hourly logger, daily logger
    QString Counter1Unit;
    QString Counter2Unit;
    TLoggerParams LoggerParams;
};

// The type that a meter's identification, readout records and structure
// detect by the type rules.
uint8_t DetectTypeOf(const TMeter &meter);
