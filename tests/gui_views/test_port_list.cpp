// The port list and its two windows.
#include "transport/Dialog_PortList.h"
#include "transport/Form_PortList.h"
#include "transport/Frame_PortList.h"
#include "transport/Unit_SerialPortExtendedList.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Checks which ports are listed, in what order, and how the "Show all ports" box and the selection
// affect each other.
TEST(PortList, ItemsWithAndWithoutDevices)
{
    // A system without ports leaves the numbers to pick from.
    TSerialPortExtendedList ports;
    TFramePortList plain(ports);
    // With no port present the box starts checked, and row n holds COM number n + 1.
    ASSERT_EQ(plain.ListBoxPorts()->count(), 256);
    EXPECT_TRUE(plain.ShowAllPorts()->isChecked());
    EXPECT_EQ(plain.ListBoxPorts()->item(0)->text(), "COM1");
    EXPECT_EQ(plain.ListBoxPorts()->item(255)->text(), "COM256");

    // The ports that exist come first, alone until "Show all ports".
    ports.SetPresent(7, "/dev/mbus0 (ftdi_sio, FT232R USB UART, serial A50285BI)", "/dev/mbus0");
    ports.SetPresent(33, "/dev/ttyUSB0 (ftdi_sio)", "/dev/ttyUSB0");
    // Number 300 is beyond 256 and must not get a line, so the count below stays at 2.
    ports.SetPresent(300, "Out of range");
    TFramePortList frame(ports);
    EXPECT_FALSE(frame.ShowAllPorts()->isChecked());
    ASSERT_EQ(frame.ListBoxPorts()->count(), 2);
    EXPECT_EQ(frame.ListBoxPorts()->item(0)->text(), "COM7 - /dev/mbus0 (ftdi_sio, FT232R USB UART, serial A50285BI)");
    EXPECT_EQ(frame.ListBoxPorts()->item(1)->text(), "COM33 - /dev/ttyUSB0 (ftdi_sio)");
    // Ports are selected by number and not by row: COM33 is in row 1 here.
    frame.SelectPort(33);
    EXPECT_EQ(frame.SelectedPort(), 33);

    frame.ShowAllPorts()->setChecked(true);
    // The two present ports move to the top and are not repeated further down, so the total is
    // still 256.
    ASSERT_EQ(frame.ListBoxPorts()->count(), 256);
    // The space after the 7 is part of the check, since it rules out a longer number such as
    // COM70.
    EXPECT_EQ(frame.ListBoxPorts()->item(0)->text().left(5), "COM7 ");
    EXPECT_EQ(frame.ListBoxPorts()->item(2)->text(), "COM1");  // then the numbers in order
    EXPECT_EQ(frame.ListBoxPorts()->item(255)->text(), "COM256");
    EXPECT_EQ(frame.SelectedPort(), 33);  // the selection stays

    // Hidden again: a port without a device is no longer offered.
    frame.SelectPort(12);
    frame.ShowAllPorts()->setChecked(false);
    EXPECT_EQ(frame.ListBoxPorts()->count(), 2);
    // 0 means that no port is selected. The selection does not jump to one of the remaining lines.
    EXPECT_EQ(frame.SelectedPort(), 0);
    // A port to show that has no device (the stored one) shows all numbers.
    frame.SelectPort(12);
    EXPECT_TRUE(frame.ShowAllPorts()->isChecked());
    EXPECT_EQ(frame.SelectedPort(), 12);
    EXPECT_EQ(frame.ListBoxPorts()->currentItem()->text(), "COM12");
    // Selecting 0 clears the selection.
    frame.SelectPort(0);
    EXPECT_EQ(frame.SelectedPort(), 0);
}

TEST(PortList, ExtraLineIsOfferedAfterTheComPortsAndSurvivesARefill)
{
    TSerialPortExtendedList ports;
    TFramePortList frame(ports);
    // The extra line gets the number after the last COM port, 256 + 1 = 257, and is selected by
    // that number like any port.
    EXPECT_EQ(frame.AddExtraItem("Demo bus (simulated) - /dev/pts/9"), 257);
    // Rebuilds the list from the ports, which know nothing of the extra line. The frame has to
    // remember it and add it again.
    frame.Fill(ports);
    ASSERT_EQ(frame.ListBoxPorts()->count(), 257);
    EXPECT_EQ(frame.ListBoxPorts()->item(256)->text(), "Demo bus (simulated) - /dev/pts/9");
    frame.SelectPort(257);
    EXPECT_EQ(frame.SelectedPort(), 257);
    // No line has number 258, so the selection ends up empty instead of staying on 257.
    frame.SelectPort(258);
    EXPECT_EQ(frame.SelectedPort(), 0);
}

TEST(PortList, DialogReturnsTheChosenPort)
{
    struct {
        int selectPort;  // the port the user picks, -1 = keep the preselection
        bool ok;
        bool expectedResult;
        int expectedPort;
    } cases[] = {
        {12, true, true, 12},   // port 12, whatever the system has
        {-1, true, true, 3},    // OK on the preselected port
        {12, false, false, 3},  // Cancel leaves the port alone
    };
    for (const auto &c : cases) {
        // Goes in as the preselection and comes out as the choice. Starting from 3 lets the Cancel
        // case show that it was not overwritten.
        int port = 3;
        QString title;
        // `ShowPortDialog` does not return until the dialog is closed, so the user's part is
        // queued beforehand and runs in the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TDialogPortList *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            if (c.selectPort >= 0)
                dialog->FramePortList1()->SelectPort(c.selectPort);
            (c.ok ? dialog->ButtonOK() : dialog->ButtonCancel())->click();
        });
        EXPECT_EQ(ShowPortDialog(nullptr, "COM number...", port), c.expectedResult);
        EXPECT_EQ(port, c.expectedPort);
        EXPECT_EQ(title, "COM number...");
    }
}

