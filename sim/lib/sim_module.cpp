/*
 * Plays the radio-less module of a simulated meter: it checks the scenario's settings, answers the
 * module's own data sends and builds its telegrams. Types 13 and 14 are served from a RAM image
 * that is read and written by address, and the state is decoded again after a write. Types 15, 16,
 * 18 and 19 keep plain settings that command codes read and change, and their setting writes take
 * effect only after a password write has set m_open. Where a read is merely acknowledged, its
 * bytes wait in m_pending, and the next ReqUd2 sends them once in place of the normal telegram.
 * Telegrams are built from the current state on each call, so an accepted write shows in the next
 * readout.
 */
#include "sim_module.h"

#include "sim_log.h"
#include "sim_telegram.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace {

// The single-character acknowledge of M-Bus. The handlers below tell three results apart: this
// byte, an empty array for silence, and std::nullopt for a request they do not take.
const QByteArray kE5(1, char(0xE5));

QString tr(const char *text) { return QCoreApplication::translate("sim_module", text); }

// Shifts the bytes in from the highest down, so 10 27 gives 27h and then 2710h = 10000. The result
// holds at most four bytes, and QByteArray::at needs a valid index, so callers check the length
// first.
uint32_t LeValue(const QByteArray &b, int at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(at + i));
    return v;
}

// The reverse of LeValue, lowest byte first: 10000 in two bytes is 10 27. Bits above n bytes are
// dropped, so the value must fit; n may be 4 at most, as a wider shift of a 32-bit value is
// undefined.
QByteArray Le(uint32_t v, int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char((v >> (8 * i)) & 0xFF);
    return b;
}

// Integer arithmetic keeps the register limits exact, which a floating-point power need not do.
// 10^19 is the largest power that fits 64 bits.
uint64_t Pow10(int n)
{
    uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// The rotations a register of `digits` wheels counts up to (exclusive): a
// register shows its digits of rotations, whatever the litres per rotation.
uint64_t RegisterSpan(int digits) { return Pow10(digits); }

// Digits and litres per rotation (as the exponent of 10) a module knows.
bool DigitsKnown(int digits) { return digits >= 5 && digits <= 9; }
bool ExpKnown(int exp) { return exp >= 0 && exp <= 3; }
// A day and month as a key date or fixed date holds them (29 February too).
bool DayMonthKnown(int day, int month) { return QDate::isValid(2024, month, day); }

// The register as a volume record (DIF 04h, a 32-bit signed integer):
// litres (VIF 13h) while the count fits, else the smallest unit of 10^n
// litres (VIF 13h + n) it fits in. The register of fewer than 10^9
// rotations of 10^exp litres always fits exactly in units of 10^exp litres,
// so the tool reads every rotation back; the older modules' register
// (tenths of a litre, twelve digits) is cut to the unit, as a display with
// fewer places shows it.
TSimRecord VolumeRecord(uint64_t litres)
{
    // n counts the divisions by ten and is added to the VIF. 99999999 rotations of 1000 l are
    // 99999999000 l; two divisions give 999999990, which fits, so the record carries VIF 15h. The
    // bound of 4 keeps the VIF within 13h to 17h.
    int n = 0;
    while (litres > 2147483647u && n < 4) {
        litres /= 10;
        ++n;
    }
    TSimRecord r;
    r.DIB = QByteArray(1, char(0x04));
    r.VIB = QByteArray(1, char(0x13 + n));
    r.Value = QJsonValue(double(litres));
    return r;
}

// "DD.MM" -> day, month.
void DayMonth(const QJsonObject &o, const char *key, uint8_t &day, uint8_t &month)
{
    // An absent key leaves day and month as the setup already holds them. A value that is no
    // string reads as empty text and fails the pattern below.
    const QString k = QLatin1String(key);
    if (!o.contains(k))
        return;
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.?$"));
    const auto m = re.match(o.value(k).toString());
    if (!m.hasMatch() || !QDate::isValid(2024, m.captured(2).toInt(), m.captured(1).toInt()))
        throw ESimFieldError(k, tr("must be a day and month \"DD.MM\""));
    day = uint8_t(m.captured(1).toInt());
    month = uint8_t(m.captured(2).toInt());
}

// These types take the RAM image path; the command codes, the parameter package and the passwords
// concern the other types.
bool IsV1(int type) { return type == 13 || type == 14; }
// Types 15 and 18 are then the first generation. The generation decides the package layout,
// whether B5h means the key date or the fixed date, and whether a read is answered at once or with
// the next REQ_UD2.
bool IsGen2(int type) { return type == 16 || type == 19; }
// The command byte does not follow the generation: 15 and 16 share 02h, 18 and 19 share 03h,
// although each pair has one type of either generation.
uint8_t CommandByteOf(int type) { return type == 15 || type == 16 ? 0x02 : 0x03; }

// The parameter package at C0h as the module firmware lays it out.
int PackageSize(int type) { return type == 15 ? 15 : type == 18 ? 12 : 17; }

}  // namespace

