// The demo bus: every telegram decodes cleanly with the core's decoder, and
// every typed meter is recognised by the type detection with the default
// manufacturer codes at its type's default baud rate.

#include "sim_scenario.h"
#include "sim_telegram.h"

#include "mbus/un_mbus_decode.h"
#include "meters/Unit_MeterType.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

const TSimScenario &Demo()
{
    static const TSimScenario demo = LoadScenario(QStringLiteral(QUILLON_SIM_SCENARIOS "/demo.json"));
    return demo;
}

const TMakerCodes kDefaultMakers{QStringLiteral("QXA"), QStringLiteral("QXB"), QStringLiteral("QXC"),
                                 QStringLiteral("QXD"), QStringLiteral("QXE"), QStringLiteral("QXF")};

// Tavik-C0 is detected by the letters "N/A", which no manufacturer code
// yields (each letter is 40h plus five bits); its own protocol comes with the device.
constexpr int kTypeNotFromLetters = 17;
constexpr int kHiddenSecondGeneration = 10;

}  // namespace

TEST(SimDemo, EveryTelegramDecodesWithoutErrors)
{
    for (const TSimMeterConfig &m : Demo().Meters) {
        for (int t = 0; t < m.Telegrams.size(); ++t) {
            const TDecodedTelegram d = DecodeTelegram(BuildAnswerFrame(m.Telegrams[t], m, uint8_t(m.Address), 0));
            SCOPED_TRACE(QStringLiteral("%1, telegram %2").arg(m.Name).arg(t).toStdString());
            EXPECT_TRUE(d.FrameValid);
            EXPECT_TRUE(d.Error.isEmpty()) << d.Error.toStdString();
            EXPECT_FALSE(d.Records.isEmpty());
            for (const TCounterResult &r : d.Records)
                EXPECT_TRUE(r.ErrorText.isEmpty()) << r.ErrorText.toStdString() << " in " << r.DIB.toHex().constData();
            EXPECT_EQ(d.MoreRecordsFollow, t + 1 < m.Telegrams.size());
            EXPECT_EQ(d.Header.Id, m.Id);
        }
    }
}

TEST(SimDemo, TypedMetersAreDetectedAtTheirDefaultBaudRate)
{
    QSet<int> types;
    for (const TSimMeterConfig &m : Demo().Meters) {
        if (m.Type == 0)
            continue;
        SCOPED_TRACE(m.Name.toStdString());
        types.insert(m.Type);
        const TDecodedTelegram d = DecodeTelegram(BuildAnswerFrame(m.Telegrams[0], m, uint8_t(m.Address), 0));
        const uint8_t detected = DetectType(d.Header, d.Records, d.Frame.Structure(), kDefaultMakers);
        // The hidden type 10 is never detected; it is on the bus for its
        // second-generation protocol, read with its type given.
        if (m.Type != kHiddenSecondGeneration) {
            EXPECT_EQ(detected, m.Type == kTypeNotFromLetters ? 0 : m.Type);
        }
        EXPECT_EQ(m.Baud, MeterTypeParams(uint8_t(m.Type)).Baud);
    }
    for (int id = 1; id <= 26; ++id)
        EXPECT_EQ(types.contains(id), id != 9) << "type " << id;
}

TEST(SimDemo, HoldsTheSpecialMeters)
{
    const auto &meters = Demo().Meters;
    auto any = [&meters](auto pred) { return std::any_of(meters.begin(), meters.end(), pred); };
    EXPECT_TRUE(any([](const TSimMeterConfig &m) { return m.Telegrams.size() >= 2; }));
    EXPECT_TRUE(any([](const TSimMeterConfig &m) { return m.Type == 0 && (m.Telegrams[0].CI & 0x01); }));
    EXPECT_TRUE(any([](const TSimMeterConfig &m) { return (m.Telegrams[0].CI & 0x04) != 0; }));
    // Two IDs that differ only in the second-last digit.
    EXPECT_TRUE(any([&meters](const TSimMeterConfig &a) {
        return std::any_of(meters.begin(), meters.end(), [&a](const TSimMeterConfig &b) {
            return a.Id != b.Id && (a.Id ^ b.Id) <= 0xF0 && ((a.Id ^ b.Id) & 0x0F) == 0;
        });
    }));
    QSet<int> addresses;
    for (const TSimMeterConfig &m : meters)
        addresses.insert(m.Address);
    EXPECT_EQ(addresses.size(), meters.size()) << "every meter has its own primary address";
}

// The README's paragraph on the demo bus states the addresses, the 300-baud
// meters and what the default scan finds: read those figures from the README
// and work them out from the scenario, so the two cannot drift apart.
TEST(DemoScenario, ReadmeParagraphMatchesTheScenario)
{
    QFile readme(QStringLiteral(QUILLON_SIM_SCENARIOS "/../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll()).simplified();
    QFile demo(QStringLiteral(QUILLON_SIM_SCENARIOS "/demo.json"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QJsonArray meters = QJsonDocument::fromJson(demo.readAll()).object().value("meters").toArray();
    ASSERT_FALSE(meters.isEmpty());

    QList<int> all, slow;
    for (const QJsonValue &m : meters) {
        const int address = m.toObject().value("address").toInt();
        all << address;
        if (m.toObject().value("baud").toInt(2400) == 300)
            slow << address;
    }
    std::sort(all.begin(), all.end());

    // "the primary addresses 1 to 8, 11 to 26, 30 to 34 and 40 to 45"
    const QRegularExpression addressesText(QStringLiteral("answer at the primary addresses ([0-9 to,and]+?) \\("));
    const auto a = addressesText.match(text);
    ASSERT_TRUE(a.hasMatch());
    QList<int> listed;
    const QRegularExpression range(QStringLiteral("(\\d+) to (\\d+)"));
    for (auto it = range.globalMatch(a.captured(1)); it.hasNext();) {
        const auto r = it.next();
        for (int n = r.captured(1).toInt(); n <= r.captured(2).toInt(); ++n)
            listed << n;
    }
    EXPECT_EQ(listed, all);

    // "the meters at 22 and 26 answer at 300 baud only"
    const auto s = QRegularExpression(QStringLiteral("the meters at (\\d+) and (\\d+) answer at 300 baud")).match(text);
    ASSERT_TRUE(s.hasMatch());
    EXPECT_EQ((QList<int>{s.captured(1).toInt(), s.captured(2).toInt()}), slow);

    // "The default scan (addresses 0 to 20 at 2400 baud) finds 18 meters"
    const auto d = QRegularExpression(QStringLiteral("default scan \\(addresses (\\d+) to (\\d+) at (\\d+) baud\\) finds (\\d+) meters"))
                       .match(text);
    ASSERT_TRUE(d.hasMatch());
    int found = 0;
    for (const QJsonValue &m : meters) {
        const int address = m.toObject().value("address").toInt();
        if (address >= d.captured(1).toInt() && address <= d.captured(2).toInt() &&
            m.toObject().value("baud").toInt(2400) == d.captured(3).toInt())
            ++found;
    }
    EXPECT_EQ(found, d.captured(4).toInt());
}
