/*
 * Checks the settings store and what is built on it: typed options with defaults, range checks
 * with warnings, list parsing, the copy from the legacy location, application information and
 * start-up. A value travels from the INI file through TRegCurrentUser, which converts it or falls
 * back to a default, and TOptions gives it a name and type. Most tests write raw file text or
 * store values, reopen the store and compare what comes back. The last one shares a single store
 * between two threads.
 */
#include "meters_test_support.h"

#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Meter.h"
#include "meters/Unit_Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <functional>
#include <thread>

using Registry = TempStoreTest;

TEST_F(Registry, FirstStartReadsEveryOptionDefaultAndCreatesNothing)
{
    const TOptions o;
    // The getters run while the table is filled, so these options have been read before the first
    // comparison.
    struct Case { const char *name; int value; int expected; };
    const Case cases[] = {
        {"COMNumber", o.COMNumber(), 1},
        {"FirstReaction", o.FirstReaction(), 800},
        {"TimeoutScl", o.TimeoutScl(), 3},
        {"RetryCount", o.RetryCount(), 1},
        {"WildCard", o.WildCard(), 0},
        {"RangeFrom", o.RangeFrom(), 0},
        {"RangeTo", o.RangeTo(), 20},
        {"Broadcast", o.Broadcast(), 1},
        {"ScanOnStartup", o.ScanOnStartup(), 0},
        {"ScanStartWithOptions", o.ScanStartWithOptions(), 0},
        {"Meter parameters load on startup", o.MeterParamsLoadOnStartup(), 1},
        {"Update Address", o.UpdateAddress(), 1},
        {"PageControlMain", o.PageControlMain(), 0},
        {"DebugMode", o.DebugMode(), 0},
        {"SetBusCredit", o.SetBusCredit(), 0},
        {"SelectedItem", o.SelectedItem(), 0},
        {"ShowDetails", o.ShowDetails(), 1},
        {"DefaultOperatorPassword", int(o.DefaultOperatorPassword()), 0x1234},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_EQ(o.ScanBaudRates(), "2400");
    // Joining the six codes checks their values and their order in one comparison.
    EXPECT_EQ(o.MakerCodeA() + o.MakerCodeB() + o.MakerCodeC() + o.MakerCodeD() + o.MakerCodeE() + o.MakerCodeF(),
              "QXAQXBQXCQXDQXEQXF");
    // Column widths have no default of their own; the caller passes one, and 75 comes straight
    // back.
    EXPECT_EQ(o.ListColumnWidth("lvMetersSupported", 2, 75), 75);
    EXPECT_EQ(o.ExportGroupSaveAll("gridReadout"), 1);
    EXPECT_FALSE(o.ExportOpen("gridReadout"));
    EXPECT_FALSE(o.ExportMeta("gridReadout"));
    EXPECT_EQ(o.ExportFolder(), "");
    EXPECT_EQ(o.NimbraPassword(), 0u);
    QByteArray bytes;
    EXPECT_EQ(m_store->ReadBinaryStream("MetersSorrel", "WakeupStr", bytes), 0);
    EXPECT_FALSE(m_store->SectionExists("Options"));
    // Sync writes out anything still pending. Without it, a write caused by reading could stay in
    // memory and the check below would pass by mistake.
    m_store->Sync();
    EXPECT_FALSE(QFileInfo::exists(FilePath())) << "reading must not create the store";
}

TEST_F(Registry, OptionTableHasOneRowPerKeyAndNoKeyTwice)
{
    QSet<QString> seen;
    for (int i = 0; i < OptionKeyCount; ++i) {
        const TOptionKeyRow &row = OptionKeyRow(TOptionKey(i));
        // Row i must carry key i, because a misplaced row would give one option the section, name
        // and default of another.
        EXPECT_EQ(int(row.Key), i);
        // Uniqueness applies to section and name together, so two sections may use the same value
        // name.
        const QString full = QString::fromLatin1(row.Section) + '\\' + QString::fromLatin1(row.Name);
        EXPECT_FALSE(seen.contains(full)) << qPrintable(full);
        seen.insert(full);
        // A text default has to be present for strings and null for other kinds.
        EXPECT_EQ(row.Kind == TValueKind::String, row.TextDefault != nullptr) << row.Name;
    }
}

TEST_F(Registry, ValuesReadBackAsWrittenWithTheirKinds)
{
    TOptions o;
    // The values written here differ from the defaults (800, false, true and "2400"), so reading
    // them back cannot succeed through a fallback.
    o.SetFirstReaction(1500);
    o.SetWildCard(true);
    o.SetBroadcast(false);
    o.SetScanBaudRates("2400,300");
    o.SetListColumnWidth("lvMetersScanned", 1, 120);
    o.SetExportLastDir("gridReadout", "/tmp/out dir");
    // Zero bytes must survive in full length; cutting at the first one would leave nothing of the
    // 20.
    m_store->WriteBinaryStream("MetersSorrel", "WakeupStr", QByteArray(20, '\0'));
    m_store->WriteBinaryStream("MetersTavik", "WakeupStr", QByteArray());
    // An empty section name is accepted, and the sign must survive the way through text.
    m_store->WriteInteger("", "Negative", -5);

    OpenStore();  // the next run
    const TOptions again;
    EXPECT_EQ(again.FirstReaction(), 1500);
    EXPECT_TRUE(again.WildCard());
    EXPECT_FALSE(again.Broadcast());
    EXPECT_EQ(again.ScanBaudRates(), "2400,300");
    // The passed default of 50 differs from the stored 120, which shows that the stored width
    // wins.
    EXPECT_EQ(again.ListColumnWidth("lvMetersScanned", 1, 50), 120);
    EXPECT_EQ(again.ExportLastDir("gridReadout"), "/tmp/out dir");
    EXPECT_EQ(m_store->ReadInteger("", "Negative", 0), -5);
    QByteArray bytes;
    EXPECT_EQ(m_store->ReadBinaryStream("MetersSorrel", "WakeupStr", bytes), 20);
    EXPECT_EQ(bytes, QByteArray(20, '\0'));
    // The buffer is filled beforehand to show that an empty stored value returns 0 and leaves the
    // caller's bytes untouched. Callers can therefore put their default in the buffer before the
    // call.
    QByteArray kept("keep");
    EXPECT_EQ(m_store->ReadBinaryStream("MetersTavik", "WakeupStr", kept), 0);
    EXPECT_EQ(kept, "keep");

    // The layout of the file: booleans as "0"/"1", the column value name with
    // its blank, a section path given with backslashes as nested levels.
    const QSettings raw(FilePath(), QSettings::IniFormat);
    EXPECT_EQ(raw.value("Options/WildCard"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(raw.value("Options/Broadcast"), QVariant(QStringLiteral("0")));
    EXPECT_TRUE(raw.contains("lvMetersScanned/Widths 1"));
    EXPECT_TRUE(raw.contains("ExportGrid/gridReadout/WYSIWYG_LastDir"));
    EXPECT_EQ(raw.value("MetersSorrel/WakeupStr").typeId(), QMetaType::QByteArray);
    // The empty value must keep its binary kind too, and not turn into an empty string.
    EXPECT_EQ(raw.value("MetersTavik/WakeupStr").typeId(), QMetaType::QByteArray);
}

TEST_F(Registry, IntegersStoredAsTextStayText)
{
    // An INI file hands numbers back as text, so the store has to parse "900" rather than insist
    // on an integer kind.
    WriteFile("[Options]\nFirstReaction=\"900\"\n");
    EXPECT_EQ(TOptions().FirstReaction(), 900);
    TOptions().SetFirstReaction(1000);
    OpenStore();
    EXPECT_EQ(TOptions().FirstReaction(), 1000);
}

TEST_F(Registry, HandEditedGarbageGivesDefaults)
{
    // The lines mix wrong kinds, broken serialised data, an overflowing number and text that is no
    // INI syntax at all. None of it may stop the reading of the other values or escape as an
    // error.
    WriteFile("[Options]\n"
              "COMNumber=abc\n"
              "FirstReaction=@ByteArray(\\x1\\x2)\n"
              "TimeoutScl=3.5\n"
              "Broadcast=yes\n"
              "WildCard=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x12junk)\n"
              "ScanBaudRates=2400, 300\n"
              "RangeTo=99999999999999999999\n"
              "[MetersSorrel]\n"
              "WakeupStr=not binary\n"
              "[TypeDetection]\n"
              "MakerCodeA=@ByteArray(QXZ)\n"
              "\x01\x02\xff garbage line without equals\n"
              "[[[\n");
    const TOptions o;
    EXPECT_EQ(o.COMNumber(), 1);
    EXPECT_EQ(o.FirstReaction(), 800);
    EXPECT_EQ(o.TimeoutScl(), 3);
    EXPECT_TRUE(o.Broadcast());
    EXPECT_FALSE(o.WildCard());
    // The stored number has 20 digits and exceeds even 64 bits, so it must count as unreadable and
    // not wrap to some value within the range.
    EXPECT_EQ(o.RangeTo(), 20);
    // QSettings splits an unquoted value at its commas into a string list. Joining the items with
    // commas gives the text back, without the blank after the first comma.
    EXPECT_EQ(o.ScanBaudRates(), "2400,300");  // an unquoted list still reads as its text
    // A binary value is not accepted as text, even though its bytes are readable letters.
    EXPECT_EQ(o.MakerCodeA(), "QXA");
    QByteArray bytes;
    EXPECT_EQ(m_store->ReadBinaryStream("MetersSorrel", "WakeupStr", bytes), 0);
}

// A stored number outside what its option allows (a hand-edited file, a
// value written by another program) reads as the default, and the log says
// so once.
struct TRangeCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char *name;
    const char *file;                       // the stored value, as the settings file holds it
    // A function and not a value, because the table is built before a fixture has opened its
    // store; the read has to happen inside the test.
    QString (*read)();                      // what the tool reads
    const char *expected;
    const char *warning;                    // the warning, empty when the value is in range
};

// GoogleTest finds this by the argument's type. Without it, the parameter would be printed as raw
// bytes, pointers included.
void PrintTo(const TRangeCase &c, std::ostream *os) { *os << c.name; }

QString ReadRetryCount() { return QString::number(TOptions().RetryCount()); }
QString ReadRangeFrom() { return QString::number(TOptions().RangeFrom()); }
QString ReadRangeTo() { return QString::number(TOptions().RangeTo()); }
QString ReadTimeoutScl() { return QString::number(TOptions().TimeoutScl()); }
QString ReadFirstReaction() { return QString::number(TOptions().FirstReaction()); }
QString ReadComNumber() { return QString::number(TOptions().COMNumber()); }
QString ReadPage() { return QString::number(TOptions().PageControlMain()); }
QString ReadBaudRates() { return TOptions().ScanBaudRates(); }
// Reads the address as the program does, through LoadParams, so the checks made for meter
// parameters are covered as well. Type 26 uses the section "MetersSorrel".
QString ReadMeterAddress()
{
    TMeter m(26);
    m.LoadParams();
    return QString::number(m.Address);
}
QString ReadMeterBaud()
{
    // Type 26 has 300 as its row value, so a refused baud rate comes back as 300 and not as the
    // 2400 of most other rows.
    TMeter m(26);
    m.LoadParams();
    return QString::number(m.CommParams.Baud);
}

class StoredRanges : public TempStoreTest, public ::testing::WithParamInterface<TRangeCase> {};

TEST_P(StoredRanges, OutOfRangeReadsAsTheDefaultWithOneWarning)
{
    const TRangeCase &c = GetParam();
    WriteFile(c.file);
    QStringList warnings;
    m_store->SetWarningSink([&](const QString &text) { warnings << text; });
    EXPECT_EQ(c.read(), QString::fromLatin1(c.expected));
    // The second read must give the same value but add no second warning; the list compared below
    // has exactly one entry.
    EXPECT_EQ(c.read(), QString::fromLatin1(c.expected));
    // An empty expected text marks a value within its range, which must pass without a warning.
    if (*c.warning == '\0') {
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    } else {
        EXPECT_EQ(warnings, QStringList{QString::fromUtf8(c.warning)});
    }
}

// The cases sit at or just past the limits: 250 is accepted for RangeTo and 251 refused, 20 is
// accepted for TimeoutScl and 0 refused. For RetryCount 0 is valid and must not be taken for a
// missing value, which would read as 1. Baud rates are checked against a set instead of a range,
// so 2401 fails although it lies between supported rates, and one bad entry rejects a whole list.
// The full warning is compared, so changing a limit or default means changing its text here too.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredRanges,
    ::testing::Values(
        TRangeCase{"retry_count_huge", "[Options]\nRetryCount=2147483647\n", ReadRetryCount, "1",
                   "The stored value 2147483647 of \"RetryCount\" is outside 0 to 10; the default 1 is used."},
        TRangeCase{"retry_count_zero", "[Options]\nRetryCount=0\n", ReadRetryCount, "0", ""},
        TRangeCase{"range_from_negative", "[Options]\nRangeFrom=-100\n", ReadRangeFrom, "0",
                   "The stored value -100 of \"RangeFrom\" is outside 0 to 250; the default 0 is used."},
        TRangeCase{"range_to_past_250", "[Options]\nRangeTo=251\n", ReadRangeTo, "20",
                   "The stored value 251 of \"RangeTo\" is outside 0 to 250; the default 20 is used."},
        TRangeCase{"range_to_250", "[Options]\nRangeTo=250\n", ReadRangeTo, "250", ""},
        TRangeCase{"timeout_scale_zero", "[Options]\nTimeoutScl=0\n", ReadTimeoutScl, "3",
                   "The stored value 0 of \"TimeoutScl\" is outside 1 to 20; the default 3 is used."},
        TRangeCase{"timeout_scale_20", "[Options]\nTimeoutScl=20\n", ReadTimeoutScl, "20", ""},
        TRangeCase{"first_reaction_negative", "[Options]\nFirstReaction=-1\n", ReadFirstReaction, "800",
                   "The stored value -1 of \"FirstReaction\" is outside 0 to 600000; the default 800 is used."},
        TRangeCase{"com_number_zero", "[Options]\nCOMNumber=0\n", ReadComNumber, "1",
                   "The stored value 0 of \"COMNumber\" is outside 1 to 256; the default 1 is used."},
        TRangeCase{"options_page", "[Options]\nPageControlMain=7\n", ReadPage, "0",
                   "The stored value 7 of \"PageControlMain\" is outside 0 to 2; the default 0 is used."},
        TRangeCase{"baud_list_with_unsupported_rate", "[Options]\nScanBaudRates=\"2400,2401\"\n", ReadBaudRates,
                   "2400",
                   "The stored value \"2400,2401\" of \"ScanBaudRates\" is no list of supported baud rates; the "
                   "default 2400 is used."},
        TRangeCase{"baud_list_of_supported_rates", "[Options]\nScanBaudRates=\"9600,300\"\n", ReadBaudRates,
                   "9600,300", ""},
        TRangeCase{"meter_address", "[MetersSorrel]\nAddress=300\n", ReadMeterAddress, "254",
                   "The stored value 300 of \"Address\" is outside 0 to 255; the default 254 is used."},
        TRangeCase{"meter_baud", "[MetersSorrel]\nBaud=2401\n", ReadMeterBaud, "300",
                   "The stored value 2401 of \"Baud\" is no supported baud rate; the default 300 is used."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Registry, WarningsGivenBeforeASinkWaitForIt)
{
    WriteFile("[Options]\nTimeoutScl=0\nRetryCount=-1\n");
    EXPECT_EQ(TOptions().TimeoutScl(), 3);
    EXPECT_EQ(TOptions().RetryCount(), 1);
    QStringList warnings;
    // Both values were refused before anyone listened. Setting the sink delivers the two waiting
    // warnings, so problems found early in start-up are not lost.
    m_store->SetWarningSink([&](const QString &text) { warnings << text; });
    EXPECT_EQ(warnings.size(), 2);
    EXPECT_EQ(TOptions().TimeoutScl(), 3);
    EXPECT_EQ(warnings.size(), 2) << "each value is named once";
}

TEST_F(Registry, BinaryJunkFileGivesDefaults)
{
    QByteArray junk;
    // The multiplier is odd, so each run of 256 steps yields every byte value once, and 4096 bytes
    // hold 16 such runs. The junk is the same in each run of the test, which keeps a failure
    // repeatable.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 7919) & 0xFF);
    WriteFile(junk);
    const TOptions o;
    EXPECT_EQ(o.COMNumber(), 1);
    EXPECT_TRUE(o.UpdateAddress());
    EXPECT_EQ(o.ScanBaudRates(), "2400");
}

TEST(ScanBaudRates, ListFromStoredText)
{
    struct Case { const char *stored; QVector<TScanBaudRateItem> list; const char *written; };
    // Only 300 and 2400 are offered. Stored rates come first, checked and in stored order; the
    // remaining ones follow unchecked in ascending order. For "1200,300" the unknown 1200 is
    // dropped, 300 is checked, 2400 follows unchecked, and "300" is written back. A repeated rate
    // appears once.
    const Case cases[] = {
        {"2400", {{2400, true}, {300, false}}, "2400"},
        {"", {{300, false}, {2400, false}}, ""},
        {"2400,300", {{2400, true}, {300, true}}, "2400,300"},
        {"300,2400", {{300, true}, {2400, true}}, "300,2400"},
        {"1200,300", {{300, true}, {2400, false}}, "300"},
        {"9600", {{300, false}, {2400, false}}, ""},
        {" 2400 , 300 ", {{2400, true}, {300, true}}, "2400,300"},
        {"2400,2400", {{2400, true}, {300, false}}, "2400"},
        {"abc,300", {{300, true}, {2400, false}}, "300"},
    };
    for (const Case &c : cases) {
        const QVector<TScanBaudRateItem> list = ScanBaudRateList(c.stored);
        ASSERT_EQ(list.size(), c.list.size()) << c.stored;
        for (qsizetype i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].Baud, c.list[i].Baud) << c.stored << " row " << i;
            EXPECT_EQ(list[i].Checked, c.list[i].Checked) << c.stored << " row " << i;
        }
        // Writing uses the list just parsed, so the order of the checked rows is kept while
        // dropped entries do not return.
        EXPECT_EQ(ScanBaudRatesText(list), c.written) << c.stored;
    }
    // Unlike the checklist above, this keeps 9600; it skips only the items that are no number.
    EXPECT_EQ(ScanBaudRateValues("2400, 300,x,,9600"), (QVector<int>{2400, 300, 9600}));
}

TEST(CommaText, SplitsLikeTheStoredLists)
{
    struct Case { const char *text; QStringList items; };
    // Blanks separate items as commas do, but blanks next to a comma add no item: "33     ,42"
    // gives two. A comma with nothing beside it does give an empty item, so "1," has two. Quotes
    // keep blanks inside an item, a doubled quote stands for one, and an unclosed quote runs to
    // the end of the text. Blank text alone gives no items.
    const Case cases[] = {
        {"19,  ,28", {"19", "", "28"}},
        {"33     ,42", {"33", "42"}},
        {"0, 21", {"0", "21"}},
        {"0,1,3", {"0", "1", "3"}},
        {"", {}},
        {"   ", {}},
        {"1,", {"1", ""}},
        {",1", {"", "1"}},
        {"1 2", {"1", "2"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitCommaText(c.text), c.items) << '"' << c.text << '"';
}

TEST(LegacySettings, CopiedOnceWhenOnlyTheOldStoreExists)
{
    QTemporaryDir dir;
    const TSettingsLocation legacy{dir.filePath("Holt/Quillon 3/3.6.conf"), QSettings::IniFormat};
    const TSettingsLocation store{dir.filePath("Quillon 3/3.6.conf"), QSettings::IniFormat};

    EXPECT_FALSE(TRegCurrentUser::CopyLegacySettings(legacy, store)) << "nothing to copy";
    {
        // No keyring is passed, as no password is stored here. The block ends this store before
        // the copy below reads its file.
        TRegCurrentUser old(legacy, nullptr);
        TOptions(old).SetCOMNumber(4);
        TOptions(old).SetScanBaudRates("300,2400");
        old.WriteInteger("MetersArdentia", "Baud", 300);
        old.WriteBinaryStream("MetersArdentia", "WakeupStr", QByteArray(3, 'U'));
        old.WriteString("ExportGrid\\gridReadout", "WYSIWYG_LastDir", "/data");
    }
    EXPECT_TRUE(TRegCurrentUser::CopyLegacySettings(legacy, store));
    EXPECT_TRUE(QFileInfo::exists(legacy.Path)) << "the old store stays";
    {
        TRegCurrentUser copied(store, nullptr);
        EXPECT_EQ(TOptions(copied).COMNumber(), 4);
        EXPECT_EQ(TOptions(copied).ScanBaudRates(), "300,2400");
        EXPECT_EQ(copied.ReadInteger("MetersArdentia", "Baud", 2400), 300);
        QByteArray bytes;
        EXPECT_EQ(copied.ReadBinaryStream("MetersArdentia", "WakeupStr", bytes), 3);
        EXPECT_EQ(TOptions(copied).ExportLastDir("gridReadout"), "/data");
        // Changing 4 to 7 in the new store makes a second copy visible, since it would bring the 4
        // back.
        TOptions(copied).SetCOMNumber(7);
    }
    // Later starts find the current store and copy nothing over it.
    EXPECT_FALSE(TRegCurrentUser::CopyLegacySettings(legacy, store));
    TRegCurrentUser current(store, nullptr);
    EXPECT_EQ(TOptions(current).COMNumber(), 7);
}

TEST(LegacySettings, UserLocationsNameProductAndVersion)
{
    const TSettingsLocation user = TRegCurrentUser::UserLocation();
    const TSettingsLocation legacy = TRegCurrentUser::LegacyLocation();
    EXPECT_TRUE(user.Path.contains("Quillon 3")) << qPrintable(user.Path);
    EXPECT_TRUE(user.Path.contains("3.6")) << qPrintable(user.Path);
    EXPECT_FALSE(user.Path.contains("Holt"));
    EXPECT_TRUE(legacy.Path.contains("Holt")) << qPrintable(legacy.Path);
    EXPECT_TRUE(legacy.Path.contains("Quillon 3")) << qPrintable(legacy.Path);
}

TEST(ApplicationInfo, ItemsFromBuildAndPlatform)
{
    QTemporaryDir dir;
    // The variables belong to the whole process, so their old values are kept and put back for the
    // tests that follow.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Neither "deep" nor "data" exists yet, so Compute has to create the parent folders too.
    qputenv("XDG_DATA_HOME", dir.filePath("deep/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    const TApplicationInfo info = TApplicationInfo::Compute();
    // Restored directly after the computation, before a check can fail.
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    // qgetenv gives a null array for an unset variable, and qputenv would leave that one set but
    // empty. Testing for null and not for empty keeps a variable that was set to an empty text as
    // it was.
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(info.ProductName, "Quillon 3");
    EXPECT_EQ(info.ShortVersion, "3.6");
    EXPECT_TRUE(QRegularExpression("^3\\.6\\.\\d+\\.\\d\\d+$").match(info.FullVersion).hasMatch())
        << qPrintable(info.FullVersion);
    EXPECT_FALSE(info.InternalName.isEmpty());
    EXPECT_FALSE(info.LegalNotice.isEmpty());
    EXPECT_EQ(info.ExeFileName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // Folders end with a slash, so a file name can be appended directly.
    EXPECT_TRUE(info.ExeFolder.endsWith('/'));
    EXPECT_EQ(info.UserDataFolder, dir.filePath("deep/data") + "/Quillon 3/");
    EXPECT_TRUE(QFileInfo(info.UserDataFolder).isDir()) << "created with its missing parents";
    for (const QString &folder : {info.ProgramFilesFolder, info.CommonDataFolder, info.DocumentsFolder})
        EXPECT_TRUE(folder.endsWith('/')) << qPrintable(folder);
    EXPECT_TRUE(info.CommonDataFolder.endsWith("/Quillon 3/"));
}

TEST(ApplicationInfo, FailedStepNamesItself)
{
    // The internal error puts a prefix before the step in what() while Step() returns the bare
    // name. The action exception below passes its text on unchanged.
    const EHoltInternalError e(QStringLiteral("GetAppDataPath"));
    EXPECT_STREQ(e.what(), "App Error : GetAppDataPath");
    EXPECT_EQ(e.Step(), "GetAppDataPath");
    const EQuillonActionException a(QStringLiteral("Command is not supported for this meter type."));
    EXPECT_STREQ(a.what(), "Command is not supported for this meter type.");
}

TEST(StartUp, CopiesTheLegacyStoreAndInstallsTheUserStore)
{
    // The user locations point into the scratch folder of this test run.
    const TSettingsLocation user = TRegCurrentUser::UserLocation();
    const TSettingsLocation legacy = TRegCurrentUser::LegacyLocation();
    // A store left at this place would suppress the copy, and the check for 42 below would then
    // fail for a misleading reason.
    ASSERT_FALSE(TRegCurrentUser::LocationExists(user)) << qPrintable(user.Path);
    {
        // The legacy file is written with plain QSettings, and the block closes it so that the
        // value is on disk before start-up looks for it.
        QSettings old(legacy.Path, legacy.Format);
        old.setValue("Options/RangeTo", 42);
    }
    const std::unique_ptr<TRegCurrentUser> store = TRegCurrentUser::OpenAtStartUp();
    // The caller owns the store, and the global accessor only refers to the same object.
    EXPECT_EQ(&RegCurrentUser(), store.get());
    // 42 can only come from the legacy file, as the default is 20.
    EXPECT_EQ(TOptions().RangeTo(), 42);
    EXPECT_TRUE(QFileInfo(ApplicationInfo().UserDataFolder).isDir());
    // The global reference must be cleared while the store still exists; the pointer above
    // destroys it at the end of the test, and later users would reach a dead object.
    TRegCurrentUser::SetInstance(nullptr);
}

TEST_F(Registry, OptionsReadOnOneThreadWhileAnotherWrites)
{
    // An operation reads the reply timing on its own thread while the window
    // may store options.
    std::atomic<bool> done = false;
    std::thread reader([&] {
        // Each thread has its own TOptions, and both work on the same store, so the store must do
        // the locking.
        const TOptions o(*m_store);
        while (!done) {
            const int v = o.FirstReaction();
            // 800 is the default seen before the first write, and 1000 to 2999 are the values the
            // writer stores. Anything else would be a half-written or lost value. A failed ASSERT
            // leaves only this lambda, so the thread ends and the join below still returns.
            ASSERT_TRUE(v == 800 || (v >= 1000 && v < 3000)) << v;
        }
    });
    TOptions o(*m_store);
    for (int i = 0; i < 2000; ++i) {
        o.SetFirstReaction(1000 + i);
        // A second key changes in between, so the reader also meets writes to a value it is not
        // reading.
        o.SetScanBaudRates(i % 2 ? "300" : "2400");
    }
    // The flag must be set before the join, or the reader would loop forever.
    done = true;
    reader.join();
    EXPECT_EQ(o.FirstReaction(), 2999);
}
