#pragma once

// A commissioning plan: the meters of a building, each found by its primary
// or secondary address, with the settings it is to have. The plan is read
// and checked whole before anything is sent: an unknown field, a value a
// meter cannot hold, or two meters given one primary address refuse it.
//
// The file is JSON:
//   {"meters": [
//     {"address": 4, "baud": 2400, "type": 3,
//      "set": {"address": 9, "id": "12345678", "location": 42,
//              "datetime": "now", "telegrams": 2}},
//     {"secondary_address": "12345678-QXA-60-04",
//      "set": {"datetime": "2026-12-18T10:00", "device": {...}}}]}
// "set" takes the settings by the names of `quillon-cli set`; "device" is
// what `quillon-cli device config --apply` takes.

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// A plan that cannot run; the message names the meter and the field.
struct TPlanError {
    QString Message;
};

struct TPlanSettings {
    std::optional<int> Address;
    std::optional<uint32_t> Id;  // eight decimal digits, as the meter keeps them
    std::optional<uint32_t> Location;
    // The meter's clock: "now" (DateTimeNow) or a given minute.
    bool DateTimeNow = false;
    std::optional<QDateTime> DateTime;
    std::optional<int> Averaging;  // minutes
    std::optional<QDate> StorageDate;
    std::optional<bool> BusCredit;
    std::optional<int> Telegrams;  // the readout telegram code
    std::optional<bool> CollisionDetection;
    std::optional<QJsonObject> Device;  // a device configuration, as device config --apply takes it

    bool IsEmpty() const;
};

struct TPlanMeter {
    int Index = 0;  // its place in the plan, from 1, for messages
    std::optional<int> Address;
    QString SecondaryAddress;  // "ID-MAN-VE-ME", wildcards allowed as in read
    std::optional<int> Baud;
    std::optional<int> Type;   // an override of the detected type
    TPlanSettings Set;

    // "meter 3 (address 4)" / "meter 3 (12345678-QXA-60-04)".
    QString Name() const;
    // The primary address it has after the plan; nothing when not known.
    std::optional<int> FinalAddress() const;
};

struct TPlan {
    std::vector<TPlanMeter> Meters;
};

// Reads and checks a plan; a refused plan gives the first fault.
std::variant<TPlan, TPlanError> ParsePlan(const QByteArray &json);
