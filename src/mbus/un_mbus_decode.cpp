#include "mbus/un_mbus_decode.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_vife.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMaxDib = 11;
constexpr int kMaxVib = 11;
static_assert(kMaxDib == TBlockBytes::Capacity && kMaxVib == TBlockBytes::Capacity);

// Data field lengths by data field code; kVariable and kRefused are handled apart.
constexpr int kVariable = -1;
constexpr int kRefused = -2;
constexpr int kDataFieldLength[16] = {0, 1, 2, 3, 4, 4, 6, 8, kRefused, 1, 2, 3, 4, kVariable, 6, kRefused};

QString frameError(const char *what)
{
    return QCoreApplication::translate("un_mbus", "Mbus frame error : ") + QCoreApplication::translate("un_mbus", what);
}

[[noreturn]] void failInvalidFrame() { throw EMBusException(frameError(QT_TRANSLATE_NOOP("un_mbus", "Invalid long frame."))); }

QString notSupported() { return frameError(QT_TRANSLATE_NOOP("un_mbus", "Feature is not currently supported.")); }

[[noreturn]] void failNotSupported(const QString &suffix = QString()) { throw EMBusException(notSupported() + suffix); }

[[noreturn]] void failSpecialDif(const char *what, int dif)
{
    failNotSupported(QStringLiteral(" (") + QCoreApplication::translate("un_mbus_decode", what) +
                     QStringLiteral(" - ") + QString::number(dif) + QStringLiteral(")"));
}

QString messageOf(const std::exception &e)
{
    if (const auto *q = dynamic_cast<const EQuillonException *>(&e))
        return q->Message();
    return QString::fromLocal8Bit(e.what());
}

// Payload length of a variable-length field by its LVAR byte. The numbers of
// LVAR F0h and above are refused when decoded, but the record still has to
// be stepped over: F0h..F4h carry 4 x (LVAR - ECh) bytes, F5h 48 and F6h 64
// (EN 13757-3:2013); F7h..FAh LVAR - F0h bytes (F8h an 8-byte real); FBh..FFh
// are reserved and carry none that we know of.
int variablePayloadLength(uint8_t lvar)
{
    if (lvar < 0xC0)
        return lvar;
    if (lvar < 0xF0)
        return lvar & 0x0F;
    if (lvar <= 0xF4)
        return 4 * (lvar - 0xEC);
    if (lvar == 0xF5)
        return 48;
    if (lvar == 0xF6)
        return 64;
    if (lvar <= 0xFA)
        return lvar - 0xF0;
    return 0;
}

enum class TPayload { Number, Text };

// Decodes the number of the data field into RawValue (step 2 of a record).
// Returns false when the record has no data (code 0) and the VIB must not be evaluated.
bool decodeNumber(TCounterResult &r, const char *data, int size, TPayload payload)
{
    switch (r.DataField) {
    case 0:
        r.ValueText = QCoreApplication::translate("un_mbus_decode", "No data");
        r.UnitText.clear();
        r.ValueKind = 2;
        return false;
    case 5:
        r.RawValue = Real32ToFloat(QByteArray::fromRawData(data, size));
        break;
    case 9: case 10: case 11: case 12: case 14: {
        // A meter's error marker (digits above 9) is common: no exception for
        // it. Fh as the top digit is the sign of a negative number.
        double value = 0;
        if (TryBcdToFloat(data, size, value, &r.ErrorText, TBcdSign::TopDigit))
            r.RawValue = value;
        break;
    }
    case 1: case 2: case 3: case 4: case 6: case 7:
        r.RawValue = SignedBinToFloat(data, size);
        break;
    case 13: {
        const auto lvar = uint8_t(data[0]);
        if (payload == TPayload::Text)
            break;
        // Failures here are kept in the record's ErrorText; they are common
        // enough in real telegrams not to pay for an exception each.
        double value = 0;
        if (lvar < 0xD0) {
            if (TryBcdToFloat(data + 1, size - 1, value, &r.ErrorText))
                r.RawValue = value;
        } else if (lvar < 0xE0) {
            if (TryBcdToFloat(data + 1, size - 1, value, &r.ErrorText))
                r.RawValue = -value;
        } else if (lvar < 0xF0) {
            r.RawValue = SignedBinToFloat(data + 1, size - 1);
        } else if (lvar == 0xF8) {
            r.ErrorText = notSupported() + QStringLiteral(" (") +
                          QCoreApplication::translate("un_mbus_decode", "Long real numbers") + QStringLiteral(")");
        } else {
            r.ErrorText = notSupported();
        }
        break;
    }
    default:
        failNotSupported();
    }
    return true;
}

