/*
 * Pins down the M-Bus framing functions without a bus: frames are built or written as hex text,
 * passed straight to the function under test and compared with literal bytes, result codes or
 * exception texts. Builders and checker are also run against each other, since the limit cases
 * feed built frames to CheckLongFrame. The secondary address is converted to text and to bytes,
 * and back from bytes. The tests share no state and can run in any order.
 */
#include "mbus/un_mbus.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Turns the outcome of CheckLongFrame into text so that good and bad frames fit in one table. Only
// EMBusException is caught; another exception type escapes and fails the test.
std::string expectMBusError(const QByteArray &frame)
{
    try {
        CheckLongFrame(frame);
    } catch (const EMBusException &e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(Frames, BuildersMatchWireBytes)
{
    struct Case { QByteArray built; const char *expected; };
    const TTelegramHeader wildcard;  // all fields default to the all-wildcard address
    // The checksum is the low byte of a sum: 5B + FE = 159h gives 59. In a long frame it runs from
    // the C field to the last data byte, and L counts C, A, CI and the data, so 8 address bytes
    // give 0B.
    const Case cases[] = {
        {BuildShortFrame(0x5B, 254), "10 5B FE 59 16"},
        {BuildSndNke(253), "10 40 FD 3D 16"},
        {BuildReqUD2(254, false), "10 5B FE 59 16"},
        {BuildReqUD2(1, true), "10 7B 01 7C 16"},
        {BuildSndUD(253, 0x52, SecondaryAddressBytes(wildcard)),
         "68 0B 0B 68 53 FD 52 FF FF FF FF FF FF FF FF 9A 16"},
        {BuildLongFrame(0x53, 1, 0x51, {}), "68 03 03 68 53 01 51 A5 16"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.built.toHex(' ').toUpper().toStdString(), std::string(c.expected));
}

TEST(Frames, LongFrameDataLimit)
{
    // L is a single byte: 3 + 252 = 255 is the most it can hold, and 6 framing bytes make 261 in
    // all.
    const QByteArray max = BuildLongFrame(0x53, 1, 0x51, QByteArray(252, '\x01'));
    EXPECT_EQ(max.size(), 261);
    EXPECT_EQ(uint8_t(max.at(1)), 0xFF);
    EXPECT_NO_THROW(CheckLongFrame(max));
    try {
        BuildLongFrame(0x53, 1, 0x51, QByteArray(253, '\x01'));
        FAIL() << "253 data bytes accepted";
    } catch (const EMBusException &e) {
        EXPECT_STREQ(e.what(), "Mbus frame error : Data too long.");
    }
}

TEST(Frames, CompletionTestLooksOnlyAtTheLengthByte)
{
    EXPECT_FALSE(IsLongFrameComplete(hex("E5")));
    EXPECT_FALSE(IsLongFrameComplete(hex("68 03 03 68 08")));
    EXPECT_FALSE(IsLongFrameComplete(hex("68 03 03 68 08 01 72 7B")));
    EXPECT_TRUE(IsLongFrameComplete(hex("68 03 03 68 08 01 72 7B 16")));
    EXPECT_TRUE(IsLongFrameComplete(hex("00 00 00 00 00 00")));  // first byte is not looked at
    EXPECT_TRUE(IsLongFrameComplete(hex("68 03 03 68 08 01 72 7B 16 E5")));
}

TEST(Frames, CheckLongFrame)
{
    struct Case { const char *frame; const char *result; };
    const Case cases[] = {
        {"68 03 03 68 08 01 72 7B 16", "no error"},                  // control frame
        {"68 03 03 68 08 01 72 7C 16", "Mbus frame error : Checksum error."},
        {"68 03 04 68 08 01 72 7B 16", "Mbus frame error : Invalid long frame."},  // L bytes differ
        {"68 03 03 68 08 01 72 16", "Mbus frame error : Invalid long frame."},     // too short
        {"69 03 03 68 08 01 72 7B 16", "Mbus frame error : Invalid long frame."},
        {"68 03 03 69 08 01 72 7B 16", "Mbus frame error : Invalid long frame."},
        {"68 03 03 68 08 01 72 7B 17", "Mbus frame error : Invalid long frame."},
        // the L field is not compared with the length: the checksum spans what arrived
        {"68 05 05 68 08 01 72 7B 16", "no error"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(expectMBusError(hex(c.frame)), std::string(c.result)) << c.frame;

    // The inserted zero leaves the checksum, both L bytes and the start and stop bytes as they
    // were, so only the size of 262 can cause the refusal.
    QByteArray tooLong = BuildLongFrame(0x08, 1, 0x72, QByteArray(252, '\0'));
    tooLong.insert(7, '\0');
    EXPECT_EQ(expectMBusError(tooLong), "Mbus frame error : Invalid long frame.");
}

TEST(Frames, ClassifyProbeAnswer)
{
    EXPECT_EQ(ClassifyProbeAnswer({}), 0);
    EXPECT_EQ(ClassifyProbeAnswer(hex("E5")), 1);
    EXPECT_EQ(ClassifyProbeAnswer(hex("E5 E5")), 2);
    EXPECT_EQ(ClassifyProbeAnswer(hex("00")), 2);
}

TEST(Frames, SecondaryAddressTextAndBytes)
{
    TTelegramHeader id;
    id.Id = 0x00012345;
    id.Manufacturer = 0x1234;
    id.Version = 1;
    id.Medium = 7;
    EXPECT_EQ(FormatSecondaryAddress(id), QStringLiteral("12345-1234-01-07"));
    EXPECT_EQ(SecondaryAddressBytes(id).toHex(' ').toUpper(), QByteArray("45 23 01 00 34 12 01 07"));

    const TTelegramHeader back = SecondaryAddressFromBytes(SecondaryAddressBytes(id));
    EXPECT_EQ(back.Id, id.Id);
    EXPECT_EQ(back.Manufacturer, id.Manufacturer);
    EXPECT_EQ(back.Version, id.Version);
    EXPECT_EQ(back.Medium, id.Medium);

    TTelegramHeader search;
    // The fields left at their defaults print as F digits, and the Id shows all eight digits here,
    // while 00012345 above loses its leading zeros.
    search.Id = 0xFFFFFFF3;
    EXPECT_EQ(FormatSecondaryAddress(search), QStringLiteral("FFFFFFF3-FFFF-FF-FF"));
    id.Version = 0xAB;
    EXPECT_EQ(FormatSecondaryAddress(id), QStringLiteral("12345-1234-AB-07"));
}
