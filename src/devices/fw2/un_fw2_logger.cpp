#include "devices/fw2/un_fw2_logger.h"

#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_MeterType.h"

#include <QCoreApplication>
#include <QDate>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_fw2_logger {
    Q_DECLARE_TR_FUNCTIONS(un_fw2_logger)
};

constexpr int kReplyHeader = 7 + 12;  // frame start, C, A, CI and the fixed data header
constexpr int kPauseMs = 150;
constexpr int kParamsMinReply = 32;
constexpr int kBlockMinReply = 81;
constexpr int kRecordSize = 50;

uint32_t Unsigned(const QByteArray &b, int at, int width)
{
    // The bytes present: a field reaching beyond the end takes what is there.
    const int present = std::max(0, std::min(width, int(b.size()) - at));
    uint32_t v = 0;
    for (int i = present - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(at + i));
    return v;
}

int32_t Signed(const QByteArray &b, int at, int width)
{
    const int present = std::max(0, std::min(width, int(b.size()) - at));
    if (present == 0)
        return 0;
    const uint32_t u = Unsigned(b, at, present);
    if (present == 4)
        return int32_t(u);
    const uint32_t sign = 1u << (8 * present - 1);
    return (u & sign) ? int32_t(u) - int32_t(sign << 1) : int32_t(u);
}

TDateTime DateF(const QByteArray &b, int at)
{
    if (at + 4 > b.size())
        return 0;
    TDateTime t = 0;
    return TryDateTimeFToDateTime(b.mid(at, 4), t) ? t : 0;
}

QString Hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

QString PointerText(uint32_t p) { return QString::asprintf("%.8x hex", p); }
QString DecHex4(unsigned v) { return QString::asprintf("%.4d dec %.4x hex", int(v), v); }

// The kinds of conversion a record's fields take.
enum class TConv { Date, EnergyU, Counter1U, Counter2U, Temp10, Td1000, Hours60, Hours4, Raw };

void Convert(const QByteArray &b, int at, int width, TConv conv, const TLoggerFactors &f, TFw2LoggerEntry &e,
             double TFw2LoggerEntry::*real, uint16_t TFw2LoggerEntry::*word = nullptr,
             int32_t TFw2LoggerEntry::*hours = nullptr)
{
    switch (conv) {
    case TConv::Date:
        e.DateTime = DateF(b, at);
        return;
    case TConv::EnergyU:
        e.*real = Unsigned(b, at, width) / f.Energy;
        return;
    case TConv::Counter1U:
        e.*real = Unsigned(b, at, width) / f.Counter1;
        return;
    case TConv::Counter2U:
        e.*real = Unsigned(b, at, width) / f.Counter2;
        return;
    case TConv::Temp10:
        e.*real = Signed(b, at, width) / 10.0;
        return;
    case TConv::Td1000:
        e.*real = Signed(b, at, width) / 1000.0;
        return;
    case TConv::Hours60:
        e.*hours = int32_t(Unsigned(b, at, width) / 60);
        return;
    case TConv::Hours4:
        e.*hours = int32_t(Unsigned(b, at, width) / 4);
        return;
    case TConv::Raw:
        e.*word = uint16_t(Unsigned(b, at, width));
        return;
    }
}

// One field of a record layout.
struct TField {
    int Offset;
    int Width;
    TConv Conv;
    double TFw2LoggerEntry::*Real = nullptr;
    uint16_t TFw2LoggerEntry::*Word = nullptr;
    int32_t TFw2LoggerEntry::*Hours = nullptr;
};

using E = TFw2LoggerEntry;

const TField kMemoryRecord[] = {
    {0, 4, TConv::Date},
    {4, 4, TConv::EnergyU, &E::Energy},
    {8, 4, TConv::EnergyU, &E::Volume},
    {12, 4, TConv::EnergyU, &E::EnergyTariff},
    {16, 4, TConv::EnergyU, &E::EnergyCooling},
    {20, 4, TConv::Counter1U, &E::Counter1},
    {24, 4, TConv::Counter2U, &E::Counter2},
    {28, 2, TConv::Temp10, &E::T1},
    {30, 2, TConv::Temp10, &E::T2},
    {32, 4, TConv::Td1000, &E::Td},
    {36, 4, TConv::EnergyU, &E::Flow},
    {40, 4, TConv::EnergyU, &E::Power},
    {44, 2, TConv::Raw, nullptr, &E::ErrorMask},
    {46, 2, TConv::Hours60, nullptr, nullptr, &E::FailureTime},
    {48, 2, TConv::Hours4, nullptr, nullptr, &E::PowerFailureTime},
};

const TField kHeatBlock[] = {
    {5, 4, TConv::Date},
    {9, 4, TConv::EnergyU, &E::Energy},
    {13, 4, TConv::EnergyU, &E::Volume},
    {17, 4, TConv::EnergyU, &E::EnergyTariff},
    {21, 4, TConv::EnergyU, &E::EnergyCooling},
    {25, 4, TConv::Counter1U, &E::Counter1},
    {29, 4, TConv::Counter2U, &E::Counter2},
    {33, 4, TConv::EnergyU, &E::Flow},
    {37, 4, TConv::EnergyU, &E::Power},
    {41, 4, TConv::Temp10, &E::T1},
    {45, 4, TConv::Temp10, &E::T2},
    {49, 4, TConv::Td1000, &E::Td},
    {53, 4, TConv::Hours60, nullptr, nullptr, &E::FailureTime},
    {57, 4, TConv::Hours4, nullptr, nullptr, &E::PowerFailureTime},
    {61, 2, TConv::Raw, nullptr, &E::ErrorMask},
};

