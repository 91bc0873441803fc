/*
 * Reads and changes the settings of module types 15, 16, 18 and 19 over M-Bus. The free functions
 * build the application data, and TModuleProtocol sends it from operations that Run supplies with
 * the bus address. Steps that need the password go through WithModuleOpen, which sends the closing
 * telegram whether the step finishes or throws. Data comes back either as a direct answer to the
 * read command or, after an acknowledged selection, through REQ_UD2. The exchanges share the
 * communicator's TotalTimeout and the protocol's Request and Response, so the low-level reads set
 * the budget anew before they transmit.
 */
#include "devices/modules/Unit_Tavik_Lume.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_display_utils.h"
#include "meters/Unit_BrennUtils.h"
#include "transport/un_restore.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct Unit_Tavik_Lume {
    Q_DECLARE_TR_FUNCTIONS(Unit_Tavik_Lume)
};

constexpr int kPauseMs = 150;          // between the memory selection and its REQ_UD2
constexpr int kDirectOverhead = 6;     // a direct answer holds at least the data and six frame bytes
constexpr int kImageHead = 24;         // frame start, fixed header and the repeated request
// The head plus the checksum and stop byte that end a long frame.
constexpr int kImageOverhead = 26;
// Seven bytes up to and including the CI field, then the eight identity bytes.
constexpr int kIdentityMin = 15;
constexpr int kPasswordAt = 7 + 5;     // in the open telegram: frame head, then 0F cb 1F 20 20|90

[[noreturn]] void InvalidImage() { throw EQuillonProtocolException(Unit_Tavik_Lume::tr("Invalid memory image.")); }

QByteArray Le32(uint32_t v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b += char((v >> (8 * i)) & 0xFF);
    return b;
}

}  // namespace

