// The meter parameters dialog and its secondary address frame: presets,
// validation in the order of OK, what is written to the meter, the panels
// each type shows, and the manufacturer code kept in step with its letters.
#include "meters/Dialog_Meter_Params.h"
#include "meters/Frame_SecAdd.h"
#include "meters/Unit_Meter.h"
#include "meters_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QMessageBox>

namespace {

// The dialog tests run on this fixture's temporary store, while the address frame is tested alone
// with plain TEST. A dialog test usually sets up a TMeter, opens the dialog on it, edits the
// controls, calls Validate and then StoreToMeter, and compares the meter's fields. Validate
// returns the message and the control at fault, or nothing; the meter changes when StoreToMeter
// runs, not while the controls are edited.
class MeterParamsTest : public TempStoreTest {};

// The code packs three letters at five bits each, with A as 1: "ABC" is 1*1024 + 2*32 + 3 = 1091 =
// 0x0443. "SIE" is 19*1024 + 9*32 + 5 = 0x4D25. An edit on either side has to update the other
// without starting an endless exchange.
TEST(SecAddrFrame, ManufacturerHexAndLettersFollowEachOther)
{
    TFrSecAddr frame;
    QLineEdit *hex = frame.Field(TSecAddrField::Manufacturer);
    // Typed keys are added to the text already there, so the field is emptied first. Key events
    // are used because the test also covers the change to capitals while typing.
    frame.LettersField()->clear();
    QTest::keyClicks(frame.LettersField(), QStringLiteral("abc"));
    EXPECT_EQ(frame.LettersField()->text(), QStringLiteral("ABC"));
    EXPECT_EQ(hex->text(), QStringLiteral("0443"));
    EXPECT_EQ(frame.Manufacturer(), 0x0443);

    hex->setText(QStringLiteral("4d25"));  // "SIE"
    EXPECT_EQ(frame.LettersField()->text(), QStringLiteral("SIE"));
    EXPECT_EQ(frame.Manufacturer(), 0x4D25);

    hex->setText(QStringLiteral("443"));  // left-padded
    EXPECT_EQ(frame.LettersField()->text(), QStringLiteral("ABC"));

    // Text that does not convert keeps the stored value and changes nothing else.
    hex->setText(QStringLiteral("XY"));
    EXPECT_EQ(frame.Manufacturer(), 0x0443);
    EXPECT_EQ(frame.LettersField()->text(), QStringLiteral("ABC"));
    // A digit is no manufacturer letter, so this does not convert either. The hex field keeps
    // "XY": the stored value is not written back over what the user typed.
    frame.LettersField()->setText(QStringLiteral("A1"));
    EXPECT_EQ(frame.Manufacturer(), 0x0443);
    EXPECT_EQ(hex->text(), QStringLiteral("XY"));
}

TEST(SecAddrFrame, FillsAndReturnsThePackedAddress)
{
    TFrSecAddr frame;
    // The second argument packs medium, version and manufacturer from the top byte down: 07, 1A
    // and 4D25. The ID is shown by its hexadecimal digits, so 0x12345678 reads "12345678".
    frame.SetAddress(0x12345678, 0x07'1A'4D25u);
    EXPECT_EQ(frame.Field(TSecAddrField::MeterId)->text(), QStringLiteral("12345678"));
    EXPECT_EQ(frame.Field(TSecAddrField::Manufacturer)->text(), QStringLiteral("4D25"));
    EXPECT_EQ(frame.LettersField()->text(), QStringLiteral("SIE"));
    EXPECT_EQ(frame.Field(TSecAddrField::Version)->text(), QStringLiteral("1A"));
    EXPECT_EQ(frame.Field(TSecAddrField::Medium)->text(), QStringLiteral("07"));
    EXPECT_EQ(frame.ManufacturerVersionMedium(), 0x071A4D25u);

    // Short input is accepted and read as hexadecimal: "abc" gives 0xABC and "2" gives version 2,
    // without the user having to type leading zeros.
    frame.Field(TSecAddrField::MeterId)->setText(QStringLiteral("abc"));
    frame.Field(TSecAddrField::Version)->setText(QStringLiteral("2"));
    EXPECT_EQ(frame.Id(), 0xABCu);
    EXPECT_EQ(frame.Version(), 2);
    EXPECT_FALSE(frame.Validate().has_value());
}

// The check order is medium, version, manufacturer, ID, the reverse of how the columns are listed.
// From the fourth case on, another field is broken while the earlier ones stay broken, so the
// reported field moves from the ID up to the medium. An empty field counts as invalid.
TEST(SecAddrFrame, ValidateNamesTheFirstFieldInCheckOrder)
{
    const struct {
        const char *id, *manufacturer, *version, *medium;
        std::optional<TSecAddrField> first;
    } cases[] = {
        {"12345678", "0443", "01", "07", std::nullopt},
        {"1234567G", "0443", "01", "07", TSecAddrField::MeterId},
        {"", "0443", "01", "07", TSecAddrField::MeterId},
        {"1234567G", "04X3", "01", "07", TSecAddrField::Manufacturer},
        {"1234567G", "04X3", "", "07", TSecAddrField::Version},
        {"1234567G", "04X3", "0Z", "Q", TSecAddrField::Medium},
    };
    for (const auto &c : cases) {
        TFrSecAddr frame;
        frame.Field(TSecAddrField::MeterId)->setText(QString::fromLatin1(c.id));
        frame.Field(TSecAddrField::Manufacturer)->setText(QString::fromLatin1(c.manufacturer));
        frame.Field(TSecAddrField::Version)->setText(QString::fromLatin1(c.version));
        frame.Field(TSecAddrField::Medium)->setText(QString::fromLatin1(c.medium));
        EXPECT_EQ(frame.Validate(), c.first) << c.id << " " << c.manufacturer << " " << c.version << " " << c.medium;
    }
}

// The accepted values are not one range: 0 and 250 pass, 251 to 253 are refused, and 254 and 255
// pass again. A plain upper limit would therefore be wrong.
TEST_F(MeterParamsTest, PrimaryAddressRules)
{
    const struct {
        int address;
        bool accepted;
    } cases[] = {{0, true}, {250, true}, {251, false}, {252, false}, {253, false}, {254, true}, {255, true}};
    for (const auto &c : cases) {
        TMeter meter(1);
        meter.Address = 5;
        TDialogMeterParams d(meter);
        d.AddressField()->setValue(c.address);
        const auto error = d.Validate();
        EXPECT_EQ(!error.has_value(), c.accepted) << c.address;
        if (error) {
            EXPECT_EQ(error->Text, QStringLiteral("Bad address."));
            EXPECT_EQ(error->Field, d.AddressField());
        } else {
            // In primary mode the address goes to both Address and LastAddress; the meter started
            // with 5, so a missing write would show.
            d.StoreToMeter();
            EXPECT_EQ(meter.Address, c.address);
            EXPECT_EQ(meter.LastAddress, c.address);
        }
    }
}

// The loop below relies on the enum values running in check order, from Medium to MeterId. For
// Version it breaks version, manufacturer and ID, and the version message must still win.
// Reordering TSecAddrField would change what this test breaks.
TEST_F(MeterParamsTest, SecondaryAddressErrorsInFieldOrder)
{
    const struct {
        TSecAddrField field;
        const char *message;
    } cases[] = {
        {TSecAddrField::Medium, "Invalid medium."},
        {TSecAddrField::Version, "Invalid meter version."},
        {TSecAddrField::Manufacturer, "Invalid manufacturer code."},
        {TSecAddrField::MeterId, "Invalid meter ID."},
    };
    for (const auto &c : cases) {
        TMeter meter(1);
        TDialogMeterParams d(meter);
        // The secondary mode is chosen first, since these messages concern the frame and not the
        // primary address.
        d.SecondaryButton()->setChecked(true);
        // Break this field and every field checked after it.
        for (int f = int(c.field); f <= int(TSecAddrField::MeterId); ++f)
            d.SecondaryAddressFrame()->Field(TSecAddrField(f))->setText(QStringLiteral("G"));
        const auto error = d.Validate();
        ASSERT_TRUE(error.has_value()) << c.message;
        EXPECT_EQ(error->Text, QString::fromLatin1(c.message));
        EXPECT_EQ(error->Field, d.SecondaryAddressFrame()->Field(c.field));
    }
}

TEST_F(MeterParamsTest, OkKeepsTheDialogOpenOnAnErrorWithTheFocusOnTheField)
{
    TMeter meter(1);
    meter.Address = 7;
    TDialogMeterParams d(meter);
    d.show();
    // The focus check at the end needs a shown, active window.
    QApplication::setActiveWindow(&d);
    d.AddressField()->setValue(252);
    QString shown;
    // The timer is set before accept() because accept() blocks in the message box's own event
    // loop. The callback runs inside that loop, notes the text and closes the box; without it the
    // test would hang.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    d.accept();
    EXPECT_EQ(shown, QStringLiteral("Bad address."));
    EXPECT_TRUE(d.isVisible());
    // Rejected is also a dialog's initial result, so together with the visible window this shows
    // that accept() did not finish the dialog.
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(meter.Address, 7);
    EXPECT_EQ(d.focusWidget(), d.AddressField());
}

// Address and LastAddress start with different values, 17 and 18, so copying one to the other
// would be noticed. The status byte has no field in the frame and must survive the store, which
// means the secondary address is updated field by field rather than replaced.
TEST_F(MeterParamsTest, SwitchingToSecondaryKeepsTheAddressAndStoresTheFrame)
{
    TMeter meter(3);
    meter.Address = 17;
    meter.LastAddress = 18;
    meter.SecondaryAddress.Status = 0x5A;
    TDialogMeterParams d(meter);
    EXPECT_TRUE(d.AddressField()->isEnabled());
    // The click lands near the left edge, at the button's indicator; the centre of a wide button
    // can lie outside its clickable part.
    QTest::mouseClick(d.SecondaryButton(), Qt::LeftButton, {}, QPoint(5, d.SecondaryButton()->height() / 2));
    EXPECT_FALSE(d.AddressField()->isEnabled());
    EXPECT_TRUE(d.SecondaryAddressFrame()->Field(TSecAddrField::MeterId)->isEnabled());
    // Splits into medium 04, version 0A and manufacturer 0443, the values checked on the meter
    // below.
    d.SecondaryAddressFrame()->SetAddress(0x11223344, 0x04'0A'0443u);
    d.BaudRateList()->setCurrentIndex(d.BaudRateList()->findText(QStringLiteral("9600")));
    d.SndNkeBox()->setChecked(false);
    ASSERT_FALSE(d.Validate().has_value());
    d.StoreToMeter();
    EXPECT_TRUE(meter.UseSecondaryAddress);
    EXPECT_EQ(meter.Address, 17);
    EXPECT_EQ(meter.LastAddress, 18);
    EXPECT_EQ(meter.SecondaryAddress.Id, 0x11223344u);
    EXPECT_EQ(meter.SecondaryAddress.Manufacturer, 0x0443);
    EXPECT_EQ(meter.SecondaryAddress.Version, 0x0A);
    EXPECT_EQ(meter.SecondaryAddress.Medium, 0x04);
    EXPECT_EQ(meter.SecondaryAddress.Status, 0x5A);
    EXPECT_EQ(meter.CommParams.Baud, 9600);
    EXPECT_FALSE(meter.CommParams.UseSND_NKE);
}

// 38400 is not among the eight rates offered, so the index is -1. Storing must then leave the rate
// alone; converting the empty selection would overwrite a working setting just by pressing OK.
TEST_F(MeterParamsTest, BaudRateNotInTheListStartsWithoutSelectionAndIsKept)
{
    TMeter meter(1);
    meter.CommParams.Baud = 38400;
    TDialogMeterParams d(meter);
    EXPECT_EQ(d.BaudRateList()->currentIndex(), -1);
    EXPECT_EQ(d.BaudRateList()->count(), 8);
    d.StoreToMeter();
    EXPECT_EQ(meter.CommParams.Baud, 38400);
}

TEST_F(MeterParamsTest, PanelsShownPerType)
{
    const struct {
        uint8_t type;
        bool wakeup, password;
    } cases[] = {{1, false, false}, {2, true, false}, {26, true, false}, {15, false, true}, {19, false, true}, {23, false, false}};
    for (const auto &c : cases) {
        TMeter meter(c.type);
        TDialogMeterParams d(meter);
        // isVisible() is true only when the parents are shown too, so without show() every panel
        // would count as hidden.
        d.show();
        EXPECT_EQ(d.WakeupPanel()->isVisible(), c.wakeup) << int(c.type);
        EXPECT_EQ(d.PasswordPanel()->isVisible(), c.password) << int(c.type);
    }
}

// Type 2 may switch the wake-up on or off but sees its character, count, parity and delay
// read-only. Type 26 can edit them, as long as the box is checked.
TEST_F(MeterParamsTest, OnlyTypeTwentySixEditsTheWakeupSequence)
{
    TMeter type2(2);
    TDialogMeterParams d2(type2);
    EXPECT_TRUE(d2.WakeupBox()->isEnabled());
    for (QWidget *w : std::initializer_list<QWidget *>{d2.WakeupCharField(), d2.WakeupCountField(),
                                                       d2.WakeupParityList(), d2.WakeupDelayField()})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(d2.WakeupCharField()->text(), QStringLiteral("55"));
    EXPECT_EQ(d2.WakeupCountField()->value(), 132);
    EXPECT_EQ(d2.WakeupParityList()->currentText(), QStringLiteral("None"));
    d2.WakeupBox()->setChecked(false);
    d2.StoreToMeter();
    EXPECT_FALSE(type2.CommParams.UseWakeup);
    // Switching the wake-up off clears the flag alone; the sequence stays, here 132 times the byte
    // 0x55, matching the character and count shown.
    EXPECT_EQ(type2.CommParams.WakeupStr, QByteArray(132, 0x55));

    TMeter sorrel(26);
    // Starting with the wake-up off lets the click prove that checking the box enables the fields.
    sorrel.CommParams.UseWakeup = false;
    TDialogMeterParams d(sorrel);
    d.show();
    EXPECT_FALSE(d.WakeupCharField()->isEnabled());
    QTest::mouseClick(d.WakeupBox(), Qt::LeftButton, {}, QPoint(5, d.WakeupBox()->height() / 2));
    ASSERT_TRUE(d.WakeupBox()->isChecked());
    EXPECT_TRUE(d.WakeupCharField()->isEnabled());
    EXPECT_TRUE(d.WakeupDelayField()->isEnabled());
    // The character is typed as a hexadecimal byte: 0x55 is 'U', so a count of 10 stores ten 'U'.
    // The parity is stored as a letter, 'E' for "Even".
    d.WakeupCharField()->setText(QStringLiteral("55"));
    d.WakeupCountField()->setValue(10);
    d.WakeupParityList()->setCurrentIndex(d.WakeupParityList()->findText(QStringLiteral("Even")));
    d.WakeupDelayField()->setValue(500);
    ASSERT_FALSE(d.Validate().has_value());
    d.StoreToMeter();
    EXPECT_TRUE(sorrel.CommParams.UseWakeup);
    EXPECT_EQ(sorrel.CommParams.WakeupStr, QByteArray(10, 'U'));
    EXPECT_EQ(sorrel.CommParams.WakeupParity, 'E');
    EXPECT_EQ(sorrel.CommParams.WakeupDelay, 500);
}

TEST_F(MeterParamsTest, TypeTwentySixWakeupValidation)
{
    TMeter sorrel(26);
    TDialogMeterParams d(sorrel);
    d.WakeupCharField()->setText(QStringLiteral("5X"));
    auto error = d.Validate();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Text, QStringLiteral("Error converting hexadecimal value. (5X)"));
    EXPECT_EQ(error->Field, d.WakeupCharField());

