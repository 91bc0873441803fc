// The serial line: settings and their defaults, the character time and reply
// budgets, the line parameters on a pseudo-terminal, line changes, the open
// failures and the "COM n" mapping with user bindings.

#include "line_peer.h"

#include "transport/un_cmm_factory.h"
#include "transport/un_cmm_rs232.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

struct BudgetCase {
    // Kept as text because SetSetting takes text, so 1.5 stop bits reach the communicator as
    // written.
    const char *baud, *dataBits, *parity, *stopBits;
    int n;
    int charTime;
};

// gtest finds PrintTo through the namespace of its argument, so it has to stay beside the struct.
// Without it a case is shown as raw bytes, pointers included.
void PrintTo(const BudgetCase &c, std::ostream *os)
{
    *os << c.baud << '_' << c.dataBits << c.parity << c.stopBits << '_' << c.n;
}

class CharTimes : public ::testing::TestWithParam<BudgetCase> {};

// A character is a start bit, the data bits, a parity bit unless parity is N, and the stop bits.
// The rows from 2400 baud up fit n * bits * 1000 / baud plus a half, rounded to the nearest
// integer: 266 characters of 11 bits at 2400 are 1219.17 + 0.5, so 1220.
TEST_P(CharTimes, FollowTheBitsOnTheWire)
{
    const BudgetCase &c = GetParam();
    TSerialCommunicator comm;
    comm.SetSetting(QStringLiteral("BaudRate"), QLatin1String(c.baud));
    comm.SetSetting(QStringLiteral("DataBits"), QLatin1String(c.dataBits));
    comm.SetSetting(QStringLiteral("Parity"), QLatin1String(c.parity));
    comm.SetSetting(QStringLiteral("StopBits"), QLatin1String(c.stopBits));
    EXPECT_EQ(comm.CharTime(c.n), c.charTime);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CharTimes,
    ::testing::Values(BudgetCase{"2400", "8", "E", "1", 1, 5}, BudgetCase{"2400", "8", "E", "1", 5, 23},
                      BudgetCase{"2400", "8", "E", "1", 6, 28},  // 27.5 + 0.5 = 28
                      BudgetCase{"2400", "8", "E", "1", 13, 60}, BudgetCase{"2400", "8", "E", "1", 266, 1220},
                      BudgetCase{"9600", "8", "E", "1", 6, 7}, BudgetCase{"300", "8", "E", "1", 1, 37},
                      BudgetCase{"300", "8", "E", "1", 6, 220},
                      // "9" data bits count 9 in the time; "1.5" stop bits count 2.
                      BudgetCase{"2400", "9", "N", "1", 24, 110}, BudgetCase{"2400", "8", "N", "1.5", 24, 110},
                      // Half-way values go to the even neighbour: 100 + 0.5 -> 100, 25 + 0.5 -> 26.
                      BudgetCase{"2400", "8", "N", "1", 24, 100}, BudgetCase{"2400", "8", "N", "1", 6, 26},
                      BudgetCase{"4800", "8", "N", "1", 3, 7}, BudgetCase{"19200", "8", "N", "1", 6, 4}));

struct ReplyCase {
    const char *baud;
    int send, reply;
    // The first counts the request and the answer, the second the request alone. A 0 in the second
    // skips that check, which the row with the same baud rate and request length already makes.
    int replyTime, replyTimeFor;
};

void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.baud << '_' << c.send << '_' << c.reply;
}

class ReplyBudgets : public ::testing::TestWithParam<ReplyCase> {};

