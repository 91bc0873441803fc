#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cmath>
#include <cstdint>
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

// One decoded readout record.
struct TCounterResult {
    uint8_t ValueKind = 0;      // 0 number, 1 integer count, 2 text, 3 time, 4 date, 5 date-time
    uint8_t FunctionField = 0;  // 0 inst., 1 max, 2 min, 3 error state, 4 fixed date, 5 current, 6 historic
    uint8_t DataField = 0;      // DIF bits 0-3 (12 for fixed-structure counters)
    QByteArray VIB;             // VIF and VIFEs as received, without plain-text unit characters
    QByteArray DIB;             // DIF and DIFEs as received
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

using TCounterList = QVector<TCounterResult>;

// A number as the window shows it: general format, up to 15 significant
// digits, with the decimal separator of the user's locale.
QString FloatToText(double value);
// Reads back a number written by FloatToText; false when the text is no number.
bool TextToFloat(const QString &text, double &value);
