#pragma once

// Makes the communicator for a port text, as given on the command line or in
// the settings: "COM7" (or just "7"), a device path such as "/dev/ttyUSB0",
// or an Ethernet gateway "tcp://host:port".

#include "transport/un_cmm_rs232.h"

#include <QString>

#include <memory>
#include <optional>

enum class TPortKind { ComNumber, DevicePath, TcpGateway };

struct TPortAddress {
    TPortKind Kind = TPortKind::ComNumber;
    int Number = 0;   // ComNumber: n of COM n (1 to 256)
    QString Device;   // DevicePath: the path; TcpGateway: "tcp://host:port"
};

// The port a text names; nullopt when it names none.
std::optional<TPortAddress> ParsePortText(const QString &text);

// A communicator for the port, settings "ComNumber" or "Device" filled in.
std::unique_ptr<TSerialCommunicator> CreateCommunicator(const TPortAddress &port);
// The same from a text; raises EQuillonException "Invalid port (%s)." for a
// text that names no port.
std::unique_ptr<TSerialCommunicator> CreateCommunicator(const QString &portText);
