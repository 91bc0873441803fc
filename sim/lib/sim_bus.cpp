/*
 * Cuts the master's byte stream into requests, lets the meters act on them and queues their
 * answers as single bytes with due times. Receive moves a wire clock on by one character per byte
 * and offers the byte first to devices with messages of their own, then to the frame parser; both
 * ways end in Answer, which adds delay, collision and faults and hands the result to Schedule. No
 * clock is read here: the caller passes the time in, asks NextDeadline when to come back, and then
 * calls Tick for a stalled partial frame and TakeDue for the bytes that are due. The random
 * generator is seeded from the scenario, so the same sequence of requests draws the same faults.
 */
#include "sim_bus.h"

#include "mbus/un_mbus.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// A partial frame is given up after this many character times of silence
// (plus a margin for the scheduling of the host).
constexpr int kGapChars = 3;
constexpr auto kGapMargin = std::chrono::milliseconds(20);
// Answers of colliding slaves start this many bit times apart.
constexpr int kCollisionSkewBits = 3;

// The M-Bus checksum: the plain sum of the bytes modulo 256. The short frame 10 40 01 41 16 sums C
// and A, 40h + 01h = 41h. The caller must have checked that from + count lies within bytes.
uint8_t Sum(const QByteArray &bytes, int from, int count)
{
    unsigned s = 0;
    for (int i = from; i < from + count; ++i)
        s += static_cast<uint8_t>(bytes.at(i));
    return static_cast<uint8_t>(s);
}

struct TFunctionName {
    uint8_t Value;
    const char *Name;
};
// Names of the requests in the frame log.
constexpr TFunctionName kShortNames[] = {
    {0x40, "SND_NKE"}, {0x5B, "REQ_UD2 FCB=0"}, {0x7B, "REQ_UD2 FCB=1"},
    {0x4B, "REQ_UD2"}, {0x5A, "REQ_UD1 FCB=0"}, {0x7A, "REQ_UD1 FCB=1"}};
constexpr TFunctionName kCiNames[] = {
    {0x50, "application reset"}, {0x51, "SND_UD data"}, {0x52, "selection"},
    {0xB8, "baud switch 300"}, {0xB9, "baud switch 600"}, {0xBA, "baud switch 1200"},
    {0xBB, "baud switch 2400"}, {0xBC, "baud switch 4800"}, {0xBD, "baud switch 9600"},
    {0xBE, "baud switch 19200"}, {0xBF, "baud switch 38400"}};

// A value outside the table is shown as the fallback text and at least two hexadecimal digits, so
// that an unknown request can still be told from the log. toUpper covers the number part only and
// leaves the fallback text as it is.
template <size_t N>
QString NameOf(const TFunctionName (&table)[N], uint8_t value, const char *fallback)
{
    for (const TFunctionName &f : table)
        if (f.Value == value)
            return QString::fromLatin1(f.Name);
    return QString::fromLatin1(fallback) + QStringLiteral(" %1h").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// Long frames are told apart by their CI field and short ones by their C field, since Parse fills
// CI for long frames only.
QString Describe(const TSimFrame &f)
{
    const QString what = f.Long ? NameOf(kCiNames, f.CI, "SND_UD CI") : NameOf(kShortNames, f.C, "C");
    return what + QStringLiteral(" to %1").arg(f.A);
}

}  // namespace

// The meters keep the order of the scenario, so an index into m_meters is also the meter number
// used in log entries and in MeterState.
TSimBus::TSimBus(const TSimScenario &scenario, TSimFrameLog &log, TSimTime origin)
    : m_options(scenario.Bus), m_log(log), m_origin(origin), m_rng(scenario.Bus.Seed)
{
    for (const TSimMeterConfig &m : scenario.Meters)
        m_meters.push_back(std::make_unique<TSimMeter>(m));
}