// Throws ESimFieldError with the key of the first bad field, so a device is built only from a
// setup that passed every check. Order matters where one setting bounds or defaults another:
// password comes before service_password, and digits before rotations.
TSimModuleSetup ParseSimModule(const TSimMeterConfig &config, const QJsonObject &o)
{
    static const QStringList known = {
        "password", "service_password", "rotations", "litres_per_rotation", "digits", "billing_day", "key_date",
        "fixed_date", "telegram", "leak_param", "leak_period", "break_flow_rot", "break_time", "index_format",
        "error_mask", "pulse_mode", "pulse_duration", "pulse_value", "consumption", "backward_buffer", "mode",
        "d_value", "status", "fault", "comment"};
    // A misspelt key would otherwise leave its setting at the default without a word. The key
    // "comment" is accepted but not read into the setup.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw ESimFieldError(it.key(), tr("unknown field"));
    const int type = config.Type;
    if (type != 13 && type != 14 && type != 15 && type != 16 && type != 18 && type != 19)
        throw ESimFieldError(QString(), tr("needs a meter of type 13, 14, 15, 16, 18 or 19"));
    TSimModuleSetup s;
    s.Type = type;
    // The text is read as one hexadecimal number, while the line carries it lowest byte first:
    // "0A0B0C0D" is matched by a password write with the bytes 0D 0C 0B 0A.
    auto password = [&o](const char *key, uint32_t fallback) {
        const QString k = QLatin1String(key);
        if (!o.contains(k))
            return fallback;
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{8}$"));
        const QString t = o.value(k).toString();
        if (!hex.match(t).hasMatch())
            throw ESimFieldError(k, tr("must be 8 hexadecimal digits"));
        // As the technician types it: the most significant pair first.
        return t.toUInt(nullptr, 16);
    };
    s.Password = password("password", 0);
    // Without a service password of its own the module opens with the same value in both modes,
    // and the command code (20h or 90h) decides which mode it enters.
    s.ServicePassword = password("service_password", s.Password);
    const double lpr = SimDeviceNumber(o, "litres_per_rotation", 1, 1000, 10);
    if (lpr != 1 && lpr != 10 && lpr != 100 && lpr != 1000)
        throw ESimFieldError(QStringLiteral("litres_per_rotation"), tr("must be 1, 10, 100 or 1000"));
    // The check above leaves only powers of ten, so the logarithm is whole: 100 l gives 2.
    // Rounding, not cutting, keeps a result just below the whole number from losing one.
    s.Exp = uint8_t(std::lround(std::log10(lpr)));
    s.Digits = uint8_t(SimDeviceWhole(o, "digits", 5, 9, 8));
    const double rotations = SimDeviceWhole(o, "rotations", 0, 4294967295.0, 0);
    // Eight digits span 100000000, so 99999999 is the highest count accepted. Even nine digits
    // stay below 2^32, which is why the count fits the 32-bit field.
    if (rotations >= double(RegisterSpan(s.Digits)))
        throw ESimFieldError(QStringLiteral("rotations"),
                             tr("%1 rotations need more than the register's %2 digits (at most %3)")
                                 .arg(rotations, 0, 'f', 0)
                                 .arg(s.Digits)
                                 .arg(RegisterSpan(s.Digits) - 1));
    s.Rotations = uint32_t(rotations);
    s.BillingDay = uint8_t(SimDeviceWhole(o, "billing_day", 1, 31, 1));
    DayMonth(o, "key_date", s.KeyDay, s.KeyMonth);
    DayMonth(o, "fixed_date", s.FixedDay, s.FixedMonth);
    // Either default selects the ordinary telegram of its generation in Telegram(): the second
    // sends the key date with it, while the first leaves out the fixed date at 10h.
    s.TelegramCode = uint8_t(SimDeviceWhole(o, "telegram", 0, 255, IsGen2(type) ? 0x00 : 0x10));
    s.LeakParam = uint8_t(SimDeviceWhole(o, "leak_param", 0, 255, 5));
    s.LeakPeriod = uint8_t(SimDeviceWhole(o, "leak_period", 0, 255, 24));
    s.BreakFlowRot = uint16_t(SimDeviceWhole(o, "break_flow_rot", 0, 65535, 6500));
    s.BreakTime = uint8_t(SimDeviceWhole(o, "break_time", 0, 255, 5));
    s.IndexFormat = uint8_t(SimDeviceWhole(o, "index_format", 0, 2, 0));
    s.ErrorMask = uint16_t(SimDeviceWhole(o, "error_mask", 0, 65535, 0));
    s.PulseMode = uint8_t(SimDeviceWhole(o, "pulse_mode", 0, 255, 0));
    s.PulseDuration = uint8_t(SimDeviceWhole(o, "pulse_duration", 0, 2, 0));
    s.PulseValue = uint8_t(SimDeviceWhole(o, "pulse_value", 0, 9, 0));
    s.Consumption = SimDeviceNumber(o, "consumption", 0, 99999999.9999, 0);
    s.BackwardBuffer = int(SimDeviceWhole(o, "backward_buffer", 0, 999999, 0));
    if (o.contains(QStringLiteral("mode"))) {
        s.Mode = o.value(QStringLiteral("mode")).toString();
        if (s.Mode != QLatin1String("B1") && s.Mode != QLatin1String("B2") && s.Mode != QLatin1String("B3") &&
            s.Mode != QLatin1String("B4"))
            throw ESimFieldError(QStringLiteral("mode"), tr("must be \"B1\", \"B2\", \"B3\" or \"B4\""));
    }
    // The range alone does not bound the divisor: 0.02 gives 50000 and passes, 0.01 gives 100000
    // and is refused below. At the upper end 1000 gives 1, so the divisor cannot become 0.
    s.DValue = SimDeviceNumber(o, "d_value", 0.001, 1000, 1);
    // The image keeps the pulse value as a 16-bit divisor of 1000 l.
    if (std::lround(1000.0 / s.DValue) > 65535)
        throw ESimFieldError(QStringLiteral("d_value"),
                             tr("%1 l per pulse needs a divisor of 1000 l above 65535").arg(s.DValue));
    s.Status = uint8_t(SimDeviceWhole(o, "status", 0, 255, 0x10));
    // Tested before the text is read, because toString turns a number or an object into an empty
    // string, which would pass as "no fault".
    if (o.contains(QStringLiteral("fault")) && !o.value(QStringLiteral("fault")).isString())
        throw ESimFieldError(QStringLiteral("fault"), tr("must be \"silent_after_open\" or \"ignore_writes\""));
    s.Fault = o.value(QStringLiteral("fault")).toString();
    if (!s.Fault.isEmpty() && s.Fault != QLatin1String("silent_after_open") && s.Fault != QLatin1String("ignore_writes"))
        throw ESimFieldError(QStringLiteral("fault"), tr("must be \"silent_after_open\" or \"ignore_writes\""));
    return s;
}

