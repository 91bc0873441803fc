#include "mbus/un_mbustypes.h"

#include "mbus/un_mbus.h"

#include <QCoreApplication>
#include <QLocale>
#include <QVarLengthArray>

#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

// The decimal separator of the number texts, read from the default locale
// once and again after each RefreshNumberFormat (asking the locale on every
// number would cost more than writing the number).
std::atomic<char16_t> g_decimalSeparator{0};

QChar decimalSeparator()
{
    char16_t sep = g_decimalSeparator.load(std::memory_order_relaxed);
    if (sep == 0) {
        const QString point = QLocale().decimalPoint();
        sep = point.isEmpty() ? u'.' : point.at(0).unicode();
        g_decimalSeparator.store(sep, std::memory_order_relaxed);
    }
    return QChar(sep);
}

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_mbustypes {
    Q_DECLARE_TR_FUNCTIONS(un_mbustypes)
};

const QDate kSerialEpoch(1899, 12, 30);

// Today's date for the dates that leave out their year or month. Asking the
// clock for the local date reads the time-zone rules each time, so the date
// and its parts are kept for the rest of the current second.
struct TToday {
    int year = 0;
    int month = 0;
};

const TToday &today()
{
    static thread_local std::time_t lastSecond = -1;
    static thread_local TToday today;
    const std::time_t now = std::time(nullptr);
    if (now != lastSecond) {
        lastSecond = now;
        QDate::currentDate().getDate(&today.year, &today.month, nullptr);
    }
    return today;
}

// The 15 significant digits of magnitude (1e-5 <= magnitude < 1e15, not a
// whole number), rounded half to even from the exact binary value like the
// library's fixed-precision conversion, into digits[0..nd) with the decimal
// exponent of the first digit. The double is M x 2^-q exactly, so the
// digits are M x 10^s / 2^q, exact in 128 bits. False when out of range.
bool roundTo15Digits(double magnitude, char *digits, int &nd, int &exponent)
{
    static constexpr double kPowers[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5,
                                         1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!(magnitude >= 1e-5 && magnitude < 1e15))
        return false;
    // 10^e <= magnitude < 10^(e+1); the table's small powers are not exact,
    // so the first digit is checked again below.
    int e = -5;
    while (e < 14 && magnitude >= kPowers[e + 6])
        ++e;
    int binaryExponent = 0;
    const double fraction = std::frexp(magnitude, &binaryExponent);  // fraction in [0.5, 1)
    const auto mantissa = uint64_t(std::ldexp(fraction, 53));
    const int q = 53 - binaryExponent;
    const int s = 14 - e;  // 0..19
    if (q <= 0 || q >= 120 || s < 0 || s > 19)
        return false;
    uint64_t pow10 = 1;
    for (int i = 0; i < s; ++i)
        pow10 *= 10;
    const unsigned __int128 product = (unsigned __int128)mantissa * pow10;
    const unsigned __int128 truncated = product >> q;
    if (truncated < 100000000000000ull || truncated >= 1000000000000000ull)
        return false;  // first digit not where expected: leave it to the library
    auto whole = uint64_t(truncated);
    const unsigned __int128 rest = product & ((((unsigned __int128)1) << q) - 1);
    const unsigned __int128 half = ((unsigned __int128)1) << (q - 1);
    if (rest > half || (rest == half && (whole & 1)))
        ++whole;
    if (whole == 1000000000000000ull) {  // rounded up to the next power of ten
        whole = 100000000000000ull;
        ++e;
    }
    if (e >= 15)
        return false;
    char text[24];
    const auto res = std::to_chars(text, text + sizeof text, whole);
    nd = int(res.ptr - text);
    std::memcpy(digits, text, std::size_t(nd));
    exponent = e;
    return true;
}

}  // namespace

std::atomic<unsigned> g_formatGeneration{1};

void RefreshNumberFormat()
{
    g_decimalSeparator.store(0, std::memory_order_relaxed);
    g_formatGeneration.fetch_add(1, std::memory_order_relaxed);
}

