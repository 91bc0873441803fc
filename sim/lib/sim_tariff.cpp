/*
 * Holds the tariff settings of simulated meters: it parses and checks them from the JSON
 * configuration, lays them out in the meter's RAM image and applies the tariff commands that
 * arrive later. The first generation keeps its settings in RAM; the second keeps mode and
 * threshold there, but the time window, temperature limit and password in the object. The initial
 * values have to be written to RAM before commands or reads use it. Command handlers return an
 * empty text once applied and a reason when refused, and finish their checks before changing
 * anything. A counter replaces the fabrication number after a set number of reads.
 */
#include "sim_tariff.h"

#include "sim_device.h"
#include "sim_telegram.h"

#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("sim_tariff", text); }

// Offsets into the RAM image. The writes below replace as many bytes as they insert, so the image
// keeps its size as long as it reaches past these offsets.
constexpr uint16_t kDecimalsAt = 0x0224;
constexpr uint16_t kThresholdAt = 0x0290;
constexpr uint16_t kEnergyAt = 0x0242;
constexpr int kTariffWriteAt = 0x0965;
constexpr uint8_t kTariffWrite = 0x45;
constexpr uint8_t kBonusMalus = 0x10;
constexpr uint8_t kPowerCalculation = 0x20;

// The cast lets values above 2147483647 through with their 32 bits unchanged; a configured
// fabrication number may go up to 4294967295.
QByteArray Le(uint32_t v, int n) { return IntToBytes(int32_t(v), n); }

// Most significant byte first: 04 03 02 01 gives 0x04030201. The caller makes sure that four bytes
// exist from at on.
uint32_t Be(const QByteArray &b, int at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | uint8_t(b.at(at + i));
    return v;
}

void CheckKeys(const QJsonObject &o, const QStringList &known)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw ESimFieldError(it.key(), tr("unknown field"));
}

// The conditions a meter knows: none, power, flow, inlet, outlet,
// difference (and the time window on the second generation), each with or
// without the "greater than" bit.
bool KnownCondition(uint8_t setup, bool timeWindow)
{
    // The top bit is the "greater than" bit and is masked off. 84h leaves 4 and is known, 05h is
    // odd and is not, and 0Ch passes just with timeWindow set.
    const uint8_t condition = setup & 0x7F;
    return condition <= 10 ? condition % 2 == 0 : timeWindow && condition == 12;
}

// "HH:MM" of o[key] into hour and minute.
void ParseTime(const QJsonObject &o, const char *key, uint8_t &hour, uint8_t &minute)
{
    const QString k = QLatin1String(key);
    // A missing key leaves hour and minute at the values the caller put there.
    if (!o.contains(k))
        return;
    static const QRegularExpression form(QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch m = form.match(o.value(k).toString());
    if (!o.value(k).isString() || !m.hasMatch())
        throw ESimFieldError(k, tr("must be a time \"HH:MM\""));
    hour = uint8_t(m.captured(1).toInt());
    minute = uint8_t(m.captured(2).toInt());
}

uint8_t Setup(const QJsonObject &o, bool timeWindow)
{
    const uint8_t setup = uint8_t(SimDeviceWhole(o, "setup", 0, 255, 0));
    // The second generation also accepts the bonus/malus bits without a condition, that is 10h,
    // 20h and 30h, which KnownCondition refuses because 16, 32 and 48 lie above its range.
    if (!KnownCondition(setup, timeWindow) && !(timeWindow && (setup & ~(kBonusMalus | kPowerCalculation)) == 0))
        throw ESimFieldError(QStringLiteral("setup"), tr("is no tariff setup this meter knows"));
    return setup;
}

// The "tariff" object of a device part; nothing when there is none.
std::optional<QJsonObject> TariffObject(const QJsonObject &part)
{
    const QJsonValue v = part.value(QStringLiteral("tariff"));
    // A JSON null is not undefined, so "tariff": null is refused below and not taken as absent.
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isObject())
        throw ESimFieldError(QStringLiteral("tariff"), tr("must be an object"));
    return v.toObject();
}

}  // namespace

// ---------------------------------------------------------------------------
// The exchanged meter

