// termios2 comes from the kernel headers, which clash with <termios.h>: this
// unit must never include the latter.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "transport/un_cmm_posix.h"

#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr int kReadChunk = 4096;
// A write that makes no progress this long has lost its line.
constexpr int kWriteStallMs = 10000;

struct TBaudCode {
    int rate;
    unsigned code;
};
// Rates with a code of their own; the others go as custom rates (BOTHER).
constexpr TBaudCode kBaudCodes[] = {
    {110, B110},   {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// A rate in the table gives its own code, so 2400 gives B2400. 14400 is not listed and gives
// BOTHER, which makes the kernel take the rate from c_ispeed and c_ospeed.
unsigned BaudCode(int rate)
{
    for (const auto &b : kBaudCodes) {
        if (b.rate == rate)
            return b.code;
    }
    return BOTHER;
}

// Errors by which a device says it has no modem lines (pseudo-terminals).
bool IsNoModemLines(int error)
{
    return error == ENOTTY || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

void SetModemLine(int fd, TLineSignal signal, TSignalLevel level)
{
    // Both requests touch only the line named in bits, so changing DTR leaves RTS as it was and
    // the other way round.
    int bits = signal == TLineSignal::DTR ? TIOCM_DTR : TIOCM_RTS;
    if (ioctl(fd, level == TSignalLevel::High ? TIOCMBIS : TIOCMBIC, &bits) < 0 && !IsNoModemLines(errno))
        throw ELinePortError(ELinePortError::TKind::Io, SystemErrorText(errno));
}

void ApplyTermios(int fd, const TLineParameters &p)
{
    // The current settings are read first and then edited, so whatever is not named below keeps
    // the value the driver had.
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) < 0)
        throw ELinePortError(ELinePortError::TKind::Parameters, SystemErrorText(errno));
    // Frames are binary, so all translation is switched off. With ICRNL a received 0x0D would
    // arrive as 0x0A, and with IXON the bytes 0x11 and 0x13 would be swallowed as flow control.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
    // CLOCAL makes the driver ignore the carrier line, so an adapter that does not wire it still
    // works. Any DataBits value other than 7 means 8.
    t.c_cflag |= CREAD | CLOCAL | (p.DataBits == 7 ? CS7 : CS8);
    switch (p.Parity) {
    case TParity::None:
        break;
    case TParity::Odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case TParity::Even:
        t.c_cflag |= PARENB;
        break;
    case TParity::Mark:
        // CMSPAR makes the parity bit constant instead of computed: 1 (mark) with PARODD, 0
        // (space) without it.
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case TParity::Space:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }
    // termios knows no 1.5 stop bits for 7 or 8 data bits: two is the nearest.
    if (p.StopBits != TStopBits::One)
        t.c_cflag |= CSTOPB;
    t.c_cflag |= BaudCode(p.BaudRate);
    t.c_ispeed = static_cast<speed_t>(p.BaudRate);
    t.c_ospeed = static_cast<speed_t>(p.BaudRate);
    // A read is satisfied by the first byte, with no timer between bytes. Reply timing is
    // therefore left to the layers above.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &t) < 0)
        throw ELinePortError(ELinePortError::TKind::Parameters, SystemErrorText(errno));
    // DTR is raised and RTS lowered whenever the parameters are applied.
    SetModemLine(fd, TLineSignal::DTR, TSignalLevel::High);
    SetModemLine(fd, TLineSignal::RTS, TSignalLevel::Low);
}

enum class TFdKind { Device, Socket };

// Writes every byte, waiting while the descriptor is full; 0 or an errno.
int WriteAll(int fd, const QByteArray &bytes, TFdKind kind)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE result; without it
        // SIGPIPE would by default end the process.
        const ssize_t n = kind == TFdKind::Socket ? ::send(fd, p, static_cast<size_t>(left), MSG_NOSIGNAL)
                                                  : ::write(fd, p, static_cast<size_t>(left));
        if (n > 0) {
            // A write may take only part of the frame. If 200 of 300 bytes are accepted, the next
            // round offers the remaining 100.
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{fd, POLLOUT, 0};
            // The stall limit applies to each wait, not to the whole frame, so a slow line may
            // take longer than kWriteStallMs in total as long as it keeps accepting bytes. An
            // error flagged by poll is picked up by the next write.
            const int r = ::poll(&pfd, 1, kWriteStallMs);
            if (r == 0)
                return ETIMEDOUT;
            if (r < 0 && errno != EINTR)
                return errno;
            continue;
        }
        // A write that accepts nothing and reports no error becomes EIO, since retrying it could
        // loop forever.
        return n < 0 ? errno : EIO;
    }
    return 0;
}

}  // namespace

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