unsigned NumberFormatGeneration() { return g_formatGeneration.load(std::memory_order_relaxed); }

namespace {

// x rounded half to even, as std::nearbyint does in the default rounding
// mode, for 0 <= x < 2^52, without the library call (which saves and
// restores the floating-point environment each time).
double roundHalfEven(double x)
{
    const auto whole = int64_t(x);
    const double fraction = x - double(whole);  // exact below 2^52
    if (fraction > 0.5 || (fraction == 0.5 && (whole & 1)))
        return double(whole + 1);
    return double(whole);
}

// Texts of the whole numbers 0 to 999, the most common readings (counts,
// flags, whole degrees): handed out over this table, without allocating.
struct TSmallNumberTexts {
    char16_t text[1000][4] = {};  // digits and a terminating zero
    uint8_t length[1000] = {};
};

constexpr TSmallNumberTexts makeSmallNumberTexts()
{
    TSmallNumberTexts t;
    for (int i = 0; i < 1000; ++i) {
        char16_t digits[3] = {};
        int n = 0;
        for (int v = i; n == 0 || v > 0; v /= 10)
            digits[n++] = char16_t(u'0' + v % 10);
        for (int k = 0; k < n; ++k)
            t.text[i][k] = digits[n - 1 - k];
        t.length[i] = uint8_t(n);
    }
    return t;
}

constexpr TSmallNumberTexts kSmallNumbers = makeSmallNumberTexts();

// whole x 10^exponent (whole > 0) in fixed notation with the decimal
// separator: "123", "123000", "1.23", "0.00123"; zeros that end the
// decimals are dropped. Written straight into the text's own buffer.
QString fixedText(bool negative, uint64_t whole, int exponent)
{
    while (exponent < 0 && whole % 10 == 0) {
        whole /= 10;
        ++exponent;
    }
    const int count = DecimalDigitCount(whole);
    const int point = count + exponent;  // digits before the separator; <= 0 means "0.000ddd"
    const int length = int(negative) + (exponent >= 0 ? point : point > 0 ? count + 1 : 2 - point + count);
    QString text(length, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *p = begin + length;  // written from the last character back
    for (int i = 0; i < exponent; ++i)
        *--p = u'0';
    const char16_t separator = exponent < 0 ? decimalSeparator().unicode() : u'.';
    for (int i = 0; i < count; ++i, whole /= 10) {
        if (i == -exponent && i > 0)
            *--p = separator;
        *--p = char16_t(u'0' + whole % 10);
    }
    if (point <= 0) {
        for (int i = point; i < 0; ++i)
            *--p = u'0';
        *--p = separator;
        *--p = u'0';
    }
    if (negative)
        *--p = u'-';
    return text;
}

}  // namespace

// Writes like the general floating-point format of the system: up to 15
// significant digits, trailing zeros dropped, fixed notation unless the number
// has more than 15 integer digits or lies below 0.00001 (then e.g. 1.5E-7).
QString FloatToText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0.0)
        return QStringLiteral("0");
    // Whole numbers of up to 15 digits, the most common readings, need no rounding.
    if (std::fabs(value) < 1e15 && value == double(int64_t(value))) {
        if (value > 0 && value < 1000) {
            const auto i = std::size_t(value);
            return QString::fromRawData(reinterpret_cast<const QChar *>(kSmallNumbers.text[i]),
                                        kSmallNumbers.length[i]);
        }
        const auto whole = int64_t(value);
        return fixedText(whole < 0, uint64_t(whole < 0 ? -whole : whole), 0);
    }

    // Scaled readings (a whole count times a power of ten) have few decimals:
    // the first k with round(|value| * 10^k) / 10^k == |value| gives the
    // shortest text that reads back as the same number (both divisions are
    // exact-then-rounded, like reading the text back), and thus the same
    // digits as the general path below, without the cost of the shortest-digits search.
    if (const double magnitude = std::fabs(value); magnitude >= 1e-5 && magnitude < 1e15) {
        static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
        for (int k = 1; k <= 10; ++k) {
            const double product = magnitude * kScale[k];
            if (product >= 1e15)
                break;
            const double scaled = roundHalfEven(product);
            if (scaled >= 1e15)
                break;
            if (scaled / kScale[k] != magnitude)
                continue;
            return fixedText(value < 0, uint64_t(scaled), -k);
        }
    }

    char digits[20];
    int nd = 0;
    int exponent = 0;
    const bool negative = value < 0;
    if (!roundTo15Digits(std::fabs(value), digits, nd, exponent)) {
        // The shortest text that reads back as the same number has the same
        // digits as the rounding to 15 significant digits whenever it has at most
        // 15 digits (the common case, and much cheaper to get); otherwise round.
        // Subnormal numbers are too coarse for that shortcut.
        char sci[40];
        auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
        int mantissaDigits = 0;
        for (const char *q = sci; q < res.ptr && *q != 'e'; ++q)
            mantissaDigits += *q >= '0' && *q <= '9';
        if (mantissaDigits > 15 || std::fabs(value) < std::numeric_limits<double>::min())
            res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
        const char *p = sci;
        const char *end = res.ptr;
        if (*p == '-')
            ++p;
        // Mantissa digits d.dddddddddddddd, then 'e' and the exponent.
        for (; p < end && *p != 'e'; ++p)
            if (*p != '.')
                digits[nd++] = *p;
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    }
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;

    const QChar sep = decimalSeparator();
    char16_t out[48];
    int n = 0;
    if (negative)
        out[n++] = u'-';
    if (exponent >= 15 || exponent < -5) {
        out[n++] = char16_t(digits[0]);
        if (nd > 1) {
            out[n++] = sep.unicode();
            for (int i = 1; i < nd; ++i)
                out[n++] = char16_t(digits[i]);
        }
        out[n++] = u'E';
        if (exponent < 0) {
            out[n++] = u'-';
            exponent = -exponent;
        }
        char e[8];
        const auto er = std::to_chars(e, e + sizeof e, exponent);
        for (const char *q = e; q < er.ptr; ++q)
            out[n++] = char16_t(*q);
    } else if (exponent < 0) {
        out[n++] = u'0';
        out[n++] = sep.unicode();
        for (int i = -1; i > exponent; --i)
            out[n++] = u'0';
        for (int i = 0; i < nd; ++i)
            out[n++] = char16_t(digits[i]);
    } else {
        for (int i = 0; i <= exponent; ++i)
            out[n++] = i < nd ? char16_t(digits[i]) : u'0';
        if (nd > exponent + 1) {
            out[n++] = sep.unicode();
            for (int i = exponent + 1; i < nd; ++i)
                out[n++] = char16_t(digits[i]);
        }
    }
    return QString(reinterpret_cast<const QChar *>(out), n);
}