// Without a "module" key the parser gets an empty object and fills in the defaults. It still
// checks the meter type and may throw.
std::unique_ptr<TSimDevice> MakeSimModule(const TSimMeterConfig &config)
{
    return std::make_unique<TSimModuleDevice>(ParseSimModule(config, config.Device.value(QStringLiteral("module")).toObject()),
                                              config);
}

// Runs the parser only for the errors it throws and drops the setup. A meter without a "module"
// key passes whatever its type.
void CheckSimModule(const TSimMeterConfig &config)
{
    if (!config.Device.contains(QStringLiteral("module")))
        return;
    const QJsonValue v = config.Device.value(QStringLiteral("module"));
    if (!v.isObject())
        throw ESimFieldError(QStringLiteral("module"), tr("must be an object"));
    try {
        ParseSimModule(config, v.toObject());
    } catch (const ESimFieldError &e) {
        // Puts the field into the path of the surrounding object: a bad "digits" is reported as
        // "module.digits". An error without a field, such as an unsuitable meter type, is reported
        // on "module" itself.
        throw ESimFieldError(QStringLiteral("module") + (e.Field().isEmpty() ? QString() : QStringLiteral(".") + e.Field()),
                             QString::fromStdString(e.what()));
    }
}

// ---------------------------------------------------------------------------

TSimModuleDevice::TSimModuleDevice(const TSimModuleSetup &setup, const TSimMeterConfig &config)
    : m_s(setup), m_medium(config.Medium), m_config(config)
{
    // Only these types get an image of 400h bytes. It is filled once from the setup; after that
    // MemoryRequest writes the image first and decodes the state from it.
    if (IsV1(m_s.Type)) {
        m_ram = QByteArray(0x400, '\0');
        SyncImageFromState();
    }
}

// Rounding to tenths first keeps a floating-point value just below the true one from losing a
// tenth: 12.3456 becomes 123456 tenths, shown as 12345 l. For the other types 1234 rotations with
// exponent 1 are 12340 l.
uint64_t TSimModuleDevice::Litres() const
{
    // The older modules count tenths of a litre (as their image keeps
    // them); the whole litres are shown.
    if (IsV1(m_s.Type))
        return uint64_t(std::llround(m_s.Consumption * 10000.0)) / 10;
    return uint64_t(m_s.Rotations) * Pow10(m_s.Exp);
}