// Configured timing is TimeoutOffset + TimeoutScale * character time. At 2400 baud a request of 5
// and a reply of 1 are 6 characters, 28 ms: 800 + 3 * 28 = 884. ReplyTimeFor takes the 5 sent
// characters, 23 ms: 800 + 3 * 23 = 869.
TEST_P(ReplyBudgets, ScaleAndOffsetOfTheOperationDefaults)
{
    const ReplyCase &c = GetParam();
    TSerialCommunicator comm;
    // Data bits and stop bits keep their defaults of 8 and 1, so with parity E a character has 11
    // bits.
    comm.SetSetting(QStringLiteral("BaudRate"), QLatin1String(c.baud));
    comm.SetSetting(QStringLiteral("Parity"), QStringLiteral("E"));
    comm.TimeoutScale = 3;
    comm.TimeoutOffset = 800;
    EXPECT_EQ(comm.ReplyTime(c.send, c.reply), c.replyTime);
    if (c.replyTimeFor > 0) {
        EXPECT_EQ(comm.ReplyTimeFor(c.send), c.replyTimeFor);
    }
}

// The 300 baud rows fit plain rounding, with no half added first: 5 characters are 183.33 ms, so
// 183, and 800 + 3 * 183 = 1349. In the same way 266 characters are 9753 ms, and 800 + 3 * 9753 =
// 30059.
INSTANTIATE_TEST_SUITE_P(Table, ReplyBudgets,
                         ::testing::Values(ReplyCase{"2400", 5, 1, 884, 869}, ReplyCase{"2400", 5, 261, 4460, 0},
                                           ReplyCase{"300", 5, 1, 1460, 1349}, ReplyCase{"300", 5, 261, 30059, 0}));

// Standard timing: the request and the answer on the wire, the 330 bit
// times + 50 ms the standard gives a meter, and an allowance of 5 ms or one
// character time; the
// scale and offset play no part. The gap that ends a reply is 33 bit times
// plus the converter allowance, and the idle time before a frame 33 bit times.
struct StandardCase {
    const char *baud;
    // The first two are equal in each row: under standard timing ReplyTimeFor already includes the
    // first character of the answer, which the configured sum leaves out.
    int replyTime51, replyTimeFor5, replyTime5_261, nextChar, idle;
};

void PrintTo(const StandardCase &c, std::ostream *os) { *os << c.baud; }

class StandardBudgets : public ::testing::TestWithParam<StandardCase> {};

// At 2400 baud the parts are 28 ms on the wire, the 188 ms window and 5 ms of allowance: 221. The
// allowance is the larger of 5 ms and one character, so 300 baud takes 37: 220 + 1150 + 37 = 1407.
TEST_P(StandardBudgets, FollowTheBaudRateAlone)
{
    const StandardCase &c = GetParam();
    TSerialCommunicator comm;
    comm.SetSetting(QStringLiteral("BaudRate"), QLatin1String(c.baud));
    comm.SetSetting(QStringLiteral("Parity"), QStringLiteral("E"));
    // With these two values configured timing gives 884 at 2400 baud, so a scale or offset that
    // slipped into the standard sums would show.
    comm.TimeoutScale = 3;
    comm.TimeoutOffset = 800;
    comm.ReplyTiming = TReplyTiming::Standard;
    EXPECT_EQ(comm.ReplyTime(5, 1), c.replyTime51);
    EXPECT_EQ(comm.ReplyTimeFor(5), c.replyTimeFor5);
    EXPECT_EQ(comm.ReplyTime(5, 261), c.replyTime5_261);
    // The idle time, rounded up, plus 20 ms for the converter: 14 + 20 = 34 at 2400 baud, 4 + 20 =
    // 24 at 9600.
    EXPECT_EQ(comm.NextCharTimeFor(5), c.nextChar);
    EXPECT_EQ(StandardLineIdleMs(QByteArray(c.baud).toInt()), c.idle);
    // Configured timing is what it always was.
    comm.ReplyTiming = TReplyTiming::Configured;
    // Switching the mode on an existing object takes effect at the next call. The gap limit then
    // equals the full wait of ReplyTimeFor, 869 ms at 2400 baud instead of 34.
    EXPECT_EQ(comm.NextCharTimeFor(5), comm.ReplyTimeFor(5));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StandardBudgets,
    // 2400: 6 chars 28 ms, window 137.5 + 50 -> 188; 266 chars 1220 ms; idle 13.75 -> 14.
    // 300: 6 chars 220 ms, window 1100 + 50, a character 37 ms; 266 chars 9753 ms; idle 110.
    // 9600: 6 chars 7 ms, window 34.375 + 50 -> 85; 266 chars 305 ms; idle 3.4375 -> 4.
    ::testing::Values(StandardCase{"2400", 221, 221, 1413, 34, 14}, StandardCase{"300", 1407, 1407, 10940, 130, 110},
                      StandardCase{"9600", 97, 97, 395, 24, 4}));

