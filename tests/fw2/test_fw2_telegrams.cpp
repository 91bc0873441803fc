// The request user data of the memory and command telegrams against bytes
// worked out by hand.

#include "devices/fw2/un_fw2.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

}  // namespace

TEST(Fw2Telegrams, RequestUserData)
{
    EXPECT_EQ(fw2::ReadMemoryData(0x00, 0xFFBC, 2), Hex("0F 01 2F 00 BC FF 02"));
    EXPECT_EQ(fw2::ReadMemoryData(0x10, 0x0640, 16), Hex("0F 01 2F 10 40 06 10"));
    EXPECT_EQ(fw2::ReadMemoryShortData(0x00, 0x0284, 4), Hex("0F 2F 00 84 02 04"));
    EXPECT_EQ(fw2::ReadMemoryLongData(0x00012345, 50), Hex("0F 04 2F 30 45 23 01 00 32"));
    EXPECT_EQ(fw2::ReadWordsData(0x20, 3), Hex("0F 07 52 20 03"));
    EXPECT_EQ(fw2::WriteMemoryData(0x00, 0x1024, Hex("00 00 80 3F")), Hex("0F 1F 00 24 10 04 00 00 80 3F"));
    EXPECT_EQ(fw2::ConfigurationData(TFw2Block::Main), Hex("0F 04 2F 60"));
    EXPECT_EQ(fw2::ConfigurationData(TFw2Block::Extra), Hex("0F 04 2F 61"));
    EXPECT_EQ(fw2::CommandData(Hex("20 E8 5A")), Hex("0F 01 1F 20 E8 5A"));
    // Cooling 25 degrees and -3.5 K; the correction factor 1.0 as a RAM write at 0x1024.
    EXPECT_EQ(fw2::CommandData(Hex("20 3A") + fw2::SingleBytes(25.0) + fw2::SingleBytes(-3.5)),
              Hex("0F 01 1F 20 3A 00 00 C8 41 00 00 60 C0"));
    EXPECT_EQ(fw2::CommandData(Hex("00 24 10 04") + fw2::SingleBytes(1.0)), Hex("0F 01 1F 00 24 10 04 00 00 80 3F"));
}