// --- Types 13 and 14: the RAM image.

void TSimModuleDevice::SyncImageFromState()
{
    // Register in tenths of a litre, 12 BCD digits.
    const uint64_t tenths = uint64_t(std::llround(m_s.Consumption * 10000.0));
    // The largest consumption the parser accepts, 99999999.9999, is 999999999999 tenths and just
    // fills the twelve digits; the modulo holds any value to that width.
    m_ram.replace(0x200, 6, FloatToBcd(double(tenths % 1000000000000ull), 6));
    // Three binary bytes of two decimal digits each, lowest pair first: 123456 is kept as 56, 34
    // and 12, that is 38h 22h 0Ch. SyncStateFromImage multiplies them back by 1, 100 and 10000.
    m_ram[0x208] = char(m_s.BackwardBuffer % 100);
    m_ram[0x209] = char((m_s.BackwardBuffer / 100) % 100);
    m_ram[0x20A] = char((m_s.BackwardBuffer / 10000) % 100);
    // Litres per pulse become pulses per 1000 l: a d_value of 10 is kept as 100. The parser has
    // made sure that the result fits 16 bits.
    const uint16_t divisor = uint16_t(std::lround(1000.0 / m_s.DValue));
    m_ram.replace(0x214, 2, Le(divisor, 2));
    m_ram.replace(0x218, 3, Le(m_s.Mode == QLatin1String("B3") ? 1 : 1000000, 3));
    // B1 and B3 share code 6 and differ only in the three bytes at 0218h, so both places have to
    // be written together.
    const uint8_t code = m_s.Mode == QLatin1String("B2") ? 4 : m_s.Mode == QLatin1String("B4") ? 7 : 6;
    m_ram[0x21C] = char(0x10 | code);
    m_ram[0x21B] = char(m_s.Status);
    m_ram[0x22A] = char(m_medium);
}

// Decodes the register before it assigns anything. On false the state is therefore untouched, and
// the caller has only the image to put back.
bool TSimModuleDevice::SyncStateFromImage()
{
    double tenths = 0;
    if (!TryBcdToFloat(m_ram.constData() + 0x200, 6, tenths))
        return false;
    m_s.Consumption = tenths / 10000.0;
    m_s.BackwardBuffer = uint8_t(m_ram.at(0x208)) + 100 * uint8_t(m_ram.at(0x209)) + 10000 * uint8_t(m_ram.at(0x20A));
    m_medium = uint8_t(m_ram.at(0x22A));
    m_s.Status = uint8_t(m_ram.at(0x21B));
    return true;
}

// Takes a read or a write by address, low byte first. The length is tested before the bytes are,
// as d.at needs a valid index; a request of neither form gives std::nullopt.
std::optional<QByteArray> TSimModuleDevice::MemoryRequest(const QByteArray &d)
{
    auto at = [&d](int i) { return uint8_t(d.at(i)); };
    const int n = int(d.size());
    // 0F 2F mt lo hi n: the bytes go out with the next REQ_UD2.
    if (n == 6 && at(1) == 0x2F && at(2) == 0x00) {
        // For 0F 2F 00 00 02 06 the address is 0200h and the answer is the request followed by the
        // six register bytes. A read past the end of the image is filled up with 00, while a write
        // there is refused.
        const int address = at(3) | (at(4) << 8);
        m_pending = d + m_ram.mid(address, at(5)).leftJustified(at(5), '\0');
        return kE5;
    }
    // 0F 1F mt lo hi len data (acknowledged and dropped under the fault
    // "ignore_writes", as a write-protected module does).
    if (n >= 6 && at(1) == 0x1F && at(2) == 0x00 && n == 6 + at(5)) {
        const int address = at(3) | (at(4) << 8);
        // QByteArray::replace would lengthen the array for a run past its end, and the image has
        // to keep its size.
        if (address + at(5) > m_ram.size())
            return Refuse(QStringLiteral("memory write refused: %1 bytes at %2h run past the end of the RAM (%3h)")
                              .arg(at(5))
                              .arg(address, 4, 16, QLatin1Char('0'))
                              .arg(m_ram.size(), 4, 16, QLatin1Char('0')));
        if (m_s.Fault != QLatin1String("ignore_writes")) {
            // The new bytes are judged only once they are in the image, so the old image is kept
            // for the way back.
            const QByteArray before = m_ram;
            m_ram.replace(address, at(5), d.mid(6));
            // A parameter block (at 027Ch, its copy at 020Ch) with a good
            // checksum sets the pulse divisor and mode.
            if ((address == 0x27C || address == 0x20C) && at(5) == 18) {
                const QByteArray b = d.mid(6);
                // The sum of the first 17 bytes, modulo 256, must equal the last one: a total of
                // 1A4h needs A4h. A block at 027Ch with another sum stays stored but is not
                // carried over to the values below.
                uint8_t sum = 0;
                for (int i = 0; i < 17; ++i)
                    sum = uint8_t(sum + uint8_t(b.at(i)));
                if (sum == uint8_t(b.at(17))) {
                    // The targets are the block's own offsets counted from 020Ch: 020Ch + 8 is
                    // 0214h, + 12 is 0218h, + 15 is 021Bh and + 16 is 021Ch. A block written at
                    // 020Ch already lies there, so these lines matter for one written at 027Ch.
                    m_ram.replace(0x214, 2, b.mid(8, 2));
                    m_ram.replace(0x218, 3, b.mid(12, 3));
                    m_ram[0x21C] = b.at(16);
                    m_ram[0x21B] = b.at(15);
                }
            }
            // The register is twelve BCD digits: bytes that are no BCD
            // number are refused and the image stays as it was.
            if (!SyncStateFromImage()) {
                m_ram = before;
                return Refuse(QStringLiteral("memory write refused: the register at 0200h would be no BCD number (%1)")
                                  .arg(SimHex(d.mid(6))));
            }
        }
        return kE5;
    }
    return std::nullopt;
}

