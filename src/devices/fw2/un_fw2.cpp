/*
 * Talks to second-generation meters over M-Bus: it reads memory and configuration, sends commands
 * and works out which firmware variant and energy unit a meter has. A read is two exchanges: a
 * SND_UD that selects the data, then a REQ_UD2 that fetches it; the reply is checked before the
 * payload is cut out. The methods ending in At work on a bus address inside an operation already
 * open, while their counterparts without At open one through Run. IdentifyFw2 stores Fw2Variant,
 * Fw2ConfigValid and the configuration in the meter, and later password and correction factor
 * calls choose their path by these, so it has to come first.
 */
#include "devices/fw2/un_fw2.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_display_utils.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_MeterType.h"
#include "meters/Unit_Registry.h"
#include "transport/un_restore.h"

#include <QCoreApplication>

#include <chrono>
#include <optional>
#include <cstring>
#include <thread>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_fw2 {
    Q_DECLARE_TR_FUNCTIONS(un_fw2)
};

constexpr int kPauseMs = 150;            // between the selection of a block and its REQ_UD2
constexpr int kConfigReplyEstimate = 594;  // reply bytes a configuration block is given time for
constexpr int kConfigMinReply = 94;        // the shortest usable configuration reply
// 19 bytes in all; the repeated request starts at this offset and the payload follows it.
constexpr int kReplyHeader = 7 + 12;       // frame start, C, A, CI and the fixed data header
constexpr uint8_t kNak = 0xA2;
constexpr uint8_t kSealOpen = 0xA5;
constexpr uint16_t kSealAddress = 0x0233;
constexpr uint16_t kCorrectionAddress = 0x1024;

QString Hex4(uint16_t v) { return QString::asprintf("%04X", unsigned(v)); }

QString VersionText(uint16_t v) { return QString::asprintf("%.4d dec %.4x hex", int(v), unsigned(v)); }

// Works from the last byte to the first, so the bytes 0A 02 give 0x020A = 522. An empty array
// gives 0, and of more than four bytes only the first four count.
uint32_t LittleEndian(const QByteArray &b)
{
    uint32_t v = 0;
    for (qsizetype i = b.size() - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(i));
    return v;
}

// Copies the bit pattern instead of converting the number: 00 00 80 3F becomes 0x3F800000, which
// is 1.0. The caller must supply four bytes from position at onward.
double SingleOf(const QByteArray &b, int at)
{
    const uint32_t bits = LittleEndian(b.mid(at, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    return double(f);
}

[[noreturn]] void InvalidImage() { throw EQuillonProtocolException(un_fw2::tr("Invalid memory image.")); }

// The reply repeats the request's command bytes after the fixed data header;
// a reply that repeats other bytes answers another request.
bool RepeatsRequest(const QByteArray &reply, const QByteArray &requestData)
{
    return reply.size() >= kReplyHeader + requestData.size() && reply.mid(kReplyHeader, requestData.size()) == requestData;
}

}  // namespace

// ---------------------------------------------------------------------------
// Request user data

namespace fw2 {

// The address goes out low byte first and the count is a single byte, so one request can name at
// most 255 bytes. Four bytes at 0x0284 give 0F 01 2F, mt, 84 02 04.
QByteArray ReadMemoryData(uint8_t mt, uint16_t address, int n)
{
    return QByteArray("\x0F\x01\x2F", 3) + char(mt) + char(address & 0xFF) + char(address >> 8) + char(n);
}

QByteArray ReadMemoryShortData(uint8_t mt, uint16_t address, int n)
{
    return QByteArray("\x0F\x2F", 2) + char(mt) + char(address & 0xFF) + char(address >> 8) + char(n);
}

// Unlike the other memory requests it carries a 32-bit address, low byte first, and no mt byte,
// which makes the request nine bytes long.
QByteArray ReadMemoryLongData(uint32_t address, int n)
{
    QByteArray d("\x0F\x04\x2F\x30", 4);
    for (int i = 0; i < 4; ++i)
        d += char((address >> (8 * i)) & 0xFF);
    return d + char(n);
}

QByteArray ReadWordsData(uint8_t address, int n) { return QByteArray("\x0F\x07\x52", 3) + char(address) + char(n); }

// The length byte is taken from data.size(), so a caller has to keep each write to 255 bytes or
// fewer.
QByteArray WriteMemoryData(uint8_t mt, uint16_t address, const QByteArray &data)
{
    return QByteArray("\x0F\x1F", 2) + char(mt) + char(address & 0xFF) + char(address >> 8) + char(data.size()) + data;
}

QByteArray ConfigurationData(TFw2Block block) { return QByteArray("\x0F\x04\x2F", 3) + char(block); }

QByteArray CommandData(const QByteArray &command) { return QByteArray("\x0F\x01\x1F", 3) + command; }

// The inverse of SingleOf: the value is narrowed to single precision first, then sent low byte
// first, so 1.0 becomes 00 00 80 3F.
QByteArray SingleBytes(double value)
{
    const float f = float(value);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b += char((bits >> (8 * i)) & 0xFF);
    return b;
}

}  // namespace fw2

// ---------------------------------------------------------------------------

TFw2Protocol::TFw2Protocol(TFormCommunication &form) : m_form(form), m_protocol(form.Protocol()) {}

void TFw2Protocol::Log(const QString &text, TLogColour colour) { m_form.Communicator().Log(text, colour); }

// Both conditions are needed: a text of seven hexadecimal digits converts without error but still
// falls back to the default.
uint32_t TFw2Protocol::PasswordMask() const
{
    // Eight hexadecimal digits; anything else is the firmware's default.
    const QString text = m_form.Store().ReadString(QStringLiteral("FW2"), QStringLiteral("PasswordMask"), QString());
    bool ok = false;
    const uint32_t mask = text.trimmed().toUInt(&ok, 16);
    return ok && text.trimmed().size() == 8 ? mask : fw2::kDefaultPasswordMask;
}

void TFw2Protocol::RequireFamily(const TMeter &meter) const
{
    if (!IsSecondGenerationType(meter.MeterType))
        throw EQuillonActionException(un_fw2::tr("Command is not supported for this meter type."));
}

// Sleeps in slices of at most 100 ms so that a cancel request is noticed during the wait; 150 ms
// becomes one slice of 100 and one of about 50. The end is fixed beforehand on the steady clock,
// so neither slow slices nor a change of the system time add up.
void TFw2Protocol::Pause(int ms)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(ms);
    for (;;) {
        // Checked before the remaining time, so a cancel during the last slice is seen too.
        m_form.CheckCancel();
        const auto left = duration_cast<milliseconds>(end - steady_clock::now());
        if (left.count() <= 0)
            return;
        std::this_thread::sleep_for(std::min(left, milliseconds(100)));
    }
}

