/*
 * Turns text settings into line parameters and time budgets, and drives a TLinePort with them.
 * Settings are read through GetSetting, which fills gaps from a default table, so the timing
 * functions and BuildLineParameters work from the same values. DoConnect checks the parameters,
 * resolves the device path and opens the port, or applies the parameters if it is already open.
 * From then on received bytes and a loss of the line come in through the two callbacks set by
 * AttachPort, on the port's reader thread. The setters for baud rate, parity and data bits store
 * the new value first and then rebuild the whole parameter set from the settings.
 */
#include "transport/un_cmm_rs232.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

struct TSettingDefault {
    const char *name;
    const char *value;
};
// Used when a stored setting is empty. The values are kept as text because they pass through the
// same parsing as stored ones; together they give 2400 baud, 8N1.
constexpr TSettingDefault kSettingDefaults[] = {
    {"ComNumber", "1"}, {"BaudRate", "2400"},  {"Parity", "N"},        {"DataBits", "8"},
    {"StopBits", "1"},  {"DTREnable", "True"}, {"RTSEnable", "False"}, {"InitDelay", "0"},
};

struct TParityCode {
    char letter;
    TParity parity;
};
// The letters are compared exactly, so a lower-case "e" is refused as an invalid parity.
constexpr TParityCode kParities[] = {
    {'N', TParity::None}, {'O', TParity::Odd}, {'E', TParity::Even}, {'M', TParity::Mark}, {'S', TParity::Space},
};

struct TStopBitsCode {
    const char *text;
    TStopBits stopBits;
};
constexpr TStopBitsCode kStopBits[] = {{"1", TStopBits::One}, {"1.5", TStopBits::OneAndHalf}, {"2", TStopBits::Two}};

// Device node families of "COM n": numbers first..first+31 map to prefix0..prefix31.
struct TPortFamily {
    int first;
    const char *prefix;
};
// The ranges do not overlap, so at most one family fits a number. COM34, for example, lies in the
// family starting at 33 and becomes index 1, /dev/ttyUSB1.
constexpr TPortFamily kPortFamilies[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
constexpr int kFamilySize = 32;
// Upper limit for bound numbers. The table ends at 96, so 97 to 256 exist only through a binding.
constexpr int kMaxComNumber = 256;

// "True"/"False" in any case, or a number (non-zero is true).
bool SettingIsTrue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int n = t.toInt(&ok);
    // Text that is neither "true" nor a number leaves ok false and counts as false, so "yes" does
    // not switch a signal on.
    return ok && n != 0;
}

QString SysText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

// ---------------------------------------------------------------------------

TPortBindings LoadPortBindings()
{
    TPortBindings bindings;
    QSettings settings;
    settings.beginGroup(QStringLiteral("PortBindings"));
    // Anchored at both ends, so keys with anything before or after the number are skipped; static,
    // so the pattern is built once.
    static const QRegularExpression name(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString &key : settings.childKeys()) {
        const auto m = name.match(key);
        if (!m.hasMatch())
            continue;
        // A number too large for int converts to 0 and is then dropped by the range check below.
        const int n = m.captured(1).toInt();
        const QString path = settings.value(key).toString().trimmed();
        // Two spellings of one number, such as COM5 and com05, share one entry, and the key listed
        // later replaces the earlier.
        if (n >= 1 && n <= kMaxComNumber && !path.isEmpty())
            bindings[n] = path;
    }
    return bindings;
}

QString ComPortDevice(int n, const TPortBindings &bindings)
{
    if (const auto it = bindings.find(n); it != bindings.end())
        return it->second;
    for (const auto &f : kPortFamilies) {
        if (n >= f.first && n < f.first + kFamilySize)
            return QLatin1String(f.prefix) + QString::number(n - f.first);
    }
    return {};
}

