#pragma once

// The settings store of the tool and the one table of every option key.
//
// On Windows the store is the registry key HKEY_CURRENT_USER\Software\Quillon 3\3.6;
// elsewhere it is the native settings file of the same organisation and
// application ("Quillon 3", "3.6"). A section is a path below the base key
// (backslashes or slashes separate its levels; the empty section is the base
// key itself); a value is a name inside it. Values keep their kinds: integers
// as integers (or as decimal text where a text stood before), booleans as the
// texts "0" and "1", strings as strings, binary values as bytes. Reading never
// creates anything; a missing value, or one of the wrong kind, reads as the
// caller's default.

#include "meters/Unit_PasswordStore.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// Where a store lives: a registry path (Windows) or a settings file.
struct TSettingsLocation {
    QString Path;
    QSettings::Format Format = QSettings::IniFormat;
};

class TRegCurrentUser {
public:
    // The user's own store at its platform location, its passwords in the
    // system keyring.
    TRegCurrentUser();
    // A store kept in the given location (tests use a temporary file), its
    // passwords in the given keyring; a null keyring keeps passwords for the
    // session only.
    TRegCurrentUser(const TSettingsLocation &location, std::unique_ptr<TSecretBackend> keyring);
    ~TRegCurrentUser();
    TRegCurrentUser(const TRegCurrentUser &) = delete;
    TRegCurrentUser &operator=(const TRegCurrentUser &) = delete;

    int ReadInteger(const QString &section, const QString &name, int defaultValue) const;
    // An integer that must lie in [min, max]: a stored value outside gives
    // defaultValue and a warning (once per value and store).
    int ReadIntegerInRange(const QString &section, const QString &name, int defaultValue, int min, int max);
    bool ReadBool(const QString &section, const QString &name, bool defaultValue) const;
    QString ReadString(const QString &section, const QString &name, const QString &defaultValue) const;
    // Fills data with the stored bytes and returns their count; a missing,
    // empty or non-binary value returns 0 and leaves data alone.
    int ReadBinaryStream(const QString &section, const QString &name, QByteArray &data) const;

    void WriteInteger(const QString &section, const QString &name, int value);
    void WriteBool(const QString &section, const QString &name, bool value);
    void WriteString(const QString &section, const QString &name, const QString &value);
    void WriteBinaryStream(const QString &section, const QString &name, const QByteArray &data);

    bool ValueExists(const QString &section, const QString &name) const;
    bool SectionExists(const QString &section) const;
    void DeleteValue(const QString &section, const QString &name);
    // Writes pending changes to the location now (they are written on
    // destruction anyway).
    // Writes pending changes; a failure (a full disk, a file that could not
    // be read) is told once through the warning sink, and the settings file
    // stays as it was.
    void Sync();

    // The full path of the base key (registry) or of the settings file.
    QString RootPath() const;

    // Where the warnings about stored values go (the output window, the
    // command line's stderr). Warnings given before a sink is set wait for
    // it; a null sink keeps them waiting again.
    using TWarningSink = std::function<void(const QString &text)>;
    void SetWarningSink(TWarningSink sink);
    bool HasWarningSink() const;
    // Gives text to the sink once for this key (section and name) of the store.
    void WarnOnce(const QString &section, const QString &name, const QString &text);

    // A remembered 32-bit password under section/name. It lives in the keyring
    // (the settings value only says so); a plain integer left there by an
    // older store is still read. defaultValue when nothing is stored.
    uint32_t ReadProtectedInteger(const QString &section, const QString &name, uint32_t defaultValue);
    // Stores a remembered password protected and removes any plain form.
    // A value equal to plainDefault (a configured, non-secret default) is not
    // a secret: then nothing is kept and the default is what reads back.
    TPasswordKeeping WriteProtectedInteger(const QString &section, const QString &name, uint32_t value,
                                           uint32_t plainDefault);
    TProtectedPasswords &Passwords() { return m_passwords; }

    // The platform locations of the store and of the old key it inherits.
    static TSettingsLocation UserLocation();
    static TSettingsLocation LegacyLocation();
    static bool LocationExists(const TSettingsLocation &location);
    // The first start under the current key: when the store does not exist yet
    // and the legacy one does, copies every section and value (keeping their
    // kinds) and leaves the legacy store in place. Returns whether it copied.
    static bool CopyLegacySettings(const TSettingsLocation &legacy, const TSettingsLocation &store);

    // The start-up of the settings, before any window: computes the
    // application information (creating the user data folder; a failure throws
    // EHoltInternalError), copies the legacy store on the first start, opens
    // the user's store and installs it as the instance. The caller keeps it
    // until the end of the program.
    static std::unique_ptr<TRegCurrentUser> OpenAtStartUp();

    // The one store of the process. The start-up installs it before any window
    // (tests install one on a temporary file); Instance() without an installed
    // store opens the user's own store on first use.
    static TRegCurrentUser &Instance();
    // Installs store as the instance (null removes it); returns the previous one.
    static TRegCurrentUser *SetInstance(TRegCurrentUser *store);

private:
    static QString Key(const QString &section, const QString &name);
    // The format a location's file is kept in: INI text, written whole.
    static QSettings::Format StorageFormat(QSettings::Format format);
    QVariant Value(const QString &key) const;
    void SetValue(const QString &key, const QVariant &value);
    void Remove(const QString &key);