template <typename Step>
auto TFw2Protocol::Run(TMeter &meter, Step step)
{
    return RunOperation(m_form, meter, TRetries::On, step);
}

// ---------------------------------------------------------------------------
// Telegrams

QByteArray TFw2Protocol::ReadImage(uint8_t a, const QByteArray &request, int replyLength, int expectedBytes,
                                   bool retries, const TSecretSpan &replySecret)
{
    // ReplyTime depends on the lengths of request and reply, so the timeout is set anew for each
    // exchange. The acknowledgement counts as one byte.
    TCommunicator &com = m_form.Communicator();
    m_protocol.Request = BuildSndUD(a, mbus::CI_DATA_SEND, request);
    com.TotalTimeout = com.ReplyTime(int(m_protocol.Request.size()), 1);
    if (retries) {
        m_protocol.ExecuteWithRetries(un_fw2::tr("Select memory"), &TMbusProtocol::AckExchange);
        // Gives the meter time to prepare the selected block before it is asked for it.
        Pause(kPauseMs);
    } else {
        // Without retries both exchanges run once, with no pause between them.
        m_protocol.SendUserDataAck(a, mbus::CI_DATA_SEND, request);
    }
    m_form.CheckCancel();

    m_protocol.Request = BuildReqUD2(a, false);
    com.TotalTimeout = com.ReplyTime(int(m_protocol.Request.size()), expectedBytes);
    // The mask belongs to the shared protocol object; the guard puts the former one back on every
    // way out, exceptions included. Otherwise later frames would be masked at the wrong place.
    TRestore<TLogMask> restore(m_protocol.ExchangeMask, m_protocol.ExchangeMask);
    m_protocol.ExchangeMask = TLogMask{{}, replySecret};
    if (retries) {
        m_protocol.ExecuteWithRetries(QStringLiteral("REQ_UD2"), &TMbusProtocol::ReqUD2OrAckExchange);
    } else {
        m_protocol.ReqUD2OrAckExchange();
    }
    const QByteArray reply = m_protocol.Response;
    // The length must match exactly and the request must be repeated, so that a late answer to an
    // earlier request is not taken for this memory image.
    if (reply.size() != replyLength || !RepeatsRequest(reply, request))
        InvalidImage();
    CheckLongFrame(reply);
    Log(un_fw2::tr("Memory image received."));
    return reply;
}

