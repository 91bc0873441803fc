#include "sim_meter.h"

#include "sim_telegram.h"

#include "mbus/un_mbus.h"

#include <array>

namespace {

const QByteArray kAck(1, static_cast<char>(mbus::kAck));

// Link functions (C field bits 0-3 with the PRM bit 40h set).
constexpr uint8_t kFnMask = 0x4F;
constexpr uint8_t kFnSndNke = 0x40;
constexpr uint8_t kFnSndUd = 0x43;
constexpr uint8_t kFnReqUd2 = 0x4B;
constexpr uint8_t kFcb = 0x20;
constexpr uint8_t kFcv = 0x10;

// Baud-rate switch: an SND_UD without data whose CI field names the new rate.
struct TBaudSwitch {
    uint8_t CI;
    int Baud;
};
constexpr std::array<TBaudSwitch, 8> kBaudSwitches = {{
    {0xB8, 300}, {0xB9, 600}, {0xBA, 1200}, {0xBB, 2400},
    {0xBC, 4800}, {0xBD, 9600}, {0xBE, 19200}, {0xBF, 38400}}};

// Records of a data send that change what the meter answers.
constexpr uint8_t kVifAddress = 0x7A;   // new primary address (1 byte)
constexpr uint8_t kVifId = 0x79;        // new identification number (BCD)

// Data field lengths by DIF bits 0-3 (variable length and specials as -1).
constexpr int kDataLength[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, -1, 6, -1};

}  // namespace

TSimMeter::TSimMeter(TSimMeterConfig config) : m_config(std::move(config)), m_device(MakeSimDevice(m_config)) {}

void TSimMeter::OnLineByte(uint8_t byte, int lineBaud, TSimTime at)
{
    if (!m_config.Wakeup.Required)
        return;
    if (byte == m_config.Wakeup.Byte && (lineBaud == 0 || lineBaud == m_config.Baud)) {
        if (++m_wakeRun >= m_config.Wakeup.MinCount)
            m_awakeUntil = at + std::chrono::milliseconds(m_config.Wakeup.AwakeMs);
    } else {
        m_wakeRun = 0;
    }
}

bool TSimMeter::Hears(int lineBaud, TSimTime at) const
{
    if (lineBaud != 0 && lineBaud != m_config.Baud)
        return false;
    return !m_config.Wakeup.Required || at <= m_awakeUntil;
}

bool TSimMeter::Addressed(uint8_t a) const
{
    if (a == mbus::AddrSelected)
        return m_selected;
    return a == mbus::AddrAny || a == mbus::AddrBroadcast || a == m_config.Address;
}

bool TSimMeter::MatchesSelection(const QByteArray &address) const
{
    if (address.size() < 8)
        return false;
    auto byte = [&address](int i) { return static_cast<uint8_t>(address.at(i)); };
    // Identification number: eight BCD digits, least significant byte first; F is a wildcard digit.
    for (int i = 0; i < 4; ++i) {
        const uint8_t own = static_cast<uint8_t>(m_config.Id >> (8 * i));
        for (int shift : {0, 4}) {
            const int digit = (byte(i) >> shift) & 0x0F;
            if (digit != 0x0F && digit != ((own >> shift) & 0x0F))
                return false;
        }
    }
    const uint16_t man = static_cast<uint16_t>(byte(4) | (byte(5) << 8));
    if (man != 0xFFFF && man != m_config.Manufacturer)
        return false;
    if (byte(6) != 0xFF && byte(6) != m_config.Version)
        return false;
    return byte(7) == 0xFF || byte(7) == m_config.Medium;
}

void TSimMeter::ResetLink()
{
    m_index = 0;
    m_lastFcb.reset();
    m_lastAnswer.clear();
}

QByteArray TSimMeter::Handle(const TSimFrame &frame, TSimTime at)
{
    QByteArray answer;
    const uint8_t fn = frame.C & kFnMask;
    if (frame.Long && fn == kFnSndUd && frame.CI == mbus::CI_SELECT) {
        // Selection (at 253): a matching meter is selected and acknowledges,
        // any other meter is deselected and keeps silent.
        if (frame.A != mbus::AddrSelected)
            return {};
        m_selected = MatchesSelection(frame.Data);
        answer = m_selected ? kAck : QByteArray();
        if (m_device)
            m_device->Reset();
    } else if (!Addressed(frame.A)) {
        return {};
    } else if (!frame.Long && fn == kFnSndNke) {
        ResetLink();
        if (m_device)
            m_device->Reset();
        answer = kAck;
        if (frame.A == mbus::AddrSelected)
            m_selected = false;
    } else if (!frame.Long && fn == kFnReqUd2) {
        answer = ReqUd2(frame);
    } else if (frame.Long && fn == kFnSndUd) {
        answer = SndUd(frame);
    } else {
        return {};  // a function a slave does not answer (REQ_UD1, control frames, ...)
    }
    if (m_config.Wakeup.Required)
        m_awakeUntil = at + std::chrono::milliseconds(m_config.Wakeup.AwakeMs);
    if (frame.A == mbus::AddrBroadcast)
        return {};
    return answer;
}

