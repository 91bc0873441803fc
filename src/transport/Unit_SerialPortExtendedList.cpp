#include "transport/Unit_SerialPortExtendedList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString ReadAttribute(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(256)).trimmed();
}

// What sysfs tells of one tty: its driver and, for USB adapters, product and serial.
struct TTtyInfo {
    bool known = false;  // the kernel has a device behind the node
    QString driver;
    QString product;
    QString serial;
    QString manufacturer;
    QString vendorProduct;
};

TTtyInfo InspectTty(const QString &root, const QString &ttyName)
{
    TTtyInfo info;
    const QString classDir = root + QStringLiteral("/sys/class/tty/") + ttyName;
    if (!QFileInfo::exists(classDir))
        return info;
    // A legacy UART slot without a chip behind it reports type 0.
    const QString type = ReadAttribute(classDir + QStringLiteral("/type"));
    if (!type.isEmpty() && type == QLatin1String("0"))
        return info;
    const QString device = QFileInfo(classDir + QStringLiteral("/device")).canonicalFilePath();
    if (device.isEmpty())
        return info;  // a virtual tty (console, pseudo-terminal): no device of its own
    info.known = true;
    // Newer kernels put UART ports on the serial core's own bus ("port",
    // "ctrl"); the driver that names the hardware sits above them.
    QDir owner(device);
    QString driver = QFileInfo(owner.filePath(QStringLiteral("driver"))).canonicalFilePath();
    while (driver.contains(QLatin1String("/bus/serial-base/")) && owner.cdUp())
        driver = QFileInfo(owner.filePath(QStringLiteral("driver"))).canonicalFilePath();
    if (!driver.isEmpty())
        info.driver = QFileInfo(driver).fileName();
    // The USB device is the nearest ancestor that carries a vendor id.
    const QString sysRoot = QFileInfo(root + QStringLiteral("/sys")).canonicalFilePath();
    for (QDir dir(device); dir.absolutePath().startsWith(sysRoot) && dir.absolutePath() != sysRoot;) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("idVendor")))) {
            info.product = ReadAttribute(dir.filePath(QStringLiteral("product")));
            info.serial = ReadAttribute(dir.filePath(QStringLiteral("serial")));
            info.manufacturer = ReadAttribute(dir.filePath(QStringLiteral("manufacturer")));
            const QString vendor = ReadAttribute(dir.filePath(QStringLiteral("idVendor")));
            const QString productId = ReadAttribute(dir.filePath(QStringLiteral("idProduct")));
            if (!vendor.isEmpty() && !productId.isEmpty())
                info.vendorProduct = vendor + QLatin1Char(':') + productId;
            break;
        }
        if (!dir.cdUp())
            break;
    }
    return info;
}

QString Describe(const QString &device, const TTtyInfo &info)
{
    QStringList parts;
    if (!info.driver.isEmpty())
        parts.append(info.driver);
    if (!info.product.isEmpty())
        parts.append(info.product);
    if (!info.serial.isEmpty())
        parts.append(QStringLiteral("serial ") + info.serial);
    if (parts.isEmpty())
        return device;
    return device + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace

TSerialPortExtendedList::TSerialPortExtendedList() : m_ports(kCount)
{
    for (int i = 0; i < kCount; ++i) {
        m_ports[static_cast<size_t>(i)].Number = PortOfItem(i);
        m_ports[static_cast<size_t>(i)].Name = QStringLiteral("COM") + QString::number(PortOfItem(i));
    }
}

void TSerialPortExtendedList::SetPresent(int n, const QString &description, const QString &device)
{
    if (n < 1 || n > kCount)
        return;
    auto &port = m_ports[static_cast<size_t>(ItemOfPort(n))];
    port.Present = true;
    port.Description = description;
    port.Device = device;
}

void TSerialPortExtendedList::Fill()
{
    try {
        FillFrom(QStringLiteral("/"), LoadPortBindings());
    } catch (...) {
        // The list stays with what it has: plain items for the rest.
    }
}

void TSerialPortExtendedList::FillFrom(const QString &rootPath, const TPortBindings &bindings)
{
    const QString root = rootPath == QLatin1String("/") ? QString() : QDir::cleanPath(rootPath);
    for (int n = 1; n <= kCount; ++n) {
        const QString device = ComPortDevice(n, bindings);
        m_ports[static_cast<size_t>(ItemOfPort(n))].Device = device;
        if (device.isEmpty())
            continue;
        const QFileInfo node(root + device);
        if (!node.exists())
            continue;
        // A binding may name a udev link or a pseudo-terminal: inspect what it points at.
        const QString target = node.canonicalFilePath();
        const QString ttyName = QFileInfo(target).fileName();
        const TTtyInfo info = InspectTty(root, ttyName);
        const bool bound = bindings.count(n) != 0;
        if (!info.known && !bound)
            continue;
        SetPresent(n, Describe(device, info), device);
        auto &port = m_ports[static_cast<size_t>(ItemOfPort(n))];
        port.Driver = info.driver;
        port.Product = info.product;
        port.Manufacturer = info.manufacturer;
        port.SerialNumber = info.serial;
        port.VendorProduct = info.vendorProduct;
    }
}

QString TSerialPortExtendedList::ItemText(const TSerialPortExtendedInfo &port)
{
    const QString name = QStringLiteral("COM") + QString::number(port.Number);
    return port.Present ? name + QStringLiteral(" - ") + port.Description : name;
}

QStringList TSerialPortExtendedList::ItemTexts() const
{
    QStringList items;
    items.reserve(kCount);
    for (const auto &p : m_ports)
        items.append(ItemText(p));
    return items;
}