QByteArray TFw2Protocol::ReadMemory(uint8_t a, uint8_t mt, uint16_t address, int n, TFw2Secret secret)
{
    // The texts differ by memory type only for the log; the EEPROM line also names the last
    // address, so 16 bytes at 0100 show as 0100..010F.
    if (mt == kFw2Ram)
        Log(un_fw2::tr("Reading RAM (%1 bytes at address %2)...").arg(n).arg(Hex4(address) + QStringLiteral(" hex")));
    else if (mt == kFw2Eeprom)
        Log(un_fw2::tr("Reading EEPROM (%1 bytes at address %2)...")
                .arg(n)
                .arg(Hex4(address) + QStringLiteral("..") + Hex4(uint16_t(address + n - 1)) + QStringLiteral(" hex")));
    else
        Log(un_fw2::tr("Reading meter's memory..."));
    const QByteArray request = fw2::ReadMemoryData(mt, address, n);
    // The request has seven bytes, so the payload starts at 19 + 7 = 26, and the whole frame is n
    // + 28 bytes with the checksum and stop byte.
    const int header = kReplyHeader + int(request.size());
    // The span is counted from the start of the reply frame, so the same offset that cuts out the
    // payload also hides it in the log.
    const TSecretSpan hidden = secret == TFw2Secret::Yes ? TSecretSpan{header, n} : TSecretSpan{};
    return ReadImage(a, request, n + header + 2, n + 27, true, hidden).mid(header, n);
}

// The request lacks the 01 byte of ReadMemory, so the payload starts one byte earlier, at 25. It
// runs without retries or pause; the fabrication number of first-generation meters is read this
// way.
QByteArray TFw2Protocol::ReadMemoryShort(uint8_t a, uint8_t mt, uint16_t address, int n)
{
    if (mt == kFw2Ram || mt == kFw2Eeprom)
        Log((mt == kFw2Ram ? un_fw2::tr("Reading RAM (%1 bytes at address %2)...") : un_fw2::tr("Reading EEPROM (%1 bytes at address %2)..."))
                .arg(n)
                .arg(Hex4(address) + QStringLiteral(" hex")));
    else
        Log(un_fw2::tr("Reading meter's memory..."));
    const QByteArray request = fw2::ReadMemoryShortData(mt, address, n);
    const int header = kReplyHeader + int(request.size());
    return ReadImage(a, request, n + header + 2, n + 27, false, {}).mid(header, n);
}

QByteArray TFw2Protocol::ReadMemoryLong(uint8_t a, uint32_t address, int n)
{
    Log(un_fw2::tr("Reading EEPROM (%1 bytes at address %2)...").arg(n).arg(QString::asprintf("%.8x hex", address)));
    const QByteArray request = fw2::ReadMemoryLongData(address, n);
    const int header = kReplyHeader + int(request.size());
    // The nine-byte request puts the payload at offset 28, and the exact frame length is n + 30.
    return ReadImage(a, request, n + header + 2, n + 29, true, {}).mid(header, n);
}

// Here n counts words, so 2 * n bytes come back. ReadImage cannot be used because its check
// expects the complete request to be repeated.
QByteArray TFw2Protocol::ReadWords(uint8_t a, uint8_t address, int n)
{
    Log(un_fw2::tr("Reading meter's memory..."));
    TCommunicator &com = m_form.Communicator();
    const QByteArray request = fw2::ReadWordsData(address, n);
    m_protocol.SendUserDataAck(a, mbus::CI_DATA_SEND, request);
    m_form.CheckCancel();
    m_protocol.Request = BuildReqUD2(a, false);
    com.TotalTimeout = com.ReplyTime(int(m_protocol.Request.size()), 2 * n + 24);
    m_protocol.ReqUD2OrAckExchange();
    const QByteArray reply = m_protocol.Response;
    // This meter repeats only part of the request, so the length is the check.
    if (reply.size() != 2 * n + 24)
        InvalidImage();
    CheckLongFrame(reply);
    // The payload starts after the 19 header bytes and three repeated ones; the last two bytes of
    // the frame are the checksum and the stop byte.
    return reply.mid(22, 2 * n);
}

void TFw2Protocol::WriteMemory(uint8_t a, uint8_t mt, uint16_t address, const QByteArray &data)
{
    Log(un_fw2::tr("Writing to meter's memory..."));
    m_protocol.SendUserDataAck(a, mbus::CI_DATA_SEND, fw2::WriteMemoryData(mt, address, data));
}

// secret.Position counts from the start of command, not of the frame. A secret behind a two-byte
// command code has position 2 and is masked from frame offset 7 + 3 + 2 = 12. A length of 0 masks
// nothing.
void TFw2Protocol::SendCommand(uint8_t a, const QByteArray &command, const TSecretSpan &secret)
{
    TLogMask mask;
    if (secret.Length > 0)
        // The frame: start, two lengths, start, C, A, CI, then 0F 01 1F.
        mask.Sent = TSecretSpan{7 + 3 + secret.Position, secret.Length};
    m_protocol.SendUserDataAck(a, mbus::CI_DATA_SEND, fw2::CommandData(command), mask);
}

