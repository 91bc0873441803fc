// The simulated second-generation meter against telegrams worked out by
// hand: memory images, configuration blocks, the compatibility answer, the
// command form, the stored password and the scenario checks.

#include "fw2_test_support.h"
#include "sim_scenario.h"

#include <gtest/gtest.h>

namespace {

TSimMeterConfig Config(int type, int version, const QString &fw2)
{
    const QString json = QStringLiteral(
                             R"({"meters":[{"type":%1,"address":5,"id":"12345678","manufacturer":"QXA",)"
                             R"("version":%2,"medium":4,"telegrams":[{"records":[{"dib":"04","vib":"06","value":1}]}],)"
                             R"("device":{"fw2":{%3}}}]})")
                             .arg(type)
                             .arg(version)
                             .arg(fw2);
    return ParseScenario(json.toUtf8(), QStringLiteral("t.json")).Meters.first();
}

}  // namespace

using namespace fw2test;

TEST(SimFw2, MemoryImageFrame)
{
    TSimMeter m(Config(5, 16, QStringLiteral(R"("compiler_version":601,"fabrication_number":26000405)")));
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 01 2F 00 BC FF 02")), kNow), Hex("E5"));
    const QByteArray reply = m.Handle(ReqUd2(), kNow);
    // 68 L L 68, C 08, A 05, CI 72, the header with the meter's identity, the
    // request's command bytes, the two bytes of build 601 (0259h), CS, 16.
    ASSERT_EQ(reply.size(), 2 + 28);
    EXPECT_EQ(reply.left(7), Hex("68 18 18 68 08 05 72"));
    EXPECT_EQ(reply.mid(7, 4), Hex("78 56 34 12"));
    EXPECT_EQ(reply.mid(13, 2), Hex("10 04"));
    EXPECT_EQ(reply.mid(19, 7), Hex("0F 01 2F 00 BC FF 02"));
    EXPECT_EQ(reply.mid(26, 2), Hex("59 02"));
    EXPECT_EQ(uint8_t(reply.back()), 0x16);

    // The fabrication number, binary, at 0x0286 on this type.
    m.Handle(SndUd(Hex("0F 01 2F 00 86 02 04")), kNow);
    EXPECT_EQ(ImageData(m.Handle(ReqUd2(), kNow), 7), Hex("15 BC 8C 01"));
}

TEST(SimFw2, ConfigurationBlocksAndCompatibilityMode)
{
    TSimMeter m(Config(5, 16,
                       QStringLiteral(R"("compiler_version":601,"fabrication_number":26000405,"scaling":2,)"
                                      R"("system_flags":34,"cooling":{"inlet":25,"difference":-3.5},"seal_open":true)")));
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 04 2F 60")), kNow), Hex("E5"));
    const QByteArray b60 = ImageData(m.Handle(ReqUd2(), kNow), 4);
    ASSERT_EQ(b60.size(), 83);
    EXPECT_EQ(b60.mid(0, 2), Hex("59 02"));
    EXPECT_EQ(b60.mid(48, 8), Hex("00 00 C8 41 00 00 60 C0"));
    EXPECT_EQ(uint8_t(b60.at(57)), 2);
    EXPECT_EQ(uint8_t(b60.at(59)), 0x22);
    EXPECT_EQ(b60.mid(61, 4), Hex("05 04 00 26"));
    m.Handle(SndUd(Hex("0F 04 2F 61")), kNow);
    const QByteArray b61 = ImageData(m.Handle(ReqUd2(), kNow), 4);
    ASSERT_EQ(b61.size(), 83);
    EXPECT_EQ(uint8_t(b61.at(34)), 0x22);
    EXPECT_EQ(b61.mid(78, 4), Hex("00 00 80 3F"));
    EXPECT_EQ(uint8_t(b61.at(82)), 0xA5);

    // An Ardentia in compatibility mode refuses the block with A2h until the
    // telegram selection 0 switches the mode off.
    TSimMeter compat(Config(2, 11, QStringLiteral(R"("compatibility_mode":true)")));
    EXPECT_EQ(compat.Handle(SndUd(Hex("0F 04 2F 60")), kNow), Hex("A2"));
    EXPECT_EQ(compat.Handle(SndUd(Hex("0F 01 1F 20 5A 00")), kNow), Hex("E5"));
    EXPECT_EQ(compat.Handle(SndUd(Hex("0F 04 2F 60")), kNow), Hex("E5"));

    // A firmware without blocks answers the request alone: no block data.
    TSimMeter old(Config(7, 9, {}));
    EXPECT_EQ(old.Handle(SndUd(Hex("0F 04 2F 60")), kNow), Hex("E5"));
    EXPECT_EQ(old.Handle(ReqUd2(), kNow).size(), 19 + 4 + 2);
}

