/*
 * Simulates the firmware of meters whose settings and history are read as memory: it checks the
 * "fw2" part of a configuration, builds a RAM and an EEPROM image from it and serves the
 * manufacturer-specific requests from these images. ParseSimFw2 turns the JSON into a setup, and
 * the constructor writes that setup to the addresses its type and build use. A read takes two
 * steps: SndUd prepares the data in m_pending and acknowledges, and the next ReqUd2 sends it.
 * Writes and commands change the same images, so later reads and configuration blocks show their
 * effect. The end of the file holds the shared field parsers and the functions that check and
 * create the device of any meter.
 */
#include "sim_service.h"
#include "sim_fw2.h"

#include "sim_module.h"
#include "sim_nimbra.h"
#include "sim_telegram.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QDate>
#include <QTimeZone>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace {

// The one-byte answers: E5h is the M-Bus acknowledge, and A2h is what a meter in compatibility
// mode gives to a request for a configuration block.
const QByteArray kE5(1, char(0xE5));
const QByteArray kA2(1, char(0xA2));

QString tr(const char *text) { return QCoreApplication::translate("sim_fw2", text); }

constexpr uint8_t kCounterScaling = 3;  // the auxiliary logger values count in thousandths
constexpr int kBusCreditAt = 0x0263;    // RAM flags byte whose bit 0 keeps the bus credit on

// The low n bytes of v, least significant first; higher ones are cut off. Le(0x1234, 2) gives 34
// 12. n must not exceed 4, the size of v.
QByteArray Le(uint32_t v, int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char((v >> (8 * i)) & 0xFF);
    return b;
}

// The reverse of Le: it starts at the highest byte and shifts each lower one in behind it, so 34
// 12 gives 1234h. The caller makes sure that at + n lies within b.
uint32_t LeValue(const QByteArray &b, int at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(at + i));
    return v;
}

// Four BCD bytes hold eight digits, which matches the limit of 99999999 the parser sets for the
// fabrication number and the customer location.
QByteArray Bcd(uint32_t v) { return FloatToBcd(double(v), 4); }

// An absent key means false, but a key that is there must hold a real JSON boolean; 1 or "true" is
// an error.
bool Flag(const QJsonObject &o, const char *key)
{
    const QString k = QLatin1String(key);
    if (!o.contains(k))
        return false;
    if (!o.value(k).isBool())
        throw ESimFieldError(k, tr("must be true or false"));
    return o.value(k).toBool();
}

// The memory images of the firmware.
constexpr int kRamSize = 0x10000;
// Twice what a 16-bit address can reach. The upper half is readable only through the request with
// a four-byte address.
constexpr int kEepromSize = 0x20000;
// Data bytes of the configuration blocks 60h and 61h as the firmware lays them out.
constexpr int kBlockSize = 83;

// Patches of an image ("hex address": "hex bytes"), each within the image.
void CheckPatches(const QJsonObject &o, const char *key, qint64 imageSize, const QString &what)
{
    const QString k = QLatin1String(key);
    if (!o.contains(k))
        return;
    if (!o.value(k).isObject())
        throw ESimFieldError(k, tr("must be an object of %1 addresses with hexadecimal bytes").arg(what));
    const QJsonObject patches = o.value(k).toObject();
    for (auto it = patches.begin(); it != patches.end(); ++it) {
        bool ok = false;
        // In 64 bits, so that an address near FFFFFFFFh cannot wrap round.
        const qint64 at = it.key().toLongLong(&ok, 16);
        // A value that is no text ends up as empty bytes and so fails the same test as malformed
        // hexadecimal.
        const QByteArray bytes = it.value().isString() ? SimDeviceHexBytes(it.value().toString()) : QByteArray();
        if (!ok || at < 0 || bytes.isEmpty())
            throw ESimFieldError(k + QLatin1Char('.') + it.key(), tr("must be a %1 address with hexadecimal bytes").arg(what));
        // The end may touch the image size but not pass it: one byte at FFFFh fits the RAM of
        // 10000h bytes, two do not. The constructor applies the patches without a test of its own
        // and relies on this one to keep the images at their size.
        if (at + bytes.size() > imageSize)
            throw ESimFieldError(k + QLatin1Char('.') + it.key(),
                                 tr("%1 bytes at %2h run past the end of the %3 (%4h)")
                                     .arg(bytes.size())
                                     .arg(it.key().toUpper(), what)
                                     .arg(imageSize, 0, 16));
    }
}

}  // namespace