// Returns 0 when both blocks were read, 1 when the meter refused the selection with a NAK, and 2
// when it gave no usable answer to the first block. A failure in the second block throws instead,
// since the meter has by then shown that it knows the command. meter.Fw2Config changes only on 0.
int TFw2Protocol::ReadConfiguration(uint8_t a, TMeter &meter, bool detailed)
{
    TCommunicator &com = m_form.Communicator();
    if (detailed)
        Log(un_fw2::tr("FW2 - Command Read Configuration"));

    const QByteArray main = fw2::ConfigurationData(TFw2Block::Main);
    m_protocol.Request = BuildSndUD(a, mbus::CI_DATA_SEND, main);
    com.TotalTimeout = com.ReplyTime(int(m_protocol.Request.size()), 1);
    // A NAK is a valid outcome here, as IdentifyFw2 recognises the compatibility mode by it; a
    // plain acknowledgement exchange would not let it through as an answer.
    m_protocol.ExecuteWithRetries(un_fw2::tr("Select memory"), &TMbusProtocol::AckOrNakExchange);
    const QByteArray answer = m_protocol.Response;
    if (!answer.isEmpty() && uint8_t(answer.at(0)) == kNak)
        return 1;
    if (answer.isEmpty() || uint8_t(answer.at(0)) != mbus::kAck)
        return 2;

    // 19 + 4 = 23. Both block requests are four bytes long, so this offset holds for the second
    // block as well.
    const int header = kReplyHeader + int(main.size());
    // Fetches the block selected just before and returns its payload without header, checksum and
    // stop byte. A reply that is too short or repeats another request gives an empty array, and
    // the caller decides whether that is a return code or an exception.
    auto fetch = [&](const QByteArray &request, const TSecretSpan &secret) {
        Pause(kPauseMs);
        m_protocol.Request = BuildReqUD2(a, false);
        com.TotalTimeout = com.ReplyTime(int(m_protocol.Request.size()), kConfigReplyEstimate);
        TRestore<TLogMask> restore(m_protocol.ExchangeMask, m_protocol.ExchangeMask);
        m_protocol.ExchangeMask = TLogMask{{}, secret};
        m_protocol.ExecuteWithRetries(QStringLiteral("REQ_UD2"), &TMbusProtocol::ReqUD2OrAckExchange);
        const QByteArray reply = m_protocol.Response;
        if (reply.size() < kConfigMinReply || !RepeatsRequest(reply, request))
            return QByteArray();
        CheckLongFrame(reply);
        Log(un_fw2::tr("Memory image received."));
        return reply.mid(header, reply.size() - header - 2);
    };

    // Parsing goes into a copy, so a failure in the second block does not leave the meter with
    // half a new configuration.
    TFw2Config config = meter.Fw2Config;
    QStringList detail;
    const QByteArray block60 = fetch(main, {});
    if (block60.isEmpty())
        return 2;
    ParseFw2Block(TFw2Block::Main, block60, config, detailed ? &detail : nullptr);
    for (const QString &line : std::as_const(detail))
        Log(line);
    m_form.CheckCancel();

    const QByteArray extra = fw2::ConfigurationData(TFw2Block::Extra);
    m_protocol.Request = BuildSndUD(a, mbus::CI_DATA_SEND, extra);
    com.TotalTimeout = com.ReplyTime(int(m_protocol.Request.size()), 1);
    m_protocol.ExecuteWithRetries(un_fw2::tr("Select memory"), &TMbusProtocol::AckExchange);
    // The four passwords of block 0x61 stay out of the frame log.
    const QByteArray block61 = fetch(extra, TSecretSpan{header + 36, 16});
    if (block61.isEmpty())
        InvalidImage();
    // The lines of the first block are already logged; without this they would appear again.
    detail.clear();
    ParseFw2Block(TFw2Block::Extra, block61, config, detailed ? &detail : nullptr);
    for (const QString &line : std::as_const(detail))
        Log(line);
    meter.Fw2Config = config;
    return 0;
}

// The address depends on the meter, and an entry that has none ends the command before anything is
// sent for it.
uint16_t TFw2Protocol::EntryAddress(const TMeter &meter, int entry) const
{
    const auto address = TFw2MemMap::AddressOf(entry, meter);
    if (!address)
        throw EQuillonActionException(un_fw2::tr("Command is not supported for this firmware version."));
    return *address;
}

QByteArray TFw2Protocol::ReadEntry(uint8_t a, const TMeter &meter, int entry, int length, TFw2Secret secret)
{
    const uint16_t address = EntryAddress(meter, entry);
    // A length of 0 or less stands for the entry's length in the memory map.
    return ReadMemory(a, kFw2Ram, address, length > 0 ? length : TFw2MemMap::LengthOf(entry, meter.MeterType), secret);
}

// ---------------------------------------------------------------------------
// Reads and writes inside a frame

int TFw2Protocol::ReadCurrentSettingsAt(uint8_t a, TMeter &meter)
{
    Log(un_fw2::tr("Reading current settings..."));
    return ReadConfiguration(a, meter, m_form.DebugMode());
}