namespace modules {

// Doubles as the check of the module type: the operations call it before they send, so another
// type is refused with nothing on the bus.
uint8_t CommandByte(int type)
{
    if (type == 15 || type == 16)
        return 0x02;
    if (type == 18 || type == 19)
        return 0x03;
    throw EQuillonActionException(Unit_Tavik_Lume::tr("Invalid Tavik-Lume / Quenby-M type for command byte"));
}

// The password starts at index 5, lowest byte first, so 0x01020304 goes out as 04 03 02 01.
// kPasswordAt counts on this position to mask it in the log; a byte added before it must move that
// constant too.
QByteArray OpenData(uint8_t cb, TModuleMode mode, uint32_t password)
{
    return QByteArray(1, '\x0F') + char(cb) + '\x1F' + '\x20' + char(mode == TModuleMode::Service ? 0x90 : 0x20) +
           Le32(password);
}

// The last byte depends on the mode, so a module has to be closed with the mode it was opened
// with.
QByteArray CloseData(uint8_t cb, TModuleMode mode)
{
    return QByteArray(1, '\x0F') + char(cb) + '\x1F' + '\x20' + char(mode == TModuleMode::Service ? 0x98 : 0xA5);
}

// The request names an address but no length; how many bytes to expect is known to the caller
// alone, who checks the answer's size against it.
QByteArray ReadData(uint8_t cb, uint8_t address) { return QByteArray(1, '\x0F') + char(cb) + '\x2F' + '\x20' + char(address); }

QByteArray WriteData(uint8_t cb, uint8_t code, const QByteArray &data)
{
    return QByteArray(1, '\x0F') + char(cb) + '\x1F' + '\x20' + char(code) + data;
}

// Both forms are M-Bus data records. For the first generation the other identity fields are
// written along with the medium, so config must carry the identity read from this very module.
QByteArray MediumData(int type, const TTavikLumeConfig &config)
{
    if (IsSecondGeneration(type))
        return QByteArray("\x01\xFD\x09", 3) + char(config.Medium);
    // The first generation takes its whole secondary address, the new medium last.
    return QByteArray("\x07\x79", 2) + IdentityBytes(config);
}

namespace {
// The position is the index used by the dialog, so this table and TelegramSelectionItems must keep
// the same order. Index 4, for example, is code 0x41 and the last month telegram.
constexpr uint8_t kTelegramCodes[8] = {0x00, 0x10, 0x21, 0x31, 0x41, 0x50, 0x51, 0x90};
}

// An index outside 1 to 7 falls back to code 0x00, the same as index 0.
uint8_t TelegramCodeOfIndex(int index) { return index >= 1 && index <= 7 ? kTelegramCodes[index] : 0x00; }

// A code that is not in the table also yields 0, so the result 0 does not prove that the module
// holds 0x00.
int TelegramIndexOfCode(uint8_t code)
{
    for (int i = 1; i < 8; ++i)
        if (kTelegramCodes[i] == code)
            return i;
    return 0;
}

// The macro merely marks the texts, which are returned untranslated. They serve as lookup keys, so
// even the trailing and double spaces must match the translation files.
QStringList TelegramSelectionItems()
{
    return {QT_TRANSLATE_NOOP("Dialog_Telegram_TavikLume", "All (Standard, Statistic, Fixed Data, All Historical Data)"),
            QT_TRANSLATE_NOOP("Dialog_Telegram_TavikLume", "Standard Telegram"),
            QT_TRANSLATE_NOOP("Dialog_Telegram_TavikLume", "Standard Telegram + Fixed Data"),
            QT_TRANSLATE_NOOP("Dialog_Telegram_TavikLume", "Standard Telegram + All historical data "),
            QT_TRANSLATE_NOOP("Dialog_Telegram_TavikLume", "Standard Telegram + Last Month Telegram"),
            QT_TRANSLATE_NOOP("Dialog_Telegram_TavikLume", "Statistic Telegram"),
            QT_TRANSLATE_NOOP("Dialog_Telegram_TavikLume", "Standard Telegram + Statistic telegram"),
            QT_TRANSLATE_NOOP("Dialog_Telegram_TavikLume", "Test  telegram")};
}

// Returns nothing for unusable text, which keeps it apart from a password of 0. Eight hex digits
// are the most that fit 32 bits; "1F" gives 31, and a "0x" prefix is refused because of the x.
std::optional<uint32_t> PasswordFromHex(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 8)
        return std::nullopt;
    for (QChar ch : t)
        if (!ch.isDigit() && !(ch.toUpper() >= QLatin1Char('A') && ch.toUpper() <= QLatin1Char('F')))
            return std::nullopt;
    return t.toUInt(nullptr, 16);
}

}  // namespace modules

// ---------------------------------------------------------------------------

TModuleProtocol::TModuleProtocol(TFormCommunication &form) : m_form(form), m_protocol(form.Protocol()) {}

void TModuleProtocol::Log(const QString &text) { m_form.Communicator().Log(text, TLogColour::WindowText); }

void TModuleProtocol::LogSuccess() { m_form.Communicator().Log(Unit_Tavik_Lume::tr("Command executed successfully."), TLogColour::Success); }

// Cancel is checked at least once, even for 0 ms, and again after the last sleep before returning.
void modules::Pause(TFormCommunication &form, int ms)
{
    using namespace std::chrono;
    // A steady clock, so that setting the system time cannot stretch or cut the pause.
    const auto end = steady_clock::now() + milliseconds(ms);
    for (;;) {
        form.CheckCancel();
        const auto left = duration_cast<milliseconds>(end - steady_clock::now());
        if (left.count() <= 0)
            return;
        // Sleeps in slices of at most 100 ms to notice a cancel soon: 150 ms becomes about 100 and
        // then 50.
        std::this_thread::sleep_for(std::min(left, milliseconds(100)));
    }
}

// Runs step with the meter's bus address and hands its result back, so that a lambda may return a
// value or nothing. The return type is deduced, which is why the definition stands before the
// operations that use it.
template <typename Step>
auto TModuleProtocol::Run(TMeter &meter, Step step)
{
    return RunOperation(m_form, meter, TRetries::Off, step);
}