TEST(SimFw2, PasswordIsStoredWithTheMaskOnConfiguredMeters)
{
    // Typed as 78563412: the value 12345678h.
    TSimMeter configured(Config(5, 16, QStringLiteral(R"("password":"78563412")")));
    configured.Handle(SndUd(Hex("0F 01 2F 00 BE 02 04")), kNow);
    EXPECT_EQ(ImageData(configured.Handle(ReqUd2(), kNow), 7), Hex("99 C0 08 48"));
    TSimMeter plain(Config(7, 9, QStringLiteral(R"("password":"78563412")")));
    plain.Handle(SndUd(Hex("0F 01 2F 00 4A 02 04")), kNow);
    EXPECT_EQ(ImageData(plain.Handle(ReqUd2(), kNow), 7), Hex("78 56 34 12"));
}

TEST(SimFw2, CommandForm)
{
    TSimMeter m(Config(7, 9, QStringLiteral(R"("cooling":{"inlet":25,"difference":-3.5})")));
    // Cooling limits 4 and -4 at 0x0240 on this type.
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 01 1F 20 3A 00 00 80 40 00 00 80 C0")), kNow), Hex("E5"));
    m.Handle(SndUd(Hex("0F 01 2F 00 40 02 08")), kNow);
    EXPECT_EQ(ImageData(m.Handle(ReqUd2(), kNow), 7), Hex("00 00 80 40 00 00 80 C0"));
    // A RAM write through the command form, then the finishing command.
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 01 1F 00 24 10 04 33 33 73 3F")), kNow), Hex("E5"));
    EXPECT_EQ(m.Handle(SndUd(Hex("0F 01 1F 20 E8 5A")), kNow), Hex("E5"));
    m.Handle(SndUd(Hex("0F 01 2F 00 24 10 04")), kNow);
    EXPECT_EQ(ImageData(m.Handle(ReqUd2(), kNow), 7), Hex("33 33 73 3F"));
    // The configured meters' correction command changes nothing while the seal is closed.
    TSimMeter sealed(Config(5, 16, {}));
    EXPECT_TRUE(sealed.Handle(SndUd(Hex("0F 01 1F 20 ED 33 33 73 3F")), kNow).isEmpty());
    // After a SND_NKE the meter answers its telegram again.
    m.Handle(SndUd(Hex("0F 01 2F 00 24 10 04")), kNow);
    TSimFrame nke;
    nke.C = 0x40;
    nke.A = 5;
    m.Handle(nke, kNow);
    const QByteArray telegram = m.Handle(ReqUd2(), kNow);
    EXPECT_EQ(telegram.mid(6, 1), Hex("72"));
    EXPECT_EQ(telegram.mid(19, 2), Hex("04 06")) << "the energy record, no memory image";
}

TEST(SimFw2, ScenarioChecksTheDevicePart)
{
    auto load = [](const QString &fw2, int type = 5) {
        const QString json =
            QStringLiteral(R"({"meters":[{"type":%1,"address":5,"id":"1","manufacturer":"QXA","version":1,"medium":4,)"
                           R"("telegrams":[{"records":[]}],"device":{"fw2":{%2}}}]})")
                .arg(type)
                .arg(fw2);
        return ParseScenario(json.toUtf8(), QStringLiteral("t.json"));
    };
    EXPECT_NO_THROW(load(QStringLiteral(R"("scaling":2)")));
    for (const auto &[fw2, field] : std::initializer_list<std::pair<QString, const char *>>{
             {QStringLiteral(R"("scalling":2)"), "device.fw2.scalling"},
             {QStringLiteral(R"("password":"12")"), "device.fw2.password"},
             {QStringLiteral(R"("fault":"sometimes")"), "device.fw2.fault"},
             {QStringLiteral(R"("cooling":{"inlet":"warm"})"), "device.fw2.cooling.inlet"}}) {
        try {
            load(fw2);
            ADD_FAILURE() << fw2.toStdString();
        } catch (const ESimScenarioError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(field))) << e.what();
        }
    }
    EXPECT_THROW(load({}, 3), ESimScenarioError) << "a first-generation meter has no such firmware";
}
