#include "sim_history.h"

#include "sim_fw2_lcd.h"

#include "sim_telegram.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"

#include <QCoreApplication>

#include <cmath>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("sim_history", text); }

constexpr double kPi = 3.14159265358979323846;
const QByteArray kE5(1, char(0xE5));

// A repeatable number in [0, 1) for a day or an hour.
double Noise(uint32_t seed, int64_t n)
{
    uint64_t x = uint64_t(n) * 0x9E3779B97F4A7C15ull ^ (uint64_t(seed) << 32 | seed);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB93FE1A85EC9ull;
    x ^= x >> 33;
    return double(x >> 11) / double(1ull << 53);
}

int Int(const QJsonObject &o, const char *key, int min, int max, int fallback)
{
    const QString k = QLatin1String(key);
    if (!o.contains(k))
        return fallback;
    const QJsonValue v = o.value(k);
    if (!v.isDouble() || v.toDouble() < min || v.toDouble() > max || v.toDouble() != std::floor(v.toDouble()))
        throw ESimFieldError(k, tr("must be a whole number from %1 to %2").arg(min).arg(max));
    return v.toInt();
}

}  // namespace

TSimHistorySetup ParseSimHistory(const QJsonObject &o)
{
    static const QStringList known = {"days", "daily_mean", "records", "interval", "capacity", "hourly_flags",
                                      "daily_flags", "error_track", "seed", "comment"};
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw ESimFieldError(it.key(), tr("unknown field"));
    TSimHistorySetup s;
    s.Present = true;
    s.Days = Int(o, "days", 0, 5000, s.Days);
    if (o.contains(QStringLiteral("daily_mean"))) {
        const QJsonValue v = o.value(QStringLiteral("daily_mean"));
        if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 10000)
            throw ESimFieldError(QStringLiteral("daily_mean"), tr("must be a number from 0 to 10000"));
        s.DailyMean = v.toDouble();
    }
    s.Records = Int(o, "records", 0, 20000, s.Records);
    s.IntervalMinutes = Int(o, "interval", 1, 1440, s.IntervalMinutes);
    // A block ring holds at least one block, and no more than its 16-bit
    // block index reaches (absent: one more than written).
    s.Capacity = Int(o, "capacity", 1, 65535, 0);
    s.HourlyFlags = uint8_t(Int(o, "hourly_flags", 0, 255, s.HourlyFlags));
    s.DailyFlags = uint8_t(Int(o, "daily_flags", 0, 255, s.DailyFlags));
    if (o.contains(QStringLiteral("error_track"))) {
        if (!o.value(QStringLiteral("error_track")).isBool())
            throw ESimFieldError(QStringLiteral("error_track"), tr("must be true or false"));
        s.ErrorTrack = o.value(QStringLiteral("error_track")).toBool();
    }
    s.Seed = uint32_t(Int(o, "seed", 0, 1000000, 1));
    return s;
}

// ---------------------------------------------------------------------------

TSimHistoryModel::TSimHistoryModel(const TSimHistorySetup &setup, QDateTime now) : m_setup(setup), m_now(std::move(now))
{
    // Whole minutes, so that records fall on their interval.
    m_now.setTime(QTime(m_now.time().hour(), m_now.time().minute()));
    // Before the summed days the register grows by the mean day; from there
    // on by each day's own consumption, so it rises through every midnight.
    constexpr int kSummedDays = 4000;
    m_dayStart.resize(kSummedDays + 1);
    const QDateTime first(m_now.date().addDays(-kSummedDays), QTime(0, 0));
    m_dayStart[kSummedDays] = 100000 + m_setup.DailyMean * (double(first.toSecsSinceEpoch()) / 86400.0 - 19000.0);
    for (int k = kSummedDays; k > 0; --k)
        m_dayStart[size_t(k - 1)] = m_dayStart[size_t(k)] + DailyConsumption(k);
}

