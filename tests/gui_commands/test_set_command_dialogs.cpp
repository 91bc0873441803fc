// The set-command dialogs: what they show for a preset, what they hand back,
// and the checks on OK that keep a dialog open (the error boxes are answered
// by a watcher that keeps their texts).
#include "gui_test_support.h"

#include "devices/fw2/Dialog_Telegram_FW2.h"
#include "ui/Dialog_SetCommands.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <memory>

using namespace gui;

// A preset of 0 means a day and is shown as 1440. Other presets are held between 3 and the
// maximum: 900 with a maximum of 765 shows 765, and 1 shows 3. A day has to fit even where the
// type's maximum is 765, so the field's own maximum rises to 1440 in those rows.
TEST(AveragingDurationDialog, RangeHintAndDay)
{
    const struct {
        int preset, maximum;
        int shown, shownMaximum;
    } cases[] = {
        {15, 765, 15, 765},
        {900, 765, 765, 765},    // beyond the type's maximum
        {0, 765, 1440, 1440},    // a day shows as 1440, also where the maximum is lower
        {1440, 765, 1440, 1440},
        {60, 1440, 60, 1440},
        {1, 1440, 3, 1440},
    };
    for (const auto &c : cases) {
        // A new dialog for each row, because a day preset changes the field's maximum and would
        // spoil the rows after it.
        TDialogAveragingDuration d(c.preset, c.maximum, false);
        EXPECT_EQ(d.seDuration->value(), c.shown) << c.preset;
        EXPECT_EQ(d.seDuration->maximum(), c.shownMaximum) << c.preset;
        EXPECT_EQ(d.seDuration->minimum(), 3);
        EXPECT_EQ(d.seDuration->singleStep(), 3);
    }
    TDialogAveragingDuration d(15, 765, false);
    EXPECT_EQ(d.laHint->text(), QStringLiteral("Valid range is from 3 to 765 with step of 3 minutes"));
    EXPECT_EQ(d.buHour->text(), QStringLiteral("One hour (60 min)"));
    // The hour and day buttons write into the same field as typing does. This dialog was opened
    // with a maximum of 765, and a spin box cuts off values above its maximum, so 1440 can appear
    // only if the day button raises the maximum too.
    d.buHour->click();
    EXPECT_EQ(d.seDuration->value(), 60);
    d.buDay->click();
    EXPECT_EQ(d.seDuration->value(), 1440);
}

// The third constructor argument changes only what Minutes() returns for a day: 0 with the flag
// set, 1440 without. One hour comes back as 60 either way, so the conversion must stay tied to the
// day value.
TEST(AveragingDurationDialog, ADayIsSentAsZeroOnlyWhereTheMeterTakesItSo)
{
    for (bool dayAsZero : {false, true}) {
        TDialogAveragingDuration d(15, 1440, dayAsZero);
        d.buDay->click();
        ASSERT_TRUE(Accepted(d));
        EXPECT_EQ(d.Minutes(), dayAsZero ? 0 : 1440);
        TDialogAveragingDuration hour(15, 1440, dayAsZero);
        hour.buHour->click();
        ASSERT_TRUE(Accepted(hour));
        EXPECT_EQ(hour.Minutes(), 60);
    }
}

// The step of 3 governs only the arrows of a spin box; a typed or set value such as 62 gets in. OK
// therefore checks the remainder: 62 leaves 2, so 60 is offered, and the answer decides whether
// the dialog closes.
TEST(AveragingDurationDialog, AValueNotDivisibleByThreeAsksToRoundDown)
{
    for (bool answer : {false, true}) {
        TDialogAveragingDuration d(15, 1440, false);
        d.seDuration->setValue(62);
        QString asked;
        // AskRounding is a replaceable callback. The test answers through it instead of a message
        // box and keeps the question's text.
        d.AskRounding = [&](const QString &text) {
            asked = text;
            return answer;
        };
        // RoundedValue() only computes the proposal. It must not write to the field, which still
        // has to hold 62 after a "no".
        EXPECT_EQ(d.RoundedValue(), std::optional<int>(60));
        EXPECT_EQ(Accepted(d), answer);
        EXPECT_EQ(asked, QStringLiteral("Value must be changed to the nearest lower value which is divisible by 3 "
                                        "(60 min).\nDo you want to continue?"));
        // OK takes the rounded value; Cancel leaves the dialog open as it was.
        EXPECT_EQ(d.seDuration->value(), answer ? 60 : 62);
    }
    TDialogAveragingDuration exact(15, 1440, false);
    exact.seDuration->setValue(63);
    bool asked = false;
    // The assignment also returns true, so a needless question would still let OK pass; only the
    // check of the flag would reveal it. 63 is 21 times 3 and needs no rounding.
    exact.AskRounding = [&](const QString &) { return asked = true; };
    EXPECT_TRUE(Accepted(exact));
    EXPECT_FALSE(asked);
    EXPECT_EQ(exact.Minutes(), 63);
}