// Reads and checks the "fw2" object and throws ESimFieldError at the first field that does not
// fit, naming it by its path below "fw2". CheckSimDevice runs it for these errors alone,
// MakeSimDevice for the setup.
TSimFw2Setup ParseSimFw2(const TSimMeterConfig &config, const QJsonObject &o)
{
    static const QStringList known = {
        "compiler_version", "system_flags", "scaling", "fabrication_number", "customer_location", "password",
        "cooling", "correction_factor", "seal_open", "compatibility_mode", "telegram_type", "east_configuration",
        "block_lengths", "fault", "memory", "eeprom", "history", "lcd_mask", "display_words", "pulse_inputs", "pulse_output",
        "tariff", "swap", "comment"};
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw ESimFieldError(it.key(), tr("unknown field"));
    // The empty field name means the device part as a whole; CheckSimDevice then reports plain
    // "fw2" without a dot and a key.
    if (config.Type != 2 && config.Type != 4 && config.Type != 5 && config.Type != 7 && config.Type != 8 &&
        config.Type != 10)
        throw ESimFieldError(QString(), tr("needs a meter of type 2, 4, 5, 7, 8 or 10"));

    TSimFw2Setup s;
    s.Type = config.Type;
    s.Version = config.Version;
    // A build number each type's firmware plausibly carries.
    const int defaultBuild = config.Type == 4 ? 523 : config.Type == 5 ? 601 : config.Type == 2 ? 410 : 230;
    // The build does more than show up as a version: the constructor and HasBlocks choose memory
    // layout and configuration blocks by it. The default 523 gives type 4 the new layout and
    // blocks.
    s.CompilerVersion = uint16_t(SimDeviceWhole(o, "compiler_version", 0, 65535, defaultBuild));
    s.SystemFlags = uint8_t(SimDeviceWhole(o, "system_flags", 0, 255, 0x20));
    s.Scaling = uint8_t(SimDeviceWhole(o, "scaling", 0, 9, 3));
    s.FabricationNumber = uint32_t(SimDeviceWhole(o, "fabrication_number", 0, 99999999, config.Id & 0x7FFFFFF));
    s.CustomerLocation = uint32_t(SimDeviceWhole(o, "customer_location", 0, 99999999, 0));
    if (o.contains(QStringLiteral("password"))) {
        // The text "01 02 03 04" gives the number 04030201h.
        const QJsonValue v = o.value(QStringLiteral("password"));
        const QByteArray b = v.isString() ? SimDeviceHexBytes(v.toString()) : QByteArray();
        if (b.size() != 4)
            throw ESimFieldError(QStringLiteral("password"), tr("must be 8 hexadecimal digits"));
        // As a technician types it: the first byte written is the least significant.
        s.Password = LeValue(b, 0, 4);
    }
    if (o.contains(QStringLiteral("cooling"))) {
        if (!o.value(QStringLiteral("cooling")).isObject())
            throw ESimFieldError(QStringLiteral("cooling"), tr("must be an object {\"inlet\": ..., \"difference\": ...}"));
        const QJsonObject c = o.value(QStringLiteral("cooling")).toObject();
        try {
            for (auto it = c.begin(); it != c.end(); ++it)
                if (it.key() != QLatin1String("inlet") && it.key() != QLatin1String("difference") &&
                    it.key() != QLatin1String("comment"))
                    throw ESimFieldError(it.key(), tr("unknown field"));
            s.CoolingInlet = SimDeviceNumber(c, "inlet", -100, 200, 0);
            s.CoolingDifference = SimDeviceNumber(c, "difference", -100, 100, 0);
        } catch (const ESimFieldError &e) {
            // The inner error knows only its own key, so the path is put in front: "inlet" becomes
            // "cooling.inlet".
            throw ESimFieldError(QStringLiteral("cooling.") + e.Field(), QString::fromStdString(e.what()));
        }
    }
    s.CorrectionFactor = SimDeviceNumber(o, "correction_factor", 0, 10, 1.0);
    s.SealOpen = Flag(o, "seal_open");
    s.CompatibilityMode = Flag(o, "compatibility_mode");
    if (s.CompatibilityMode && s.Type != 2)
        throw ESimFieldError(QStringLiteral("compatibility_mode"), tr("only a type-2 meter has it"));
    // The selections the firmware knows: 0 one telegram, 1 one telegram
    // extended, 2 all telegrams, 3 one telegram with AR compatibility.
    s.TelegramType = uint8_t(SimDeviceWhole(o, "telegram_type", 0, 3, 2));
    s.EastConfiguration = uint8_t(SimDeviceWhole(o, "east_configuration", 0, 255, 0));
    if (o.contains(QStringLiteral("block_lengths"))) {
        const QJsonValue v = o.value(QStringLiteral("block_lengths"));
        const QJsonArray a = v.toArray();
        // JSON numbers are doubles, so whole lengths have to be checked for; 68.5 is refused.
        // Block60 and Block61 use the lengths to cut their data, and a length beyond the data adds
        // nothing.
        auto length = [](const QJsonValue &n) {
            return n.isDouble() && n.toDouble() == std::floor(n.toDouble()) && n.toDouble() >= 1 && n.toDouble() <= kBlockSize;
        };
        if (!v.isArray() || a.size() != 2 || !length(a[0]) || !length(a[1]))
            throw ESimFieldError(QStringLiteral("block_lengths"), tr("must be two whole lengths from 1 to %1").arg(kBlockSize));
        s.Block60Length = a[0].toInt();
        s.Block61Length = a[1].toInt();
    }
    if (o.contains(QStringLiteral("fault")) && !o.value(QStringLiteral("fault")).isString())
        throw ESimFieldError(QStringLiteral("fault"), tr("must be a text"));
    s.Fault = o.value(QStringLiteral("fault")).toString();
    static const QStringList faults = {"", "silent_image", "short_image", "long_image", "wrong_command", "ack_image"};
    if (!faults.contains(s.Fault))
        throw ESimFieldError(QStringLiteral("fault"), tr("must be one of %1").arg(faults.mid(1).join(QStringLiteral(", "))));
    if (o.contains(QStringLiteral("history"))) {
        if (!o.value(QStringLiteral("history")).isObject())
            throw ESimFieldError(QStringLiteral("history"), tr("must be an object"));
        try {
            s.History = ParseSimHistory(o.value(QStringLiteral("history")).toObject());
        } catch (const ESimFieldError &e) {
            throw ESimFieldError(QStringLiteral("history.") + e.Field(), QString::fromStdString(e.what()));
        }
    }
    s.Lcd = ParseSimLcd(o);
    s.Pulse = ParseSimFw2Pulse(o);
    s.Tariff = ParseSimFw2Tariff(o);
    // Needs the fabrication number, which therefore has to be parsed before this point.
    s.Swap = ParseSimSwap(o, s.FabricationNumber);
    // The patches are only checked here. They stay in the setup as JSON, and the constructor
    // writes them into the images.
    CheckPatches(o, "memory", kRamSize, QStringLiteral("RAM"));
    CheckPatches(o, "eeprom", kEepromSize, QStringLiteral("EEPROM"));
    s.Memory = o.value(QStringLiteral("memory")).toObject();
    s.Eeprom = o.value(QStringLiteral("eeprom")).toObject();
    return s;
}

// The RAM addresses of the settings, which differ by type and memory layout. The values are
// positional, so their order has to follow the fields of TPlaces. Type 2 with the new layout
// differs from the common last row in four places only: flags, compiler build, scaling and
// correction factor.
TSimFw2Device::TPlaces TSimFw2Device::PlacesFor(int type, bool newLayout)
{
    // Flags, compiler build, scaling, fabrication number, cooling, password,
    // tariff mode, tariff limit, memory size, correction factor.
    if (type == 2 && newLayout)
        return {0x1075, 0xFFBC, 0x11D5, 0x021E, 0x0240, 0x024A, 0x023C, 0x0234, 0x0346, 0x1070};
    if (type == 4 && !newLayout)
        return {0x1075, 0xFFBC, 0x02B6, 0x025E, 0x0284, 0x0296, 0x028C, 0x027C, 0x054A, 0x1024};
    // Reached only with the new layout, since the test before it has already taken type 4 with the
    // old one. Type 5 below has a single layout and ignores newLayout.
    if (type == 4)
        return {0x1075, 0xFFBC, 0x02D5, 0x118A, 0x11B0, 0x11C2, 0x11B8, 0x11A8, 0x152D, 0x1024};
    if (type == 5)
        return {0x1075, 0xFFBC, 0x02D1, 0x0286, 0x02AC, 0x02BE, 0x02B4, 0x02A4, 0x061D, 0x1024};
    // Type 2 with the first layout, and types 7, 8 and 10.
    return {0x102B, 0xFFDC, 0x027C, 0x021E, 0x0240, 0x024A, 0x023C, 0x0234, 0x0346, 0x1024};
}

