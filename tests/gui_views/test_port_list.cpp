// The port list and its two windows.
#include "transport/Dialog_PortList.h"
#include "transport/Form_PortList.h"
#include "transport/Frame_PortList.h"
#include "transport/Unit_SerialPortExtendedList.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(PortList, ItemsWithAndWithoutDevices)
{
    TSerialPortExtendedList ports;
    TFramePortList plain(ports);
    ASSERT_EQ(plain.ListBoxPorts()->count(), 256);
    EXPECT_EQ(plain.ListBoxPorts()->item(0)->text(), "COM1");
    EXPECT_EQ(plain.ListBoxPorts()->item(255)->text(), "COM256");

    ports.SetPresent(7, "USB Serial Port (COM7)");
    ports.SetPresent(300, "Out of range");
    TFramePortList frame(ports);
    ASSERT_EQ(frame.ListBoxPorts()->count(), 256);
    EXPECT_EQ(frame.ListBoxPorts()->item(6)->text(), "COM7 - USB Serial Port (COM7)");
    for (int i = 0; i < 256; ++i) {
        if (i != 6) {
            EXPECT_EQ(frame.ListBoxPorts()->item(i)->text(), QStringLiteral("COM%1").arg(i + 1));
        }
    }

    frame.SelectPort(12);
    EXPECT_EQ(frame.SelectedPort(), 12);
    frame.SelectPort(0);
    EXPECT_EQ(frame.SelectedPort(), 0);
}

TEST(PortList, ExtraLineIsOfferedAfterTheComPortsAndSurvivesARefill)
{
    TSerialPortExtendedList ports;
    TFramePortList frame(ports);
    EXPECT_EQ(frame.AddExtraItem("Demo bus (simulated) - /dev/pts/9"), 257);
    frame.Fill(ports);
    ASSERT_EQ(frame.ListBoxPorts()->count(), 257);
    EXPECT_EQ(frame.ListBoxPorts()->item(256)->text(), "Demo bus (simulated) - /dev/pts/9");
    frame.SelectPort(257);
    EXPECT_EQ(frame.SelectedPort(), 257);
    frame.SelectPort(258);
    EXPECT_EQ(frame.SelectedPort(), 0);
}

TEST(PortList, DialogReturnsTheChosenPort)
{
    struct {
        int selectItem;  // list row the user picks, -1 = keep the preselection
        bool ok;
        bool expectedResult;
        int expectedPort;
    } cases[] = {
        {11, true, true, 12},   // the twelfth item is port 12, whatever its description
        {-1, true, true, 3},    // OK on the preselected port
        {11, false, false, 3},  // Cancel leaves the port alone
    };
    for (const auto &c : cases) {
        int port = 3;
        QString title;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TDialogPortList *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            if (c.selectItem >= 0)
                dialog->FramePortList1()->ListBoxPorts()->setCurrentRow(c.selectItem);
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
    EXPECT_EQ(window.Result(), TPortWindowResult::Cancelled);
    EXPECT_EQ(window.Number(), 0);
    window.FramePortList1()->ListBoxPorts()->setCurrentRow(4);
    window.ButtonOK()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Result(), TPortWindowResult::Confirmed);
    EXPECT_EQ(window.Number(), 5);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(1).toInt(), 5);

    // Shown again and closed by Cancel (or its close button): cancelled, number 0.
    for (bool viaCancel : {true, false}) {
        window.ShowPortWindow("Quillon 3", 5);
        EXPECT_EQ(window.Result(), TPortWindowResult::Cancelled);
        if (viaCancel)
            window.ButtonCancel()->click();
        else
            window.close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.Result(), TPortWindowResult::Cancelled);
        EXPECT_EQ(window.Number(), 0);
    }
    EXPECT_EQ(finished.count(), 3);
}
