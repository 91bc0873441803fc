/*
 * Encodes described meter records into the bytes of M-Bus answers. BuildVariableUserData calls
 * EncodeRecordData for each record, which picks length and coding from the first DIB byte and
 * hands the value to the integer, BCD, real, text or date path. BuildFixedUserData uses the same
 * integer and BCD encoders for its counters. Both leave the identity bytes of the header zero;
 * BuildAnswerFrame stamps them into a copy when the telegram is sent, so a changed identity shows
 * in the next answer. An ESimFieldError from an encoder is thrown again with the record or block
 * index before its field name.
 */
#include "sim_telegram.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbustypes.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

// Length of the data field by the DIF's data field code; -1: variable (LVAR),
// -2: not a data field a meter sends.
constexpr int kDataFieldLength[16] = {0, 1, 2, 3, 4, 4, 6, 8, -2, 1, 2, 3, 4, -1, 6, -2};

enum class TCoding { None, Binary, Real, Bcd, Variable, Invalid };
// Runs parallel to kDataFieldLength: both are indexed by the same code, so they change together.
// Code 4 gives 4 bytes Binary, code Ch 4 bytes Bcd.
constexpr TCoding kDataFieldCoding[16] = {
    TCoding::None, TCoding::Binary, TCoding::Binary, TCoding::Binary,
    TCoding::Binary, TCoding::Real, TCoding::Binary, TCoding::Binary,
    TCoding::Invalid, TCoding::Bcd, TCoding::Bcd, TCoding::Bcd,
    TCoding::Bcd, TCoding::Variable, TCoding::Bcd, TCoding::Invalid};

constexpr uint8_t kVifDate = 0x6C;      // type G date
constexpr uint8_t kVifDateTime = 0x6D;  // type F date-time

// Takes its argument by value, so the caller's array keeps its order.
QByteArray Reversed(QByteArray bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// The finite test is needed because infinity equals its own floor and would pass as whole.
bool IsWholeNumber(double v) { return std::isfinite(v) && std::floor(v) == v; }

// Gives two's complement, least significant byte first. The range check comes before the casts,
// since converting a double that the integer type cannot hold is undefined.
QByteArray EncodeInteger(double value, int length)
{
    if (!IsWholeNumber(value))
        throw ESimFieldError(QStringLiteral("value"), QCoreApplication::translate("sim_telegram", "%1 is not a whole number").arg(value));
    // Half of the unsigned range: 2 bytes give 32768, so -32768 to 32767 pass and 32768 is
    // refused.
    const double limit = std::ldexp(1.0, 8 * length - 1);
    if (value < -limit || value >= limit)
        throw ESimFieldError(QStringLiteral("value"),
                             QCoreApplication::translate("sim_telegram", "%1 does not fit into %2 signed bytes").arg(value).arg(length));
    // The 32-bit argument covers fields up to 4 bytes; the 6- and 8-byte fields are split by the
    // loop below.
    if (length <= 4)
        return IntToBytes(static_cast<int32_t>(static_cast<int64_t>(value)), length);
    QByteArray out;
    // Goes through the signed type because a negative double must not be cast straight to
    // unsigned. -2 in 6 bytes becomes FE FF FF FF FF FF.
    auto bits = static_cast<uint64_t>(static_cast<int64_t>(value));
    for (int i = 0; i < length; ++i, bits >>= 8)
        out.append(static_cast<char>(bits & 0xFF));
    return out;
}

// Unsigned only: a negative value is refused here, not coded with a sign digit.
QByteArray EncodeBcd(double value, int length)
{
    if (!IsWholeNumber(value) || value < 0)
        throw ESimFieldError(QStringLiteral("value"),
                             QCoreApplication::translate("sim_telegram", "%1 is not a whole number of zero or more").arg(value));
    // Two digits per byte: 4 bytes hold at most 99999999.
    if (value >= std::pow(10.0, 2 * length))
        throw ESimFieldError(QStringLiteral("value"),
                             QCoreApplication::translate("sim_telegram", "%1 has more than %2 BCD digits").arg(value).arg(2 * length));
    return FloatToBcd(value, length);
}

// Dates are given as ISO text: a type G date for VIF 6Ch with 2 bytes, a
// type F date-time for VIF 6Dh with 4 bytes.
QByteArray EncodeDateText(const QString &text, uint8_t vif, int length)
{
    // VIF and length must both match; a text for another combination falls through to the error at
    // the end.
    if (vif == kVifDate && length == 2) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            throw ESimFieldError(QStringLiteral("value"), QCoreApplication::translate("sim_telegram", "\"%1\" is no date (YYYY-MM-DD)").arg(text));
        return DateToDateG(date);
    }
    if (vif == kVifDateTime && length == 4) {
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        if (!dt.isValid())
            throw ESimFieldError(QStringLiteral("value"),
                                 QCoreApplication::translate("sim_telegram", "\"%1\" is no date-time (YYYY-MM-DDTHH:MM)").arg(text));
        return DateTimeToDateTimeF(dt);
    }
    throw ESimFieldError(QStringLiteral("value"),
                         QStringLiteral("a text value needs data field Dh, or VIF 6Ch with 2 bytes "
                                        "(date) or VIF 6Dh with 4 bytes (date-time)"));
}

}  // namespace