// The other block-mode meters: the fields up to offset 40 in every package.
const TField kOtherBlock[] = {
    {5, 4, TConv::Date},
    {9, 4, TConv::EnergyU, &E::Energy},
    {13, 4, TConv::EnergyU, &E::Volume},
    {17, 4, TConv::EnergyU, &E::Mass},
    {21, 4, TConv::EnergyU, &E::Flow},
    {25, 4, TConv::EnergyU, &E::MassFlow},
    {29, 4, TConv::EnergyU, &E::Power},
    {33, 4, TConv::Temp10, &E::T1},
    {37, 4, TConv::Temp10, &E::T2},
};
const TField kPackage1[] = {
    {41, 4, TConv::Td1000, &E::Td},
    {45, 4, TConv::Hours60, nullptr, nullptr, &E::FailureTime},
    {49, 4, TConv::Hours4, nullptr, nullptr, &E::PowerFailureTime},
    {53, 4, TConv::Hours60, nullptr, nullptr, &E::IdleTime},
    {57, 2, TConv::Raw, nullptr, &E::ErrorMask},
};
// Packages 2 to 4; Aux2 and Aux4 take F1 in package 2 and F2 in 3 and 4.
const TField kPackage2To4[] = {
    {41, 4, TConv::Hours60, nullptr, nullptr, &E::FailureTime},
    {45, 4, TConv::Hours4, nullptr, nullptr, &E::PowerFailureTime},
    {49, 4, TConv::Hours60, nullptr, nullptr, &E::IdleTime},
    {53, 2, TConv::Raw, nullptr, &E::ErrorMask},
    {55, 4, TConv::Counter1U, &E::Aux1},
    {59, 4, TConv::Counter2U, &E::Aux2},
    {63, 4, TConv::Counter1U, &E::Aux3},
    {67, 4, TConv::Counter2U, &E::Aux4},
    {71, 4, TConv::Counter1U, &E::Aux5},
};

template <std::size_t N>
void Apply(const TField (&fields)[N], const QByteArray &b, const TLoggerFactors &f, TFw2LoggerEntry &e)
{
    for (const TField &x : fields)
        Convert(b, x.Offset, x.Width, x.Conv, f, e, x.Real, x.Word, x.Hours);
}

}  // namespace

// ---------------------------------------------------------------------------

namespace fw2 {

QByteArray LoggerParamsData(uint8_t kind) { return QByteArray("\x0F\x04\x2F\x40", 4) + char(kind); }

QByteArray LoggerBlockData(uint8_t kind, uint16_t index)
{
    return QByteArray("\x0F\x04\x2F\x50", 4) + char(kind) + char(index & 0xFF) + char(index >> 8);
}

QByteArray LoggerFlagsCommand(uint8_t kind, uint8_t flags) { return QByteArray("\x20\x44", 2) + char(kind) + char(flags); }

QByteArray LoggerIntervalCommand(uint16_t value)
{
    return QByteArray("\x20\x8B", 2) + char(value & 0xFF) + char(value >> 8);
}

}  // namespace fw2

uint8_t LoggerPackageCode(uint8_t flags)
{
    if (flags & 0x08)
        return 4;
    if (flags & 0x04)
        return 3;
    if (flags & 0x02)
        return 2;
    if (flags & 0x01)
        return 1;
    return 0;
}

QString LoggerPackageText(uint8_t flags)
{
    const char *text = QT_TRANSLATE_NOOP("un_fw2_logger", "Unknown");
    bool known = false;
    if (flags & 0x01) {
        text = QT_TRANSLATE_NOOP("un_fw2_logger", "Closed System, external Circulation / Standard");
        known = true;
    }
    if (flags & 0x02) {
        text = QT_TRANSLATE_NOOP("un_fw2_logger", "Open System, primary Circulation");
        known = true;
    }
    if (flags & 0x04) {
        text = QT_TRANSLATE_NOOP("un_fw2_logger", "Closed System, external Circulation / Standard");
        known = true;
    }
    QString result = un_fw2_logger::tr(text);
    if (flags & 0x08)
        result = known ? result + QLatin1Char(' ') + un_fw2_logger::tr("Error tracking") : un_fw2_logger::tr("Error tracking");
    return result;
}

QString LoggerPackageName(uint8_t kind)
{
    if (kind == fw2::kHourlyKind)
        return un_fw2_logger::tr("Hourly Logger");
    if (kind == fw2::kDailyKind)
        return un_fw2_logger::tr("Daily Logger");
    return QString();
}

void ParseLoggerParams(const QByteArray &d, uint8_t kind, TLoggerParams &p)
{
    const uint16_t pointer = uint16_t(Unsigned(d, 1, 2));
    const uint8_t flags = uint8_t(Unsigned(d, 4, 1));
    const uint16_t highest = uint16_t(Unsigned(d, 5, 2));
    if (kind == fw2::kHourlyKind) {
        p.BlockSize = uint8_t(Unsigned(d, 3, 1));
        p.HourlyPointer = pointer;
        p.HourlyFlags = flags;
        p.HourlyPackage = LoggerPackageCode(flags);
        p.HourlyHighestIndex = highest;
    } else {
        p.DailyPointer = pointer;
        p.DailyFlags = flags;
        p.DailyPackage = LoggerPackageCode(flags);
        p.DailyHighestIndex = highest;
    }
}