// Hands an opened descriptor to its reader: chunks go to the port's OnChunk;
// a failure marks the line lost and tells OnLost the text lostText gives for
// the error (0 for end of stream). The descriptor is closed when the reader
// cannot start.
void WatchPort(TLinePort &port, TFdReader &reader, int &portFd, int fd, std::atomic<bool> &lost,
               QString (*lostText)(int error))
{
    portFd = fd;
    // Cleared before the reader starts, because the new thread may report a loss at once and a
    // later reset would wipe that out.
    lost = false;
    try {
        reader.Start(
            fd,
            [&port](const QByteArray &chunk) {
                if (port.OnChunk)
                    port.OnChunk(chunk);
            },
            [&port, &lost, lostText](int error) {
                // Set before the callback runs, so a handler that asks IsOpen already gets false.
                // This runs on the reader thread.
                lost = true;
                if (port.OnLost)
                    port.OnLost(lostText(error));
            });
    } catch (...) {
        ::close(fd);
        portFd = -1;
        throw;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

TFdReader::~TFdReader()
{
    Stop();
}

void TFdReader::Start(int fd, std::function<void(const QByteArray &)> onChunk, std::function<void(int)> onLost)
{
    // A previous reader is joined before its pipe and callbacks are replaced. The descriptor stays
    // the caller's: it must remain open until Stop has returned, and the reader never closes it.
    Stop();
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) < 0)
        throw ELinePortError(ELinePortError::TKind::CannotOpen, SystemErrorText(errno));
    m_onChunk = std::move(onChunk);
    m_onLost = std::move(onLost);
    m_thread = std::thread([this, fd] { Run(fd); });
}

void TFdReader::Stop()
{
    // A thread that ended by itself after a loss is still joinable, so it is joined here too. Stop
    // must not be called from the reader's own callbacks, as the thread would then be joining
    // itself.
    if (m_thread.joinable()) {
        const char b = 1;
        while (::write(m_wake[1], &b, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    // The pipe is closed only after the join, because Run polls its read end. The -1 keeps a
    // second Stop from closing a descriptor number that has since been reused.
    for (int &w : m_wake) {
        if (w >= 0)
            ::close(w);
        w = -1;
    }
}

void TFdReader::Run(int fd)
{
    char buf[kReadChunk];
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        // Waits without a time limit; only line activity or the byte Stop writes to the pipe ends
        // it.
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            m_onLost(errno);
            return;
        }
        // Tested before the line, so a stop request wins over data still waiting, and ending this
        // way reports no loss.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        // Read on readable data and on hang-up or error alike: the read
        // delivers what is left and tells the reason.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            m_onChunk(QByteArray(buf, static_cast<qsizetype>(n)));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // With a hang-up or error flagged, poll would return at once every time, so an empty
            // read counts as a loss here instead of spinning.
            if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
                continue;
            m_onLost(EIO);
            return;
        }
        // Zero bytes means end of stream, reported as 0. Each loss report is followed by a return,
        // so one run makes at most one.
        m_onLost(n < 0 ? errno : 0);
        return;
    }
}

// ---------------------------------------------------------------------------

TPosixSerialPort::~TPosixSerialPort()
{
    Close();
}

void TPosixSerialPort::Open(const QString &device, const TLineParameters &params)
{
    if (m_fd >= 0)
        return;
    const QByteArray path = device.toLocal8Bit();
    // O_NONBLOCK keeps the open from waiting for a carrier, and makes later reads and writes
    // return EAGAIN, which Run and WriteAll handle. O_NOCTTY keeps the port from becoming the
    // controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        const bool missing = e == ENOENT || e == ENODEV || e == ENXIO || e == ENOTDIR;
        throw ELinePortError(missing ? ELinePortError::TKind::NotFound : ELinePortError::TKind::CannotOpen,
                             SystemErrorText(e), e);
    }
    // The error arrives as a value, so the close cannot overwrite it before the text is made.
    auto fail = [fd](ELinePortError::TKind kind, int e) {
        ::close(fd);
        throw ELinePortError(kind, SystemErrorText(e), e);
    };
    if (!::isatty(fd))
        fail(ELinePortError::TKind::CannotOpen, ENOTTY);
    // Exclusive use: a second opener (another instance of the tool, a
    // terminal program that locks) is refused while we hold the port.
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0)
        fail(ELinePortError::TKind::CannotOpen, errno == EWOULDBLOCK ? EBUSY : errno);
    ::ioctl(fd, TIOCEXCL);
    // m_fd is not set yet, so Close would not release the descriptor; it has to be closed here.
    try {
        ApplyTermios(fd, params);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::ioctl(fd, TCFLSH, TCIOFLUSH);
    // The reader starts after the flush, so bytes from before the settings were applied are not
    // delivered. A serial line has no orderly end, hence 0 is reported as EIO.
    WatchPort(*this, m_reader, m_fd, fd, m_lost,
              [](int error) { return SystemErrorText(error == 0 ? EIO : error); });
}