// ---------------------------------------------------------------------------
// Telegrams

void TModuleProtocol::OpenModule(uint8_t a, uint8_t cb, TModuleMode mode, uint32_t password)
{
    Log(Unit_Tavik_Lume::tr("Opening the device...") + (mode == TModuleMode::Service ? Unit_Tavik_Lume::tr(" SERVICE MODE ! ") : QString()));
    // The four password bytes never reach the frame log.
    m_protocol.SendUserDataAck(a, mbus::CI_DATA_SEND, modules::OpenData(cb, mode, password),
                               TLogMask{TSecretSpan{kPasswordAt, 4}, {}});
}

void TModuleProtocol::CloseModule(uint8_t a, uint8_t cb, TModuleMode mode)
{
    Log(Unit_Tavik_Lume::tr("Closing the device...") + (mode == TModuleMode::Service ? Unit_Tavik_Lume::tr(" SERVICE MODE ! ") : QString()));
    m_protocol.SendUserDataAck(a, mbus::CI_DATA_SEND, modules::CloseData(cb, mode));
}

// Opening stays outside the try block: if it fails, no close is sent. The normal close stays
// outside as well, otherwise a close that throws would be caught and sent a second time.
void TModuleProtocol::WithModuleOpen(uint8_t a, uint8_t cb, TModuleMode mode, uint32_t password,
                                     const std::function<void()> &step)
{
    OpenModule(a, cb, mode, password);
    try {
        step();
    } catch (...) {
        // The module must not stay open; a failing close reports its own error.
        CloseModule(a, cb, mode);
        throw;
    }
    CloseModule(a, cb, mode);
}

// Sends the read command and takes the frame that follows as the answer, without the separate
// REQ_UD2 that ModuleReadByRequest needs. Returns exactly n bytes.
QByteArray TModuleProtocol::ModuleReadDirect(uint8_t a, uint8_t cb, int n, uint8_t address)
{
    TCommunicator &com = m_form.Communicator();
    QByteArray bytes = BuildSndUD(a, mbus::CI_DATA_SEND, modules::ReadData(cb, address));
    // The answer is a whole frame with the n bytes, not an acknowledge: the
    // budget is that frame's.
    com.TotalTimeout = com.ReplyTime(int(bytes.size()), n + kImageOverhead);
    // The array goes in as the request and holds the answer afterwards, so the size checked next
    // is that of the reply.
    com.Transmit(bytes, IsLongFrameComplete);
    if (bytes.size() < n + kDirectOverhead)
        InvalidImage();
    CheckLongFrame(bytes);
    // Counted from the end, in front of the checksum and stop byte, so the length of the head does
    // not matter: with n = 1 and a frame of 12 bytes it is byte 9.
    return bytes.mid(bytes.size() - 2 - n, n);
}

// Two exchanges that belong together: the first selects the memory and is answered by an
// acknowledge, the second fetches the contents. Both go through ExecuteWithRetries, which works on
// m_protocol.Request, so that field is replaced between them.
QByteArray TModuleProtocol::ModuleReadByRequest(uint8_t a, uint8_t cb, int n, uint8_t address)
{
    TCommunicator &com = m_form.Communicator();
    m_protocol.Request = BuildSndUD(a, mbus::CI_DATA_SEND, modules::ReadData(cb, address));
    // The budget covers one byte of reply, the acknowledge.
    com.TotalTimeout = com.ReplyTime(int(m_protocol.Request.size()), 1);
    m_protocol.ExecuteWithRetries(Unit_Tavik_Lume::tr("Select memory"), &TMbusProtocol::AckExchange);
    modules::Pause(m_form, kPauseMs);
    m_protocol.Request = BuildReqUD2(a, false);
    com.TotalTimeout = com.ReplyTime(int(m_protocol.Request.size()), n + 500);
    m_protocol.ExecuteWithRetries(QStringLiteral("REQ_UD2"), &TMbusProtocol::ReqUD2Exchange);
    const QByteArray reply = m_protocol.Response;
    if (reply.size() < n + kImageOverhead)
        InvalidImage();
    Log(Unit_Tavik_Lume::tr("Memory image received."));
    // Drops the 24 bytes of head and the last two. The result can be longer than n, since the
    // check above sets a lower limit only: a reply of 60 bytes gives 34.
    return reply.mid(kImageHead, reply.size() - kImageOverhead);
}