TLoggerFactors LoggerFactors(uint8_t scaling, uint8_t counter1Scaling, uint8_t counter2Scaling)
{
    return {std::pow(10.0, 3 - int(scaling)), std::pow(10.0, int(counter1Scaling)), std::pow(10.0, int(counter2Scaling))};
}

QString CounterUnit(uint8_t medium)
{
    switch (medium) {
    case 2: case 4: case 12: case 13:
        return QStringLiteral("kWh");
    case 3: case 6: case 7: case 21: case 22:
        return QStringLiteral("m3");
    default:
        return QStringLiteral("-");
    }
}

TFw2LoggerEntry DecodeMemoryRecord(const QByteArray &record, const TLoggerFactors &f)
{
    TFw2LoggerEntry e;
    Apply(kMemoryRecord, record, f, e);
    return e;
}

TBlockLayout BlockLayoutOf(uint8_t meterType, uint8_t variant)
{
    return meterType == 2 || (meterType == 4 && variant == 7) ? TBlockLayout::HeatMeter : TBlockLayout::Other;
}

bool IsErrorTrackBlock(const QByteArray &block) { return block.size() > 3 && (uint8_t(block.at(3)) & 0x08); }

TFw2LoggerEntry DecodeLoggerBlock(const QByteArray &block, TBlockLayout layout, uint8_t package,
                                  const TLoggerFactors &f)
{
    TFw2LoggerEntry e;
    if (layout == TBlockLayout::HeatMeter) {
        Apply(kHeatBlock, block, f, e);
        return e;
    }
    Apply(kOtherBlock, block, f, e);
    if (package == 1) {
        Apply(kPackage1, block, f, e);
    } else if (package >= 2 && package <= 4) {
        // Package 2 divides its second and fourth auxiliary values by F1.
        const TLoggerFactors g = package == 2 ? TLoggerFactors{f.Energy, f.Counter1, f.Counter1} : f;
        Apply(kPackage2To4, block, g, e);
    }
    return e;
}

void ApplyErrorTrack(const QByteArray &block, TFw2LoggerEntry &entry)
{
    for (int n = 0; n < 8; ++n) {
        entry.ErrorTrack[size_t(n)].DateTime = DateF(block, 5 + 6 * n);
        entry.ErrorTrack[size_t(n)].Code = uint16_t(Unsigned(block, 9 + 6 * n, 2));
    }
    if (block.size() <= 59)
        entry.ErrorTrack[8] = {DateF(block, 53), uint16_t(Unsigned(block, 57, 2))};
    else
        entry.ErrorTrack[8] = {};
}

QVector<double> OlderDailyValues(const QByteArray &ring, uint16_t pointer, double multiplier)
{
    // Word numbers count from 1; the pointer is the byte address of the next
    // word to be written (0400h to 07FFh), so its word is the oldest. A pointer
    // outside the ring is taken modulo the ring rather than reading beside it.
    int w = ((int(pointer) / 2 - 511) % 512 + 512) % 512;
    if (w == 0)
        w = 512;
    QVector<double> values;
    values.reserve(512);
    for (int j = 0; j < 512; ++j) {
        const int at = (w - 1) * 2;
        const uint16_t word = at + 1 < ring.size() ? uint16_t(Unsigned(ring, at, 2)) : 0xFFFF;
        values.append(word == 0xFFFF ? 0.0 : word * multiplier);
        w = w == 1 ? 512 : w - 1;
    }
    return values;
}

bool TFw2DailyRing::PointerValid(uint32_t p) const { return Large ? (p >= kLargeBase && p <= 4095) : p <= 958; }

int TFw2DailyRing::RelativeStart(uint32_t p) const
{
    if (Large) {
        const int r = int(p) - kLargeBase;
        return r == 0 ? 2734 : r - 2;
    }
    return p == 0 ? 958 : int(p) - 2;
}

TFw2DailyRing DailyRingOf(const TMeter &meter)
{
    return TFw2DailyRing{meter.Fw2ConfigValid || meter.MeterType == 4 || meter.MeterType == 5};
}

QVector<double> Fw2DailyValues(const QByteArray &buffer, const TFw2DailyRing &ring, int relativeStart,
                               uint8_t meterType, double scaleFactor)
{
    QVector<double> values;
    const double divisor = scaleFactor == 0 ? 1 : scaleFactor;
    // Appends the word at i; false at an erased word, which ends the scan.
    auto take = [&](int i) {
        if (i < 0 || i + 1 >= buffer.size())
            return false;
        const uint8_t lo = uint8_t(buffer.at(i)), hi = uint8_t(buffer.at(i + 1));
        if (lo == 0xFF && hi == 0xFF)
            return false;
        values.append((lo | (hi << 8)) / divisor);
        return true;
    };
    const int lower = ring.Large ? 0 : 2;
    for (int i = relativeStart; i >= lower; i -= 2)
        if (!take(i))
            return values;
    if (values.isEmpty())
        return values;
    const int top = meterType == 4 || meterType == 5 ? 1408 : 958;
    for (int k = top; k >= relativeStart + 2; k -= 2)
        if (!take(k))
            break;
    return values;
}

