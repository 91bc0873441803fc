// The pulse-module dialogs as a technician uses them: what they show from a
// record, how the register and flows follow the litres per rotation, the
// hidden expert mode, and what OK stores and refuses.

#include "devices/modules/Dialog_TavikLume49_Configuration.h"
#include "devices/modules/Dialog_TavikLume_Configuration.h"
#include "devices/modules/Dialog_TavikLume_GetPassword.h"
#include "devices/modules/Dialog_TavikLume_SetPassword.h"
#include "devices/modules/Dialog_Tavik_AB_Configuration.h"
#include "temporary_settings.h"
#include "ui/view_accelerators.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the next message box with button.
void AnswerNextBox(QMessageBox::StandardButton button)
{
    // The box runs its own event loop and blocks the caller, so this has to be called before the
    // step that opens it; the zero timer then fires inside that loop. If no message box is active
    // by then, the cast gives null and nothing is clicked.
    QTimer::singleShot(0, [button] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (box->button(button))
                box->button(button)->click();
            else
                box->close();
        }
    });
}

// Closes the next message box, keeping its text in text.
void CloseNextBox(QString &text)
{
    // The text is written through a reference when the timer fires, so the caller's string must
    // still exist then. It stays empty if no box was open.
    QTimer::singleShot(0, [&text] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->close();
        }
    });
}

// A consistent record: 1234567 rotations at 10 litres (exponent 1) are 12345670 litres, which is
// the register value of 12345.67 m3.
TTavikLumeConfig Record15()
{
    TTavikLumeConfig c;
    c.Medium = 22;
    c.Rotations = 1234567;
    c.RegisterValue = 12345.67;
    c.Digits = 8;
    c.LitresPerRotationExp = 1;
    c.BillingDay = 15;
    c.LeakParam = 10;
    c.BreakTime = 5;
    c.BreakFlowRot = 6500;
    c.ErrorMask = 0x0003;
    c.PulseMode = 1;
    c.PulseDuration = 1;
    c.PulseValueIndex = 3;
    return c;
}

class ModuleDialogs : public ::testing::Test {
protected:
    // The expected texts use a decimal point, so the locale must not depend on the machine.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
};

}  // namespace

TEST_F(ModuleDialogs, FirstGenerationShowsAndStoresTheRecord)
{
    TDialogTavikLumeConfiguration d(15, Record15());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Tavik-Lume Configuration"));
    // The register is padded with zeros to the eight digits of the record.
    EXPECT_EQ(d.edRegister->text(), QStringLiteral("012345.67"));
    EXPECT_EQ(d.laBreakRotations->text(), QStringLiteral("6500 rot/h"));
    EXPECT_EQ(d.cbMedium->currentIndex(), 2);
    EXPECT_EQ(d.laErrorMask->text(), QStringLiteral("0x0003"));
    EXPECT_EQ(d.cbPulseValue->currentText(), QStringLiteral("100 l "));
    // The dialog is never shown, so isVisible() would be false for every child; isHidden() tells
    // whether the control itself was hidden.
    EXPECT_FALSE(d.cbPulseDuration->isHidden());
    d.cbPulseMode->setCurrentIndex(5);
    EXPECT_TRUE(d.cbPulseDuration->isHidden()) << "no duration for B5";
    // 100 l per rotation: the rotations stay, the m3 and the rotations per hour follow.
    d.cbLitres->setCurrentIndex(2);
    // 1234567 rotations at 100 litres are 123456.7 m3. The break flow stays 65 m3/h, which was
    // 6500 rotations per hour at 10 litres and is 650 at 100 litres.
    EXPECT_EQ(d.edRegister->text(), QStringLiteral("0123456.7"));
    EXPECT_EQ(d.laBreakRotations->text(), QStringLiteral("650 rot/h"));
    EXPECT_EQ(d.cbPulseValue->currentText(), QStringLiteral("1 m3  ")) << "the index stays";
    // Item 15 stands for bit 15, so 0x0003 becomes 0x8003.
    d.lvErrorMask->item(15)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.laErrorMask->text(), QStringLiteral("0x8003"));
    // 70 m3/h are 70000 litres per hour, stored as 700 rotations at 100 litres each.
    d.seBreakFlow->setValue(70);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const TTavikLumeConfig &c = d.Config();
    EXPECT_EQ(c.LitresPerRotationExp, 2);
    EXPECT_EQ(c.Rotations, 1234567u);
    EXPECT_EQ(c.RegisterValue, 123456.7);
    EXPECT_EQ(c.BreakFlowRot, 700);
    EXPECT_EQ(c.ErrorMask, 0x8003);
    EXPECT_EQ(c.PulseMode, 5);
    EXPECT_EQ(c.Medium, 22);
}

