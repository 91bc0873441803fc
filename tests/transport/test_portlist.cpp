// The port list: 256 items, descriptions from a sysfs tree, and `quillon-cli ports`.

#include "transport/Unit_SerialPortExtendedList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A small root file system: /dev nodes (plain files) and a sysfs tree the
// way the kernel lays it out for a USB adapter, a CDC modem and UARTs.
class FakeSystem {
public:
    // Builds the whole tree under m_dir through the helpers below. Directories come before the
    // files in them, because opening a QFile does not create missing parents. A failed ASSERT in a
    // helper returns from that helper alone, so the constructor runs on and the test still reports
    // the failure.
    FakeSystem()
    {
        // mkpath makes dev along with pts, and the dev entries further down need it.
        Mkdir(QStringLiteral("dev/pts"));
        // USB serial converter on ttyUSB0 (ftdi_sio).
        const QString usb = QStringLiteral("sys/devices/pci0000:00/usb1/1-1");
        // Makes all the levels from sys down to the tty directory. The identity files go into 1-1,
        // four levels above it, so the lookup has to climb from the tty to the adapter to find
        // them.
        Mkdir(usb + QStringLiteral("/1-1:1.0/ttyUSB0/tty/ttyUSB0"));
        // No line feed here, unlike the files after it. The expected 0403:6001 shows that both
        // forms must read the same.
        Write(usb + QStringLiteral("/idVendor"), "0403");
        Write(usb + QStringLiteral("/idProduct"), "6001\n");
        Write(usb + QStringLiteral("/manufacturer"), "FTDI\n");
        Write(usb + QStringLiteral("/product"), "FT232R USB UART\n");
        Write(usb + QStringLiteral("/serial"), "A50285BI\n");
        Mkdir(QStringLiteral("sys/bus/usb-serial/drivers/ftdi_sio"));
        // A relative link counts from the directory that holds it: six steps up from
        // 1-1:1.0/ttyUSB0 lead to sys. A level added to the path needs another step here.
        Link(QStringLiteral("../../../../../../bus/usb-serial/drivers/ftdi_sio"), usb + QStringLiteral("/1-1:1.0/ttyUSB0/driver"));
        // Two steps up from tty/ttyUSB0 is the port directory, the one that holds the driver link.
        Link(QStringLiteral("../.."), usb + QStringLiteral("/1-1:1.0/ttyUSB0/tty/ttyUSB0/device"));
        ClassLink(QStringLiteral("ttyUSB0"), QStringLiteral("../../devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0"));
        Write(QStringLiteral("dev/ttyUSB0"), "");
        // A UART with a chip (type 4) and an empty legacy slot (type 0).
        for (const char *name : {"ttyS0", "ttyS1"}) {
            const QString dir = QStringLiteral("sys/devices/platform/serial8250/tty/") + QLatin1String(name);
            Mkdir(dir);
            // The type decides whether the slot counts as a port: ttyS0 gives COM1 a device, while
            // ttyS1 leaves COM2 plain although its dev node exists too.
            Write(dir + QStringLiteral("/type"), QLatin1String(name) == QLatin1String("ttyS0") ? "4\n" : "0\n");
            // The target directory is made after this loop; a symbolic link may dangle until then.
            Link(QStringLiteral("../../serial8250:0/serial8250:0.0"), dir + QStringLiteral("/device"));
            ClassLink(QLatin1String(name), QStringLiteral("../../devices/platform/serial8250/tty/") + QLatin1String(name));
            Write(QStringLiteral("dev/") + QLatin1String(name), "");
        }
        // Newer kernels: the tty's device is a port on the serial core's bus.
        const QString base = QStringLiteral("sys/devices/platform/serial8250/serial8250:0");
        Mkdir(base + QStringLiteral("/serial8250:0.0"));
        // Going up from the tty's device, the first driver links are port and ctrl, both on the
        // serial-base bus. The test expects serial8250, so the lookup must pass over these two and
        // reach the platform device above them.
        Mkdir(QStringLiteral("sys/bus/serial-base/drivers/port"));
        Mkdir(QStringLiteral("sys/bus/serial-base/drivers/ctrl"));
        Link(QStringLiteral("../../../../../bus/serial-base/drivers/port"), base + QStringLiteral("/serial8250:0.0/driver"));
        Link(QStringLiteral("../../../../bus/serial-base/drivers/ctrl"), base + QStringLiteral("/driver"));
        Mkdir(QStringLiteral("sys/bus/platform/drivers/serial8250"));
        Link(QStringLiteral("../../../bus/platform/drivers/serial8250"), QStringLiteral("sys/devices/platform/serial8250/driver"));
        // A bound udev link to the USB adapter, and a pseudo-terminal.
        Link(QStringLiteral("ttyUSB0"), QStringLiteral("dev/mbus0"));
        // Has no entry in sys/class/tty, so its item shows the path without a driver in brackets.
        Write(QStringLiteral("dev/pts/4"), "");
    }
    // FillFrom reads below this path instead of /, yet the device names it reports still start
    // with /dev.
    QString Root() const { return m_dir.path(); }

private:
    QString P(const QString &rel) const { return m_dir.filePath(rel); }
    void Mkdir(const QString &rel) { QDir().mkpath(P(rel)); }
    void Write(const QString &rel, const char *text)
    {
        QFile f(P(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The target is stored as given, so relative targets resolve inside the temporary directory.
    // The call fails if the name already exists.
    void Link(const QString &target, const QString &rel) { ASSERT_TRUE(QFile::link(target, P(rel))); }
    void ClassLink(const QString &name, const QString &target)
    {
        Mkdir(QStringLiteral("sys/class/tty"));
        Link(target, QStringLiteral("sys/class/tty/") + name);
    }
    // Removes the tree on destruction, so the FakeSystem has to outlive the FillFrom call that
    // reads it.
    QTemporaryDir m_dir;
};

TEST(PortList, EmptySystemShowsPlainItems)
{
    QTemporaryDir empty;
    TSerialPortExtendedList list;
    list.FillFrom(empty.path(), {});
    const QStringList items = list.ItemTexts();
    // Stops the test on a wrong size, since first() and last() need a list that is not empty. COM1
    // is at index 0 and COM256 at index 255.
    ASSERT_EQ(items.size(), 256);
    EXPECT_EQ(items.first(), QStringLiteral("COM1"));
    EXPECT_EQ(items.last(), QStringLiteral("COM256"));
    EXPECT_EQ(list.at(ItemOfPort(12)).Number, 12);
}

TEST(PortList, SystemDevicesMakeTheDescriptions)
{
    FakeSystem sys;
    TSerialPortExtendedList list;
    // COM7 is bound to a link, COM200 to a node without sysfs data and COM201 to a path that does
    // not exist.
    list.FillFrom(sys.Root(), {{7, QStringLiteral("/dev/mbus0")}, {200, QStringLiteral("/dev/pts/4")},
                               {201, QStringLiteral("/dev/pts/9")}});
    const QStringList items = list.ItemTexts();
    EXPECT_EQ(items[ItemOfPort(1)], QStringLiteral("COM1 - /dev/ttyS0 (serial8250)"));
    EXPECT_EQ(items[ItemOfPort(2)], QStringLiteral("COM2"));  // a slot without a chip
    // 33 is the built-in number of ttyUSB0. Binding COM7 to a link to the same adapter does not
    // take it from COM33, so the adapter shows twice.
    EXPECT_EQ(items[ItemOfPort(33)], QStringLiteral("COM33 - /dev/ttyUSB0 (ftdi_sio, FT232R USB UART, serial A50285BI)"));
    EXPECT_EQ(items[ItemOfPort(7)], QStringLiteral("COM7 - /dev/mbus0 (ftdi_sio, FT232R USB UART, serial A50285BI)"));
    EXPECT_EQ(items[ItemOfPort(200)], QStringLiteral("COM200 - /dev/pts/4"));
    EXPECT_EQ(items[ItemOfPort(201)], QStringLiteral("COM201"));  // bound to nothing that exists
    EXPECT_EQ(list.at(ItemOfPort(33)).Device, QStringLiteral("/dev/ttyUSB0"));
    // The adapter's identity, field by field, for a bound link as for its own node.
    for (int n : {33, 7}) {
        const TSerialPortExtendedInfo &usb = list.at(ItemOfPort(n));
        EXPECT_EQ(usb.Driver, QStringLiteral("ftdi_sio")) << n;
        EXPECT_EQ(usb.Product, QStringLiteral("FT232R USB UART")) << n;
        EXPECT_EQ(usb.Manufacturer, QStringLiteral("FTDI")) << n;
        EXPECT_EQ(usb.SerialNumber, QStringLiteral("A50285BI")) << n;
        EXPECT_EQ(usb.VendorProduct, QStringLiteral("0403:6001")) << n;
    }
    // A built-in UART has a driver and no USB identity.
    EXPECT_EQ(list.at(ItemOfPort(1)).Driver, QStringLiteral("serial8250"));
    EXPECT_TRUE(list.at(ItemOfPort(1)).SerialNumber.isEmpty());
    EXPECT_TRUE(list.at(ItemOfPort(1)).VendorProduct.isEmpty());
}

TEST(PortList, NumbersOutsideTheListChangeNothing)
{
    // The list is not filled, so a text with the separator could come only from the two calls
    // below. 300 and 0 lie on either side of the range 1 to 256.
    TSerialPortExtendedList list;
    list.SetPresent(300, QStringLiteral("far away"));
    list.SetPresent(0, QStringLiteral("nothing"));
    for (const QString &item : list.ItemTexts())
        EXPECT_FALSE(item.contains(QLatin1String(" - ")));
}

// Works on the ports of the machine it runs on, so their number is not fixed: the count from the
// JSON run is the measure for the text run, and only the --all runs can expect 256.
TEST(PortsCommand, JsonListsPresentPortsAndBadFlagsAreRefused)
{
    // The command is run as the user runs it, from the same build.
    const QString cli = QStringLiteral(QUILLON_BIN_DIR "/quillon-cli");
    if (!QFile::exists(cli))
        GTEST_SKIP() << "quillon-cli is not built";
    QProcess p;
    p.start(cli, {QStringLiteral("ports"), QStringLiteral("--json")});
    // Also false when the program could not be started, so the test stops before it reads output
    // that never came.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // With no ports present the array is empty and the loop checks nothing.
    for (const auto &v : doc.object().value(QStringLiteral("ports")).toArray()) {
        const QJsonObject port = v.toObject();
        EXPECT_TRUE(port.value(QStringLiteral("present")).toBool());
        EXPECT_EQ(port.value(QStringLiteral("name")).toString(),
                  QStringLiteral("COM") + QString::number(port.value(QStringLiteral("number")).toInt()));
    }

    const int present = int(doc.object().value(QStringLiteral("ports")).toArray().size());

    // Text: the present ports only (the same as the JSON list), all 256 with --all.
    p.start(cli, {QStringLiteral("ports")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList shown = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(shown.size(), present);
    for (const QString &line : shown)
        EXPECT_TRUE(line.contains(QLatin1String(" - "))) << line.toStdString();  // each with its device
    // With nothing to list, the hint that names --all goes to standard error, which keeps the line
    // count on standard output at 0.
    if (present == 0) {
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QLatin1String("--all")));
    }

    p.start(cli, {QStringLiteral("ports"), QStringLiteral("--all")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 256);
    p.start(cli, {QStringLiteral("ports"), QStringLiteral("--all"), QStringLiteral("--json")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QStringLiteral("ports")).toArray().size(),
              256);

    // An unknown flag ends with exit code 2 and a single line on standard error, so no longer help
    // text may follow it.
    p.start(cli, {QStringLiteral("ports"), QStringLiteral("--frobnicate")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()).count(QLatin1Char('\n')), 1);
}

}  // namespace
