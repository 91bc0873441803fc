/*
 * Turns a port text into a typed address and builds the communicator that fits it. The text
 * overload parses first and throws when nothing matches; the address overload picks the class and
 * hands over the device path or number, as a setting for serial ports and through the constructor
 * for TCP. Nothing here calls Connect, so opening the line is left to the caller.
 */
#include "transport/un_cmm_factory.h"

#include "transport/un_cmm_tcp.h"

#include <QCoreApplication>
#include <QRegularExpression>

std::optional<TPortAddress> ParsePortText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        const QString address = NormalizeTcpAddress(t);
        if (address.isEmpty())
            return std::nullopt;
        return TPortAddress{TPortKind::TcpGateway, 0, address};
    }
    if (t.startsWith(QLatin1Char('/')))
        return TPortAddress{TPortKind::DevicePath, 0, t};
    // "COM7", "com 7" and "7" all capture 7. Three digits let "COM300" match too, so the range
    // test below is what refuses it, as it does "COM0".
    static const QRegularExpression number(QStringLiteral("^(?:COM)?\\s*(\\d{1,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = number.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(1).toInt();
    if (n < 1 || n > 256)
        return std::nullopt;
    return TPortAddress{TPortKind::ComNumber, n, {}};
}

std::unique_ptr<TSerialCommunicator> CreateCommunicator(const TPortAddress &port)
{
    switch (port.Kind) {
    case TPortKind::TcpGateway:
        return std::make_unique<TTcpCommunicator>(port.Device);
    case TPortKind::DevicePath: {
        auto c = std::make_unique<TSerialCommunicator>();
        c->SetSetting(QStringLiteral("Device"), port.Device);
        return c;
    }
    case TPortKind::ComNumber:
        break;
    }
    auto c = std::make_unique<TSerialCommunicator>();
    c->SetSetting(QStringLiteral("ComNumber"), QString::number(port.Number));
    return c;
}

std::unique_ptr<TSerialCommunicator> CreateCommunicator(const QString &portText)
{
    const auto port = ParsePortText(portText);
    if (!port)
        throw EQuillonException(QCoreApplication::translate("un_cmm_factory", "Invalid port (%1).").arg(portText));
    return CreateCommunicator(*port);
}