TEST_F(ModuleDialogs, QuenbyV2KeepsDigitsAndLitresReadOnly)
{
    TDiQuenbyV2Configuration d(Record15());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Quenby-M (New version) Configuration"));
    EXPECT_FALSE(d.seDigits->isEnabled());
    EXPECT_FALSE(d.cbLitres->isEnabled());
    EXPECT_TRUE(d.lvErrorMask->isHidden());
}

TEST_F(ModuleDialogs, SecondGenerationExpertModeAndChecks)
{
    TTemporarySettings settings;
    TTavikLumeConfig c = Record15();
    // Exponent 0 means 1 litre per rotation: 3141592 rotations show as 3141.592 m3, and a break
    // flow of 40000 rotations per hour as 40.0 m3/h.
    c.LitresPerRotationExp = 0;
    c.Rotations = 3141592;
    c.LeakParam = 7;
    c.BreakFlowRot = 40000;
    c.ErrorMask = 0x8400;
    c.KeyDay = 31;
    c.KeyMonth = 4;  // no such day: shown as the month's last
    c.BillingDay = 30;
    TDialogTavikLume49Configuration d(19, QStringLiteral("Quenby-M V2.1"), c, settings.Store());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Quenby-M V2.1/V2.2 Configuration"));
    // Outside expert mode the list offers a single value for the litres and the status list has
    // only 8 of its 16 entries.
    EXPECT_EQ(d.cbLitres->count(), 1);
    EXPECT_EQ(d.edRegister->text(), QStringLiteral("03141.592"));
    EXPECT_EQ(d.lvStatus->count(), 8);
    EXPECT_EQ(d.laStatus->text(), QStringLiteral("0x8400")) << "bits without an item are kept";
    EXPECT_EQ(d.seLeakFlow->value(), 8.6);
    EXPECT_EQ(d.laLeakUnit->text(), QStringLiteral("l/h"));
    EXPECT_EQ(d.seBreakFlow->value(), 40.0);
    EXPECT_EQ(d.cbBillingDay->currentText(), QStringLiteral("30 or last"));
    EXPECT_EQ(d.deKeyDate->date().day(), 30);
    EXPECT_TRUE(d.seDigits->isHidden());

    // The answer is armed first because trigger() does not return until the question is closed.
    AnswerNextBox(QMessageBox::Yes);
    d.acExpertMode->trigger();
    EXPECT_TRUE(d.ExpertMode());
    EXPECT_EQ(d.cbLitres->count(), 4);
    EXPECT_EQ(d.lvStatus->count(), 16);
    EXPECT_FALSE(d.seDigits->isHidden());

    // A value that is no item is refused.
    d.cbLitres->setCurrentText(QStringLiteral("5"));
    AnswerNextBox(QMessageBox::Ok);
    d.accept();
    // accept() is called directly, without exec(), so the result only becomes Accepted when the
    // checks pass.
    EXPECT_NE(d.result(), QDialog::Accepted);
    d.cbLitres->setCurrentText(QStringLiteral("10"));
    d.cbBillingDay->setCurrentText(QStringLiteral("40"));
    AnswerNextBox(QMessageBox::Ok);
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    // 12 is a valid day, so it passes although it was typed and not picked, unlike the 40 before
    // it.
    d.cbBillingDay->setCurrentText(QStringLiteral("12"));
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // 10 litres are stored as exponent 1. The rotations stay as they were read, so it is the
    // register in m3 that changes with the litres.
    EXPECT_EQ(d.Config().LitresPerRotationExp, 1);
    EXPECT_EQ(d.Config().Rotations, 3141592u);
    EXPECT_EQ(d.Config().BillingDay, 12);
    EXPECT_EQ(d.Config().ErrorMask, 0x8400);
    // The section is "Meters" followed by the name given to the constructor, not by the window
    // title.
    EXPECT_EQ(settings.Store().ReadString(QStringLiteral("MetersQuenby-M V2.1"), QStringLiteral("BillingDays"), QString()),
              QStringLiteral("12"));

    // Armed beforehand again, since a box opened by the trigger would block the test until it is
    // answered.
    AnswerNextBox(QMessageBox::Ok);
    d.acExpertMode->trigger();
    EXPECT_FALSE(d.ExpertMode());
    EXPECT_EQ(d.lvStatus->count(), 8);

    // The remembered day comes back as an item.
    TDialogTavikLume49Configuration again(19, QStringLiteral("Quenby-M V2.1"), c, settings.Store());
    // The record still says 30, so the 12 can only come from the settings, where it was stored on
    // OK; it is put first in the list.
    EXPECT_EQ(again.cbBillingDay->itemText(0), QStringLiteral("12"));
    EXPECT_EQ(again.cbBillingDay->count(), 4);
}

