/*
 * Reads and writes module settings as raw memory and compares what came back with what was wanted.
 * ReadTavikConfiguration joins four short reads into one image for ParseImage, while
 * WriteTavikConfiguration sends the register, the optional buffer reset and the parameter block to
 * their own addresses. The block's copy falls inside the image, block byte k being image byte 12 +
 * k, so ParameterBlock and ParseImage must agree on offsets and codes. ConfigurationDifferences
 * repeats the rounding of both directions, so a change to that rounding belongs there too.
 */
#include "devices/modules/Unit_Tavik_AB.h"

#include "devices/fw2/un_fw2.h"
#include "devices/modules/Unit_Tavik_Lume.h"
#include "mbus/un_mbustypes.h"
#include "meters/Unit_BrennUtils.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct Unit_Tavik_AB {
    Q_DECLARE_TR_FUNCTIONS(Unit_Tavik_AB)
};

constexpr int kStepPauseMs = 300;  // the module needs this between two memory requests
constexpr uint8_t kMemoryRam = 0x00;

[[noreturn]] void InvalidMode() { throw EQuillonActionException(Unit_Tavik_AB::tr("Invalid Tavik mode.")); }

// Starts at the highest byte, so the first one ends up lowest: E8 03 gives 0x03E8, which is 1000.
// The caller makes sure that at + n stays inside b.
uint32_t Le(const QByteArray &b, int at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(at + i));
    return v;
}

QByteArray LeBytes(uint32_t v, int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char((v >> (8 * i)) & 0xFF);
    return b;
}

}  // namespace

namespace tavik {

TTavikConfiguration ParseImage(const QByteArray &image)
{
    if (image.size() < kImageLength)
        throw EQuillonProtocolException(Unit_Tavik_AB::tr("Invalid memory image."));
    TTavikConfiguration c;
    // Tenths of a litre, to whole litres (halves to even), to m3.
    const double tenths = BcdToFloat(image.left(6));
    // 12.3456 m3 arrives as 123456 tenths, becomes 12345.6 and then 12346 litres, so 12.346 is
    // returned.
    c.Consumption = std::nearbyint(tenths / 10.0) / 1000.0;
    c.BackwardBuffer = int32_t(uint8_t(image.at(8)) + 100 * uint8_t(image.at(9)) + 10000 * uint8_t(image.at(10)));
    switch (uint8_t(image.at(28)) & 0x0F) {
    case 4:
        c.Mode = QStringLiteral("B2");
        break;
    case 6:
        // B1 and B3 share code 6 and differ in the three bytes at 24: ParameterBlock puts 1 there
        // for B3 and 1000000 for B1.
        c.Mode = Le(image, 24, 3) == 1 ? QStringLiteral("B3") : QStringLiteral("B1");
        break;
    case 7:
        c.Mode = QStringLiteral("B4");
        break;
    default:
        InvalidMode();
    }
    const uint32_t e = Le(image, 20, 2);
    // The image holds a divisor of 1000 litres, so 400 means 2.5 litres per impulse; 0 is taken as
    // 1 litre to avoid the division.
    c.DValue = e == 0 ? 1.0f : float(1000.0 / e);
    return c;
}

QByteArray ParameterBlock(const TTavikConfiguration &config, uint8_t status)
{
    uint8_t modeCode = 0;
    if (config.Mode == QLatin1String("B1") || config.Mode == QLatin1String("B3"))
        modeCode = 6;
    else if (config.Mode == QLatin1String("B2"))
        modeCode = 4;
    else if (config.Mode == QLatin1String("B4"))
        modeCode = 7;
    else
        InvalidMode();
    const double dv = config.DValue > 0 ? double(config.DValue) : 1.0;
    const uint16_t d = uint16_t(std::trunc(1000.0 / dv + 1e-7));
    // The length is given because the literal contains zero bytes, and a plain C string would end
    // at the first of them.
    QByteArray b("\x10\x00\x00\x00\x90\x99\x99\x99", 8);
    b += LeBytes(d, 2);
    // The divisor's two's complement, so that both words add up to 0 modulo 65536: 400 is followed
    // by 65136.
    b += LeBytes(uint16_t(-int(d)), 2);
    b += LeBytes(config.Mode == QLatin1String("B3") ? 1u : 1000000u, 3);
    // A status of 16 or more passes on its low four bits: 0x25 gives 0x15, while 0x05 gives plain
    // 0x10.
    b += char(status < 16 ? 0x10 : (0x10 | (status & 0x0F)));
    b += char(modeCode);
    // Sum of the 17 bytes so far modulo 256, appended as the eighteenth.
    uint8_t sum = 0;
    for (char ch : b)
        sum = uint8_t(sum + uint8_t(ch));
    return b + char(sum);
}

QByteArray RegisterBytes(double consumption)
{
    double v = std::trunc(consumption * 10000.0 + 1e-6);
    // Negated so that NaN, which fails the comparison, becomes 0 like a negative value.
    if (!(v >= 0))
        v = 0;
    // Twelve digits; higher ones are dropped.
    v = std::fmod(v, 1e12);
    return FloatToBcd(v, 6);
}

// Each value divides 1000 without remainder, so the whole-number divisor in ParameterBlock
// reproduces it; 3 would come back as about 3.003.
QVector<double> DValues() { return {1, 2.5, 5, 10, 25, 50, 100, 250, 500, 1000}; }

QStringList ConfigurationDifferences(TWithMedium withMedium, const TTavikConfiguration &wanted, uint8_t wantedMedium,
                                     const TTavikConfiguration &read, uint8_t readMedium)
{
    // A register counting on during the few seconds between the write and
    // the read-back is ahead by a few litres; anything else is a difference.
    constexpr double kCountedMarginM3 = 0.010;
    constexpr double kHalfLitreM3 = 0.0005;
    QStringList out;
    // The tenths of a litre written, kept and read back in whole litres (a
    // value beyond the register's twelve digits cannot come back).
    const double kept = std::nearbyint(std::trunc(wanted.Consumption * 10000.0 + 1e-6) / 10.0) / 1000.0;
    // Wanted 1.2345 m3 is kept as 1.234: a reading of 1.244 still passes, while 1.245 or 1.233 is
    // listed.
    const double ahead = read.Consumption - kept;
    if (!(ahead > -kHalfLitreM3 && ahead < kCountedMarginM3 + kHalfLitreM3))
        out << QStringLiteral("Consumption: wanted %1, read %2").arg(FloatToText(kept), FloatToText(read.Consumption));
    if (wanted.BackwardBuffer == -1 && read.BackwardBuffer != 0)
        out << QStringLiteral("BackwardBuffer: wanted 0, read %1").arg(read.BackwardBuffer);
    if (read.Mode != wanted.Mode)
        out << QStringLiteral("Mode: wanted %1, read %2").arg(wanted.Mode, read.Mode);
    // The pulse value travels as a whole divisor of 1000 l.
    const double dv = wanted.DValue > 0 ? double(wanted.DValue) : 1.0;
    const double divisor = std::trunc(1000.0 / dv + 1e-7);
    const double sent = divisor > 0 ? 1000.0 / divisor : 1.0;
    if (!(std::fabs(double(read.DValue) - sent) <= sent * 1e-4))
        out << QStringLiteral("DValue: wanted %1, read %2").arg(FloatToText(double(wanted.DValue)), FloatToText(double(read.DValue)));
    if (withMedium == TWithMedium::Yes && readMedium != wantedMedium)
        out << QStringLiteral("Medium: wanted %1, read %2").arg(wantedMedium).arg(readMedium);
    return out;
}

}  // namespace tavik

