#pragma once

// The shared line of the simulated bus, without any I/O: the byte stream the
// master sends is cut into frames (junk, truncated frames and bad checksums
// are skipped as a slave skips them), every meter that hears a frame acts on
// it, and the answers are put on the line at wire speed after the reply
// delay. Several answers at once collide into damaged bytes; echo, noise,
// dropped bytes and late answers are added as the bus options ask.

#include "sim_log.h"
#include "sim_meter.h"
#include "sim_scenario.h"

#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <vector>

// The master's side of the line as the simulator sees it.
struct TSimLine {
    int Baud = 0;          // 0: no rate of its own (TCP gateway without a set rate)
    int BitsPerChar = 11;  // bits per character the master sends
};

class TSimBus {
public:
    TSimBus(const TSimScenario &scenario, TSimFrameLog &log, TSimTime origin);

    // A chunk of bytes arrived from the master at `arrival`.
    void Receive(const QByteArray &bytes, TSimTime arrival, const TSimLine &line);
    // Gives up a partial frame after a pause on the line; call at NextDeadline().
    void Tick(TSimTime now);
    // Earliest moment at which Tick or TakeDue has something to do.
    std::optional<TSimTime> NextDeadline() const;
    // The bytes whose time on the line has come.
    QByteArray TakeDue(TSimTime now);

    int MeterCount() const { return static_cast<int>(m_meters.size()); }
    TSimMeterState MeterState(int index, TSimTime now) const;

    // Time of one character of `bits` bits at `baud`.
    static TSimClock::duration CharTime(int baud, int bits);
    // What the master receives when several slaves answer at once: the
    // answers overlap a few bit times apart, the line carries the dominant
    // (space) level wherever any of them sends it, and a UART decodes that.
    static QByteArray Collide(const std::vector<QByteArray> &answers, int bitsPerChar);

private:
    struct TOut {
        TSimTime Due;
        uint8_t Byte;
    };

    void Parse(TSimTime frameEnd, const TSimLine &line);
    void Dispatch(const TSimFrame &frame, TSimTime frameEnd, const TSimLine &line);
    // Offers the byte just received to the devices with messages of their
    // own; true when one took a message (its bytes leave the frame parser).
    bool DispatchRaw(uint8_t byte, TSimTime at, const TSimLine &line);
    // Puts the answers of the meters that answered on the line (colliding
    // when several did) after the reply delay.
    void Answer(const std::vector<int> &answering, const std::vector<QByteArray> &answers, TSimTime frameEnd);
    void Schedule(const QByteArray &bytes, TSimTime start, TSimClock::duration charTime);
    void FlushJunk(TSimTime at);
    // The fault rates for an answer: a single meter's own for the answers
    // they apply to, else the bus's.
    TSimMeterFaults FaultsFor(int meter, const QByteArray &answer) const;
    QByteArray AddFaults(QByteArray answer, const TSimMeterFaults &faults, QString &note);
    qint64 Ms(TSimTime t) const;

    TSimBusOptions m_options;
    TSimFrameLog &m_log;
    TSimTime m_origin;
    std::vector<std::unique_ptr<TSimMeter>> m_meters;
    std::mt19937 m_rng;

    QByteArray m_rx;                 // bytes not yet taken as a frame
    QByteArray m_junk;               // bytes skipped since the last frame
    TSimTime m_lastWireEnd{};        // when the last received byte had fully arrived
    TSimClock::duration m_gap{};
    TSimLine m_line;                 // the line as it was at the last byte received     // pause after which a partial frame is given up
    std::deque<TOut> m_out;
    TSimTime m_lastOutDue{};
};
