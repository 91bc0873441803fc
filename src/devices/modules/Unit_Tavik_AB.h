#pragma once

// The first pulse-interface modules, Tavik (type 13) and Quenby-M (type 14):
// their settings are a small memory image read and written with the plain
// memory telegrams (memory type 00h): the consumption register, the backward
// buffer, the pulse mode and the pulse value (D-value), and for the Quenby-M
// the measured medium.

#include "operations/un_communication.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

struct TTavikConfiguration {
    double Consumption = 0;      // register in m3
    int32_t BackwardBuffer = 0;  // as read; -1 on writing clears it
    QString Mode;                // "B1" ... "B4"
    float DValue = 1;            // litres per impulse

    bool operator==(const TTavikConfiguration &) const = default;
};

enum class TWithMedium { No, Yes };

namespace tavik {
inline constexpr uint16_t kImageAddress = 0x0200;
inline constexpr int kImageLength = 32;
inline constexpr uint16_t kMediumAddress = 0x022A;
inline constexpr uint16_t kStatusAddress = 0x021B;
inline constexpr uint16_t kBackwardAddress = 0x0208;
inline constexpr uint16_t kBlockAddress = 0x027C;
inline constexpr uint16_t kBlockCopyAddress = 0x020C;
// The record of a 32-byte image; raises "Invalid Tavik mode." for an
// unknown mode code and the BCD error for a damaged register.
TTavikConfiguration ParseImage(const QByteArray &image);
// The 18-byte parameter block for a record and the status byte read at
// 0x021B; raises "Invalid Tavik mode." for an unknown mode.
QByteArray ParameterBlock(const TTavikConfiguration &config, uint8_t status);
// The register bytes written at 0x0200: consumption x 10000, 12 BCD digits.
QByteArray RegisterBytes(double consumption);
// The pulse values the dialog offers (litres per impulse).
QVector<double> DValues();
// What a configuration read back after a write does not show of the one
// written, each as "Field: wanted X, read Y" (the record's field names, as
// in the JSON form); empty when the module took everything. The register
// is compared as the module keeps it (whole litres) and may be ahead by
// what a running meter counts during the configuration; the backward
// buffer only when it was cleared; the medium only withMedium.
QStringList ConfigurationDifferences(TWithMedium withMedium, const TTavikConfiguration &wanted, uint8_t wantedMedium,
                                     const TTavikConfiguration &read, uint8_t readMedium);
}  // namespace tavik

class TTavikProtocol {
public:
    explicit TTavikProtocol(TFormCommunication &form);
    // Reads the record (and the medium when withMedium).
    TTavikConfiguration ReadTavikConfiguration(TMeter &meter, TWithMedium withMedium, uint8_t *medium);
    void WriteTavikConfiguration(TMeter &meter, const TTavikConfiguration &config, uint8_t medium,
                                 TWithMedium withMedium);

private:
    TFormCommunication &m_form;
};