void TPosixSerialPort::Close()
{
    if (m_fd < 0)
        return;
    // The reader must be gone before the descriptor is closed, or it could poll a number already
    // given to another file. The flush after it also drops output not yet sent.
    m_reader.Stop();
    ::ioctl(m_fd, TCFLSH, TCIOFLUSH);
    // Give up exclusive use, so that the port (a pseudo-terminal above all,
    // which outlives our handle) can be opened again by anyone.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_lost = false;
}

bool TPosixSerialPort::IsOpen() const
{
    // After a loss the descriptor is still held although this returns false. Open does nothing
    // while m_fd is set, so Close has to come first.
    return m_fd >= 0 && !m_lost;
}

void TPosixSerialPort::Apply(const TLineParameters &params)
{
    if (m_fd >= 0)
        ApplyTermios(m_fd, params);
}

void TPosixSerialPort::SetSignal(TLineSignal signal, TSignalLevel level)
{
    // Apply sets DTR high and RTS low again, so other levels must be set after it.
    if (m_fd >= 0)
        SetModemLine(m_fd, signal, level);
}

void TPosixSerialPort::Write(const QByteArray &bytes)
{
    if (m_fd < 0)
        throw ELinePortError(ELinePortError::TKind::Io, SystemErrorText(EBADF));
    // Returns once the driver has accepted every byte, which may be before the last one has left
    // the line.
    if (const int e = WriteAll(m_fd, bytes, TFdKind::Device))
        throw ELinePortError(ELinePortError::TKind::Io, SystemErrorText(e));
}

// ---------------------------------------------------------------------------

TPosixTcpPort::~TPosixTcpPort()
{
    Close();
}

namespace {

// Connects to one address within the remaining time; the socket or -1 with errno set.
int ConnectWithin(const addrinfo *ai, int timeoutMs)
{
    // The socket stays non-blocking after connecting, as WriteAll and the reader expect.
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0)
        return -1;
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    pollfd pfd{fd, POLLOUT, 0};
    int r;
    do {
        r = ::poll(&pfd, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    int error = 0;
    if (r == 0) {
        error = ETIMEDOUT;
    } else if (r < 0) {
        error = errno;
    } else {
        // Writable only means that the attempt has finished; SO_ERROR tells whether it succeeded.
        socklen_t len = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0)
            error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

void TPosixTcpPort::Open(const QString &hostAndPort, const TLineParameters &)
{
    if (m_fd >= 0)
        return;
    const QString text = hostAndPort.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)
                             ? hostAndPort
                             : QStringLiteral("tcp://") + hostAndPort;
    const QUrl url(text, QUrl::StrictMode);
    const QString host = url.host();
    const int port = url.port();
    // QUrl gives -1 for a missing port, so "gateway" alone is refused while "gateway:10001"
    // passes.
    if (host.isEmpty() || port <= 0 || port > 65535)
        throw ELinePortError(ELinePortError::TKind::NotFound, SystemErrorText(EINVAL));

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int g = ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list);
    if (g != 0)
        throw ELinePortError(ELinePortError::TKind::NotFound, QString::fromLocal8Bit(::gai_strerror(g)));

    // One deadline covers all addresses of the host. With a limit of 5000 ms, an address that
    // fails after 3000 leaves 2000 for the next. The name lookup above is not counted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    int fd = -1;
    int error = ETIMEDOUT;
    for (const addrinfo *ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A negative time must not reach poll, which would take it as no limit.
        if (left.count() <= 0) {
            error = ETIMEDOUT;
            break;
        }
        fd = ConnectWithin(ai, static_cast<int>(left.count()));
        if (fd < 0)
            error = errno;
    }
    ::freeaddrinfo(list);
    if (fd < 0)
        throw ELinePortError(ELinePortError::TKind::CannotOpen, SystemErrorText(error));

    // Frames go out at once, not gathered with the next ones.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // An orderly close by the far end gives an empty reason; a real error gives its system text.
    WatchPort(*this, m_reader, m_fd, fd, m_lost,
              [](int error) { return error == 0 ? QString() : SystemErrorText(error); });
}

void TPosixTcpPort::Close()
{
    if (m_fd < 0)
        return;
    // Stopped before the shutdown, which would otherwise look to the reader like the far end
    // closing and be reported as a loss.
    m_reader.Stop();
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_fd = -1;
    m_lost = false;
}

bool TPosixTcpPort::IsOpen() const
{
    return m_fd >= 0 && !m_lost;
}

void TPosixTcpPort::Write(const QByteArray &bytes)
{
    if (m_fd < 0)
        throw ELinePortError(ELinePortError::TKind::Io, SystemErrorText(EBADF));
    if (const int e = WriteAll(m_fd, bytes, TFdKind::Socket))
        throw ELinePortError(ELinePortError::TKind::Io, SystemErrorText(e));
}

std::unique_ptr<TLinePort> MakeSystemSerialPort()
{
    return std::make_unique<TPosixSerialPort>();
}
