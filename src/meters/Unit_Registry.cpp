#include "meters/Unit_Registry.h"

#include "meters/Unit_BrennUtils.h"
#include "transport/un_cmm_rs232.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// ---------------------------------------------------------------------------
// The settings file, kept whole
//
// Qt's own INI writer hands the text to a buffered save file whose commit
// does not see a write that failed at the last flush: with a few kilobytes
// left on the disk the settings file is replaced by an empty one and the
// store reports no error. The checked format keeps the file's INI text as
// Qt writes it, but makes the text in a scratch file first, checks that it
// reads back as the very settings meant, and hands it over with a flush
// whose failure stops the commit. A file that could not be read is never
// written over: what it holds would be lost.

std::mutex g_unreadableLock;
QSet<QString> g_unreadableFiles;

QString FileNameOf(const QIODevice &device)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    return file ? QFileInfo(file->fileName()).absoluteFilePath() : QString();
}

// Writes bytes to a new scratch file, checking every byte.
bool WriteScratch(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() &&
           file.flush() && (file.close(), file.error() == QFileDevice::NoError);
}

// The settings an INI text holds, read by Qt's own INI reader; false when the
// text could not be handed to it at all. A text with lines the reader does
// not understand still gives every setting it could read, as QSettings does
// with its own files; formatOk tells whether it was clean.
bool ParseIni(const QByteArray &text, QSettings::SettingsMap &map, bool *formatOk = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read.ini"));
    if (!dir.isValid() || !WriteScratch(path, text))
        return false;
    const QSettings ini(path, QSettings::IniFormat);
    for (const QString &key : ini.allKeys())
        map.insert(key, ini.value(key));
    if (formatOk)
        *formatOk = ini.status() == QSettings::NoError;
    return ini.status() != QSettings::AccessError;
}

// Whether INI text read back holds the settings written: INI keeps numbers
// and truth values as text, so those compare by their text.
bool SameSettings(const QSettings::SettingsMap &read, const QSettings::SettingsMap &written)
{
    if (read.size() != written.size())
        return false;
    for (auto r = read.cbegin(), w = written.cbegin(); r != read.cend(); ++r, ++w) {
        if (r.key() != w.key())
            return false;
        const QVariant &a = r.value();
        const QVariant &b = w.value();
        if (a == b)
            continue;
        const auto isScalar = [](const QVariant &v) {
            return v.typeId() != QMetaType::QStringList && v.typeId() != QMetaType::QVariantList &&
                   v.canConvert<QString>();
        };
        if (!isScalar(a) || !isScalar(b) || a.toString() != b.toString())
            return false;
    }
    return true;
}

bool ReadCheckedIni(QIODevice &device, QSettings::SettingsMap &map)
{
    const QString name = FileNameOf(device);
    const QByteArray text = device.readAll();
    const bool ok = device.bytesAvailable() == 0 && ParseIni(text, map);
    const std::lock_guard guard(g_unreadableLock);
    if (ok)
        g_unreadableFiles.remove(name);
    else
        g_unreadableFiles.insert(name);
    return ok;
}

bool WriteCheckedIni(QIODevice &device, const QSettings::SettingsMap &map)
{
    {
        const std::lock_guard guard(g_unreadableLock);
        if (g_unreadableFiles.contains(FileNameOf(device)))
            return false;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString path = dir.filePath(QStringLiteral("write.ini"));
    {
        QSettings ini(path, QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    QFile scratch(path);
    if (!scratch.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = scratch.readAll();
    // The scratch file may itself have lost its end to a full disk.
    QSettings::SettingsMap check;
    bool clean = false;
    if (!ParseIni(text, check, &clean) || !clean || !SameSettings(check, map))
        return false;
    auto *file = qobject_cast<QFileDevice *>(&device);
    return device.write(text) == text.size() && (!file || file->flush());
}

QSettings::Format CheckedIniFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), ReadCheckedIni, WriteCheckedIni,
#ifdef Q_OS_WIN
                                  Qt::CaseInsensitive);  // as INI files are there
#else
                                  Qt::CaseSensitive);
#endif
    return format;
}

// The keyring service under which the user's store keeps its passwords.
QString KeyringService()
{
    return BuildProductName() + QLatin1Char(' ') + BuildShortVersion();
}

// The stored value says that the password itself lives in the keyring. It is
// no integer, so an older reader falls back to its default.
const QString kProtectedMarker = QStringLiteral("protected:keyring");