// Builds the images in layers: first the settings, then tariff, display, pulse and history data,
// and the patches of the configuration last. A patch therefore wins over whatever was written to
// the same address before it.
TSimFw2Device::TSimFw2Device(const TSimFw2Setup &setup)
    : m_setup(setup), m_compat(setup.CompatibilityMode), m_ram(kRamSize, '\0'), m_eeprom(kEepromSize, '\0')
{
    m_settings.DueDate = QDate(QDate::currentDate().year(), 12, 31);
    // Type 2 goes by its version or the compatibility mode, the same condition as in HasBlocks;
    // the other types go by their build, so 520 is still the old layout and 521 the new one.
    const bool newLayout = setup.Type == 2 ? (setup.Version == 13 || setup.Version == 17 || setup.CompatibilityMode)
                                           : setup.CompilerVersion > 520;
    // Everything below depends on these addresses, including the tariff object, which is given two
    // of them when it is created.
    m_at = PlacesFor(setup.Type, newLayout);
    const bool masked = Masked();
    // A meter with a data logger says so in bit 6 of its system flags.
    if (setup.History.Present)
        m_setup.SystemFlags |= 0x40;
    Put(m_at.Flags, Le(m_setup.SystemFlags, 1));
    Put(m_at.Compiler, Le(setup.CompilerVersion, 2));
    Put(m_at.Scaling, Le(setup.Scaling, 1));
    Put(m_at.Fabrication, Le(setup.FabricationNumber, 4));
    Put(m_at.Cooling, FloatToReal32(setup.CoolingInlet) + FloatToReal32(setup.CoolingDifference));
    // Meters for which Masked holds keep the password combined with a fixed mask by XOR.
    // Password() applies the same mask again to get the plain value back.
    Put(m_at.Password, Le(masked ? setup.Password ^ kSimFw2PasswordMask : setup.Password, 4));
    m_tariff.emplace(setup.Tariff, setup.Type, m_at.TariffMode, m_at.TariffLimit);
    m_tariff->WriteInitial(m_ram);
    m_swap = TSimSwapCounter(setup.Swap);
    // The EEPROM of a logger meter is 64 KiB (types 4 and 5 keep its type code).
    Put(m_at.MemorySize, setup.Type == 4 || setup.Type == 5 ? Le(64, 1)
                                                           : Le(setup.History.Present ? 0xFFFF : 0x2000, 2));
    Put(m_at.Correction, FloatToReal32(setup.CorrectionFactor));
    // The programming seal of the meters without configuration blocks.
    Put(0x0233, Le(setup.SealOpen ? 0xA5 : 0x00, 1));
    m_lcd = SimLcdPlace(setup.Type, setup.CompilerVersion, HasBlocks());
    Put(m_lcd.Address, SimLcdInitial(m_lcd, setup.Lcd));
    m_pulse.emplace(setup.Pulse, SimPulsePlaces(setup.Type, newLayout, setup.CompilerVersion));
    m_pulse->WriteInitial(m_ram);
    if (setup.History.Present)
        WriteHistory(newLayout);
    for (auto it = setup.Memory.begin(); it != setup.Memory.end(); ++it)
        Put(uint16_t(it.key().toUInt(nullptr, 16)), SimDeviceHexBytes(it.value().toString()));
    // EEPROM patches go over the history (a half-written record, for example).
    for (auto it = setup.Eeprom.begin(); it != setup.Eeprom.end(); ++it) {
        // Both address and length were checked by CheckPatches, so the replacement keeps the size
        // of the image.
        const QByteArray bytes = SimDeviceHexBytes(it.value().toString());
        m_eeprom.replace(int(it.key().toUInt(nullptr, 16)), bytes.size(), bytes);
    }
}

bool TSimFw2Device::BlockLogger() const
{
    // Build 522 of type 4 has configuration blocks but keeps its logger in memory records.
    return HasBlocks() && !(m_setup.Type == 4 && m_setup.CompilerVersion == 522);
}

// RAM addresses of the pointers into the daily ring and the logger. Type 2 moves only one of the
// two with the new layout, type 4 moves both, and type 5 has one pair for either layout.
TSimFw2Device::THistoryPlaces TSimFw2Device::HistoryPlaces(bool newLayout) const
{
    switch (m_setup.Type) {
    case 2:
        return {uint16_t(newLayout ? 0x1290 : 0x02B8), 0x0348};
    case 4:
        return newLayout ? THistoryPlaces{0x1290, 0x1294} : THistoryPlaces{0x0342, 0x0346};
    case 5:
        return {0x038C, 0x0390};
    default:
        return {0x02B8, 0x0348};
    }
}

namespace {

// Rounds to a whole number and turns negative values into 0, as the field has no sign.
QByteArray U32(double v) { return Le(uint32_t(std::max(0.0, std::round(v))), 4); }
QByteArray S32(double v) { return Le(uint32_t(int32_t(std::lround(v))), 4); }
// Signed values are stored in two's complement: -5.0 degrees in tenths is -50, which is FFCEh and
// goes out as CE FF.
QByteArray S16(double v) { return Le(uint32_t(uint16_t(int16_t(std::lround(v)))), 2); }

// The firmware's package of a flags byte, from its record bits.
int RecordPackage(uint8_t flags) { return (flags & 0x04) ? 3 : (flags & 0x02) ? 2 : (flags & 0x01) ? 1 : 0; }

}  // namespace

// With a scaling of 2 the factor is 100, so a count of 1.23 is stored as 123.
double TSimFw2Device::CounterFactor(int input) const
{
    // The logger keeps each input's count with the input's decimals.
    return std::pow(10.0, m_setup.Pulse.Inputs[size_t(input)].Scaling);
}

// One record of exactly 50 bytes: 4 of time, 16 of energies and volume, 8 of input counters, 8 of
// temperatures, 8 of flow and power, and 6 of error word and failure times. WriteHistory steps
// through the EEPROM in slots of 50, so a field added or widened here would run into the next
// slot.
QByteArray TSimFw2Device::MemoryRecord(const TSimHistoryModel::TState &s) const
{
    // Scaling 3 stores whole units and each step below adds a decimal: with scaling 0 the factor
    // is 1000 and 1.234 becomes 1234.
    const double fe = std::pow(10.0, 3 - int(m_setup.Scaling));
    QByteArray r;
    r += DateTimeToDateTimeF(s.Time);
    r += U32(s.Energy * fe) + U32(s.Volume * fe) + U32(s.Energy * 0.1 * fe) + U32(0);
    r += U32(s.Counter1 * CounterFactor(0)) + U32(s.Counter2 * CounterFactor(1));
    r += S16(s.T1 * 10) + S16(s.T2 * 10) + S32((s.T1 - s.T2) * 1000);
    r += U32(s.Flow * fe) + U32(s.Power * fe);
    r += Le(s.Errors, 2);
    r += Le(s.Errors ? 120 : 0, 2);  // failure minutes
    r += Le(0, 2);                   // power failure quarter hours
    return r;
}

