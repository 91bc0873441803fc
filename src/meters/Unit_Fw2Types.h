#pragma once

// The results of the second-generation firmware meters that a meter record
// holds: configuration block, daily consumption and data loggers. Only what
// the meter record itself needs is here yet; the device units fill in the
// rest of each record.

#include "mbus/un_mbustypes.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The configuration block of a second-generation firmware meter, as read.
struct TFw2Config {
    QByteArray Block;  // raw bytes; all-zero (empty) until read
};

// The daily consumption: the date of the newest value and the daily values.
struct TDailyConsumption {
    TDateTime NewestDate = 0;
    QVector<double> Values;
};

// One entry of a data logger.
struct TFw2LoggerEntry {
    TDateTime Time = 0;
    QVector<double> Values;
};

// A data logger (general, hourly or daily) as read from the meter.
struct TFw2Logger {
    QVector<TFw2LoggerEntry> Values;
};