// --- Types 15, 16, 18, 19.

QByteArray TSimModuleDevice::Parameters(uint8_t address) const
{
    // An address other than B0h, B5h and C0h reads as a single 00 byte; it is not refused.
    if (address == 0xB0)
        return QByteArray(1, char(m_s.TelegramCode));
    // These are the fields that write code B5h sets, so a read gives back the last accepted write.
    if (address == 0xB5)
        return QByteArray(1, char(IsGen2(m_s.Type) ? m_s.KeyDay : m_s.FixedDay)) +
               char(IsGen2(m_s.Type) ? m_s.KeyMonth : m_s.FixedMonth);
    if (address != 0xC0)
        return QByteArray(1, '\0');
    // Starts as zeros, so positions a type does not fill read as 00; type 19, for one, leaves the
    // three pulse bytes at the end empty. Offsets must stay inside the package size, since replace
    // would lengthen it.
    QByteArray p(PackageSize(m_s.Type), '\0');
    auto put = [&p](int at, const QByteArray &b) { p.replace(at, b.size(), b); };
    // The generations order the same settings differently. The default break flow of 6500 (1964h)
    // goes out as 64 19, at offset 6 in the first generation and at offset 4 in the second.
    if (!IsGen2(m_s.Type)) {
        p[1] = char(m_s.BillingDay);
        put(4, Le(m_s.ErrorMask, 2));
        put(6, Le(m_s.BreakFlowRot, 2));
        p[8] = char(m_s.BreakTime);
        p[9] = char(m_s.LeakParam);
        p[10] = char(m_s.Exp);
        p[11] = char(m_s.Digits);
        if (m_s.Type == 15) {
            p[12] = char(m_s.PulseMode);
            p[13] = char(m_s.PulseDuration);
            p[14] = char(m_s.PulseValue);
        }
    } else {
        p[0] = char(m_s.TelegramCode);
        p[1] = char(m_s.BillingDay);
        p[2] = char(m_s.KeyDay);
        p[3] = char(m_s.KeyMonth);
        put(4, Le(m_s.BreakFlowRot, 2));
        p[6] = char(m_s.BreakTime);
        p[7] = char(m_s.LeakParam);
        p[8] = char(m_s.Exp);
        p[9] = char(m_s.Digits);
        p[10] = char(m_s.LeakPeriod);
        p[11] = char(m_s.IndexFormat);
        put(12, Le(m_s.ErrorMask, 2));
        if (m_s.Type == 16) {
            p[14] = char(m_s.PulseMode);
            p[15] = char(m_s.PulseDuration);
            p[16] = char(m_s.PulseValue);
        }
    }
    return p;
}