// At 2400 baud a character of 11 bits takes 11 / 2400 s, about 4.58 ms. A line without a rate
// gives zero, which avoids the division and lets its bytes arrive without taking any time.
TSimClock::duration TSimBus::CharTime(int baud, int bits)
{
    if (baud <= 0)
        return {};
    return std::chrono::duration_cast<TSimClock::duration>(std::chrono::duration<double>(double(bits) / baud));
}

qint64 TSimBus::Ms(TSimTime t) const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - m_origin).count();
}

void TSimBus::Receive(const QByteArray &bytes, TSimTime arrival, const TSimLine &line)
{
    // The master's bytes take their time on the wire too: each one has fully
    // arrived one character time after the previous one (or after it was written).
    const auto charTime = CharTime(line.Baud, line.BitsPerChar);
    // Tick has no line of its own to go by, so the last one is kept for the parsing it may start.
    m_line = line;
    // At 2400 baud and 11 bits this is about 13.75 + 20 = 33.75 ms; without a rate only the 20 ms
    // margin remains.
    m_gap = charTime * kGapChars + kGapMargin;
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        // The later of the two counts: bytes written in one chunk follow each other back to back,
        // while a byte after a pause starts at its own arrival. Two bytes written at 0 ms with
        // 4.58 ms each end at 4.58 and 9.17 ms.
        m_lastWireEnd = std::max(m_lastWireEnd, arrival) + charTime;
        // Schedule adds one character time itself, so the echo is due at the moment the byte has
        // fully arrived.
        if (m_options.Echo)
            Schedule(QByteArray(1, ch), m_lastWireEnd - charTime, charTime);
        for (auto &m : m_meters)
            m->OnLineByte(b, line.Baud, m_lastWireEnd);
        // The byte has to be in m_rx before DispatchRaw runs, because that method cuts a device's
        // message off the end of the buffer.
        m_rx.append(ch);
        // After a device message there is nothing new to parse: what is left in m_rx was already
        // looked at when its last byte came in and is still waiting for more.
        if (DispatchRaw(b, m_lastWireEnd, line))
            continue;
        Parse(m_lastWireEnd, line);
    }
}

// Takes as many frames off the front of m_rx as it can and returns when the buffer is empty or
// holds only the possible start of a frame. That rest stays until more bytes arrive or Tick gives
// it up.
void TSimBus::Parse(TSimTime frameEnd, const TSimLine &line)
{
    for (;;) {
        if (m_rx.isEmpty())
            return;
        auto at = [this](int i) { return static_cast<uint8_t>(m_rx.at(i)); };
        const uint8_t b0 = at(0);
        int frameLength = 0;  // 0: skip the first byte; -1: wait for more
        if (b0 == mbus::kShortStart) {
            if (m_rx.size() < 5)
                frameLength = -1;
            else if (at(4) == mbus::kStop && Sum(m_rx, 1, 2) == at(3))
                frameLength = 5;
        } else if (b0 == mbus::kLongStart) {
            // Each part of the header is tested only once it has arrived, so a false start is
            // dropped at the first byte that does not fit instead of holding up the bytes behind
            // it. The length counts C, A and CI and so is at least 3.
            const bool headerOk = (m_rx.size() < 2 || at(1) >= 3) && (m_rx.size() < 3 || at(2) == at(1))
                                  && (m_rx.size() < 4 || at(3) == mbus::kLongStart);
            if (headerOk) {
                // The length field leaves out six bytes: two starts, two lengths, checksum and
                // stop. Length 3 therefore needs 9 bytes, with the checksum at index 7 and the
                // stop at index 8. Before the length is there, the longest frame stands in for it
                // and keeps the parser waiting.
                const int need = m_rx.size() >= 2 ? at(1) + 6 : mbus::kMaxLongFrame;
                if (m_rx.size() < need)
                    frameLength = -1;
                else if (at(need - 1) == mbus::kStop && Sum(m_rx, 4, at(1)) == at(need - 2))
                    frameLength = need;
            }
        }
        if (frameLength < 0)
            return;
        // Only one byte is skipped, not the whole failed frame, since a real start character may
        // lie among the bytes behind it.
        if (frameLength == 0) {
            m_junk.append(m_rx.at(0));
            m_rx.remove(0, 1);
            continue;
        }
        TSimFrame f;
        f.Raw = m_rx.left(frameLength);
        m_rx.remove(0, frameLength);
        f.Long = b0 == mbus::kLongStart;
        f.C = static_cast<uint8_t>(f.Raw.at(f.Long ? 4 : 1));
        f.A = static_cast<uint8_t>(f.Raw.at(f.Long ? 5 : 2));
        if (f.Long) {
            f.CI = static_cast<uint8_t>(f.Raw.at(6));
            // Seven bytes come before the data (four of header, then C, A and CI) and two after
            // it, so a 9-byte frame has no data.
            f.Data = f.Raw.mid(7, frameLength - 9);
        }
        // Skipped bytes came before this frame on the line and are therefore logged before it.
        FlushJunk(frameEnd);
        Dispatch(f, frameEnd, line);
    }
}

