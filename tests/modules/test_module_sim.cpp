// The simulated modules against requests written out by hand, without the
// tool's telegram builders: what a module takes, what it ignores, and the
// bytes it answers with.

#include "sim_bus.h"
#include "sim_module.h"
#include "sim_scenario.h"
#include "sim_telegram.h"

#include "mbus/un_mbus.h"
#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"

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
    // A register that is no BCD number, and a write past the end of the
    // RAM, are refused: no acknowledge, the image as it was.
    for (const char *write : {"0F 1F 00 00 02 06 0A 00 00 00 00 00", "0F 1F 00 FF 03 02 00 00"}) {
        EXPECT_EQ(m.SndUd(0x51, Hex(write)), QByteArray()) << write;
        EXPECT_EQ(m.TakeNotes().size(), 1) << write;
    }
    EXPECT_EQ(m.State().Consumption, 123.45);
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 2F 00 00 02 06")), kAck);
    EXPECT_EQ(m.ReqUd2(config, 7, 2)->mid(25, 6), Hex("00 45 23 01 00 00"));
}

// Settings the module cannot hold are refused as the firmware does: no
// acknowledge, the setting as it was, a line for the log. The module goes on
// answering.
TEST(SimModule, ValuesItCannotHoldAreRefusedWithoutAnAcknowledge)
{
    const TSimMeterConfig config = ModuleConfig(16, R"({"rotations":12345678,"digits":8,"litres_per_rotation":100})");
    TSimModuleDevice m(ParseSimModule(config, config.Device.value("module").toObject()), config);
    ASSERT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 20 00 00 00 00")), kAck);
    const TSimModuleSetup before = m.State();
    struct TCase {
        const char *write;   // after 0F 02 1F 20
        const char *logged;  // in the log line
    };
    const TCase refused[] = {
        {"70 00 E1 F5 05", "register"},        // 10^8 rotations: one digit too many
        {"70 FF FF FF FF", "register"},
        {"75 04", "digits"},                   {"75 0A", "digits"},
        {"7D 04", "litres per rotation"},      {"7D FF", "litres per rotation"},
        {"8D 00 00 01 00", "break flow"},      {"8E 00 00 01 00", "error mask"},
        {"BA 00", "billing day"},              {"BA 20", "billing day"},
        {"B5 1E 02", "key date"},              {"B5 01 0D", "key date"},
        {"6D 03", "index format"},             {"60 03", "pulse duration"},
        {"65 0A", "pulse value"},
    };
    for (const TCase &c : refused) {
        const std::optional<QByteArray> answer = m.SndUd(0x51, Hex("0F 02 1F 20") + Hex(c.write));
        ASSERT_TRUE(answer.has_value()) << c.write;
        EXPECT_TRUE(answer->isEmpty()) << c.write << ": no acknowledge";
        const QStringList notes = m.TakeNotes();
        ASSERT_EQ(notes.size(), 1) << c.write;
        EXPECT_TRUE(notes[0].contains(QLatin1String(c.logged))) << notes[0].toStdString();
        EXPECT_EQ(m.State().Rotations, before.Rotations) << c.write;
        EXPECT_EQ(m.State().Digits, before.Digits) << c.write;
        EXPECT_EQ(m.State().Exp, before.Exp) << c.write;
        EXPECT_EQ(m.State().BreakFlowRot, before.BreakFlowRot) << c.write;
        EXPECT_EQ(m.State().ErrorMask, before.ErrorMask) << c.write;
        EXPECT_EQ(m.State().BillingDay, before.BillingDay) << c.write;
        EXPECT_EQ(m.State().KeyMonth, before.KeyMonth) << c.write;
        EXPECT_EQ(m.State().IndexFormat, before.IndexFormat) << c.write;
    }
    // The largest register of the digits is taken, and nothing is noted.
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 70 FF E0 F5 05")), kAck);
    EXPECT_EQ(m.State().Rotations, 99999999u);
    EXPECT_TRUE(m.TakeNotes().isEmpty());
    // Fewer digits: like a wheel register, the register keeps its low digits.
    EXPECT_EQ(m.SndUd(0x51, Hex("0F 02 1F 20 75 05")), kAck);
    EXPECT_EQ(m.State().Digits, 5);
    EXPECT_EQ(m.State().Rotations, 99999u);
}

