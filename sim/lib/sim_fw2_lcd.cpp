/*
 * Decides where and in which form a meter's RAM holds its display sequence, reads the scenario's
 * wishes for it, builds the starting bytes and applies the commands that change it. For the second
 * generation, SimLcdPlace yields the place, and SimLcdInitial and SimLcdCommand have to work with
 * that same place for later writes to land on the starting bytes. Nothing here keeps state: the
 * sequence lives in the caller's RAM image. ParseSimLcdOption stands apart and serves the first
 * generation.
 */
#include "sim_fw2_lcd.h"

#include "sim_device.h"
#include "sim_telegram.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <cmath>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("sim_fw2_lcd", text); }

constexpr uint8_t kMaskCode = 0x2A;
constexpr uint8_t kWordsCode = 0x2B;

// The words of a meter fresh from production: the user level complete, the
// appointed-date level's first sixteen positions, the archive's first eight.
constexpr std::array<uint32_t, 6> kFactoryWords = {0xFFFFFFFFu, 0x0000FFFFu, 0x000000FFu, 0u, 0u, 0u};

QByteArray WordBytes(const std::array<uint32_t, 6> &words)
{
    QByteArray b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            b += char((w >> (8 * i)) & 0xFF);
    return b;
}

}  // namespace

TSimLcdPlace SimLcdPlace(int type, uint16_t compilerVersion, bool hasBlocks)
{
    TSimLcdPlace p;
    switch (type) {
    case 4:
        // Build 521 already keeps the words, without configuration blocks.
        p.Address = compilerVersion <= 520 ? 0x02AA : 0x11E2;
        // A build up to 520 with configuration blocks still uses the old address 02AAh, but keeps
        // 24 bytes of words there instead of the 12-byte mask.
        p.Kind = compilerVersion <= 520 && !hasBlocks ? TSimLcdKind::Mask : TSimLcdKind::Words;
        break;
    case 5:
        p.Address = 0x02D2;
        p.Kind = TSimLcdKind::Words;
        break;
    default:  // 2, 7, 8 and 10
        p.Address = 0x0270;
        p.Kind = hasBlocks ? TSimLcdKind::Words : TSimLcdKind::Mask;
    }
    return p;
}

TSimLcdSetup ParseSimLcd(const QJsonObject &o)
{
    TSimLcdSetup s;
    if (o.contains(QStringLiteral("lcd_mask"))) {
        const QJsonValue v = o.value(QStringLiteral("lcd_mask"));
        const QByteArray mask = v.isString() ? SimDeviceHexBytes(v.toString()) : QByteArray();
        if (mask.size() != 12)
            throw ESimFieldError(QStringLiteral("lcd_mask"), tr("must be 12 bytes in hexadecimal"));
        s.Mask = mask;
    }
    if (o.contains(QStringLiteral("display_words"))) {
        const QJsonValue v = o.value(QStringLiteral("display_words"));
        const QJsonArray a = v.toArray();
        // JSON numbers are doubles, which hold every 32-bit whole number exactly, so a value that
        // passes here converts to uint32_t without loss or overflow.
        auto word = [](const QJsonValue &n) {
            return n.isDouble() && n.toDouble() == std::floor(n.toDouble()) && n.toDouble() >= 0 &&
                   n.toDouble() <= 4294967295.0;
        };
        bool ok = v.isArray() && a.size() == 6;
        for (int i = 0; ok && i < 6; ++i)
            ok = word(a[i]);
        if (!ok)
            throw ESimFieldError(QStringLiteral("display_words"), tr("must be six whole numbers from 0 to 4294967295"));
        std::array<uint32_t, 6> words{};
        for (int i = 0; i < 6; ++i)
            words[i] = uint32_t(a[i].toDouble());
        s.Words = words;
    }
    return s;
}

QByteArray SimLcdInitial(const TSimLcdPlace &place, const TSimLcdSetup &setup)
{
    // Only the setting that matches the place's kind counts; a mask given for a meter with words
    // is ignored, and the factory words apply.
    if (place.Kind == TSimLcdKind::Mask)
        return setup.Mask.value_or(QByteArray(12, char(0xFF)));
    return WordBytes(setup.Words.value_or(kFactoryWords));
}

QString SimLcdCommand(QByteArray &ram, const TSimLcdPlace &place, uint8_t code, const QByteArray &bytes)
{
    // Every code but 2Ah counts as the words command, so the caller has to pass only 2Ah or 2Bh.
    const TSimLcdKind kind = code == kMaskCode ? TSimLcdKind::Mask : TSimLcdKind::Words;
    const int length = kind == TSimLcdKind::Mask ? 12 : 24;
    if (kind != place.Kind)
        return QStringLiteral("LCD command %1h refused: this meter keeps its display sequence as %2")
            .arg(code, 2, 16, QLatin1Char('0'))
            .arg(place.Kind == TSimLcdKind::Mask ? QStringLiteral("a 12-byte mask") : QStringLiteral("six words"));
    if (bytes.size() != length)
        return QStringLiteral("LCD command %1h refused: %2 bytes instead of %3")
            .arg(code, 2, 16, QLatin1Char('0'))
            .arg(bytes.size())
            .arg(length);
    // Both checks come first, so a refused command leaves ram as it was. The replacement is as
    // long as what it replaces, which keeps all later addresses in place.
    ram.replace(place.Address, length, bytes);
    return QString();
}

QByteArray ParseSimLcdOption(const QJsonObject &device)
{
    const QJsonValue v = device.value(QStringLiteral("lcd_option"));
    if (v.isUndefined())
        return QByteArray("\x27\x00", 2);
    const QString text = v.toString();
    if (text == QLatin1String("all"))
        return QByteArray("\x27\x00", 2);
    if (text == QLatin1String("minimum"))
        return QByteArray("\x36\xFF", 2);
    const QByteArray bytes = v.isString() ? SimDeviceHexBytes(text) : QByteArray();
    if (bytes.size() != 2)
        throw ESimFieldError(QStringLiteral("lcd_option"), tr("must be \"all\", \"minimum\" or two bytes in hexadecimal"));
    return bytes;
}