QByteArray EncodeRecordData(const TSimRecord &record, TSimByteOrder order)
{
    if (record.DIB.isEmpty())
        throw ESimFieldError(QStringLiteral("dib"), QCoreApplication::translate("sim_telegram", "is empty"));
    // Only the low four bits select the data field; the others carry function, storage number and
    // extension. DIF 84h and 04h both give code 4.
    const int code = static_cast<uint8_t>(record.DIB.at(0)) & 0x0F;
    const int length = kDataFieldLength[code];
    const TCoding coding = kDataFieldCoding[code];
    if (coding == TCoding::Invalid)
        throw ESimFieldError(QStringLiteral("dib"),
                             QCoreApplication::translate("sim_telegram", "data field code %1h is no value a meter sends").arg(code, 0, 16));
    // Tests for null, not for empty: an empty but non-null array counts as given. Raw bytes are
    // already in wire order and are returned without reordering; for variable length (-1) their
    // size is not checked.
    if (!record.Data.isNull()) {
        if (length >= 0 && record.Data.size() != length)
            throw ESimFieldError(QStringLiteral("data"),
                                 QCoreApplication::translate("sim_telegram", "holds %1 bytes, the DIF asks for %2").arg(record.Data.size()).arg(length));
        return record.Data;
    }
    if (coding == TCoding::None) {
        if (!record.Value.isUndefined() && !record.Value.isNull())
            throw ESimFieldError(QStringLiteral("value"), QCoreApplication::translate("sim_telegram", "data field 0 carries no value"));
        return {};
    }
    if (record.Value.isUndefined() || record.Value.isNull())
        throw ESimFieldError(QStringLiteral("value"), QCoreApplication::translate("sim_telegram", "is missing"));

    // Drops the extension bit, so ECh (a date followed by VIFEs) is still recognised as 6Ch.
    // Without a VIF a text can never match a date.
    const uint8_t vif = record.VIB.isEmpty() ? 0 : static_cast<uint8_t>(record.VIB.at(0)) & 0x7F;
    QByteArray out;
    // Returns from inside this branch, so the byte order of the telegram does not reverse the text
    // a second time or move its length byte.
    if (coding == TCoding::Variable) {
        if (!record.Value.isString())
            throw ESimFieldError(QStringLiteral("value"), QCoreApplication::translate("sim_telegram", "data field Dh takes a text"));
        const QByteArray text = record.Value.toString().toLatin1();
        // BFh is the highest length byte that announces plain text in a variable length field;
        // larger ones announce other kinds of content.
        if (text.size() > 0xBF)
            throw ESimFieldError(QStringLiteral("value"), QCoreApplication::translate("sim_telegram", "text longer than 191 characters"));
        // A text goes last character first; its length byte stays in front.
        return QByteArray(1, static_cast<char>(text.size())) + Reversed(text);
    }
    if (record.Value.isString()) {
        out = EncodeDateText(record.Value.toString(), vif, length);
    } else if (!record.Value.isDouble()) {
        throw ESimFieldError(QStringLiteral("value"), QCoreApplication::translate("sim_telegram", "must be a number or a text"));
    } else {
        const double v = record.Value.toDouble();
        // None, Variable and Invalid have already left the function, so the default case is not
        // reached.
        switch (coding) {
        case TCoding::Binary: out = EncodeInteger(v, length); break;
        case TCoding::Real: out = FloatToReal32(v); break;
        case TCoding::Bcd: out = EncodeBcd(v, length); break;
        default: break;
        }
    }
    return order == TSimByteOrder::MsbFirst ? Reversed(out) : out;
}

