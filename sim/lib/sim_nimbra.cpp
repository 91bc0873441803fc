/*
 * Plays a pulse counter on the bus from settings in the scenario's JSON. A setup is checked and
 * parsed once, then lives in the device object, where master telegrams change it. Received user
 * data is first split into records: if each is a selection record, the list is kept for the
 * following REQ_UD2s; otherwise the telegram is a write and ends the selection. An answer is
 * computed from the current settings when it is asked for, so a value written earlier shows in the
 * next selected readout. Clock and billing dates derive from the PC's time plus an offset.
 */
#include "sim_nimbra.h"

#include "sim_telegram.h"

#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <cmath>

namespace {

// The one-byte M-Bus acknowledgement. SndUd returns it for a refused write too, so it says nothing
// about whether a setting changed.
const QByteArray kE5(1, char(0xE5));

QString tr(const char *text) { return QCoreApplication::translate("sim_nimbra", text); }

// Data field lengths by the DIF's low four bits (Dh variable, Fh special: not taken).
constexpr int kLength[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, -1, 6, -1};

// Least significant byte first: the loop starts at the last byte, so 78 56 34 12 gives 12345678h.
// The caller makes sure that n bytes exist from at on, and n above 4 would push the high bytes out
// of the result.
uint32_t Le(const QByteArray &b, int at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(at + i));
    return v;
}

// The decimal digits of a number as BCD nibbles in a 32-bit value (12345678 -> 0x12345678).
uint32_t DigitsAsHex(uint32_t value) { return QString::number(value).toUInt(nullptr, 16); }

// One data record of a telegram the master sent.
struct TRecord {
    QByteArray Dib, Vib, Data;
    int Storage = 0;
    int Function = 0;
    int Code = 0;  // DIF bits 0-3
};

// The records of user data; false when one cannot be followed.
bool Records(const QByteArray &d, QVector<TRecord> &out)
{
    const int n = int(d.size());
    int i = 0;
    while (i < n) {
        TRecord r;
        const uint8_t dif = uint8_t(d.at(i));
        // The filler byte 2Fh must be tested before the check below, since its low four bits are
        // Fh too and it would end the parsing as a special DIF.
        if (dif == 0x2F) {
            ++i;
            continue;
        }
        if ((dif & 0x0F) == 0x0F)
            return false;
        r.Code = dif & 0x0F;
        r.Function = (dif >> 4) & 0x03;
        r.Storage = (dif >> 6) & 0x01;
        r.Dib += char(dif);
        int shift = 1;
        bool more = dif & 0x80;
        ++i;
        while (more) {
            if (i >= n)
                return false;
            const uint8_t dife = uint8_t(d.at(i++));
            r.Dib += char(dife);
            // The DIF gives storage bit 0 and each DIFE four more bits above it. DIB 88 07 is
            // therefore storage 7 << 1 = 14, and C8 07 is storage 15.
            r.Storage |= (dife & 0x0F) << shift;
            shift += 4;
            more = dife & 0x80;
        }
        // A record has at least one VIB byte, hence the test at the end. The byte is appended
        // first and i moves on in the condition, so i stands on the first data byte when the loop
        // ends.
        do {
            if (i >= n)
                return false;
            r.Vib += d.at(i);
        } while (uint8_t(d.at(i++)) & 0x80);
        const int len = kLength[r.Code];
        // Catches the variable length code Dh, whose table entry is -1, as well as data cut off by
        // the end of the telegram.
        if (len < 0 || i + len > n)
            return false;
        r.Data = d.mid(i, len);
        i += len;
        out << r;
    }
    return true;
}

QByteArray Vib(std::initializer_list<uint8_t> b)
{
    QByteArray out;
    for (uint8_t x : b)
        out += char(x);
    return out;
}

}  // namespace