// The record part of a logger block, without the two flag bytes WriteHistory puts in front. Its
// length depends on type and package: 58 bytes for the heat layout, else 36 without a package, 54
// with package 1 and 70 with package 2 or 3.
QByteArray TSimFw2Device::BlockRecord(const TSimHistoryModel::TState &s, uint8_t flags) const
{
    const double fe = std::pow(10.0, 3 - int(m_setup.Scaling));
    const double fc = std::pow(10.0, kCounterScaling);
    QByteArray r;
    r += DateTimeToDateTimeF(s.Time);
    r += U32(s.Energy * fe) + U32(s.Volume * fe);
    const bool heat = m_setup.Type == 2 || (m_setup.Type == 4 && m_setup.CompilerVersion == 523);
    // This layout is fixed; the flags byte has no influence on it.
    if (heat) {
        r += U32(s.Energy * 0.1 * fe) + U32(0) + U32(s.Counter1 * CounterFactor(0)) + U32(s.Counter2 * CounterFactor(1));
        r += U32(s.Flow * fe) + U32(s.Power * fe);
        r += S32(s.T1 * 10) + S32(s.T2 * 10) + S32((s.T1 - s.T2) * 1000);
        r += U32(s.Errors ? 120 : 0) + U32(0) + Le(s.Errors, 2);
        return r;
    }
    r += U32(s.Volume * fe) + U32(s.Flow * fe) + U32(s.Flow * fe) + U32(s.Power * fe);  // mass = volume (water)
    r += S32(s.T1 * 10) + S32(s.T2 * 10);
    const int package = RecordPackage(flags);
    if (package == 1) {
        r += S32((s.T1 - s.T2) * 1000) + U32(s.Errors ? 120 : 0) + U32(0) + U32(0) + Le(s.Errors, 2);
    } else if (package >= 2) {
        // Unlike package 1, this one leaves out the temperature difference and adds five auxiliary
        // values, each in thousandths.
        r += U32(s.Errors ? 120 : 0) + U32(0) + U32(0) + Le(s.Errors, 2);
        for (double aux : {s.Volume * 0.5, s.Volume * 0.49, s.Flow, s.Flow * 0.98, 0.05})
            r += U32(aux * fc);
    }
    return r;
}

// Fills the daily ring and the logger with values from the history model and sets the pointers to
// them. The logger takes one of two forms: 50-byte records in the EEPROM for meters without a
// block logger, or two rings of blocks kept outside the images for the others.
void TSimFw2Device::WriteHistory(bool newLayout)
{
    const TSimHistorySetup &h = m_setup.History;
    const TSimHistoryModel model(h);
    const THistoryPlaces at = HistoryPlaces(newLayout);

    // The daily ring: large in the meters with configuration blocks and in
    // types 4 and 5, whose ring also reaches further.
    const bool large = HasBlocks() || m_setup.Type == 4 || m_setup.Type == 5;
    const int top = m_setup.Type == 4 || m_setup.Type == 5 ? 1408 : 958;
    m_dailyPointer = WriteFw2DailyRing(m_eeprom, large, top, model, h.Days, std::pow(10.0, 3 - int(m_setup.Scaling)));
    Put(at.DailyPointer, Le(m_dailyPointer, 2));

    m_hourlyFlags = h.HourlyFlags;
    m_dailyFlags = h.DailyFlags;
    m_logInterval = uint16_t(h.IntervalMinutes);
    // Records end at the last whole interval (hourly) and at midnight (daily).
    const QDateTime now = model.Now();
    const int step = h.IntervalMinutes * 60;
    // The integer division cuts the time down to a whole interval: with a step of 3600 s, 7500 s
    // becomes 7200 s.
    const QDateTime lastHourly =
        QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() / step * step, now.timeZone());
    const QDateTime lastDaily(now.date(), QTime(0, 0));

    if (!BlockLogger()) {
        // 50-byte records: from 4096 in type 4 (long reads), else from 2048.
        const int base = m_setup.Type == 4 ? 4096 : 2048;
        // Type 4 has room for (65536 - 4096) / 50 = 1228 whole records. The 1269 records of the
        // others end at 2048 + 63450 = 65498, also below 64 KiB.
        m_memoryRecords = uint16_t(m_setup.Type == 4 ? (0x10000 - 4096) / 50 : 1269);
        const int written = h.Records;
        // The whole area is set to FFh first, so slots that get no record read as erased memory.
        m_eeprom.replace(base, 50 * m_memoryRecords, QByteArray(50 * m_memoryRecords, char(0xFF)));
        for (int k = 0; k < written; ++k) {
            // When there are more records than slots, the newest overwrite the oldest: in type 4
            // record 1228 goes to slot 0 again.
            const int slot = k % m_memoryRecords;
            // Counts back from the last whole interval, so k = 0 is the oldest record and the last
            // one falls exactly on lastHourly.
            const QDateTime t = lastHourly.addSecs(-qint64(written - 1 - k) * step);
            m_eeprom.replace(base + 50 * slot, 50, MemoryRecord(model.StateAt(t)));
        }
        // The slot the next record would take. After 1300 records in 1228 slots it is 72.
        m_memoryPointer = uint16_t(written % m_memoryRecords);
        Put(at.LoggerPointer, Le(m_memoryPointer, 2));
        // Types 4 and 5 also report the record ring through the logger parameters.
        m_rings[0].Blocks = QVector<QByteArray>(m_memoryRecords);
        m_rings[0].Pointer = m_memoryPointer;
        return;
    }

    // Ring 0 holds the hourly records and ring 1 the daily ones, the order SndUd relies on when it
    // picks a ring.
    for (int kind = 0; kind < 2; ++kind) {
        const uint8_t flags = kind == 0 ? m_hourlyFlags : m_dailyFlags;
        // The blocks in the order written: with error tracking, now and then
        // the error-track pairs of the record that follows.
        QVector<QByteArray> written;
        for (int k = 0; k < h.Records; ++k) {
            const QDateTime t = kind == 0 ? lastHourly.addSecs(-qint64(h.Records - 1 - k) * step)
                                          : lastDaily.addDays(-(h.Records - 1 - k));
            // With error tracking a track block goes in before the records 10, 30, 50 and so on.
            // It takes a place in the ring of its own, so there are more blocks than h.Records.
            if (h.ErrorTrack && k % 20 == 10) {
                QByteArray track = Le(flags | 0x08, 1) + Le(0, 1);
                for (int n = 0; n < 9; ++n) {
                    track += DateTimeToDateTimeF(t.addSecs(-3600 * (n + 1)));
                    track += Le(0x0004u << (n % 4), 2);
                }
                // Two flag bytes and nine pairs of 4 + 2 bytes make 56, which is just the length
                // kept here.
                written.append(track.left(59 - 3));  // pairs 1 to 9 end at offset 59
            }
            // The mask clears bit 3, the bit that marks an error-track block, so a plain record
            // cannot be taken for one.
            written.append(Le(flags & 0x07, 1) + Le(0, 1) + BlockRecord(model.StateAt(t), flags));
        }
        // Without a set capacity the ring is one block larger than what was written. It then never
        // wraps, and the pointer rests on an empty block: 100 blocks give a capacity of 101 and a
        // pointer of 100.
        const int capacity = h.Capacity > 0 ? h.Capacity : int(written.size()) + 1;
        TBlockRing &ring = m_rings[kind];
        ring.Blocks = QVector<QByteArray>(capacity);
        for (int i = 0; i < written.size(); ++i)
            ring.Blocks[i % capacity] = written[i];
        ring.Pointer = uint16_t(written.size() % capacity);
    }
}