int ComNumberOfDevice(const QString &path, const TPortBindings &bindings)
{
    // The map is ordered by number, so a path bound to several numbers yields the lowest of them.
    for (const auto &[n, bound] : bindings) {
        if (bound == path)
            return n;
    }
    for (const auto &f : kPortFamilies) {
        const QLatin1String prefix(f.prefix);
        if (!path.startsWith(prefix))
            continue;
        bool ok = false;
        const int index = path.mid(prefix.size()).toInt(&ok);
        // Comparing with the number written back refuses spellings that toInt accepts but that
        // name another node: "/dev/ttyS01" parses as 1, yet "01" differs from "1".
        if (!ok || index < 0 || index >= kFamilySize || path.mid(prefix.size()) != QString::number(index))
            continue;
        const int n = f.first + index;
        // A number bound elsewhere no longer names its table node.
        if (bindings.count(n) == 0)
            return n;
    }
    // Also reached for a table node whose number is taken: with COM1 bound to /dev/ttyUSB0, the
    // path /dev/ttyS0 has no number left.
    return 0;
}

// ---------------------------------------------------------------------------

TSerialCommunicator::TSerialCommunicator() : TSerialCommunicator(MakeSystemSerialPort())
{
}

// Takes ownership of the port, which must not be null: it is used at once here and in the
// destructor without a check.
TSerialCommunicator::TSerialCommunicator(std::unique_ptr<TLinePort> port) : m_port(std::move(port))
{
    AttachPort();
}

TSerialCommunicator::~TSerialCommunicator()
{
    // Close stops the reader thread, whose callbacks hold a bare pointer to this object, so it has
    // to happen while the object still exists.
    m_port->Close();
}

void TSerialCommunicator::AttachPort()
{
    m_port->OnChunk = [this](const QByteArray &chunk) { DataReceived(chunk); };
    // LostText is virtual and is called when the loss happens, not now, so a derived class's
    // wording is used even though this runs during construction.
    m_port->OnLost = [this](const QString &reason) { LineLost(LostText(reason)); };
}

// An empty stored value counts as unset and gives way to the default. Names outside the table,
// such as "Device", then yield an empty string.
QString TSerialCommunicator::GetSetting(const QString &name) const
{
    const QString value = TCommunicator::GetSetting(name);
    if (!value.isEmpty())
        return value;
    for (const auto &d : kSettingDefaults) {
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return QLatin1String(d.value);
    }
    return {};
}

bool TSerialCommunicator::IsConnected() const
{
    return m_port->IsOpen();
}

QString TSerialCommunicator::GetDescription() const
{
    const QString device = TCommunicator::GetSetting(QStringLiteral("Device"));
    // Both values go in with one arg call, so a "%2" inside the device path is not mistaken for a
    // placeholder.
    if (!device.isEmpty())
        return QStringLiteral("%1, %2 bps").arg(device, GetSetting(QStringLiteral("BaudRate")));
    return QStringLiteral("COM%1, %2 bps")
        .arg(GetSetting(QStringLiteral("ComNumber")), GetSetting(QStringLiteral("BaudRate")));
}

// Above 300 baud the added 0.5 makes the result round up: 6 characters of 11 bits at 2400 baud
// take 27.5 ms and give 28, and at 9600 baud 6.875 ms gives 7. An exact whole time lands on a half
// and goes to the even side, so 5 ms gives 6 but 10 ms stays 10. At 300 baud and below only 0.1 is
// added, so 220 ms stays 220.
int CharTimeAt(int n, int baud, int bitsPerChar)
{
    if (baud <= 0)
        return 0;  // no line without a baud rate; the budget is the offset alone
    const double t = static_cast<double>(n * bitsPerChar) / baud * 1000.0;
    // nearbyint rounds a half to the even neighbour (the default rounding mode).
    return static_cast<int>(std::nearbyint(t + (baud <= 300 ? 0.1 : 0.5)));
}

int StandardReplyWindowMs(int baud)
{
    if (baud <= 0)
        return 0;
    // At 2400 baud this is 137.5 + 50 = 187.5, rounded up to 188 ms; at 300 baud it is 1150 ms.
    return static_cast<int>(std::ceil(330.0 * 1000.0 / baud + 50.0));
}