// The base decides how the preset becomes text: 0x12345678 appears as its hexadecimal digits
// "12345678", while decimal 123 appears as "123". Hexadecimal mode still refuses letters on entry,
// as the "1234ABCD" row below shows, so an ID consists of the digits 0 to 9.
TEST(IntegerDialog, HexadecimalAndDecimalEntry)
{
    TBoxAnswerer boxes;
    TDialogInteger id(QStringLiteral("Set meter ID"), QStringLiteral("Meter ID"), TDialogInteger::TBase::Hexadecimal,
                      0x12345678);
    EXPECT_EQ(id.windowTitle(), QStringLiteral("Set meter ID"));
    EXPECT_EQ(id.edValue->text(), QStringLiteral("12345678"));
    EXPECT_EQ(id.edValue->maxLength(), 8);
    id.edValue->setText(QStringLiteral("00000001"));
    EXPECT_TRUE(Accepted(id));
    EXPECT_EQ(id.Value(), 1u);

    TDialogInteger location(QStringLiteral("Set customer location"), QStringLiteral("Customer location"),
                            TDialogInteger::TBase::Decimal, 123);
    EXPECT_EQ(location.edValue->text(), QStringLiteral("123"));
    // The largest number that eight decimal digits can hold; it fits into 32 bits.
    location.edValue->setText(QStringLiteral("99999999"));
    EXPECT_TRUE(Accepted(location));
    EXPECT_EQ(location.Value(), 99999999u);
    EXPECT_TRUE(boxes.Texts.isEmpty());

    // What OK refuses, in either mode: the dialog stays open and says why.
    const struct {
        TDialogInteger::TBase base;
        const char *text;
        const char *error;
    } refused[] = {
        {TDialogInteger::TBase::Decimal, "-5", "Invalid entry (-5)"},
        {TDialogInteger::TBase::Hexadecimal, "-1", "Invalid entry (-1)"},
        {TDialogInteger::TBase::Decimal, "12x", "'12x' is not a valid integer value"},
        {TDialogInteger::TBase::Hexadecimal, "1234ABCD", "'1234ABCD' is not a valid integer value"},
        {TDialogInteger::TBase::Decimal, "", "'' is not a valid integer value"},
    };
    // A negative number and a text that is no number get different messages. Validate() returns
    // the message without opening a box: the list must hold exactly one text after both Validate()
    // and OK have run.
    for (const auto &c : refused) {
        boxes.Texts.clear();
        TDialogInteger d(QStringLiteral("Set customer location"), QStringLiteral("Customer location"), c.base, 0);
        d.edValue->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(d.Validate(), QString::fromLatin1(c.error));
        EXPECT_FALSE(Accepted(d)) << c.text;
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(boxes.Texts, QStringList{QString::fromLatin1(c.error)});
    }
}