bool ParseInteger(const QString &text, int &value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok) {
        value = v;
        return true;
    }
    // An unsigned 32-bit value as written by a program storing a DWORD as text.
    const uint u = text.trimmed().toUInt(&ok, 10);
    if (ok)
        value = int(u);
    return ok;
}

// An integer from a stored value of any kind; false when it holds none.
bool VariantToInteger(const QVariant &v, int &value)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        value = int(uint32_t(v.toLongLong()));
        return true;
    case QMetaType::QString:
        return ParseInteger(v.toString(), value);
    default:
        return false;
    }
}

QString SettingsPathFor(const QString &organisation, const QString &application)
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, application).fileName();
}

TRegCurrentUser *g_instance = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// The store

TRegCurrentUser::TRegCurrentUser()
    : TRegCurrentUser(UserLocation(), std::make_unique<TKeychainBackend>(KeyringService()))
{
}

TRegCurrentUser::TRegCurrentUser(const TSettingsLocation &location, std::unique_ptr<TSecretBackend> keyring)
    : m_location(location),
      m_settings(std::make_unique<QSettings>(location.Path, StorageFormat(location.Format))),
      m_passwords(std::move(keyring))
{
    m_settings->setFallbacksEnabled(false);
}

TRegCurrentUser::~TRegCurrentUser()
{
    if (g_instance == this)
        g_instance = nullptr;
}

QString TRegCurrentUser::Key(const QString &section, const QString &name)
{
    // Sections are given as registry paths with backslashes; QSettings
    // separates levels with "/".
    QString s = section;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    while (s.startsWith(QLatin1Char('/')))
        s.remove(0, 1);
    return s.isEmpty() ? name : s + QLatin1Char('/') + name;
}

int TRegCurrentUser::ReadInteger(const QString &section, const QString &name, int defaultValue) const
{
    const std::lock_guard guard(m_lock);
    int value = defaultValue;
    return VariantToInteger(m_settings->value(Key(section, name)), value) ? value : defaultValue;
}

int TRegCurrentUser::ReadIntegerInRange(const QString &section, const QString &name, int defaultValue, int min,
                                        int max)
{
    const int value = ReadInteger(section, name, defaultValue);
    if (value >= min && value <= max)
        return value;
    WarnOnce(section, name,
             QCoreApplication::translate("Unit_Registry",
                                         "The stored value %1 of \"%2\" is outside %3 to %4; the default %5 is used.")
                 .arg(value)
                 .arg(name)
                 .arg(min)
                 .arg(max)
                 .arg(defaultValue));
    return defaultValue;
}

void TRegCurrentUser::SetWarningSink(TWarningSink sink)
{
    QStringList pending;
    {
        const std::lock_guard guard(m_lock);
        m_warningSink = std::move(sink);
        if (m_warningSink)
            pending.swap(m_pendingWarnings);
    }
    // The sink is called outside the lock: it may write to a window.
    for (const QString &text : pending)
        m_warningSink(text);
}

bool TRegCurrentUser::HasWarningSink() const
{
    const std::lock_guard guard(m_lock);
    return bool(m_warningSink);
}

void TRegCurrentUser::WarnOnce(const QString &section, const QString &name, const QString &text)
{
    TWarningSink sink;
    {
        const std::lock_guard guard(m_lock);
        const QString key = Key(section, name);
        if (m_warnedKeys.contains(key))
            return;
        m_warnedKeys.append(key);
        if (!m_warningSink) {
            m_pendingWarnings.append(text);
            return;
        }
        sink = m_warningSink;
    }
    sink(text);
}

bool TRegCurrentUser::ReadBool(const QString &section, const QString &name, bool defaultValue) const
{
    const std::lock_guard guard(m_lock);
    int value = 0;
    return VariantToInteger(m_settings->value(Key(section, name)), value) ? value != 0 : defaultValue;
}

QString TRegCurrentUser::ReadString(const QString &section, const QString &name, const QString &defaultValue) const
{
    const std::lock_guard guard(m_lock);
    const QVariant v = m_settings->value(Key(section, name));
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QStringList:
        // A hand-edited settings file with an unquoted comma list.
        return v.toStringList().join(QLatin1Char(','));
    default:
        return defaultValue;
    }
}

int TRegCurrentUser::ReadBinaryStream(const QString &section, const QString &name, QByteArray &data) const
{
    const std::lock_guard guard(m_lock);
    const QVariant v = m_settings->value(Key(section, name));
    if (v.typeId() != QMetaType::QByteArray)
        return 0;
    const QByteArray bytes = v.toByteArray();
    if (bytes.isEmpty())
        return 0;
    data = bytes;
    return int(bytes.size());
}