TSimNimbraSetup ParseSimNimbra(const TSimMeterConfig &config, const QJsonObject &o)
{
    static const QStringList known = {"password", "meter_id", "fabrication_number", "customer_location", "firmware",
                                      "medium", "unit", "pulse_shift", "pulse_mantissa", "index", "volume_vif",
                                      "flow_vif", "flow", "flow_min", "flow_max", "billing_day", "billing_hour",
                                      "next_due_date", "history", "comment"};
    // A misspelt key is refused by name instead of leaving its setting at the default unnoticed.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw ESimFieldError(it.key(), tr("unknown field"));
    if (config.Type != 24)
        throw ESimFieldError(QString(), tr("needs a meter of type 24"));
    constexpr qint64 kEight = 99999999;
    TSimNimbraSetup s;
    s.Password = uint32_t(SimDeviceWhole(o, "password", 0, kEight, 0));
    // The header ID holds decimal digits as nibbles, so its hexadecimal text reads as the decimal
    // number: 12345678h becomes 12345678. An ID with a nibble A to F does not convert, and the
    // default is then 0.
    bool decimal = false;
    const uint32_t fromHeader = QString::number(config.Id, 16).toUInt(&decimal, 10);
    s.MeterId = uint32_t(SimDeviceWhole(o, "meter_id", 0, kEight, decimal ? fromHeader : 0));
    s.FabricationNumber = uint32_t(SimDeviceWhole(o, "fabrication_number", 0, kEight, 0));
    s.CustomerLocation = uint32_t(SimDeviceWhole(o, "customer_location", 0, kEight, 0));
    s.Firmware = uint8_t(SimDeviceWhole(o, "firmware", 0, 255, 1));
    s.Medium = uint8_t(SimDeviceWhole(o, "medium", 0, 9, config.Medium <= 9 ? config.Medium : 7));
    s.Unit = uint8_t(SimDeviceWhole(o, "unit", 0, 47, 19));
    s.PulseShift = uint8_t(SimDeviceWhole(o, "pulse_shift", 0, 31, 0));
    s.PulseMantissa = uint32_t(SimDeviceWhole(o, "pulse_mantissa", 0, 0x7FFFFFFF, 1));
    s.Index = uint32_t(SimDeviceWhole(o, "index", 0, kEight, 0));
    s.VolumeVif = uint8_t(SimDeviceWhole(o, "volume_vif", 0x10, 0x17, 0x13));
    s.FlowVif = uint8_t(SimDeviceWhole(o, "flow_vif", 0x38, 0x3F, 0x3B));
    s.Flow = int32_t(SimDeviceWhole(o, "flow", 0, 0x7FFFFFFF, 0));
    s.FlowMin = int32_t(SimDeviceWhole(o, "flow_min", 0, 0x7FFFFFFF, 0));
    s.FlowMax = int32_t(SimDeviceWhole(o, "flow_max", 0, 0x7FFFFFFF, 0));
    s.BillingDay = uint8_t(SimDeviceWhole(o, "billing_day", 1, 28, 28));
    s.BillingHour = uint8_t(SimDeviceWhole(o, "billing_hour", 0, 23, 1));
    if (o.contains(QStringLiteral("next_due_date"))) {
        const QDate d = QDate::fromString(o.value(QStringLiteral("next_due_date")).toString(), Qt::ISODate);
        if (!d.isValid() || d.year() < 2000 || d.year() > 2099)
            throw ESimFieldError(QStringLiteral("next_due_date"), tr("must be a date \"YYYY-MM-DD\" from 2000 to 2099"));
        s.NextDueDate = d;
    }
    if (o.contains(QStringLiteral("history"))) {
        const QJsonValue h = o.value(QStringLiteral("history"));
        // The limit matches Answer, which serves history values for storages 1 to 14; the first
        // entry belongs to storage 1.
        if (!h.isArray() || h.toArray().size() > 14)
            throw ESimFieldError(QStringLiteral("history"), tr("must be a list of up to 14 volumes"));
        for (const QJsonValue &v : h.toArray()) {
            if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || v.toDouble() < 0 || v.toDouble() > kEight)
                throw ESimFieldError(QStringLiteral("history"), tr("must be a list of up to 14 volumes"));
            s.History << uint32_t(v.toDouble());
        }
    }
    return s;
}