void TModuleProtocol::ModuleWrite(uint8_t a, uint8_t cb, uint8_t code, const QByteArray &data)
{
    m_protocol.SendUserDataAck(a, mbus::CI_DATA_SEND, modules::WriteData(cb, code, data));
}

// Sends the code as the data of an application reset, without the module's command byte. It is
// used inside an open session by WriteModuleConfig and outside one by the other callers.
void TModuleProtocol::SelectTelegram(uint8_t a, uint8_t code)
{
    m_protocol.SendUserDataAck(a, mbus::CI_APP_RESET, QByteArray(1, char(code)));
}

QByteArray TModuleProtocol::ReadModuleIdentity(uint8_t a)
{
    Log(Unit_Tavik_Lume::tr("Reading"));
    TCommunicator &com = m_form.Communicator();
    QByteArray bytes = BuildReqUD2(a, false);
    // 261 is the longest long frame: 255 counted bytes, four start bytes and two at the end.
    com.TotalTimeout = com.ReplyTime(int(bytes.size()), 261);
    com.Transmit(bytes, IsLongFrameComplete);
    if (bytes.size() < kIdentityMin)
        InvalidImage();
    CheckLongFrame(bytes);
    // The identification number, manufacturer, version and medium from the telegram's fixed
    // header, in the byte order that ReadModuleConfigB rebuilds for SetIdentity.
    return bytes.mid(7, 8);
}

void TModuleProtocol::WriteModuleMedium(uint8_t a, int type, const TTavikLumeConfig &config)
{
    m_protocol.SendUserDataAck(a, mbus::CI_DATA_SEND, modules::MediumData(type, config));
}

// The register is taken from a telegram, not from memory, so the module is switched to code 0x10
// for one readout and then back. Both ways out after the switch restore the earlier code.
double TModuleProtocol::ReadRegisterByTelegram(uint8_t a, uint8_t cb)
{
    // The raw code is kept, not its index: TelegramIndexOfCode turns an unknown code into 0, and
    // the restore would then change the module's setting.
    const uint8_t saved = uint8_t(ModuleReadDirect(a, cb, 1, modules::kTelegramCodeAddress).at(0));
    // The last point to cancel before the selection is changed, while there is nothing to restore
    // yet.
    m_form.CheckCancel();
    SelectTelegram(a, 0x10);
    TReadState state;
    state.Address = a;
    TCounterList records;
    try {
        m_protocol.ReadMeter(state, records, 1, TReadLog::Silent, TFcb::Set);
    } catch (...) {
        // The module goes back to the telegram it was set to.
        SelectTelegram(a, saved);
        throw;
    }
    SelectTelegram(a, saved);
    double value = 0;
    // Without a record, or with a first record that is not a number, the result is 0, which the
    // caller cannot tell from a register that stands at 0.
    if (records.isEmpty() || !TextToFloat(RecordValueText(records.first()).Value, value))
        return 0;
    return value;
}

// ---------------------------------------------------------------------------
// Operations