std::optional<QByteArray> TSimModuleDevice::ModuleRequest(const QByteArray &d)
{
    auto at = [&d](int i) { return uint8_t(d.at(i)); };
    const int n = int(d.size());
    // The layout is 0F, the command byte, 2F to read or 1F to write, 20, then an address or code
    // and its arguments. A type 16 module takes command byte 02 and leaves 03 alone. The length
    // test comes first because it guards the indexed reads.
    if (n < 5 || at(1) != CommandByteOf(m_s.Type) || at(3) != 0x20)
        return std::nullopt;
    if (at(2) == 0x2F) {
        const QByteArray data = Parameters(at(4));
        if (IsGen2(m_s.Type)) {
            // The request is put before the data, so the reader can tell which read the telegram
            // answers. A further read before the next REQ_UD2 replaces the held one.
            m_pending = d + data;
            return kE5;
        }
        // The first generation answers at once with the bytes.
        TSimTelegram t;
        t.C = 0x08;
        t.CI = 0x72;
        // The twelve zero bytes keep the place of the fixed header that follows CI 72h; the
        // identity goes to BuildAnswerFrame separately.
        t.UserData = QByteArray(12, '\0') + d + data;
        // A copy, because the medium may have been changed by a write since m_config was set.
        TSimMeterConfig id = m_config;
        id.Medium = m_medium;
        return BuildAnswerFrame(t, id, uint8_t(m_config.Address), 0);
    }
    if (at(2) != 0x1F)
        return std::nullopt;
    const uint8_t code = at(4);
    const QByteArray arg = d.mid(5);
    // Either code replaces the former state, whatever it was: a wrong service password also ends
    // an operator session that was open.
    if ((code == 0x20 || code == 0x90) && arg.size() == 4) {
        const uint32_t pw = LeValue(arg, 0, 4);
        // A wrong password is acknowledged like any request; the module
        // simply stays closed and ignores the writes that follow.
        if (code == 0x20)
            m_open = pw == m_s.Password ? TOpen::Operator : TOpen::Closed;
        else
            m_open = pw == m_s.ServicePassword ? TOpen::Service : TOpen::Closed;
        // This request still gets its acknowledge, whether or not the password matched; from then
        // on SndUd and ReqUd2 return empty answers.
        if (m_s.Fault == QLatin1String("silent_after_open"))
            m_silent = true;
        return kE5;
    }
    if ((code == 0xA5 || code == 0x98) && arg.isEmpty()) {
        m_open = TOpen::Closed;
        return kE5;
    }
    // Password and close requests are dealt with above, so everything from here on changes a
    // setting and needs operator or service mode.
    if (m_open == TOpen::Closed)
        return kE5;
    const bool gen2 = IsGen2(m_s.Type);
    const bool pulse = m_s.Type == 15 || m_s.Type == 16;
    // A value the module cannot hold is refused as its firmware does: no
    // acknowledge, the setting as it was. A write of another length than
    // the setting's is ignored (and acknowledged) as before.
    const int byte = arg.size() == 1 ? uint8_t(arg.at(0)) : -1;
    // byte is -1 when the argument is not one byte long, which keeps upper-limit tests such as
    // byte > 2 false. word has no such mark, since 0 is a real value too, so each use tests the
    // length again.
    const uint32_t word = arg.size() == 4 ? LeValue(arg, 0, 4) : 0;
    auto refuse = [&](const char *setting, const QString &why) {
        return Refuse(QStringLiteral("module at %1: %2 write refused (%3): %4")
                          .arg(m_config.Address)
                          .arg(QLatin1String(setting), SimHex(arg), why));
    };
    auto byteArg = [byte](uint8_t &field) {
        if (byte >= 0)
            field = uint8_t(byte);
    };
    // Each case checks the value before it touches the field, so a refusal leaves the setting
    // alone. Codes that are unknown, or that the type has no setting for, fall through to the
    // acknowledge.
    switch (code) {
    case 0x7D:
        if (byte >= 0 && !ExpKnown(byte))
            return refuse("litres per rotation", QStringLiteral("the exponent is none of 0 (1 l) to 3 (1000 l)"));
        byteArg(m_s.Exp);
        break;
    case 0x85: byteArg(m_s.LeakParam); break;
    case 0x87: if (gen2) byteArg(m_s.LeakPeriod); break;
    case 0x8D:
        // The limit comes as four bytes but is kept in two: 64 19 00 00 sets 6500, while 00 00 01
        // 00 (65536) would be cut to 0 and is refused.
        if (arg.size() == 4 && word > 0xFFFF)
            return refuse("break flow", QStringLiteral("the limit is kept in 16 bits"));
        if (arg.size() == 4)
            m_s.BreakFlowRot = uint16_t(word);
        break;
    case 0x8A: byteArg(m_s.BreakTime); break;
    case 0xB5:
        if (arg.size() == 2) {
            if (!DayMonthKnown(uint8_t(arg.at(0)), uint8_t(arg.at(1))))
                return refuse(gen2 ? "key date" : "fixed date", QStringLiteral("no day of a year"));
            (gen2 ? m_s.KeyDay : m_s.FixedDay) = uint8_t(arg.at(0));
            (gen2 ? m_s.KeyMonth : m_s.FixedMonth) = uint8_t(arg.at(1));
        }
        break;
    case 0xBA:
        if (byte >= 0 && (byte < 1 || byte > 31))
            return refuse("billing day", QStringLiteral("no day of a month"));
        byteArg(m_s.BillingDay);
        break;
    case 0x75:
        if (byte >= 0) {
            if (!DigitsKnown(byte))
                return refuse("digits", QStringLiteral("a register has 5 to 9 digits"));
            // Set first, because the span below has to come from the new number of digits:
            // 123456789 cut to six digits becomes 456789.
            m_s.Digits = uint8_t(byte);
            // Fewer digits: like a wheel register that loses its leading
            // wheels, the register keeps the low digits it still shows.
            m_s.Rotations = uint32_t(m_s.Rotations % RegisterSpan(m_s.Digits));
        }
        break;
    case 0x6D:
        if (gen2 && byte > 2)
            return refuse("index format", QStringLiteral("the formats are 0 to 2"));
        if (gen2)
            byteArg(m_s.IndexFormat);
        break;
    case 0x6A: if (pulse) byteArg(m_s.PulseMode); break;
    case 0x60:
        if (pulse && byte > 2)
            return refuse("pulse duration", QStringLiteral("the durations are 0 to 2"));
        if (pulse)
            byteArg(m_s.PulseDuration);
        break;
    case 0x65:
        if (pulse && byte > 9)
            return refuse("pulse value", QStringLiteral("the pulse values are 0 to 9"));
        if (pulse)
            byteArg(m_s.PulseValue);
        break;
    case 0x8E:
        // Type 18 takes no error mask by this code: the write is acknowledged and the mask stays.
        if (m_s.Type != 18 && arg.size() == 4 && word > 0xFFFF)
            return refuse("error mask", QStringLiteral("the mask is kept in 16 bits"));
        if (m_s.Type != 18 && arg.size() == 4)
            m_s.ErrorMask = uint16_t(word);
        break;
    // A reset carries no argument; with one it is acknowledged and the count stays.
    case 0x7A: if (arg.isEmpty()) m_s.Rotations = 0; break;
    case 0x70:
        if (arg.size() == 4 && word >= RegisterSpan(m_s.Digits))
            return refuse("register", QStringLiteral("%1 rotations need more than the register's %2 digits (at most %3)")
                                          .arg(word)
                                          .arg(m_s.Digits)
                                          .arg(RegisterSpan(m_s.Digits) - 1));
        if (arg.size() == 4)
            m_s.Rotations = word;
        break;
    default: break;
    }
    return kE5;
}

