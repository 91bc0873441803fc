#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The header of a decoded telegram. The meter keeps the same fields as its
// identification record, which is also the in-memory secondary address.
struct TTelegramHeader {
    uint32_t Id = 0xFFFFFFFFu;       // identification number; hex digits are the BCD digits sent
    uint16_t Manufacturer = 0xFFFF;  // M-Bus manufacturer code
    uint8_t Version = 0xFF;          // shown as "Generation"
    uint8_t Medium = 0xFF;           // medium code
    QString ManufacturerText = QStringLiteral("___");  // Manufacturer as letters (at most 3)
    uint8_t Status = 0;              // status byte
};

// The DIB or the VIB of a record as received: a DIF or VIF and at most ten
// extension bytes. The bytes live inside the record, so that decoding a
// record allocates nothing for them and copying one counts no references.
class TBlockBytes {
public:
    static constexpr qsizetype Capacity = 11;

    TBlockBytes() = default;
    // Keeps the first Capacity bytes; the decoder never makes longer blocks.
    TBlockBytes(const char *bytes, qsizetype count) { assign(bytes, count); }
    TBlockBytes(const QByteArray &bytes) { assign(bytes.constData(), bytes.size()); }

    // Replaces the bytes in place (cheaper than assigning a new block when
    // the record is being filled).
    void assign(const char *bytes, qsizetype count)
    {
        m_size = uint8_t(count < 0 ? 0 : count > Capacity ? Capacity : count);
        std::memcpy(m_bytes, bytes, m_size);
    }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    char at(qsizetype i) const { return m_bytes[i]; }
    const char *constData() const { return m_bytes; }
    const char *begin() const { return m_bytes; }
    const char *end() const { return m_bytes + m_size; }
    QByteArrayView view() const { return QByteArrayView(m_bytes, m_size); }
    QByteArray toByteArray() const { return QByteArray(m_bytes, m_size); }
    operator QByteArray() const { return toByteArray(); }
    QByteArray toHex() const { return toByteArray().toHex(); }

    friend bool operator==(const TBlockBytes &a, const TBlockBytes &b)
    {
        return a.m_size == b.m_size && std::memcmp(a.m_bytes, b.m_bytes, a.m_size) == 0;
    }
    friend bool operator==(const TBlockBytes &a, const QByteArray &b)
    {
        return a.m_size == b.size() && std::memcmp(a.m_bytes, b.constData(), a.m_size) == 0;
    }

private:
    char m_bytes[Capacity] = {};
    uint8_t m_size = 0;
};

// One decoded readout record.
struct TCounterResult {
    // Provided, so that value-initialising a record (as the lists do when
    // they make one in place) only sets the members below instead of first
    // clearing the whole record.
    TCounterResult() noexcept {}

    uint8_t ValueKind = 0;      // 0 number, 1 integer count, 2 text, 3 time, 4 date, 5 date-time
    uint8_t FunctionField = 0;  // 0 inst., 1 max, 2 min, 3 error state, 4 fixed date, 5 current, 6 historic
    uint8_t DataField = 0;      // DIF bits 0-3 (12 for fixed-structure counters)
    TBlockBytes VIB;            // VIF and VIFEs as received, without plain-text unit characters
    TBlockBytes DIB;            // DIF and DIFEs as received
    QString ValueText;          // the value as text (see ValueKind)
    int32_t SubUnit = 0;
    int32_t Tariff = 0;
    int64_t StorageNumber = 0;
    uint8_t Quantity = 0;       // quantity code 0..22; 21 = ExtensionText names the record
    int32_t Medium = 0;
    QString UnitText;
    int32_t ExtensionText = 0;  // index of the extension quantity text when Quantity is 21
    QString Remark;             // combinable VIFE texts joined by ", "
    double RawValue = std::numeric_limits<double>::quiet_NaN();
    double Value = 0.0;
    QString ErrorText;          // why decoding of this record stopped; empty when it decoded
};

// Only Qt's implicitly shared containers and plain values: a record can be
// moved in memory as bytes, which lets the record lists grow and take new
// records without moving each member one by one.
Q_DECLARE_TYPEINFO(TCounterResult, Q_RELOCATABLE_TYPE);

using TCounterList = QVector<TCounterResult>;

// A number as the window shows it: general format, up to 15 significant
// digits, with the decimal separator of the user's locale.
QString FloatToText(double value);
// Number of decimal digits of value (1 for 0).
int DecimalDigitCount(uint64_t value);
// value x 10^exponent; negative exponents divide, so that 3412 x 10^-3 is
// the double nearest to 3.412.
double ScaleByPowerOfTen(double value, int exponent);
// FloatToText(ScaleByPowerOfTen(raw, exponent)), written straight from the
// digits of raw when it is a whole number (a reading and its VIF exponent).
QString ScaledToText(double raw, int exponent);
// Reads back a number written by FloatToText; false when the text is no number.
bool TextToFloat(const QString &text, double &value);
// The two above take the decimal separator of the default locale as it was
// at their first use; call this after QLocale::setDefault (a change of the
// user interface language) so that they take the new one.
void RefreshNumberFormat();
// Counts the calls of RefreshNumberFormat, for caches of other locale formats.
unsigned NumberFormatGeneration();