void TModuleProtocol::ReadModuleConfigA(TMeter &meter, uint32_t password, TTavikLumeConfig &config)
{
    const int type = meter.MeterType;
    const uint8_t cb = modules::CommandByte(type);
    Run(meter, [&](uint8_t a) {
        Log(Unit_Tavik_Lume::tr("Reading meter configuration..."));
        // Read before the module is opened. Since config is filled step by step in place, it may
        // be partly updated when a later step throws.
        modules::SetIdentity(config, ReadModuleIdentity(a));
        m_form.CheckCancel();
        WithModuleOpen(a, cb, TModuleMode::Normal, password, [&] {
            config.Rotations = 0;
            Log(Unit_Tavik_Lume::tr("Reading") + QStringLiteral(" ") + Unit_Tavik_Lume::tr("package of the parameters") + QStringLiteral("..."));
            modules::ParsePackage(type, ModuleReadDirect(a, cb, modules::PackageLength(type), modules::kPackageAddress),
                                  config);
        });
        m_form.CheckCancel();
        Log(Unit_Tavik_Lume::tr("Reading") + QStringLiteral(" ") + Unit_Tavik_Lume::tr("register value") + QStringLiteral("..."));
        // Runs after WithModuleOpen has closed the module. It also has to follow ParsePackage,
        // because the rotations computed next depend on the litres per rotation in config.
        config.RegisterValue = ReadRegisterByTelegram(a, cb);
        config.Rotations = modules::RotationsFromValue(config.RegisterValue, config.LitresPerRotationExp);
    });
}

// Reads without a password: the package comes through select and REQ_UD2, with no open or close
// around it. The register is then taken from an ordinary readout of the meter, which starts after
// Run has returned.
void TModuleProtocol::ReadModuleConfigB(TMeter &meter, TTavikLumeConfig &config)
{
    const int type = meter.MeterType;
    const uint8_t cb = modules::CommandByte(type);
    Run(meter, [&](uint8_t a) {
        Log(Unit_Tavik_Lume::tr("Reading meter configuration..."));
        Log(Unit_Tavik_Lume::tr("Reading") + QStringLiteral(" ") + Unit_Tavik_Lume::tr("package of the parameters") + QStringLiteral("..."));
        modules::ParsePackage(type, ModuleReadByRequest(a, cb, modules::PackageLength(type), modules::kPackageAddress),
                              config);
    });
    m_form.CheckCancel();
    Log(Unit_Tavik_Lume::tr("Reading") + QStringLiteral(" ") + Unit_Tavik_Lume::tr("register value") + QStringLiteral("..."));
    m_form.ReadoutMeter(meter, TSndNke::Skip, TReadLog::Silent, 1, TClearFirst::Clear);
    // The identity as the module reports it now (after a medium change the
    // meter record's own one is out of date).
    if (meter.SecondaryAddress.Id != 0xFFFFFFFFu) {
        // Reached when the readout left a real number in the address; with FFFFFFFF the identity
        // already in config stays. The eight bytes are laid out as in the telegram, low bytes
        // first, because SetIdentity takes them in that form.
        const TTelegramHeader &h = meter.SecondaryAddress;
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b += char((h.Id >> (8 * i)) & 0xFF);
        b += char(h.Manufacturer & 0xFF);
        b += char(h.Manufacturer >> 8);
        b += char(h.Version);
        b += char(h.Medium);
        modules::SetIdentity(config, b);
    }
    const TCounterList &r = meter.Readout;
    const TCounterResult *pick = nullptr;
    // With exactly two records the second is taken whatever its quantity. Otherwise the first two
    // are searched in order for quantity 2, so a single record of another quantity picks nothing
    // and the register becomes 0.
    if (r.size() == 2)
        pick = &r[1];
    else if (!r.isEmpty() && r[0].Quantity == 2)
        pick = &r[0];
    else if (r.size() >= 2 && r[1].Quantity == 2)
        pick = &r[1];
    double value = 0;
    if (!pick || !TextToFloat(RecordValueText(*pick).Value, value))
        value = 0;
    config.RegisterValue = value;
    config.Rotations = modules::RotationsFromValue(value, config.LitresPerRotationExp);
}