int StandardLineIdleMs(int baud)
{
    if (baud <= 0)
        return 0;
    // At 2400 baud 13.75 ms becomes 14 ms.
    return static_cast<int>(std::ceil(33.0 * 1000.0 / baud));
}

namespace {

// 8 data bits, even parity, 1 stop bit: the line of every operation.
constexpr int kOperationBitsPerChar = 11;

}  // namespace

int ConfiguredProbeWindowMs(int baud, int firstReaction, double timeoutScale)
{
    // The scale applies to the transmission time only, and firstReaction is added unscaled. At
    // 2400 baud with scale 1 and a first reaction of 100 ms the window is 28 + 100 = 128 ms.
    return static_cast<int>(std::nearbyint(CharTimeAt(6, baud, kOperationBitsPerChar) * timeoutScale)) + firstReaction;
}

int StandardProbeWindowMs(int baud)
{
    // At 2400 baud this is 28 + 188 = 216 ms. The latency allowance that ReplyTime adds is left
    // out, so the comparison is with the bare standard.
    return CharTimeAt(6, baud, kOperationBitsPerChar) + StandardReplyWindowMs(baud);
}

QString ShortReplyWindowWarning(int baud, int firstReaction, double timeoutScale)
{
    if (baud <= 0)
        return {};
    const int configured = ConfiguredProbeWindowMs(baud, firstReaction, timeoutScale);
    const int standard = StandardProbeWindowMs(baud);
    // Equal windows give no warning. At 2400 baud a configured window of 128 ms against 216 ms
    // does.
    if (configured >= standard)
        return {};
    return QCoreApplication::translate("un_cmm_rs232",
                                       "The reply window of %1 ms at %2 baud is shorter than the %3 ms in which "
                                       "EN 13757-2 lets a meter answer (330 bit times + 50 ms after the request): "
                                       "meters may be missed.")
        .arg(configured)
        .arg(baud)
        .arg(standard);
}

// Adds up the bits of one character: data, one start bit, stop bits and parity. 8N1 gives 10 bits
// and 8E1 gives 11. Stop bits other than "1" count as 2, so 1.5 is budgeted on the long side. An
// unreadable baud rate converts to 0 and yields 0 ms.
int TSerialCommunicator::CharTime(int n) const
{
    const int baud = GetSetting(QStringLiteral("BaudRate")).toInt();
    const int dataBits = GetSetting(QStringLiteral("DataBits")).toInt();
    const int stopBits = GetSetting(QStringLiteral("StopBits")) == QLatin1String("1") ? 1 : 2;
    const int parityBits = GetSetting(QStringLiteral("Parity")) == QLatin1String("N") ? 0 : 1;
    return CharTimeAt(n, baud, dataBits + 1 + stopBits + parityBits);
}

int TSerialCommunicator::ReplyTime(int sendCount, int replyCount) const
{
    // For 5 bytes sent and 1 expected at 2400 baud, 8E1, this is 28 + 188 + 5 = 221 ms. At 300
    // baud a character takes 37 ms, which replaces the 5 ms allowance: 220 + 1150 + 37 = 1407 ms.
    if (ReplyTiming == TReplyTiming::Standard)
        return CharTime(sendCount + replyCount) + StandardReplyWindowMs(GetSetting(QStringLiteral("BaudRate")).toInt()) +
               std::max(kStandardLatencyMs, CharTime(1));
    return static_cast<int>(std::nearbyint(CharTime(sendCount + replyCount) * TimeoutScale)) + TimeoutOffset;
}

int TSerialCommunicator::ReplyTimeFor(int count) const
{
    // With standard timing the first character of the answer must have arrived.
    if (ReplyTiming == TReplyTiming::Standard)
        return ReplyTime(count, 1);
    return static_cast<int>(std::nearbyint(CharTime(count) * TimeoutScale)) + TimeoutOffset;
}