    // Zero is a valid wake-up byte, so the error now comes from the parity, which has no
    // selection.
    d.WakeupCharField()->setText(QStringLiteral("00"));
    d.WakeupParityList()->setCurrentIndex(-1);
    error = d.Validate();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Text, QStringLiteral("Invalid parity."));
    EXPECT_EQ(error->Field, d.WakeupParityList());

    d.WakeupParityList()->setCurrentIndex(0);
    // A count of 0 is valid and stores an empty sequence, whatever the character is. The first
    // parity entry is stored as 'N'.
    d.WakeupCountField()->setValue(0);
    ASSERT_FALSE(d.Validate().has_value());
    d.StoreToMeter();
    EXPECT_TRUE(sorrel.CommParams.WakeupStr.isEmpty());
    EXPECT_EQ(sorrel.CommParams.WakeupParity, 'N');
}

// Option 2 is the one that uses the password field. The value is shown as hexadecimal digits but
// masked on screen.
TEST_F(MeterParamsTest, OperatorPasswordOptions)
{
    TMeter module(15);
    module.CommParams.OperatorPasswordOption = 2;
    module.CommParams.OperatorPasswordValue = 0xCAFE0001;
    TDialogMeterParams d(module);
    d.show();
    EXPECT_TRUE(d.PasswordOptionButton(2)->isChecked());
    EXPECT_TRUE(d.PasswordField()->isEnabled());
    EXPECT_EQ(d.PasswordField()->text(), QStringLiteral("CAFE0001"));
    EXPECT_EQ(d.PasswordField()->echoMode(), QLineEdit::Password);

    // "Ask before each command" keeps the remembered value.
    QTest::mouseClick(d.PasswordOptionButton(1), Qt::LeftButton, {}, QPoint(5, d.PasswordOptionButton(1)->height() / 2));
    EXPECT_FALSE(d.PasswordField()->isEnabled());
    // With option 1 the field is neither validated nor stored, so this unusable text raises no
    // error and the old value remains.
    d.PasswordField()->setText(QStringLiteral("zz"));
    ASSERT_FALSE(d.Validate().has_value());
    d.StoreToMeter();
    EXPECT_EQ(module.CommParams.OperatorPasswordOption, 1);
    EXPECT_EQ(module.CommParams.OperatorPasswordValue, 0xCAFE0001u);

    // "Use always": hexadecimal, left-padded to eight digits.
    d.PasswordOptionButton(2)->setChecked(true);
    // The same kind of text is refused once option 2 is chosen, and the message repeats what was
    // typed.
    d.PasswordField()->setText(QStringLiteral("ZZ"));
    const auto error = d.Validate();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Text, QStringLiteral("Error converting hexadecimal value. (ZZ)"));
    EXPECT_EQ(error->Field, d.PasswordField());
    d.PasswordField()->setText(QStringLiteral("1F"));
    ASSERT_FALSE(d.Validate().has_value());
    d.StoreToMeter();
    EXPECT_EQ(module.CommParams.OperatorPasswordOption, 2);
    EXPECT_EQ(module.CommParams.OperatorPasswordValue, 0x1Fu);
}

TEST_F(MeterParamsTest, CancelChangesNothing)
{
    TMeter meter(2);
    // A copy is needed because the dialog works on the meter itself; comparing the meter with
    // itself would prove nothing.
    const TMeter before = meter;
    TDialogMeterParams d(meter);
    d.AddressField()->setValue(9);
    d.SecondaryButton()->setChecked(true);
    // The box is set to the opposite of the meter's value, so it is a real change whatever the
    // type's default is.
    d.WakeupBox()->setChecked(!meter.CommParams.UseWakeup);
    d.reject();
    EXPECT_EQ(meter.Address, before.Address);
    EXPECT_EQ(meter.UseSecondaryAddress, before.UseSecondaryAddress);
    EXPECT_EQ(meter.CommParams, before.CommParams);
}

}  // namespace