// For the bytes 0A 02 the logged text is "0522 dec 020a hex".
uint16_t TFw2Protocol::ReadCompilerVersionAt(uint8_t a, const TMeter &meter)
{
    RequireFamily(meter);
    const uint16_t v = uint16_t(LittleEndian(ReadEntry(a, meter, mmCompilerVersion, 2)));
    Log(un_fw2::tr("Reading Compiler Version...") + QStringLiteral(" = ") + VersionText(v));
    return v;
}

// The 64-bit result keeps -1, for a meter of neither generation, apart from every 32-bit number
// the meter can hold.
int64_t TFw2Protocol::ReadFabricationNumberAt(uint8_t a, const TMeter &meter)
{
    if (IsFirstGenerationType(meter.MeterType)) {
        Log(un_fw2::tr("Reading fabrication number..."));
        return LittleEndian(ReadMemoryShort(a, kFw2Ram, 0x0284, 4));
    }
    if (IsSecondGenerationType(meter.MeterType)) {
        Log(un_fw2::tr("Reading fabrication number..."));
        return LittleEndian(ReadEntry(a, meter, mmFabricationNumber, 4));
    }
    return -1;
}

// Whether the stored value is masked depends on Fw2ConfigValid except for types 4 and 5, so a type
// 2 meter must have been identified before; otherwise the result can be the wrong one of the two
// forms.
uint32_t TFw2Protocol::ReadPasswordAt(uint8_t a, const TMeter &meter)
{
    RequireFamily(meter);
    Log(un_fw2::tr("Reading password..."));
    const uint32_t stored = LittleEndian(ReadEntry(a, meter, mmPassword, 4, TFw2Secret::Yes));
    const bool masked = meter.Fw2ConfigValid || meter.MeterType == 4 || meter.MeterType == 5;
    // XOR with the mask undoes itself: a stored 0x12345678 with a mask of 0x000000FF gives
    // 0x12345687, and the same step leads back.
    return masked ? stored ^ PasswordMask() : stored;
}

TFw2Cooling TFw2Protocol::ReadCoolingAt(uint8_t a, const TMeter &meter)
{
    RequireFamily(meter);
    Log(un_fw2::tr("Reading cooling meter settings..."));
    const QByteArray b = ReadEntry(a, meter, mmCooling, 8);
    // Inlet limit first, difference limit second, four bytes each; WriteCoolingAt sends them in
    // the same order. Rounding removes the noise of single precision, so a stored 0.1 does not
    // show as 0.10000000149.
    return TFw2Cooling{RoundTo3Decimals(SingleOf(b, 0)), RoundTo3Decimals(SingleOf(b, 4))};
}

// The values go out as they are, with the difference limit already negative; CoolingRefusal holds
// the range for callers to check beforehand.
void TFw2Protocol::WriteCoolingAt(uint8_t a, const TMeter &meter, const TFw2Cooling &cooling)
{
    RequireFamily(meter);
    Log(un_fw2::tr("Writing cooling meter settings..."));
    SendCommand(a, QByteArray("\x20\x3A", 2) + fw2::SingleBytes(cooling.InletLimit) +
                       fw2::SingleBytes(cooling.DifferenceLimit));
}

double TFw2Protocol::ReadCorrectionFactorAt(uint8_t a, const TMeter &meter)
{
    RequireFamily(meter);
    Log(un_fw2::tr("Reading correction factor..."));
    return RoundTo3Decimals(SingleOf(ReadEntry(a, meter, mmCorrectionFactor, 4), 0));
}

// Writes only when the seal is open, and takes one of two ways. With a valid configuration the
// seal state comes from the configuration read last and one command does the write. Without it the
// seal byte is read from the meter's RAM, the factor is written to its address, and a finishing
// command follows.
void TFw2Protocol::WriteCorrectionFactorAt(uint8_t a, const TMeter &meter, double factor)
{
    RequireFamily(meter);
    Log(un_fw2::tr("Writing correction factor..."));
    const QString sealClosed = un_fw2::tr("Meter is not opened for programming (seal closed).");
    if (meter.Fw2ConfigValid) {
        // This is the state at the last ReadConfiguration; a seal opened since then counts only
        // after the configuration is read again.
        if (meter.Fw2Config.u8_seal != kSealOpen)
            throw EQuillonProtocolException(sealClosed);
        SendCommand(a, QByteArray("\x20\xED", 2) + fw2::SingleBytes(factor));
    } else {
        const QByteArray seal = ReadMemory(a, kFw2Ram, kSealAddress, 1);
        if (uint8_t(seal.at(0)) != kSealOpen)
            throw EQuillonProtocolException(sealClosed);
        m_form.CheckCancel();
        // The command bytes are 00, the address as 24 10, the count 04 and the four bytes of the
        // factor.
        SendCommand(a, QByteArray(1, '\0') + char(kCorrectionAddress & 0xFF) + char(kCorrectionAddress >> 8) +
                           char(4) + fw2::SingleBytes(factor));
        // The meter takes the written value over with the finishing command;
        // a meter that does not know it has taken it already.
        try {
            SendCommand(a, QByteArray("\x20\xE8\x5A", 3));
        } catch (const EComException &) {
            // A cancelled transfer can surface as the same exception, and must not pass for a
            // meter that lacks the finishing command.
            if (m_form.IsCancelRequested())
                throw;
        }
    }
}

