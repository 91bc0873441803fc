#pragma once

// The list of serial ports the user picks from: ports 1 to 256 with the names
// the system gives the devices behind them (a USB level converter, say). On
// Linux the device inventory is sysfs: for each port number the device node
// of the "COM n" mapping (or the user's binding), and when it is there its
// driver, USB product and serial number make the description.

#include "transport/un_cmm_rs232.h"

#include <QString>
#include <QStringList>

#include <vector>

// One port of the list.
struct TSerialPortExtendedInfo {
    bool Present = false;  // the system reported this port
    QString Name;          // "COM" + number
    int Number = 0;        // 1 to 256
    QString Description;   // the system's name of the device behind it
    QString Device;        // device node (Linux) the number maps to, empty when unmapped
    // What the system tells of the device behind a present port; empty
    // where it does not say (a built-in UART has no USB identity).
    QString Driver;        // the kernel driver ("ftdi_sio", "serial8250")
    QString Product;       // a USB adapter's product name
    QString Manufacturer;  // a USB adapter's manufacturer
    QString SerialNumber;  // a USB adapter's serial number
    QString VendorProduct; // a USB adapter's "vid:pid" in hexadecimal ("0403:6001")
};

class TSerialPortExtendedList {
public:
    static constexpr int kCount = 256;

    // 256 plain records, ports 1 to 256, none present.
    TSerialPortExtendedList();

    // Asks the system's inventory; every failure leaves the affected ports plain.
    void Fill();
    // The same with the file system under root ("/" normally) and explicit bindings.
    void FillFrom(const QString &root, const TPortBindings &bindings);

    // Records port n as present with its description (n outside 1..256 is ignored).
    void SetPresent(int n, const QString &description, const QString &device = {});

    // The record of port n sits at index n - 1.
    const TSerialPortExtendedInfo &at(int index) const { return m_ports.at(static_cast<size_t>(index)); }
    int size() const { return kCount; }

    // "COMn", or "COMn - description" for a present port.
    static QString ItemText(const TSerialPortExtendedInfo &port);
    // The 256 item texts in number order.
    QStringList ItemTexts() const;

private:
    std::vector<TSerialPortExtendedInfo> m_ports;
};

// Port number of the list item at index (item n - 1 is port n).
constexpr int PortOfItem(int index) { return index + 1; }
constexpr int ItemOfPort(int port) { return port - 1; }
