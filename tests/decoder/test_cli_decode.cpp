// quillon-cli decode as scripts use it: arguments or stdin, text or JSON, exit codes.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliRun decode(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLON_BIN_DIR "/quillon-cli"), QStringList{QStringLiteral("decode")} + args);
    if (!p.waitForStarted(10000))
        return {};
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(20000))
        return {};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

QString sample(const char *name)
{
    QFile f(QStringLiteral(QUILLON_TESTDATA_DIR "/telegrams/frames/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

QByteArray golden(const char *name)
{
    QFile f(QStringLiteral(QUILLON_DECODER_GOLDEN_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(CliDecode, TextIsTheWindowDump)
{
    const CliRun r = decode({sample("telegram-01.hex")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), golden("telegram-01.txt").toStdString());
    EXPECT_TRUE(r.err.isEmpty());
}

TEST(CliDecode, JsonFromStdin)
{
    const QByteArray input = "# two meters\n\n" + sample("telegram-01.hex").toLatin1() + "\n" +
                             sample("telegram-18.hex").remove(QLatin1Char(' ')).toLatin1() + "\n";
    const CliRun r = decode({QStringLiteral("--json")}, input);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    const QJsonArray telegrams = doc[QLatin1String("telegrams")].toArray();
    ASSERT_EQ(telegrams.size(), 2) << r.out.toStdString();
    EXPECT_EQ(telegrams[0].toObject()[QLatin1String("records")].toArray().size(), 8);
    EXPECT_TRUE(telegrams[1].toObject()[QLatin1String("fixed")].toBool());
    EXPECT_TRUE(telegrams[1].toObject()[QLatin1String("error")].isNull());
}

TEST(CliDecode, FailuresAndBadUsage)
{
    struct Case { QStringList args; int exitCode; const char *err; };
    const Case cases[] = {
        {{QStringLiteral("68 04 04 68 08 01 72 08 00 16")}, 1, "Mbus frame error : Checksum error.\n"},
        {{QStringLiteral("--json"), QStringLiteral("68 04 04 68 08 01 72 08 00 16")}, 1, "Mbus frame error : Checksum error.\n"},
        {{QStringLiteral("--bogus")}, 2, "quillon-cli: decode: unknown option '--bogus'\n"},
        {{QStringLiteral("68 0")}, 2, "quillon-cli: decode: '68 0' is not a frame in hexadecimal\n"},
    };
    for (const auto &c : cases) {
        const CliRun r = decode(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err.toStdString(), c.err) << c.args.join(' ').toStdString();
    }
    // With --json the failed telegram is still in the one document.
    const CliRun r = decode({QStringLiteral("--json"), QStringLiteral("68 04 04 68 08 01 72 08 00 16")});
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object()[QLatin1String("telegrams")].toArray().size(), 1);
}

TEST(CliDecode, FramePastedByteByByteIsOneFrame)
{
    const QStringList bytes = sample("telegram-01.hex").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GT(bytes.size(), 20);
    const CliRun r = decode(bytes);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), golden("telegram-01.txt").toStdString());
    // Arguments of several bytes each stay one frame an argument.
    const CliRun two = decode({QStringLiteral("--json"), sample("telegram-01.hex"), sample("telegram-18.hex")});
    EXPECT_EQ(two.exitCode, 0) << two.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(two.out).object()[QLatin1String("telegrams")].toArray().size(), 2);
}

// A lone "-" is stdin, as for other tools; hexadecimal bytes are never options.
TEST(CliDecode, LoneDashReadsStdin)
{
    const QByteArray input = sample("telegram-01.hex").toLatin1() + '\n';
    const CliRun dash = decode({QStringLiteral("-")}, input);
    EXPECT_EQ(dash.exitCode, 0) << dash.err.toStdString();
    EXPECT_EQ(dash.out.toStdString(), golden("telegram-01.txt").toStdString());
    EXPECT_EQ(dash.out, decode({}, input).out);
    const CliRun json = decode({QStringLiteral("-"), QStringLiteral("--json")}, input);
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(json.out).object()[QLatin1String("telegrams")].toArray().size(), 1);
}

// A line that is no frame gets its entry with the failure, the lines after
// it are still decoded, and the exit code tells at the end.
TEST(CliDecode, LineThatIsNoFrameKeepsItsPlace)
{
    const QByteArray good = sample("telegram-01.hex").toLatin1();
    const QByteArray input = good + "\n68 0\n" + good + "\r\n";
    const CliRun r = decode({QStringLiteral("--json")}, input);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), "Frame 2: line 2 is not a frame in hexadecimal\n");
    const QJsonArray telegrams = QJsonDocument::fromJson(r.out).object()[QLatin1String("telegrams")].toArray();
    ASSERT_EQ(telegrams.size(), 3) << r.out.toStdString();
    EXPECT_EQ(telegrams[1].toObject()[QLatin1String("error")].toString(),
              QStringLiteral("line 2 is not a frame in hexadecimal"));
    EXPECT_TRUE(telegrams[1].toObject()[QLatin1String("header")].isNull());
    EXPECT_TRUE(telegrams[2].toObject()[QLatin1String("error")].isNull());

    // In text mode the dumps of the good frames are there as usual.
    const CliRun text = decode({}, input);
    EXPECT_EQ(text.exitCode, 1);
    const QByteArray dump = golden("telegram-01.txt");
    EXPECT_EQ(text.out.toStdString(), (dump + "\n\n" + dump).toStdString());

    // Empty input is still no frame at all.
    EXPECT_EQ(decode({}, "# nothing\n\n").exitCode, 2);
}