// Status is the only header byte set here. Manufacturer data is used only in the last telegram;
// with MoreFollows it is left out.
QByteArray BuildVariableUserData(const QVector<TSimRecord> &records, uint8_t status,
                                 TSimByteOrder order, TSimMore more,
                                 const QByteArray &manufacturerData)
{
    // ID, manufacturer, version and medium are stamped when the frame is sent.
    QByteArray data(12, '\0');
    data[9] = static_cast<char>(status);
    for (int i = 0; i < records.size(); ++i) {
        try {
            data += records[i].DIB + records[i].VIB + EncodeRecordData(records[i], order);
        } catch (const ESimFieldError &e) {
            // Puts the record's place before the field: "value" of the third record becomes
            // "records[2].value".
            throw ESimFieldError(QStringLiteral("records[%1].%2").arg(i).arg(e.Field()), QString::fromStdString(e.what()));
        }
    }
    if (more == TSimMore::MoreFollows)
        data.append('\x1F');
    else if (!manufacturerData.isEmpty())
        data += QByteArray(1, '\x0F') + manufacturerData;
    return data;
}

QByteArray BuildFixedUserData(const QVector<TSimFixedBlock> &blocks, uint8_t status, TSimByteOrder order)
{
    QByteArray data(6, '\0');
    data[5] = static_cast<char>(status);
    // One status bit decides the coding of the counters in all blocks.
    const bool binary = (status & 0x01) != 0;
    auto reorder = [order](QByteArray b) { return order == TSimByteOrder::MsbFirst ? Reversed(b) : b; };
    for (int i = 0; i < blocks.size(); ++i) {
        const TSimFixedBlock &b = blocks[i];
        const QString prefix = QStringLiteral("fixed[%1].").arg(i);
        if (b.Medium < 0 || b.Medium > 15)
            throw ESimFieldError(prefix + QStringLiteral("medium"), QCoreApplication::translate("sim_telegram", "must be 0 to 15"));
        // A unit code above 63 would spill into the two top bits, which hold part of the medium.
        if (b.Unit1 < 0 || b.Unit1 > 63 || b.Unit2 < 0 || b.Unit2 > 63)
            throw ESimFieldError(prefix + QStringLiteral("units"), QCoreApplication::translate("sim_telegram", "unit codes are 0 to 63"));
        QByteArray units(2, '\0');
        // The medium is split over both unit bytes, low two bits in the first. Medium 6 with units
        // 5 and 5 gives 85h and 45h.
        units[0] = static_cast<char>(b.Unit1 | ((b.Medium & 0x03) << 6));
        units[1] = static_cast<char>(b.Unit2 | (((b.Medium >> 2) & 0x03) << 6));
        // The two unit bytes are reordered as one 16-bit word, each counter as a word of its own.
        data += reorder(units);
        for (double counter : {b.Counter1, b.Counter2}) {
            try {
                data += reorder(binary ? EncodeInteger(counter, 4) : EncodeBcd(counter, 4));
            } catch (const ESimFieldError &e) {
                throw ESimFieldError(prefix + QStringLiteral("values"), QString::fromStdString(e.what()));
            }
        }
    }
    return data;
}

QByteArray BuildAnswerFrame(const TSimTelegram &telegram, const TSimMeterConfig &identity,
                            uint8_t address, uint8_t accessNumber)
{
    // Works on a copy, so the stored telegram can be sent again with another identity or access
    // number.
    QByteArray data = telegram.UserData;
    const bool standard = (telegram.CI & ~0x05) == 0x72;  // 72h, 73h, 76h, 77h
    // User data too short for an identification number goes out unchanged, as does that of any
    // other CI.
    if (standard && data.size() >= 6) {
        const bool fixed = (telegram.CI & 0x01) != 0;
        const bool msbFirst = (telegram.CI & 0x04) != 0;
        const auto order = msbFirst ? TSimByteOrder::MsbFirst : TSimByteOrder::LsbFirst;
        auto put = [&data](int at, const QByteArray &bytes) { data.replace(at, bytes.size(), bytes); };
        QByteArray id = IntToBytes(static_cast<int32_t>(identity.Id), 4);
        put(0, order == TSimByteOrder::MsbFirst ? Reversed(id) : id);
        // A variable structure needs its full 12-byte header for the fields after the number; with
        // 6 to 11 bytes only the number is stamped.
        if (!fixed && data.size() >= 12) {
            QByteArray man = IntToBytes(identity.Manufacturer, 2);
            put(4, order == TSimByteOrder::MsbFirst ? Reversed(man) : man);
            data[6] = static_cast<char>(identity.Version);
            data[7] = static_cast<char>(identity.Medium);
            // Without CountAccess the access byte stays as the user data has it.
            if (telegram.CountAccess)
                data[8] = static_cast<char>(accessNumber);
        } else if (fixed && telegram.CountAccess) {
            // The fixed header is shorter: the access number follows the identification number
            // directly, and no manufacturer is stamped.
            data[4] = static_cast<char>(accessNumber);
        }
    }
    return BuildLongFrame(telegram.C, address, telegram.CI, data);
}