int TSerialCommunicator::NextCharTimeFor(int count) const
{
    // The count plays no part here, since the gap depends on the baud rate alone: at 2400 baud 14
    // + 20 = 34 ms.
    if (ReplyTiming == TReplyTiming::Standard)
        return StandardLineIdleMs(GetSetting(QStringLiteral("BaudRate")).toInt()) + kStandardGapLatencyMs;
    return ReplyTimeFor(count);
}

int TSerialCommunicator::LineIdleMs() const
{
    return StandardLineIdleMs(GetSetting(QStringLiteral("BaudRate")).toInt());
}

TLineParameters TSerialCommunicator::BuildLineParameters() const
{
    TLineParameters p;
    const QString baudText = GetSetting(QStringLiteral("BaudRate"));
    p.BaudRate = baudText.toInt();
    // Text that is not a number converts to 0, which is not in the list, so it is refused here
    // too; the message shows the text as it was set.
    if (std::find(kBaudRates.begin(), kBaudRates.end(), p.BaudRate) == kBaudRates.end())
        throw EQuillonException(QCoreApplication::translate("un_cmm_rs232", "Invalid baudrate (%1).").arg(baudText));

    // Unlike the other settings this one is not checked: whatever is not "7" means 8.
    p.DataBits = GetSetting(QStringLiteral("DataBits")) == QLatin1String("7") ? 7 : 8;

    const QString parityText = GetSetting(QStringLiteral("Parity"));
    const auto parity = std::find_if(std::begin(kParities), std::end(kParities),
                                     [&](const TParityCode &c) { return parityText == QLatin1Char(c.letter); });
    if (parity == std::end(kParities))
        throw EQuillonException(QCoreApplication::translate("un_cmm_rs232", "Invalid parity (%1).").arg(parityText));
    p.Parity = parity->parity;

    const QString stopText = GetSetting(QStringLiteral("StopBits"));
    const auto stop = std::find_if(std::begin(kStopBits), std::end(kStopBits),
                                   [&](const TStopBitsCode &c) { return stopText == QLatin1String(c.text); });
    if (stop == std::end(kStopBits))
        throw EQuillonException(QCoreApplication::translate("un_cmm_rs232", "Invalid stopbits (%1).").arg(stopText));
    p.StopBits = stop->stopBits;
    return p;
}

QString TSerialCommunicator::DevicePath() const
{
    const QString device = TCommunicator::GetSetting(QStringLiteral("Device"));
    if (!device.isEmpty())
        return device;
    // The bindings are read from the settings store on each call, so a changed binding counts from
    // the next open without a restart.
    return ComPortDevice(GetSetting(QStringLiteral("ComNumber")).toInt(), LoadPortBindings());
}

QString TSerialCommunicator::PortSourceName() const
{
    return QCoreApplication::translate("un_cmm_rs232", "COM port");
}

// Picks the text by the kind of failure. ApplyIfOpen uses it as well, for parameters refused on a
// port that is already open.
QString TSerialCommunicator::OpenFailureText(const ELinePortError &e) const
{
    const QString device = TCommunicator::GetSetting(QStringLiteral("Device"));
    // Passing through int normalises the text: "07" is shown as 7 and an unreadable number as 0.
    const QString number = QString::number(GetSetting(QStringLiteral("ComNumber")).toInt());
    switch (e.Kind) {
    case ELinePortError::TKind::NotFound:
        if (device.isEmpty()) {
            // The number stands for a device node: name the node tried, or
            // say that the number has none.
            const QString node = DevicePath();
            return QCoreApplication::translate("un_cmm_rs232", "Invalid port number (COM%1)").arg(number) +
                   QLatin1Char(' ') +
                   (node.isEmpty() ? QCoreApplication::translate(
                                         "un_cmm_rs232",
                                         "(no device node: bind COM%1 to one in the settings section PortBindings)")
                                         .arg(number)
                                   : QStringLiteral("(") + node + QStringLiteral(")")) +
                   QLatin1Char(' ') + e.SystemText;
        }
        return QCoreApplication::translate("un_cmm_rs232", "Can't open device %1").arg(device) + QLatin1Char(' ') +
               e.SystemText;
    case ELinePortError::TKind::CannotOpen: {
        // A COM number names its device node too: that is what the user must fix.
        QString text = device.isEmpty()
                           ? QCoreApplication::translate("un_cmm_rs232", "Can't open device COM%1").arg(number) +
                                 QStringLiteral(" (") + DevicePath() + QStringLiteral(") ") + e.SystemText
                           : QCoreApplication::translate("un_cmm_rs232", "Can't open device %1").arg(device) +
                                 QLatin1Char(' ') + e.SystemText;
        // The hint depends on the error number in the exception; the default of 0 gives the plain
        // text.
        if (e.Error == EACCES || e.Error == EPERM)
            text += QStringLiteral("\r\n") +
                    QCoreApplication::translate(
                        "un_cmm_rs232",
                        "To get access on Linux, add your user to the group \"dialout\" (sudo usermod -aG dialout "
                        "$USER, then log in again), or install the udev rule 60-quillon3-mbus.rules of the package.");
        return text;
    }
    case ELinePortError::TKind::Parameters:
        return QCoreApplication::translate("un_cmm_rs232", "Error setting parameters from DCB") + QLatin1Char(' ') +
               e.SystemText;
    case ELinePortError::TKind::Io:
        break;
    }
    return e.SystemText;
}

