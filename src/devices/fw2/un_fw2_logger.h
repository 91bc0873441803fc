#pragma once

// The history a heat meter keeps: the daily consumption ring (one 16-bit
// count per day) of the first-generation meters at fixed EEPROM addresses and
// of the second-generation meters through their memory map, and the data
// loggers of the second-generation meters, read block by block with the
// logger-block command (block mode) or as 50-byte records straight from
// memory (memory mode). Also the logger parameters and the logger settings.
//
// The conversions (rings, records, blocks, flags) are plain functions so that
// they are checked against captured bytes without a line; THistoryReader runs
// them as complete operations in the operation frame.

#include "devices/fw2/un_fw2.h"
#include "meters/Unit_Fw2Types.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class TMeter;

namespace fw2 {

// Request user data of the logger telegrams (after CI 51h).
QByteArray LoggerParamsData(uint8_t kind);                   // 0F 04 2F 40 kk
QByteArray LoggerBlockData(uint8_t kind, uint16_t index);     // 0F 04 2F 50 kk lo hi
QByteArray LoggerFlagsCommand(uint8_t kind, uint8_t flags);   // 20 44 kk flags (command form)
QByteArray LoggerIntervalCommand(uint16_t value);             // 20 8B lo hi (command form)

constexpr uint8_t kHourlyKind = 0x00;
constexpr uint8_t kDailyKind = 0xFF;
// Bit 3 of a flags byte: error tracking.
constexpr uint8_t kErrorTrackingFlag = 0x08;
// Bit 15 of the interval: averaged values.
constexpr uint16_t kAveragedValues = 0x8000;

}  // namespace fw2

// The three loggers of a meter record, by index of TMeter::Loggers.
enum class TLoggerKind { Data = 0, Hourly = 1, Daily = 2 };

// The package code of a logger flags byte (0 to 4) and its text.
uint8_t LoggerPackageCode(uint8_t flags);
QString LoggerPackageText(uint8_t flags);
// The name of a block's package type byte: "Hourly Logger", "Daily Logger".
QString LoggerPackageName(uint8_t kind);

// The fields of a logger-parameters reply's data (from kk on) into params,
// for the hourly (kk 00h) or the daily (FFh) reply.
void ParseLoggerParams(const QByteArray &data, uint8_t kind, TLoggerParams &params);

// The divisors of a record's values: energy FE = 10^(3 - scaling), counters
// F1 and F2 = 10^(their scaling).
struct TLoggerFactors {
    double Energy = 1;
    double Counter1 = 1;
    double Counter2 = 1;
};
TLoggerFactors LoggerFactors(uint8_t scaling, uint8_t counter1Scaling, uint8_t counter2Scaling);
// The unit of an external counter from its medium: "kWh", "m3" or "-".
QString CounterUnit(uint8_t medium);

// A 50-byte record of the memory-mode data logger.
TFw2LoggerEntry DecodeMemoryRecord(const QByteArray &record, const TLoggerFactors &f);

// How a block-mode meter lays out its records.
enum class TBlockLayout { HeatMeter, Other };
TBlockLayout BlockLayoutOf(uint8_t meterType, uint8_t variant);
// Whether a block (its data from the package type byte on) carries
// error-track pairs instead of a new record.
bool IsErrorTrackBlock(const QByteArray &block);
// The record of a block; package is the hourly logger's package code.
TFw2LoggerEntry DecodeLoggerBlock(const QByteArray &block, TBlockLayout layout, uint8_t package,
                                  const TLoggerFactors &f);
// The error-track pairs of an error-track block into entry.
void ApplyErrorTrack(const QByteArray &block, TFw2LoggerEntry &entry);

// The ring of the first-generation meters: 1024 bytes, the pointer read at
// 0270h, each word times multiplier; always 512 values, newest first.
QVector<double> OlderDailyValues(const QByteArray &ring, uint16_t pointer, double multiplier);