// Sorts by type before anything else, since types 13 and 14 take only 0F requests. For the others
// the 0F commands come first, then the plain records, each told by its length and leading bytes.
std::optional<QByteArray> TSimModuleDevice::SndUd(uint8_t ci, const QByteArray &d)
{
    if (m_silent)
        return QByteArray();
    if (IsV1(m_s.Type)) {
        if (ci == mbus::CI_DATA_SEND && d.size() >= 2 && uint8_t(d.at(0)) == 0x0F)
            return MemoryRequest(d);
        return std::nullopt;
    }
    // The code decides which records Telegram() builds next and is what a read of B0h returns.
    if (ci == mbus::CI_APP_RESET && d.size() == 1) {
        // The telegram selection, taken without a password.
        m_s.TelegramCode = uint8_t(d.at(0));
        return kE5;
    }
    if (ci != mbus::CI_DATA_SEND || d.isEmpty())
        return std::nullopt;
    if (uint8_t(d.at(0)) == 0x0F)
        return ModuleRequest(d);
    // The medium: 01 FD 09 mm (second generation, while open), or the whole
    // secondary address 07 79 id man ver mm (first generation, service mode).
    if (d.size() == 4 && d.startsWith(QByteArray("\x01\xFD\x09", 3)) && IsGen2(m_s.Type)) {
        if (m_open != TOpen::Closed)
            m_medium = uint8_t(d.at(3));
        return kE5;
    }
    // A new operator password: 04 FD 16 and four bytes, taken only while
    // the module is open; a closed module acknowledges and keeps its own.
    if (d.size() == 7 && d.startsWith(QByteArray("\x04\xFD\x16", 3))) {
        // The open session goes on; the new value counts from the next password write with code
        // 20h. The service password stays as it is, even where it was taken from this one.
        if (m_open != TOpen::Closed)
            m_s.Password = LeValue(d, 3, 4);
        return kE5;
    }
    // The date and time (04 6D and type F), taken only while open; a closed
    // module acknowledges and keeps its clock.
    if (d.size() == 6 && d.startsWith(QByteArray("\x04\x6D", 2))) {
        TDateTime written = 0;
        if (m_open != TOpen::Closed && TryDateTimeFToDateTime(d.mid(2), written)) {
            // The clock is kept as a distance from the host's clock, so it runs on by itself: a
            // time one hour ahead stores 3600. Bytes that are no valid date and time are
            // acknowledged without effect.
            const QDateTime now = QDateTime::currentDateTime();
            m_clockOffsetSecs = now.secsTo(SerialToDateTime(written));
        }
        return kE5;
    }
    if (d.size() == 10 && d.startsWith(QByteArray("\x07\x79", 2)) && !IsGen2(m_s.Type)) {
        // Needs service mode and the module's own identification number in bytes 2 to 5. Of the
        // address only the medium in the last byte is taken over.
        if (m_open == TOpen::Service && LeValue(d, 2, 4) == m_config.Id)
            m_medium = uint8_t(d.at(9));
        return kE5;
    }
    return std::nullopt;
}