// ---------------------------------------------------------------------------
// Records and lists

// Byte order of the multi-byte fields of a telegram (CI bit 2 set = "mode 2").
enum class TByteOrder { LsbFirst, MsbFirst };
// Layout of the application data: variable data structure (CI bit 0 clear) or fixed (set).
enum class TDataStructure { Variable, Fixed };
// Summer-time flag of a type F date-time.
enum class TSummerTime { Standard, Summer };

void AddCounterResult(const TCounterResult &record, TCounterList &list);
TCounterList CopyCounterList(const TCounterList &source);
void ClearCounterList(TCounterList &list);

// ---------------------------------------------------------------------------
// Day-number date-times: days since 30 December 1899, the fraction is the
// time of day (before 1899-12-30 the fraction still counts forward from midnight).
using TDateTime = double;

TDateTime DateToSerial(const QDate &date);
TDateTime DateTimeToSerial(const QDateTime &dateTime);  // local date and time as shown
QDate SerialToDate(TDateTime serial);           // invalid when out of range or not a number
QTime SerialToTime(TDateTime serial);           // the time of day, milliseconds rounded
QDateTime SerialToDateTime(TDateTime serial);  // local time, milliseconds rounded

// ---------------------------------------------------------------------------
// Byte codecs of the application layer. Byte strings are least significant
// byte first unless said otherwise. Failures raise EMBusException.

// BCD, two digits per byte, least significant pair first; a nibble above 9 fails.
// With TBcdSign::TopDigit the digit Fh in the most significant position
// (high nibble of the last byte) is a minus sign over the other digits, as
// meters sign the numbers of their fixed-length BCD fields; Fh anywhere
// else still fails.
enum class TBcdSign { Unsigned, TopDigit };
double BcdToFloat(const QByteArray &bytes);
double BcdToFloat(const char *bytes, qsizetype count, TBcdSign sign = TBcdSign::Unsigned);
// The same without raising, for hot paths that keep the failure as a text:
// false, with the message in *error when given.
bool TryBcdToFloat(const char *bytes, qsizetype count, double &value, QString *error = nullptr,
                   TBcdSign sign = TBcdSign::Unsigned);
// The truncated integer part as `count` BCD bytes, least significant pair first.
QByteArray FloatToBcd(double value, int count);
// Two's complement integer of any length.
double SignedBinToFloat(const QByteArray &bytes);
double SignedBinToFloat(const char *bytes, qsizetype count);
double UnsignedBinToFloat(const QByteArray &bytes);
double UnsignedBinToFloat(const char *bytes, qsizetype count);
// The low `count` bytes (at most 4) of value in the given order.
QByteArray IntToBytes(int32_t value, int count, TByteOrder order = TByteOrder::LsbFirst);
// The truncated integer part as 4 bytes, least significant first.
QByteArray FloatToInt32Bytes(double value);
// IEEE single precision, 4 bytes least significant first.
double Real32ToFloat(const QByteArray &bytes);
QByteArray FloatToReal32(double value);
// Date type G (2 bytes) to a day number (no time part) and back.
TDateTime DateGToDate(const QByteArray &bytes);
bool TryDateGToDate(const QByteArray &bytes, TDateTime &date, QString *error = nullptr);
QByteArray DateToDateG(TDateTime date);
QByteArray DateToDateG(const QDate &date);
// Date-time type F (4 bytes) to a day number and back; the summer-time flag
// is reported but changes nothing. Seconds are dropped when encoding.
TDateTime DateTimeFToDateTime(const QByteArray &bytes, TSummerTime *summerTime = nullptr);
bool TryDateTimeFToDateTime(const QByteArray &bytes, TDateTime &dateTime, QString *error = nullptr,
                            TSummerTime *summerTime = nullptr);
QByteArray DateTimeToDateTimeF(TDateTime dateTime, TSummerTime summerTime = TSummerTime::Standard);
QByteArray DateTimeToDateTimeF(const QDateTime &dateTime, TSummerTime summerTime = TSummerTime::Standard);
// Date-time type I (6 bytes: seconds, minutes with the summer-time and
// invalid flags, hours with the day of the week, then day, month and year
// laid out as type G) to a day number with seconds; decoding only.
TDateTime DateTimeIToDateTime(const QByteArray &bytes, TSummerTime *summerTime = nullptr);
bool TryDateTimeIToDateTime(const QByteArray &bytes, TDateTime &dateTime, QString *error = nullptr,
                            TSummerTime *summerTime = nullptr);
// Manufacturer code <-> three letters (5 bits each, plus 40h).
QString ManufacturerToText(uint16_t code);
uint16_t TextToManufacturer(const QString &text);
