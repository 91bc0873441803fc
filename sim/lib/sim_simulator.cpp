/*
 * Plays a simulated M-Bus from a worker thread, on a pseudo-terminal or for one loopback TCP
 * client at a time. A start call opens the line, then launches the thread, whose loop sleeps until
 * bytes arrive, the bus has a deadline or the stop pipe is written. It hands received bytes to the
 * bus with their arrival time and line speed, lets the bus advance and writes out what has fallen
 * due. Callers asking for meter states share the bus with the thread, so each use after
 * construction takes m_busMutex. Stopping joins the thread before it closes the descriptors, and
 * the object can then be started again.
 */
#include "sim_simulator.h"

#include "sim_ptysettings.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno, so it has to run before any cleanup call such as close, which may overwrite the
// value; the failure paths below build the text first and release the descriptor afterwards.
QString SysError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Leaves -1 behind, the mark for "not open" in this class, so a second call on the same member
// does nothing.
void CloseFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A master gateway on TCP sends 8E1 characters.
constexpr int kTcpBitsPerChar = 11;

}  // namespace

TSimulator::TSimulator(TSimScenario scenario)
    : m_scenario(std::move(scenario)), m_origin(TSimClock::now())
{
    // Takes the members and not the parameter, which has been moved from by now.
    m_bus = std::make_unique<TSimBus>(m_scenario, m_log, m_origin);
}

TSimulator::~TSimulator()
{
    Stop();
}

int TSimulator::MeterCount() const
{
    std::lock_guard lock(m_busMutex);
    return m_bus->MeterCount();
}

TSimMeterState TSimulator::MeterState(int index) const
{
    std::lock_guard lock(m_busMutex);
    return m_bus->MeterState(index, TSimClock::now());
}

void TSimulator::StartThread()
{
    if (::pipe2(m_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw ESimLineError(SysError(QStringLiteral("pipe")).toStdString());
    // The kind of line is told by m_master alone: StartPty has set it, StartTcp leaves it at -1
    // and Stop puts it back to -1. The pipe must exist before the thread, which polls its read end
    // from the first pass on.
    m_thread = std::thread([this] {
        if (m_master >= 0)
            Run();
        else
            RunTcp();
    });
}

void TSimulator::StartPty(const QString &linkPath)
{
    // A thread that has ended by itself, after a poll error for instance, stays joinable, so a
    // restart needs Stop first in that case too.
    if (m_thread.joinable())
        throw ESimLineError("the simulator is already running");
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        throw ESimLineError(SysError(QStringLiteral("posix_openpt")).toStdString());
    char name[PATH_MAX] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0) {
        const QString err = SysError(QStringLiteral("pseudo-terminal"));
        CloseFd(m_master);
        throw ESimLineError(err.toStdString());
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Holding the slave open keeps the pair alive while the tool closes and
    // reopens the port; raw mode keeps its line discipline from echoing our
    // answers back to us before the tool has set the port up.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        const QString err = SysError(m_slavePath);
        CloseFd(m_master);
        throw ESimLineError(err.toStdString());
    }
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, B2400);
    ::cfsetospeed(&t, B2400);
    ::tcsetattr(m_slave, TCSANOW, &t);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    if (!linkPath.isEmpty()) {
        const QByteArray link = linkPath.toLocal8Bit();
        struct stat st {};
        // lstat looks at the link itself, so a dangling link is found and replaced as well; stat
        // would report it as absent and symlink would then fail because the name exists.
        if (::lstat(link.constData(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                Stop();
                throw ESimLineError((linkPath + QStringLiteral(" exists and is not a symbolic link")).toStdString());
            }
            ::unlink(link.constData());
        }
        if (::symlink(name, link.constData()) != 0) {
            const QString err = SysError(linkPath);
            Stop();
            throw ESimLineError(err.toStdString());
        }
        // Recorded once the link has been made, so that Stop on the failure paths above leaves the
        // path alone.
        m_linkPath = linkPath;
    }
    // A tool that opens the port exclusively (TIOCEXCL) leaves the flag on
    // the pseudo-terminal when it closes, because our own descriptor keeps
    // the device alive; a real port loses it with its last close. Watching
    // the closes of the device lets the simulator clear it the same way.
    m_closeWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without a watch the descriptor becomes -1, which poll skips: the bus still plays, but closes
    // of the port go unnoticed.
    if (m_closeWatch >= 0 && ::inotify_add_watch(m_closeWatch, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
        CloseFd(m_closeWatch);
    StartThread();
}

void TSimulator::StartTcp(uint16_t port)
{
    if (m_thread.joinable())
        throw ESimLineError("the simulator is already running");
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        throw ESimLineError(SysError(QStringLiteral("socket")).toStdString());
    const int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only: the bus is not offered to the network
    socklen_t len = sizeof addr;
    // With port 0 the kernel picks the port in bind, and getsockname then overwrites addr with the
    // real one, which m_tcpPort takes in host byte order.
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 1) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        const QString err = SysError(QStringLiteral("TCP port %1").arg(port));
        CloseFd(m_listen);
        throw ESimLineError(err.toStdString());
    }
    m_tcpPort = ntohs(addr.sin_port);
    StartThread();
}

void TSimulator::Stop()
{
    // The byte is never read from the pipe, so the read end stays ready and both RunTcp and Serve
    // see it whenever they poll next. The join has to precede the closes, because the thread still
    // uses these descriptors and a closed number may be given to another file.
    if (m_thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] ssize_t n = ::write(m_stopPipe[1], &stop, 1);
        m_thread.join();
    }
    CloseFd(m_stopPipe[0]);
    CloseFd(m_stopPipe[1]);
    CloseFd(m_listen);
    CloseFd(m_closeWatch);
    CloseFd(m_slave);
    CloseFd(m_master);
    if (!m_linkPath.isEmpty()) {
        // Remove the link only while it still leads to our device.
        const QByteArray link = m_linkPath.toLocal8Bit();
        char target[PATH_MAX] = {};
        // readlink writes no terminator, so the length n bounds the text.
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QString::fromLocal8Bit(target, n) == m_slavePath)
            ::unlink(link.constData());
        m_linkPath.clear();
    }
}