// The readout represents every register a module can hold: litres while
// the count fits the record's 32 bits, else a larger volume unit; the
// tool's decoder reads the register back to the litre, from the record each
// generation reads it from.
TEST(SimModule, EveryRegisterItHoldsDecodesToItsValue)
{
    struct TCase {
        int type;
        const char *module;
        int record;       // the register's record
        const char *vif;  // its VIF
        double m3;
    };
    const TCase cases[] = {
        {15, R"({"rotations":999999999,"digits":9,"litres_per_rotation":1000})", 0, "16", 999999999},
        {16, R"({"rotations":999999999,"digits":9,"litres_per_rotation":1000})", 0, "16", 999999999},
        {19, R"({"rotations":999999999,"digits":9,"litres_per_rotation":1000,"telegram":17})", 1, "16", 999999999},
        {16, R"({"rotations":999999999,"digits":9,"litres_per_rotation":100})", 0, "15", 99999999.9},
        {18, R"({"rotations":999999999,"digits":9,"litres_per_rotation":10})", 0, "14", 9999999.99},
        {16, R"({"rotations":999999999,"digits":9,"litres_per_rotation":1})", 0, "13", 999999.999},
        {15, R"({"rotations":214748364,"digits":9,"litres_per_rotation":10})", 0, "13", 2147483.64},
        {15, R"({"rotations":214748365,"digits":9,"litres_per_rotation":10})", 0, "14", 2147483.65},
        {13, R"({"consumption":99999999.9999})", 0, "15", 99999999.9},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.module);
        const TSimMeterConfig config = ModuleConfig(c.type, c.module);
        const TSimTelegram t = SimModuleTelegram(config);
        const TDecodedTelegram d = DecodeTelegram(BuildAnswerFrame(t, config, 7, 0));
        ASSERT_TRUE(d.Error.isEmpty()) << d.Error.toStdString();
        ASSERT_GT(d.Records.size(), c.record);
        const TCounterResult &r = d.Records[c.record];
        EXPECT_EQ(r.VIB, Hex(c.vif));
        double value = 0;
        ASSERT_TRUE(TextToFloat(RecordValueText(r).Value, value)) << RecordValueText(r).Value.toStdString();
        EXPECT_EQ(value, c.m3) << RecordValueText(r).Value.toStdString();
    }
}

// On the bus: a refused write goes unanswered with a line in the frame log,
// and the module answers the next request as before.
TEST(SimModule, RefusedWriteOnTheBusIsLoggedAndTheBusGoesOn)
{
    const TSimScenario s = ParseScenario(
        R"({"bus":{"reply_delay_ms":0},"meters":[{"type":15,"address":7,"id":"20260052","manufacturer":"QXA","version":72,
            "medium":7,"device":{"module":{"rotations":1234567,"digits":8,"litres_per_rotation":100}}}]})",
        QStringLiteral("t.json"));
    TSimFrameLog log;
    const TSimTime t0{};
    TSimBus bus(s, log, t0);
    int second = 0;
    auto answer = [&](const QByteArray &frame) {
        ++second;
        bus.Receive(frame, t0 + std::chrono::seconds(second), TSimLine{2400, 11});
        return bus.TakeDue(t0 + std::chrono::seconds(second) + std::chrono::milliseconds(900));
    };
    EXPECT_EQ(answer(BuildSndUD(7, mbus::CI_DATA_SEND, Hex("0F 02 1F 20 20 00 00 00 00"))), kAck);
    // 100000000 m3 at 100 l per rotation: 10^9 rotations for eight digits.
    EXPECT_TRUE(answer(BuildSndUD(7, mbus::CI_DATA_SEND, Hex("0F 02 1F 20 70 00 CA 9A 3B"))).isEmpty());
    const QVector<TSimLogEntry> entries = log.Entries();
    const bool logged = std::any_of(entries.begin(), entries.end(), [](const TSimLogEntry &e) {
        return e.Meter == 0 && e.Note.contains(QLatin1String("register write refused"));
    });
    EXPECT_TRUE(logged);
    EXPECT_EQ(answer(BuildSndUD(7, mbus::CI_DATA_SEND, Hex("0F 02 1F 20 A5"))), kAck);
    const TDecodedTelegram d = DecodeTelegram(answer(BuildReqUD2(7, false)));
    ASSERT_FALSE(d.Records.isEmpty());
    EXPECT_EQ(RecordValueText(d.Records[0]).Value, QStringLiteral("123456.7")) << "the register as it was";
}