void TRegCurrentUser::WriteInteger(const QString &section, const QString &name, int value)
{
    const std::lock_guard guard(m_lock);
    const QString key = Key(section, name);
    // A value that another program keeps as text stays text.
    if (m_settings->value(key).typeId() == QMetaType::QString)
        m_settings->setValue(key, QString::number(value));
    else
        m_settings->setValue(key, value);
}

void TRegCurrentUser::WriteBool(const QString &section, const QString &name, bool value)
{
    const std::lock_guard guard(m_lock);
    m_settings->setValue(Key(section, name), value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TRegCurrentUser::WriteString(const QString &section, const QString &name, const QString &value)
{
    const std::lock_guard guard(m_lock);
    m_settings->setValue(Key(section, name), value);
}

void TRegCurrentUser::WriteBinaryStream(const QString &section, const QString &name, const QByteArray &data)
{
    const std::lock_guard guard(m_lock);
    // An empty byte array must stay a binary value, not turn into an empty text.
    m_settings->setValue(Key(section, name), data.isNull() ? QByteArray("", 0) : data);
}

bool TRegCurrentUser::ValueExists(const QString &section, const QString &name) const
{
    const std::lock_guard guard(m_lock);
    return m_settings->contains(Key(section, name));
}

bool TRegCurrentUser::SectionExists(const QString &section) const
{
    const std::lock_guard guard(m_lock);
    const QString prefix = Key(section, QString());
    if (prefix.isEmpty())
        return !m_settings->allKeys().isEmpty();
    const QStringList keys = m_settings->allKeys();
    return std::any_of(keys.cbegin(), keys.cend(), [&](const QString &k) { return k.startsWith(prefix); });
}

void TRegCurrentUser::DeleteValue(const QString &section, const QString &name)
{
    const std::lock_guard guard(m_lock);
    m_settings->remove(Key(section, name));
}

void TRegCurrentUser::Sync()
{
    QSettings::Status status;
    {
        const std::lock_guard guard(m_lock);
        m_settings->sync();
        status = m_settings->status();
    }
    if (status == QSettings::NoError)
        return;
    const QString file = QDir::toNativeSeparators(m_location.Path);
    WarnOnce(QStringLiteral("#store"), QString::number(int(status)),
             status == QSettings::FormatError
                 ? QCoreApplication::translate("Unit_Registry",
                                               "The settings file %1 could not be read; it is left as it is and "
                                               "no setting is saved to it.")
                       .arg(file)
                 : QCoreApplication::translate("Unit_Registry",
                                               "The settings could not be saved to %1 (is the disk full?); the "
                                               "settings file is left as it was.")
                       .arg(file));
}

QSettings::Format TRegCurrentUser::StorageFormat(QSettings::Format format)
{
#ifdef Q_OS_WIN
    // The registry has no file to lose.
    if (format == QSettings::NativeFormat)
        return format;
#endif
    return format == QSettings::NativeFormat || format == QSettings::IniFormat ? CheckedIniFormat() : format;
}

QString TRegCurrentUser::RootPath() const
{
    return m_location.Path;
}

// The keyring is asked without holding the lock: its wait runs an event loop.
QVariant TRegCurrentUser::Value(const QString &key) const
{
    const std::lock_guard guard(m_lock);
    return m_settings->value(key);
}

void TRegCurrentUser::SetValue(const QString &key, const QVariant &value)
{
    const std::lock_guard guard(m_lock);
    m_settings->setValue(key, value);
}

void TRegCurrentUser::Remove(const QString &key)
{
    const std::lock_guard guard(m_lock);
    m_settings->remove(key);
}

uint32_t TRegCurrentUser::ReadProtectedInteger(const QString &section, const QString &name, uint32_t defaultValue)
{
    const QString key = Key(section, name);
    const QVariant stored = Value(key);
    if ((stored.typeId() == QMetaType::QString && stored.toString() == kProtectedMarker) ||
        m_passwords.HasSessionValue(key)) {
        if (const auto secret = m_passwords.Load(key)) {
            bool ok = false;
            const uint value = QString::fromLatin1(*secret).toUInt(&ok, 10);
            if (ok)
                return value;
        }
        return defaultValue;
    }
    int plain = 0;
    if (VariantToInteger(stored, plain))
        return uint32_t(plain);  // left in the clear by an older store
    return defaultValue;
}

TPasswordKeeping TRegCurrentUser::WriteProtectedInteger(const QString &section, const QString &name, uint32_t value,
                                                        uint32_t plainDefault)
{
    const QString key = Key(section, name);
    const QVariant stored = Value(key);
    const bool hadProtected = stored.typeId() == QMetaType::QString && stored.toString() == kProtectedMarker;
    if (value == plainDefault) {
        Remove(key);
        if (hadProtected || m_passwords.HasSessionValue(key))
            m_passwords.Remove(key);
        return TPasswordKeeping::Protected;
    }
    const TPasswordKeeping kept = m_passwords.Store(key, QByteArray::number(value));
    if (kept == TPasswordKeeping::Protected)
        SetValue(key, kProtectedMarker);
    else
        Remove(key);  // never in the clear; the session keeps it
    return kept;
}

TSettingsLocation TRegCurrentUser::UserLocation()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("HKEY_CURRENT_USER\\Software\\") + BuildProductName() + QLatin1Char('\\') +
                BuildShortVersion(),
            QSettings::NativeFormat};
#else
    return {SettingsPathFor(BuildProductName(), BuildShortVersion()), QSettings::NativeFormat};
#endif
}

