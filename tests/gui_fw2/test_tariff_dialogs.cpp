// The two "Set tariff parameters" dialogs offscreen: loading a setup, the
// rules while editing (the OK button, the time window, bonus/malus on the
// types that have it) and the choice given back.

#include "devices/fw2/Dialog_Tariff.h"
#include "ui/Dialog_SetCommands.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <gtest/gtest.h>

TEST(TariffDialog1, LoadsTheSetupAndGivesTheNewOneBack)
{
    // The low bits of Setup pick the condition and bit 7 the comparison: 0x84 checks button 4 and
    // "greater", while button 6 with "lower or equal" gives 0x06.
    TTariffChoice start;
    start.Setup = 0x84;  // volume flow, is greater than
    start.Threshold = 25;
    TdiSetTariff1 d(start);
    EXPECT_TRUE(d.cbEnable->isChecked());
    EXPECT_EQ(d.bgCondition->checkedId(), 4);
    EXPECT_TRUE(d.rbGreater->isChecked());
    EXPECT_EQ(d.edThreshold->text(), QStringLiteral("25"));
    EXPECT_EQ(d.laUnit->text(), QStringLiteral("m3/h"));

    d.bgCondition->button(6)->setChecked(true);
    d.rbLowerOrEqual->setChecked(true);
    d.edThreshold->setText(QStringLiteral("55.5"));
    EXPECT_TRUE(d.Validate().isEmpty());
    EXPECT_EQ(d.Choice().Setup, 0x06);
    EXPECT_DOUBLE_EQ(d.Choice().Threshold, 55.5);

    d.edThreshold->clear();
    EXPECT_FALSE(d.buOk->isEnabled()) << "no threshold";
    d.edThreshold->setText(QStringLiteral("abc"));
    EXPECT_FALSE(d.Validate().isEmpty());

    // Switched off: 84h becomes 0; 80h stays 80h.
    d.cbEnable->setChecked(false);
    // The threshold field still holds "abc", yet OK is enabled, because a tariff that is switched
    // off needs no threshold.
    EXPECT_TRUE(d.buOk->isEnabled());
    EXPECT_FALSE(d.edThreshold->isEnabled());
    EXPECT_EQ(d.Choice().Setup, 0);
    // 0x80 is the comparison bit without a condition code, so the dialog opens switched off, and
    // the byte comes back as it was.
    start.Setup = 0x80;
    TdiSetTariff1 off(start);
    EXPECT_FALSE(off.cbEnable->isChecked());
    EXPECT_EQ(off.Choice().Setup, 0x80);
}

TEST(TariffDialog2, TimeWindowAcrossMidnight)
{
    TTariffChoice start;
    // 0x0C is the time condition. 22:00 plus 480 minutes is 1800 minutes, less the 1440 of a day
    // leaves 360, so the end reads 06:00 on the next day.
    start.Setup = 0x0C;
    start.StartHour = 22;
    start.StartMinute = 0;
    start.DurationMinutes = 480;
    TdiSetTariff2 d(start, 7);
    EXPECT_TRUE(d.rbCondition->isChecked());
    EXPECT_EQ(d.bgCondition->checkedId(), tariff_ui::kTimeCode);
    EXPECT_EQ(d.swPages->currentIndex(), 1);
    EXPECT_EQ(d.edStart->text(), QStringLiteral("22:00"));
    EXPECT_EQ(d.edEnd->text(), QStringLiteral("06:00"));
    EXPECT_EQ(d.seHours->value(), 8);

    // A new end recomputes the duration; a new duration the end.
    d.edEnd->setText(QStringLiteral("23:30"));
    // setText() does not emit textEdited, so the signal is sent by hand to stand for typing. 22:00
    // to 23:30 is 90 minutes, shown as 1 hour and 30 minutes.
    emit d.edEnd->textEdited(d.edEnd->text());
    EXPECT_EQ(d.seHours->value() * 60 + d.seMinutes->value(), 90);
    // Only the hours change and the 30 minutes stay, so the duration is 210 minutes and the end
    // moves to 01:30.
    d.seHours->setValue(3);
    EXPECT_EQ(d.edEnd->text(), QStringLiteral("01:30"));

    const TTariffChoice c = d.Choice();
    EXPECT_TRUE(c.TimeCondition);
    EXPECT_EQ(c.Setup, 0x0C);
    EXPECT_EQ(c.StartHour, 22);
    EXPECT_EQ(c.DurationMinutes, 210);
}

TEST(TariffDialog2, BonusMalusOnlyForTypes4And5AndNotLeftOnceActive)
{
    QStringList informed;
    TTariffChoice start;
    // Type 7 has no bonus/malus: checking the button falls back to "off" and reports once through
    // Inform.
    TdiSetTariff2 other(start, 7);
    other.Inform = [&](const QString &t) { informed << t; };
    other.rbBonusMalus->setChecked(true);
    EXPECT_TRUE(other.rbOff->isChecked());
    EXPECT_EQ(informed, QStringList{QStringLiteral("Command is not supported for this meter type.")});

    informed.clear();
    // Setup 0x10 makes the dialog open with bonus/malus active. The limit of 24.4 is shown as the
    // whole number 24.
    start.Setup = 0x10;
    start.TemperatureLimit = 24.4;
    TdiSetTariff2 brisca(start, 4);
    brisca.Inform = [&](const QString &t) { informed << t; };
    EXPECT_TRUE(brisca.rbBonusMalus->isChecked());
    EXPECT_EQ(brisca.seTemperatureLimit->value(), 24);
    brisca.rbOff->setChecked(true);
    EXPECT_TRUE(brisca.rbBonusMalus->isChecked());
    EXPECT_EQ(informed, QStringList{QStringLiteral("Tariff bonus / malus activated, cannot be deactivated")});

    brisca.edPassword->setText(QStringLiteral("12G4"));
    EXPECT_FALSE(brisca.Validate().isEmpty()) << "a password that is no hexadecimal";
    brisca.edPassword->setText(QStringLiteral("1234"));
    EXPECT_TRUE(brisca.Validate().isEmpty());
    const TTariffChoice c = brisca.Choice();
    EXPECT_TRUE(c.BonusMalus);
    // Bonus/malus is given back in its own flag, so Setup is 0 and not the 0x10 that was loaded.
    EXPECT_EQ(c.Setup, 0);
}

TEST(TariffDialog2, ConditionNeedsItsThresholdAndComparison)
{
    TTariffChoice start;
    // A default choice opens as "off", which is complete without further input.
    TdiSetTariff2 d(start, 5);
    EXPECT_TRUE(d.rbOff->isChecked());
    EXPECT_TRUE(d.buOk->isEnabled());
    d.rbCondition->setChecked(true);
    EXPECT_FALSE(d.buOk->isEnabled()) << "no condition chosen";
    d.bgCondition->button(2)->setChecked(true);
    d.rbGreater->setChecked(true);
    d.edThreshold->setText(QStringLiteral("12.5"));
    EXPECT_TRUE(d.buOk->isEnabled());
    // Condition 2 with the "greater" bit 0x80 gives 0x82.
    EXPECT_EQ(d.Choice().Setup, 0x82);
    EXPECT_FALSE(d.Choice().TimeCondition);
}