std::unique_ptr<TSimDevice> MakeSimNimbra(const TSimMeterConfig &config)
{
    // Without a "nimbra" object, toObject() yields an empty one and the device starts with the
    // default of each setting.
    return std::make_unique<TSimNimbraDevice>(ParseSimNimbra(config, config.Device.value(QStringLiteral("nimbra")).toObject()),
                                              config);
}

void CheckSimNimbra(const TSimMeterConfig &config)
{
    if (!config.Device.contains(QStringLiteral("nimbra")))
        return;
    const QJsonValue v = config.Device.value(QStringLiteral("nimbra"));
    if (!v.isObject())
        throw ESimFieldError(QStringLiteral("nimbra"), tr("must be an object"));
    // Parsed only for its exceptions; the setup is thrown away. The field is put under its parent,
    // so "flow" is reported as "nimbra.flow", and an error without a field as "nimbra" alone.
    try {
        ParseSimNimbra(config, v.toObject());
    } catch (const ESimFieldError &e) {
        throw ESimFieldError(QStringLiteral("nimbra") + (e.Field().isEmpty() ? QString() : QStringLiteral(".") + e.Field()),
                             QString::fromStdString(e.what()));
    }
}

// ---------------------------------------------------------------------------

TSimNimbraDevice::TSimNimbraDevice(const TSimNimbraSetup &setup, const TSimMeterConfig &config)
    : m_s(setup), m_config(config)
{
    // Taken from the PC once, Monday being 1 and Sunday 7. Setting the clock does not touch it;
    // only a write of the weekday record does.
    m_dayOfWeek = uint8_t(QDate::currentDate().dayOfWeek());
}

QDateTime TSimNimbraDevice::Clock() const { return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs); }

QDate TSimNimbraDevice::BillingDate(int storage) const
{
    // The last billing day before today, then one month further back per storage.
    const QDate today = Clock().date();
    // The billing day is limited to 28 on parsing and on writing, so the date exists in every
    // month. With day 28 and today 28 May, the date is not before today and moves to 28 April;
    // storage 3 is then 28 February.
    QDate last(today.year(), today.month(), m_s.BillingDay);
    if (last >= today)
        last = last.addMonths(-1);
    return last.addMonths(-(storage - 1));
}

QByteArray TSimNimbraDevice::Answer(const TSelected &s) const
{
    // The answer record: the selection's DIB with the device's data field
    // code, the VIB as selected, and the value.
    auto record = [&s](uint8_t code, const QByteArray &data) {
        // Only the low four bits of the DIF change, so extension, storage and function bits come
        // back as selected: 48h with code 0Ch becomes 4Ch.
        QByteArray dib = s.Dib;
        dib[0] = char((uint8_t(dib.at(0)) & 0xF0) | code);
        return dib + s.Vib + data;
    };
    const QByteArray &v = s.Vib;
    const bool plain = s.Function == 0;
    if (v == Vib({m_s.VolumeVif}) && plain) {
        if (s.Storage == 0)
            return record(0x0C, FloatToBcd(m_s.Index, 4));
        // A billing date beyond the configured history is answered with volume 0, while a storage
        // above 14 gets no record at all.
        if (s.Storage <= 14)
            return record(0x0C, FloatToBcd(s.Storage <= m_s.History.size() ? m_s.History.at(s.Storage - 1) : 0, 4));
        return {};
    }
    if (v == Vib({m_s.FlowVif}) && s.Storage == 0) {
        // Function 1 selects the maximum and 2 the minimum; any other function gives the current
        // flow.
        const int32_t flow = s.Function == 1 ? m_s.FlowMax : s.Function == 2 ? m_s.FlowMin : m_s.Flow;
        return record(0x04, IntToBytes(flow, 4));
    }
    if (v == Vib({0x6D})) {
        if (s.Storage == 0)  // the clock, or when the extreme flows were seen (an hour ago here)
            return record(0x04, DateTimeToDateTimeF(plain ? Clock() : Clock().addSecs(-3600)));
        if (s.Storage <= 14 && plain)
            return record(0x04, DateTimeToDateTimeF(QDateTime(BillingDate(s.Storage), QTime(m_s.BillingHour, 0))));
        return {};
    }
    if (!plain)
        return {};
    // This one VIB stands for several settings, told apart by the storage number alone. Write
    // takes storages 0, 1 and 2 under the same numbers, so both places must change together.
    if (v == Vib({0xFD, 0x3A})) {
        switch (s.Storage) {
        case 0: return record(0x01, Vib({m_s.PulseShift}));
        case 1: return record(0x01, Vib({m_s.Unit}));
        case 2: return record(0x04, IntToBytes(int32_t(m_s.PulseMantissa), 4));
        case 14: return record(0x01, Vib({m_s.VolumeVif}));
        case 15: return record(0x01, Vib({m_s.FlowVif}));
        default: return {};
        }
    }
    if (s.Storage != 0)
        return {};
    if (v == Vib({0x79}))
        return record(0x0C, FloatToBcd(m_s.MeterId, 4));
    if (v == Vib({0x78}))
        return record(0x0C, FloatToBcd(m_s.FabricationNumber, 4));
    if (v == Vib({0xFD, 0x10}))
        return record(0x0C, FloatToBcd(m_s.CustomerLocation, 4));
    if (v == Vib({0xFD, 0x0E}))
        return record(0x01, Vib({m_s.Firmware}));
    if (v == Vib({0xFD, 0x09}))
        return record(0x01, Vib({m_s.Medium}));
    if (v == Vib({0xFD, 0x63}))
        return record(0x01, Vib({m_dayOfWeek}));
    if (v == Vib({0xEC, 0x7E}))
        return record(0x02, DateToDateG(m_s.NextDueDate));
    if (v == Vib({0x23}))
        return record(0x01, Vib({m_s.BillingDay}));
    if (v == Vib({0x22}))
        return record(0x01, Vib({m_s.BillingHour}));
    return {};
}