// Decodes one data record whose DIB is already split into r; pos points after
// the DIB and is moved past what the record consumed, also when it fails.
void decodeRecord(TCounterResult &r, const QByteArray &userData, qsizetype &pos, TByteOrder order)
{
    const char *d = userData.constData();
    const qsizetype n = userData.size();
    // VIB, with the length byte and characters of a plain-text unit taken out.
    // Only the VIF itself (7Ch/FCh) announces a plain-text unit; a VIFE of
    // the same value is an extension code like any other.
    const qsizetype vibStart = pos;
    bool unitTaken = false;  // a plain-text unit was read (its bytes sit inside the VIB)
    uint8_t vib[kMaxVib];
    int vibLength = 0;
    QString plainTextUnit;
    // A broken VIB ends the record; what was read of it stays visible.
    auto failVib = [&]() {
        r.VIB.assign(reinterpret_cast<const char *>(vib), vibLength);
        failInvalidFrame();
    };
    for (;;) {
        if (pos >= n || vibLength == kMaxVib)
            failVib();
        const auto b = uint8_t(d[pos++]);
        vib[vibLength++] = b;
        if (vibLength == 1 && (b & 0x7F) == 0x7C) {
            if (pos >= n)
                failVib();
            const int length = uint8_t(d[pos++]);
            if (length > n - pos)
                failVib();
            plainTextUnit.resize(length);
            for (int i = 0; i < length; ++i)  // sent last character first
                plainTextUnit[i] = QChar(char16_t(uint8_t(d[pos + length - 1 - i])));
            unitTaken = true;
            pos += length;
        }
        if (!(b & 0x80))
            break;
    }
    // From the received bytes when they are the VIB as they stand (a copy
    // from the local bytes just written would wait for those writes).
    if (!unitTaken)
        r.VIB.assign(d + vibStart, vibLength);
    else
        r.VIB.assign(reinterpret_cast<const char *>(vib), vibLength);

    // Data field. A field cut short by the end of the data keeps what remains.
    char field[1 + 255];
    int size = 0;
    TPayload payload = TPayload::Number;
    const int length = kDataFieldLength[r.DataField];
    if (length == kRefused)
        failNotSupported(QStringLiteral("\r\n(") +
                         QCoreApplication::translate("un_mbus_decode", "Selection for readout") + QStringLiteral(")"));
    if (length == kVariable) {
        if (pos >= n)
            failInvalidFrame();
        const auto lvar = uint8_t(d[pos++]);
        field[0] = char(lvar);
        int payloadLength = variablePayloadLength(lvar);
        if (payloadLength > 0 && pos >= n)
            failInvalidFrame();
        payloadLength = int(std::min<qsizetype>(payloadLength, n - pos));
        payload = lvar < 0xC0 ? TPayload::Text : TPayload::Number;
        const bool reverse = payload == TPayload::Text || order == TByteOrder::MsbFirst;
        for (int i = 0; i < payloadLength; ++i)
            field[1 + i] = reverse ? d[pos + payloadLength - 1 - i] : d[pos + i];
        pos += payloadLength;
        size = 1 + payloadLength;
    } else if (length > 0) {
        if (pos >= n)
            failInvalidFrame();
        size = int(std::min<qsizetype>(length, n - pos));
        if (order == TByteOrder::MsbFirst)
            std::reverse_copy(d + pos, d + pos + size, field);
        else
            std::memcpy(field, d + pos, std::size_t(size));
        pos += size;
    }

    // The number; a failure here still lets the VIF give quantity and unit.
    r.RawValue = std::numeric_limits<double>::quiet_NaN();
    try {
        if (!decodeNumber(r, field, size, payload))
            return;
    } catch (const EMBusException &e) {
        r.ErrorText = e.Message();
    }
    r.Value = r.RawValue;

    // Borrowed view of the field for the table routines; they copy what they keep.
    const QByteArray data = QByteArray::fromRawData(field, size);
    int next = 1;
    const uint8_t vif = vib[0] & 0x7F;
    switch (vif) {
    case 0x7B:
    case 0x7D:
        if (vibLength < 2)  // the extension byte announced by the VIF is missing
            failInvalidFrame();
        if (vif == 0x7B)
            ApplyFbExtension(r, vib[1] & 0x7F);
        else
            ApplyFdExtension(r, vib[1] & 0x7F, r.DataField, data);
        next = 2;
        break;
    case 0x7C:
        ApplyPlainTextUnit(r, plainTextUnit);
        break;
    case 0x7E:
    case 0x7F:
        r.ValueText = FloatToText(r.Value);
        r.UnitText.clear();
        r.ValueKind = 0;
        next = vif == 0x7F ? vibLength : 2;
        break;
    default:
        ApplyPrimaryVif(r, vif, data);
    }

    if (std::isnan(r.RawValue)) {
        r.ValueText = payload == TPayload::Text ? QString::fromLatin1(field + 1, size - 1)
                                                : QString::fromLatin1(field, size);
        r.ValueKind = 2;
    }

    r.Remark.clear();
    try {
        for (int i = next; i < vibLength; ++i) {
            const uint8_t code = vib[i] & 0x7F;
            if (code == 0x7F)
                break;
            ApplyVife(r, code);
        }
    } catch (const std::exception &) {
        r.Remark.clear();
    }
}