// Decides whether the meter serves the blocks 60h and 61h, and with that also the form of its
// logger, the place of its display words and the masking of its password. It looks at the mode in
// the setup, not at m_compat, so the answer stays the same after a command has ended the
// compatibility mode.
bool TSimFw2Device::HasBlocks() const
{
    switch (m_setup.Type) {
    case 2:
        return m_setup.Version == 13 || m_setup.Version == 17 || m_setup.CompatibilityMode;
    case 4:
        return m_setup.CompilerVersion == 522 || m_setup.CompilerVersion == 523;
    case 5:
        return true;
    default:
        return false;
    }
}

// Overwrites as many bytes as it is given. The range must lie within the RAM, or the image would
// change its size; SndUd tests this before it writes to an address from a request.
void TSimFw2Device::Put(uint16_t at, const QByteArray &bytes) { m_ram.replace(at, bytes.size(), bytes); }

QByteArray TSimFw2Device::Get(uint16_t at, int n) const { return m_ram.mid(at, n); }

// Puts the block together afresh on each request. What comes from the RAM shows every memory write
// and command so far; the customer location, the east configuration and the flow threshold come
// from members instead.
QByteArray TSimFw2Device::Block60() const
{
    QByteArray b;
    b += Get(m_at.Compiler, 2);                     // firmware version
    b += m_pulse->Block60Inputs(m_ram);             // the pulse inputs
    b += m_tariff->Block60Window(m_ram);            // tariff 1 comparison value, start and end time
    b += Get(m_at.Cooling, 8);                      // cooling limits
    b += Le(m_tariff->Setup(m_ram), 1);             // active tariff 1 mode
    b += Get(m_at.Scaling, 1);
    b += Le(64, 1);                                 // EEPROM type
    b += Get(m_at.Flags, 1);
    b += Le(m_setup.EastConfiguration, 1);
    // The RAM keeps the number in binary, the block carries it as BCD.
    b += Bcd(LeValue(Get(m_at.Fabrication, 4), 0, 4));
    b += Bcd(m_setup.CustomerLocation);
    b += m_pulse->Block60Output();                  // the pulse output
    b += Le(uint32_t(m_flowThreshold), 4);          // flow threshold
    return b.left(m_setup.Block60Length);
}

QByteArray TSimFw2Device::Block61() const
{
    // The password goes into the block as it is stored, that is with the mask still applied in the
    // meters that use one.
    const uint32_t stored = LeValue(Get(m_at.Password, 4), 0, 4);
    QByteArray b;
    b += Get(m_at.Compiler, 2);
    b += Get(m_lcd.Address, 24);                    // display words
    b += Le(m_settings.ErrorWord, 2);               // error word
    // The daily pointer takes four bytes here but only two in the RAM, where WriteHistory puts it.
    b += Le(m_dailyPointer, 4) + Le(m_rings[0].Pointer, 2);  // daily ring pointer, logger pointer
    b += Get(m_at.Flags, 1);
    b += Le(m_setup.TelegramType, 1);
    b += Le(m_tariff->BonusPassword(), 4) + Le(stored, 4) + Le(stored, 4) + Le(stored, 4);  // passwords
    b += FloatToReal32(m_tariff->TemperatureLimit());  // bonus/malus temperature limit
    b += DateToDateG(m_settings.DueDate);           // due date
    b += Le(m_settings.Averaging, 2) + Le(m_logInterval, 2);  // averaging and logger interval (min)
    b += Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4);  // tariff malus and cooling bonus
    b += Get(m_at.Correction, 4);
    // Taken from the setup, as is the test for the correction factor in SndUd; a memory write to
    // the seal byte in the RAM changes neither.
    b += Le(m_setup.SealOpen ? 0xA5 : 0x00, 1);
    return b.left(m_setup.Block61Length);
}

// Stores the answer for the next REQ_UD2: the request is repeated in front of the data, so the
// master can match the two. A new answer replaces one not yet fetched. The configured fault is
// built in here, except for silent_image and ack_image, which ReqUd2 handles.
void TSimFw2Device::Prepare(const QByteArray &command, const QByteArray &data, TSimFw2Image image)
{
    QByteArray answer = command + data;
    // Too short: a memory image one byte less than asked for, a
    // configuration block of 68 bytes (one less than the shortest usable).
    if (m_setup.Fault == QLatin1String("short_image"))
        answer = image == TSimFw2Image::Block ? (command + data.left(68)) : answer.chopped(1);
    else if (m_setup.Fault == QLatin1String("long_image"))
        answer += char(0);
    else if (m_setup.Fault == QLatin1String("wrong_command"))
        answer[command.size() - 1] = char(uint8_t(answer.at(command.size() - 1)) ^ 0x01);
    m_pending = answer;
}

// Types 4 and 5 mask the password whatever their build; HasBlocks adds the type 2 meters with
// configuration blocks.
bool TSimFw2Device::Masked() const { return HasBlocks() || m_setup.Type == 4 || m_setup.Type == 5; }

// Read from the RAM each time, so a memory write to its address changes the password the meter
// accepts.
uint32_t TSimFw2Device::Password() const
{
    const uint32_t stored = LeValue(Get(m_at.Password, 4), 0, 4);
    return Masked() ? stored ^ kSimFw2PasswordMask : stored;
}

void TSimFw2Device::SetPassword(uint32_t password)
{
    Put(m_at.Password, Le(Masked() ? password ^ kSimFw2PasswordMask : password, 4));
}

bool TSimFw2Device::BusCredit() const { return (uint8_t(m_ram.at(kBusCreditAt)) & 0x01) != 0; }

bool TSimFw2Device::OneTelegramOnly() const
{
    // 0 one telegram, 1 one telegram extended, 3 one telegram with AR compatibility.
    return m_setup.TelegramType == 0 || m_setup.TelegramType == 1 || m_setup.TelegramType == 3;
}

