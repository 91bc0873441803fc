#pragma once

// The configuration record of a second-generation firmware meter (TFw2Config,
// kept in the meter record): how its two configuration blocks convert into
// it, the detailed log lines of each field, its JSON form, and the rules that
// turn system flags, scaling and compiler version into the energy unit and
// scale factor of consumption values.

#include "meters/Unit_Fw2Types.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The readout telegram codes of the second generation.
inline constexpr int kOneTelegram = 0;
inline constexpr int kOneTelegramExtended = 1;
inline constexpr int kAllTelegrams = 2;
inline constexpr int kOneTelegramAr = 3;  // with AR compatibility, type 2 in variants 2 and 3 only
// The code in force from the configuration's u8_req_ud2_type: 0, 1 and 3
// stand for themselves, anything else means all telegrams.
int ReadoutTelegramCodeOf(uint8_t reqUd2Type);

// The two configuration blocks, by the command byte that requests them.
enum class TFw2Block : uint8_t { Main = 0x60, Extra = 0x61 };

// Converts the data bytes of a block (after the header and the repeated
// command bytes, without checksum and stop byte) into config. A field whose
// bytes do not convert (an invalid BCD digit) keeps its value; the fields
// beyond a short block become 0. With detail, one log line per field is
// appended ("name = value"); the password fields never get one.
void ParseFw2Block(TFw2Block block, const QByteArray &data, TFw2Config &config, QStringList *detail = nullptr);

// The record as the detailed log writes it ("name = value", both blocks,
// each field once, the passwords left out).
QStringList Fw2ConfigLines(const TFw2Config &config);

// The text of the system byte u8_east_configuration.
QString EastConfigurationText(uint8_t value);

// The JSON form: every field under its own name except the passwords.
// Integers are numbers, the times "HH:MM", the due date "YYYY-MM-DD" (null
// when none).
QJsonObject Fw2ConfigToJson(const TFw2Config &config);
// Takes the fields given in json over into config (the passwords stay as
// they are). Returns the error text for an unknown field or a value out of
// its range (config unchanged then), else an empty text.
QString Fw2ConfigFromJson(const QJsonObject &json, TFw2Config &config);

// Energy unit and scale factor of consumption values.
struct TEnergyScale {
    QString Unit;
    double Factor = 1;
};
// From the configuration: "Gcal" (flags bit 4), "GJ" (bit 1), "kWh" (bit 5),
// else "MWh"; factor 10^(3 - scaling).
TEnergyScale EnergyUnitFromConfig(uint8_t systemFlags, uint8_t scaling);
// From memory, for meters without configuration: "kWh" (bit 5), "GJ" (bit 1),
// else "MWh"; factor 10^(3 - scaling), times 3.6 for "GJ" on the firmware
// builds that count in kWh internally.
TEnergyScale EnergyUnitFromMemory(uint8_t systemFlags, uint16_t compilerVersion, uint8_t scaling);
// Converts an energy value from one unit to another. A unit is "Wh", "J"
// or "cal" with an optional prefix k, M, G or T ("kWh", "MJ", "Gcal");
// 1 Wh = 3600 J, 1 cal = 4.1868 J. Nothing when either unit is none of these.
std::optional<double> ConvertEnergy(double value, const QString &from, const QString &to);
// The unit a thousandth of unit is called ("MWh" gives "kWh"); others unchanged.
QString SmallUnitOf(const QString &unit);

// Rounds to 3 decimals, a half going to the even neighbour.
double RoundTo3Decimals(double value);
// A single cut after 5 decimals, as the meter's value is shown: the
// decimals of its shortest decimal form (a single of 2.3 gives 2.3, not 2.29999).
double TruncateTo5Decimals(float value);