QByteArray TSimModuleDevice::Telegram() const
{
    QVector<TSimRecord> records;
    const TSimRecord volume = VolumeRecord(Litres());
    auto record = [](const char *dib, const char *vib, const QJsonValue &v) {
        TSimRecord r;
        r.DIB = QByteArray::fromHex(dib);
        r.VIB = QByteArray::fromHex(vib);
        r.Value = v;
        return r;
    };
    // Sets the day and month into the current year. 29 February does not exist in most years, and
    // 31 December of that year stands in for it then.
    auto dateOf = [](int day, int month) {
        const int year = QDate::currentDate().year();
        const QDate d(year, month, day);
        return d.isValid() ? d.toString(Qt::ISODate) : QDate(year, 12, 31).toString(Qt::ISODate);
    };
    // Cut to minutes, as the type F date and time of a 04 6D record has no seconds.
    const QJsonValue clock(Clock().toString(QStringLiteral("yyyy-MM-ddTHH:mm")));
    if (IsV1(m_s.Type)) {
        records << volume << record("02", "FD17", QJsonValue(0));
    } else if (IsGen2(m_s.Type)) {
        // The identification number holds its decimal digits as hexadecimal ones, so printing it
        // in base 16 gives the number to send: 12345678h becomes 12345678.
        if (m_s.TelegramCode == 0x11) {
            // The encoder telegram: fabrication number and register.
            records << record("0C", "78", QJsonValue(QString::number(m_config.Id, 16).toDouble()))
                    << volume;
        } else {
            records << volume << record("04", "6D", clock)
                    << record("42", "6C", QJsonValue(dateOf(m_s.KeyDay, m_s.KeyMonth)))
                    << record("02", "FD17", QJsonValue(double(m_s.ErrorMask)));
        }
    } else {
        records << volume << record("04", "6D", clock);
        if (m_s.TelegramCode != 0x10)
            records << record("42", "6C", QJsonValue(dateOf(m_s.FixedDay, m_s.FixedMonth)));
        records << record("02", "FD17", QJsonValue(double(m_s.ErrorMask)));
    }
    return BuildVariableUserData(records, 0, TSimByteOrder::LsbFirst, TSimMore::LastTelegram, QByteArray());
}

QDateTime TSimModuleDevice::Clock() const { return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs); }

// Leaves m_pending alone, so looking at the telegram does not use up a read answer that waits for
// ReqUd2.
TSimTelegram TSimModuleDevice::CurrentTelegram() const
{
    TSimTelegram t;
    t.C = 0x08;
    t.CI = 0x72;
    t.CountAccess = true;
    t.UserData = Telegram();
    return t;
}

// Builds a module just for this call, so the result shows the settings as configured, not the
// writes a running module has taken.
TSimTelegram SimModuleTelegram(const TSimMeterConfig &config)
{
    return TSimModuleDevice(ParseSimModule(config, config.Device.value(QStringLiteral("module")).toObject()), config)
        .CurrentTelegram();
}

std::optional<QByteArray> TSimModuleDevice::ReqUd2(const TSimMeterConfig &identity, uint8_t address, uint8_t access)
{
    if (m_silent)
        return QByteArray();
    // Kept up to date because ModuleRequest uses it in the answers it sends at once and in its
    // refusal notes.
    m_config.Address = address;
    TSimMeterConfig id = identity;
    id.Medium = m_medium;
    TSimTelegram t;
    t.C = 0x08;
    t.CI = 0x72;
    t.CountAccess = true;
    // A held read answer goes out once; after the reset the next request gets the normal telegram
    // again.
    if (m_pending) {
        t.UserData = QByteArray(12, '\0') + *m_pending;
        m_pending.reset();
    } else {
        t.UserData = Telegram();
    }
    return BuildAnswerFrame(t, id, address, access);
}