TSettingsLocation TRegCurrentUser::LegacyLocation()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("HKEY_CURRENT_USER\\Software\\Holt\\") + BuildProductName() + QLatin1Char('\\') +
                BuildShortVersion(),
            QSettings::NativeFormat};
#else
    // Beside the current file: <config>/Holt/Quillon 3/3.6.conf
    const QFileInfo current(UserLocation().Path);
    const QString config = QFileInfo(current.absolutePath()).absolutePath();
    return {config + QStringLiteral("/Holt/") + BuildProductName() + QLatin1Char('/') + current.fileName(),
            QSettings::NativeFormat};
#endif
}

bool TRegCurrentUser::LocationExists(const TSettingsLocation &location)
{
#ifdef Q_OS_WIN
    if (location.Format == QSettings::NativeFormat) {
        const qsizetype cut = location.Path.lastIndexOf(QLatin1Char('\\'));
        if (cut < 0)
            return false;
        const QSettings parent(location.Path.left(cut), QSettings::NativeFormat);
        return parent.childGroups().contains(location.Path.mid(cut + 1), Qt::CaseInsensitive);
    }
#endif
    return QFileInfo::exists(location.Path);
}

bool TRegCurrentUser::CopyLegacySettings(const TSettingsLocation &legacy, const TSettingsLocation &store)
{
    if (LocationExists(store) || !LocationExists(legacy))
        return false;
    const QSettings from(legacy.Path, StorageFormat(legacy.Format));
    const QStringList keys = from.allKeys();
    if (from.status() != QSettings::NoError)
        return false;
    QSettings to(store.Path, StorageFormat(store.Format));
    for (const QString &key : keys)
        to.setValue(key, from.value(key));
    to.sync();
    return to.status() == QSettings::NoError;
}

std::unique_ptr<TRegCurrentUser> TRegCurrentUser::OpenAtStartUp()
{
    ApplicationInfo();
    CopyLegacySettings(LegacyLocation(), UserLocation());
    auto store = std::make_unique<TRegCurrentUser>();
    SetInstance(store.get());
    return store;
}

TRegCurrentUser &TRegCurrentUser::Instance()
{
    if (!g_instance) {
        static TRegCurrentUser userStore;
        g_instance = &userStore;
    }
    return *g_instance;
}

TRegCurrentUser *TRegCurrentUser::SetInstance(TRegCurrentUser *store)
{
    TRegCurrentUser *previous = g_instance;
    g_instance = store;
    return previous;
}

TRegCurrentUser &RegCurrentUser()
{
    return TRegCurrentUser::Instance();
}

// ---------------------------------------------------------------------------
// The option key table