int DecimalDigitCount(uint64_t v)
{
    static constexpr uint64_t kPowers[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                           10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                           100000000000ull, 1000000000000ull, 10000000000000ull,
                                           100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                           100000000000000000ull, 1000000000000000000ull,
                                           10000000000000000000ull};
    int n = 1;
    while (n < 20 && v >= kPowers[n])
        ++n;
    return n;
}

double ScaleByPowerOfTen(double value, int exponent)
{
    // Powers of ten that are exact in a double.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exponent > 22 || exponent < -22)
        return value * std::pow(10.0, exponent);
    if (exponent >= 0)
        return value * kPow10[exponent];
    return value / kPow10[-exponent];
}

QString ScaledToText(double raw, int exponent)
{
    // A whole reading of up to 15 digits times 10^exponent, shown in fixed
    // notation: its decimal digits are exactly the text, because the double
    // nearest to a decimal of at most 15 significant digits reads back as
    // that decimal and no shorter one. Anything else takes the general path.
    const double magnitude = std::fabs(raw);
    if (exponent == 0 || raw == 0 || !(magnitude < 1e15) /* also NaN */ || raw != double(int64_t(raw)) ||
        exponent > 14 || exponent < -20)
        return FloatToText(exponent == 0 ? raw : ScaleByPowerOfTen(raw, exponent));
    const auto whole = uint64_t(magnitude);
    const int point = DecimalDigitCount(whole) + exponent;  // digits before the decimal separator
    if (point > 15 || point < -4)  // the general format writes these with an exponent
        return FloatToText(ScaleByPowerOfTen(raw, exponent));
    return fixedText(raw < 0, whole, exponent);
}