double TSimHistoryModel::EnergyAtStartOf(int daysAgo) const
{
    const int last = int(m_dayStart.size()) - 1;
    if (daysAgo <= last)
        return m_dayStart[size_t(std::max(daysAgo, 0))];
    return m_dayStart[size_t(last)] - m_setup.DailyMean * (daysAgo - last);
}

double TSimHistoryModel::DailyConsumption(int daysAgo) const
{
    const QDate day = m_now.date().addDays(-daysAgo);
    // Heating: most in January, little in July; less at weekends (offices).
    const double season = 1.0 + 0.75 * std::cos(2 * kPi * (day.dayOfYear() - 15) / 365.25);
    const double week = day.dayOfWeek() >= 6 ? 0.7 : 1.0;
    const double noise = 0.85 + 0.3 * Noise(m_setup.Seed, day.toJulianDay());
    return m_setup.DailyMean * season * week * noise;
}

TSimHistoryModel::TState TSimHistoryModel::StateAt(const QDateTime &t) const
{
    TState s{};
    s.Time = t;
    const int daysAgo = int(t.date().daysTo(m_now.date()));
    const double dayUse = DailyConsumption(std::max(daysAgo, 0));
    // Cumulative energy: a register that started long ago, a mean day per day.
    const double days = double(t.toSecsSinceEpoch()) / 86400.0 - 19000.0;
    const double hourOfDay = t.time().hour() + t.time().minute() / 60.0;
    const double dayShape = 1.0 + 0.5 * std::sin(2 * kPi * (hourOfDay - 9) / 24);
    // Cumulative energy: the register at the start of the day plus the part
    // of the day's consumption used by this hour.
    s.Energy = EnergyAtStartOf(daysAgo) + dayUse * hourOfDay / 24;
    s.Power = dayUse / 24 * dayShape;
    const double season = 1.0 + 0.75 * std::cos(2 * kPi * (t.date().dayOfYear() - 15) / 365.25);
    s.T1 = 55 + 12 * season + 2 * Noise(m_setup.Seed + 7, t.toSecsSinceEpoch() / 3600);
    const double dt = 8 + 6 * season;
    s.T2 = s.T1 - dt;
    s.Flow = s.Power / (1.163 * dt);
    s.Volume = 2000 + s.Energy / (1.163 * 20);
    s.Counter1 = 500 + days * 0.3;
    s.Counter2 = 200 + days * 0.1;
    s.Errors = Noise(m_setup.Seed + 3, t.toSecsSinceEpoch() / 3600) < 0.03 ? 0x0004 : 0;
    return s;
}

// ---------------------------------------------------------------------------

void WriteOlderDailyRing(QByteArray &eeprom, const TSimHistoryModel &model, int days)
{
    // The newest value is yesterday's; its word's byte address is the pointer.
    const QDate newest = model.Now().date().addDays(-1);
    eeprom.replace(0x0296, 4, DateTimeToDateTimeF(QDateTime(newest, QTime(0, 0))));
    eeprom.replace(0x0229, 2, QByteArray(2, '\0'));  // kWh
    eeprom.replace(0x0225, 1, QByteArray(1, '\0'));  // multiplier 10^0
    eeprom.replace(0x0400, 1024, QByteArray(1024, char(0xFF)));
    int slot = 0;
    for (int d = days; d >= 1; --d) {
        const int count = std::clamp(int(std::lround(model.DailyConsumption(d))), 0, 0xFFFE);
        slot = (days - d) % 512;
        eeprom[0x0400 + 2 * slot] = char(count & 0xFF);
        eeprom[0x0400 + 2 * slot + 1] = char(count >> 8);
    }
    const int pointer = 0x0400 + 2 * slot;
    eeprom[0x0270] = char(pointer & 0xFF);
    eeprom[0x0271] = char(pointer >> 8);
}