TEST(HexPasswordField, MaskedUpperCaseAndConverted)
{
    THexPasswordEdit edit;
    EXPECT_EQ(edit.text(), QStringLiteral("00000000"));
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit.maxLength(), 8);
    // The preset already fills all 8 characters, so without clearing it the typed keys would find
    // no room.
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("ab12"));
    EXPECT_EQ(edit.text(), QStringLiteral("AB12"));

    const struct {
        const char *text;
        std::optional<uint32_t> password;
    } cases[] = {
        {"", 0u},                     // empty counts as "00"
        {"00000000", 0u},
        {"12", 0x12u},                // padded on the right: 12 00 00 00, first byte least significant
        {"1234", 0x3412u},
        {"12345678", 0x78563412u},
        {"AB12CD34", 0x34CD12ABu},
        {"12G4", std::nullopt},
        {"12 4", std::nullopt},
    };
    // Each pair of digits is one byte, and the first pair is the lowest byte. "AB12CD34" gives the
    // bytes AB, 12, CD, 34 and so 0x34CD12AB. A failed conversion yields no value at all, not 0,
    // because 0 is a valid password. The error text carries one asterisk per typed character,
    // blanks included.
    for (const auto &c : cases) {
        edit.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(edit.Password(), c.password) << c.text;
        if (c.password)
            EXPECT_TRUE(edit.Error().isEmpty()) << c.text;
        else  // the typed characters are a password: shown masked
            EXPECT_EQ(edit.Error(), QStringLiteral("Error converting hexadecimal value. (****)")) << c.text;
    }
}

TEST(HexPasswordField, ABadPasswordKeepsTheDialogOpen)
{
    TBoxAnswerer boxes;
    TDialogSimulatedTemperatures temperatures(25, 10);
    EXPECT_EQ(temperatures.seReturn->value(), 25);
    EXPECT_EQ(temperatures.seDifference->value(), 10);
    EXPECT_EQ(temperatures.edPassword->text(), QStringLiteral("00000000"));
    temperatures.edPassword->setText(QStringLiteral("XYZ"));
    EXPECT_FALSE(Accepted(temperatures));
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("Error converting hexadecimal value. (***)")});
    // The same dialog is used again: a refused OK must leave it open for correction. "0102"
    // becomes the bytes 01 and 02, which is 0x0201.
    temperatures.edPassword->setText(QStringLiteral("0102"));
    EXPECT_TRUE(Accepted(temperatures));
    EXPECT_EQ(temperatures.Password(), 0x0201u);

    TDialogDateTimeSetup dateTime(QDateTime(QDate(2011, 3, 2), QTime(10, 5, 33)), true);
    dateTime.edPassword->setText(QStringLiteral("0G"));
    EXPECT_FALSE(Accepted(dateTime));
    dateTime.edPassword->setText(QStringLiteral("01"));
    EXPECT_TRUE(Accepted(dateTime));
    EXPECT_EQ(dateTime.Value(), QDateTime(QDate(2011, 3, 2), QTime(10, 5)));  // seconds are 0
    EXPECT_EQ(dateTime.Password(), 1u);
    // Without the password field a hidden bad text cannot stop OK.
    TDialogDateTimeSetup firstGeneration(QDateTime(QDate(2011, 3, 2), QTime(10, 5)), false);
    // isVisibleTo() tells whether the field would show once its dialog does. isVisible() would be
    // false here in any case, as the dialog has not been shown yet.
    EXPECT_FALSE(firstGeneration.edPassword->isVisibleTo(&firstGeneration));
    EXPECT_TRUE(Accepted(firstGeneration));
}

// Two separate checks guard this dialog. The comparison of the two texts enables or disables OK
// while they change; the hexadecimal conversion runs only when OK is accepted.
TEST(SetPasswordDialog, OkOnlyWhileBothTextsAreEqual)
{
    TBoxAnswerer boxes;
    TDialogSetPassword d;
    EXPECT_TRUE(d.laWarning->isVisibleTo(&d));
    EXPECT_TRUE(d.buOk->isEnabled());  // both preset "00000000"
    d.edPassword->setText(QStringLiteral("1234"));
    EXPECT_FALSE(d.buOk->isEnabled());
    d.edRetype->setText(QStringLiteral("123"));
    EXPECT_FALSE(d.buOk->isEnabled());
    EXPECT_FALSE(Accepted(d));  // Enter does not pass a disabled OK
    d.edRetype->setText(QStringLiteral("1234"));
    EXPECT_TRUE(d.buOk->isEnabled());
    EXPECT_TRUE(Accepted(d));
    EXPECT_EQ(d.Password(), 0x3412u);

    // Equal texts enable OK even though they are not hexadecimal, so the conversion has to stop
    // them. One box is expected in total: the second field adds no error of its own, and the
    // disabled OK above raised none.
    TDialogSetPassword bad;
    bad.edPassword->setText(QStringLiteral("12XY"));
    bad.edRetype->setText(QStringLiteral("12XY"));
    EXPECT_FALSE(Accepted(bad));
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("Error converting hexadecimal value. (****)")});
}