// Handles the standard data records the firmware treats in its own way. The three kinds of result
// matter: E5h means the record was dealt with here, an empty answer means the meter stays silent,
// and nothing passes the record on to the link layer.
std::optional<QByteArray> TSimFw2Device::DataRecords(const QByteArray &d)
{
    const int n = int(d.size());
    auto starts = [&d](const char *hex) { return d.startsWith(QByteArray::fromHex(hex)); };
    if (n == 7 && starts("04FD16")) {
        // The password can be set once: only while it is still the factory's 0.
        if (Password() != 0)
            return QByteArray();
        SetPassword(LeValue(d, 3, 4));
        return kE5;
    }
    // The 13 bytes are three of record header, four of password, the header 04 6D and four of date
    // and time.
    if (n == 13 && starts("04FD16") && d.mid(7, 2) == QByteArray::fromHex("046D")) {
        // The date and time go with the meter password; a wrong one is ignored in silence.
        if (LeValue(d, 3, 4) != Password())
            return QByteArray();
        return std::nullopt;  // the link layer sets the date-time record
    }
    if (n == 5 && starts("42EC7F")) {
        TDateTime date = 0;
        // Bytes that hold no valid date are met with silence, and the due date stays as it was.
        if (!TryDateGToDate(d.mid(3, 2), date))
            return QByteArray();
        m_settings.DueDate = SerialToDate(date);
        return std::nullopt;  // and the storage date record of the telegram
    }
    if (n == 7 && starts("0CFD10")) {
        try {
            m_setup.CustomerLocation = uint32_t(BcdToFloat(d.mid(3, 4)));
        } catch (const std::exception &) {
            return QByteArray();  // no number: the meter ignores it
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The password stands at 5 to 8 and four bytes of values at 9 to 12, which gives the fixed length
// of 13. Another type, a wrong length, a wrong password and an unknown code all end in the same
// silence.
QByteArray TSimFw2Device::PasswordCommand(const QByteArray &d)
{
    // 0F 04 1F 20 code, the password, then the values; only type 5 knows them.
    if (m_setup.Type != 5 || d.size() != 13 || LeValue(d, 5, 4) != Password())
        return QByteArray();
    const uint8_t code = uint8_t(d.at(4));
    if (code == 0x43) {
        // The casts restore the sign: FF FF is read as 65535 and becomes -1.
        m_settings.SimulatedReturn = int16_t(LeValue(d, 9, 2));
        m_settings.SimulatedDifference = int16_t(LeValue(d, 11, 2));
        return kE5;
    }
    if (code == 0x41) {
        m_flowThreshold = int32_t(LeValue(d, 9, 4));
        return kE5;
    }
    return QByteArray();
}

// Sorts the requests by length and leading bytes. An answer of E5h after a read only says that the
// data is ready for the next REQ_UD2. An empty answer is silence, and nothing leaves the request
// to the link layer.
std::optional<QByteArray> TSimFw2Device::SndUd(uint8_t ci, const QByteArray &d)
{
    if (ci == mbus::CI_DATA_SEND && !d.isEmpty() && uint8_t(d.at(0)) != 0x0F)
        return DataRecords(d);
    if (ci != mbus::CI_DATA_SEND || d.size() < 2 || uint8_t(d.at(0)) != 0x0F)
        return std::nullopt;
    // Any request that starts with 0Fh drops a prepared answer, even if nothing below recognises
    // it, so a later REQ_UD2 cannot fetch data of an earlier read.
    m_pending.reset();
    auto at = [&d](int i) { return uint8_t(d.at(i)); };
    auto word = [&](int i) { return uint16_t(at(i) | (at(i + 1) << 8)); };
    const int n = int(d.size());

    // Reads: 0F 01 2F mt lo hi n, the older 0F 2F mt lo hi n, 0F 04 2F 30 a0..a3 n.
    if (n == 7 && at(1) == 0x01 && at(2) == 0x2F) {
        // In the two short read forms only 10h selects the EEPROM and any other memory type reads
        // the RAM. The write further down works the other way round: only 00h is the RAM.
        const QByteArray &mem = at(3) == 0x10 ? m_eeprom : m_ram;
        // The answer always has the length asked for. Four bytes from FFFEh of the RAM are the
        // last two bytes followed by two zeros.
        Prepare(d, mem.mid(word(4), at(6)).leftJustified(at(6), '\0'));
        // Called once the data has been copied, so whatever the counter changes in the RAM shows
        // only in the next read.
        if (at(3) != 0x10)
            m_swap.MemoryRead(m_ram, m_at.Fabrication, word(4), at(6));
        return kE5;
    }
    if (n == 6 && at(1) == 0x2F) {
        const QByteArray &mem = at(2) == 0x10 ? m_eeprom : m_ram;
        Prepare(d, mem.mid(word(3), at(5)).leftJustified(at(5), '\0'));
        if (at(2) != 0x10)
            m_swap.MemoryRead(m_ram, m_at.Fabrication, word(3), at(5));
        return kE5;
    }
    if (n == 9 && at(1) == 0x04 && at(2) == 0x2F && at(3) == 0x30) {
        const uint32_t address = LeValue(d, 4, 4);
        // Addresses wrap at the size of the EEPROM: 20010h reads from 10h.
        Prepare(d, m_eeprom.mid(int(address % 0x20000), at(8)).leftJustified(at(8), '\0'));
        return kE5;
    }
    // Logger parameters 0F 04 2F 40 kk and blocks 0F 04 2F 50 kk lo hi.
    if (m_setup.History.Present && n == 5 && at(1) == 0x04 && at(2) == 0x2F && at(3) == 0x40 &&
        (at(4) == 0x00 || at(4) == 0xFF)) {
        const TBlockRing &ring = m_rings[at(4) == 0x00 ? 0 : 1];
        // The highest index, not the number of blocks; for an empty ring it is 0 rather than -1.
        const uint16_t highest = uint16_t(std::max<qsizetype>(ring.Blocks.size(), 1) - 1);
        // Three more than the stored bytes, so a block of 2 + 54 bytes is reported as 59.
        const QByteArray blockSize = Le(ring.Blocks.isEmpty() ? 0 : uint32_t(ring.Blocks.first().size() + 3), 1);
        Prepare(d, Le(ring.Pointer, 2) + (at(4) == 0x00 ? blockSize : Le(0, 1)) +
                       Le(at(4) == 0x00 ? m_hourlyFlags : m_dailyFlags, 1) + Le(highest, 2));
        return kE5;
    }
    if (m_setup.History.Present && BlockLogger() && n == 7 && at(1) == 0x04 && at(2) == 0x2F && at(3) == 0x50 &&
        (at(4) == 0x00 || at(4) == 0xFF)) {
        const TBlockRing &ring = m_rings[at(4) == 0x00 ? 0 : 1];
        const int index = word(5);
        // An index past the end of the ring is treated like a block never written and does not
        // count as an error.
        QByteArray block = index < ring.Blocks.size() ? ring.Blocks[index] : QByteArray();
        // A block never written is erased: no package, and no record.
        if (block.isEmpty())
            block = QByteArray(2 + 54, char(0x00));
        Prepare(d, block);
        return kE5;
    }
    // Configuration blocks: 0F 04 2F 60 and 0F 04 2F 61.
    if (n == 4 && at(1) == 0x04 && at(2) == 0x2F && (at(3) == 0x60 || at(3) == 0x61)) {
        // Depends on m_compat, which the telegram selection command can clear; from then on the
        // same request gets the real block.
        if (m_compat)
            return kA2;
        if (!HasBlocks()) {
            Prepare(d, {});  // a firmware without blocks answers the request alone
            return kE5;
        }
        // The image kind only matters for the short_image fault, which cuts a block to 68 bytes
        // instead of by one byte.
        Prepare(d, at(3) == 0x60 ? Block60() : Block61(), TSimFw2Image::Block);
        if (at(3) == 0x60)
            m_swap.BlockRead(m_ram, m_at.Fabrication);
        return kE5;
    }
    // Memory write: 0F 1F mt lo hi len data. A write that would run past
    // the end of its memory is refused whole (no acknowledge).
    auto pastTheEnd = [&](const char *memory, int address, int length, int size) {
        return Refuse(QStringLiteral("%1 write refused: %2 bytes at %3h run past the end of the %1 (%4h)")
                          .arg(QLatin1String(memory))
                          .arg(length)
                          .arg(address, 4, 16, QLatin1Char('0'))
                          .arg(size, 0, 16));
    };
    // The length byte has to match the bytes that follow; a request where it does not falls
    // through to the forms below.
    if (n >= 6 && at(1) == 0x1F && n == 6 + at(5)) {
        QByteArray &mem = at(2) == 0x00 ? m_ram : m_eeprom;
        // Only the RAM can be overrun: FFFFh plus 255 bytes is still well inside the EEPROM of
        // 20000h bytes.
        if (word(3) + at(5) > mem.size())
            return pastTheEnd(at(2) == 0x00 ? "RAM" : "EEPROM", word(3), at(5), int(mem.size()));
        mem.replace(word(3), at(5), d.mid(6));
        return kE5;
    }
    // The command form: 0F 01 1F, then a RAM write or 20h and a command.
    if (n >= 4 && at(1) == 0x01 && at(2) == 0x1F) {
        if (at(3) == 0x00 && n >= 7 && n == 7 + at(6)) {
            if (word(4) + at(6) > m_ram.size())
                return pastTheEnd("RAM", word(4), at(6), int(m_ram.size()));
            Put(word(4), d.mid(7));
            return kE5;
        }
        // Tariff and pulse output are asked before the general commands and see the request from
        // its fourth byte on. No value means the command is not theirs, an empty text means it was
        // carried out, and any other text is the reason for a refusal.
        if (auto refusal = m_tariff->Command(m_ram, d.mid(3)))
            return refusal->isEmpty() ? kE5 : Refuse(*refusal);
        QString refused;
        if (auto answer = m_pulse->Command(m_ram, d.mid(3), refused))
            return refused.isEmpty() ? *answer : Refuse(refused);
        if (at(3) != 0x20 || n < 5)
            return QByteArray();
        const uint8_t code = at(4);
        if (code == 0x3A && n == 13) {
            // The same eight bytes the constructor writes: inlet limit and difference, four bytes
            // each.
            Put(m_at.Cooling, d.mid(5, 8));
        } else if (code == 0xED && n == 9) {
            // The factor changes only while the seal is open.
            if (!m_setup.SealOpen)
                return QByteArray();
            Put(m_at.Correction, d.mid(5, 4));
        } else if (code == 0x44 && n == 7) {
            (at(5) == 0x00 ? m_hourlyFlags : m_dailyFlags) = at(6);
        } else if (code == 0x8B && n == 7) {
            m_logInterval = word(5);
        } else if (code == 0x5A && n == 6) {
            const uint8_t selection = at(5);
            if (selection == 0x80 || selection == 0x40) {
                // Collision detection: the meters of types 2, 7, 8 and 10 have it.
                if (m_setup.Type != 2 && m_setup.Type != 7 && m_setup.Type != 8 && m_setup.Type != 10)
                    return QByteArray();
                m_settings.CollisionDetection = selection == 0x80;
                return kE5;
            }
            // The telegram with AR compatibility needs the Ardentia firmware that has it.
            if (selection > 3 || (selection == 3 && !(m_setup.Type == 2 && HasBlocks())))
                return QByteArray();
            // Takes effect at the next readout through OneTelegramOnly and also shows in Block61.
            m_setup.TelegramType = selection;
            // Any telegram other than the one with AR compatibility ends the compatibility mode.
            if (selection != 3)
                m_compat = false;
        } else if (code == 0x2A || code == 0x2B) {
            const QString refused = SimLcdCommand(m_ram, m_lcd, code, d.mid(5));
            if (!refused.isEmpty())
                return Refuse(refused);
        } else if (code == 0x8A && n == 7) {
            m_settings.Averaging = word(5);
        } else if (code == 0x10 && n == 5) {
            ++m_settings.MinMaxResets;
        } else if (code == 0x18 && n == 5) {
            m_settings.ErrorWord = 0;
        } else if ((code == 0x95 || code == 0x9A) && n == 5) {
            const uint8_t flags = uint8_t(m_ram.at(kBusCreditAt));
            // Only bit 0 is touched; the other flags in this byte keep their values.
            m_ram[kBusCreditAt] = char(code == 0x95 ? (flags | 0x01) : (flags & ~0x01));
        } else if (code == 0x9C) {
            // The battery type: an Ardentia knows small (0) and large (1).
            if (m_setup.Type != 2 || n != 6 || at(5) > 1)
                return QByteArray();
            m_settings.Battery = at(5);
        }
        // A command whose code or length none of the branches above takes also ends here: it is
        // acknowledged and changes nothing.
        return kE5;
    }
    // Must come before the test below, which has the same first bytes; code 47h would otherwise
    // reach PasswordCommand, which knows only 43h and 41h.
    if (n >= 5 && at(1) == 0x04 && at(2) == 0x1F && at(3) == 0x20 && at(4) == 0x47) {
        const QString refusal = m_tariff->BonusMalus(m_ram, d);
        return refusal.isEmpty() ? kE5 : Refuse(refusal);
    }
    if (n >= 5 && at(1) == 0x04 && at(2) == 0x1F && at(3) == 0x20)
        return PasswordCommand(d);
    return std::nullopt;
}

// Sends the prepared answer, or leaves the request to the link layer when there is none. The
// answer is not cleared here, so a repeated REQ_UD2 gets the same data again.
std::optional<QByteArray> TSimFw2Device::ReqUd2(const TSimMeterConfig &identity, uint8_t address, uint8_t access)
{
    if (!m_pending)
        return std::nullopt;
    if (m_setup.Fault == QLatin1String("silent_image"))
        return QByteArray();
    if (m_setup.Fault == QLatin1String("ack_image"))
        return kE5;
    TSimTelegram t;
    t.C = 0x08;
    t.CI = 0x72;
    // A telegram with CI 72h starts with a fixed header of 12 bytes, so the data follows behind
    // that many zeros.
    t.UserData = QByteArray(12, '\0') + *m_pending;
    t.CountAccess = true;
    return BuildAnswerFrame(t, identity, address, access);
}

std::optional<QByteArray> TSimFw2Device::AnswerAtOwnAddress(uint8_t c, uint8_t address, const TSimMeterConfig &meter)
{
    return m_pulse->AnswerAt(m_ram, c, address, meter);
}

QJsonObject TSimFw2Device::StateJson() const
{
    QJsonObject state = m_pulse->StateJson(m_ram);
    state.insert(QStringLiteral("tariff"), m_tariff->StateJson(m_ram));
    return state;
}

// The limits are inclusive, and a present value of another type is an error, not a reason to use
// the fallback. The fallback itself is not checked against the limits.
double SimDeviceNumber(const QJsonObject &o, const char *key, double min, double max, double fallback)
{
    const QString k = QLatin1String(key);
    if (!o.contains(k))
        return fallback;
    const QJsonValue v = o.value(k);
    // Twelve digits keep a large limit readable: 99999999 would appear as 1e+08 with the usual
    // six.
    if (!v.isDouble() || v.toDouble() < min || v.toDouble() > max)
        throw ESimFieldError(k, tr("must be a number from %1 to %2").arg(min).arg(max, 0, 'g', 12));
    return v.toDouble();
}

QByteArray SimDeviceHexBytes(const QString &text)
{
    QString t = text;
    // Blanks and bars go first, so "0F|01 2F" becomes three bytes. The pattern then insists on
    // pairs of digits, because fromHex alone would skip characters it does not know; "0F 1" gives
    // nothing.
    t.remove(QRegularExpression(QStringLiteral("[\\s|]")));
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!hex.match(t).hasMatch())
        return {};
    return QByteArray::fromHex(t.toLatin1());
}

double SimDeviceWhole(const QJsonObject &o, const char *key, double min, double max, double fallback)
{
    const double v = SimDeviceNumber(o, key, min, max, fallback);
    // 3.0 passes as a whole number, 2.5 does not.
    if (v != std::floor(v))
        throw ESimFieldError(QLatin1String(key), tr("must be a whole number from %1 to %2").arg(min).arg(max, 0, 'g', 12));
    return v;
}

// The first part found decides, in this order: service device, module, nimbra, fw2, and then the
// options of the older meters. A part of the wrong JSON type is passed over here without an error;
// CheckSimDevice is the place that reports it for fw2 and history.
std::unique_ptr<TSimDevice> MakeSimDevice(const TSimMeterConfig &config)
{
    if (auto service = MakeSimServiceDevice(config))
        return service;
    if (config.Device.value(QStringLiteral("module")).isObject())
        return MakeSimModule(config);
    if (config.Device.value(QStringLiteral("nimbra")).isObject())
        return MakeSimNimbra(config);
    const QJsonValue fw2 = config.Device.value(QStringLiteral("fw2"));
    if (fw2.isObject())
        return std::make_unique<TSimFw2Device>(ParseSimFw2(config, fw2.toObject()));
    const QJsonValue history = config.Device.value(QStringLiteral("history"));
    // Any one of the three options is enough for the device. Without a history it gets a default
    // setup, and the parsers of the other two look at the whole device part themselves.
    if (history.isObject() || config.Device.contains(QStringLiteral("lcd_option")) ||
        config.Device.contains(QStringLiteral("tariff")))
        return std::make_unique<TSimOlderMeterDevice>(
            history.isObject() ? ParseSimHistory(history.toObject()) : TSimHistorySetup{}, ParseSimLcdOption(config.Device),
            ParseSimOlderTariff(config, config.Device));
    return nullptr;
}

// Runs the same parsers as MakeSimDevice but only for the errors they throw; their results are
// dropped. A new device part has to be added to the list here as well, or its key is refused as
// unknown.
void CheckSimDevice(const TSimMeterConfig &config)
{
    // A misspelt device part would leave the meter without its firmware.
    static const QStringList parts = {QStringLiteral("module"),   QStringLiteral("fw2"),
                                      QStringLiteral("history"),  QStringLiteral("nimbra"),
                                      QStringLiteral("tavik_c0"), QStringLiteral("sorrel"),
                                      QStringLiteral("lcd_option"), QStringLiteral("tariff"),
                                      QStringLiteral("comment")};
    for (auto it = config.Device.begin(); it != config.Device.end(); ++it)
        if (!parts.contains(it.key()))
            throw ESimFieldError(it.key(), tr("unknown field"));
    CheckSimModule(config);
    CheckSimNimbra(config);
    if (config.Device.contains(QStringLiteral("history"))) {
        const QJsonValue history = config.Device.value(QStringLiteral("history"));
        // These four types and the six that ParseSimFw2 accepts do not overlap, so a meter keeps
        // its history either here or inside fw2.
        if (config.Type != 1 && config.Type != 3 && config.Type != 6 && config.Type != 9)
            throw ESimFieldError(QStringLiteral("history"), tr("needs a meter of type 1, 3, 6 or 9 (in fw2 for the others)"));
        if (!history.isObject())
            throw ESimFieldError(QStringLiteral("history"), tr("must be an object"));
        try {
            ParseSimHistory(history.toObject());
        } catch (const ESimFieldError &e) {
            throw ESimFieldError(QStringLiteral("history.") + e.Field(), QString::fromStdString(e.what()));
        }
    }
    if (config.Device.contains(QStringLiteral("lcd_option"))) {
        if (config.Type != 1 && config.Type != 3 && config.Type != 6 && config.Type != 9)
            throw ESimFieldError(QStringLiteral("lcd_option"), tr("needs a meter of type 1, 3, 6 or 9"));
        ParseSimLcdOption(config.Device);
    }
    if (config.Device.contains(QStringLiteral("tariff"))) {
        if (config.Type != 1 && config.Type != 3 && config.Type != 6 && config.Type != 9)
            throw ESimFieldError(QStringLiteral("tariff"), tr("needs a meter of type 1, 3, 6 or 9 (in fw2 for the others)"));
        ParseSimOlderTariff(config, config.Device);
    }
    // The fw2 part is checked last, so a device without one is finished here.
    if (!config.Device.contains(QStringLiteral("fw2")))
        return;
    const QJsonValue fw2 = config.Device.value(QStringLiteral("fw2"));
    if (!fw2.isObject())
        throw ESimFieldError(QStringLiteral("fw2"), tr("must be an object"));
    try {
        ParseSimFw2(config, fw2.toObject());
    } catch (const ESimFieldError &e) {
        // Builds the full path, such as "fw2.cooling.inlet"; an error about the whole part has no
        // field name and stays "fw2".
        throw ESimFieldError(QStringLiteral("fw2") + (e.Field().isEmpty() ? QString() : QStringLiteral(".") + e.Field()),
                             QString::fromStdString(e.what()));
    }
}
