/*
 * Plays the remote side of a serial or TCP line from a thread of its own. The constructor opens
 * the endpoint; Run() then polls it and hands each chunk to Serve(), which records the bytes and
 * carries out the script's writes. While the thread runs, the methods here take m_mutex to touch
 * m_fd, m_script and m_received, and m_cv wakes WaitReceived() when bytes come in. A byte in the
 * m_wake pipe ends the thread.
 */
#include "line_peer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

TLinePeer::TLinePeer(TKind kind) : m_kind(kind)
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) < 0)
        throw std::runtime_error("pipe");
    if (kind == TKind::PseudoTerminal) {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0 || ::grantpt(m_fd) < 0 || ::unlockpt(m_fd) < 0)
            throw std::runtime_error("pty");
        m_address = QString::fromLocal8Bit(::ptsname(m_fd));
    } else {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port in a is 0, so the kernel picks a free one and getsockname() reads it back for
        // the address.
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0 ||
            ::listen(m_listen, 1) < 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) < 0)
            throw std::runtime_error("listen");
        m_address = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(a.sin_port));
    }
    // Started last, because Run() uses the descriptors opened above.
    m_thread = std::thread([this] { Run(); });
}

TLinePeer::~TLinePeer()
{
    const char b = 1;
    (void)!::write(m_wake[1], &b, 1);
    // Joined before the closes, so Run() never polls a descriptor closed here; a script in the
    // middle of its delays is finished first.
    m_thread.join();
    for (int fd : {m_fd, m_listen, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TLinePeer::SetScript(TPeerScript script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void TLinePeer::Write(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        (void)!::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QByteArray TLinePeer::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool TLinePeer::WaitReceived(int n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // n counts from construction, not from the call: m_received is never cleared.
    return m_cv.wait_for(lock, timeout, [&] { return m_received.size() >= n; });
}

void TLinePeer::HangUp()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        // Run() now goes back to the listening socket for a next TCP client; a pseudo-terminal has
        // none, so it only waits for the wake byte.
        m_fd = -1;
    }
}

void TLinePeer::Serve(const QByteArray &chunk)
{
    TPeerScript script;
    {
        std::lock_guard lock(m_mutex);
        m_received.append(chunk);
        // Copied so the script runs without the lock: Write() and HangUp() take the same mutex,
        // which is not recursive.
        script = m_script;
    }
    m_cv.notify_all();
    if (!script)
        return;
    for (const TPeerWrite &w : script(chunk)) {
        if (w.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(w.delayMs));
        if (!w.bytes.isEmpty())
            Write(w.bytes);
        if (w.hangUp)
            HangUp();
    }
}

void TLinePeer::Run()
{
    char buf[4096];
    for (;;) {
        int fd;
        {
            std::lock_guard lock(m_mutex);
            fd = m_fd;
        }
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {fd >= 0 ? fd : m_listen, POLLIN, 0}};
        // The 20 ms limit makes the loop look at m_fd again, so a HangUp() from the test thread is
        // noticed.
        const int r = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, 20);
        if (r < 0 && errno != EINTR)
            return;
        if (fds[0].revents != 0)
            return;
        if (fds[1].fd < 0 || fds[1].revents == 0)
            continue;
        if (fd < 0) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                std::lock_guard lock(m_mutex);
                m_fd = c;
            }
            continue;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            Serve(QByteArray(buf, static_cast<qsizetype>(n)));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // Nobody holds the other side (yet): look again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}