TSimSwap ParseSimSwap(const QJsonObject &o, uint32_t current)
{
    TSimSwap s;
    if (!o.contains(QStringLiteral("swap")))
        return s;
    // Thrown outside the try block, so the field is reported as "swap" and not as "swap.swap".
    if (!o.value(QStringLiteral("swap")).isObject())
        throw ESimFieldError(QStringLiteral("swap"), tr("must be an object {\"after_reads\": ..., \"fabrication_number\": ...}"));
    const QJsonObject w = o.value(QStringLiteral("swap")).toObject();
    try {
        CheckKeys(w, {QStringLiteral("after_reads"), QStringLiteral("fabrication_number"), QStringLiteral("comment")});
        if (!w.contains(QStringLiteral("after_reads")))
            throw ESimFieldError(QStringLiteral("after_reads"), tr("is required"));
        s.AfterReads = int(SimDeviceWhole(w, "after_reads", 1, 1000, 1));
        // The default is the next number within eight digits: 12345678 gives 12345679, and
        // 99999999 wraps to 0. It never equals the current number, so the check below can fail
        // only for a configured one.
        s.FabricationNumber = uint32_t(SimDeviceWhole(w, "fabrication_number", 0, 99999999, (current + 1) % 100000000));
        if (s.FabricationNumber == current)
            throw ESimFieldError(QStringLiteral("fabrication_number"), tr("must differ from the meter's own"));
    } catch (const ESimFieldError &e) {
        // Each level puts its own name in front. Within a first generation tariff the caller adds
        // another, giving "tariff.swap.after_reads".
        throw ESimFieldError(QStringLiteral("swap.") + e.Field(), QString::fromStdString(e.what()));
    }
    return s;
}

void TSimSwapCounter::Counted(QByteArray &ram, uint16_t at)
{
    // A count of 0 or less means no exchange. With AfterReads 3 the first two reads are just
    // counted and the third writes the new number; after that the RAM is left alone.
    if (m_swap.AfterReads <= 0 || m_swapped)
        return;
    if (++m_reads < m_swap.AfterReads)
        return;
    ram.replace(at, 4, Le(m_swap.FabricationNumber, 4));
    m_swapped = true;
}

bool TSimSwapCounter::MemoryRead(QByteArray &ram, uint16_t at, int from, int n)
{
    // Compares the half-open ranges from..from+n and at..at+4: with at 100, two bytes from 98 end
    // just before the number, three bytes touch it. A read of any part counts as one whole read.
    // The swap may happen in this call, so the caller decides which number the read shows by
    // copying its bytes before or after.
    if (from + n <= at || from >= at + 4)
        return false;
    Counted(ram, at);
    return true;
}

void TSimSwapCounter::BlockRead(QByteArray &ram, uint16_t at) { Counted(ram, at); }

// ---------------------------------------------------------------------------
// First generation

TSimOlderTariffSetup ParseSimOlderTariff(const TSimMeterConfig &config, const QJsonObject &device)
{
    TSimOlderTariffSetup s;
    // Keeps the low 27 bits, enough for eight decimal digits (99999999 is below 134217728). This
    // number stands when there is no tariff object or it names none.
    s.FabricationNumber = config.Id & 0x7FFFFFF;
    const std::optional<QJsonObject> tariff = TariffObject(device);
    if (!tariff)
        return s;
    const QJsonObject &o = *tariff;
    try {
        CheckKeys(o, {"decimals", "unit", "setup", "raw_threshold", "energy", "fabrication_number", "swap", "comment"});
        s.Decimals = uint8_t(SimDeviceWhole(o, "decimals", 0, 7, 3));
        if (o.contains(QStringLiteral("unit"))) {
            const QString unit = o.value(QStringLiteral("unit")).toString();
            if (unit != QLatin1String("GJ") && unit != QLatin1String("MWh"))
                throw ESimFieldError(QStringLiteral("unit"), tr("must be \"GJ\" or \"MWh\""));
            s.Gj = unit == QLatin1String("GJ");
        }
        s.Setup = Setup(o, false);
        s.RawThreshold = uint32_t(SimDeviceWhole(o, "raw_threshold", 0, 99999999, 0));
        s.Energy = uint32_t(SimDeviceWhole(o, "energy", 0, 99999999, 0));
        s.FabricationNumber = uint32_t(SimDeviceWhole(o, "fabrication_number", 0, 4294967295.0, s.FabricationNumber));
        // Parsed after the fabrication number, because the default of the exchanged meter and the
        // check that it differs both start from that value.
        s.Swap = ParseSimSwap(o, s.FabricationNumber);
    } catch (const ESimFieldError &e) {
        throw ESimFieldError(QStringLiteral("tariff.") + e.Field(), QString::fromStdString(e.what()));
    }
    return s;
}

void SimOlderTariffInitial(QByteArray &ram, const TSimOlderTariffSetup &s)
{
    // Six bytes from 0224h: the decimals, three zeros, the unit at 0228h (02h for GJ, 00h for MWh)
    // and a zero.
    ram.replace(kDecimalsAt, 6, Le(s.Decimals, 1) + QByteArray(3, '\0') + Le(s.Gj ? 0x02 : 0x00, 1) + QByteArray(1, '\0'));
    // Four BCD bytes hold the eight digits of the threshold, followed by the setup at 0294h and a
    // zero.
    ram.replace(kThresholdAt, 6, FloatToBcd(s.RawThreshold, 4) + Le(s.Setup, 1) + QByteArray(1, '\0'));
    ram.replace(kEnergyAt, 4, FloatToBcd(s.Energy, 4));
    ram.replace(kSimOlderFabricationAt, 4, Le(s.FabricationNumber, 4));
}