void splitDib(TCounterResult &r, const char *dib, int length)
{
    const auto dif = uint8_t(dib[0]);
    r.FunctionField = (dif >> 4) & 0x03;
    r.DataField = dif & 0x0F;
    r.StorageNumber = (dif >> 6) & 0x01;
    for (int k = 0; k + 1 < length; ++k) {
        const auto dife = uint8_t(dib[k + 1]);
        r.StorageNumber += int64_t(uint64_t(dife & 0x0F) << (4 * k + 1));
        r.Tariff += int32_t(uint32_t((dife >> 4) & 0x03) << (2 * k));
        r.SubUnit += int32_t(uint32_t((dife >> 6) & 0x01) << k);
    }
}

uint32_t readId(const char *d, TByteOrder order)
{
    uint32_t id = 0;
    for (int i = 0; i < 4; ++i) {
        const auto b = uint8_t(d[order == TByteOrder::MsbFirst ? i : 3 - i]);
        id = (id << 8) | b;
    }
    return id;
}

}  // namespace

TRspUd DecodeRspUd(const QByteArray &frame)
{
    CheckLongFrame(frame);
    TRspUd r;
    r.Address = uint8_t(frame.at(5));
    r.CI = uint8_t(frame.at(6));
    r.Mode2 = (r.CI & 0x04) != 0;
    r.FixedStructure = (r.CI & 0x01) != 0;
    r.UserData = frame.mid(7, frame.size() - 9);
    return r;
}

bool DecodeVariableData(const QByteArray &userData, TByteOrder order, TTelegramHeader &header, TCounterList &list)
{
    const char *d = userData.constData();
    const qsizetype n = userData.size();
    if (n < 12)
        failInvalidFrame();

    header.Id = readId(d, order);
    header.Manufacturer = order == TByteOrder::MsbFirst ? uint16_t((uint8_t(d[4]) << 8) | uint8_t(d[5]))
                                                        : uint16_t((uint8_t(d[5]) << 8) | uint8_t(d[4]));
    header.Version = uint8_t(d[6]);
    header.Medium = uint8_t(d[7]);
    header.ManufacturerText = ManufacturerToText(header.Manufacturer);
    header.Status = uint8_t(d[9]);

    qsizetype pos = 12;
    while (pos < n) {
        const qsizetype dibStart = pos;
        for (;;) {
            if (pos >= n || pos - dibStart == kMaxDib)
                failInvalidFrame();
            if (!(uint8_t(d[pos++]) & 0x80))
                break;
        }
        const auto dif = uint8_t(d[dibStart]);
        if ((dif & 0x0F) == 0x0F) {
            switch (dif) {
            case 0x0F:
            case 0x1F:
                return dif == 0x1F;  // the rest is manufacturer specific
            case 0x2F:
                continue;  // idle filler
            case 0x3F: case 0x4F: case 0x5F: case 0x6F:
                failSpecialDif(QT_TRANSLATE_NOOP("un_mbus_decode", "Unknown DIF"), dif);
            case 0x7F:
                failSpecialDif(QT_TRANSLATE_NOOP("un_mbus_decode", "Global readout request"), dif);
            default:
                continue;  // 8Fh..FFh: skipped with their DIFEs
            }
        }

        // Decoded in its place in the list: a failing record is kept too.
        TCounterResult &r = list.emplaceBack();
        r.DIB.assign(d + dibStart, pos - dibStart);
        r.Medium = header.Medium;
        splitDib(r, d + dibStart, int(pos - dibStart));
        try {
            decodeRecord(r, userData, pos, order);
        } catch (const std::exception &e) {
            r.ErrorText = messageOf(e);
        }
    }
    return false;
}