struct WindowWarningCase {
    int baud, firstReaction;
    double scale;
    const char *expected;  // nullptr: no warning
};

void PrintTo(const WindowWarningCase &c, std::ostream *os) { *os << c.baud << '_' << c.firstReaction << '_' << c.scale; }

class ReplyWindowWarnings : public ::testing::TestWithParam<WindowWarningCase> {};

// Both figures in the text include 6 characters on the wire. At 2400 baud, a first reaction of 0
// and scale 3 give 3 * 28 = 84 ms, against 188 + 28 = 216. Equality does not warn: at 9600 both
// sides are 85 + 7 = 92.
TEST_P(ReplyWindowWarnings, NameTheStandardsFigure)
{
    const WindowWarningCase &c = GetParam();
    const QString text = ShortReplyWindowWarning(c.baud, c.firstReaction, c.scale);
    if (!c.expected)
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    else
        EXPECT_EQ(text.toStdString(), c.expected);
}

// The stored defaults are tightest at 300 baud, where 800 + 3 * 220 = 1460 ms still exceeds the
// 1370 ms needed.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyWindowWarnings,
    ::testing::Values(
        // The stored defaults are long enough at every rate.
        WindowWarningCase{300, 800, 3, nullptr}, WindowWarningCase{2400, 800, 3, nullptr},
        WindowWarningCase{9600, 800, 3, nullptr},
        // A first reaction of 0 misses every meter.
        WindowWarningCase{2400, 0, 3,
                          "The reply window of 84 ms at 2400 baud is shorter than the 216 ms in which EN 13757-2 "
                          "lets a meter answer (330 bit times + 50 ms after the request): meters may be missed."},
        // Short enough for 2400, too short for 300 (1150 ms of the standard's window).
        WindowWarningCase{2400, 200, 1, nullptr},
        WindowWarningCase{300, 200, 1,
                          "The reply window of 420 ms at 300 baud is shorter than the 1370 ms in which EN 13757-2 "
                          "lets a meter answer (330 bit times + 50 ms after the request): meters may be missed."},
        // Exactly the standard's window is no warning.
        WindowWarningCase{9600, 85, 1, nullptr}));

// Names match without regard to case, as baudrate shows, and an unknown name gives an empty string
// instead of an error.
TEST(SerialSettings, DefaultsOnlyForTheKnownNames)
{
    TSerialCommunicator comm;
    EXPECT_EQ(comm.GetSetting(QStringLiteral("baudrate")), QStringLiteral("2400"));
    EXPECT_EQ(comm.GetSetting(QStringLiteral("DTREnable")), QStringLiteral("True"));
    EXPECT_EQ(comm.GetSetting(QStringLiteral("Foo")), QString());
    EXPECT_EQ(comm.GetDescription(), QStringLiteral("COM1, 2400 bps"));
    // The base budget ignores the counts.
    TSerialCommunicator plain;
    // The qualified name picks the base class version instead of the serial one, which would count
    // 266 characters here.
    EXPECT_EQ(plain.TCommunicator::ReplyTime(5, 261), 1300);
}

struct BadSetting {
    const char *name, *value, *message;
};

void PrintTo(const BadSetting &c, std::ostream *os)
{
    *os << c.name << '=' << c.value;
}

class BadSettings : public ::testing::TestWithParam<BadSetting> {};

