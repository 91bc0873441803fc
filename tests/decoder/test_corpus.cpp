// The sample telegrams of real meters: each frame's dump must stay as
// reviewed (golden files beside this test), and the damaged frames must end
// in a clear message or decode what is valid.
//
// To rewrite the golden files after a reviewed change of the decoder:
//   QUILLON_UPDATE_GOLDEN=1 tests/test_decoder --gtest_filter='Corpus.*'
#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_json.h"
#include "test_util.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const CLocaleScope cLocale;

QByteArray readFrame(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes;
    HexToBytes(QString::fromLatin1(f.readAll()), bytes);
    return bytes;
}

// The dump of one frame as the decode command prints it, plus its failure.
// Dates without a year (type G year 0) take the current year: the golden
// files hold {YEAR} in its place.
QString dumpOf(const QByteArray &frame)
{
    const TDecodedTelegram t = DecodeTelegram(frame);
    QStringList lines;
    if (t.HeaderValid) {
        lines << HeaderDumpLines(t.Header, t.Frame.Structure(), t.Frame.Address);
        lines << RecordDumpLines(t.Records, t.Frame.Structure());
    }
    if (t.MoreRecordsFollow)
        lines << QStringLiteral("More records follow");
    if (!t.Error.isEmpty())
        lines << QStringLiteral("Error: ") + t.Error;
    return lines.join(QLatin1Char('\n')).replace(QString::number(QDate::currentDate().year()), QStringLiteral("{YEAR}")) +
           QLatin1Char('\n');
}

QStringList framesIn(const char *folder)
{
    const QDir dir(QStringLiteral(QUILLON_TESTDATA_DIR "/telegrams/") + QLatin1String(folder));
    QStringList paths;
    for (const QString &name : dir.entryList({QStringLiteral("*.hex")}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

void compareWithGolden(const char *folder)
{
    const QStringList frames = framesIn(folder);
    ASSERT_FALSE(frames.isEmpty()) << folder;
    const bool update = qEnvironmentVariableIsSet("QUILLON_UPDATE_GOLDEN");
    for (const QString &path : frames) {
        const QByteArray frame = readFrame(path);
        ASSERT_FALSE(frame.isEmpty()) << path.toStdString();
        const QString dump = dumpOf(frame);
        const QString golden =
            QStringLiteral(QUILLON_DECODER_GOLDEN_DIR "/") + QFileInfo(path).completeBaseName() + QStringLiteral(".txt");
        QFile g(golden);
        if (update) {
            ASSERT_TRUE(g.open(QIODevice::WriteOnly));
            g.write(dump.toUtf8());
            continue;
        }
        ASSERT_TRUE(g.open(QIODevice::ReadOnly)) << golden.toStdString();
        EXPECT_EQ(dump.toStdString(), QString::fromUtf8(g.readAll()).toStdString()) << path.toStdString();
    }
}

}  // namespace

TEST(Corpus, FramesMatchTheirReviewedDumps) { compareWithGolden("frames"); }

TEST(Corpus, ErrorFramesMatchTheirReviewedDumps) { compareWithGolden("error-frames"); }

TEST(Corpus, EveryFrameDecodesWithoutTelegramError)
{
    for (const QString &path : framesIn("frames")) {
        const TDecodedTelegram t = DecodeTelegram(readFrame(path));
        EXPECT_TRUE(t.Error.isEmpty()) << path.toStdString() << ": " << t.Error.toStdString();
        EXPECT_FALSE(t.Records.isEmpty()) << path.toStdString();
        // The JSON of every telegram is one valid document.
        QJsonParseError error;
        QJsonDocument::fromJson(TelegramsJson({t}), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
    }
}

// Every prefix of every sample frame, re-framed with a valid checksum, must
// decode or fail cleanly (the sanitizer build turns a stray read into a failure).
TEST(Corpus, TruncatedUserDataNeverBreaksTheDecoder)
{
    for (const QString &path : framesIn("frames")) {
        const QByteArray frame = readFrame(path);
        const TDecodedTelegram whole = DecodeTelegram(frame);
        ASSERT_TRUE(whole.FrameValid) << path.toStdString();
        const QByteArray user = whole.Frame.UserData;
        for (qsizetype n = 0; n < user.size(); ++n) {
            QByteArray cut = frame.left(7) + user.left(n);
            uint8_t sum = 0;
            for (qsizetype i = 4; i < cut.size(); ++i)
                sum = uint8_t(sum + uint8_t(cut.at(i)));
            cut[1] = cut[2] = char(n + 3);
            cut.append(char(sum)).append(char(0x16));
            const TDecodedTelegram t = DecodeTelegram(cut);
            EXPECT_TRUE(t.FrameValid);
            EXPECT_LE(t.Records.size(), whole.Records.size() + 1) << path.toStdString() << " cut at " << n;
            (void)RecordDumpLines(t.Records, t.Frame.Structure());
        }
    }
}
