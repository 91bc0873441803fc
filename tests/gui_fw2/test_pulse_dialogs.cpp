// The pulse input and pulse output dialogs offscreen: what they show for a
// record, what the check boxes and the decimals do to the other fields, the
// type-5 rules, and the records they hand back on OK (a bad entry keeps a
// dialog open; the error boxes are answered by a watcher that keeps their texts).
#include "gui_test_support.h"

#include "devices/fw2/Dialog_PulseInputs.h"
#include "devices/fw2/Dialog_PulseOutputs.h"
#include "meters/Unit_MeterType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>

using namespace gui;

namespace {

// Checks the two pulse dialogs by filling them from records, working their widgets and comparing
// what they return. TDiSetPulIn takes a meter and two input records and gives them back through
// Inputs(); TDialogPulseOutputs takes a meter and gives back a configuration through Config().
// Both can be read without closing the dialog, so many tests never press OK. Where OK matters,
// Accepted tells whether the dialog let it through, and a TBoxAnswerer has to exist beforehand if
// an error box may appear.
TMeter MeterOfType(uint8_t type, uint8_t eastConfiguration = 0)
{
    TMeter m(type);
    m.Fw2Config.u8_east_configuration = eastConfiguration;
    return m;
}

// Two contrasting records. Input 1 has an ID and one decimal, so its count 123456 reads as
// 12345.6. Input 2 has ID 0, which means it is not on the bus, and no decimals, so 42 stays 42.
// Neither is marked for update, so both open with "change values" off.
TPulseInputs TwoInputs()
{
    TPulseInputs in;
    in[0] = TPulseInputConfig{12345678, 5, false, 11223344, 7, 123456, 1, 2.5};
    in[1] = TPulseInputConfig{0, 6, false, 0, 3, 42, 0, 100};
    return in;
}

// The index field uses the locale's decimal separator, so expected texts are put together with it
// and not with a fixed point.
QString Sep() { return QLocale().decimalPoint(); }

}  // namespace