// ---------------------------------------------------------------------------

THistoryReader::THistoryReader(TFormCommunication &form) : m_form(form), m_fw2(form) {}

void THistoryReader::Log(const QString &text, TLogColour colour) { m_form.Communicator().Log(text, colour); }

void THistoryReader::Detail(const QString &text)
{
    if (m_form.DebugMode())
        Log(text);
}

template <typename Step>
auto THistoryReader::Run(TMeter &meter, Step step)
{
    return RunOperation(m_form, meter, TRetries::On, step);
}

bool THistoryReader::IsBlockMode(const TMeter &meter) { return meter.Fw2ConfigValid && meter.Fw2Variant != 6; }

QByteArray THistoryReader::ReadLoggerImage(uint8_t a, const QByteArray &request, int minLength)
{
    TCommunicator &com = m_form.Communicator();
    TProtocolQuillon &protocol = m_form.Protocol();
    protocol.Request = BuildSndUD(a, mbus::CI_DATA_SEND, request);
    com.TotalTimeout = com.ReplyTime(int(protocol.Request.size()), 1);
    protocol.ExecuteWithRetries(un_fw2_logger::tr("Select memory"), &TMbusProtocol::AckExchange);
    // The meter needs this pause to fetch the block before it is asked for it.
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(kPauseMs);
    for (;;) {
        m_form.CheckCancel();
        const auto left = duration_cast<milliseconds>(end - steady_clock::now());
        if (left.count() <= 0)
            break;
        std::this_thread::sleep_for(std::min(left, milliseconds(100)));
    }
    protocol.Request = BuildReqUD2(a, false);
    com.TotalTimeout = com.ReplyTime(int(protocol.Request.size()), minLength);
    protocol.ExecuteWithRetries(QStringLiteral("REQ_UD2"), &TMbusProtocol::ReqUD2OrAckExchange);
    const QByteArray reply = protocol.Response;
    // The image repeats the request's command bytes; one that repeats others
    // answers another request.
    if (reply.size() < minLength || reply.mid(kReplyHeader, request.size()) != request)
        throw EQuillonProtocolException(un_fw2_logger::tr("Invalid memory image."));
    CheckLongFrame(reply);
    Log(un_fw2_logger::tr("Memory image received."));
    // The data begin with the repeated command bytes from the logger kind on.
    const int header = kReplyHeader + 4;
    return reply.mid(header, reply.size() - header - 2);
}

void THistoryReader::ReadLoggerParamsAt(uint8_t a, TMeter &meter)
{
    TLoggerParams params = meter.LoggerParams;
    for (uint8_t kind : {fw2::kHourlyKind, fw2::kDailyKind}) {
        Detail(kind == fw2::kHourlyKind ? un_fw2_logger::tr("FW2 - Command Read Logger parameters, HOURLY")
                                        : un_fw2_logger::tr("FW2 - Command Read Logger parameters, DAILY"));
        const QByteArray data = ReadLoggerImage(a, fw2::LoggerParamsData(kind), kParamsMinReply);
        ParseLoggerParams(data, kind, params);
        m_form.CheckCancel();
    }
    meter.LoggerParams = params;
    auto hex4 = [](unsigned v) { return QString::asprintf("%04X", v); };
    auto hex2 = [](unsigned v) { return QString::asprintf("%02X", v); };
    Detail(QStringLiteral("FW2 - BlockSize: ") + hex4(params.BlockSize) + QStringLiteral(" HourlyPointer: ") +
           hex4(params.HourlyPointer) + QStringLiteral(" HourlyHighestIndex: ") + hex4(params.HourlyHighestIndex) +
           QStringLiteral(" HourlyFlags: ") + hex2(params.HourlyFlags) + QStringLiteral(" = ") +
           LoggerPackageText(params.HourlyFlags));
    Detail(QStringLiteral("FW2 - BlockSize: ") + hex4(params.BlockSize) + QStringLiteral(" DailyPointer: ") +
           hex4(params.DailyPointer) + QStringLiteral(" DailyHighestIndex: ") + hex4(params.DailyHighestIndex) +
           QStringLiteral(" DailyFlags: ") + hex2(params.DailyFlags) + QStringLiteral(" = ") +
           LoggerPackageText(params.DailyFlags));
}

QByteArray THistoryReader::ReadLoggerBlockAt(uint8_t a, uint8_t kind, uint16_t index)
{
    Detail(un_fw2_logger::tr("FW2 - Command Read Logger Block"));
    const QByteArray data = ReadLoggerImage(a, fw2::LoggerBlockData(kind, index), kBlockMinReply);
    if (m_form.DebugMode()) {
        auto hex2 = [&data](int i) { return QString::asprintf("%02X", unsigned(uint8_t(data.at(i)))); };
        Log(QStringLiteral(" Package Type:") + hex2(0) + QStringLiteral("=") + LoggerPackageName(uint8_t(data.at(0))) +
            QStringLiteral(" | ") + QStringLiteral(" Pointer:") + hex2(2) + hex2(1) + QStringLiteral(" | ") +
            QStringLiteral(" Flags:") + hex2(3) + QStringLiteral(" = ") + LoggerPackageText(uint8_t(data.at(3))));
    }
    return data;
}

