#pragma once

// The display positions of the second-generation meters: which positions the
// display steps through, level by level. Two layouts exist: a 12-byte mask of
// 96 positions (89 defined) for meters read from memory, and six 32-bit
// display words, one per level, for meters with configuration blocks and the
// type-4 layouts 5 and 6. The first generation only knows "all items" or
// "minimum items", one memory write.
//
// TLcdCatalogue is the position list a dialog edits (number, order, text,
// level, shown flag, whether the user may change it, whether it is listed);
// the telegram builders and the operations that read and write the layouts
// follow; the profile files keep a 12-byte mask.

#include "devices/fw2/un_fw2_config.h"
#include "operations/un_communication.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <optional>

class TMeter;

// One display position.
struct TLcdItem {
    int Item_ID = 0;       // the position: its bit in the mask or the display words
    int Item_Order = 0;    // sort key within its level (column "#")
    const char *Name = nullptr;  // untranslated text (context "un_fw2_lcd"); null for a placeholder
    int Level = 0;         // 0 to 5
    bool Flag = false;     // shown on the meter's display (column "Show")
    bool CanEdit = false;  // the user may change Flag
    bool ToShow = false;   // listed in the dialog at all
    QString Text() const;  // Name translated; empty for a placeholder
};

// The six display words, u32_disp_flag_1 to u32_disp_flag_6 (word L + 1 holds level L).
using TDisplayWords = std::array<uint32_t, 6>;
TDisplayWords DisplayWordsOf(const TFw2Config &config);
void SetDisplayWords(TFw2Config &config, const TDisplayWords &words);
// 24 bytes: each word least significant byte first, the six in order.
QByteArray DisplayWordsBytes(const TDisplayWords &words);
// The words of 24 bytes (fewer bytes: nothing).
std::optional<TDisplayWords> DisplayWordsFromBytes(const QByteArray &bytes);

enum class TLcdLayout { Mask12, DisplayWords };

inline constexpr int kLcdMaskBytes = 12;
inline constexpr int kLcdMaskPositions = 89;  // positions 0 to 88 are defined; 89 to 95 are always 1
inline constexpr int kLcdTabs = 6;

class TLcdCatalogue {
public:
    // The 89-position list of the 12-byte mask, every Flag at its default
    // for meterType (all true, but position 6 false except on type 2).
    static TLcdCatalogue Mask12(int meterType);
    // The 192-position list of the display words for meterType (heat meters
    // 2 and 4, flow meters the others; eastConfiguration 1 gives the open
    // system's names), every Flag false.
    static TLcdCatalogue DisplayWords(int meterType, uint8_t eastConfiguration);

    TLcdLayout Layout() const { return m_layout; }
    const QVector<TLcdItem> &Items() const { return m_items; }
    // The row of a position; null when the list has none.
    TLcdItem *Find(int itemId);
    const TLcdItem *Find(int itemId) const;

    // The level a tab of the dialog shows (the mask's tabs run 0, 5, 1, 2, 3, 4).
    int LevelOfTab(int tab) const;
    // The listed rows (ToShow) of a level, sorted by Item_Order: indices into Items().
    QVector<int> RowsOfLevel(int level) const;
    // Sets Flag of a row; false (nothing changed) when the row is not editable.
    bool SetFlag(int itemId, bool flag);
    // "Check all items" / "Uncheck all items": every editable row of a level.
    void SetLevel(int level, bool flag);

    // Mask12: every Flag at its default, then each editable row takes its bit.
    void ApplyMask(const QByteArray &mask12);
    // Mask12: the 12 bytes of the list: bits 89 to 95 set, every row's Flag
    // (listed or not, editable or not) in its bit.
    QByteArray Mask() const;
    // DisplayWords: each row's Flag from its bit.
    void ApplyWords(const TDisplayWords &words);
    // DisplayWords: each listed row's Flag into its bit of words;
    // placeholder bits keep their values.
    void WriteWords(TDisplayWords &words) const;

private:
    TLcdLayout m_layout = TLcdLayout::Mask12;
    int m_meterType = 0;
    QVector<TLcdItem> m_items;
};

// The caption of a tab ("Appointed Date Level ( Statistics Level I )").
QString LcdTabCaption(int tab);
// The dialog's caption for the display words: "Set LCD positions", the
// type's display name and, for type 5, the system's short name.
QString DisplayFlagsCaption(int meterType, uint8_t eastConfiguration);

// The user data of the writes (after CI 51h).
namespace fw2lcd {
QByteArray WriteLcdPositionsData(const QByteArray &mask12);   // 0F 01 1F 20 2A + 12 bytes
QByteArray WriteDisplayFlagsData(const TDisplayWords &words);  // 0F 01 1F 20 2B + 24 bytes
QByteArray LcdOptionData(bool allItems);  // 0F 1F 00 65 09 02, then 27 00 (all) or 36 FF (minimum)
// The first generation's LCD option in memory (0965h, 2 bytes).
inline constexpr uint16_t kLcdOptionAddress = 0x0965;
}  // namespace fw2lcd

// LCD profile files: exactly the 12 mask bytes, extension "lcd".
// Throws EFileException (cannot read, not a regular file) or
// EQuillonActionException (not 12 bytes: a file of another kind or layout).
QByteArray LoadLcdProfile(const QString &path);
// Writes the 12 bytes whole or not at all (EFileException).
void SaveLcdProfile(const QString &path, const QByteArray &mask12);
// The file-dialog filter "LCD positions profile (*.lcd)".
QString LcdProfileFilter();

// The operations, each a complete operation in the frame of the
// communication driver.
class TFw2Lcd {
public:
    explicit TFw2Lcd(TFormCommunication &form);

    // The 12-byte mask (retries on).
    QByteArray ReadLcdPositions(TMeter &meter);
    // The six display words into meter.Fw2Config (retries on).
    void ReadDisplayFlags(TMeter &meter);
    // Sends the meter's display words once.
    void WriteDisplayFlags(TMeter &meter, TSuccessLine success = TSuccessLine::Logged);
    // Sends the 12-byte mask once.
    void WriteLcdPositions(TMeter &meter, const QByteArray &mask12, TSuccessLine success = TSuccessLine::Logged);
    // First generation only ("Command is not supported for this meter type."
    // otherwise): all items or the minimum set, sent once.
    void SetLcdOption(TMeter &meter, bool allItems, TSuccessLine success = TSuccessLine::Logged);
    // First generation: the option in force, read back from memory; nothing
    // when the two bytes are neither form.
    std::optional<bool> ReadLcdOption(TMeter &meter);

private:
    TFormCommunication &m_form;
};