bool TextToFloat(const QString &text, double &value)
{
    // The texts FloatToText writes for readings and dates ([-]digits[,digits],
    // at most 15 digits) read exactly: the digits are a whole number below
    // 2^53 and one division by a power of ten rounds like the full parser.
    {
        static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const QChar *p = text.constData();
        const QChar *end = p + text.size();
        const bool negative = p < end && *p == u'-';
        if (negative)
            ++p;
        int64_t whole = 0;
        int digits = 0;
        int decimals = -1;  // digits after the separator; -1 before it
        const char16_t sep = decimalSeparator().unicode();
        bool simple = p < end;
        for (; p < end && simple; ++p) {
            const char16_t u = p->unicode();
            if (u >= u'0' && u <= u'9') {
                whole = whole * 10 + (u - u'0');
                ++digits;
                if (decimals >= 0)
                    ++decimals;
            } else if (u == sep && decimals < 0 && digits > 0) {
                decimals = 0;
            } else {
                simple = false;
            }
        }
        if (simple && digits <= 15 && decimals != 0) {
            const double v = decimals > 0 ? double(whole) / kScale[decimals] : double(whole);
            value = negative ? -v : v;
            return true;
        }
    }
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return false;
    const QChar sep = decimalSeparator();
    char buf[64];
    int n = 0;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if (c == sep)
            buf[n++] = '.';
        else if ((u >= u'0' && u <= u'9') || u == u'-' || u == u'+' || u == u'e' || u == u'E')
            buf[n++] = char(u);
        else
            return false;
    }
    const char *begin = buf;
    if (*begin == '+')
        ++begin;
    double v = 0;
    const auto res = std::from_chars(begin, buf + n, v);
    if (res.ec != std::errc() || res.ptr != buf + n)
        return false;
    value = v;
    return true;
}

// ---------------------------------------------------------------------------

void AddCounterResult(const TCounterResult &record, TCounterList &list) { list.append(record); }

TCounterList CopyCounterList(const TCounterList &source)
{
    TCounterList copy;
    copy.reserve(source.size());
    for (const auto &r : source)
        copy.append(r);
    return copy;
}

void ClearCounterList(TCounterList &list) { list.clear(); }

// ---------------------------------------------------------------------------

TDateTime DateToSerial(const QDate &date) { return double(kSerialEpoch.daysTo(date)); }