std::optional<QString> SimOlderTariffWrite(QByteArray &ram, int address, const QByteArray &data)
{
    // The data is 45h, the setup and four BCD bytes. Anything else yields nullopt, which tells the
    // caller that this is not a tariff write, as opposed to one refused.
    if (address != kTariffWriteAt || data.size() != 6 || uint8_t(data.at(0)) != kTariffWrite)
        return std::nullopt;
    const uint8_t setup = uint8_t(data.at(1));
    if (!KnownCondition(setup, false))
        return QStringLiteral("tariff write refused: setup %1h is no condition").arg(setup, 2, 16, QLatin1Char('0'));
    double raw = 0;
    // Decoded just to prove that the bytes are BCD; the RAM takes them as received.
    if (!TryBcdToFloat(data.constData() + 2, 4, raw))
        return QStringLiteral("tariff write refused: the threshold %1 is no BCD number").arg(QString::fromLatin1(data.mid(2).toHex(' ')));
    // The order turns round: the command carries the setup first, the RAM has it after the
    // threshold. The zero at 0295h is not touched.
    ram.replace(kThresholdAt, 5, data.mid(2, 4) + char(setup));
    return QString();
}

// ---------------------------------------------------------------------------
// Second generation

TSimFw2TariffSetup ParseSimFw2Tariff(const QJsonObject &fw2)
{
    TSimFw2TariffSetup s;
    const std::optional<QJsonObject> tariff = TariffObject(fw2);
    // TariffObject runs before the try block, so its own error keeps the plain field name
    // "tariff".
    if (!tariff)
        return s;
    const QJsonObject &o = *tariff;
    try {
        CheckKeys(o, {"setup", "threshold", "start", "end", "temperature_limit", "bonus_password", "comment"});
        s.Setup = Setup(o, true);
        s.Threshold = SimDeviceNumber(o, "threshold", 0, 1e9, 0);
        ParseTime(o, "start", s.StartHour, s.StartMinute);
        ParseTime(o, "end", s.EndHour, s.EndMinute);
        s.TemperatureLimit = SimDeviceNumber(o, "temperature_limit", 0, 130, s.TemperatureLimit);
        if (o.contains(QStringLiteral("bonus_password"))) {
            const QJsonValue p = o.value(QStringLiteral("bonus_password"));
            // A value that is no string becomes an empty array and fails the same length check.
            // "01020304" is stored as 0x04030201, which BonusMalus matches with the command bytes
            // 04 03 02 01.
            const QByteArray b = p.isString() ? SimDeviceHexBytes(p.toString()) : QByteArray();
            if (b.size() != 4)
                throw ESimFieldError(QStringLiteral("bonus_password"), tr("must be 8 hexadecimal digits"));
            // As typed in the tool: the first byte written is the least significant.
            s.BonusPassword = uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 | uint32_t(uint8_t(b[2])) << 16 |
                              uint32_t(uint8_t(b[3])) << 24;
        }
    } catch (const ESimFieldError &e) {
        throw ESimFieldError(QStringLiteral("tariff.") + e.Field(), QString::fromStdString(e.what()));
    }
    return s;
}

TSimFw2Tariff::TSimFw2Tariff(const TSimFw2TariffSetup &s, int type, uint16_t modeAt, uint16_t limitAt)
    : m_type(type), m_modeAt(modeAt), m_limitAt(limitAt), m_startHour(s.StartHour), m_startMinute(s.StartMinute),
      m_endHour(s.EndHour), m_endMinute(s.EndMinute), m_limit(s.TemperatureLimit), m_password(s.BonusPassword),
      m_initial(s)
{
}

void TSimFw2Tariff::WriteInitial(QByteArray &ram) const
{
    // Restores mode and threshold as configured, but not the time window, limit or password, which
    // later commands change in the object.
    ram.replace(m_modeAt, 1, Le(m_initial.Setup, 1));
    ram.replace(m_limitAt, 4, FloatToReal32(m_initial.Threshold));
}