namespace {

constexpr const char *kOptions = "Options";
constexpr const char *kRoot = "";
constexpr const char *kFormBrowse = "FormBrowse";
constexpr const char *kTypeDetection = "TypeDetection";
constexpr const char *kMeterDefaults = "MeterDefaults";

using K = TOptionKey;
using V = TValueKind;

constexpr std::array<TOptionKeyRow, OptionKeyCount> kOptionKeys{{
    {K::COMNumber, kOptions, "COMNumber", V::Integer, 1, nullptr, 1, 256},
    {K::COMDevice, kOptions, "COMDevice", V::String, 0, ""},
    {K::FirstReaction, kOptions, "FirstReaction", V::Integer, 800, nullptr, 0, 600000},
    {K::TimeoutScl, kOptions, "TimeoutScl", V::Integer, 3, nullptr, 1, 20},
    {K::RetryCount, kOptions, "RetryCount", V::Integer, 1, nullptr, 0, 10},
    {K::WildCard, kOptions, "WildCard", V::Boolean, 0, nullptr},
    {K::RangeFrom, kOptions, "RangeFrom", V::Integer, 0, nullptr, 0, 250},
    {K::RangeTo, kOptions, "RangeTo", V::Integer, 20, nullptr, 0, 250},
    {K::Broadcast, kOptions, "Broadcast", V::Boolean, 1, nullptr},
    {K::ScanBaudRates, kOptions, "ScanBaudRates", V::String, 0, "2400"},
    {K::ScanOnStartup, kOptions, "ScanOnStartup", V::Boolean, 0, nullptr},
    {K::ScanStartWithOptions, kOptions, "ScanStartWithOptions", V::Boolean, 0, nullptr},
    {K::MeterParamsLoadOnStartup, kOptions, "Meter parameters load on startup", V::Boolean, 1, nullptr},
    {K::UpdateAddress, kOptions, "Update Address", V::Boolean, 1, nullptr},
    {K::PageControlMain, kOptions, "PageControlMain", V::Integer, 0, nullptr, 0, 2},
    {K::DebugMode, kRoot, "DebugMode", V::Boolean, 0, nullptr},
    {K::SetBusCredit, kRoot, "SetBusCredit", V::Boolean, 0, nullptr},
    {K::SelectedItem, kFormBrowse, "SelectedItem", V::Integer, 0, nullptr, 0, INT_MAX},
    {K::ShowDetails, kFormBrowse, "ShowDetails", V::Boolean, 1, nullptr},
    {K::ShowStatusBar, kFormBrowse, "ShowStatusBar", V::Boolean, 1, nullptr},
    {K::ShowResults, kFormBrowse, "ShowResults", V::Boolean, 1, nullptr},
    {K::ShowMeterInfo, kFormBrowse, "ShowMeterInfo", V::Boolean, 1, nullptr},
    {K::AskBeforeScan, kFormBrowse, "AskBeforeScan", V::Boolean, 1, nullptr},
    {K::AppendLogFile, kOptions, "AppendLogFile", V::Boolean, 0, nullptr},
    // Placeholder codes that name no real maker; the demo bus uses them too.
    {K::MakerCodeA, kTypeDetection, "MakerCodeA", V::String, 0, "QXA"},
    {K::MakerCodeB, kTypeDetection, "MakerCodeB", V::String, 0, "QXB"},
    {K::MakerCodeC, kTypeDetection, "MakerCodeC", V::String, 0, "QXC"},
    {K::MakerCodeD, kTypeDetection, "MakerCodeD", V::String, 0, "QXD"},
    {K::MakerCodeE, kTypeDetection, "MakerCodeE", V::String, 0, "QXE"},
    {K::MakerCodeF, kTypeDetection, "MakerCodeF", V::String, 0, "QXF"},
    // The factory operator password of the password-protected modules
    // (hexadecimal 00001234 as the meter parameters dialog shows it).
    {K::DefaultOperatorPassword, kMeterDefaults, "DefaultOperatorPassword", V::Integer, 0x1234, nullptr},
    {K::ReplyTiming, kOptions, "ReplyTiming", V::Integer, 0, nullptr, 0, 1},
}};

constexpr bool RowsInEnumOrder()
{
    for (int i = 0; i < OptionKeyCount; ++i)
        if (int(kOptionKeys[std::size_t(i)].Key) != i)
            return false;
    return true;
}
static_assert(RowsInEnumOrder(), "one option row per key, in the order of TOptionKey");

QString S(const char *text)
{
    return QString::fromLatin1(text);
}

constexpr const char *kWidths = "Widths";
constexpr const char *kExportGrid = "ExportGrid";
constexpr const char *kBillingDays = "BillingDays";
constexpr const char *kNimbraPassword = "Passord Nimbra";

}  // namespace

const TOptionKeyRow &OptionKeyRow(TOptionKey key)
{
    return kOptionKeys.at(std::size_t(key));
}

int TOptions::ReadInt(TOptionKey key) const
{
    const TOptionKeyRow &row = OptionKeyRow(key);
    return m_store.ReadIntegerInRange(S(row.Section), S(row.Name), row.IntDefault, row.Min, row.Max);
}