QString TSerialCommunicator::LostText(const QString &reason) const
{
    return QCoreApplication::translate("un_cmm_rs232", "Connection to the port lost.") + QLatin1Char(' ') + reason;
}

void TSerialCommunicator::DoConnect()
{
    SourceName = PortSourceName();
    try {
        // Built before the port is touched, so an invalid setting leaves an open port running as
        // it was.
        const TLineParameters params = BuildLineParameters();
        if (m_port->IsOpen()) {
            m_port->Apply(params);
        } else {
            // A port lost under us is closed before it is opened afresh.
            m_port->Close();
            // Has to stand between Close and Open: the old reader is stopped by then and can no
            // longer report into the fresh state, and the new one has not started.
            ResetLineState();
            const QString device = TCommunicator::GetSetting(QStringLiteral("Device"));
            if (device.isEmpty()) {
                const int n = GetSetting(QStringLiteral("ComNumber")).toInt();
                // Also catches text that is not a number, which converts to 0.
                if (n <= 0)
                    throw EQuillonException(
                        QCoreApplication::translate("un_cmm_rs232", "Invalid port number (COM%1)").arg(n));
                // A positive number without a node, such as an unbound COM97, is reported as
                // NotFound, so that OpenFailureText adds the advice on how to bind it.
                if (DevicePath().isEmpty())
                    throw ELinePortError(ELinePortError::TKind::NotFound, SysText(ENODEV));
            }
            m_port->Open(DevicePath(), params);
        }
        if (SettingIsTrue(GetSetting(QStringLiteral("DTREnable"))))
            m_port->SetSignal(TLineSignal::DTR, TSignalLevel::High);
        // Must follow Open or Apply, because applying the parameters lowers RTS.
        if (SettingIsTrue(GetSetting(QStringLiteral("RTSEnable"))))
            m_port->SetSignal(TLineSignal::RTS, TSignalLevel::High);
        if (const int delay = GetSetting(QStringLiteral("InitDelay")).toInt(); delay != 0)
            Delay(delay);
    } catch (const EComException &) {
        throw;
    } catch (const ELinePortError &e) {
        // Handled ahead of the general case because the text depends on the error's kind, which
        // what() does not carry.
        RaiseError(OpenFailureText(e), TErrorSetUp::With);
    } catch (const std::exception &e) {
        RaiseError(QString::fromUtf8(e.what()), TErrorSetUp::With);
    }
}

void TSerialCommunicator::DoDisconnect()
{
    SourceName = PortSourceName();
    try {
        m_port->Close();
        // Reset only after Close has stopped the reader, so that no late callback reaches the
        // cleared state.
        ResetLineState();
    } catch (const std::exception &e) {
        RaiseError(QString::fromUtf8(e.what()), TErrorSetUp::With);
    }
}