uint16_t WriteFw2DailyRing(QByteArray &eeprom, bool large, int top, const TSimHistoryModel &model, int days,
                           double countsPerUnit)
{
    constexpr int kBase = 0x0550;
    // Ring offset to EEPROM address.
    auto address = [large](int offset) { return large ? kBase + offset : offset < 512 ? offset : 1600 + offset - 512; };
    const int first = large ? 0 : 2;
    const int last = large ? top : 958;
    for (int o = 0; o < (large ? 4096 - kBase : 960); ++o)
        eeprom[address(o)] = char(0xFF);
    // The pointer is the offset of the next write; the firmware wraps it when
    // it writes there, and the small ring keeps 0 for "after the last slot".
    int next = first;
    for (int d = days; d >= 1; --d) {
        if (next > last || next == 0)
            next = first;
        const int count = std::clamp(int(std::lround(model.DailyConsumption(d) * countsPerUnit)), 0, 0xFFFE);
        eeprom[address(next)] = char(count & 0xFF);
        eeprom[address(next) + 1] = char(count >> 8);
        next += 2;
        if (!large && next > last)
            next = 0;
    }
    return uint16_t(large ? kBase + next : next);
}

// ---------------------------------------------------------------------------

TSimOlderMeterDevice::TSimOlderMeterDevice(const TSimHistorySetup &setup, const QByteArray &lcdOption,
                                           const TSimOlderTariffSetup &tariff)
    : m_eeprom(0x10000, '\0'), m_ram(0x10000, '\0'), m_swap(tariff.Swap)
{
    SimOlderTariffInitial(m_ram, tariff);
    if (setup.Present)
        WriteOlderDailyRing(m_eeprom, TSimHistoryModel(setup), setup.Days);
    m_ram.replace(kSimLcdOptionAddress, lcdOption.size(), lcdOption);
}

std::optional<QByteArray> TSimOlderMeterDevice::SndUd(uint8_t ci, const QByteArray &d)
{
    if (ci != mbus::CI_DATA_SEND || d.size() < 2 || uint8_t(d.at(0)) != 0x0F)
        return std::nullopt;
    auto at = [&d](int i) { return uint8_t(d.at(i)); };
    // The older memory read: 0F 2F mt lo hi n.
    if (d.size() == 6 && at(1) == 0x2F) {
        const QByteArray &memory = at(2) == 0x00 ? m_ram : m_eeprom;
        const int address = at(3) | (at(4) << 8);
        const int n = at(5);
        m_pending = d + memory.mid(address, n).leftJustified(n, '\0');
        if (at(2) == 0x00)
            m_swap.MemoryRead(m_ram, kSimOlderFabricationAt, address, n);
        return kE5;
    }
    // The memory write: 0F 1F mt lo hi len data, refused whole when it runs
    // past the end of its memory.
    if (d.size() >= 6 && at(1) == 0x1F && d.size() == 6 + at(5)) {
        QByteArray &memory = at(2) == 0x00 ? m_ram : m_eeprom;
        const int address = at(3) | (at(4) << 8);
        if (address + at(5) > memory.size())
            return Refuse(QStringLiteral("memory write refused: %1 bytes at %2h run past the end")
                              .arg(at(5))
                              .arg(address, 4, 16, QLatin1Char('0')));
        m_pending.reset();
        // The tariff write shares its place with the display option.
        if (at(2) == 0x00)
            if (auto refusal = SimOlderTariffWrite(m_ram, address, d.mid(6)))
                return refusal->isEmpty() ? kE5 : Refuse(*refusal);
        memory.replace(address, at(5), d.mid(6));
        return kE5;
    }
    return std::nullopt;
}

std::optional<QByteArray> TSimOlderMeterDevice::ReqUd2(const TSimMeterConfig &identity, uint8_t address, uint8_t access)
{
    if (!m_pending)
        return std::nullopt;
    TSimTelegram t;
    t.C = 0x08;
    t.CI = 0x72;
    t.UserData = QByteArray(12, '\0') + *m_pending;
    t.CountAccess = true;
    return BuildAnswerFrame(t, identity, address, access);
}
