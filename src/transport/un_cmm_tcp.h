#pragma once

// The communicator over TCP for Ethernet M-Bus gateways (transparent serial
// servers): a port text "tcp://host:port" opens a connection to the gateway,
// which carries the bytes to and from the bus. Settings, reply timing (the
// character time from the configured "BaudRate"), frame log and line changes
// are those of the serial line; baud rate, parity and the modem lines stay
// with the gateway, so the line changes only change the timing here.

#include "transport/un_cmm_rs232.h"

class TPosixTcpPort;

class TTcpCommunicator : public TSerialCommunicator {
public:
    // address: "tcp://host:port" (or "host:port"), stored as the "Device" setting.
    explicit TTcpCommunicator(const QString &address = {});
    ~TTcpCommunicator() override;

    // Adds "ConnectTimeout" (ms, default "3000"): the longest wait for the gateway.
    QString GetSetting(const QString &name) const override;

protected:
    void DoConnect() override;
    QString PortSourceName() const override;
    QString OpenFailureText(const ELinePortError &e) const override;
    QString LostText(const QString &reason) const override;

private:
    TTcpCommunicator(std::unique_ptr<TPosixTcpPort> port, const QString &address);
    TPosixTcpPort *m_tcp;
};

// "tcp://host:port" in its normal form, empty when text is no such address.
QString NormalizeTcpAddress(const QString &text);