TTavikProtocol::TTavikProtocol(TFormCommunication &form) : m_form(form) {}

TTavikConfiguration TTavikProtocol::ReadTavikConfiguration(TMeter &meter, TWithMedium withMedium, uint8_t *medium)
{
    TFw2Protocol memory(m_form);
    const TOperationScope operation(m_form, meter, TRetries::On);
    const uint8_t a = operation.Address();
    m_form.Communicator().Log(Unit_Tavik_AB::tr("Reading Tavik settings..."));
    QByteArray image;
    for (int i = 0; i < 4; ++i) {
        m_form.CheckCancel();
        image += memory.ReadMemoryShort(a, kMemoryRam, uint16_t(tavik::kImageAddress + 8 * i), 8);
        modules::Pause(m_form, kStepPauseMs);
    }
    // The medium lies past the image's last address, 0x021F, and needs its own read; with a null
    // pointer the value is dropped.
    if (withMedium == TWithMedium::Yes) {
        const uint8_t m = uint8_t(memory.ReadMemoryShort(a, kMemoryRam, tavik::kMediumAddress, 1).at(0));
        if (medium)
            *medium = m;
    }
    return tavik::ParseImage(image);
}

void TTavikProtocol::WriteTavikConfiguration(TMeter &meter, const TTavikConfiguration &config, uint8_t medium,
                                             TWithMedium withMedium)
{
    // A record that cannot be written is refused before anything is sent.
    tavik::ParameterBlock(config, 0);
    TFw2Protocol memory(m_form);
    const TOperationScope operation(m_form, meter, TRetries::On);
    const uint8_t a = operation.Address();
    m_form.Communicator().Log(Unit_Tavik_AB::tr("Writing Tavik settings..."));
    if (withMedium == TWithMedium::Yes) {
        memory.WriteMemory(a, kMemoryRam, tavik::kMediumAddress, QByteArray(1, char(medium)));
        modules::Pause(m_form, kStepPauseMs);
    }
    // The register first: an interrupted write leaves the old parameters.
    memory.WriteMemory(a, kMemoryRam, tavik::kImageAddress, tavik::RegisterBytes(config.Consumption));
    modules::Pause(m_form, kStepPauseMs);
    // -1 is a request, not a value: other numbers leave the module's buffer as it is.
    if (config.BackwardBuffer == -1) {
        memory.WriteMemory(a, kMemoryRam, tavik::kBackwardAddress, QByteArray(3, '\0'));
        modules::Pause(m_form, kStepPauseMs);
    }
    // The block's copy covers this address (0x020C + 15), so the present low bits are fetched
    // first and carried into the block.
    const uint8_t status = uint8_t(memory.ReadMemoryShort(a, kMemoryRam, tavik::kStatusAddress, 1).at(0));
    modules::Pause(m_form, kStepPauseMs);
    const QByteArray block = tavik::ParameterBlock(config, status);
    // The same block goes to both places; a later read of the image shows the copy alone, since
    // 0x027C lies outside it.
    memory.WriteMemory(a, kMemoryRam, tavik::kBlockAddress, block);
    modules::Pause(m_form, kStepPauseMs);
    memory.WriteMemory(a, kMemoryRam, tavik::kBlockCopyAddress, block);
    modules::Pause(m_form, kStepPauseMs);
    m_form.Protocol().RetryCount = 1;
    m_form.Protocol().SndNke(a);
}