TEST(PortList, StartUpWindowReportsResultAndNumber)
{
    TSerialPortExtendedList ports;
    TFormPortList window(new TFramePortList(ports));
    QSignalSpy finished(&window, &TFormPortList::Finished);

    window.ShowPortWindow("Quillon 3", 2);
    EXPECT_TRUE(window.isVisible());
    // Until OK is pressed the window counts as cancelled with number 0, even though port 2 was
    // passed in.
    EXPECT_EQ(window.Result(), TPortWindowResult::Cancelled);
    EXPECT_EQ(window.Number(), 0);
    // No ports are present, so row 4 is COM5.
    window.FramePortList1()->ListBoxPorts()->setCurrentRow(4);
    window.ButtonOK()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Result(), TPortWindowResult::Confirmed);
    EXPECT_EQ(window.Number(), 5);
    ASSERT_EQ(finished.count(), 1);
    // The signal's second argument is the port number.
    EXPECT_EQ(finished.at(0).at(1).toInt(), 5);

    // Shown again and closed by Cancel (or its close button): cancelled, number 0.
    for (bool viaCancel : {true, false}) {
        window.ShowPortWindow("Quillon 3", 5);
        // The previous showing ended as confirmed, so this also checks that showing the window
        // resets the result.
        EXPECT_EQ(window.Result(), TPortWindowResult::Cancelled);
        if (viaCancel)
            window.ButtonCancel()->click();
        else
            window.close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.Result(), TPortWindowResult::Cancelled);
        EXPECT_EQ(window.Number(), 0);
    }
    // One signal for each time the window was closed: once by OK, once by Cancel, once by its
    // close button.
    EXPECT_EQ(finished.count(), 3);
}

TEST(PortList, TypedPortWinsOverTheListAndIsChecked)
{
    TSerialPortExtendedList ports;
    TFramePortList frame(ports);
    // Stays selected through all the cases. An empty line falls back to it, while a typed "COM12"
    // wins over it.
    frame.SelectPort(3);
    struct TCase {
        const char *Typed;
        std::optional<TPortKind> Kind;  // none: refused with a message
        QString Device;
        // Compared for COM numbers alone; the other kinds are identified by their device text.
        int Number;
    } cases[] = {
        {"", TPortKind::ComNumber, {}, 3},  // nothing typed: the selected item
        {"/dev/ttyUSB4", TPortKind::DevicePath, "/dev/ttyUSB4", 0},
        {"  /dev/serial/by-id/usb-FTDI_FT232R-if00-port0 ", TPortKind::DevicePath,
         "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", 0},
        {"tcp://192.168.1.20:10001", TPortKind::TcpGateway, "tcp://192.168.1.20:10001", 0},
        {"COM12", TPortKind::ComNumber, {}, 12},
        {"tcp://gateway", std::nullopt, {}, 0},  // no port number
        {"ttyUSB0", std::nullopt, {}, 0},
    };
    for (const TCase &c : cases) {
        // The text goes in as typed. The case with blanks around the path expects them to be
        // removed from the device.
        frame.OtherPortField()->setText(QString::fromUtf8(c.Typed));
        QString error;
        const std::optional<TPortAddress> port = frame.ChosenPort(&error);
        if (!c.Kind) {
            EXPECT_FALSE(port) << c.Typed;
            // The message has to quote the typed text, so that the user sees what was refused.
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.Typed))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(port) << c.Typed;
        EXPECT_EQ(port->Kind, *c.Kind) << c.Typed;
        EXPECT_EQ(port->Device, c.Device) << c.Typed;
        if (port->Kind == TPortKind::ComNumber) {
            EXPECT_EQ(port->Number, c.Number) << c.Typed;
        }
    }

    // A typed port shown again fills the line; a COM number selects its item and empties it.
    frame.SelectPortAddress(TPortAddress{TPortKind::TcpGateway, 0, "tcp://10.0.0.2:2000"});
    EXPECT_EQ(frame.OtherPortField()->text(), "tcp://10.0.0.2:2000");
    frame.SelectPortAddress(TPortAddress{TPortKind::ComNumber, 9, {}});
    // The line must be emptied because typed text wins over the list: a leftover address would
    // hide the selected COM9.
    EXPECT_TRUE(frame.OtherPortField()->text().isEmpty());
    EXPECT_EQ(frame.SelectedPort(), 9);
}

TEST(PortList, DialogRefusesATypedTextThatNamesNoPort)
{
    TSerialPortExtendedList ports;
    TDialogPortList dialog(new TFramePortList(ports), nullptr);
    dialog.show();
    dialog.FramePortList1()->OtherPortField()->setText("not a port");
    QStringList shown;
    // The message box blocks inside the click on OK, so its answer has to be scheduled first. The
    // timer notes the text and closes the box, which lets the click return.
    QTimer::singleShot(50, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    dialog.ButtonOK()->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("not a port"));
    EXPECT_TRUE(dialog.isVisible());  // kept open for a correction
    // 0 is also `QDialog::Rejected`; the point is that the dialog has not been accepted.
    EXPECT_EQ(dialog.result(), 0);

    dialog.FramePortList1()->OtherPortField()->setText("tcp://localhost:5000");
    dialog.ButtonOK()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The choice can still be read from the frame after the dialog has been accepted.
    const auto chosen = dialog.FramePortList1()->ChosenPort();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Kind, TPortKind::TcpGateway);
}