TEST_F(ModuleDialogs, PasswordOkOnlyWithEightDigits)
{
    TDialogTavikLume_GetPassword d;
    EXPECT_EQ(d.PasswordEdit()->echoMode(), QLineEdit::Password);
    d.PasswordEdit()->setText(QStringLiteral("1234"));
    EXPECT_FALSE(d.OkButton()->isEnabled());
    // Digits here are hexadecimal, so A to F count towards the eight, and the text is read as one
    // number.
    d.PasswordEdit()->setText(QStringLiteral("1234ABCD"));
    EXPECT_TRUE(d.OkButton()->isEnabled());
    d.accept();
    EXPECT_EQ(d.Password(), 0x1234ABCDu);
}

TEST_F(ModuleDialogs, TavikAndQuenbyDialogs)
{
    TDialogTavikABConfiguration tavik(13, TTavikConfiguration{12.345, 7, QStringLiteral("B3"), 2.5f}, 0);
    EXPECT_EQ(tavik.cbMode->currentText(), QStringLiteral("B3"));
    EXPECT_EQ(tavik.cbDValue->currentText(), QStringLiteral("2.5"));
    // Clearing the backward buffer is given back as -1 in place of the 7 that was loaded.
    tavik.cbClearBackward->setChecked(true);
    // A decimal comma is accepted as well as a point, even under the C locale.
    tavik.edConsumption->setText(QStringLiteral("15,5"));
    tavik.accept();
    ASSERT_EQ(tavik.result(), QDialog::Accepted);
    EXPECT_EQ(tavik.Config().Consumption, 15.5);
    EXPECT_EQ(tavik.Config().BackwardBuffer, -1);

    // 100000.5 does not fit the field, which shows its largest value, 99999.999, instead.
    TDiQuenbyConfiguration quenby(TTavikConfiguration{100000.5, 0, QStringLiteral("B1"), 1}, 22);
    EXPECT_EQ(quenby.edConsumption->text(), QStringLiteral("99999.999"));
    EXPECT_EQ(quenby.cbMedium->currentIndex(), 2);
    // The medium is given back as a code and not as the list index: index 2 stands for 22 and
    // index 0 for 6.
    quenby.cbMedium->setCurrentIndex(0);
    quenby.accept();
    ASSERT_EQ(quenby.result(), QDialog::Accepted);
    EXPECT_EQ(quenby.Medium(), 6);
}

// Fewer digits than the register needs: the field shows the register cut,
// but OK refuses it (naming the largest register) until a register that
// fits is typed; both dialogs.
TEST_F(ModuleDialogs, LoweredDigitsNeedARegisterThatFits)
{
    TTemporarySettings settings;
    TTavikLumeConfig c = Record15();
    c.Digits = 9;
    c.Rotations = 123456789;
    c.RegisterValue = 1234567.89;
    TDialogTavikLumeConfiguration first(15, c);
    TDialogTavikLume49Configuration second(16, QStringLiteral("Tavik-Lume (2011)"), c, settings.Store());
    AnswerNextBox(QMessageBox::Yes);
    // The digits of this dialog can be changed only in expert mode, so it is switched on before
    // the check.
    second.acExpertMode->trigger();
    ASSERT_TRUE(second.ExpertMode());
    // The configuration is passed as a callable so that it is read after OK and not before. A
    // failing ASSERT leaves only this lambda, so the second dialog is still checked.
    auto check = [](QDialog &d, QSpinBox *digits, QLineEdit *reg, auto config) {
        digits->setValue(8);
        EXPECT_EQ(reg->text(), QStringLiteral("234567.89")) << "shown cut to eight digits";
        QString refusal;
        CloseNextBox(refusal);
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted);
        // The largest register is eight nines in steps of 10 litres, 999999.99 m3.
        EXPECT_TRUE(refusal.contains(QStringLiteral("999999.99 m3"))) << refusal.toStdString();
        // A register typed that fits the eight digits is taken.
        reg->setText(QStringLiteral("004567.89"));
        // setText() alone does not count as typing; textEdited tells the dialog that the user
        // entered a new register. 4567.89 m3 at 10 litres then become 456789 rotations.
        emit reg->textEdited(reg->text());
        d.accept();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(config().Digits, 8);
        EXPECT_EQ(config().Rotations, 456789u);
    };
    check(first, first.seDigits, first.edRegister, [&first] { return first.Config(); });
    check(second, second.seDigits, second.edRegister, [&second] { return second.Config(); });
}