TEST(PulseInputsDialog, ShowsTheRecords)
{
    TDiSetPulIn d(MeterOfType(4), TwoInputs());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Set pulse input params ") + DisplayName(4));
    const auto &one = d.Counters[0];
    const auto &two = d.Counters[1];
    EXPECT_EQ(one.gbCounter->title(), QStringLiteral("Counter 1"));
    EXPECT_EQ(two.cbVisible->text(), QStringLiteral("Counter 2 visible on the MBus"));
    EXPECT_EQ(two.cbChange->text(), QStringLiteral("Counter 2 - change values"));
    EXPECT_TRUE(one.cbVisible->isChecked());
    EXPECT_EQ(one.edMeterId->text(), QStringLiteral("12345678"));
    EXPECT_FALSE(two.cbVisible->isChecked());
    EXPECT_EQ(two.edMeterId->text(), QStringLiteral("00000000"));
    EXPECT_EQ(one.seAddress->value(), 5);
    EXPECT_EQ(one.edFabNo->text(), QStringLiteral("11223344"));
    EXPECT_EQ(one.cbMedium->currentText(), QStringLiteral("Water"));
    EXPECT_EQ(two.cbMedium->currentText(), QStringLiteral("Gas"));
    // The choice of media depends on the type: ten here, four for type 5.
    EXPECT_EQ(one.cbMedium->count(), 10);
    EXPECT_EQ(one.laIndexUnit->text(), QStringLiteral("m3"));
    EXPECT_EQ(one.laPulseUnit->text(), QStringLiteral("l / pulse"));
    EXPECT_EQ(one.seDecimals->value(), 1);
    // The index has eight digits in all, decimals included: seven before the separator and one
    // after it for input 1, eight and no separator for input 2.
    EXPECT_EQ(one.edIndex->displayText(), QStringLiteral("0012345") + Sep() + QStringLiteral("6"));
    EXPECT_EQ(two.edIndex->displayText(), QStringLiteral("00000042"));
    EXPECT_EQ(one.sePulseValue->value(), 2.5);
    // "Change values" off: the fields below it are disabled.
    EXPECT_FALSE(one.cbChange->isChecked());
    // The casts give the list a single element type, which widgets of different classes would not
    // yield by themselves.
    for (QWidget *w : {static_cast<QWidget *>(one.edFabNo), static_cast<QWidget *>(one.cbMedium),
                       static_cast<QWidget *>(one.seDecimals), static_cast<QWidget *>(one.edIndex),
                       static_cast<QWidget *>(one.sePulseValue)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    one.cbChange->setChecked(true);
    EXPECT_TRUE(one.edIndex->isEnabled());
    EXPECT_TRUE(one.seDecimals->isEnabled());

    // The unit hints follow the medium.
    one.cbMedium->setCurrentIndex(one.cbMedium->findText(QStringLiteral("Electricity")));
    EXPECT_EQ(one.laIndexUnit->text(), QStringLiteral("kWh"));
    EXPECT_EQ(one.laPulseUnit->text(), QStringLiteral("Wh / pulse"));
    one.cbMedium->setCurrentIndex(one.cbMedium->findText(QStringLiteral("Other")));
    EXPECT_EQ(one.laIndexUnit->text(), QStringLiteral("--"));
    EXPECT_EQ(one.laPulseUnit->text(), QStringLiteral("- / -"));
}

TEST(PulseInputsDialog, VisibleBoxRemembersTheLastNonzeroId)
{
    TDiSetPulIn d(MeterOfType(2), TwoInputs());
    auto &one = d.Counters[0];
    // Unchecking clears the field and the returned ID but remembers 12345678, so checking the box
    // again brings it back.
    one.cbVisible->setChecked(false);
    EXPECT_EQ(one.edMeterId->text(), QStringLiteral("00000000"));
    EXPECT_EQ(d.Inputs()[0].Id, 0u);
    one.cbVisible->setChecked(true);
    EXPECT_EQ(one.edMeterId->text(), QStringLiteral("12345678"));
    one.edMeterId->setText(QStringLiteral("00000042"));
    // The typed ID has replaced the remembered one, so 42 returns and not the ID of the record.
    one.cbVisible->setChecked(false);
    one.cbVisible->setChecked(true);
    EXPECT_EQ(one.edMeterId->text(), QStringLiteral("00000042"));
    EXPECT_EQ(d.Inputs()[0].Id, 42u);

    // An input that never had an ID comes on the bus with what is typed.
    auto &two = d.Counters[1];
    // Nothing nonzero has been remembered for this input, so the field keeps its zeros until an ID
    // is typed.
    two.cbVisible->setChecked(true);
    EXPECT_EQ(two.edMeterId->text(), QStringLiteral("00000000"));
    two.edMeterId->setText(QStringLiteral("87654321"));
    EXPECT_EQ(d.Inputs()[1].Id, 87654321u);
}

TEST(PulseInputsDialog, IndexFollowsTheDecimals)
{
    TDiSetPulIn d(MeterOfType(2), TwoInputs());
    auto &one = d.Counters[0];
    one.cbChange->setChecked(true);
    // The order of the steps matters, since each starts from the value the one before left.
    // 12345.6 only gains zeros at three and two decimals, is rounded to 12346 at none, and stays
    // 12346.0 when one decimal returns: the lost fraction is not restored.
    const struct {
        int decimals;
        const char *whole;
        const char *fraction;
    } steps[] = {{3, "12345", "600"}, {2, "012345", "60"}, {0, "00012346", nullptr}, {1, "0012346", "0"}};
    for (const auto &s : steps) {
        one.seDecimals->setValue(s.decimals);
        const QString expected = QLatin1String(s.whole) + (s.fraction ? Sep() + QLatin1String(s.fraction) : QString());
        EXPECT_EQ(one.edIndex->displayText(), expected) << s.decimals;
    }
    // A typed index with its decimals becomes the count of the smallest step.
    one.seDecimals->setValue(2);
    one.edIndex->setText(QStringLiteral("000123") + Sep() + QStringLiteral("45"));
    EXPECT_EQ(d.Inputs()[0].CounterIndex, 12345.0);
    EXPECT_EQ(d.Inputs()[0].Scaling, 2);
}

TEST(PulseInputsDialog, OkHandsBackTheRecordsFromTheFields)
{
    TBoxAnswerer boxes;
    TDiSetPulIn d(MeterOfType(4), TwoInputs());
    auto &one = d.Counters[0];
    // Without this box the number, medium, index and pulse value of the record would be returned
    // instead of those in the fields. The address does not depend on it.
    one.cbChange->setChecked(true);
    one.seAddress->setValue(250);
    one.edFabNo->setText(QStringLiteral("13572468"));
    one.cbMedium->setCurrentIndex(one.cbMedium->findText(QStringLiteral("Heat inlet")));
    one.edIndex->setText(QStringLiteral("0012345") + Sep() + QStringLiteral("6"));
    one.sePulseValue->setValue(10);
    ASSERT_TRUE(Accepted(d)) << boxes.Texts.join(QLatin1Char('\n')).toStdString();
    const TPulseInputs in = d.Inputs();
    // The third value is true because "change values" is on. 12345.6 with one decimal is again the
    // count 123456, and "Heat inlet" is stored as medium 12.
    EXPECT_EQ(in[0], (TPulseInputConfig{12345678, 250, true, 13572468, 12, 123456, 1, 10}));
    // Input 2 without "change values": as it came, only its address and ID from the fields.
    EXPECT_EQ(in[1], TwoInputs()[1]);
}

TEST(PulseInputsDialog, DefaultsOfAFailedReadShowThreeDecimalsAndStayHonest)
{
    // These defaults carry a Scaling of 10, more than the decimals field shows, so it settles at
    // 3. "Change values" then decides which of the two Inputs() returns.
    TDiSetPulIn d(MeterOfType(2), DefaultPulseInputs());
    auto &one = d.Counters[0];
    EXPECT_EQ(one.seDecimals->value(), 3);
    EXPECT_EQ(one.edIndex->displayText(), QStringLiteral("00000") + Sep() + QStringLiteral("000"));
    EXPECT_EQ(one.cbMedium->currentText(), QStringLiteral("Warm Water"));
    EXPECT_EQ(one.sePulseValue->value(), 10);
    // Not sent without "change values": the record keeps its 10 decimals.
    EXPECT_EQ(d.Inputs()[0].Scaling, 10);
    EXPECT_EQ(d.Inputs(), DefaultPulseInputs());
    EXPECT_TRUE(d.Validate().isEmpty());
    // With them, what the field shows is what is sent.
    one.cbChange->setChecked(true);
    EXPECT_EQ(d.Inputs()[0].Scaling, 3);
    EXPECT_TRUE(d.Validate().isEmpty());
}

TEST(PulseInputsDialog, Type5OpenSystemKeepsTheSecondInputOffTheBus)
{
    // Input 2 gets an ID and the update mark so that the dialog has something to suppress; the
    // plain TwoInputs record would pass the checks below without any rule at work.
    TPulseInputs in = TwoInputs();
    in[1].Id = 87654321;
    in[1].Update = true;
    TDiSetPulIn open(MeterOfType(5, 1), in);
    auto &one = open.Counters[0];
    auto &two = open.Counters[1];
    EXPECT_EQ(one.cbMedium->count(), 4);
    for (QWidget *w : {static_cast<QWidget *>(two.cbVisible), static_cast<QWidget *>(two.edMeterId),
                       static_cast<QWidget *>(two.seAddress), static_cast<QWidget *>(two.cbChange),
                       static_cast<QWidget *>(two.edIndex)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(two.cbVisible->isChecked());
    EXPECT_FALSE(two.cbChange->isChecked());
    EXPECT_EQ(open.Inputs()[1].Id, 0u);
    EXPECT_FALSE(open.Inputs()[1].Update);
    // Input 1's decimals are fixed, also with "change values".
    one.cbChange->setChecked(true);
    EXPECT_TRUE(one.edIndex->isEnabled());
    EXPECT_FALSE(one.seDecimals->isEnabled());

    // Any other system: input 2 may be on the bus, its decimals are fixed.
    TDiSetPulIn closed(MeterOfType(5, 0), in);
    EXPECT_TRUE(closed.Counters[1].cbVisible->isChecked());
    EXPECT_TRUE(closed.Counters[1].cbChange->isChecked());
    EXPECT_FALSE(closed.Counters[1].seDecimals->isEnabled());
    closed.Counters[0].cbChange->setChecked(true);
    EXPECT_TRUE(closed.Counters[0].seDecimals->isEnabled());
    // Gas is no medium of type 5: the list's first item stands for it.
    EXPECT_EQ(closed.Counters[1].cbMedium->currentText(), QStringLiteral("Hot Water"));
}

TEST(PulseInputsDialog, ABadEntryKeepsTheDialogOpen)
{
    TBoxAnswerer boxes;
    TDiSetPulIn d(MeterOfType(2), TwoInputs());
    d.Counters[0].edMeterId->setText(QString());
    EXPECT_FALSE(Accepted(d));
    // Comparing the whole list also proves that just one box appeared.
    EXPECT_EQ(boxes.Texts,
              QStringList{QStringLiteral("Counter 1: The meter ID must be a number of up to 8 digits.")});
    // The refused dialog is corrected and used further, as a user would do. One digit is enough,
    // for eight is only the upper limit.
    d.Counters[0].edMeterId->setText(QStringLiteral("1"));
    EXPECT_TRUE(Accepted(d));
    EXPECT_EQ(d.Inputs()[0].Id, 1u);
}

// ---------------------------------------------------------------------------

namespace {

// The dialog shows the stored pulse values multiplied by ScaleFactor and divides by it on the way
// back: at the default 10, a stored 0.1 appears as 1. The unit is that of the energy index, from
// which the energy pulse label is derived.
TMeter OutputMeter(uint8_t mode, uint8_t type65, double value125, double value65, double scale = 10,
                   const char *unit = "MWh")
{
    TMeter m(2);
    m.Fw2ConfigValid = true;
    m.ScaleFactor = scale;
    m.IndexUnit = QLatin1String(unit);
    m.Fw2Config.u8_pulsemode = mode;
    m.Fw2Config.u8_FZV_regimp_typ = type65;
    m.Fw2Config.f_fp_impulswertigkeit = value125;
    m.Fw2Config.f_FZV_regimp_wertigkeit = value65;
    return m;
}

// The combo boxes list their values in the locale's notation, so fractions have to be formatted
// the same way.
QString Number(double v) { return QLocale().toString(v); }

}  // namespace

TEST(PulseOutputDialog, PresetsFromTheConfiguration)
{
    TDialogPulseOutputs fzv125(OutputMeter(0x02, 0x22, 0.1, 1));
    EXPECT_EQ(fzv125.windowTitle(), QStringLiteral("Set pulse output"));
    EXPECT_TRUE(fzv125.rbFzv125->isChecked());
    EXPECT_EQ(fzv125.cbFzv125->currentText(), QStringLiteral("1"));   // 0.1 x 10
    EXPECT_EQ(fzv125.cbFzv65->currentText(), QStringLiteral("10"));   // 1 x 10
    // Both 65 ms boxes are preset from the one stored value, whichever of them is in use.
    EXPECT_EQ(fzv125.cbFze65->currentText(), QStringLiteral("10"));
    EXPECT_TRUE(fzv125.cbFzv125->isEnabled());
    EXPECT_EQ(fzv125.laFzv125->text(), QStringLiteral("Liter/Imp"));
    EXPECT_EQ(fzv125.laFze65->text(), QStringLiteral("kWh/Imp"));
    EXPECT_EQ(fzv125.cbFzv65->count(), 4);
    EXPECT_EQ(fzv125.cbFzv65->itemText(3), Number(0.1));
    EXPECT_EQ(fzv125.cbFze65->itemText(3), Number(0.01));

    // The energy label follows the index unit at a thousandth of it: MWh gives kWh and GJ gives
    // MJ. The stored 0.01 shows as 0.1.
    TDialogPulseOutputs fzv65(OutputMeter(0x14, 0x22, 1, 0.01, 10, "GJ"));
    EXPECT_TRUE(fzv65.rbFzv65->isChecked());
    EXPECT_EQ(fzv65.cbFzv65->currentText(), Number(0.1));
    // Bit 2: the 125 ms value cannot be changed.
    EXPECT_FALSE(fzv65.cbFzv125->isEnabled());
    EXPECT_FALSE(fzv65.laFzv125->isEnabled());
    EXPECT_EQ(fzv65.laFze65->text(), QStringLiteral("MJ/Imp"));

    // Mode bit 0x10 is set for both 65 ms choices. The type byte tells them apart: 0x22 selected
    // rbFzv65 above, and 0x02 selects rbFze65.
    TDialogPulseOutputs fze65(OutputMeter(0x10, 0x02, 1, 1));
    EXPECT_TRUE(fze65.rbFze65->isChecked());
}

TEST(PulseOutputDialog, OkConvertsTheChoice)
{
    TBoxAnswerer boxes;
    TDialogPulseOutputs d(OutputMeter(0x06, 0x22, 1, 1));
    d.rbFze65->setChecked(true);
    d.cbFze65->setCurrentIndex(2);  // 0.1 kWh per pulse
    ASSERT_TRUE(Accepted(d)) << boxes.Texts.join(QLatin1Char('\n')).toStdString();
    const TFw2Config c = d.Config();
    // 0x06 becomes 0x14: bit 0x02 of the 125 ms output gives way to 0x10, while 0x04 is carried
    // over unchanged.
    EXPECT_EQ(c.u8_pulsemode, 0x14);
    EXPECT_EQ(c.u8_FZV_regimp_typ, 0x00);
    // The chosen 0.1 is divided by the scale factor 10. The 125 ms value belongs to the output not
    // chosen and keeps its 1.
    EXPECT_DOUBLE_EQ(c.f_FZV_regimp_wertigkeit, 0.01);
    EXPECT_EQ(c.f_fp_impulswertigkeit, 1);

    // A typed value equal to one of the list is taken.
    TDialogPulseOutputs typed(OutputMeter(0x10, 0x22, 1, 1));
    typed.rbFzv125->setChecked(true);
    // The text is matched by its value, and 10 divided by the scale factor is stored as 1.
    typed.cbFzv125->setCurrentText(QStringLiteral("10"));
    ASSERT_TRUE(Accepted(typed));
    EXPECT_EQ(typed.Config().u8_pulsemode, 0x02);
    EXPECT_DOUBLE_EQ(typed.Config().f_fp_impulswertigkeit, 1.0);
}

TEST(PulseOutputDialog, AValueNotOfferedKeepsTheDialogOpen)
{
    TBoxAnswerer boxes;
    // The meter is kept in a variable so that its configuration can be compared after the refusal.
    TMeter meter = OutputMeter(0x10, 0x22, 1, 1);
    TDialogPulseOutputs d(meter);
    // 5 is a proper number but not one of the offered values, so it is refused with a message that
    // names what is offered, 100 among them.
    d.cbFzv65->setCurrentText(QStringLiteral("5"));
    EXPECT_FALSE(Accepted(d));
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral("100"))) << boxes.Texts[0].toStdString();
    // A refused OK leaves the configuration as it came in.
    EXPECT_EQ(d.Config(), meter.Fw2Config);
    // Text that is no number gets a message of its own. It is the second box by now, hence last().
    d.cbFzv65->setCurrentText(QStringLiteral("abc"));
    EXPECT_FALSE(Accepted(d));
    EXPECT_EQ(boxes.Texts.last(), QStringLiteral("'abc' is not a valid floating point value."));
    d.cbFzv65->setCurrentText(QStringLiteral("100"));
    EXPECT_TRUE(Accepted(d));
    // 100 is offered, so the same dialog now closes, and 100 / 10 is stored.
    EXPECT_DOUBLE_EQ(d.Config().f_FZV_regimp_wertigkeit, 10.0);
}
