#pragma once

// The list of serial ports to pick from: first the ports the system has,
// each with its device node and the device behind it ("COM33 - /dev/ttyUSB0
// (ftdi_sio, FT232R USB UART, serial A50285BI)"), then, with "Show all
// ports" (on by itself when the system has none, or when the port to show
// is not among them), the other numbers up to COM256. Each item keeps its
// port number. Below the list an edit line takes a port that is no COM
// number: a device path or "tcp://host:port".

#include "transport/Unit_SerialPortExtendedList.h"
#include "transport/un_cmm_factory.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TFramePortList : public QWidget {
    Q_OBJECT
public:
    // Fills the list from the system's port inventory; a failing inventory
    // leaves the plain "COM n" items.
    explicit TFramePortList(QWidget *parent = nullptr);
    // Fills the list from a given inventory (tests, or a caller that has one).
    TFramePortList(const TSerialPortExtendedList &ports, QWidget *parent = nullptr);

    // Rewrites the items from an inventory.
    void Fill(const TSerialPortExtendedList &ports);
    // The port of the selected item (1 to 256); 0 when none is selected.
    int SelectedPort() const;
    // Selects the item of port (1 to 256, or an extra item's number; other
    // numbers select nothing).
    void SelectPort(int port);
    // Offers a line that is no COM port (the simulated demo bus) as an item
    // after the ports; returns its number (257 for the first).
    int AddExtraItem(const QString &text);

    QListWidget *ListBoxPorts() const { return m_list; }
    // "Show all ports": the numbers without a device too.
    QCheckBox *ShowAllPorts() const { return m_showAll; }
    // "Other port": a device path or tcp://host:port typed by the user.
    QLineEdit *OtherPortField() const { return m_other; }

    // The port the user chose: the typed one when the edit line holds text,
    // else the selected item's COM number; nothing when neither names a port
    // (error then says why, or is empty when simply nothing was chosen).
    std::optional<TPortAddress> ChosenPort(QString *error = nullptr) const;
    // Shows a port: a COM number selects its item, another port fills the edit line.
    void SelectPortAddress(const TPortAddress &port);

signals:
    // An item was double-clicked or Enter was pressed on it.
    void PortActivated(int port);

protected:
    void changeEvent(QEvent *event) override;

private:
    void setup();
    void retranslateUi();
    // Rewrites the items from the inventory kept, keeping the selection.
    void rebuild();

    QListWidget *m_list = nullptr;
    QCheckBox *m_showAll = nullptr;
    std::vector<TSerialPortExtendedInfo> m_ports;
    QLabel *m_otherLabel = nullptr;
    QLineEdit *m_other = nullptr;
    QStringList m_extraItems;
};

// The layout the port dialog and the start-up port window share: the list
// filling the window, "OK" (default button) and "Cancel" at the bottom right.
struct TPortListButtons {
    QPushButton *Ok = nullptr;
    QPushButton *Cancel = nullptr;
};
TPortListButtons LayOutPortList(QWidget *owner, TFramePortList *frame);