TLoggerParams THistoryReader::ReadLoggerParams(TMeter &meter)
{
    if (!IsSecondGenerationType(meter.MeterType))
        throw EQuillonActionException(un_fw2_logger::tr("Command is not supported for this meter type."));
    Run(meter, [&](uint8_t a) { ReadLoggerParamsAt(a, meter); });
    return meter.LoggerParams;
}

// ---------------------------------------------------------------------------
// Daily consumption

void THistoryReader::ReadDailyConsumption(TMeter &meter, const std::function<void(int, int)> &progress)
{
    if (IsFirstGenerationType(meter.MeterType))
        Run(meter, [&](uint8_t a) { ReadOlderDaily(a, meter, progress); });
    else if (IsSecondGenerationType(meter.MeterType))
        Run(meter, [&](uint8_t a) { ReadFw2Daily(a, meter, progress); });
    else
        throw EQuillonActionException(un_fw2_logger::tr("Command is not supported for this meter type."));
    Log(un_fw2_logger::tr("Command executed successfully."), TLogColour::Success);
}

void THistoryReader::ReadOlderDaily(uint8_t a, TMeter &meter, const std::function<void(int, int)> &progress)
{
    Log(un_fw2_logger::tr("Reading daily consumption values..."));
    constexpr int kReads = 4 + 37;
    TDateTime newest = 0;
    const QByteArray date = m_fw2.ReadMemoryShort(a, kFw2Eeprom, 0x0296, 4);
    TryDateTimeFToDateTime(date, newest);
    m_form.CheckCancel();
    const QByteArray unit = m_fw2.ReadMemoryShort(a, kFw2Eeprom, 0x0229, 2);
    const QString unitText = (uint8_t(unit.at(0)) & 0x02) ? QStringLiteral("MJ") : QStringLiteral("kWh");
    m_form.CheckCancel();
    const double multiplier = std::pow(10.0, int(uint8_t(m_fw2.ReadMemoryShort(a, kFw2Eeprom, 0x0225, 1).at(0))));
    m_form.CheckCancel();
    const QByteArray p = m_fw2.ReadMemoryShort(a, kFw2Eeprom, 0x0270, 2);
    const uint16_t pointer = uint16_t(uint8_t(p.at(0)) | (uint8_t(p.at(1)) << 8));
    if (progress)
        progress(4, kReads);

    QByteArray ring;
    for (int i = 0; i <= 36; ++i) {
        const int n = i == 36 ? 16 : 28;
        for (int attempt = 1;; ++attempt) {
            m_form.CheckCancel();
            try {
                ring += m_fw2.ReadMemoryShort(a, kFw2Eeprom, uint16_t(0x0400 + 28 * i), n);
                break;
            } catch (const EComException &e) {
                // A timeout is read again twice; a cancel or any other failure ends the read.
                if (!e.IsTimeout || m_form.IsCancelRequested() || attempt == 3)
                    throw;
            }
        }
        if (progress)
            progress(5 + i, kReads);
    }
    meter.DailyConsumption.NewestDate = newest;
    meter.DailyConsumption.Values = OlderDailyValues(ring, pointer, multiplier);
    meter.IndexUnit = unitText;
}