// For type 7 the map's address is not enough, because newer firmware keeps the parameters
// elsewhere; the compiler version is read first to choose between the two. Other types cost no
// extra read.
uint16_t TFw2Protocol::CounterParamsAddressAt(uint8_t a, const TMeter &meter)
{
    const uint16_t address = EntryAddress(meter, mmCounterParams);
    if (meter.MeterType != 7)
        return address;
    const uint16_t v = uint16_t(
        LittleEndian(ReadMemory(a, kFw2Ram, TFw2MemMap::kType7CompilerVersionAddress, 2)));
    Log(un_fw2::tr("Finished reading CompilerVersion = ") + VersionText(v));
    return TFw2MemMap::Type7CounterParamsMoved(v) ? TFw2MemMap::kType7CounterParamsMoved : address;
}

// ---------------------------------------------------------------------------
// Complete operations

int TFw2Protocol::ReadCurrentSettings(TMeter &meter)
{
    return Run(meter, [&](uint8_t a) { return ReadCurrentSettingsAt(a, meter); });
}

uint16_t TFw2Protocol::ReadCompilerVersion(TMeter &meter)
{
    // Checked before Run as well, so an unsupported type is refused without opening an operation
    // on the line.
    RequireFamily(meter);
    return Run(meter, [&](uint8_t a) { return ReadCompilerVersionAt(a, meter); });
}

int64_t TFw2Protocol::ReadFabricationNumber(TMeter &meter)
{
    if (!IsFirstGenerationType(meter.MeterType) && !IsSecondGenerationType(meter.MeterType))
        return -1;
    return Run(meter, [&](uint8_t a) { return ReadFabricationNumberAt(a, meter); });
}

uint32_t TFw2Protocol::ReadPassword(TMeter &meter)
{
    RequireFamily(meter);
    return Run(meter, [&](uint8_t a) { return ReadPasswordAt(a, meter); });
}

// Reads the password in an operation of its own and compares it after unmasking, so entered is the
// plain value.
void TFw2Protocol::VerifyPassword(TMeter &meter, uint32_t entered)
{
    if (ReadPassword(meter) != entered)
        throw EQuillonActionException(un_fw2::tr("Password is not correct."));
}

TFw2Cooling TFw2Protocol::ReadCooling(TMeter &meter)
{
    RequireFamily(meter);
    return Run(meter, [&](uint8_t a) { return ReadCoolingAt(a, meter); });
}

void TFw2Protocol::WriteCooling(TMeter &meter, const TFw2Cooling &cooling, TSuccessLine success)
{
    RequireFamily(meter);
    Run(meter, [&](uint8_t a) { WriteCoolingAt(a, meter, cooling); });
    if (success == TSuccessLine::Logged)
        Log(un_fw2::tr("Command executed successfully."), TLogColour::Success);
}

double TFw2Protocol::ReadCorrectionFactor(TMeter &meter)
{
    RequireFamily(meter);
    return Run(meter, [&](uint8_t a) { return ReadCorrectionFactorAt(a, meter); });
}

void TFw2Protocol::WriteCorrectionFactor(TMeter &meter, double factor, TSuccessLine success)
{
    RequireFamily(meter);
    Run(meter, [&](uint8_t a) { WriteCorrectionFactorAt(a, meter, factor); });
    if (success == TSuccessLine::Logged)
        Log(un_fw2::tr("Command executed successfully."), TLogColour::Success);
}

TFw2MemorySettings TFw2Protocol::ReadMemorySettings(TMeter &meter)
{
    RequireFamily(meter);
    // All values are read in one operation, with a cancel check between the reads. The energy unit
    // comes last because it is computed from the flags, version and scaling read before it; a
    // failing read leaves no partial result.
    return Run(meter, [&](uint8_t a) {
        TFw2MemorySettings s;
        s.SystemFlags = uint8_t(ReadEntry(a, meter, mmSystemFlags).at(0));
        m_form.CheckCancel();
        s.CompilerVersion = ReadCompilerVersionAt(a, meter);
        m_form.CheckCancel();
        s.Scaling = uint8_t(ReadEntry(a, meter, mmScaling).at(0));
        m_form.CheckCancel();
        s.FabricationNumber = ReadFabricationNumberAt(a, meter);
        m_form.CheckCancel();
        s.Cooling = ReadCoolingAt(a, meter);
        m_form.CheckCancel();
        s.CorrectionFactor = ReadCorrectionFactorAt(a, meter);
        s.Energy = EnergyUnitFromMemory(s.SystemFlags, s.CompilerVersion, s.Scaling);
        return s;
    });
}