std::optional<QByteArray> TSimNimbraDevice::SndUd(uint8_t ci, const QByteArray &data)
{
    if (ci != 0x51)
        return std::nullopt;
    QVector<TRecord> records;
    // An earlier selection survives such a telegram, because the return comes before anything is
    // cleared.
    if (!Records(data, records) || records.isEmpty())
        return kE5;  // received whole, not understood: acknowledged and dropped
    // One record with another data field code is enough to make the whole telegram a write, in
    // which selection records match no setting.
    const bool selection = std::all_of(records.begin(), records.end(), [](const TRecord &r) { return r.Code == 0x08; });
    if (selection) {
        m_selection.clear();
        for (const TRecord &r : std::as_const(records))
            m_selection << TSelected{r.Dib, r.Vib, r.Storage, r.Function};
        return kE5;
    }
    // After a write, ReqUd2 returns nothing of its own until the master selects again, even if the
    // write was refused.
    m_selection.clear();
    Write(data);
    return kE5;
}

void TSimNimbraDevice::Write(const QByteArray &data)
{
    // The result needs no check here: SndUd has already followed the same bytes to their end.
    QVector<TRecord> records;
    Records(data, records);
    // The password record opens the protected settings for this telegram only.
    bool open = false;
    // A pass of its own, so the password record counts wherever it stands in the telegram, even
    // after the settings it opens.
    for (const TRecord &r : std::as_const(records))
        if (r.Vib == Vib({0xFD, 0x16}) && r.Data.size() == 4 && Le(r.Data, 0, 4) == m_s.Password)
            open = true;
    for (const TRecord &r : std::as_const(records)) {
        const QByteArray &v = r.Vib;
        const int n = int(r.Data.size());
        if (v == Vib({0xFD, 0x16}) || r.Function != 0)
            continue;
        // Open to everyone: identification and customer location.
        if (v == Vib({0x79}) && r.Code == 0x0C && r.Storage == 0) {
            m_s.MeterId = uint32_t(BcdToFloat(r.Data));
            continue;
        }
        if (v == Vib({0xFD, 0x10}) && r.Code == 0x0C && r.Storage == 0) {
            m_s.CustomerLocation = uint32_t(BcdToFloat(r.Data));
            continue;
        }
        if (!open)
            continue;
        // From here on a value of the wrong size or out of range matches no branch and is dropped
        // silently, like a write without the password.
        if (v == Vib({0xFD, 0x09}) && n == 1 && uint8_t(r.Data.at(0)) <= 9)
            m_s.Medium = uint8_t(r.Data.at(0));
        else if (v == Vib({0xFD, 0x3A}) && r.Storage == 1 && n == 1 && uint8_t(r.Data.at(0)) <= 47)
            m_s.Unit = uint8_t(r.Data.at(0));
        else if (v == Vib({0xFD, 0x3A}) && r.Storage == 0 && n == 1)
            m_s.PulseShift = uint8_t(r.Data.at(0));
        else if (v == Vib({0xFD, 0x3A}) && r.Storage == 2 && n == 4)
            m_s.PulseMantissa = Le(r.Data, 0, 4);
        else if (v == Vib({m_s.VolumeVif}) && r.Code == 0x0C && r.Storage == 0)
            m_s.Index = uint32_t(BcdToFloat(r.Data));
        else if (v == Vib({0x6D}) && n == 4 && r.Storage == 0) {
            // Only the distance to the PC's clock is stored, so the device clock runs on: a time
            // ten minutes ahead gives an offset of 600 seconds. An invalid date leaves the clock
            // as it was.
            const QDateTime t = SerialToDateTime(DateTimeFToDateTime(r.Data));
            if (t.isValid())
                m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(t);
        } else if (v == Vib({0xFD, 0x63}) && n == 1 && uint8_t(r.Data.at(0)) >= 1 && uint8_t(r.Data.at(0)) <= 7)
            m_dayOfWeek = uint8_t(r.Data.at(0));
        else if (v == Vib({0xEC, 0x7E}) && n == 2) {
            const QDate d = SerialToDate(DateGToDate(r.Data));
            if (d.isValid())
                m_s.NextDueDate = d;
        } else if (v == Vib({0x23}) && n == 1 && uint8_t(r.Data.at(0)) >= 1 && uint8_t(r.Data.at(0)) <= 28)
            m_s.BillingDay = uint8_t(r.Data.at(0));
        else if (v == Vib({0x22}) && n == 1 && uint8_t(r.Data.at(0)) <= 23)
            m_s.BillingHour = uint8_t(r.Data.at(0));
    }
}