void THistoryReader::ReadFw2Daily(uint8_t a, TMeter &meter, const std::function<void(int, int)> &progress)
{
    Log(un_fw2_logger::tr("Reading daily consumption values..."));
    const bool config = meter.Fw2ConfigValid;
    const TDateTime yesterday = DateToSerial(QDate::currentDate().addDays(-1));

    const uint8_t flags = config ? meter.Fw2Config.u8_system_flags : uint8_t(m_fw2.ReadEntry(a, meter, mmSystemFlags).at(0));
    Detail(un_fw2_logger::tr("Finished reading u8_system_flags = ") + DecHex4(flags));
    m_form.CheckCancel();
    const uint16_t version = config ? meter.Fw2Config.u16_fw_version : m_fw2.ReadCompilerVersionAt(a, meter);
    if (config)
        Detail(un_fw2_logger::tr("Reading Compiler Version...") + QStringLiteral(" = ") + DecHex4(version));
    m_form.CheckCancel();
    uint8_t scaling = 0;
    if (config) {
        scaling = meter.Fw2Config.u8_scaling;
    } else {
        scaling = uint8_t(m_fw2.ReadEntry(a, meter, mmScaling).at(0));
        const TEnergyScale s = EnergyUnitFromMemory(flags, version, scaling);
        meter.IndexUnit = s.Unit;
        meter.ScaleFactor = s.Factor;
    }
    Detail(un_fw2_logger::tr("Finished reading u8_scaling = ") + DecHex4(scaling));
    Detail(QStringLiteral("Main Unit=") + meter.IndexUnit + QStringLiteral(" , Scaling =") + FloatToText(meter.ScaleFactor));
    m_form.CheckCancel();
    uint32_t pointer = 0;
    if (config) {
        pointer = meter.Fw2Config.u32_log_start;
    } else {
        const QByteArray p = m_fw2.ReadEntry(a, meter, mmDailyPointer, 2);
        pointer = uint8_t(p.at(0)) | (uint8_t(p.at(1)) << 8);
    }
    Detail(un_fw2_logger::tr("Finished reading Logger Pointer = ") + PointerText(pointer));

    const TFw2DailyRing ring = DailyRingOf(meter);
    if (!ring.PointerValid(pointer))
        throw EQuillonProtocolException(un_fw2_logger::tr("Error : Invalid daily consumption logger memory date index has been read.") +
                                        QString::asprintf("%.9d dec %.8x hex", int(pointer), pointer));
    const int start = ring.RelativeStart(pointer);
    Detail(un_fw2_logger::tr("Finished calculating Logger Pointer = ") + PointerText(uint32_t(start)));

    QVector<std::pair<uint16_t, int>> reads;
    if (ring.Large) {
        for (int i = 0; i < 22; ++i) {
            const int at = TFw2DailyRing::kLargeBase + 128 * i;
            reads.append({uint16_t(at), at + 128 > 4095 ? 4096 - at : 128});
        }
    } else {
        for (int at : {0, 128, 256, 384})
            reads.append({uint16_t(at), 128});
        for (int at : {1600, 1712, 1824, 1936})
            reads.append({uint16_t(at), 112});
    }
    QByteArray buffer;
    for (int i = 0; i < reads.size(); ++i) {
        m_form.CheckCancel();
        buffer += m_fw2.ReadMemory(a, kFw2Eeprom, reads[i].first, reads[i].second);
        if (progress)
            progress(i + 1, int(reads.size()));
    }
    if (buffer.size() != ring.BufferSize())
        throw EQuillonProtocolException(un_fw2_logger::tr("Error : Invalid daily consumption logger memory read. (") +
                                        QString::number(buffer.size()) + QStringLiteral("B )"));
    const QVector<double> values = Fw2DailyValues(buffer, ring, start, meter.MeterType, meter.ScaleFactor);
    if (values.isEmpty())
        throw EQuillonProtocolException(un_fw2_logger::tr("Error : No values available in daily consumption logger."));
    meter.DailyConsumption.NewestDate = yesterday;
    meter.DailyConsumption.Values = values;
}

// ---------------------------------------------------------------------------
// Data logger

void THistoryReader::SwitchBaud(uint8_t a, int rate)
{
    uint8_t ci = 0;
    switch (rate) {
    case 300: ci = 0xB8; break;
    case 2400: ci = 0xBB; break;
    case 9600: ci = 0xBD; break;
    case 19200: ci = 0xBE; break;
    default:
        throw EQuillonActionException(un_fw2_logger::tr("Baud rate not supported by Quillon. ") + QString::number(rate));
    }
    m_form.Protocol().SendUserDataAck(a, ci, QByteArray());
}

void THistoryReader::ReadDataLogger(TMeter &meter,
                                    const std::function<std::optional<TLoggerChoice>(const TLoggerOffer &)> &choose,
                                    const TLoggerReadSink &sink)
{
    if (!IsSecondGenerationType(meter.MeterType))
        throw EQuillonActionException(un_fw2_logger::tr("Command is not supported for this meter type."));
    Log(un_fw2_logger::tr("Reading data logger values..."));
    const bool block = IsBlockMode(meter);
    const bool withParams = meter.Fw2ConfigValid || meter.MeterType == 4 || meter.MeterType == 5;

    TLoggerOffer offer;
    uint32_t memorySize = 0;
    Run(meter, [&](uint8_t a) {
        auto sizeOf = [](unsigned eepType) -> uint32_t { return eepType == 64 ? 0x10000 : eepType == 128 ? 0x20000 : 0; };
        uint8_t flags = meter.Fw2Config.u8_system_flags;
        if (meter.Fw2ConfigValid) {
            memorySize = sizeOf(meter.Fw2Config.u8_eep_typ);
        } else if (meter.MeterType == 4 || meter.MeterType == 5) {
            flags = uint8_t(m_fw2.ReadEntry(a, meter, mmSystemFlags).at(0));
            m_form.CheckCancel();
            memorySize = sizeOf(uint8_t(m_fw2.ReadEntry(a, meter, mmMemorySize, 1).at(0)));
        } else {
            const QByteArray s = m_fw2.ReadEntry(a, meter, mmMemorySize, 2);
            memorySize = uint8_t(s.at(0)) | (uint8_t(s.at(1)) << 8);
        }
        Detail(un_fw2_logger::tr("Finished reading MemorySize = ") + DecHex4(memorySize));
        m_form.CheckCancel();
        if (withParams) {
            if (flags & 0x40) {
                ReadLoggerParamsAt(a, meter);
                offer.HourlyExists = true;
                offer.DailyExists = block;
                offer.HourlyAvailable = meter.LoggerParams.HourlyHighestIndex + 1;
                offer.DailyAvailable = meter.LoggerParams.DailyHighestIndex + 1;
            }
        } else if (int(memorySize) - 2049 > 2047) {
            offer.HourlyExists = true;
            offer.HourlyAvailable = offer.DailyAvailable = (int(memorySize) - 2049) / 50;
        }
    });
    if (!offer.HourlyExists) {
        m_form.Interaction().ShowInformation(un_fw2_logger::tr("Data logger is not supported by this meter."));
        return;
    }
    const std::optional<TLoggerChoice> choice = choose(offer);
    if (!choice || choice->Count <= 0)
        return;

    Run(meter, [&](uint8_t a) {
        if (!choice->SwitchBaud) {
            ReadRecords(a, meter, *choice, memorySize, sink);
            return;
        }
        const int remembered = meter.CommParams.Baud;
        SwitchBaud(a, 19200);
        try {
            meter.CommParams.Baud = 19200;
            m_form.SetBaudRate(19200);
            std::this_thread::sleep_for(std::chrono::milliseconds(666));
            ReadRecords(a, meter, *choice, memorySize, sink);
        } catch (...) {
            // Back to the remembered rate, whatever ended the read.
            try {
                TFormCommunication::TCleanUpScope cleanUp(m_form);
                SwitchBaud(a, remembered);
            } catch (const EQuillonException &) {
            }
            meter.CommParams.Baud = remembered;
            m_form.SetBaudRate(remembered);
            throw;
        }
        SwitchBaud(a, remembered);
        meter.CommParams.Baud = remembered;
        m_form.SetBaudRate(remembered);
    });
    Log(un_fw2_logger::tr("Command executed successfully."), TLogColour::Success);
}

