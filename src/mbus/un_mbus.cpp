/*
 * Builds outgoing M-Bus frames, tests and checks received ones, and converts secondary addresses
 * between fields, wire bytes and text. The request builders only choose a C field and hand over to
 * the short or long frame builder, which adds start, checksum and stop bytes. IsLongFrameComplete
 * looks at nothing but the length, so a frame it accepts still has to pass CheckLongFrame, which
 * throws on damage. No state is kept between calls.
 */
#include "mbus/un_mbus.h"

#include <QCoreApplication>

namespace {

// The detail is looked up by its source text, so callers pass a literal marked with
// QT_TRANSLATE_NOOP in this same context.
QString frameError(const char *what)
{
    return QCoreApplication::translate("un_mbus", "Mbus frame error : ") +
           QCoreApplication::translate("un_mbus", what);
}

// Both ends are included; a range with from above to sums to 0.
uint8_t sumBytes(const QByteArray &bytes, qsizetype from, qsizetype to)
{
    const char *p = bytes.constData();
    unsigned sum = 0;  // modulo 256 in the end; a plain sum lets the loop be vectorised
    for (qsizetype i = from; i <= to; ++i)
        sum += uint8_t(p[i]);
    return uint8_t(sum);
}

}  // namespace

QByteArray BuildShortFrame(uint8_t c, uint8_t a)
{
    QByteArray f;
    f.reserve(5);
    f.append(char(mbus::kShortStart));
    f.append(char(c));
    f.append(char(a));
    // C 5Bh with A FEh adds up to 159h, and the cast keeps 59h.
    f.append(char(uint8_t(c + a)));
    f.append(char(mbus::kStop));
    return f;
}

QByteArray BuildLongFrame(uint8_t c, uint8_t a, uint8_t ci, const QByteArray &data)
{
    // 252 bytes plus C, A and CI give 255, the largest L one byte can hold; 253 would wrap to 0.
    if (data.size() > mbus::kMaxUserData)
        throw EMBusException(frameError(QT_TRANSLATE_NOOP("un_mbus", "Data too long.")));
    const auto l = uint8_t(data.size() + 3);
    QByteArray f;
    f.reserve(data.size() + 9);
    f.append(char(mbus::kLongStart));
    f.append(char(l));
    f.append(char(l));
    f.append(char(mbus::kLongStart));
    f.append(char(c));
    f.append(char(a));
    f.append(char(ci));
    f.append(data);
    // Covers C up to the last data byte, so it has to run before checksum and stop are appended.
    f.append(char(sumBytes(f, 4, f.size() - 1)));
    f.append(char(mbus::kStop));
    return f;
}

QByteArray BuildReqUD2(uint8_t a, bool fcb)
{
    return BuildShortFrame(fcb ? mbus::C_REQ_UD2_FCB : mbus::C_REQ_UD2, a);
}

QByteArray BuildSndNke(uint8_t a) { return BuildShortFrame(mbus::C_SND_NKE, a); }

QByteArray BuildSndUD(uint8_t a, uint8_t ci, const QByteArray &data)
{
    return BuildLongFrame(mbus::C_SND_UD, a, ci, data);
}

bool IsLongFrameComplete(const QByteArray &received)
{
    // The size test comes first because at(1) needs two bytes. An L of 3 asks for 9 bytes.
    return received.size() >= 6 && received.size() >= uint8_t(received.at(1)) + 6;
}

void CheckLongFrame(const QByteArray &frame)
{
    const qsizetype n = frame.size();
    // n >= 9 stands first, as the at() calls after it rely on those bytes.
    const bool valid = n >= 9 && n <= mbus::kMaxLongFrame && uint8_t(frame.at(0)) == mbus::kLongStart &&
                       uint8_t(frame.at(3)) == mbus::kLongStart && uint8_t(frame.at(n - 1)) == mbus::kStop &&
                       frame.at(1) == frame.at(2);
    if (!valid)
        throw EMBusException(frameError(QT_TRANSLATE_NOOP("un_mbus", "Invalid long frame.")));
    if (sumBytes(frame, 4, n - 3) != uint8_t(frame.at(n - 2)))
        throw EMBusException(frameError(QT_TRANSLATE_NOOP("un_mbus", "Checksum error.")));
}

int ClassifyProbeAnswer(const QByteArray &received)
{
    if (received.isEmpty())
        return 0;
    if (received.size() == 1 && uint8_t(received.at(0)) == mbus::kAck)
        return 1;
    return 2;
}

QString FormatSecondaryAddress(const TTelegramHeader &id)
{
    return QStringLiteral("%1-%2-%3-%4")
        .arg(QString::number(id.Id, 16).toUpper())
        .arg(id.Manufacturer, 4, 16, QLatin1Char('0'))
        .arg(id.Version, 2, 16, QLatin1Char('0'))
        .arg(id.Medium, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QByteArray SecondaryAddressBytes(const TTelegramHeader &id)
{
    QByteArray b(8, '\0');
    // ID 12345678h becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        b[i] = char((id.Id >> (8 * i)) & 0xFF);
    b[4] = char(id.Manufacturer & 0xFF);
    b[5] = char(id.Manufacturer >> 8);
    b[6] = char(id.Version);
    b[7] = char(id.Medium);
    return b;
}

TTelegramHeader SelectionAddress(const TTelegramHeader &id, TDataStructure structure)
{
    TTelegramHeader address = id;
    if (structure == TDataStructure::Fixed) {
        const TTelegramHeader wildcards;
        address.Manufacturer = wildcards.Manufacturer;
        address.Version = wildcards.Version;
        address.Medium = wildcards.Medium;
        address.ManufacturerText = wildcards.ManufacturerText;
    }
    return address;
}

TTelegramHeader SecondaryAddressFromBytes(const QByteArray &bytes)
{
    TTelegramHeader h;
    // Too few bytes give the default header, not an exception.
    if (bytes.size() < 8)
        return h;
    // The bytes are ORed in, so the default ID has to be cleared first.
    h.Id = 0;
    for (int i = 0; i < 4; ++i)
        h.Id |= uint32_t(uint8_t(bytes.at(i))) << (8 * i);
    h.Manufacturer = uint16_t(uint8_t(bytes.at(4)) | (uint8_t(bytes.at(5)) << 8));
    h.Version = uint8_t(bytes.at(6));
    h.Medium = uint8_t(bytes.at(7));
    return h;
}
