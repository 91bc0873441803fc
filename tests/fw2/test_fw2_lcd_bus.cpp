// The LCD operations end to end: the real serial code over a
// pseudo-terminal against the simulated meters. The mask and the display
// words are read, written and read back; the words written show in the
// configuration block; the first generation's option is written and read
// back; every write goes out once and ends with the green success line.

#include "ops_test_support.h"
#include "fw2_test_support.h"

#include "devices/fw2/un_fw2.h"
#include "devices/fw2/un_fw2_lcd.h"
#include "mbus/un_mbus.h"
#include "meters/Unit_BrennUtils.h"

using namespace ops;
using fw2test::Hex;
using fw2test::Message;

namespace {

constexpr int kBaud = 9600;

// The device text holds raw JSON members without their outer braces. It is filled in last, so no
// later arg call can touch a percent sign in it. The id pads the address to four digits: address
// 42 gives 20260042.
QString LcdMeter(int type, int address, int version, const QString &device)
{
    return QStringLiteral(R"({"type":%1,"address":%2,"id":"2026%3","manufacturer":"QXA","version":%4,"medium":4,)"
                          R"("baud":%5,"telegrams":[{"records":[{"dib":"04","vib":"06","value":1}]}],"device":{%6}})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version)
        .arg(kBaud)
        .arg(device);
}

TMeter At(uint8_t type, uint8_t address, uint8_t variant = 0) { return fw2test::Fw2At(type, address, kBaud, variant); }

class LcdBus : public TBusTest {
protected:
    void StartWith(const QStringList &meters)
    {
        Start(Scenario(meters));
        // Start has to run first, because the hook and lcd both attach to form. A line in the
        // success colour lands in both lists, so the tests can count success lines apart.
        form->Communicator().OnLog = [this](const QString &text, TLogColour colour) {
            std::lock_guard lock(m_mutex);
            m_lines << text;
            if (colour == TLogColour::Success)
                m_green << text;
        };
        lcd = std::make_unique<TFw2Lcd>(*form);
    }
    void TearDown() override
    {
        // lcd was built on form, so it is released before the base class cleans up.
        lcd.reset();
        TBusTest::TearDown();
    }
    QStringList Lines()
    {
        // The copy is made under the lock, so a test can search it while the log callback goes on
        // appending.
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    QStringList Green()
    {
        std::lock_guard lock(m_mutex);
        return m_green;
    }
    // How many SND_UD frames with CI 51h and exactly these user data the meters received.
    int Sent(const QByteArray &userData)
    {
        int n = 0;
        // An M-Bus long frame has four header bytes, then C and A, and ends with checksum and stop
        // byte. Dropping six bytes in front and two behind leaves CI and user data, so the address
        // plays no part in the match. The size test keeps out short frames, for which mid would
        // get a length of zero or less.
        for (const QByteArray &f : ReceivedFrames(*sim))
            n += f.size() > 8 && f.mid(6, f.size() - 8) == QByteArray(1, char(0x51)) + userData;
        return n;
    }

    std::unique_ptr<TFw2Lcd> lcd;

private:
    std::mutex m_mutex;
    QStringList m_lines;
    QStringList m_green;
};

}  // namespace

TEST_F(LcdBus, MaskIsReadWrittenOnceAndReadBack)
{
    StartWith({LcdMeter(7, 7, 9, QStringLiteral(R"("fw2":{"lcd_mask":"00 00 00 00 00 00 00 00 00 00 00 00"})"))});
    TMeter meter = At(7, 7);
    const QByteArray read = lcd->ReadLcdPositions(meter);
    EXPECT_EQ(read, QByteArray(12, '\0'));
    // The place is sent low byte first, so 70 02 is 0270h, and 0C asks for 12 bytes. Comparing the
    // first frame also shows that nothing goes out ahead of the read.
    EXPECT_EQ(ReceivedFrames(*sim).first(), BuildSndUD(7, 0x51, Hex("0F 01 2F 00 70 02 0C")));

    TLcdCatalogue c = TLcdCatalogue::Mask12(meter.MeterType);
    c.ApplyMask(read);
    c.SetFlag(11, true);  // "Volume Flow": bit 3 of byte 1
    lcd->WriteLcdPositions(meter, c.Mask());
    // Flag 11 gives the 08 in byte 1. The meter's mask was all zero, so the other set bits, such
    // as 37 in byte 0, come from the catalogue and not from the meter.
    const QByteArray written = Hex("37 08 08 00 03 00 E4 00 03 80 01 FF");
    EXPECT_EQ(Sent(Hex("0F 01 1F 20 2A 37 08 08 00 03 00 E4 00 03 80 01 FF")), 1);
    EXPECT_EQ(lcd->ReadLcdPositions(meter), written);
    EXPECT_EQ(Lines().count(QStringLiteral("Reading LCD positions...")), 2);
    EXPECT_EQ(Lines().count(QStringLiteral("Setting LCD positions...")), 1);
    EXPECT_EQ(Green(), QStringList{QStringLiteral("Command executed successfully.")});
    EXPECT_EQ(form->Protocol().RetryCount, 1);
}

TEST_F(LcdBus, MaskOfAType4FirstLayoutLiesAtItsOwnPlace)
{
    StartWith({LcdMeter(4, 4, 14,
                        QStringLiteral(R"("fw2":{"compiler_version":520,"lcd_mask":"0102030405060708090A0B0C"})"))});
    TMeter meter = At(4, 4, 4);
    // Variant 4 leads to a mask at 02AAh, while type 4 with variant 5 reads words at 11E2h in a
    // later test. No settings are read first, so the choice rests on the TMeter passed in.
    EXPECT_EQ(lcd->ReadLcdPositions(meter), Hex("0102030405060708090A0B0C"));
    EXPECT_EQ(ReceivedFrames(*sim).first(), BuildSndUD(4, 0x51, Hex("0F 01 2F 00 AA 02 0C")));
}

TEST_F(LcdBus, DisplayWordsWrittenShowInTheConfigurationBlock)
{
    StartWith({LcdMeter(5, 5, 16, QStringLiteral(R"("fw2":{"east_configuration":1,"display_words":[1,2,3,4,5,6]})"))});
    TMeter meter = At(5, 5);
    TFw2Protocol fw2(*form);
    // The settings must be read first: the catalogue below needs u8_east_configuration, and the
    // words to be edited come from the same Fw2Config.
    ASSERT_EQ(fw2.ReadCurrentSettings(meter), 0);
    EXPECT_EQ(DisplayWordsOf(meter.Fw2Config), (TDisplayWords{1, 2, 3, 4, 5, 6}));

    // The open system lists position 15 of the user level: it is written.
    TLcdCatalogue c = TLcdCatalogue::DisplayWords(meter.MeterType, meter.Fw2Config.u8_east_configuration);
    c.ApplyWords(DisplayWordsOf(meter.Fw2Config));
    ASSERT_TRUE(c.SetFlag(15, true));
    // Flag 32 + 1 is bit 1 of the second word, which already holds 2, so that word stays 2. Flag
    // 15 turns the first word from 1 into 8001h, sent as 01 80 00 00.
    ASSERT_TRUE(c.SetFlag(32 + 1, true));
    TDisplayWords words = DisplayWordsOf(meter.Fw2Config);
    c.WriteWords(words);
    SetDisplayWords(meter.Fw2Config, words);
    lcd->WriteDisplayFlags(meter);
    EXPECT_EQ(Sent(Hex("0F 01 1F 20 2B 01800000 02000000 03000000 04000000 05000000 06000000")), 1);
    EXPECT_EQ(Green(), QStringList{QStringLiteral("Command executed successfully.")});

    TMeter again = At(5, 5);
    ASSERT_EQ(fw2.ReadCurrentSettings(again), 0);
    EXPECT_EQ(DisplayWordsOf(again.Fw2Config), (TDisplayWords{0x8001, 2, 3, 4, 5, 6}));
    // The memory holds the same words.
    TMeter fromMemory = At(5, 5);
    lcd->ReadDisplayFlags(fromMemory);
    EXPECT_EQ(DisplayWordsOf(fromMemory.Fw2Config), (TDisplayWords{0x8001, 2, 3, 4, 5, 6}));
}

TEST_F(LcdBus, DisplayWordsOfType4Build521AreReadFromMemory)
{
    StartWith({LcdMeter(4, 42, 14,
                        QStringLiteral(R"("fw2":{"compiler_version":521,"display_words":[4294967295,0,1,0,0,2]})"))});
    TMeter meter = At(4, 42, 5);
    lcd->ReadDisplayFlags(meter);
    EXPECT_EQ(DisplayWordsOf(meter.Fw2Config), (TDisplayWords{0xFFFFFFFFu, 0, 1, 0, 0, 2}));
    EXPECT_EQ(ReceivedFrames(*sim).first(), BuildSndUD(42, 0x51, Hex("0F 01 2F 00 E2 11 18")));
}

TEST_F(LcdBus, AWriteTheMeterRefusesFailsAndTheMaskStays)
{
    // A meter that keeps words refuses the mask: no acknowledge, no success line.
    StartWith({LcdMeter(5, 5, 16, QStringLiteral(R"("fw2":{})"))});
    TMeter meter = At(5, 5);
    EXPECT_THROW(lcd->WriteLcdPositions(meter, QByteArray(12, char(0xFF))), EComException);
    EXPECT_EQ(Sent(Hex("0F 01 1F 20 2A FFFFFFFFFFFFFFFFFFFFFFFF")), 1) << "sent once, without retries";
    EXPECT_TRUE(Green().isEmpty());
    // RetryCount is 1 here just as after a successful write, although this one ended in an
    // exception.
    EXPECT_EQ(form->Protocol().RetryCount, 1);
}

TEST_F(LcdBus, FirstGenerationOptionIsWrittenAndReadBack)
{
    StartWith({LcdMeter(3, 3, 1, QStringLiteral(R"("lcd_option":"minimum")")),
               LcdMeter(6, 6, 1, QStringLiteral(R"("lcd_option":"0102")"))});
    TMeter meter = At(3, 3);
    EXPECT_EQ(lcd->ReadLcdOption(meter), std::optional<bool>(false));
    lcd->SetLcdOption(meter, true);
    EXPECT_EQ(Sent(Hex("0F 1F 00 65 09 02 27 00")), 1);
    EXPECT_EQ(lcd->ReadLcdOption(meter), std::optional<bool>(true));
    lcd->SetLcdOption(meter, false);
    EXPECT_EQ(Sent(Hex("0F 1F 00 65 09 02 36 FF")), 1);
    EXPECT_EQ(lcd->ReadLcdOption(meter), std::optional<bool>(false));
    EXPECT_EQ(Green().size(), 2);
    EXPECT_EQ(Lines().count(QStringLiteral("Setting LCD positions...")), 2);

    TMeter odd = At(6, 6);
    // 0102 is neither the pair for true (27 00) nor the pair for false (36 FF), so the result is
    // empty.
    EXPECT_EQ(lcd->ReadLcdOption(odd), std::nullopt);
}

TEST_F(LcdBus, EachGenerationKeepsToItsOwnOperations)
{
    StartWith({LcdMeter(7, 7, 9, QStringLiteral(R"("fw2":{})"))});
    TMeter second = At(7, 7);
    TMeter first = At(1, 7);
    const QString unsupported = QStringLiteral("Command is not supported for this meter type.");
    EXPECT_EQ(Message([&] { lcd->SetLcdOption(second, true); }), unsupported);
    EXPECT_EQ(Message([&] { lcd->ReadLcdOption(second); }), unsupported);
    EXPECT_EQ(Message([&] { lcd->ReadLcdPositions(first); }), unsupported);
    EXPECT_EQ(Message([&] { lcd->WriteLcdPositions(second, QByteArray(11, '\0')); }),
              QStringLiteral("The LCD positions mask must be 12 bytes."));
    // Type and length are checked before anything is sent: even the 11-byte mask, meant for a
    // meter that does take masks, puts no frame on the bus.
    EXPECT_TRUE(ReceivedFrames(*sim).isEmpty());
}