void THistoryReader::ReadRecords(uint8_t a, TMeter &meter, const TLoggerChoice &choice, uint32_t memorySize,
                                 const TLoggerReadSink &sink)
{
    const bool block = IsBlockMode(meter);
    const bool daily = block && choice.Logger == TLoggerKind::Daily;
    const TLoggerKind target = block ? (daily ? TLoggerKind::Daily : TLoggerKind::Hourly) : TLoggerKind::Data;
    TFw2Logger &list = meter.Loggers[size_t(target)];

    uint8_t scaling = 0, media1 = 0, media2 = 0, scaling1 = 0, scaling2 = 0;
    int pointer = 0;
    if (block) {
        ReadLoggerParamsAt(a, meter);
        pointer = daily ? meter.LoggerParams.DailyPointer : meter.LoggerParams.HourlyPointer;
        const TFw2Config &c = meter.Fw2Config;
        media1 = c.u8_mes_media_ein1;
        media2 = c.u8_mes_media_ein2;
        scaling = c.u8_scaling;
        scaling1 = c.u8_scaling_ein1;
        scaling2 = c.u8_scaling_ein2;
    } else {
        scaling = uint8_t(m_fw2.ReadEntry(a, meter, mmScaling).at(0));
        m_form.CheckCancel();
        const QByteArray media = m_fw2.ReadEntry(a, meter, mmCounterMedia, 2);
        media1 = uint8_t(media.at(0));
        media2 = uint8_t(media.at(1));
        m_form.CheckCancel();
        const QByteArray params = m_fw2.ReadMemory(a, kFw2Ram, m_fw2.CounterParamsAddressAt(a, meter), 14);
        scaling1 = uint8_t(params.at(12));
        scaling2 = uint8_t(params.at(13));
        m_form.CheckCancel();
        const QByteArray p = m_fw2.ReadEntry(a, meter, mmLoggerPointer, 2);
        pointer = uint8_t(p.at(0)) | (uint8_t(p.at(1)) << 8);
    }
    const TLoggerFactors factors = LoggerFactors(scaling, scaling1, scaling2);
    meter.Counter1Unit = CounterUnit(media1);
    meter.Counter2Unit = CounterUnit(media2);
    auto dec2 = [](unsigned v) { return QString::asprintf("%.4d dec %.2x hex", int(v), v); };
    Detail(QStringLiteral("Medium 1,2 = ") + dec2(media1) + QStringLiteral(",") + dec2(media2));
    Detail(QStringLiteral("Scaling Byte = ") + DecHex4(scaling));
    Detail(QStringLiteral("Logger Pointer = ") + QString::asprintf("%.4x hex", unsigned(pointer)));

    const TBlockLayout layout = BlockLayoutOf(meter.MeterType, meter.Fw2Variant);
    const uint8_t package = meter.LoggerParams.HourlyPackage;
    const int total = choice.Count;
    const int memoryRecords = meter.MeterType == 4 ? (int(memorySize) - 4096) / kRecordSize : 1269;
    const QString notInitialized = un_fw2_logger::tr("Invalid memory block - not initialized, reading canceled.");

    for (int n = 0; n < total; ++n) {
        m_form.CheckCancel();
        --pointer;
        TFw2LoggerEntry entry;
        bool errorTrack = false;
        QByteArray data;
        if (block) {
            if (pointer < 0) {
                pointer = daily ? meter.LoggerParams.DailyHighestIndex : meter.LoggerParams.HourlyHighestIndex;
                Log(un_fw2_logger::tr("Wrap around! Pointer: ") + QString::asprintf("%.4x hex", unsigned(pointer)));
            }
            data = ReadLoggerBlockAt(a, daily ? fw2::kDailyKind : fw2::kHourlyKind, uint16_t(pointer));
            if (LoggerPackageCode(uint8_t(data.at(3))) == 0) {
                Log(notInitialized);
                throw EQuillonProtocolException(notInitialized);
            }
            errorTrack = IsErrorTrackBlock(data);
            if (!errorTrack)
                entry = DecodeLoggerBlock(data, layout, package, factors);
        } else {
            if (pointer < 0) {
                pointer = memoryRecords - 1;
                if (meter.MeterType == 4) {
                    Log(un_fw2_logger::tr("Wrap around, TotalRecordCount: ") + QString::number(memoryRecords));
                    Log(un_fw2_logger::tr("Wrap around, address: ") + QString::asprintf("%.8X", unsigned(memoryRecords)));
                }
            }
            const uint32_t address = uint32_t(pointer) * kRecordSize + (meter.MeterType == 4 ? 4096 : 2048);
            const QString at = QStringLiteral(" @:") + QString::asprintf("%.4X", address);
            // A pointer beyond the logger's memory would read beside it.
            const uint32_t limit = meter.MeterType == 4 ? memorySize : 0x10000;
            if (pointer >= memoryRecords || address + kRecordSize > limit) {
                Log(notInitialized + at);
                throw EQuillonProtocolException(notInitialized + at);
            }
            auto read = [&] {
                return meter.MeterType == 4 ? m_fw2.ReadMemoryLong(a, address, kRecordSize)
                                            : m_fw2.ReadMemory(a, kFw2Eeprom, uint16_t(address), kRecordSize);
            };
            data = read();
            auto ff = [&data](int i) { return uint8_t(data.at(i)) == 0xFF; };
            if (ff(0) && ff(1) && ff(2) && ff(3)) {
                Log(notInitialized + at);
                throw EQuillonProtocolException(notInitialized + at);
            }
            for (int repeat = 0; ff(48) && ff(49) && !(ff(0) && ff(1)); ++repeat) {
                const QString dump = QStringLiteral(" D:") + Hex(data);
                if (repeat == 2) {
                    Log(notInitialized + at + dump);
                    throw EQuillonProtocolException(notInitialized + at + dump);
                }
                Log(un_fw2_logger::tr("Invalid memory block - reading will be repeated.") + at + dump);
                m_form.CheckCancel();
                data = read();
            }
            entry = DecodeMemoryRecord(data, factors);
        }

        if (n == 0 && !errorTrack && m_form.DebugMode()) {
            const int base = block ? 5 : 0;
            Log(QStringLiteral("DateTime Data = ") + Hex(data.mid(base, 4)));
            Log(QStringLiteral("Energy_d Data = ") + Hex(data.mid(base + 4, 4)));
            Log(QStringLiteral("Volume_d Data = ") + Hex(data.mid(base + 8, 4)));
            if (block && layout == TBlockLayout::Other) {
                Log(QStringLiteral("Mass Data = ") + Hex(data.mid(17, 4)));
                Log(QStringLiteral("Flow Data = ") + Hex(data.mid(21, 4)));
                Log(QStringLiteral("MassFlow Data = ") + Hex(data.mid(25, 4)));
                Log(QStringLiteral("Power Data = ") + Hex(data.mid(29, 4)));
                Log(QStringLiteral("T_higher Data = ") + Hex(data.mid(33, 4)));
                Log(QStringLiteral("T_higher value = data to float /10 = ") + FloatToText(entry.T1));
            }
        }

        if (n == 0) {
            list.Values.clear();
            if (sink.Started)
                sink.Started(target);
        }
        if (errorTrack) {
            // Pairs for the record read before; before any record they are dropped.
            if (!list.Values.isEmpty()) {
                ApplyErrorTrack(data, list.Values.last());
                if (sink.Entry)
                    sink.Entry(target, int(list.Values.size()) - 1, list.Values.last(), false);
            }
        } else {
            list.Values.append(entry);
            if (sink.Entry)
                sink.Entry(target, int(list.Values.size()) - 1, entry, true);
        }
        if (sink.Progress)
            sink.Progress(n + 1, total);
    }
}

