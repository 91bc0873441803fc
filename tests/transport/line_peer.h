#pragma once

// The far end of a line for tests: the master side of a pseudo-terminal, or
// an accepted TCP connection, served by a thread that runs a script. The
// script sees every chunk the communicator wrote and answers with timed
// writes; tests then wait on what the peer saw, never on sleeps.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct TPeerWrite {
    int delayMs = 0;    // pause before the write
    QByteArray bytes;   // bytes to write
    bool hangUp = false;  // close the line after this write
};
using TPeerScript = std::function<std::vector<TPeerWrite>(const QByteArray &request)>;

class TLinePeer {
public:
    enum class TKind { PseudoTerminal, TcpServer };
    explicit TLinePeer(TKind kind = TKind::PseudoTerminal);
    ~TLinePeer();

    // The slave path of the pseudo-terminal, or "tcp://127.0.0.1:port".
    QString Address() const { return m_address; }
    int MasterFd() const { return m_fd; }

    // Answers every received chunk; the default script answers nothing.
    void SetScript(TPeerScript script);
    // Writes at once from the test thread.
    void Write(const QByteArray &bytes);
    // Everything the peer has received so far.
    QByteArray Received() const;
    // Waits until the peer has received at least n bytes (false after timeout).
    bool WaitReceived(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Closes the line from the peer's side (the adapter is unplugged).
    void HangUp();

private:
    void Run();
    void Serve(const QByteArray &chunk);

    TKind m_kind;
    int m_fd = -1;      // pty master, or the accepted connection
    int m_listen = -1;  // TCP listening socket
    int m_wake[2] = {-1, -1};
    QString m_address;
    TPeerScript m_script;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    QByteArray m_received;
    std::thread m_thread;
};