// Writes the skipped bytes as one log entry. They count as wake-up characters only if every one of
// them is the wake-up byte of some meter that requires waking; a single other byte makes the whole
// run an ignored one.
void TSimBus::FlushJunk(TSimTime at)
{
    if (m_junk.isEmpty())
        return;
    const bool wakeup = std::all_of(m_junk.begin(), m_junk.end(), [this](char c) {
        return std::any_of(m_meters.begin(), m_meters.end(), [c](const auto &m) {
            return m->Config().Wakeup.Required && static_cast<uint8_t>(c) == m->Config().Wakeup.Byte;
        });
    });
    m_log.Add({Ms(at), TSimDirection::Rx, m_junk, -1,
               wakeup ? QStringLiteral("wake-up characters (%1)").arg(m_junk.size()) : QStringLiteral("ignored: no frame")});
    m_junk.clear();
}

void TSimBus::Tick(TSimTime now)
{
    if (m_rx.isEmpty() && m_junk.isEmpty())
        return;
    if (now < m_lastWireEnd + m_gap)
        return;
    // Silence inside a frame: a slave gives the partial frame up and looks
    // for the next start character among what it already has.
    if (!m_rx.isEmpty()) {
        // Only the first byte is given up per call. If the rest still looks like the start of a
        // frame, m_rx stays filled, NextDeadline keeps returning the same past moment, and the
        // next call drops the next byte. A frame found this way is dated to the last byte heard,
        // not to now.
        m_junk.append(m_rx.at(0));
        m_rx.remove(0, 1);
        Parse(m_lastWireEnd, m_line);
    }
    if (m_rx.isEmpty())
        FlushJunk(m_lastWireEnd);
}

// Hands one frame to every meter that hears it and collects answers and notes before anything is
// logged. The log then shows the request first, the meters' remarks after it and the answer last,
// although whether there is an answer is known only at the end.
void TSimBus::Dispatch(const TSimFrame &frame, TSimTime frameEnd, const TSimLine &line)
{
    std::vector<int> answering;
    std::vector<QByteArray> answers;
    std::vector<std::pair<int, QString>> notes;
    for (int i = 0; i < MeterCount(); ++i) {
        TSimMeter &m = *m_meters[i];
        if (!m.Hears(line.Baud, frameEnd))
            continue;
        QByteArray a;
        try {
            a = m.Handle(frame, frameEnd);
        } catch (const std::exception &e) {
            // A request no device may turn into the end of the whole bus:
            // the meter keeps silent and the log says why.
            notes.emplace_back(i, QStringLiteral("%1: no answer, the request failed: %2")
                                      .arg(m.Config().Name.isEmpty() ? QStringLiteral("meter %1").arg(i) : m.Config().Name,
                                           QString::fromUtf8(e.what())));
        }
        // Notes are fetched after a failed request too, so that none is left over to turn up under
        // a later frame.
        for (const QString &n : m.TakeNotes())
            notes.emplace_back(i, n);
        if (!a.isEmpty()) {
            answering.push_back(i);
            answers.push_back(a);
        }
    }
    m_log.Add({Ms(frameEnd), TSimDirection::Rx, frame.Raw, -1,
               Describe(frame) + (answers.empty() ? QStringLiteral(", no answer") : QString())});
    for (const auto &[meter, note] : notes)
        m_log.Add({Ms(frameEnd), TSimDirection::Rx, {}, meter, note});
    Answer(answering, answers, frameEnd);
}