// The raw value is an integer in units of the last decimal place. The text has 8, 5, 3 or 1 digits
// before the point for 0, 1, 2 or 3 decimals, filled with zeros: 5 with 2 decimals is 0.05 and
// shows as "000.05".
TEST(FlowThresholdDialog, ShownWithTheMetersDecimals)
{
    const struct {
        double raw;
        int decimals;
        const char *shown;
    } cases[] = {
        {1234, 0, "00001234"}, {1234, 1, "00123.4"}, {1234, 2, "012.34"}, {1234, 3, "1.234"},
        {5, 2, "000.05"},      {0, 3, "0.000"},      {1234, 7, "1.234"},  // more than 3 decimals: 3
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDialogFlowThreshold::DisplayText(c.raw, c.decimals), QString::fromLatin1(c.shown))
            << c.raw << ' ' << c.decimals;

    TDialogFlowThreshold d(1234, 2);
    EXPECT_EQ(d.edThreshold->text(), QStringLiteral("012.34"));
    // An untouched preset must survive the way through the text: "012.34" with 2 decimals gives
    // 1234 again.
    EXPECT_EQ(d.RawThreshold(), 1234u);
}

// The reverse of DisplayText(). Missing decimal places count as zeros, so "8.2" with 3 decimals
// gives 8200, and surplus ones are dropped without rounding up.
TEST(FlowThresholdDialog, TheEnteredValueTimesTenToTheDecimalsTruncated)
{
    const struct {
        const char *text;
        int decimals;
        uint32_t raw;
    } cases[] = {
        {"1.15", 2, 115},   // not 114, as 1.15 * 100 in floating point would give
        {"1.155", 2, 115},  // further digits are cut off
        {"12345.6", 1, 123456},
        {"00000012", 0, 12},
        {"  1.5", 1, 15},   // blanks count as "0"
        {"   .  ", 2, 0},
        {"0.007", 3, 7},
        {"8.2", 3, 8200},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDialogFlowThreshold::RawFromText(QString::fromLatin1(c.text), c.decimals), c.raw) << c.text;

    TBoxAnswerer boxes;
    TDialogFlowThreshold d(0, 1);
    d.edThreshold->setText(QStringLiteral("00017.3"));
    // "Q" is no hexadecimal digit, so the password alone holds the dialog back. The threshold
    // typed before it must outlast the refusal: 17.3 with 1 decimal is still 173 at the second OK.
    d.edPassword->setText(QStringLiteral("Q"));
    EXPECT_FALSE(Accepted(d));
    d.edPassword->setText(QStringLiteral("A1"));
    EXPECT_TRUE(Accepted(d));
    EXPECT_EQ(d.RawThreshold(), 173u);
    EXPECT_EQ(d.Password(), 0xA1u);
}