TDateTime DateTimeToSerial(const QDateTime &dateTime)
{
    const double days = DateToSerial(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? days + fraction : days - fraction;
}

QDate SerialToDate(TDateTime serial)
{
    if (!std::isfinite(serial) || std::fabs(serial) > 1e8)
        return {};
    return kSerialEpoch.addDays(qint64(std::trunc(serial)));
}

QTime SerialToTime(TDateTime serial)
{
    if (!std::isfinite(serial))
        return {};
    const double fraction = std::fabs(serial - std::trunc(serial));
    const auto ms = qint64(roundHalfEven(fraction * 86400000.0));
    return QTime::fromMSecsSinceStartOfDay(int(std::min<qint64>(ms, 86400000 - 1)));
}

QDateTime SerialToDateTime(TDateTime serial)
{
    const QDate date = SerialToDate(serial);
    if (!date.isValid())
        return {};
    const double fraction = std::fabs(serial - std::trunc(serial));
    qint64 ms = qint64(roundHalfEven(fraction * 86400000.0));
    QDate d = date;
    if (ms >= 86400000) {  // rounding up to the next midnight
        ms -= 86400000;
        d = d.addDays(serial >= 0 ? 1 : -1);
    }
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// ---------------------------------------------------------------------------

bool TryBcdToFloat(const char *bytes, qsizetype count, double &value, QString *error, TBcdSign sign)
{
    // A meter signs a negative number with the digit Fh in the top position;
    // the digits below it are the magnitude. Rare: taken apart here, so
    // that the common number pays one comparison for it.
    if (sign == TBcdSign::TopDigit && count > 0 && uint8_t(bytes[count - 1]) >= 0xF0) {
        QVarLengthArray<char, 16> magnitude(bytes, bytes + count);
        magnitude[count - 1] = char(magnitude[count - 1] & 0x0F);
        if (!TryBcdToFloat(magnitude.constData(), count, value, error))
            return false;
        value = value != 0 ? -value : 0.0;
        return true;
    }
    // Up to 14 digits the number is exact in a double either way: summed as
    // an integer, converted once.
    const bool whole = count <= 7;
    uint64_t w = 0;
    uint64_t wholeScale = 1;
    double v = 0;
    double scale = 1;
    for (qsizetype i = 0; i < count; ++i) {
        const auto b = uint8_t(bytes[i]);
        const int lo = b & 0x0F;
        const int hi = b >> 4;
        if (lo > 9 || hi > 9) {
            if (error)
                *error = un_mbustypes::tr("MBus - invalid BCD") + QStringLiteral(" (") +
                         QStringLiteral("%1").arg(lo > 9 ? lo : hi, 2, 16, QLatin1Char('0')).toUpper() +
                         QStringLiteral(")");
            return false;
        }
        if (whole) {
            w += uint64_t(lo + 10 * hi) * wholeScale;
            wholeScale *= 100;
        } else {
            v += (lo + 10 * hi) * scale;
            scale *= 100;
        }
    }
    value = whole ? double(w) : v;
    return true;
}

double BcdToFloat(const char *bytes, qsizetype count, TBcdSign sign)
{
    double value = 0;
    QString error;
    if (!TryBcdToFloat(bytes, count, value, &error, sign))
        throw EMBusException(error);
    return value;
}

double BcdToFloat(const QByteArray &bytes) { return BcdToFloat(bytes.constData(), bytes.size()); }

QByteArray FloatToBcd(double value, int count)
{
    QByteArray out(qMax(count, 0), '\0');
    double v = std::isfinite(value) ? std::fabs(std::trunc(value)) : 0.0;
    for (int i = 0; i < count; ++i) {
        const int pair = int(std::fmod(v, 100.0));
        out[i] = char(pair + 6 * (pair / 10));
        v = std::floor(v / 100.0);
    }
    return out;
}

double UnsignedBinToFloat(const char *bytes, qsizetype count)
{
    // Up to six bytes the number is exact in a double either way; as an
    // integer it takes one conversion instead of a chain of floating-point steps.
    if (count <= 6) {
        uint64_t whole = 0;
        for (qsizetype i = count - 1; i >= 0; --i)
            whole = (whole << 8) | uint8_t(bytes[i]);
        return double(whole);
    }
    double value = 0;
    for (qsizetype i = count - 1; i >= 0; --i)
        value = value * 256.0 + uint8_t(bytes[i]);
    return value;
}

double UnsignedBinToFloat(const QByteArray &bytes) { return UnsignedBinToFloat(bytes.constData(), bytes.size()); }

double SignedBinToFloat(const char *bytes, qsizetype count)
{
    if (count == 0)
        return 0;
    if (!(uint8_t(bytes[count - 1]) & 0x80))
        return UnsignedBinToFloat(bytes, count);
    if (count <= 6) {  // exact, as above
        uint64_t m = 0;
        for (qsizetype i = count - 1; i >= 0; --i)
            m = (m << 8) | uint8_t(~uint8_t(bytes[i]));
        return -(double(m) + 1);
    }
    double m = 0;
    for (qsizetype i = count - 1; i >= 0; --i)
        m = m * 256.0 + uint8_t(~uint8_t(bytes[i]));
    return -(m + 1);
}

double SignedBinToFloat(const QByteArray &bytes) { return SignedBinToFloat(bytes.constData(), bytes.size()); }

QByteArray IntToBytes(int32_t value, int count, TByteOrder order)
{
    count = qBound(0, count, 4);
    QByteArray out(count, '\0');
    const auto u = uint32_t(value);
    for (int i = 0; i < count; ++i) {
        const char b = char((u >> (8 * i)) & 0xFF);
        out[order == TByteOrder::MsbFirst ? count - 1 - i : i] = b;
    }
    return out;
}

QByteArray FloatToInt32Bytes(double value)
{
    int64_t whole = 0;
    if (std::isfinite(value))
        whole = value >= 9.2e18 ? INT64_MAX : value <= -9.2e18 ? INT64_MIN : int64_t(std::trunc(value));
    return IntToBytes(int32_t(uint32_t(uint64_t(whole) & 0xFFFFFFFFu)), 4);
}

double Real32ToFloat(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        throw EMBusException(QCoreApplication::translate("un_mbus", "Mbus frame error : ") +
                             QCoreApplication::translate("un_mbus", "Invalid long frame."));
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | uint8_t(bytes.at(i));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return double(f);
}

QByteArray FloatToReal32(double value)
{
    const auto f = float(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return IntToBytes(int32_t(bits), 4);
}

namespace {

// The raising form of a non-raising date codec.
template <class TryDecode>
TDateTime raisingDateCodec(TryDecode tryDecode)
{
    TDateTime value = 0;
    QString error;
    if (!tryDecode(value, &error))
        throw EMBusException(error);
    return value;
}

}  // namespace

bool TryDateGToDate(const QByteArray &bytes, TDateTime &date, QString *error)
{
    if (bytes.size() < 2) {
        if (error)
            *error = un_mbustypes::tr("MBus error: Invalid date/time") + QStringLiteral(".");
        return false;
    }
    const auto b0 = uint8_t(bytes.at(0));
    const auto b1 = uint8_t(bytes.at(1));
    const int day = b0 & 0x1F;
    int month = b1 & 0x0F;
    int year = (b0 >> 5) + 8 * (b1 >> 4);
    if (year == 0)
        year = today().year;
    else if (year < 100)
        year += today().year / 100 * 100;
    if (month < 1 || month > 12)
        month = today().month;
    const QDate d(year, month, day);
    if (!d.isValid()) {
        if (error)
            *error = un_mbustypes::tr("MBus error: Invalid date/time") + QStringLiteral("(%1).").arg(day);
        return false;
    }
    date = DateToSerial(d);
    return true;
}

TDateTime DateGToDate(const QByteArray &bytes)
{
    return raisingDateCodec([&](TDateTime &date, QString *error) { return TryDateGToDate(bytes, date, error); });
}

QByteArray DateToDateG(const QDate &date)
{
    const int y = date.year() % 100;
    QByteArray out(2, '\0');
    out[0] = char(date.day() + 32 * (y % 8));
    out[1] = char(date.month() + 16 * (y / 8));
    return out;
}

QByteArray DateToDateG(TDateTime date) { return DateToDateG(SerialToDate(date)); }

namespace {

// A date-time of type F or I split into its fields: the flags, the time of
// day, and the two bytes of its date, laid out as type G.
struct TDateTimeFields {
    bool invalid;
    bool summer;
    int hour;
    int minute;
    int second;
    const char *date;
};

bool dateTimeOf(const TDateTimeFields &f, TDateTime &dateTime, QString *error, TSummerTime *summerTime)
{
    if (f.invalid) {
        if (error)
            *error = un_mbustypes::tr("MBus - invalid value");
        return false;
    }
    if (summerTime)
        *summerTime = f.summer ? TSummerTime::Summer : TSummerTime::Standard;
    TDateTime date = 0;
    if (!TryDateGToDate(QByteArray::fromRawData(f.date, 2), date, error))
        return false;
    if (f.hour > 23 || f.minute > 59 || f.second > 59) {
        if (error)
            *error = un_mbustypes::tr("Invalid argument to time encode");
        return false;
    }
    const double fraction = ((f.hour * 60 + f.minute) * 60 + f.second) / 86400.0;
    dateTime = date >= 0 ? date + fraction : date - fraction;
    return true;
}

bool tooShortForDate(QString *error)
{
    if (error)
        *error = un_mbustypes::tr("MBus error: Invalid date/time") + QStringLiteral(".");
    return false;
}

}  // namespace

bool TryDateTimeFToDateTime(const QByteArray &bytes, TDateTime &dateTime, QString *error, TSummerTime *summerTime)
{
    if (bytes.size() < 4)
        return tooShortForDate(error);
    const auto b0 = uint8_t(bytes.at(0));
    const auto b1 = uint8_t(bytes.at(1));
    return dateTimeOf({(b0 & 0x80) != 0, (b1 & 0x80) != 0, b1 & 0x1F, b0 & 0x3F, 0, bytes.constData() + 2}, dateTime,
                      error, summerTime);
}

TDateTime DateTimeFToDateTime(const QByteArray &bytes, TSummerTime *summerTime)
{
    return raisingDateCodec([&](TDateTime &dateTime, QString *error) {
        return TryDateTimeFToDateTime(bytes, dateTime, error, summerTime);
    });
}

bool TryDateTimeIToDateTime(const QByteArray &bytes, TDateTime &dateTime, QString *error, TSummerTime *summerTime)
{
    if (bytes.size() < 6)
        return tooShortForDate(error);
    const auto b0 = uint8_t(bytes.at(0));
    const auto b1 = uint8_t(bytes.at(1));
    const auto b2 = uint8_t(bytes.at(2));  // bits 5-7: the day of the week, not needed
    return dateTimeOf({(b1 & 0x80) != 0, (b1 & 0x40) != 0, b2 & 0x1F, b1 & 0x3F, b0 & 0x3F, bytes.constData() + 3},
                      dateTime, error, summerTime);
}

TDateTime DateTimeIToDateTime(const QByteArray &bytes, TSummerTime *summerTime)
{
    return raisingDateCodec([&](TDateTime &dateTime, QString *error) {
        return TryDateTimeIToDateTime(bytes, dateTime, error, summerTime);
    });
}

QByteArray DateTimeToDateTimeF(const QDateTime &dateTime, TSummerTime summerTime)
{
    QByteArray out(2, '\0');
    out[0] = char(dateTime.time().minute());
    out[1] = char(dateTime.time().hour() + (summerTime == TSummerTime::Summer ? 128 : 0));
    out.append(DateToDateG(dateTime.date()));
    return out;
}

QByteArray DateTimeToDateTimeF(TDateTime dateTime, TSummerTime summerTime)
{
    return DateTimeToDateTimeF(SerialToDateTime(dateTime), summerTime);
}

QString ManufacturerToText(uint16_t code)
{
    const QChar letters[3] = {QChar(char16_t(((code >> 10) & 0x1F) + 0x40)),
                              QChar(char16_t(((code >> 5) & 0x1F) + 0x40)),
                              QChar(char16_t((code & 0x1F) + 0x40))};
    return QString(letters, 3);
}

uint16_t TextToManufacturer(const QString &text)
{
    auto part = [&](int i) -> uint32_t { return i < text.size() ? uint32_t(text.at(i).unicode()) - 0x40u : 0u; };
    return uint16_t((part(0) << 10) + (part(1) << 5) + part(2));
}