// Reads the meter out, makes sure it is the chosen one, then sets variant, configuration validity,
// index and unit by type. Types 2, 4 and 5 are identified; for others the values already stored in
// the meter come back without any traffic.
TFw2Identification TFw2Protocol::IdentifyFw2(TMeter &meter, TSndNke sendReset)
{
    const uint8_t type = meter.MeterType;
    // Reads the meter at the moment of the call, so the final return delivers the updated values.
    auto result = [&meter] {
        return TFw2Identification{meter.Fw2Variant, meter.Fw2ConfigValid, meter.IndexValue, meter.IndexUnit,
                                  meter.ScaleFactor};
    };
    if (type != 2 && type != 4 && type != 5)
        return result();

    // The readout runs on a copy, so the meter's own records stay.
    TMeter probe = LineCopy(meter);
    m_form.ReadoutMeter(probe, sendReset, TReadLog::Logged, -1, TClearFirst::Clear);
    m_form.CheckCancel();
    // Nothing is read from a memory with this type's layout unless the meter
    // that answered is the one chosen.
    CheckAndBindIdentity(meter, probe);

    // Cleared first, so that a readout without a suitable first record leaves 0 and no unit
    // instead of values from an earlier meter reading.
    meter.IndexValue = 0;
    meter.IndexUnit.clear();
    if (!probe.Readout.isEmpty() && probe.Readout.first().Quantity == 1) {
        const TRecordValue shown = RecordValueText(probe.Readout.first());
        double value = 0;
        if (TextToFloat(shown.Value, value))
            meter.IndexValue = value;
        meter.IndexUnit = shown.Unit;
    }
    // The unit of the meter's configuration replaces the readout's; the
    // index is converted into it, so that value and unit agree. A unit that
    // does not convert leaves no value rather than a wrong one.
    auto takeUnit = [&meter](const TEnergyScale &s) {
        // The conversion needs the old unit and so has to run before IndexUnit is overwritten. An
        // index of 1500 in kWh, for example, becomes 1.5 when the new unit is MWh.
        if (s.Unit != meter.IndexUnit)
            meter.IndexValue = ConvertEnergy(meter.IndexValue, meter.IndexUnit, s.Unit).value_or(0);
        meter.IndexUnit = s.Unit;
        meter.ScaleFactor = s.Factor;
    };
    auto fromConfig = [&] {
        takeUnit(EnergyUnitFromConfig(meter.Fw2Config.u8_system_flags, meter.Fw2Config.u8_scaling));
    };
    // A meter whose configuration did not come: the unit follows the flags,
    // compiler version and scaling in its memory.
    auto fromMemory = [&](std::optional<uint16_t> compilerVersion) {
        // Opens an operation of its own, so it must be called after the earlier ones have ended,
        // not from inside a Run step.
        Run(meter, [&](uint8_t a) {
            const uint8_t flags = uint8_t(ReadEntry(a, meter, mmSystemFlags).at(0));
            m_form.CheckCancel();
            // Type 4 has its version already and passes it in, which saves a read; type 2 passes
            // nothing.
            if (!compilerVersion)
                compilerVersion = ReadCompilerVersionAt(a, meter);
            m_form.CheckCancel();
            const uint8_t scaling = uint8_t(ReadEntry(a, meter, mmScaling).at(0));
            takeUnit(EnergyUnitFromMemory(flags, *compilerVersion, scaling));
        });
    };

    if (type == 2) {
        // 0 means configuration read, 1 refused, 2 no usable answer; the branches below combine
        // this with the version from the readout.
        const int r = ReadCurrentSettings(meter);
        const uint8_t version = probe.SecondaryAddress.Version;
        if (r == 1) {
            // Compatibility mode: no configuration came, and nothing may
            // proceed until it is switched off.
            meter.Fw2Variant = 3;
            meter.Fw2ConfigValid = true;
        } else if (version == 13 || version == 17) {
            // These versions must deliver a configuration, so a missing one is an error and not a
            // sign of older firmware.
            if (r != 0)
                InvalidImage();
            meter.Fw2Variant = 2;
            meter.Fw2ConfigValid = true;
        } else {
            // Fw2ConfigValid stays false even when the configuration was read. ReadPasswordAt then
            // takes the stored value unmasked and WriteCorrectionFactorAt goes through memory,
            // although the unit below may still come from the configuration.
            meter.Fw2Variant = 1;
            meter.Fw2ConfigValid = false;
        }
        if (r == 2)
            fromMemory(std::nullopt);
        else
            fromConfig();
    } else if (type == 4) {
        const uint16_t v = ReadCompilerVersion(meter);
        // Newer versions are refused before anything is stored, as their memory layout is not
        // known here.
        if (v > 523)
            throw EQuillonActionException(un_fw2::tr("Firmware version is not supported.") + QStringLiteral("(%1)").arg(v));
        if (v >= 522) {
            // 522 gives variant 6 and 523 gives variant 7; both must deliver a configuration.
            meter.Fw2Variant = v == 522 ? 6 : 7;
            if (ReadCurrentSettings(meter) != 0)
                InvalidImage();
            meter.Fw2ConfigValid = true;
            fromConfig();
        } else {
            // 521 gives variant 5 and anything lower variant 4. These are not asked for a
            // configuration, so the unit comes from memory.
            meter.Fw2Variant = v == 521 ? 5 : 4;
            meter.Fw2ConfigValid = false;
            fromMemory(v);
        }
    } else {
        // Type 5 always needs its configuration; Fw2Variant keeps the value it had.
        if (ReadCurrentSettings(meter) != 0)
            InvalidImage();
        meter.Fw2ConfigValid = true;
        fromConfig();
    }
    if (m_form.DebugMode())
        Log(QStringLiteral("Index=") + FloatToText(meter.IndexValue) + QStringLiteral(" Unit=") + meter.IndexUnit +
            QStringLiteral(" , Scaling (10 exp 3-u8_scaling)=") + FloatToText(meter.ScaleFactor));
    return result();
}

