// The simulated modules against requests written out by hand, without the
// tool's telegram builders: what a module takes, what it ignores, and the
// bytes it answers with.

#include "sim_module.h"
#include "sim_scenario.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

TSimMeterConfig ModuleConfig(int type, const char *module)
{
    TSimMeterConfig c;
    c.Type = type;
    c.Address = 7;
    c.Id = 0x20260052;
    c.Manufacturer = 0x4701;
    c.Version = type == 15 ? 72 : 73;
    c.Medium = 7;
    c.Device = QJsonDocument::fromJson(QByteArray("{\"module\":") + module + "}").object();
    return c;
}

const QByteArray kAck = Hex("E5");

}  // namespace

TEST(SimModule, FirstGenerationTakesWritesOnlyAfterTheRightPassword)
{
    const TSimMeterConfig config = ModuleConfig(15, R"({"password":"12345678","rotations":100,"billing_day":3})");
    TSimModuleDevice m(ParseSimModule(config, config.Device.value("module").toObject()), config);
    // Wrong password: acknowledged, the write after it is ignored.
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 20 12 34 56 78")), kAck);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 BA 09")), kAck);
    EXPECT_EQ(m.State().BillingDay, 3);
    // The password as typed, least significant byte first on the wire.
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 20 78 56 34 12")), kAck);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 BA 09")), kAck);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 70 40 E2 01 00")), kAck);
    EXPECT_EQ(m.State().BillingDay, 9);
    EXPECT_EQ(m.State().Rotations, 123456u);
    // The medium needs the service mode.
    EXPECT_EQ(m.SndUd(0x51, Hex("07 79 52 00 26 20 01 47 48 16")), kAck);
    EXPECT_EQ(m.Medium(), 7);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 A5")), kAck);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 90 78 56 34 12")), kAck);
    EXPECT_EQ(m.SndUd(0x51, Hex("07 79 52 00 26 20 01 47 48 16")), kAck);
    EXPECT_EQ(m.Medium(), 0x16);
    // A closed module takes nothing.
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 98")), kAck);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 BA 01")), kAck);
    EXPECT_EQ(m.State().BillingDay, 9);
    // Another command byte is not the module's.
    EXPECT_FALSE(m.SndUd(0x51, Hex("0F 03 1F 20 A5")).has_value());
}

TEST(SimModule, DirectAndRequestedReads)
{
    const TSimMeterConfig first = ModuleConfig(15, R"({"telegram":49,"fixed_date":"24.12"})");
    TSimModuleDevice m15(ParseSimModule(first, first.Device.value("module").toObject()), first);
    // The first generation answers the read itself: 68 L L 68 08 07 72, the
    // 12-byte header, the repeated request and the byte, checksum, 16.
    const QByteArray answer = *m15.SndUd(0x51, Hex("0F 02 2F 20 B0"));
    ASSERT_EQ(answer.size(), 7 + 12 + 5 + 1 + 2);
    EXPECT_EQ(answer.left(7), Hex("68 15 15 68 08 07 72"));
    EXPECT_EQ(answer.mid(7, 8), Hex("52 00 26 20 01 47 48 07"));
    EXPECT_EQ(answer.mid(19, 6), Hex("0F 02 2F 20 B0 31"));
    EXPECT_EQ(m15.SndUd(0x51, Hex("0F 02 2F 20 B5"))->mid(24, 2), Hex("18 0C"));

    const TSimMeterConfig second = ModuleConfig(16, R"({"billing_day":31,"key_date":"15.03","break_flow_rot":700,"error_mask":518})");
    TSimModuleDevice m16(ParseSimModule(second, second.Device.value("module").toObject()), second);
    EXPECT_EQ(m16.SndUd(0x51, Hex("0F 02 2F 20 C0")), kAck);
    const QByteArray image = *m16.ReqUd2(second, 7, 0);
    ASSERT_EQ(image.size(), 7 + 12 + 5 + 17 + 2);
    EXPECT_EQ(image.mid(24, 17), Hex("00 1F 0F 03 BC 02 05 05 01 08 18 00 06 02 00 00 00"));
    // Then the module's own telegram again.
    EXPECT_GT(m16.ReqUd2(second, 7, 1)->size(), 30);
    // The telegram selection without a password.
    EXPECT_EQ(m16.SndUd(0x50, Hex("11")), kAck);
    EXPECT_EQ(m16.State().TelegramCode, 0x11);
}

TEST(SimModule, TavikImageAndParameterBlock)
{
    const TSimMeterConfig config = ModuleConfig(13, R"({"consumption":12.345,"mode":"B3","d_value":2.5,"status":37})");
    TSimModuleDevice m(ParseSimModule(config, config.Device.value("module").toObject()), config);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 2F 00 00 02 08")), kAck);
    const QByteArray first = *m.ReqUd2(config, 7, 0);
    EXPECT_EQ(first.mid(19, 14), Hex("0F 2F 00 00 02 08 50 34 12 00 00 00 00 00"))
        << "tenths of a litre: 123450";
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 2F 00 10 02 08")), kAck);
    const QByteArray third = *m.ReqUd2(config, 7, 1);
    EXPECT_EQ(third.mid(25, 8), Hex("00 00 00 00 90 01 00 00")) << "e at 0214h is 400";
    // A block with a bad checksum changes nothing but its bytes.
    QByteArray block = Hex("10 00 00 00 90 99 99 99 E8 03 18 FC 40 42 0F 10 07 00");
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 1F 00 7C 02 12") + block), kAck);
    EXPECT_EQ(m.State().Status, 37);
    uint8_t sum = 0;
    for (int i = 0; i < 17; ++i)
        sum = uint8_t(sum + uint8_t(block.at(i)));
    block[17] = char(sum);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 1F 00 7C 02 12") + block), kAck);
    EXPECT_EQ(m.State().Status, 0x10);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 1F 00 00 02 06 00 45 23 01 00 00")), kAck);
    EXPECT_EQ(m.State().Consumption, 123.45);
}
