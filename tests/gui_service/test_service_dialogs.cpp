// The Tavik-C0 and Sorrel configuration dialogs offscreen.

#include "devices/service/Dialog_SorrelConfig.h"
#include "devices/service/Dialog_Tavik_C0_Configuration.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Closes the next message box with OK and counts it.
void AnswerNextBox(int &boxes)
{
    // Must be armed before the call that opens the box, and the counter must outlive the timer.
    // Only a message box that is really open is counted, so the count shows how often the dialog
    // complained.
    QTimer::singleShot(0, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++boxes;
            box->close();
        }
    });
}

TEST(TavikC0Dialog, PresetShowsLitresAsCubicMetresAndOkGivesNineDigits)
{
    QLocale::setDefault(QLocale::c());
    // 123456 litres are 123.456 m3, padded to nine digits. On OK the point is dropped again and
    // the meter number is filled up to eight digits.
    TDialogTavikC0_Configuration d(TConfigTavikC0{QStringLiteral("20260017"), QStringLiteral("123456"), 8});
    EXPECT_EQ(d.edConsumption->text(), QStringLiteral("000123.456"));
    EXPECT_EQ(d.cbResolution->currentIndex(), 1);
    d.edMeterId->setText(QStringLiteral("42"));
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Config(), (TConfigTavikC0{QStringLiteral("00000042"), QStringLiteral("000123456"), 8}));
}

TEST(TavikC0Dialog, MeterIdThatIsNoNumberKeepsTheDialogOpenForEitherButton)
{
    QLocale::setDefault(QLocale::c());
    // Eight characters long, but the letters make it no decimal number.
    TDialogTavikC0_Configuration d(TConfigTavikC0{QStringLiteral("1234ABCD"), QStringLiteral("7"), 0});
    int boxes = 0;
    AnswerNextBox(boxes);
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    AnswerNextBox(boxes);
    d.reject();
    // A refused dialog and a cancelled one both have the result Rejected, so the two boxes are
    // what shows that reject() was stopped too.
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(d.Config().MeterIdText == QStringLiteral("1234ABCD")) << "nothing taken";
}

TEST(SorrelDialog, TwentyNinthOfFebruaryIsRefused)
{
    // Both dates are kept in the year 2000, a leap year in which QDate accepts 29 February, so the
    // refusal has to come from a check of the dialog's own.
    TSorrelConfig c{26, QDateTime(QDate(2026, 3, 9), QTime(10, 5)), QDate(2000, 6, 30), QDate(2000, 12, 31)};
    TDialogSorrelConfig d(c);
    EXPECT_EQ(d.seAddress->value(), 26);
    EXPECT_EQ(d.seDay1->value(), 30);
    d.seDay1->setValue(29);
    d.seMonth1->setValue(2);
    int boxes = 0;
    AnswerNextBox(boxes);
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(boxes, 1);
    d.seDay1->setValue(28);
    d.seAddress->setValue(7);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Config().Address, 7);
    EXPECT_EQ(d.Config().Date1, QDate(2000, 2, 28));
    // The date and time were not edited and come back unchanged.
    EXPECT_EQ(d.Config().DateTime, QDateTime(QDate(2026, 3, 9), QTime(10, 5)));
}

}  // namespace