// ---------------------------------------------------------------------------
// Logger settings

TLoggerSettings THistoryReader::CurrentLoggerSettings(TMeter &meter)
{
    TLoggerSettings s;
    s.BlockMode = IsBlockMode(meter);
    if (!s.BlockMode)
        return s;
    ReadLoggerParams(meter);
    const uint16_t interval = meter.Fw2Config.u16_log_intrvl;
    s.IntervalMinutes = interval & 0x7FFF;
    s.Averaged = (interval & fw2::kAveragedValues) != 0;
    s.Flags = meter.LoggerParams.HourlyFlags;
    return s;
}

void THistoryReader::WriteLoggerSettings(TMeter &meter, const TLoggerSettings &s)
{
    if (!IsSecondGenerationType(meter.MeterType))
        throw EQuillonActionException(un_fw2_logger::tr("Command is not supported for this meter type."));
    if (s.IntervalMinutes < 0 || s.IntervalMinutes > 0x7FFF)
        throw EQuillonActionException(un_fw2_logger::tr("Invalid entry") + QStringLiteral(" (%1)").arg(s.IntervalMinutes));
    Log(un_fw2_logger::tr("Writing data logger settings ..."));
    Run(meter, [&](uint8_t a) {
        if (s.BlockMode) {
            m_fw2.SendCommand(a, fw2::LoggerFlagsCommand(s.Kind, s.Flags));
            m_form.CheckCancel();
        }
        const uint16_t value = uint16_t(s.IntervalMinutes) | (s.Averaged ? fw2::kAveragedValues : 0);
        m_fw2.SendCommand(a, fw2::LoggerIntervalCommand(value));
    });
    // The caller reads the settings back, where the meter shows them, before it claims success.
}
