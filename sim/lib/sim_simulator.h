#pragma once

// A simulated M-Bus on a pseudo-terminal or a loopback TCP port, played by
// a thread of its own. Usable in-process (tests start it, talk to the slave
// path, query the frame log, stop it) and by the quillon-sim executable.

#include "sim_bus.h"
#include "sim_log.h"
#include "sim_scenario.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

// The line of the simulator could not be set up (pseudo-terminal, socket, link).
class ESimLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSimulator {
public:
    explicit TSimulator(TSimScenario scenario);
    ~TSimulator();
    TSimulator(const TSimulator &) = delete;
    TSimulator &operator=(const TSimulator &) = delete;

    // Opens a pseudo-terminal and starts playing the bus on it. With a link
    // path, a symbolic link to the slave device is made there (an existing
    // symbolic link is replaced, any other file is left alone and refused).
    void StartPty(const QString &linkPath = {});
    // Listens on 127.0.0.1; port 0 picks a free port (see TcpPort()).
    void StartTcp(uint16_t port);
    // Ends the thread, closes the line and removes the link. Safe to call twice.
    void Stop();

    QString SlavePath() const { return m_slavePath; }
    uint16_t TcpPort() const { return m_tcpPort; }
    TSimFrameLog &Log() { return m_log; }
    int MeterCount() const;
    TSimMeterState MeterState(int index) const;

private:
    void Run();
    void RunTcp();
    // Plays the bus on one line; true when the simulator is to stop, false when a TCP client left.
    enum class TLineKind { Pty, Tcp };
    bool Serve(int fd, TLineKind kind);
    void StartThread();
    void OnDeviceClosed();

    TSimScenario m_scenario;
    TSimFrameLog m_log;
    TSimTime m_origin;
    std::unique_ptr<TSimBus> m_bus;
    mutable std::mutex m_busMutex;

    int m_master = -1;
    int m_slave = -1;       // kept open so that the tool may close and reopen the port
    int m_closeWatch = -1;  // inotify on the slave device: the master closed the port
    int m_listen = -1;
    int m_stopPipe[2] = {-1, -1};
    QString m_slavePath;
    QString m_linkPath;
    uint16_t m_tcpPort = 0;
    std::thread m_thread;
};