// Sends the fields of n that differ from o, so o must describe what the module holds now: a field
// equal in both is skipped, even if the module has another value.
void TModuleProtocol::WriteModuleConfig(TMeter &meter, uint32_t password, const TTavikLumeConfig &n,
                                        const TTavikLumeConfig &o)
{
    const int type = meter.MeterType;
    const uint8_t cb = modules::CommandByte(type);
    const bool gen2 = modules::IsSecondGeneration(type);
    const bool pulse = modules::HasPulseOutput(type);
    // The register goes out when it changed, after a digits change and
    // after the rotations were cleared. One the module cannot hold (more
    // digits than it has) is refused before anything is sent: the module
    // would overwrite its register with what it can keep of it.
    const bool writeRegister = n.Rotations != o.Rotations || n.Digits != o.Digits || n.ClearRotations;
    if (writeRegister) {
        if (const auto tooLarge = modules::RegisterError(n))
            throw EQuillonActionException(*tooLarge);
    }
    Run(meter, [&](uint8_t a) {
        Log(QString());
        Log(Unit_Tavik_Lume::tr("Writing meter configuration..."));
        // Service mode is needed in one case, a new medium on the first generation, where the
        // whole identity is rewritten. The mode is fixed here for the entire session.
        const TModuleMode mode = n.Medium != o.Medium && !gen2 ? TModuleMode::Service : TModuleMode::Normal;
        WithModuleOpen(a, cb, mode, password, [&] {
            // Announces a write after checking for cancel, so a cancel takes effect between two
            // writes and not within one. The name is a translation key marked at the call and
            // translated here.
            auto step = [&](const char *name) {
                m_form.CheckCancel();
                Log(Unit_Tavik_Lume::tr("Writing") + QStringLiteral(" ") + Unit_Tavik_Lume::tr(name) + QStringLiteral("..."));
            };
            auto one = [](uint8_t v) { return QByteArray(1, char(v)); };
            if (n.LitresPerRotationExp != o.LitresPerRotationExp) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "liters per rotation"));
                ModuleWrite(a, cb, modules::mcLitresPerRotation, one(n.LitresPerRotationExp));
            }
            if (n.Medium != o.Medium) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "Measured Medium"));
                WriteModuleMedium(a, type, n);
            }
            if (n.LeakParam != o.LeakParam) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "limit time for leakage"));
                ModuleWrite(a, cb, modules::mcLeakParam, one(n.LeakParam));
            }
            // For a first-generation module a difference in this field is passed over without a
            // message; the same holds for the key date, index format and telegram selection below.
            if (gen2 && n.LeakPeriod != o.LeakPeriod) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "leak period"));
                ModuleWrite(a, cb, modules::mcLeakPeriod, one(n.LeakPeriod));
            }
            if (n.BreakFlowRot != o.BreakFlowRot) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "limit flow for break"));
                ModuleWrite(a, cb, modules::mcBreakFlow, Le32(n.BreakFlowRot));
            }
            if (n.BreakTime != o.BreakTime) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "limit time for break"));
                ModuleWrite(a, cb, modules::mcBreakTime, one(n.BreakTime));
            }
            if (gen2 && (n.KeyDay != o.KeyDay || n.KeyMonth != o.KeyMonth)) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "key date"));
                // Day and month travel in one write, day first, so a change of either sends both:
                // 31 December goes out as 1F 0C.
                ModuleWrite(a, cb, modules::mcKeyDate, one(n.KeyDay) + char(n.KeyMonth));
            }
            if (n.BillingDay != o.BillingDay) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "billing day"));
                ModuleWrite(a, cb, modules::mcBillingDay, one(n.BillingDay));
            }
            if (n.Digits != o.Digits) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "number of digits in register"));
                ModuleWrite(a, cb, modules::mcDigits, one(n.Digits));
            }
            if (gen2 && n.IndexFormat != o.IndexFormat) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "index format"));
                ModuleWrite(a, cb, modules::mcIndexFormat, one(n.IndexFormat));
            }
            // The three pulse settings are sent just to types for which HasPulseOutput holds.
            if (pulse && n.PulseMode != o.PulseMode) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "pulse mode"));
                ModuleWrite(a, cb, modules::mcPulseMode, one(n.PulseMode));
            }
            if (pulse && n.PulseDuration != o.PulseDuration) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "pulse duration"));
                ModuleWrite(a, cb, modules::mcPulseDuration, one(n.PulseDuration));
            }
            if (pulse && n.PulseValueIndex != o.PulseValueIndex) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "output pulse value"));
                ModuleWrite(a, cb, modules::mcPulseValue, one(n.PulseValueIndex));
            }
            if (type != 18 && n.ErrorMask != o.ErrorMask) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "Error Mask"));
                ModuleWrite(a, cb, modules::mcErrorMask, Le32(n.ErrorMask));
            }
            if (gen2 && n.TelegramSelection != o.TelegramSelection) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "telegram selection"));
                // TelegramSelection is the raw code here, whereas WriteModuleTelegramSelection
                // takes an index and translates it first.
                SelectTelegram(a, n.TelegramSelection);
            }
            // Must come before the register step, as clearing the counters afterwards would wipe
            // the value just written. ClearRotations also sets writeRegister, so the counters end
            // at n.Rotations and not at zero.
            if (n.ClearRotations) {
                m_form.CheckCancel();
                Log(Unit_Tavik_Lume::tr("Clear rotation counters") + QStringLiteral("..."));
                ModuleWrite(a, cb, modules::mcClearRotations);
            }
            // The last write of the session, so that the new number of digits is already in force
            // when the register arrives.
            if (writeRegister) {
                step(QT_TRANSLATE_NOOP("Unit_Tavik_Lume", "register value"));
                ModuleWrite(a, cb, modules::mcRegister, Le32(n.Rotations));
            }
        });
    });
}

