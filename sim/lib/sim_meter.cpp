#include "sim_meter.h"

#include "sim_telegram.h"

#include "mbus/un_mbus.h"

#include <array>
#include <functional>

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
constexpr uint8_t kDifMoreFollow = 0x1F;  // last byte of a telegram that has a successor
constexpr uint8_t kMaxPrimary = 250;      // the highest primary address a slave may have

// Data field lengths by DIF bits 0-3 (variable length and specials as -1).
constexpr int kDataLength[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, -1, 6, -1};

}  // namespace

TSimMeter::TSimMeter(TSimMeterConfig config) : m_config(std::move(config)), m_device(MakeSimDevice(m_config))
{
    if (m_device)
        m_device->ApplyTo(m_config);
}

std::optional<TSimRawAnswer> TSimMeter::HandleRawByte(uint8_t byte, int lineBaud, TSimTime at)
{
    if (!m_device || !Hears(lineBaud, at))
        return std::nullopt;
    std::optional<TSimRawAnswer> answer = m_device->RawByte(byte);
    if (answer) {
        // The device's own messages restart its link (a meter in programming
        // mode, a service interface): the next REQ_UD2 starts a new readout.
        m_device->ApplyTo(m_config);
        ResetLink();
    }
    return answer;
}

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
    } else if (!frame.Long && m_device && frame.A <= kMaxPrimary && frame.A != m_config.Address) {
        // A part of the device with a bus address of its own.
        return m_device->AnswerAtOwnAddress(frame.C, frame.A, m_config).value_or(QByteArray());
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
    if (m_device)
        m_device->ApplyTo(m_config);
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
    if (m_device && m_device->OneTelegramOnly()) {
        // Set to one telegram: always the first, and nothing said to follow it.
        m_index = 0;
        TSimTelegram only = m_config.Telegrams.first();
        if (only.UserData.endsWith(char(kDifMoreFollow)))
            only.UserData.chop(1);
        m_lastAnswer = BuildAnswerFrame(only, m_config, static_cast<uint8_t>(m_config.Address), m_access++);
        return m_lastAnswer;
    }
    m_lastAnswer = BuildAnswerFrame(m_config.Telegrams.at(m_index), m_config,
                                    static_cast<uint8_t>(m_config.Address), m_access++);
    return m_lastAnswer;
}