void TSerialCommunicator::WriteData(const QByteArray &bytes)
{
    // An empty write returns before the check for a lost line, so it cannot be used to test the
    // connection.
    if (bytes.isEmpty())
        return;
    if (const QString lost = LineLostReason(); !lost.isEmpty())
        RaiseError(lost, TErrorSetUp::With);
    try {
        m_port->Write(bytes);
    } catch (const ELinePortError &e) {
        // A port error during a write is worded as a lost connection, whatever its kind.
        RaiseError(LostText(e.SystemText), TErrorSetUp::With);
    }
}

void TSerialCommunicator::ApplyIfOpen()
{
    // Built before the check for an open port, so an invalid setting is raised at the change
    // itself even while the port is closed.
    const TLineParameters params = BuildLineParameters();
    if (!m_port->IsOpen())
        return;
    try {
        m_port->Apply(params);
    } catch (const ELinePortError &e) {
        throw EQuillonException(OpenFailureText(e));
    }
}

void TSerialCommunicator::SetBaudRate(int rate)
{
    const QString text = QString::number(rate);
    if (GetSetting(QStringLiteral("BaudRate")) == text)
        return;
    Log(QCoreApplication::translate("un_cmm_rs232", "Changing baudrate ...") + QStringLiteral(" (") + text +
        QLatin1Char(')'));
    // Stored before ApplyIfOpen, which reads its values back from the settings; the status comes
    // last so that GetDescription shows the new rate.
    SetSetting(QStringLiteral("BaudRate"), text);
    ApplyIfOpen();
    ShowStatus(QCoreApplication::translate("un_cmm", "Connected to") + QLatin1Char(' ') + GetDescription());
}

void TSerialCommunicator::SetParity(QChar letter)
{
    // Only the first character of the stored parity is compared. When it already matches, nothing
    // is logged and the port is left alone.
    if (GetSetting(QStringLiteral("Parity")).left(1) == QString(letter))
        return;
    Log(QCoreApplication::translate("un_cmm_rs232", "Changing parity ...") + QStringLiteral(" (") + letter +
        QLatin1Char(')'));
    SetSetting(QStringLiteral("Parity"), QString(letter));
    ApplyIfOpen();
}

void TSerialCommunicator::SetDataBits(int bits, TLogIt logIt)
{
    const QString text = QString::number(bits);
    // An unchanged value returns before the log, so repeated calls neither fill the log nor touch
    // the port.
    if (GetSetting(QStringLiteral("DataBits")) == text)
        return;
    if (logIt == TLogIt::Yes)
        Log(QCoreApplication::translate("un_cmm_rs232", "Changing data bits ...") + QStringLiteral(" (") + text +
            QLatin1Char(')'));
    SetSetting(QStringLiteral("DataBits"), text);
    ApplyIfOpen();
}

// Drives the signal directly and leaves the setting DTREnable as it is, so the next DoConnect goes
// by the setting again. The log entry is written even when the port is closed.
void TSerialCommunicator::SetDTR(bool on, TLogIt logIt)
{
    if (logIt == TLogIt::Yes)
        Log(on ? QCoreApplication::translate("un_cmm_rs232", "Setting DTR...")
               : QCoreApplication::translate("un_cmm_rs232", "Clearing DTR..."));
    if (m_port->IsOpen())
        m_port->SetSignal(TLineSignal::DTR, on ? TSignalLevel::High : TSignalLevel::Low);
}

void TSerialCommunicator::SetRTS(bool on, TLogIt logIt)
{
    if (logIt == TLogIt::Yes)
        Log(on ? QCoreApplication::translate("un_cmm_rs232", "Setting RTS...")
               : QCoreApplication::translate("un_cmm_rs232", "Clearing RTS..."));
    // As with DTR, RTSEnable is not changed. A later Apply lowers RTS again, so a level set here
    // lasts only until the next change of line parameters.
    if (m_port->IsOpen())
        m_port->SetSignal(TLineSignal::RTS, on ? TSignalLevel::High : TSignalLevel::Low);
}