void TOptions::WriteInt(TOptionKey key, int value)
{
    const TOptionKeyRow &row = OptionKeyRow(key);
    m_store.WriteInteger(S(row.Section), S(row.Name), value);
}

bool TOptions::ReadBool(TOptionKey key) const
{
    const TOptionKeyRow &row = OptionKeyRow(key);
    return m_store.ReadBool(S(row.Section), S(row.Name), row.IntDefault != 0);
}

void TOptions::WriteBool(TOptionKey key, bool value)
{
    const TOptionKeyRow &row = OptionKeyRow(key);
    m_store.WriteBool(S(row.Section), S(row.Name), value);
}

QString TOptions::ReadText(TOptionKey key) const
{
    const TOptionKeyRow &row = OptionKeyRow(key);
    return m_store.ReadString(S(row.Section), S(row.Name), S(row.TextDefault));
}

void TOptions::WriteText(TOptionKey key, const QString &value)
{
    const TOptionKeyRow &row = OptionKeyRow(key);
    m_store.WriteString(S(row.Section), S(row.Name), value);
}

int TOptions::COMNumber() const { return ReadInt(K::COMNumber); }
void TOptions::SetCOMNumber(int value) { WriteInt(K::COMNumber, value); }
QString TOptions::COMDevice() const { return ReadText(K::COMDevice); }
void TOptions::SetCOMDevice(const QString &value) { WriteText(K::COMDevice, value); }
bool TOptions::AppendLogFile() const { return ReadBool(K::AppendLogFile); }
void TOptions::SetAppendLogFile(bool value) { WriteBool(K::AppendLogFile, value); }
int TOptions::FirstReaction() const { return ReadInt(K::FirstReaction); }
void TOptions::SetFirstReaction(int value) { WriteInt(K::FirstReaction, value); }
int TOptions::ReplyTiming() const { return ReadInt(K::ReplyTiming); }
void TOptions::SetReplyTiming(int value) { WriteInt(K::ReplyTiming, value); }
int TOptions::TimeoutScl() const { return ReadInt(K::TimeoutScl); }
void TOptions::SetTimeoutScl(int value) { WriteInt(K::TimeoutScl, value); }
int TOptions::RetryCount() const { return ReadInt(K::RetryCount); }
void TOptions::SetRetryCount(int value) { WriteInt(K::RetryCount, value); }
bool TOptions::WildCard() const { return ReadBool(K::WildCard); }
void TOptions::SetWildCard(bool value) { WriteBool(K::WildCard, value); }
int TOptions::RangeFrom() const { return ReadInt(K::RangeFrom); }
void TOptions::SetRangeFrom(int value) { WriteInt(K::RangeFrom, value); }
int TOptions::RangeTo() const { return ReadInt(K::RangeTo); }
void TOptions::SetRangeTo(int value) { WriteInt(K::RangeTo, value); }
bool TOptions::Broadcast() const { return ReadBool(K::Broadcast); }
void TOptions::SetBroadcast(bool value) { WriteBool(K::Broadcast, value); }
QString TOptions::ScanBaudRates() const
{
    const QString text = ReadText(K::ScanBaudRates);
    if (IsValidScanBaudRates(text))
        return text;
    const TOptionKeyRow &row = OptionKeyRow(K::ScanBaudRates);
    m_store.WarnOnce(S(row.Section), S(row.Name),
                     QCoreApplication::translate("Unit_Registry",
                                                 "The stored value \"%1\" of \"%2\" is no list of supported baud "
                                                 "rates; the default %3 is used.")
                         .arg(text, S(row.Name), S(row.TextDefault)));
    return S(row.TextDefault);
}
void TOptions::SetScanBaudRates(const QString &value) { WriteText(K::ScanBaudRates, value); }
bool TOptions::ScanOnStartup() const { return ReadBool(K::ScanOnStartup); }
void TOptions::SetScanOnStartup(bool value) { WriteBool(K::ScanOnStartup, value); }
bool TOptions::ScanStartWithOptions() const { return ReadBool(K::ScanStartWithOptions); }
void TOptions::SetScanStartWithOptions(bool value) { WriteBool(K::ScanStartWithOptions, value); }
bool TOptions::MeterParamsLoadOnStartup() const { return ReadBool(K::MeterParamsLoadOnStartup); }
void TOptions::SetMeterParamsLoadOnStartup(bool value) { WriteBool(K::MeterParamsLoadOnStartup, value); }
bool TOptions::UpdateAddress() const { return ReadBool(K::UpdateAddress); }
void TOptions::SetUpdateAddress(bool value) { WriteBool(K::UpdateAddress, value); }
int TOptions::PageControlMain() const { return ReadInt(K::PageControlMain); }
void TOptions::SetPageControlMain(int value) { WriteInt(K::PageControlMain, value); }
bool TOptions::DebugMode() const { return ReadBool(K::DebugMode); }
bool TOptions::SetBusCredit() const { return ReadBool(K::SetBusCredit); }
int TOptions::SelectedItem() const { return ReadInt(K::SelectedItem); }
void TOptions::SetSelectedItem(int value) { WriteInt(K::SelectedItem, value); }
bool TOptions::ShowDetails() const { return ReadBool(K::ShowDetails); }
void TOptions::SetShowDetails(bool value) { WriteBool(K::ShowDetails, value); }
void TOptions::SetShowStatusBar(bool value) { WriteBool(K::ShowStatusBar, value); }
void TOptions::SetShowResults(bool value) { WriteBool(K::ShowResults, value); }
void TOptions::SetShowMeterInfo(bool value) { WriteBool(K::ShowMeterInfo, value); }
bool TOptions::AskBeforeScan() const { return ReadBool(K::AskBeforeScan); }
void TOptions::SetAskBeforeScan(bool value) { WriteBool(K::AskBeforeScan, value); }
QString TOptions::MakerCodeA() const { return ReadText(K::MakerCodeA); }
QString TOptions::MakerCodeB() const { return ReadText(K::MakerCodeB); }
QString TOptions::MakerCodeC() const { return ReadText(K::MakerCodeC); }
QString TOptions::MakerCodeD() const { return ReadText(K::MakerCodeD); }
QString TOptions::MakerCodeE() const { return ReadText(K::MakerCodeE); }
QString TOptions::MakerCodeF() const { return ReadText(K::MakerCodeF); }
uint32_t TOptions::DefaultOperatorPassword() const { return uint32_t(ReadInt(K::DefaultOperatorPassword)); }

