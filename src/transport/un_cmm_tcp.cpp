/*
 * Runs the serial communicator over a TCP gateway by giving it a TCP port and replacing the
 * address check, the connect timeout and the error texts. The constructor stores the address as
 * the "Device" setting; DoConnect checks it again, passes the timeout to the port and leaves the
 * rest to the base class.
 */
#include "transport/un_cmm_tcp.h"

#include "transport/un_cmm_posix.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

constexpr int kDefaultConnectTimeoutMs = 3000;

}  // namespace

QString NormalizeTcpAddress(const QString &text)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive))
        return {};
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || !url.userInfo().isEmpty() ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return {};
    // QUrl gives an IPv6 host without its brackets; they are put back, or its colons would run
    // into the port.
    const QString host =
        url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']') : url.host();
    return QStringLiteral("tcp://%1:%2").arg(host).arg(url.port());
}

TTcpCommunicator::TTcpCommunicator(const QString &address)
    : TTcpCommunicator(std::make_unique<TPosixTcpPort>(), address)
{
}

// The base class owns the port; m_tcp is a second, non-owning pointer to it, needed for the TCP
// timeout.
TTcpCommunicator::TTcpCommunicator(std::unique_ptr<TPosixTcpPort> port, const QString &address)
    : TSerialCommunicator(std::unique_ptr<TLinePort>(port.get())), m_tcp(port.release())
{
    if (!address.isEmpty()) {
        const QString normal = NormalizeTcpAddress(address);
        // A refused address is stored as typed, so that DoConnect can quote it in its error.
        SetSetting(QStringLiteral("Device"), normal.isEmpty() ? address : normal);
    }
}

TTcpCommunicator::~TTcpCommunicator()
{
    // Stop the reader while the overrides it may call still exist.
    Port().Close();
}

QString TTcpCommunicator::GetSetting(const QString &name) const
{
    const QString value = TSerialCommunicator::GetSetting(name);
    if (value.isEmpty() && name.compare(QLatin1String("ConnectTimeout"), Qt::CaseInsensitive) == 0)
        return QString::number(kDefaultConnectTimeoutMs);
    return value;
}

void TTcpCommunicator::DoConnect()
{
    SourceName = PortSourceName();
    const QString device = TCommunicator::GetSetting(QStringLiteral("Device"));
    if (NormalizeTcpAddress(device).isEmpty())
        RaiseError(QCoreApplication::translate("un_cmm_tcp", "Invalid gateway address (%1).").arg(device),
                   TErrorSetUp::With);
    const int timeout = GetSetting(QStringLiteral("ConnectTimeout")).toInt();
    // toInt() gives 0 for text that is no number, so "abc", "0" and "-5" all mean 3000 ms. Set
    // before the base class connects.
    m_tcp->ConnectTimeoutMs = timeout > 0 ? timeout : kDefaultConnectTimeoutMs;
    TSerialCommunicator::DoConnect();
}

QString TTcpCommunicator::PortSourceName() const
{
    return QCoreApplication::translate("un_cmm_tcp", "TCP gateway");
}

QString TTcpCommunicator::OpenFailureText(const ELinePortError &e) const
{
    if (e.Kind == ELinePortError::TKind::NotFound || e.Kind == ELinePortError::TKind::CannotOpen)
        return QCoreApplication::translate("un_cmm_tcp", "Can't connect to %1")
                   .arg(TCommunicator::GetSetting(QStringLiteral("Device"))) +
               QLatin1Char(' ') + e.SystemText;
    return TSerialCommunicator::OpenFailureText(e);
}

QString TTcpCommunicator::LostText(const QString &reason) const
{
    if (reason.isEmpty())
        return QCoreApplication::translate("un_cmm_tcp", "The gateway closed the connection.");
    return QCoreApplication::translate("un_cmm_tcp", "Connection to the gateway lost.") + QLatin1Char(' ') + reason;
}