TEST(TwoChoiceDialogs, CaptionsPresetsAndResult)
{
    // The Make functions return a plain pointer. With a null parent no Qt object deletes the
    // dialog, so the unique_ptr has to own it.
    std::unique_ptr<TDialogTwoChoices> credit(MakeBusCreditDialog(false, nullptr));
    EXPECT_EQ(credit->windowTitle(), QStringLiteral("Set bus credit"));
    EXPECT_EQ(credit->rbFirst->text(), QStringLiteral("Set bus credit on"));
    EXPECT_TRUE(credit->rbSecond->isChecked());
    EXPECT_EQ(credit->laNote->text(), QStringLiteral("Setting the bus credit off can decrease battery lifetime "
                                                     "depending on the frequency of reading."));
    credit->rbFirst->setChecked(true);
    EXPECT_TRUE(credit->FirstChosen());

    std::unique_ptr<TDialogTwoChoices> collision(MakeCollisionDetectionDialog(true, nullptr));
    EXPECT_EQ(collision->rbSecond->text(), QStringLiteral("Collision detection is DISABLED"));
    EXPECT_TRUE(collision->FirstChosen());
    EXPECT_FALSE(collision->laNote->isVisibleTo(collision.get()));

    // The battery dialog takes a number where the other two take a bool: 1 selects the second
    // choice.
    std::unique_ptr<TDialogTwoChoices> battery(MakeBatteryTypeDialog(1, nullptr));
    EXPECT_EQ(battery->rbFirst->text(), QStringLiteral("Select battery type small (AA)"));
    EXPECT_FALSE(battery->FirstChosen());
}

// Codes 0, 1 and 2 select the same items on the types tried here. Code 3 has an item only on type
// 2; there an unknown code such as 7, and on type 4 also code 3, falls back to "All telegrams".
TEST(TelegramDialogFw2, PresetsByCode)
{
    const struct {
        int type;
        int code;
        const char *checked;
    } cases[] = {
        {2, 0, "One telegram"},
        {2, 1, "One telegram extended"},
        {2, 2, "All telegrams"},
        {2, 3, "One telegram with AR compatibility"},
        {2, 7, "All telegrams"},
        {4, 3, "All telegrams"},  // no fourth item on other types
        {5, 1, "One telegram extended"},
    };
    for (const auto &c : cases) {
        TDialogTelegramFW2 d(c.type, 2, c.code);
        // Stays empty if no button is checked, which then fails the comparison instead of passing
        // unnoticed.
        QString checked;
        for (QRadioButton *rb : d.findChildren<QRadioButton *>())
            if (rb->isChecked())
                checked = rb->text();
        EXPECT_EQ(checked, QString::fromLatin1(c.checked)) << c.type << ' ' << c.code;
        EXPECT_EQ(d.findChildren<QRadioButton *>().size(), c.type == 2 ? 4 : 3);
        EXPECT_EQ(d.laNote->isVisibleTo(&d), c.type == 2);
    }
    // Each item gives its code.
    TDialogTelegramFW2 d(2, 2, 2);
    const std::pair<QRadioButton *, int> codes[] = {
        {d.rbAll, 2}, {d.rbOne, 0}, {d.rbOneExtended, 1}, {d.rbCompatibility, 3}};
    for (const auto &[rb, code] : codes) {
        rb->setChecked(true);
        EXPECT_EQ(d.Code(), code);
    }
}

// The compatibility item can be chosen with any of these variants; the refusal comes at OK. Only
// variants 2 and 3 pass, and Code() then gives 3.
TEST(TelegramDialogFw2, TheCompatibilityTelegramOnlyForItsFirmware)
{
    TBoxAnswerer boxes;
    for (int variant : {0, 1, 2, 3, 6}) {
        boxes.Texts.clear();
        TDialogTelegramFW2 d(2, variant, 2);
        d.rbCompatibility->setChecked(true);
        const bool takes = variant == 2 || variant == 3;
        EXPECT_EQ(Accepted(d), takes) << variant;
        if (!takes) {
            EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("Command is not supported for this firmware version.")});
            EXPECT_TRUE(d.isVisible());
        } else {
            EXPECT_EQ(d.Code(), 3);
        }
    }
}

// The spin box itself keeps the range, pulling 254 down to 250. On the M-Bus 250 is the highest
// primary address for a single meter, while 254 is answered by every meter and so cannot serve as
// a meter's own address.
TEST(AddressDialog, RangeAndPreset)
{
    TDialogAddressPrimary d(17);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Set primary MBus address"));
    EXPECT_EQ(d.seAddress->value(), 17);
    EXPECT_EQ(d.seAddress->minimum(), 0);
    EXPECT_EQ(d.seAddress->maximum(), 250);
    d.seAddress->setValue(254);  // refused by the field
    EXPECT_EQ(d.Address(), 250);
}