QByteArray TSimMeter::SndUd(const TSimFrame &frame)
{
    if (m_device) {
        if (auto answer = m_device->SndUd(frame.CI, frame.Data)) {
            if (!answer->isEmpty())
                m_writes.append(frame.Raw);
            return *answer;
        }
    }
    if (frame.CI == mbus::CI_APP_RESET) {
        ResetLink();
    } else if (frame.CI == mbus::CI_DATA_SEND) {
        // A meter keeps silent on a write its firmware does not know.
        if (!SimTypeAccepts(m_config.Type, frame.Data))
            return {};
        ApplyDataSend(frame.Data);
    } else {
        for (const TBaudSwitch &s : kBaudSwitches)
            if (s.CI == frame.CI)
                m_pendingBaud = s.Baud;
    }
    m_writes.append(frame.Raw);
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

namespace {

bool StartsWith(const QByteArray &data, std::initializer_list<uint8_t> prefix)
{
    if (data.size() < qsizetype(prefix.size()))
        return false;
    int i = 0;
    for (uint8_t b : prefix)
        if (static_cast<uint8_t>(data.at(i++)) != b)
            return false;
    return true;
}

bool Is(const QByteArray &data, std::initializer_list<uint8_t> bytes)
{
    return data.size() == qsizetype(bytes.size()) && StartsWith(data, bytes);
}

bool FirstGeneration(int type) { return type == 1 || type == 3 || type == 6 || type == 9; }
bool SecondGeneration(int type) { return type == 2 || type == 4 || type == 5 || type == 7 || type == 8 || type == 10; }

// The manufacturer writes of the older firmware: 0F 1F 00 65 09 and a
// parameter (averaging C2 81 in three-minute steps, min/max reset B2, bus
// credit on 9A 00 and off 95 FF).
bool FirstGenerationCommand(const QByteArray &d)
{
    return (d.size() == 9 && StartsWith(d, {0x0F, 0x1F, 0x00, 0x65, 0x09, 0x02, 0xC2, 0x81}))
           || Is(d, {0x0F, 0x1F, 0x00, 0x65, 0x09, 0x01, 0xB2})
           || Is(d, {0x0F, 0x1F, 0x00, 0x65, 0x09, 0x02, 0x9A, 0x00})
           || Is(d, {0x0F, 0x1F, 0x00, 0x65, 0x09, 0x02, 0x95, 0xFF});
}

// The date and time of the Morrow E and the KESTREL Duplex: 0F 05 57 04 ED 00 and type F.
bool DeviceDateTime(const QByteArray &d)
{
    return d.size() == 10 && StartsWith(d, {0x0F, 0x05, 0x57, 0x04, 0xED, 0x00});
}

}  // namespace

bool SimTypeAccepts(int type, const QByteArray &d)
{
    // A meter of unknown type takes every record and command, as the
    // simulator always did; typed meters take what their firmware knows.
    if (type == 0 || d.isEmpty())
        return true;
    const uint8_t first = static_cast<uint8_t>(d.at(0));
    if (first == 0x0F) {
        if (FirstGeneration(type))
            return FirstGenerationCommand(d) || StartsWith(d, {0x0F, 0x2F}) || StartsWith(d, {0x0F, 0x1F});
        if (SecondGeneration(type))
            return true;  // the firmware's own forms (a device answers them in detail)
        switch (type) {
        case 20:
            return Is(d, {0x0F, 0x05, 0x45}) || DeviceDateTime(d) || (d.size() == 5 && StartsWith(d, {0x0F, 0x05, 0x49}))
                   || Is(d, {0x0F, 0x05, 0x54}) || StartsWith(d, {0x0F, 0x07, 0x52});
        case 21:
            return Is(d, {0x0F, 0x07, 0x45}) || DeviceDateTime(d);
        case 25:
            return Is(d, {0x0F, 0x07, 0x45});
        case 11: case 12: case 22: case 23: case 24:
            return false;
        default:
            return true;  // the modules and service devices answer through their own device
        }
    }
    if (type == 24) {
        // The Nimbra's min/max reset: report the codes of volume and flow,
        // then reset the value of a code.
        if (Is(d, {0x88, 0x07, 0xFD, 0x3A, 0xC8, 0x07, 0xFD, 0x3A}))
            return true;
        if (d.size() == 12 && first == 0x2C && StartsWith(d.mid(2), {0x99, 0x99, 0x99, 0x99, 0x1C})
            && d.at(1) == d.at(7) && d.mid(8) == QByteArray(4, '\0'))
            return true;
    }
    // Records: each must be one the type keeps.
    const QVector<TSimRecordSpan> spans = RecordSpans(d, 0);
    if (spans.isEmpty())
        return false;
    int covered = 0;
    for (const TSimRecordSpan &r : spans) {
        const QByteArray head = d.mid(r.Dib, r.Data - r.Dib);
        covered = r.Data + r.Length;
        const bool address = head == QByteArray::fromHex("017A");
        const bool id = head == QByteArray::fromHex("0C79");
        const bool location = head == QByteArray::fromHex("0CFD10");
        const bool dateTime = head == QByteArray::fromHex("046D");
        const bool password = head == QByteArray::fromHex("04FD16");
        const bool fixedDate = head == QByteArray::fromHex("02EC00");
        const bool dueDate = head == QByteArray::fromHex("42EC7F");
        bool ok = address;
        if (id)
            ok = type != 17 && type != 20 && type != 21 && type != 23 && type != 26;
        if (location)
            ok = FirstGeneration(type) || SecondGeneration(type) || (type >= 15 && type <= 19 && type != 17) || type == 24;
        if (dateTime)
            ok = FirstGeneration(type) || SecondGeneration(type) || (type >= 15 && type <= 19 && type != 17);
        if (password || dueDate)
            ok = SecondGeneration(type);
        if (fixedDate)
            ok = type == 20 || type == 21;
        if (!ok)
            return false;
    }
    return covered == d.size();
}

void TSimMeter::ApplyDataSend(const QByteArray &data)
{
    // Walks the records of the written data. The primary address and the
    // identification number change the meter's link identity; any other
    // record replaces the record with the same DIB and VIB in the meter's
    // telegrams (a customer location, a date and time, a fixed date), so
    // the next readout shows what was written.
    auto at = [&data](int k) { return static_cast<uint8_t>(data.at(k)); };
    if (FirstGenerationCommand(data) && at(6) == 0xC2) {
        // The averaging duration in three-minute steps shows in the
        // "Averaging Duration" record, in the unit the record uses.
        SetRecordValue(0x70, 0x73, [&](uint8_t vif) {
            const int minutes = at(8) * 3;
            static constexpr int kMinutesPer[4] = {0, 1, 60, 1440};
            return vif == 0x70 ? minutes * 60 : minutes / kMinutesPer[vif & 0x03];
        });
        m_lastAnswer.clear();
        return;
    }
    if (DeviceDateTime(data)) {
        ReplaceRecordData(QByteArray::fromHex("046D"), data.mid(6, 4));
        m_lastAnswer.clear();
        return;
    }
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
            QByteArray head = data.mid(r.Dib, r.Data - r.Dib);
            // A new fixed date is the date the meter stores its values at:
            // it shows as the storage-1 date record.
            if (head == QByteArray::fromHex("02EC00") || head == QByteArray::fromHex("42EC7F"))
                head = QByteArray::fromHex("426C");
            ReplaceRecordData(head, data.mid(r.Data, r.Length));
        }
    }
    m_lastAnswer.clear();
}