void TSimulator::Run()
{
    Serve(m_master, TLineKind::Pty);
}

void TSimulator::RunTcp()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        m_log.Add({std::chrono::duration_cast<std::chrono::milliseconds>(TSimClock::now() - m_origin).count(),
                   TSimDirection::Rx, {}, -1, QStringLiteral("client connected")});
        // Further clients wait in the listen queue meanwhile. The bus is not rebuilt between
        // clients, so the next one finds the meters as the last one left them.
        const bool stopped = Serve(client, TLineKind::Tcp);
        CloseFd(client);
        if (stopped)
            return;
    }
}

void TSimulator::OnDeviceClosed()
{
    alignas(inotify_event) char events[4096];
    bool closed = false;
    // Reads until the non-blocking descriptor is empty, as leftover events would wake ppoll again
    // at once. Several closes in one batch count as one.
    while (::read(m_closeWatch, events, sizeof events) > 0)
        closed = true;
    if (!closed)
        return;
    ::ioctl(m_slave, TIOCNXCL);
    m_log.Add({std::chrono::duration_cast<std::chrono::milliseconds>(TSimClock::now() - m_origin).count(),
               TSimDirection::Rx, {}, -1, QStringLiteral("port closed")});
}

bool TSimulator::Serve(int fd, TLineKind kind)
{
    const bool pty = kind == TLineKind::Pty;
    QByteArray buffer(4096, '\0');
    for (;;) {
        std::optional<TSimTime> deadline;
        {
            // Asked anew on each pass, since received bytes or a tick may have moved the deadline.
            // The lock ends before the sleep, so MeterState does not wait for it.
            std::lock_guard lock(m_busMutex);
            deadline = m_bus->NextDeadline();
        }
        timespec ts{};
        timespec *timeout = nullptr;
        if (deadline) {
            // A deadline already past gives a zero wait, not a negative one, which ppoll would
            // reject. A wait of 1.25 s becomes tv_sec 1 and tv_nsec 250000000; without a deadline
            // the null timeout sleeps until a descriptor is ready.
            const auto wait = std::max(TSimClock::duration::zero(), *deadline - TSimClock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            ts.tv_sec = static_cast<time_t>(ns / 1000000000);
            ts.tv_nsec = static_cast<long>(ns % 1000000000);
            timeout = &ts;
        }
        pollfd fds[3] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}, {pty ? m_closeWatch : -1, POLLIN, 0}};
        const int r = ::ppoll(fds, 3, timeout, nullptr);
        // After an interrupting signal the pass goes on: the revents still hold their initial 0,
        // so nothing is read, but the bus is ticked.
        if (r < 0 && errno != EINTR)
            return true;
        if (fds[1].revents)
            return true;
        if (r > 0 && (fds[2].revents & POLLIN))
            OnDeviceClosed();
        if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(fd, buffer.data(), static_cast<size_t>(buffer.size()));
            const TSimTime arrival = TSimClock::now();
            if (n > 0) {
                TSimLine line;
                if (pty) {
                    // Read for each chunk, so a speed the tool changes while the port is open
                    // applies to the bytes that follow.
                    const TSimLineSettings s = SimReadLineSettings(m_master);
                    line.Baud = s.Baud;
                    line.BitsPerChar = s.BitsPerChar;
                } else {
                    line.Baud = m_scenario.Bus.TcpBaud;
                    line.BitsPerChar = kTcpBitsPerChar;
                }
                // Released at the end of this block; the mutex is not recursive and is taken again
                // below for the tick.
                std::lock_guard lock(m_busMutex);
                m_bus->Receive(buffer.left(static_cast<int>(n)), arrival, line);
            } else if (!pty && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
                return false;  // the TCP client went away
            } else if (pty && n < 0 && errno != EAGAIN && errno != EINTR) {
                // No slave opener at all (cannot happen while we hold one); do not spin.
                ::usleep(10000);
            }
        }
        QByteArray out;
        {
            std::lock_guard lock(m_busMutex);
            // One clock reading serves both calls, so what the tick makes due at this instant can
            // be taken in the same pass.
            const TSimTime now = TSimClock::now();
            m_bus->Tick(now);
            out = m_bus->TakeDue(now);
        }
        if (!out.isEmpty()) {
            // A full buffer (nobody reading) loses the bytes, as a line would.
            [[maybe_unused]] ssize_t n = ::write(fd, out.constData(), static_cast<size_t>(out.size()));
        }
    }
}
