#pragma once

// The list of serial ports to pick from: the 256 items "COM1" to "COM256", a
// present port with the name of the device behind it ("COM7 - USB Serial
// Port"). Item n - 1 is port n.

#include <QStringList>
#include <QWidget>

class QListWidget;
class QPushButton;
class TSerialPortExtendedList;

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
    // after COM256; returns its number (257 for the first).
    int AddExtraItem(const QString &text);

    QListWidget *ListBoxPorts() const { return m_list; }

signals:
    // An item was double-clicked or Enter was pressed on it.
    void PortActivated(int port);

private:
    void setup();

    QListWidget *m_list = nullptr;
    QStringList m_extraItems;
};

// The layout the port dialog and the start-up port window share: the list
// filling the window, "OK" (default button) and "Cancel" at the bottom right.
struct TPortListButtons {
    QPushButton *Ok = nullptr;
    QPushButton *Cancel = nullptr;
};
TPortListButtons LayOutPortList(QWidget *owner, TFramePortList *frame);