// The daily ring of a second-generation meter.
struct TFw2DailyRing {
    bool Large = false;  // EEPROM 0550h to 0FFFh; else the two small areas
    static constexpr int kLargeBase = 0x0550;
    int BufferSize() const { return Large ? 4096 - kLargeBase : 960; }
    // Whether the pointer lies inside the ring.
    bool PointerValid(uint32_t pointer) const;
    // The buffer offset of the newest value.
    int RelativeStart(uint32_t pointer) const;
};
TFw2DailyRing DailyRingOf(const TMeter &meter);
// The values of a whole buffer, newest first; empty when there is none.
QVector<double> Fw2DailyValues(const QByteArray &buffer, const TFw2DailyRing &ring, int relativeStart,
                               uint8_t meterType, double scaleFactor);

// What the logger read selection offers and what the user chose.
struct TLoggerOffer {
    bool HourlyExists = false;
    bool DailyExists = false;
    int HourlyAvailable = 0;
    int DailyAvailable = 0;
};
struct TLoggerChoice {
    TLoggerKind Logger = TLoggerKind::Hourly;  // Hourly or Daily (the read selection's two buttons)
    int Count = 0;
    bool SwitchBaud = false;
};

// The settings the logger setup writes.
struct TLoggerSettings {
    bool BlockMode = false;
    uint8_t Kind = fw2::kHourlyKind;  // block mode: which OK button (hourly or daily)
    uint8_t Flags = 0;                 // block mode: the flags of that logger
    int IntervalMinutes = 3;
    bool Averaged = true;
    // Block mode's daily button writes its flags and the interval as read.
};

// What a logger read reports while it runs.
struct TLoggerReadSink {
    // Before the first record: the target list was emptied.
    std::function<void(TLoggerKind)> Started;
    // An entry was added (appended = true) or its error track updated.
    std::function<void(TLoggerKind, int index, const TFw2LoggerEntry &, bool appended)> Entry;
    // Records read so far of the total.
    std::function<void(int done, int total)> Progress;
};

class THistoryReader {
public:
    explicit THistoryReader(TFormCommunication &form);

    // The daily consumption of a first- or second-generation meter into
    // meter.DailyConsumption; progress: reads done of reads needed.
    void ReadDailyConsumption(TMeter &meter, const std::function<void(int, int)> &progress = {});
    // The logger parameters of a block-mode meter (and types 4 and 5).
    TLoggerParams ReadLoggerParams(TMeter &meter);
    // Whether the meter's loggers are read block by block.
    static bool IsBlockMode(const TMeter &meter);
    // The data logger read: availability, the choice (nothing: the read does
    // not start), the optional switch to 19200 baud and the records. The
    // entries read before a failure stay in the meter's list.
    void ReadDataLogger(TMeter &meter, const std::function<std::optional<TLoggerChoice>(const TLoggerOffer &)> &choose,
                        const TLoggerReadSink &sink = {});
    // The logger setup: what the setup dialog starts from (block mode reads
    // the logger parameters and takes the interval of the configuration).
    TLoggerSettings CurrentLoggerSettings(TMeter &meter);
    void WriteLoggerSettings(TMeter &meter, const TLoggerSettings &settings);

private:
    template <typename Step>
    auto Run(TMeter &meter, Step step);
    void Log(const QString &text, TLogColour colour = TLogColour::WindowText);
    void Detail(const QString &text);
    QByteArray ReadLoggerImage(uint8_t a, const QByteArray &request, int minLength);
    void ReadLoggerParamsAt(uint8_t a, TMeter &meter);
    QByteArray ReadLoggerBlockAt(uint8_t a, uint8_t kind, uint16_t index);
    void ReadOlderDaily(uint8_t a, TMeter &meter, const std::function<void(int, int)> &progress);
    void ReadFw2Daily(uint8_t a, TMeter &meter, const std::function<void(int, int)> &progress);
    void ReadRecords(uint8_t a, TMeter &meter, const TLoggerChoice &choice, uint32_t memorySize,
                     const TLoggerReadSink &sink);
    void SwitchBaud(uint8_t a, int rate);

    TFormCommunication &m_form;
    TFw2Protocol m_fw2;
};