void DecodeFixedData(const QByteArray &userData, TByteOrder order, TTelegramHeader &header, TCounterList &list)
{
    const char *d = userData.constData();
    const qsizetype n = userData.size();
    if (n < 6 || (n - 6) % 10 != 0)
        failInvalidFrame();

    const auto status = uint8_t(d[5]);
    header.Id = readId(d, order);
    header.Status = status;
    header.Medium = 15;
    header.Manufacturer = 0;
    header.Version = 0;
    header.ManufacturerText.clear();

    const bool binary = (status & 0x01) != 0;
    const uint8_t function = (status & 0x02) ? 4 : 5;
    for (qsizetype block = 6; block < n; block += 10) {
        const bool msbFirst = order == TByteOrder::MsbFirst;
        const auto mu0 = uint8_t(d[block + (msbFirst ? 1 : 0)]);
        const auto mu1 = uint8_t(d[block + (msbFirst ? 0 : 1)]);
        const int medium = FixedMediumCode((mu0 >> 6) + 4 * (mu1 >> 6));
        const uint8_t units[2] = {uint8_t(mu0 & 0x3F), uint8_t(mu1 & 0x3F)};
        for (int c = 0; c < 2; ++c) {
            TCounterResult r;
            r.Medium = medium;
            r.DataField = 12;
            r.FunctionField = function;
            try {
                char counter[4];
                const char *src = d + block + 2 + 4 * c;
                for (int i = 0; i < 4; ++i)
                    counter[i] = msbFirst ? src[3 - i] : src[i];
                r.RawValue = binary ? SignedBinToFloat(counter, 4) : BcdToFloat(counter, 4, TBcdSign::TopDigit);
                r.Value = r.RawValue;
                uint8_t unit = units[c];
                if (c == 1 && unit == 62) {  // same unit as counter 1, historic value
                    unit = units[0];
                    r.FunctionField = 6;
                }
                if (unit == 62) {
                    // No unit of its own to take: show the number as it came.
                    r.ValueText = FloatToText(r.Value);
                    r.ValueKind = 0;
                } else {
                    ApplyFixedUnit(r, unit, QByteArray(counter, 4), binary);
                }
            } catch (const std::exception &e) {
                r.ErrorText = messageOf(e);
            }
            list.append(std::move(r));
        }
    }
}

void DecodeTelegram(const QByteArray &frame, TDecodedTelegram &t)
{
    t.FrameValid = false;
    t.Frame = TRspUd();
    t.HeaderValid = false;
    t.Header = TTelegramHeader();
    t.MoreRecordsFollow = false;
    t.Records.clear();  // keeps its room for the next telegram
    t.Error.clear();
    try {
        t.Frame = DecodeRspUd(frame);
        t.FrameValid = true;
        const qsizetype n = t.Frame.UserData.size();
        t.HeaderValid = t.Frame.FixedStructure ? n >= 6 && (n - 6) % 10 == 0 : n >= 12;
        if (t.Frame.FixedStructure)
            DecodeFixedData(t.Frame.UserData, t.Frame.ByteOrder(), t.Header, t.Records);
        else
            t.MoreRecordsFollow = DecodeVariableData(t.Frame.UserData, t.Frame.ByteOrder(), t.Header, t.Records);
    } catch (const std::exception &e) {
        t.Error = messageOf(e);
    }
}

TDecodedTelegram DecodeTelegram(const QByteArray &frame)
{
    TDecodedTelegram t;
    DecodeTelegram(frame, t);
    return t;
}