TEST_F(ModuleDialogs, ValuesOutOfRangeFromTheModuleAreShownSafely)
{
    TTemporarySettings settings;
    TTavikLumeConfig c = Record15();
    // Both values are out of range: the exponents offered end at 3, and 12 digits are more than
    // the dialog takes.
    c.LitresPerRotationExp = 7;
    c.Digits = 12;
    c.Rotations = 1234;
    // The warning about the litres per rotation comes while the dialog is built.
    QString warning;
    // Armed before the constructor, which does not return until the warning is closed.
    CloseNextBox(warning);
    TDialogTavikLume49Configuration d(16, QStringLiteral("Tavik-Lume (2011)"), c, settings.Store());
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Error calculating the register value.\r\n")));
    EXPECT_TRUE(warning.contains(QStringLiteral("(0x 07)")));
    EXPECT_EQ(d.seDigits->value(), 8) << "digits out of range start at 8";
    // 1234 rotations at 1 litre are 1.234 m3, padded to eight digits.
    EXPECT_EQ(d.edRegister->text(), QStringLiteral("00001.234")) << "the dialog goes on with 1 l per rotation";
    EXPECT_EQ(d.cbLitres->currentText(), QStringLiteral("1"));
}

// The program's dialogs get their keys when shown: a form row whose field is
// a row of controls names its first control as the label's buddy, that
// control takes the label's text as its accessible name, and labels and
// buttons get Alt-key accelerators; Qt's own message boxes are left alone.
TEST(DialogAccelerators, ShownDialogsGetBuddiesAccessibleNamesAndAccelerators)
{
    TDialogAccelerators filter;
    qApp->installEventFilter(&filter);
    TDialogTavikLume_SetPassword dialog;
    // The name is still empty here, which shows that it comes from the filter on showing and not
    // from the constructor.
    EXPECT_EQ(dialog.edOld->accessibleName(), QString());
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.edOld->accessibleName(), QStringLiteral("Old password"));
    EXPECT_EQ(dialog.edRetype->accessibleName(), QStringLiteral("Retype new password"));
    QSet<QChar> keys;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->buddy())
            continue;
        const qsizetype amp = label->text().indexOf(QLatin1Char('&'));
        // Stops before the key is read: without an ampersand the index is -1 and the first letter
        // would be taken for the key.
        ASSERT_GE(amp, 0) << label->text().toStdString();
        // Compared in lower case, because Alt+O and Alt+o are the same key.
        EXPECT_FALSE(keys.contains(label->text().at(amp + 1).toLower())) << "each key once";
        keys.insert(label->text().at(amp + 1).toLower());
    }
    EXPECT_EQ(keys.size(), 3);
    EXPECT_TRUE(dialog.buOk->text().contains(QLatin1Char('&')));
    dialog.hide();

    QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("Text"), QMessageBox::Ok);
    // The text is kept before showing, since Qt may already have put its own accelerator in it.
    const QString before = box.buttons().constFirst()->text();
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.buttons().constFirst()->text(), before);
    box.hide();
    qApp->removeEventFilter(&filter);
}

// The module's "Set password": OK only with eight digits in old and new and
// the new one retyped; both read as hexadecimal numbers, most significant
// pair first, as the module takes them.
TEST(ModuleSetPasswordDialog, OkNeedsEightDigitsAndTheRetypeAndReadsHexNumbers)
{
    TDialogTavikLume_SetPassword dialog;
    // Each refused case breaks one rule only: old too short, new too short but retyped alike, and
    // a retype that differs in the last digit.
    const struct {
        const char *old, *now, *retype;
        bool ok;
    } cases[] = {
        {"12345678", "CAFEBABE", "CAFEBABE", true},
        {"1234567", "CAFEBABE", "CAFEBABE", false},
        {"12345678", "CAFEBAB", "CAFEBAB", false},
        {"12345678", "CAFEBABE", "CAFEBABF", false},
    };
    for (const auto &c : cases) {
        dialog.edOld->setText(QLatin1String(c.old));
        dialog.edNew->setText(QLatin1String(c.now));
        dialog.edRetype->setText(QLatin1String(c.retype));
        EXPECT_EQ(dialog.buOk->isEnabled(), c.ok) << c.old << ' ' << c.now << ' ' << c.retype;
    }
    // The last case left a wrong retype, so valid values are entered again before OK.
    dialog.edOld->setText(QStringLiteral("12345678"));
    dialog.edNew->setText(QStringLiteral("CAFEBABE"));
    dialog.edRetype->setText(QStringLiteral("CAFEBABE"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.OldPassword(), 0x12345678u);
    EXPECT_EQ(dialog.NewPassword(), 0xCAFEBABEu);
    for (QLineEdit *edit : {dialog.edOld, dialog.edNew, dialog.edRetype})
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
}