int TOptions::ListColumnWidth(const QString &listName, int column, int designedWidth) const
{
    return m_store.ReadInteger(listName, S(kWidths) + QString::asprintf("%2d", column), designedWidth);
}

void TOptions::SetListColumnWidth(const QString &listName, int column, int width)
{
    m_store.WriteInteger(listName, S(kWidths) + QString::asprintf("%2d", column), width);
}

QString TOptions::FormStorageSection(const QString &formName) { return QStringLiteral("Form Storage\\") + formName; }
QString TOptions::DockStorageSection() { return QStringLiteral("Dock Storage"); }
QString TOptions::DockOriginalSection() { return QStringLiteral("Dock Original"); }
QString TOptions::BarStorageSection() { return QStringLiteral("Bar Storage 03"); }
QString TOptions::ViewSection(const QString &viewName) { return QStringLiteral("Views\\") + viewName; }
QString TOptions::ExportGridSection(const QString &gridName) { return S(kExportGrid) + QLatin1Char('\\') + gridName; }

QString TOptions::ExportLastDir(const QString &gridName) const
{
    return m_store.ReadString(ExportGridSection(gridName), QStringLiteral("WYSIWYG_LastDir"), QString());
}
void TOptions::SetExportLastDir(const QString &gridName, const QString &folder)
{
    m_store.WriteString(ExportGridSection(gridName), QStringLiteral("WYSIWYG_LastDir"), folder);
}
int TOptions::ExportGroupType(const QString &gridName) const
{
    return m_store.ReadInteger(ExportGridSection(gridName), QStringLiteral("WysiwygGroupType"), 0);
}
void TOptions::SetExportGroupType(const QString &gridName, int value)
{
    m_store.WriteInteger(ExportGridSection(gridName), QStringLiteral("WysiwygGroupType"), value);
}
int TOptions::ExportGroupSaveAll(const QString &gridName) const
{
    return m_store.ReadInteger(ExportGridSection(gridName), QStringLiteral("WysiwygGroupSaveAll"), 1);
}
void TOptions::SetExportGroupSaveAll(const QString &gridName, int value)
{
    m_store.WriteInteger(ExportGridSection(gridName), QStringLiteral("WysiwygGroupSaveAll"), value);
}
bool TOptions::ExportExpand(const QString &gridName) const
{
    return m_store.ReadBool(ExportGridSection(gridName), QStringLiteral("WysiwygExpand"), true);
}
void TOptions::SetExportExpand(const QString &gridName, bool value)
{
    m_store.WriteBool(ExportGridSection(gridName), QStringLiteral("WysiwygExpand"), value);
}
bool TOptions::ExportOpen(const QString &gridName) const
{
    // Off unless the user chose it: a machine without a viewer for the type
    // would otherwise meet a failure after every export.
    return m_store.ReadBool(ExportGridSection(gridName), QStringLiteral("WysiwygOpen"), false);
}
void TOptions::SetExportOpen(const QString &gridName, bool value)
{
    m_store.WriteBool(ExportGridSection(gridName), QStringLiteral("WysiwygOpen"), value);
}
int TOptions::ExportDelimiter(const QString &gridName) const
{
    return m_store.ReadInteger(ExportGridSection(gridName), QStringLiteral("xRadioGroupDelimiter"), 1);
}
void TOptions::SetExportDelimiter(const QString &gridName, int value)
{
    m_store.WriteInteger(ExportGridSection(gridName), QStringLiteral("xRadioGroupDelimiter"), value);
}
bool TOptions::ExportMeta(const QString &gridName) const
{
    return m_store.ReadBool(ExportGridSection(gridName), QStringLiteral("WysiwygMeta"), false);
}
void TOptions::SetExportMeta(const QString &gridName, bool value)
{
    m_store.WriteBool(ExportGridSection(gridName), QStringLiteral("WysiwygMeta"), value);
}
QString TOptions::ExportFolder() const
{
    return m_store.ReadString(S(kExportGrid), QStringLiteral("WYSIWYG_LastDir"), QString());
}
void TOptions::SetExportFolder(const QString &folder)
{
    m_store.WriteString(S(kExportGrid), QStringLiteral("WYSIWYG_LastDir"), folder);
}

