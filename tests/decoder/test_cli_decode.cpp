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