    // Operations read options on their own thread while the window may write
    // them; every access to the settings object goes under this lock.
    mutable std::recursive_mutex m_lock;
    TWarningSink m_warningSink;
    QStringList m_warnedKeys;
    QStringList m_pendingWarnings;
    TSettingsLocation m_location;
    std::unique_ptr<QSettings> m_settings;
    TProtectedPasswords m_passwords;
};

// The store the tool uses (TRegCurrentUser::Instance()).
TRegCurrentUser &RegCurrentUser();

// ---------------------------------------------------------------------------
// Option keys. Every key the tool reads or writes has its section, name, kind
// and default in exactly one place: the table below for the single-valued
// options, the functions after it for the families of values.

enum class TValueKind { Integer, Boolean, String, Binary };

enum class TOptionKey {
    COMNumber,
    COMDevice,
    FirstReaction,
    TimeoutScl,
    RetryCount,
    WildCard,
    RangeFrom,
    RangeTo,
    Broadcast,
    ScanBaudRates,
    ScanOnStartup,
    ScanStartWithOptions,
    MeterParamsLoadOnStartup,
    UpdateAddress,
    PageControlMain,
    DebugMode,
    SetBusCredit,
    SelectedItem,
    ShowDetails,
    ShowStatusBar,
    ShowResults,
    ShowMeterInfo,
    AskBeforeScan,
    AppendLogFile,
    MakerCodeA,
    MakerCodeB,
    MakerCodeC,
    MakerCodeD,
    MakerCodeE,
    MakerCodeF,
    DefaultOperatorPassword,
    ReplyTiming,
    Count_
};

struct TOptionKeyRow {
    TOptionKey Key;
    const char *Section;  // "" is the base key
    const char *Name;
    TValueKind Kind;
    int IntDefault;           // integers and booleans (0/1)
    const char *TextDefault;  // strings
    // Integers: the values that make sense; a stored value outside reads as
    // the default, with a warning.
    int Min = INT_MIN;
    int Max = INT_MAX;
};

// The rows of the table, one per TOptionKey, in the enum's order.
const TOptionKeyRow &OptionKeyRow(TOptionKey key);
constexpr int OptionKeyCount = int(TOptionKey::Count_);

// Value names of a meter type's stored parameters (section "Meters" followed
// directly by the type's internal name).
namespace MeterParamKeys {
inline constexpr const char *SectionPrefix = "Meters";
inline constexpr const char *Address = "Address";
inline constexpr const char *MeterType = "Meter Type";
inline constexpr const char *Baud = "Baud";
inline constexpr const char *UseSND_NKE = "UseSND_NKE";
inline constexpr const char *OperatorPasswordUse = "OperatorPasswordUse";
inline constexpr const char *OperatorPasswordOption = "OperatorPasswordOption";
inline constexpr const char *OperatorPasswordValue = "OperatorPasswordValue";
inline constexpr const char *UseWakeup = "UseWakeup";
inline constexpr const char *WakeupParity = "WakeupParity";
inline constexpr const char *WakeupDelay = "WakeupDelay";
inline constexpr const char *WakeupStr = "WakeupStr";
inline constexpr int AddressDefault = 254;
}  // namespace MeterParamKeys

// One entry of the options dialog's "Scanned baudrates" list.
struct TScanBaudRateItem {
    int Baud = 0;
    bool Checked = false;
};

// Typed accessors, one per option; each reads with its table default.
class TOptions {
public:
    explicit TOptions(TRegCurrentUser &store = RegCurrentUser()) : m_store(store) {}

    // Options
    int COMNumber() const;
    void SetCOMNumber(int value);
    // A port given as a device path or "tcp://host:port" instead of a COM
    // number; empty when the COM number is the port.
    QString COMDevice() const;
    void SetCOMDevice(const QString &value);
    // Every session's log is appended to the log file in the user's data folder.
    bool AppendLogFile() const;
    void SetAppendLogFile(bool value);
    int FirstReaction() const;
    void SetFirstReaction(int value);
    int TimeoutScl() const;
    void SetTimeoutScl(int value);
    int RetryCount() const;
    void SetRetryCount(int value);
    bool WildCard() const;
    void SetWildCard(bool value);
    int RangeFrom() const;
    void SetRangeFrom(int value);
    int RangeTo() const;
    void SetRangeTo(int value);
    bool Broadcast() const;
    void SetBroadcast(bool value);
    QString ScanBaudRates() const;
    void SetScanBaudRates(const QString &value);
    bool ScanOnStartup() const;
    void SetScanOnStartup(bool value);
    bool ScanStartWithOptions() const;
    void SetScanStartWithOptions(bool value);
    bool MeterParamsLoadOnStartup() const;
    void SetMeterParamsLoadOnStartup(bool value);
    bool UpdateAddress() const;
    void SetUpdateAddress(bool value);
    int PageControlMain() const;
    void SetPageControlMain(int value);
    // base key; read at start-up, never written by the tool
    bool DebugMode() const;
    bool SetBusCredit() const;
    // FormBrowse
    int SelectedItem() const;
    void SetSelectedItem(int value);
    bool ShowDetails() const;
    void SetShowDetails(bool value);
    void SetShowStatusBar(bool value);  // written when toggled, never read
    void SetShowResults(bool value);
    void SetShowMeterInfo(bool value);
    // Ask before a scan empties the "Scanned" list that holds meters.
    bool AskBeforeScan() const;
    void SetAskBeforeScan(bool value);
    // Type detection: the manufacturer codes of the supported makers.
    QString MakerCodeA() const;
    QString MakerCodeB() const;
    QString MakerCodeC() const;
    QString MakerCodeD() const;
    QString MakerCodeE() const;
    QString MakerCodeF() const;
    // The built-in operator password of the password-protected module types.
    uint32_t DefaultOperatorPassword() const;
    // "Scan and read timing": 0 configured (the first reaction and timeout
    // scale), 1 standard (EN 13757-2 at the line's baud rate).
    int ReplyTiming() const;
    void SetReplyTiming(int value);