QString TOptions::BillingDays(const QString &internalTypeName) const
{
    return m_store.ReadString(MeterParamsSection(internalTypeName), S(kBillingDays), QString());
}
void TOptions::SetBillingDays(const QString &internalTypeName, const QString &days)
{
    m_store.WriteString(MeterParamsSection(internalTypeName), S(kBillingDays), days);
}

uint32_t TOptions::NimbraPassword() const
{
    return m_store.ReadProtectedInteger(S(kNimbraPassword), S(kNimbraPassword), 0);
}
void TOptions::SetNimbraPassword(uint32_t value)
{
    m_store.WriteProtectedInteger(S(kNimbraPassword), S(kNimbraPassword), value, 0);
}

QString TOptions::MeterParamsSection(const QString &internalTypeName)
{
    return S(MeterParamKeys::SectionPrefix) + internalTypeName;
}

// ---------------------------------------------------------------------------
// Scan baud rates

QVector<TScanBaudRateItem> ScanBaudRateList(const QString &storedText)
{
    QVector<TScanBaudRateItem> list{{300, false}, {2400, false}};
    int position = 0;  // where the next stored rate found in the list goes
    for (const QString &item : SplitCommaText(storedText)) {
        bool ok = false;
        const int baud = item.toInt(&ok);
        if (!ok)
            continue;
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto &e) { return e.Baud == baud; });
        if (it == list.end() || it->Checked)
            continue;
        TScanBaudRateItem entry{baud, true};
        list.erase(it);
        list.insert(position++, entry);
    }
    return list;
}

QString ScanBaudRatesText(const QVector<TScanBaudRateItem> &list)
{
    QStringList checked;
    for (const TScanBaudRateItem &item : list)
        if (item.Checked)
            checked << QString::number(item.Baud);
    return checked.join(QLatin1Char(','));
}

QVector<int> ScanBaudRateValues(const QString &storedText)
{
    QVector<int> rates;
    for (const QString &item : SplitCommaText(storedText)) {
        bool ok = false;
        const int baud = item.toInt(&ok);
        if (ok && baud > 0)
            rates << baud;
    }
    return rates;
}

bool IsValidScanBaudRates(const QString &storedText)
{
    const auto &rates = TSerialCommunicator::kBaudRates;
    for (const QString &item : SplitCommaText(storedText)) {
        bool ok = false;
        if (item.trimmed().isEmpty())
            continue;  // "2400," scans 2400
        const int baud = item.trimmed().toInt(&ok);
        if (!ok || std::find(rates.begin(), rates.end(), baud) == rates.end())
            return false;
    }
    return true;
}