QByteArray TSimMeter::ReqUd2(const TSimFrame &frame)
{
    if (m_device) {
        // A memory image or configuration block the device has prepared.
        if (auto image = m_device->ReqUd2(m_config, static_cast<uint8_t>(m_config.Address), m_access)) {
            ++m_access;
            return *image;
        }
    }
    if (frame.C & kFcv) {
        const bool fcb = (frame.C & kFcb) != 0;
        if (m_lastFcb && *m_lastFcb == fcb && !m_lastAnswer.isEmpty())
            return m_lastAnswer;  // not toggled: the master did not get the last answer
        if (m_lastFcb && *m_lastFcb != fcb)
            m_index = (m_index + 1) % m_config.Telegrams.size();
        m_lastFcb = fcb;
    }
    m_lastAnswer = BuildAnswerFrame(m_config.Telegrams.at(m_index), m_config,
                                    static_cast<uint8_t>(m_config.Address), m_access++);
    return m_lastAnswer;
}

QByteArray TSimMeter::SndUd(const TSimFrame &frame)
{
    m_writes.append(frame.Raw);
    if (m_device) {
        if (auto answer = m_device->SndUd(frame.CI, frame.Data))
            return *answer;
    }
    if (frame.CI == mbus::CI_APP_RESET) {
        ResetLink();
    } else if (frame.CI == mbus::CI_DATA_SEND) {
        ApplyDataSend(frame.Data);
    } else {
        for (const TBaudSwitch &s : kBaudSwitches)
            if (s.CI == frame.CI)
                m_pendingBaud = s.Baud;
    }
    return kAck;
}

namespace {

// One data record of a variable data structure: where its DIB, VIB and data
// field start and how long the data field is.
struct TSimRecordSpan {
    int Dib = 0;
    int Vib = 0;
    int Data = 0;
    int Length = 0;
};

// The records of variable user data from `from` on, up to manufacturer data,
// a "more records follow" mark or the first record that cannot be followed.
QVector<TSimRecordSpan> RecordSpans(const QByteArray &data, int from)
{
    QVector<TSimRecordSpan> spans;
    auto at = [&data](int k) { return static_cast<uint8_t>(data.at(k)); };
    const int n = static_cast<int>(data.size());
    int i = from;
    while (i < n) {
        TSimRecordSpan r;
        r.Dib = i;
        const uint8_t dif = at(i);
        if (dif == 0x2F) {
            ++i;  // idle filler
            continue;
        }
        if ((dif & 0x0F) == 0x0F)
            break;
        while (i < n && (at(i) & 0x80))
            ++i;
        if (++i >= n)
            break;
        r.Vib = i;
        if ((at(i) & 0x7F) == 0x7C)
            break;  // a plain-text unit: not a record a master writes
        while (i < n && (at(i) & 0x80))
            ++i;
        ++i;
        r.Data = i;
        r.Length = kDataLength[dif & 0x0F];
        if (r.Length < 0 || i + r.Length > n)
            break;
        i += r.Length;
        spans << r;
    }
    return spans;
}

}  // namespace

void TSimMeter::ApplyDataSend(const QByteArray &data)
{
    // Walks the records of the written data. The primary address and the
    // identification number change the meter's link identity; any other
    // record replaces the record with the same DIB and VIB in the meter's
    // telegrams (a customer location, a date and time, a fixed date), so
    // the next readout shows what was written.
    auto at = [&data](int k) { return static_cast<uint8_t>(data.at(k)); };
    for (const TSimRecordSpan &r : RecordSpans(data, 0)) {
        const uint8_t vif = at(r.Vib);
        const int i = r.Data;
        if (vif == kVifAddress && r.Length == 1) {
            if (at(i) <= 250)
                m_config.Address = at(i);
        } else if (vif == kVifId && r.Length == 4) {
            m_config.Id = static_cast<uint32_t>(at(i) | (at(i + 1) << 8) | (at(i + 2) << 16)
                                                | (static_cast<uint32_t>(at(i + 3)) << 24));
        } else {
            const QByteArray head = data.mid(r.Dib, r.Data - r.Dib);
            const QByteArray value = data.mid(r.Data, r.Length);
            for (TSimTelegram &t : m_config.Telegrams) {
                if ((t.CI & ~0x04) != 0x72)
                    continue;  // only the variable data structure carries records
                for (const TSimRecordSpan &own : RecordSpans(t.UserData, 12)) {
                    if (t.UserData.mid(own.Dib, own.Data - own.Dib) == head && own.Length == r.Length)
                        t.UserData.replace(own.Data, own.Length, value);
                }
            }
        }
    }
    m_lastAnswer.clear();
}

void TSimMeter::CommitPending()
{
    if (m_pendingBaud) {
        m_config.Baud = m_pendingBaud;
        m_pendingBaud = 0;
    }
}

TSimMeterState TSimMeter::State(TSimTime now) const
{
    TSimMeterState s;
    s.Address = m_config.Address;
    s.Id = m_config.Id;
    s.Baud = m_config.Baud;
    s.Selected = m_selected;
    s.TelegramIndex = m_index;
    s.Awake = !m_config.Wakeup.Required || now <= m_awakeUntil;
    s.Writes = m_writes;
    return s;
}