// Every meter gets the byte, and the longest message taken decides how many bytes leave the
// buffers. HandleRawByte is given the line's baud rate, as there is no Hears test here.
bool TSimBus::DispatchRaw(uint8_t byte, TSimTime at, const TSimLine &line)
{
    std::vector<int> answering;
    std::vector<QByteArray> answers;
    int consumed = 0;
    for (int i = 0; i < MeterCount(); ++i) {
        std::optional<TSimRawAnswer> a;
        try {
            a = m_meters[size_t(i)]->HandleRawByte(byte, line.Baud, at);
        } catch (const std::exception &e) {
            // As for frames: the device keeps silent, the bus goes on.
            m_log.Add({Ms(at), TSimDirection::Rx, {}, i,
                       QStringLiteral("no answer, the message failed: %1").arg(QString::fromUtf8(e.what()))});
        }
        if (!a)
            continue;
        consumed = std::max(consumed, a->Consumed);
        if (!a->Answer.isEmpty()) {
            answering.push_back(i);
            answers.push_back(a->Answer);
        }
    }
    // A result that took no bytes does not count as a message: the byte goes on to the frame
    // parser and no answer is sent.
    if (consumed == 0)
        return false;
    // The message's bytes are the last ones heard: some may already count as
    // skipped junk, the rest wait in the frame parser.
    const int fromRx = std::min<int>(consumed, int(m_rx.size()));
    // Has to be put together before the two chops below. For a message of 5 bytes with 2 in m_rx,
    // the other 3 come from the end of m_junk.
    const QByteArray message = (m_junk + m_rx).right(consumed);
    m_rx.chop(fromRx);
    m_junk.chop(std::min<int>(consumed - fromRx, int(m_junk.size())));
    FlushJunk(at);
    m_log.Add({Ms(at), TSimDirection::Rx, message, -1,
               answers.empty() ? QStringLiteral("device message, no answer") : QStringLiteral("device message")});
    Answer(answering, answers, at);
    return true;
}

void TSimBus::Answer(const std::vector<int> &answering, const std::vector<QByteArray> &answers, TSimTime frameEnd)
{
    if (!answers.empty()) {
        const TSimMeter &first = *m_meters[answering.front()];
        // A negative delay in the meter's configuration stands for the delay of the bus.
        int delayMs = first.Config().ReplyDelayMs >= 0 ? first.Config().ReplyDelayMs : m_options.ReplyDelayMs;
        QByteArray bytes;
        QString note;
        int meter = -1;
        if (answers.size() == 1) {
            bytes = answers.front();
            meter = answering.front();
            note = first.Config().Name;
        } else {
            // The first answering meter lends its character format and baud rate to the whole
            // collision, and the shortest delay among the meters sets its start. With meter still
            // at -1, FaultsFor then picks the fault rates of the bus.
            bytes = Collide(answers, first.BitsPerChar());
            note = QStringLiteral("collision of meters");
            for (int i : answering) {
                note += QStringLiteral(" %1").arg(i);
                const int d = m_meters[i]->Config().ReplyDelayMs;
                delayMs = std::min(delayMs, d >= 0 ? d : m_options.ReplyDelayMs);
            }
        }
        TSimTime start = frameEnd + std::chrono::milliseconds(delayMs);
        const TSimMeterFaults faults = FaultsFor(meter, bytes);
        if (faults.LateRate > 0 && std::uniform_real_distribution<double>(0, 1)(m_rng) < faults.LateRate) {
            start += std::chrono::milliseconds(faults.LateMs);
            note += note.isEmpty() ? QStringLiteral("late") : QStringLiteral(", late");
        }
        bytes = AddFaults(bytes, faults, note);
        // An answer never starts before the bytes already queued, echo included, have left the
        // line.
        start = std::max(start, m_lastOutDue);
        m_log.Add({Ms(start), TSimDirection::Tx, bytes, meter, note});
        // The meter's rate is read here, before CommitPending below, so the acknowledge of a baud
        // switch still goes out at the old rate.
        Schedule(bytes, start, CharTime(first.Baud(), first.BitsPerChar()));
    }
    // A new baud rate takes effect once the acknowledge is on its way.
    for (int i : answering)
        m_meters[i]->CommitPending();
}