// Needs no password, since the code is read directly without opening the module. A code outside
// the table is returned as index 0.
int TModuleProtocol::ReadModuleTelegramSelection(TMeter &meter)
{
    const uint8_t cb = modules::CommandByte(meter.MeterType);
    return Run(meter, [&](uint8_t a) {
        Log(Unit_Tavik_Lume::tr("Reading") + QStringLiteral(" ") + Unit_Tavik_Lume::tr("telegram selection") + QStringLiteral("..."));
        const int index = modules::TelegramIndexOfCode(uint8_t(ModuleReadDirect(a, cb, 1, modules::kTelegramCodeAddress).at(0)));
        LogSuccess();
        return index;
    });
}

void TModuleProtocol::WriteModuleTelegramSelection(TMeter &meter, int index)
{
    // The result is dropped on purpose: the call is there to throw for an unsupported type before
    // anything is sent.
    modules::CommandByte(meter.MeterType);
    Run(meter, [&](uint8_t a) {
        Log(Unit_Tavik_Lume::tr("Writing") + QStringLiteral(" ") + Unit_Tavik_Lume::tr("telegram selection") + QStringLiteral("..."));
        // The caller reads the selection back before it claims success.
        SelectTelegram(a, modules::TelegramCodeOfIndex(index));
    });
}

// Reads day and month within an open session and adds the year of this computer's clock, since the
// two bytes contain none.
QDate TModuleProtocol::ReadModuleFixedDate(TMeter &meter, uint32_t password)
{
    const uint8_t cb = modules::CommandByte(meter.MeterType);
    return Run(meter, [&](uint8_t a) {
        // Declared outside the lambda because WithModuleOpen takes a step without a result.
        QByteArray b;
        WithModuleOpen(a, cb, TModuleMode::Normal, password, [&] {
            Log(Unit_Tavik_Lume::tr("Reading") + QStringLiteral(" ") + Unit_Tavik_Lume::tr("fixed date") + QStringLiteral("..."));
            b = ModuleReadDirect(a, cb, 2, modules::kFixedDateAddress);
        });
        // The bytes 1F 0C give 31 December of the current year. A pair that is no date, such as 29
        // February outside a leap year, gives an invalid QDate and no exception, so the caller has
        // to test isValid.
        const QDate date(QDate::currentDate().year(), uint8_t(b.at(1)), uint8_t(b.at(0)));
        LogSuccess();
        return date;
    });
}
