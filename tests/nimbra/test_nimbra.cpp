// The Nimbra's telegrams byte by byte, as worked out by hand from the
// selection and write records the device understands, the pulse-value list,
// and the checks every value passes before anything is sent.

#include "devices/service/Unit_Nimbra.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Spaces are dropped, so the expected bytes can be grouped by record; "04 6D" gives the two bytes
// 04h and 6Dh.
QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

constexpr uint8_t kV = 0x13;  // volume in litres
constexpr uint8_t kF = 0x3B;  // flow in l/h

}  // namespace

TEST(NimbraTelegrams, ReadoutSelections)
{
    // Bit 6 of the DIF is the lowest bit of the storage number and the DIFE carries the next ones,
    // so 88 07 is 7 * 2 + 0 = 14 and C8 07 is 7 * 2 + 1 = 15.
    EXPECT_EQ(nimbra::VifSelection(), Hex("88 07 FD 3A C8 07 FD 3A"));
    // Steps 3 to 6 walk through storage numbers 1 to 14, a volume and its 6D time record for each:
    // 48 is storage 1, 88 01 is 2, C8 01 is 3, up to 88 07 for 14. In step 1, 28 and 18 ask for
    // the minimum and the maximum.
    const struct {
        int Step;
        const char *Bytes;
    } cases[] = {
        {1, "08 13 08 3B 28 3B 28 6D 18 3B 18 6D 08 6D 08 FD 63"},
        {2, "08 78 08 FD 10 08 FD 0E"},
        {3, "48 13 48 6D 88 01 13 88 01 6D C8 01 13 C8 01 6D 88 02 13 88 02 6D"},
        {4, "C8 02 13 C8 02 6D 88 03 13 88 03 6D C8 03 13 C8 03 6D 88 04 13 88 04 6D"},
        {5, "C8 04 13 C8 04 6D 88 05 13 88 05 6D C8 05 13 C8 05 6D 88 06 13 88 06 6D"},
        {6, "C8 06 13 C8 06 6D 88 07 13 88 07 6D"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nimbra::ReadoutSelection(c.Step, kV, kF), Hex(c.Bytes)) << "step " << c.Step;
}

TEST(NimbraTelegrams, ConfigurationSelections)
{
    EXPECT_EQ(nimbra::IdentificationSelection(), Hex("08 79 08 78 08 FD 09 08 FD 10"));
    // The three FD 3A selections differ in storage number alone: 88 01 is 2, 08 is 0 and 48 is 1.
    // These are the places where the write records below put the pulse mantissa, the pulse shift
    // and the unit.
    EXPECT_EQ(nimbra::SettingsSelection(kV), Hex("08 13 88 01 FD 3A 08 FD 3A 48 FD 3A"));
    EXPECT_EQ(nimbra::ClockSelection(), Hex("08 6D 08 FD 63 08 EC 7E 08 23 08 22"));
}

TEST(NimbraTelegrams, WriteRecords)
{
    TNimbraConfig c;
    c.Password = 12345678;  // 00BC614Eh
    // The same decimal digits as the password, so that the encodings can be told apart: the BCD
    // field goes out as 78 56 34 12, the binary password as 4E 61 BC 00.
    c.MeterId = 12345678;
    c.CustomerLocation = 7;
    c.Medium = 7;
    c.Unit = 22;
    c.PulseShift = 1;
    c.PulseMantissa = 5;
    c.Index = 500;
    c.DateTime = DateTimeToSerial(QDateTime(QDate(2026, 3, 9), QTime(10, 5)));
    c.DayOfWeek = 1;
    c.NextDueDate = DateToSerial(QDate(2026, 12, 31));
    c.BillingDay = 15;
    c.BillingHour = 23;
    // Nine of the eleven fields need this password record in front of them in the same telegram;
    // meter ID and customer location go out without it.
    const char *p = "04 FD 16 4E 61 BC 00 ";
    const struct {
        TNimbraField Field;
        QByteArray Bytes;
    } cases[] = {
        {TNimbraField::MeterId, Hex("0C 79 78 56 34 12")},
        {TNimbraField::CustomerLocation, Hex("0C FD 10 07 00 00 00")},
        {TNimbraField::Medium, Hex(p) + Hex("01 FD 09 07")},
        {TNimbraField::Unit, Hex(p) + Hex("41 FD 3A 16")},
        {TNimbraField::PulseValue, Hex(p) + Hex("01 FD 3A 01 84 01 FD 3A 05 00 00 00")},
        {TNimbraField::Index, Hex(p) + Hex("0C 13 00 05 00 00")},
        // Type F: minute 5; hour 10; day 9 + year bits 010 (26 = 11 010b); month 3 + year bits 0011.
        {TNimbraField::DateTime, Hex(p) + Hex("04 6D 05 0A 49 33")},
        {TNimbraField::DayOfWeek, Hex(p) + Hex("01 FD 63 01")},
        // Type G: day 31 + year bits 010; month 12 + year bits 0011.
        {TNimbraField::NextDueDate, Hex(p) + Hex("02 EC 7E 5F 3C")},
        {TNimbraField::BillingDay, Hex(p) + Hex("01 23 0F")},
        {TNimbraField::BillingHour, Hex(p) + Hex("01 22 17")},
    };
    for (const auto &w : cases)
        EXPECT_EQ(nimbra::WriteRecord(w.Field, c, kV).toHex(' '), w.Bytes.toHex(' ')) << nimbra::FieldName(w.Field).toStdString();
}

TEST(NimbraTelegrams, ChangedFieldsInWriteOrder)
{
    TNimbraConfig old;
    TNimbraConfig now = old;
    EXPECT_TRUE(nimbra::ChangedFields(old, now).isEmpty());
    now.Password = 99;  // the password alone is nothing to write
    EXPECT_TRUE(nimbra::ChangedFields(old, now).isEmpty());
    now.BillingHour = 5;
    now.MeterId = 1;
    // Shift and mantissa are two members but one field on the line, so changing both must give a
    // single PulseValue.
    now.PulseMantissa = 5;
    now.PulseShift = 1;
    const QVector<TNimbraField> want = {TNimbraField::MeterId, TNimbraField::PulseValue, TNimbraField::BillingHour};
    EXPECT_EQ(nimbra::ChangedFields(old, now), want);
}

TEST(NimbraLists, PulseValues)
{
    EXPECT_EQ(nimbra::PulseItem(1, 5), 6);
    EXPECT_STREQ(nimbra::kPulseValues[6].Text, "2.5");
    EXPECT_EQ(nimbra::PulseItemOfText(QStringLiteral("2.5")), 6);
    EXPECT_EQ(nimbra::PulseItem(3, 1), -1) << "a pair outside the list selects no item";
    // 536871 / 2^29 is about 0.0010000002, not exactly 0.001, which is why the comparison below
    // allows a relative error of 1e-6.
    EXPECT_EQ(nimbra::PulseItem(29, 536871), 0);
    EXPECT_EQ(nimbra::PulseItem(0, 1000), 14);
    // Each pair stands for its text: mantissa / 2^shift.
    for (const auto &p : nimbra::kPulseValues)
        EXPECT_NEAR(p.Mantissa / std::ldexp(1.0, p.Shift), QByteArray(p.Text).toDouble(),
                    QByteArray(p.Text).toDouble() * 1e-6)
            << p.Text;
    EXPECT_EQ(nimbra::UnitText(19), QStringLiteral("l         -       l/h"));
    EXPECT_EQ(nimbra::UnitText(48), QString());
    EXPECT_EQ(nimbra::MediumText(9), QStringLiteral("Compressed air"));
}

TEST(NimbraChecks, OutOfRangeValuesAreRefused)
{
    // The limits are probed from just outside: 0 and 29 for the day, 24 for the hour, nine digits
    // for an ID sent as eight BCD digits. The negative password is listed under Unit, a field
    // whose write carries the password.
    const struct {
        TNimbraField Field;
        std::function<void(TNimbraConfig &)> Set;
    } bad[] = {
        {TNimbraField::BillingDay, [](TNimbraConfig &c) { c.BillingDay = 29; }},
        {TNimbraField::BillingDay, [](TNimbraConfig &c) { c.BillingDay = 0; }},
        {TNimbraField::BillingHour, [](TNimbraConfig &c) { c.BillingHour = 24; }},
        {TNimbraField::Medium, [](TNimbraConfig &c) { c.Medium = 10; }},
        {TNimbraField::Unit, [](TNimbraConfig &c) { c.Unit = 48; }},
        {TNimbraField::PulseValue, [](TNimbraConfig &c) { c.PulseShift = 3; c.PulseMantissa = 1; }},
        {TNimbraField::MeterId, [](TNimbraConfig &c) { c.MeterId = 100000000; }},
        {TNimbraField::CustomerLocation, [](TNimbraConfig &c) { c.CustomerLocation = -1; }},
        {TNimbraField::Index, [](TNimbraConfig &c) { c.Index = -5; }},
        {TNimbraField::Unit, [](TNimbraConfig &c) { c.Password = -1; }},
    };
    for (const auto &b : bad) {
        // A fresh config for each entry, so that a bad value from an earlier round cannot be what
        // gets refused.
        TNimbraConfig c;
        c.DateTime = c.NextDueDate = DateToSerial(QDate(2026, 1, 1));
        b.Set(c);
        EXPECT_FALSE(nimbra::FieldProblem(c, {b.Field}).isEmpty()) << nimbra::FieldName(b.Field).toStdString();
    }
    TNimbraConfig ok;
    ok.DateTime = ok.NextDueDate = DateToSerial(QDate(2026, 1, 1));
    EXPECT_TRUE(nimbra::FieldProblem(ok, nimbra::ChangedFields(TNimbraConfig{}, ok)).isEmpty());
}

TEST(NimbraJson, ApplyChecksKindRangeAndReadOnlyFields)
{
    TNimbraConfig read;
    read.FabricationNumber = 51000024;
    read.DateTime = DateTimeToSerial(QDateTime(QDate(2026, 3, 9), QTime(10, 5)));
    read.DayOfWeek = 1;
    QString error;
    // DayOfWeek is passed with the value already read, so it does not stand in the way of the
    // weekday worked out from the new date: 14 March 2026 is a Saturday, hence 6.
    const auto applied = nimbra::ApplyJson(
        read, QJsonObject{{"PulseValue", "2.5"}, {"DateTime", "2026-03-14T08:30"}, {"DayOfWeek", 1}, {"BillingDay", 3}},
        error);
    ASSERT_TRUE(applied) << error.toStdString();
    EXPECT_EQ(applied->PulseShift, 1);
    EXPECT_EQ(applied->PulseMantissa, 5);
    EXPECT_EQ(applied->DayOfWeek, 6) << "the weekday follows a new date";
    EXPECT_EQ(applied->BillingDay, 3);

    // Besides values out of range, these are wrong kinds (a fraction, an ID as text), a pulse
    // value outside the list, a changed read-only number, the password, an unknown key and a day
    // that does not exist.
    const QJsonObject refused[] = {
        {{"BillingDay", 29}},      {{"BillingHour", -1}},       {{"Medium", 10}},
        {{"Unit", 48}},            {{"MeterId", 100000000}},    {{"Index", 1.5}},
        {{"MeterId", "12345678"}}, {{"PulseValue", "3"}},       {{"PulseShift", 3}, {"PulseMantissa", 1}},
        {{"FabricationNumber", 1}}, {{"Password", 1234}},       {{"Colour", 1}},
        {{"DateTime", "2026-02-30T10:00"}},
    };
    for (const QJsonObject &o : refused) {
        error.clear();
        EXPECT_FALSE(nimbra::ApplyJson(read, o, error)) << QJsonDocument(o).toJson().constData();
        EXPECT_FALSE(error.isEmpty());
    }
    // The JSON form never carries the password.
    TNimbraConfig secret = read;
    secret.Password = 4711;
    EXPECT_FALSE(nimbra::ToJson(secret).contains(QStringLiteral("Password")));
}