// SetSetting takes a bad value without complaint; the check comes when BuildLineParameters turns
// the settings into line parameters. The other settings keep their valid defaults, so the message
// must be about the one changed.
TEST_P(BadSettings, AreRefusedWithTheirText)
{
    const BadSetting &c = GetParam();
    TSerialCommunicator comm;
    comm.SetSetting(QLatin1String(c.name), QLatin1String(c.value));
    try {
        comm.BuildLineParameters();
        // Reached only when nothing was thrown. FAIL() records the failure and returns; it is not
        // an exception the handler could catch.
        FAIL();
    } catch (const EQuillonException &e) {
        EXPECT_EQ(e.Message(), QLatin1String(c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BadSettings,
                         ::testing::Values(BadSetting{"BaudRate", "1234", "Invalid baudrate (1234)."},
                                           BadSetting{"BaudRate", "fast", "Invalid baudrate (fast)."},
                                           BadSetting{"Parity", "X", "Invalid parity (X)."},
                                           BadSetting{"StopBits", "3", "Invalid stopbits (3)."}));

// Reads the line parameters the pseudo-terminal holds (the master sees the slave's).
struct termios2 LineOf(const TLinePeer &peer)
{
    // Zeroed first, so that a failed ioctl leaves a speed of 0, which cannot pass for an expected
    // 300. termios2 holds the speed as a plain number, so it compares directly with the baud rate.
    struct termios2 t {};
    ioctl(peer.MasterFd(), TCGETS2, &t);
    return t;
}

// gtest builds a new fixture for each test, so a test starts with its own pseudo-terminal, a
// communicator that is not yet connected and empty lists.
class PtySerial : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With Device set, comm opens this path instead of the node for its COM number, and
        // messages show the path as well.
        comm.SetSetting(QStringLiteral("Device"), peer.Address());
        comm.OnLog = [this](const QString &t, TLogColour) { log.append(t); };
        comm.OnStatus = [this](const QString &t, TLogColour) { status.append(t); };
    }
    // Declared before comm because members are destroyed in reverse order: comm goes first, while
    // the other end still exists.
    TLinePeer peer;
    TSerialCommunicator comm;
    QStringList log, status;
};

TEST_F(PtySerial, EveryBaudRateReachesTheLine)
{
    comm.Connect();
    for (int rate : TSerialCommunicator::kBaudRates) {
        // The port is already open, so the call has to change the line itself and not just the
        // stored setting. Reading the speed back from the master side proves it.
        comm.SetBaudRate(rate);
        EXPECT_EQ(LineOf(peer).c_ospeed, static_cast<unsigned>(rate)) << rate;
    }
}

// A pseudo-terminal has no modem lines to drive, yet SetDTR and SetRTS must not throw, and Connect
// must work with RTSEnable set.
TEST_F(PtySerial, ParityDataBitsAndModemLinesNeverFailOnAPseudoTerminal)
{
    comm.SetSetting(QStringLiteral("RTSEnable"), QStringLiteral("True"));
    comm.Connect();
    for (QChar p : {QLatin1Char('O'), QLatin1Char('E'), QLatin1Char('M'), QLatin1Char('S'), QLatin1Char('N')})
        EXPECT_NO_THROW(comm.SetParity(p));
    EXPECT_NO_THROW(comm.SetDataBits(7, TCommunicator::TLogIt::No));
    EXPECT_NO_THROW(comm.SetDTR(false));
    EXPECT_NO_THROW(comm.SetRTS(true));
    comm.SetSetting(QStringLiteral("StopBits"), QStringLiteral("1.5"));
    EXPECT_NO_THROW(comm.Connect());  // re-applies to the open port
    EXPECT_TRUE(comm.IsConnected());
}

TEST_F(PtySerial, LineChangesLogOnlyWhatChanges)
{
    comm.Connect();
    // Drops what Connect reported. The calls below repeat the defaults 2400, N and 8, so they must
    // stay silent.
    log.clear();
    status.clear();
    comm.SetBaudRate(2400);
    comm.SetParity(QLatin1Char('N'));
    comm.SetDataBits(8);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(status.isEmpty());

    comm.SetBaudRate(300);
    comm.SetParity(QLatin1Char('E'));
    // Changes the line without a log entry. It also makes the return to 8 on the next line a real
    // change, which is logged.
    comm.SetDataBits(7, TCommunicator::TLogIt::No);
    comm.SetDataBits(8);
    // Logged although DTREnable is True by default, so repeating the default is not silent here as
    // it is for the baud rate.
    comm.SetDTR(true);
    comm.SetRTS(false);
    comm.SetDTR(false, TCommunicator::TLogIt::No);
    EXPECT_EQ(log, QStringList({QStringLiteral("Changing baudrate ... (300)"), QStringLiteral("Changing parity ... (E)"),
                                QStringLiteral("Changing data bits ... (8)"), QStringLiteral("Setting DTR..."),
                                QStringLiteral("Clearing RTS...")}));
    // A single entry for all these changes: the status shows the device and the baud rate, so new
    // parity, data bits or modem lines do not produce another.
    EXPECT_EQ(status, QStringList({QStringLiteral("Connected to %1, 300 bps").arg(peer.Address())}));
    EXPECT_EQ(LineOf(peer).c_ospeed, 300u);
}

TEST_F(PtySerial, InvalidLineChangeIsAPlainFailureWithTheSettingStored)
{
    comm.Connect();
    try {
        // The handler for EComException comes first, so a line failure fails the test even if the
        // more general handler would accept it too.
        comm.SetParity(QLatin1Char('X'));
        FAIL();
    } catch (const EComException &) {
        FAIL() << "not a line failure";
    } catch (const EQuillonException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid parity (X)."));
    }
    // The refused value stays in the settings, so a caller who goes on has to set a good one
    // first.
    EXPECT_EQ(comm.GetSetting(QStringLiteral("Parity")), QStringLiteral("X"));
}

// The first communicator holds the port for itself, so a second open of the same path fails. The
// test compares the start and the end of the message and leaves out the system's error text
// between them.
TEST_F(PtySerial, PortInUseCannotBeOpenedTwice)
{
    comm.Connect();
    TSerialCommunicator second;
    second.SetSetting(QStringLiteral("Device"), peer.Address());
    try {
        second.Connect();
        FAIL();
    } catch (const EComException &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Can't open device %1 ").arg(peer.Address()))) << e.what();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\r\nSource: COM port, Current setup: %1, 2400 bps").arg(peer.Address())));
        EXPECT_FALSE(e.IsTimeout);
    }
    EXPECT_FALSE(second.IsConnected());
}

struct OpenFailure {
    const char *name;
    const char *comNumber;
    const char *device;  // nullptr: use the number
    const char *baud;
    const char *message;  // start of the message
};

void PrintTo(const OpenFailure &c, std::ostream *os)
{
    *os << c.name;
}

class OpenFailures : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFailures, NameThePortAndTheSystemError)
{
    const OpenFailure &c = GetParam();
    // The path is known only at run time, so $TMP stands for it in both the device and the
    // expected message. The plain file is closed but stays on disk, as something that can be
    // opened but is not a terminal.
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    TSerialCommunicator comm;
    comm.SetSetting(QStringLiteral("ComNumber"), QLatin1String(c.comNumber));
    comm.SetSetting(QStringLiteral("BaudRate"), QLatin1String(c.baud));
    QString device;
    if (c.device)
        device = QString::fromLatin1(c.device).replace(QLatin1String("$TMP"), dir.path());
    // Without a Device, Connect goes by ComNumber, which is what the rows with nullptr test.
    if (!device.isEmpty())
        comm.SetSetting(QStringLiteral("Device"), device);
    QStringList status;
    comm.OnStatus = [&](const QString &t, TLogColour) { status.append(t); };
    try {
        comm.Connect();
        FAIL();
    } catch (const EComException &e) {
        const QString expected = QString::fromLatin1(c.message).replace(QLatin1String("$TMP"), dir.path());
        EXPECT_TRUE(e.Message().startsWith(expected)) << e.what();
        EXPECT_TRUE(e.Message().contains(QLatin1String("\r\nSource: COM port, Current setup: "))) << e.what();
    }
    // A failed Connect must not leave a half-open state behind: the last status says so, and the
    // object is neither connected nor busy.
    EXPECT_EQ(status.last(), QStringLiteral("Disconnected."));
    EXPECT_FALSE(comm.IsConnected());
    EXPECT_FALSE(comm.IsBusy());
}