namespace {

// Walks the records of the variable-structure telegrams (the only ones that
// carry records); where newData gives a value as long as the record's data,
// that value replaces it.
template <typename F>
void ReplaceRecords(QVector<TSimTelegram> &telegrams, F newData)
{
    for (TSimTelegram &t : telegrams) {
        if ((t.CI & ~0x04) != 0x72)
            continue;
        for (const TSimRecordSpan &own : RecordSpans(t.UserData, 12)) {
            const std::optional<QByteArray> value = newData(t.UserData, own);
            if (value && value->size() == own.Length)
                t.UserData.replace(own.Data, own.Length, *value);
        }
    }
}

}  // namespace

void TSimMeter::ReplaceRecordData(const QByteArray &head, const QByteArray &value)
{
    ReplaceRecords(m_config.Telegrams, [&](const QByteArray &d, const TSimRecordSpan &own) -> std::optional<QByteArray> {
        if (d.mid(own.Dib, own.Data - own.Dib) != head)
            return std::nullopt;
        return value;
    });
}

void TSimMeter::SetRecordValue(uint8_t vifFrom, uint8_t vifTo, const std::function<int(uint8_t)> &valueFor)
{
    ReplaceRecords(m_config.Telegrams, [&](const QByteArray &d, const TSimRecordSpan &own) -> std::optional<QByteArray> {
        const uint8_t vif = static_cast<uint8_t>(d.at(own.Vib)) & 0x7F;
        if (vif < vifFrom || vif > vifTo)
            return std::nullopt;
        TSimRecord r;
        r.DIB = d.mid(own.Dib, own.Vib - own.Dib);
        r.VIB = d.mid(own.Vib, own.Data - own.Vib);
        r.Value = QJsonValue(valueFor(vif));
        try {
            return EncodeRecordData(r, TSimByteOrder::LsbFirst);
        } catch (const ESimFieldError &) {
            return std::nullopt;  // a value the record cannot hold leaves it as it was
        }
    });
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
    if (m_device)
        s.DeviceState = m_device->StateJson();
    return s;
}