// A meter's own rates can cover all answers, only acknowledges or only the others. With Acks set,
// a lone E5h matches and a longer answer falls through to the bus rates.
TSimMeterFaults TSimBus::FaultsFor(int meter, const QByteArray &answer) const
{
    if (meter >= 0) {
        const std::optional<TSimMeterFaults> &own = m_meters[size_t(meter)]->Config().Faults;
        const bool ack = answer.size() == 1 && static_cast<uint8_t>(answer.at(0)) == mbus::kAck;
        using A = TSimMeterFaults::TAnswers;
        if (own && (own->Answers == A::All || (own->Answers == A::Acks) == ack))
            return *own;
    }
    TSimMeterFaults bus;
    bus.NoiseRate = m_options.NoiseRate;
    bus.DropRate = m_options.DropRate;
    bus.LateRate = m_options.LateRate;
    bus.LateMs = m_options.LateMs;
    return bus;
}

QByteArray TSimBus::AddFaults(QByteArray answer, const TSimMeterFaults &faults, QString &note)
{
    // Without noise or drops no random number is drawn, so a clean answer leaves the random
    // sequence where it was.
    if (faults.NoiseRate <= 0 && faults.DropRate <= 0)
        return answer;
    std::uniform_real_distribution<double> chance(0, 1);
    int flipped = 0, dropped = 0;
    QByteArray out;
    for (char ch : answer) {
        if (faults.DropRate > 0 && chance(m_rng) < faults.DropRate) {
            ++dropped;
            continue;
        }
        if (faults.NoiseRate > 0 && chance(m_rng) < faults.NoiseRate) {
            // Exactly one bit is flipped, so the byte is sure to change: E5h with bit 0 flipped
            // becomes E4h.
            ch = static_cast<char>(ch ^ (1 << std::uniform_int_distribution<int>(0, 7)(m_rng)));
            ++flipped;
        }
        out.append(ch);
    }
    auto add = [&note](const QString &s) { note += (note.isEmpty() ? QString() : QStringLiteral(", ")) + s; };
    if (flipped)
        add(QStringLiteral("noise in %1 bytes").arg(flipped));
    if (dropped)
        add(QStringLiteral("%1 bytes dropped").arg(dropped));
    return out;
}

void TSimBus::Schedule(const QByteArray &bytes, TSimTime start, TSimClock::duration charTime)
{
    TSimTime due = start;
    for (char ch : bytes) {
        due += charTime;
        // Keeps m_out sorted by due time, which is why NextDeadline and TakeDue need only look at
        // its front. Inserting after equal times keeps the bytes in order when a character takes
        // no time at all.
        const auto pos = std::upper_bound(m_out.begin(), m_out.end(), due,
                                          [](TSimTime t, const TOut &o) { return t < o.Due; });
        m_out.insert(pos, TOut{due, static_cast<uint8_t>(ch)});
    }
    m_lastOutDue = std::max(m_lastOutDue, due);
}