    // Column widths of the meter lists ("lvMetersSupported", "lvMetersScanned"),
    // value "Widths" and the column index as "%2d"; default the designed width.
    int ListColumnWidth(const QString &listName, int column, int designedWidth) const;
    void SetListColumnWidth(const QString &listName, int column, int width);

    // Window layout storage: sections below the base key.
    static QString FormStorageSection(const QString &formName);  // "Form Storage\<form>"
    static QString DockStorageSection();                           // "Dock Storage"
    static QString DockOriginalSection();                          // "Dock Original"
    static QString BarStorageSection();                            // "Bar Storage 03"
    static QString ViewSection(const QString &viewName);           // "Views\<view>"

    // Export choices per grid ("ExportGrid\<grid>").
    static QString ExportGridSection(const QString &gridName);
    QString ExportLastDir(const QString &gridName) const;  // "WYSIWYG_LastDir", empty
    void SetExportLastDir(const QString &gridName, const QString &folder);
    int ExportGroupType(const QString &gridName) const;  // "WysiwygGroupType", 0
    void SetExportGroupType(const QString &gridName, int value);
    int ExportGroupSaveAll(const QString &gridName) const;  // "WysiwygGroupSaveAll", 1
    void SetExportGroupSaveAll(const QString &gridName, int value);
    bool ExportExpand(const QString &gridName) const;  // "WysiwygExpand", true
    void SetExportExpand(const QString &gridName, bool value);
    bool ExportOpen(const QString &gridName) const;  // "WysiwygOpen", false
    void SetExportOpen(const QString &gridName, bool value);
    int ExportDelimiter(const QString &gridName) const;  // "xRadioGroupDelimiter", 1
    void SetExportDelimiter(const QString &gridName, int value);
    // Text files: the meter's identity as "#" lines above the table.
    bool ExportMeta(const QString &gridName) const;  // "WysiwygMeta", false
    void SetExportMeta(const QString &gridName, bool value);
    // The folder of the last export of any grid ("ExportGrid", "WYSIWYG_LastDir"),
    // the save dialog's first folder for every grid; empty before the first.
    QString ExportFolder() const;
    void SetExportFolder(const QString &folder);

    // Billing days remembered per module type ("Meters" + internal name,
    // value "BillingDays"), a comma list, empty by default.
    QString BillingDays(const QString &internalTypeName) const;
    void SetBillingDays(const QString &internalTypeName, const QString &days);

    // The last password used for the Nimbra device (section and value
    // "Passord Nimbra"), kept protected; 0 when none.
    uint32_t NimbraPassword() const;
    void SetNimbraPassword(uint32_t value);

    // Section of a meter type's stored parameters: "Meters" + internal name.
    static QString MeterParamsSection(const QString &internalTypeName);

private:
    int ReadInt(TOptionKey key) const;
    void WriteInt(TOptionKey key, int value);
    bool ReadBool(TOptionKey key) const;
    void WriteBool(TOptionKey key, bool value);
    QString ReadText(TOptionKey key) const;
    void WriteText(TOptionKey key, const QString &value);

    TRegCurrentUser &m_store;
};

// The options dialog's baud-rate list from a stored "ScanBaudRates" text: the
// fixed rates 300 and 2400 in this order; each stored rate that is in the list
// moves to its position in the stored text and is checked.
QVector<TScanBaudRateItem> ScanBaudRateList(const QString &storedText);
// The text stored on OK: the checked rates in list order, joined by ",".
QString ScanBaudRatesText(const QVector<TScanBaudRateItem> &list);
// The baud rates a scan runs over, in order (items that are no positive
// integer are skipped).
QVector<int> ScanBaudRateValues(const QString &storedText);
// Whether every item of a "ScanBaudRates" text is a baud rate the line supports
// (an empty text, a scan over no rate, is valid).
bool IsValidScanBaudRates(const QString &storedText);