// The text x reads as number 0 and gives the same message as 0. /dev/null is not a terminal
// either, but its row expects the baud rate message, so the settings must be checked before the
// terminal is. The lambda supplies the test names, which gtest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailures,
    ::testing::Values(OpenFailure{"NumberZero", "0", nullptr, "2400", "Invalid port number (COM0)\r\n"},
                      OpenFailure{"NoNumber", "x", nullptr, "2400", "Invalid port number (COM0)\r\n"},
                      OpenFailure{"UnmappedNumber", "200", nullptr, "2400",
                                  "Invalid port number (COM200) (no device node: bind COM200 to one in the settings "
                                  "section PortBindings) No such device\r\n"},
                      OpenFailure{"MissingNode", "1", "$TMP/none", "2400", "Can't open device $TMP/none No such file or directory"},
                      OpenFailure{"NotATerminal", "1", "$TMP/plain", "2400", "Can't open device $TMP/plain Inappropriate ioctl"},
                      OpenFailure{"BadBaudRate", "1", "/dev/null", "1234", "Invalid baudrate (1234).\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The built-in table has three blocks of 32: COM1 to COM32 are ttyS, COM33 to COM64 ttyUSB, COM65
// to COM96 ttyACM. So ttyACM2 is 65 + 2 = 67. An empty string or 0 means no match, as for COM97
// and for ttyUSB32, one past its block.
TEST(PortMapping, TableAndBindings)
{
    const TPortBindings none;
    EXPECT_EQ(ComPortDevice(1, none), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(ComPortDevice(32, none), QStringLiteral("/dev/ttyS31"));
    EXPECT_EQ(ComPortDevice(33, none), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ComPortDevice(96, none), QStringLiteral("/dev/ttyACM31"));
    EXPECT_EQ(ComPortDevice(97, none), QString());
    EXPECT_EQ(ComNumberOfDevice(QStringLiteral("/dev/ttyACM2"), none), 67);
    EXPECT_EQ(ComNumberOfDevice(QStringLiteral("/dev/ttyUSB32"), none), 0);
    const TPortBindings bound{{33, QStringLiteral("/dev/mbus0")}, {200, QStringLiteral("/dev/pts/7")}};
    EXPECT_EQ(ComPortDevice(33, bound), QStringLiteral("/dev/mbus0"));
    EXPECT_EQ(ComPortDevice(200, bound), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(ComNumberOfDevice(QStringLiteral("/dev/pts/7"), bound), 200);
    // Binding COM33 to another node replaces its table entry, so ttyUSB0 no longer has a number.
    EXPECT_EQ(ComNumberOfDevice(QStringLiteral("/dev/ttyUSB0"), bound), 0);
}

TEST(PortMapping, BindingFromTheSettingsOpensThePort)
{
    QTemporaryDir dir;
    // Sends QSettings to the temporary directory, so the test neither reads nor changes the user's
    // own settings. This has to come before the first QSettings object is made.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("QuillonTransportTest"));
    QCoreApplication::setApplicationName(QStringLiteral("bindings"));
    TLinePeer peer;
    {
        // The block ends the life of this object, whose destructor writes pending values to the
        // file before LoadPortBindings reads them.
        QSettings s;
        s.setValue(QStringLiteral("PortBindings/COM150"), peer.Address());
        // 300 is outside the range 1 to 256, so the loaded bindings must leave it out although the
        // path exists.
        s.setValue(QStringLiteral("PortBindings/COM300"), QStringLiteral("/dev/null"));
    }
    const TPortBindings bindings = LoadPortBindings();
    EXPECT_EQ(bindings, (TPortBindings{{150, peer.Address()}}));

    // No bindings are passed in, so CreateCommunicator has to find COM150 in the settings itself;
    // the built-in table ends at 96.
    auto comm = CreateCommunicator(QStringLiteral("COM150"));
    comm->Connect();
    EXPECT_TRUE(comm->IsConnected());
    // A bound port is described by its number, unlike one with Device set directly, which shows
    // the path.
    EXPECT_EQ(comm->GetDescription(), QStringLiteral("COM150, 2400 bps"));
    peer.SetScript([](const QByteArray &) { return std::vector<TPeerWrite>{{0, QByteArray("\xE5", 1)}}; });
    QByteArray bytes = QByteArray::fromHex("1040963E16");
    // bytes works both ways: it holds the request on the way in and the reply afterwards. The wait
    // ends at a byte from the set, here E5, the one byte the peer's script sends back.
    comm->TransmitUntilAnyOf(bytes, MakeByteSet({0xE5}));
    EXPECT_EQ(bytes, QByteArray("\xE5", 1));
}

struct PortText {
    const char *text;
    bool valid;
    TPortKind kind;
    // 0 for paths and gateways, whose text is in device. For a COM number device stays empty, so
    // parsing does not look up the node.
    int number;
    const char *device;
};

void PrintTo(const PortText &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class PortTexts : public ::testing::TestWithParam<PortText> {};

TEST_P(PortTexts, NameTheirLine)
{
    const PortText &c = GetParam();
    const auto port = ParsePortText(QLatin1String(c.text));
    // A wrong validity ends the test here. Refused texts then return early, because an empty
    // optional must not be dereferenced, so the other columns of their rows are placeholders.
    ASSERT_EQ(port.has_value(), c.valid) << c.text;
    if (!port)
        return;
    EXPECT_EQ(port->Kind, c.kind);
    EXPECT_EQ(port->Number, c.number);
    EXPECT_EQ(port->Device, QLatin1String(c.device));
}

// A number may stand without its prefix, and COM matches in either case, but the range ends at
// 256. A gateway needs both host and port; its scheme is put in lower case and a closing slash
// dropped. A bare ttyUSB0 is refused because it is neither a number nor a full path.
INSTANTIATE_TEST_SUITE_P(
    Table, PortTexts,
    ::testing::Values(PortText{"COM7", true, TPortKind::ComNumber, 7, ""},
                      PortText{"com256", true, TPortKind::ComNumber, 256, ""},
                      PortText{"12", true, TPortKind::ComNumber, 12, ""}, PortText{"COM0", false, {}, 0, ""},
                      PortText{"COM257", false, {}, 0, ""},
                      PortText{"/dev/ttyUSB0", true, TPortKind::DevicePath, 0, "/dev/ttyUSB0"},
                      PortText{"tcp://gw.local:10001", true, TPortKind::TcpGateway, 0, "tcp://gw.local:10001"},
                      PortText{"TCP://[::1]:5000/", true, TPortKind::TcpGateway, 0, "tcp://[::1]:5000"},
                      PortText{"tcp://gw.local", false, {}, 0, ""}, PortText{"tcp://:80", false, {}, 0, ""},
                      PortText{"ttyUSB0", false, {}, 0, ""}));

// CreateCommunicator reports a text that ParsePortText cannot place by throwing, with the text in
// the message, so callers get no null object to test for.
TEST(PortTexts, InvalidTextIsRefused)
{
    try {
        CreateCommunicator(QStringLiteral("nowhere"));
        FAIL();
    } catch (const EQuillonException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid port (nowhere)."));
    }
}

}  // namespace