QJsonObject TSimNimbraDevice::StateJson() const
{
    // The 32-bit values are cast because QJsonValue has no constructor for unsigned numbers; a
    // double holds them exactly.
    return {{"meter_id", double(m_s.MeterId)},
            {"customer_location", double(m_s.CustomerLocation)},
            {"medium", m_s.Medium},
            {"unit", m_s.Unit},
            {"pulse_shift", m_s.PulseShift},
            {"pulse_mantissa", double(m_s.PulseMantissa)},
            {"index", double(m_s.Index)},
            {"billing_day", m_s.BillingDay},
            {"billing_hour", m_s.BillingHour},
            {"next_due_date", m_s.NextDueDate.toString(Qt::ISODate)},
            {"day_of_week", m_dayOfWeek},
            {"clock", Clock().toString(QStringLiteral("yyyy-MM-ddTHH:mm"))}};
}

std::optional<QByteArray> TSimNimbraDevice::ReqUd2(const TSimMeterConfig &identity, uint8_t address, uint8_t access)
{
    // Without a selection the link layer answers with the standard telegram.
    if (m_selection.isEmpty())
        return std::nullopt;
    QByteArray records;
    for (const TSelected &s : std::as_const(m_selection))
        records += Answer(s);
    // The header shows the meter ID and medium as set now.
    TSimMeterConfig now = identity;
    // The header wants the digits as nibbles, so meter ID 1234 becomes 00001234h. The change is
    // made on a copy, which leaves the caller's identity as it was.
    now.Id = DigitsAsHex(m_s.MeterId);
    now.Medium = m_s.Medium;
    // The twelve zero bytes hold the place of the variable structure's header, so the records
    // start where a master looks for them.
    const TSimTelegram telegram{0x08, 0x72, QByteArray(12, '\0') + records, true};
    return BuildAnswerFrame(telegram, now, address, access);
}
