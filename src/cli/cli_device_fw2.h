#pragma once

// quillon-cli device config for the meters of the first and second
// generation: the settings their commands change (LCD positions or the LCD
// option, cooling limits, pulse inputs, pulse output, correction factor),
// read and printed, or applied from a file in the same JSON shape through the
// same flows as the window's commands (checks, identification, writes and
// read-back).

#include "cli/cli_line.h"

#include <QJsonObject>
#include <QStringList>
#include <cstdint>
#include <optional>

class TMeter;
struct TFw2Cooling;

namespace cli {
// The settings of a second-generation meter's configuration record as the
// window's commands show them (LCD positions, tariff, cooling, pulse inputs
// and output, correction factor, as its type offers them), one caption line
// each; meter.Fw2ConfigValid must be set.
QStringList Fw2ConfigSettingsLines(const TMeter &meter);
// The cooling limits and the correction factor as the window's commands name them.
QString CoolingLine(const TFw2Cooling &cooling);
QString CorrectionFactorLine(double factor);
// Whether a meter type has settings here (the first and second generation).
bool HasFw2Settings(int meterType);
// Why the record of --apply cannot be written to a meter of meterType (its
// form and the values that need no meter to check); empty when it can.
QString CheckFw2SettingsJson(int meterType, const QJsonObject &edited);
// edited: the record of --apply, nothing for a plain read; yes: questions
// are answered Yes; bonusPassword: the password of a bonus/malus tariff
// (never shown or logged).
int runFw2DeviceConfig(CommandReport &report, const LineOptions &line, TMeter &meter,
                       const std::optional<QJsonObject> &edited, bool yes, std::optional<uint32_t> bonusPassword = {});
}  // namespace cli