std::optional<QString> TSimFw2Tariff::Command(QByteArray &ram, const QByteArray &c)
{
    if (c.size() < 2 || uint8_t(c.at(0)) != 0x20)
        return std::nullopt;
    const uint8_t code = uint8_t(c.at(1));
    if (code == 0x45) {
        if (c.size() != 7)
            return QStringLiteral("tariff setup refused: %1 bytes instead of 7").arg(c.size());
        const uint8_t setup = uint8_t(c.at(2));
        // The bonus/malus values 10h to 30h are no conditions and are refused here; that mode is
        // set through BonusMalus.
        if (!KnownCondition(setup, true))
            return QStringLiteral("tariff setup refused: %1h is no condition").arg(setup, 2, 16, QLatin1Char('0'));
        const double threshold = Real32ToFloat(c.mid(3, 4));
        // The finite test comes first because a NaN would pass the comparison with 0.
        if (!std::isfinite(threshold) || threshold < 0)
            return QStringLiteral("tariff setup refused: the threshold is no number of 0 or more");
        ram.replace(m_modeAt, 1, Le(setup, 1));
        ram.replace(m_limitAt, 4, c.mid(3, 4));
        return QString();
    }
    if (code == 0x4A) {
        if (c.size() != 6)
            return QStringLiteral("tariff time refused: %1 bytes instead of 6").arg(c.size());
        const int minute = uint8_t(c.at(2)), hour = uint8_t(c.at(3));
        // Low byte first, in minutes: E0 01 is 480. The limits 1 to 1439 keep the end from falling
        // on the start.
        const int duration = uint8_t(c.at(4)) | (uint8_t(c.at(5)) << 8);
        if (hour > 23 || minute > 59 || duration < 1 || duration > 1439)
            return QStringLiteral("tariff time refused: start %1:%2, %3 minutes")
                .arg(hour, 2, 10, QLatin1Char('0'))
                .arg(minute, 2, 10, QLatin1Char('0'))
                .arg(duration);
        // The window may run past midnight: 22:30 with 480 minutes is 1350 + 480 = 1830, less 1440
        // is 390, so it ends at 06:30.
        const int end = (hour * 60 + minute + duration) % 1440;
        m_startHour = uint8_t(hour);
        m_startMinute = uint8_t(minute);
        m_endHour = uint8_t(end / 60);
        m_endMinute = uint8_t(end % 60);
        return QString();
    }
    return std::nullopt;
}

QString TSimFw2Tariff::BonusMalus(QByteArray &ram, const QByteArray &d)
{
    // Only the Brisca E meters (types 4 and 5) have the bonus/malus tariff.
    if (m_type != 4 && m_type != 5)
        return QStringLiteral("bonus/malus refused: a meter of type %1 has none").arg(m_type);
    // Switching on takes 15 bytes, with 01h at 9, the limit at 10 to 13 and the power calculation
    // flag at 14. Switching off takes 13 bytes with the limit at 9 to 12. The length test guards
    // the fixed offsets read below.
    const bool on = d.size() == 15 && uint8_t(d.at(9)) == 0x01;
    if (!on && d.size() != 13)
        return QStringLiteral("bonus/malus refused: %1 bytes").arg(d.size());
    const uint32_t password = Be(d, 5);
    // The password is set by the first use while it is still the factory's 0.
    if (m_password != 0 && password != m_password)
        return QStringLiteral("bonus/malus refused: wrong password");
    const double limit = Real32ToFloat(d.mid(on ? 10 : 9, 4));
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(limit >= 0 && limit <= 130))
        return QStringLiteral("bonus/malus refused: temperature limit out of 0..130");
    // Stored after the last check, so a command refused for its limit does not set the password.
    m_password = password;
    m_limit = limit;
    // On gives 10h, or 30h with power calculation; off gives 0, which also clears a condition set
    // before. The threshold in RAM stays.
    ram.replace(m_modeAt, 1, Le(on ? (kBonusMalus | (uint8_t(d.at(14)) ? kPowerCalculation : 0)) : 0, 1));
    return QString();
}

QByteArray TSimFw2Tariff::Block60Window(const QByteArray &ram) const
{
    // Eight bytes: the threshold as it stands in RAM, then start and end, each with the minute
    // before the hour as in the 4Ah command.
    return ram.mid(m_limitAt, 4) + Le(m_startMinute, 1) + Le(m_startHour, 1) + Le(m_endMinute, 1) + Le(m_endHour, 1);
}

QJsonObject TSimFw2Tariff::StateJson(const QByteArray &ram) const
{
    // Setup and threshold come from the RAM passed in, so they show what was last written there;
    // the other fields come from the object.
    return QJsonObject{
        {QStringLiteral("setup"), int(Setup(ram))},
        {QStringLiteral("threshold"), Real32ToFloat(ram.mid(m_limitAt, 4))},
        {QStringLiteral("start"), QStringLiteral("%1:%2").arg(m_startHour, 2, 10, QLatin1Char('0')).arg(m_startMinute, 2, 10, QLatin1Char('0'))},
        {QStringLiteral("end"), QStringLiteral("%1:%2").arg(m_endHour, 2, 10, QLatin1Char('0')).arg(m_endMinute, 2, 10, QLatin1Char('0'))},
        {QStringLiteral("temperature_limit"), m_limit},
    };
}
