#pragma once

// The secondary address editor embedded in the meter parameters dialog:
// meter ID, manufacturer (hexadecimal code and its three letters kept in
// step), version and medium. Text that does not convert while typing leaves
// the stored value as it was and shows nothing; Validate names the first
// field that does not convert.

#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

// The fields of the frame, in the order Validate checks them.
enum class TSecAddrField { Medium = 0, Version = 1, Manufacturer = 2, MeterId = 3 };

// Conversions of the frame's fields: hexadecimal digits (0-9, A-F, a-f) of at
// most maxDigits characters; empty text or any other character does not
// convert.
std::optional<uint32_t> ParseHexField(const QString &text, int maxDigits);
// The manufacturer code of three upper-case letters A to Z; anything else does
// not convert.
std::optional<uint16_t> ManufacturerCodeFromLetters(const QString &letters);

class TFrSecAddr : public QWidget {
    Q_OBJECT
public:
    explicit TFrSecAddr(QWidget *parent = nullptr);

    // Fills the fields from the ID and the word packing manufacturer (bits
    // 0-15), version (bits 16-23) and medium (bits 24-31).
    void SetAddress(uint32_t id, uint32_t manufacturerVersionMedium);
    // The stored values in the same packing.
    uint32_t Id() const { return m_id; }
    uint32_t ManufacturerVersionMedium() const;
    uint16_t Manufacturer() const { return m_manufacturer; }
    uint8_t Version() const { return m_version; }
    uint8_t Medium() const { return m_medium; }
    // The first field (medium, version, manufacturer, meter ID) whose text does
    // not convert; none when all do.
    std::optional<TSecAddrField> Validate() const;
    // The edit of a field (for focus after a failed validation).
    QLineEdit *Field(TSecAddrField field) const;
    QLineEdit *LettersField() const { return edManufacturerText; }
    void SetEnabled(bool on);

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();
    void OnIdEdited(const QString &text);
    void OnManufacturerEdited(const QString &text);
    void OnLettersEdited(const QString &text);
    void OnVersionEdited(const QString &text);
    void OnMediumEdited(const QString &text);

    uint32_t m_id = 0;
    uint16_t m_manufacturer = 0;
    uint8_t m_version = 0;
    uint8_t m_medium = 0;
    bool m_updating = false;  // set while one field writes another, so handlers do not fire

    QLabel *laId = nullptr;
    QLabel *laManufacturer = nullptr;
    QLabel *laVersion = nullptr;
    QLabel *laMedium = nullptr;
    QLineEdit *edId = nullptr;
    QLineEdit *edManufacturer = nullptr;
    QLineEdit *edManufacturerText = nullptr;
    QLineEdit *edVersion = nullptr;
    QLineEdit *edMedium = nullptr;
};