// Returns nothing when no byte is queued and no partial frame or skipped byte waits. The gap end
// is the same moment Tick tests for, so a call made exactly then takes effect.
std::optional<TSimTime> TSimBus::NextDeadline() const
{
    std::optional<TSimTime> next;
    if (!m_out.empty())
        next = m_out.front().Due;
    if (!m_rx.isEmpty() || !m_junk.isEmpty()) {
        const TSimTime gapEnd = m_lastWireEnd + m_gap;
        next = next ? std::min(*next, gapEnd) : gapEnd;
    }
    return next;
}

QByteArray TSimBus::TakeDue(TSimTime now)
{
    QByteArray out;
    while (!m_out.empty() && m_out.front().Due <= now) {
        out.append(static_cast<char>(m_out.front().Byte));
        m_out.pop_front();
    }
    return out;
}

// at() checks the index and throws std::out_of_range when there is no such meter.
TSimMeterState TSimBus::MeterState(int index, TSimTime now) const
{
    return m_meters.at(index)->State(now);
}

QByteArray TSimBus::Collide(const std::vector<QByteArray> &answers, int bitsPerChar)
{
    // Bit level: idle is mark (1); a character is a start bit (0), eight data
    // bits least significant first, parity, stop bits (1). A slave sending
    // space pulls the whole line to space.
    const int dataBits = 8;
    // Eleven bits are start, eight data, parity and stop; with ten the bit after the data is
    // already the stop bit.
    const bool parity = bitsPerChar >= 11;
    int totalBits = 0;
    for (size_t j = 0; j < answers.size(); ++j)
        totalBits = std::max(totalBits, int(j) * kCollisionSkewBits + int(answers[j].size()) * bitsPerChar);
    // One more character of idle line follows the longest answer. Two single bytes of 11 bits give
    // max(11, 3 + 11) + 11 = 25 bits.
    totalBits += bitsPerChar;
    std::vector<uint8_t> line(static_cast<size_t>(totalBits), 1);
    for (size_t j = 0; j < answers.size(); ++j) {
        const int offset = int(j) * kCollisionSkewBits;
        for (int c = 0; c < answers[j].size(); ++c) {
            const auto byte = static_cast<uint8_t>(answers[j].at(c));
            const int ones = __builtin_popcount(byte);
            for (int b = 0; b < bitsPerChar; ++b) {
                int bit = 1;
                if (b == 0)
                    bit = 0;
                else if (b <= dataBits)
                    bit = (byte >> (b - 1)) & 1;
                else if (b == dataBits + 1 && parity)
                    bit = ones & 1;  // even parity
                // The AND makes space win over mark. Two E5h acknowledges of 11 bits, 3 bits
                // apart, leave 1 0 0 0 0 1 0 0 where the receiver samples its data bits, so it
                // reads the single byte 21h.
                line[static_cast<size_t>(offset + c * bitsPerChar + b)] &= static_cast<uint8_t>(bit);
            }
        }
    }
    // A UART on the master's side: wait for a start bit, sample the data
    // bits, skip parity and stop bits whatever they hold.
    QByteArray out;
    for (int k = 0; k < totalBits;) {
        if (line[static_cast<size_t>(k)] != 0) {
            ++k;
            continue;
        }
        uint8_t byte = 0;
        for (int b = 0; b < dataBits && k + 1 + b < totalBits; ++b)
            byte |= static_cast<uint8_t>(line[static_cast<size_t>(k + 1 + b)] << b);
        out.append(static_cast<char>(byte));
        // Steps over a whole character whatever its last bits were. If the line is at space there,
        // that bit is taken as the next start bit.
        k += bitsPerChar;
    }
    // A master sees excess current on a real bus even where the bytes happen
    // to come out whole; here it must see more than a single acknowledge.
    if (out.size() == 1 && static_cast<uint8_t>(out.at(0)) == mbus::kAck)
        out.append('\xFF');
    return out;
}