// Repeats identification until the meter is no longer variant 3, asking before each attempt to
// switch the mode off. Declining throws, so a normal return means the meter was identified outside
// the compatibility mode.
void TFw2Protocol::IdentifyOutOfCompatibility(TMeter &meter, const std::function<void()> &switchedOff)
{
    // The compatibility mode is left with the selection's first item, "All telegrams".
    const TSndNke reset = SndNkeOf(meter);
    IdentifyFw2(meter, reset);
    while (meter.Fw2Variant == 3) {
        const QString question = un_fw2::tr("Ardentia meter is in compatability mode.") + QStringLiteral("\r\n")
                                 + un_fw2::tr("To continue the compatability must be switched OFF.") + QStringLiteral("\r\n")
                                 + un_fw2::tr("Please do not forget to switch the compatability mode ON when programming is "
                                              "finished.")
                                 + QStringLiteral("\r\n") + un_fw2::tr("Do you want to continue?");
        if (m_form.Interaction().Ask(TAskKind::Warning, QString(), question, TAskButtons::YesNo) != TAskAnswer::Yes)
            throw EQuillonActionException(un_fw2::tr("Communication canceled"));
        Run(meter, [&](uint8_t a) {
            Log(un_fw2::tr("Selecting readout telegrams..."));
            SendCommand(a, QByteArray("\x20\x5A", 2) + char(kAllTelegrams));
        });
        // Called only after the meter acknowledged the command, and before identifying again, so
        // the caller learns of the change even if that identification fails.
        if (switchedOff)
            switchedOff();
        // The variant stored in the meter is out of date after the switch; without this the loop
        // would never end.
        IdentifyFw2(meter, reset);
    }
}

// Returns an empty text when the factor may be written. The margin of 1e-9 lets a limit through
// that decimal conversion has moved slightly, and the finite check comes first because NaN
// compares false with both limits.
QString CorrectionFactorRefusal(double factor)
{
    if (!std::isfinite(factor) || factor < fw2::kCorrectionFactorMin - 1e-9 || factor > fw2::kCorrectionFactorMax + 1e-9)
        return un_fw2::tr("The correction factor must range from %1 to %2: %3 cannot be written.")
            .arg(fw2::kCorrectionFactorMin)
            .arg(fw2::kCorrectionFactorMax)
            .arg(factor);
    return {};
}

QString CoolingRefusal(const TFw2Cooling &cooling)
{
    // The meter keeps single floats; the difference limit is always negative.
    constexpr double kLargest = 1e6;
    if (!std::isfinite(cooling.InletLimit) || std::abs(cooling.InletLimit) > kLargest)
        return un_fw2::tr("The inlet temperature %1 cannot be written.").arg(cooling.InletLimit);
    // The message speaks of the positive number a user enters, while the structure holds its
    // negative: an entry of 3 is -3 here and passes, whereas an entry of -3 arrives as 3, is
    // refused and is shown as -3 again. Zero is allowed.
    if (!std::isfinite(cooling.DifferenceLimit) || cooling.DifferenceLimit > 0 || cooling.DifferenceLimit < -kLargest)
        return un_fw2::tr("The temperature difference must be a number of 0 or more: %1 cannot be written.")
            .arg(-cooling.DifferenceLimit);
    return {};
}
