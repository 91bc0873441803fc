#pragma once

// The results of the second-generation firmware meters that a meter record
// holds: configuration block, daily consumption and data loggers. Only what
// the meter record itself needs is here yet; the device units fill in the
// rest of each record. The device layer (devices/fw2) reads and converts them.

#include "mbus/un_mbustypes.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>

#include <cstdint>

// The configuration of a second-generation firmware meter as its two
// configuration blocks (0x60 and 0x61) report it; all zero until read. The
// field names are the meter's own, which the detailed log and the JSON form
// use too. BCD fields hold their decimal value; "signed, kept as a real
// number" fields and floats are doubles.
struct TFw2Config {
    // Block 0x60
    uint16_t u16_fw_version = 0;  // also in block 0x61, which has the last word
    double u32_wz_ein1 = 0;
    double u32_wz_ein2 = 0;
    double f_wz_ein1_volrez = 0;
    double f_wz_ein2_volrez = 0;
    uint32_t u32_wz_ein1_identnr = 0;
    uint32_t u32_wz_ein2_identnr = 0;
    uint8_t u8_busadr_ein1 = 0;
    uint8_t u8_busadr_ein2 = 0;
    uint32_t u32_fab_nr_ein1 = 0;
    uint32_t u32_fab_nr_ein2 = 0;
    uint8_t u8_mes_media_ein1 = 0;
    uint8_t u8_mes_media_ein2 = 0;
    uint8_t u8_scaling_ein1 = 0;
    uint8_t u8_scaling_ein2 = 0;
    double f_t1_vergleich = 0;
    uint16_t u16_t1_startzeit = 0;  // low byte minutes, high byte hours
    uint16_t u16_t1_endzeit = 0;    // low byte minutes, high byte hours
    double f_delta_kaelte = 0;
    double f_tdiff_kaelte = 0;
    uint8_t u8_akt_t1mode = 0;
    uint8_t u8_scaling = 0;
    uint8_t u8_eep_typ = 0;
    uint8_t u8_system_flags = 0;  // also in block 0x61, which has the last word
    uint8_t u8_east_configuration = 0;
    uint32_t u32_fab_nr = 0;
    uint32_t u32_cust_loc = 0;
    uint8_t u8_pulsemode = 0;
    double f_FZV_regimp_wertigkeit = 0;
    double f_fp_impulswertigkeit = 0;
    uint8_t u8_FZV_regimp_typ = 0;
    double u32_flow_treshold = 0;
    // Block 0x61
    uint32_t u32_disp_flag_1 = 0;
    uint32_t u32_disp_flag_2 = 0;
    uint32_t u32_disp_flag_3 = 0;
    uint32_t u32_disp_flag_4 = 0;
    uint32_t u32_disp_flag_5 = 0;
    uint32_t u32_disp_flag_6 = 0;
    uint16_t u16_error_word = 0;
    uint32_t u32_log_start = 0;
    uint16_t u16_log_pointer = 0;
    uint8_t u8_req_ud2_type = 0;
    // The meter's passwords: kept here for the commands that need them,
    // never logged, dumped or written to JSON.
    uint32_t u32_pssw_bolus = 0;
    uint32_t u32_pssw_basic = 0;
    uint32_t u32_pssw_czech = 0;
    uint32_t u32_pssw_roman = 0;
    double f_ttresh_bolus = 0;
    TDateTime u16_due_date = 0;
    uint16_t u16_avg_sample = 0;
    uint16_t u16_log_intrvl = 0;
    uint32_t u32_tar_malus_e = 0;
    uint32_t u32_tar_malus_i = 0;
    uint32_t u32_coo_bonus_e = 0;
    uint32_t u32_coo_bonus_i = 0;
    double f_mixture_coef = 0;
    uint8_t u8_seal = 0;  // 0xA5: open for programming

    bool operator==(const TFw2Config &) const = default;
};

// The daily consumption: the date of the newest value and the daily values.
struct TDailyConsumption {
    TDateTime NewestDate = 0;
    QVector<double> Values;
};

// One entry of a data logger; every field is zero until converted, and a
// field whose conversion fails stays zero.
struct TFw2LoggerEntry {
    TDateTime DateTime = 0;
    double Energy = 0;
    double Volume = 0;
    double EnergyTariff = 0;
    double EnergyCooling = 0;
    double Counter1 = 0;
    double Counter2 = 0;
    double T1 = 0;  // degrees Celsius
    double T2 = 0;  // degrees Celsius
    double Td = 0;  // kelvin
    double Flow = 0;   // m3/h
    double Power = 0;  // kW
    uint16_t ErrorMask = 0;
    int32_t FailureTime = 0;  // hours
    int32_t PowerFailureTime = 0;
    int32_t IdleTime = 0;
    double Mass = 0;      // t
    double MassFlow = 0;  // t/h
    double Aux1 = 0, Aux2 = 0, Aux3 = 0, Aux4 = 0, Aux5 = 0;
    // Up to nine error-track pairs: when the error began and its code.
    struct TErrorTrack {
        TDateTime DateTime = 0;
        uint16_t Code = 0;
        bool operator==(const TErrorTrack &) const = default;
    };
    std::array<TErrorTrack, 9> ErrorTrack{};

    bool operator==(const TFw2LoggerEntry &) const = default;
};

// A data logger (general, hourly or daily) as read from the meter, newest
// entry first.
struct TFw2Logger {
    QVector<TFw2LoggerEntry> Values;
};

// The logger parameters of a meter whose loggers are read block by block.
struct TLoggerParams {
    uint8_t BlockSize = 0;
    uint16_t HourlyPointer = 0;
    uint8_t HourlyFlags = 0;
    uint8_t HourlyPackage = 0;  // package code of HourlyFlags
    uint16_t HourlyHighestIndex = 0;
    uint16_t DailyPointer = 0;
    uint8_t DailyFlags = 0;
    uint8_t DailyPackage = 0;  // package code of DailyFlags
    uint16_t DailyHighestIndex = 0;

    bool operator==(const TLoggerParams &) const = default;
};