// Each telegram is written as soon as its line is in: a reader of a live pipe
// sees the first answer while the writer still holds the input open.
TEST(CliDecode, StreamsEachTelegramBeforeTheInputEnds)
{
    QProcess p;
    p.start(QStringLiteral(QUILLON_BIN_DIR "/quillon-cli"), {QStringLiteral("decode"), QStringLiteral("--json")});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.write(sample("telegram-01.hex").toLatin1() + "\n");
    QByteArray seen;
    while (!seen.contains("\"records\"") && p.waitForReadyRead(20000))
        seen += p.readAllStandardOutput();
    EXPECT_TRUE(seen.startsWith("{\"telegrams\":[{")) << seen.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running) << "the input is still open";
    p.write(sample("telegram-18.hex").toLatin1() + "\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(20000));
    seen += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QJsonDocument::fromJson(seen).object()[QLatin1String("telegrams")].toArray().size(), 2)
        << seen.toStdString();
}

// A long log is decoded in pieces (on two threads where it pays): the
// telegrams and their failures still come out one by one in input order.
TEST(CliDecode, LongInputKeepsItsOrder)
{
    const QByteArray good = sample("telegram-01.hex").toLatin1();
    const QByteArray fixed = sample("telegram-18.hex").toLatin1();
    const QByteArray broken = "68 04 04 68 08 01 72 08 00 16";  // checksum error
    QByteArray input;
    QByteArray expectedErr;
    int line = 0;
    int telegram = 0;
    for (int block = 0; block < 300; ++block) {
        input += good + "\n";
        ++line, ++telegram;
        input += "68 0\n";
        ++line, ++telegram;
        expectedErr += QByteArray("Frame ") + QByteArray::number(telegram) + ": line " + QByteArray::number(line) +
                       " is not a frame in hexadecimal\n";
        input += "# comment\n\n";
        line += 2;
        input += fixed + "\n" + broken + "\n";
        line += 2, telegram += 2;
        expectedErr += "Frame " + QByteArray::number(telegram) + ": Mbus frame error : Checksum error.\n";
    }
    const CliRun r = decode({QStringLiteral("--json")}, input);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), expectedErr.toStdString());
    const QJsonArray telegrams = QJsonDocument::fromJson(r.out).object()[QLatin1String("telegrams")].toArray();
    ASSERT_EQ(telegrams.size(), telegram);
    const CliRun single = decode({QStringLiteral("--json"), sample("telegram-01.hex"), sample("telegram-18.hex")});
    const QJsonArray expected = QJsonDocument::fromJson(single.out).object()[QLatin1String("telegrams")].toArray();
    ASSERT_EQ(expected.size(), 2);
    for (int i = 0; i < telegrams.size(); i += 4) {
        ASSERT_EQ(telegrams[i], expected[0]) << "telegram " << i + 1;
        ASSERT_EQ(telegrams[i + 2], expected[1]) << "telegram " << i + 3;
        ASSERT_TRUE(telegrams[i + 1].toObject()[QLatin1String("header")].isNull());
    }
}

// A line too long to be a frame is one entry that is no frame, even when it
// is all hexadecimal digits and arrives across several reads.
TEST(CliDecode, OverlongLineIsNoFrame)
{
    const QByteArray good = sample("telegram-01.hex").toLatin1();
    const QByteArray input = good + "\n" + QByteArray(70000, 'A') + "\n" + good + "\n";
    const CliRun r = decode({QStringLiteral("--json")}, input);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), "Frame 2: line 2 is not a frame in hexadecimal\n");
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object()[QLatin1String("telegrams")].toArray().size(), 3);
}
