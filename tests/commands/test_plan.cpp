// Reading a commissioning plan: what it holds, and every way a plan is
// refused before anything is sent.

#include "commands/un_plan.h"

#include <gtest/gtest.h>

// Feeds JSON texts to ParsePlan and checks which side of its result comes back: a TPlan with the
// meters read, or a TPlanError whose Message tells the fault. The accepted plan covers a meter
// named by primary address and one named by secondary address, with their settings. The refused
// plans each carry one fault and are matched by a fragment of the message. No serial line or meter
// is needed, and the tests share no state.
TEST(CommissioningPlan, ReadsMetersBothWaysWithTheirSettings)
{
    const auto parsed = ParsePlan(R"({"meters":[
        {"address":4,"baud":2400,"type":3,"set":{"address":9,"id":"12345678","location":42,"datetime":"now",
                                                  "telegrams":2,"bus-credit":"off"}},
        {"secondary_address":"87654321-qxa-60-04","set":{"datetime":"2026-12-18T10:30",
                                                         "device":{"Lcd":{"AllItems":true}}}}]})");
    // The streamed message is evaluated just when the assertion fails, so std::get<TPlanError>
    // does not throw on a good plan.
    ASSERT_TRUE(std::holds_alternative<TPlan>(parsed)) << std::get<TPlanError>(parsed).Message.toStdString();
    const TPlan &plan = std::get<TPlan>(parsed);
    ASSERT_EQ(plan.Meters.size(), 2u);
    const TPlanMeter &a = plan.Meters[0];
    EXPECT_EQ(a.Address, 4);
    EXPECT_EQ(a.Baud, 2400);
    EXPECT_EQ(a.Type, 3);
    EXPECT_EQ(a.Set.Address, 9);
    // The eight decimal digits become the eight hex digits of the number: "12345678" is
    // 0x12345678, not 12345678.
    EXPECT_EQ(a.Set.Id, 0x12345678u);
    EXPECT_EQ(a.Set.Location, 42u);
    EXPECT_TRUE(a.Set.DateTimeNow);
    EXPECT_EQ(a.Set.Telegrams, 2);
    EXPECT_EQ(a.Set.BusCredit, false);
    // The address to be set wins over the present one: 9, not 4.
    EXPECT_EQ(a.FinalAddress(), 9);
    const TPlanMeter &b = plan.Meters[1];
    // Written with "qxa" in the plan; the parser puts the manufacturer in capitals.
    EXPECT_EQ(b.SecondaryAddress, QStringLiteral("87654321-QXA-60-04"));
    EXPECT_EQ(b.Set.DateTime, QDateTime(QDate(2026, 12, 18), QTime(10, 30)));
    ASSERT_TRUE(b.Set.Device);
    EXPECT_TRUE(b.Set.Device->contains(QStringLiteral("Lcd")));
    // Found by secondary address and given no new primary address, so there is none to report or
    // to compare with other meters.
    EXPECT_FALSE(b.FinalAddress());
}

TEST(CommissioningPlan, RefusesABadPlanAndNamesTheFault)
{
    struct Case {
        const char *json;
        const char *names;  // a part of the message
    };
    // The two address clashes differ: in one both meters are set to 5, in the other meter 1 moves
    // to 2 while meter 2 simply stays there. The repeated secondary address differs in letter case
    // alone and must still count as the same meter.
    const Case cases[] = {
        {"[1,2]", "JSON object"},
        {"{\"meters\":[]}", "\"meters\""},
        {"{\"meters\":[{\"address\":1,\"set\":{}}],\"extra\":1}", "unknown field \"extra\""},
        {"{\"meters\":[{\"address\":1,\"set\":{\"adress\":2}}]}", "unknown field \"adress\""},
        {"{\"meters\":[{\"set\":{\"address\":2}}]}", "exactly one"},
        {"{\"meters\":[{\"address\":1,\"secondary_address\":\"12345678-QXA-60-04\",\"set\":{}}]}", "exactly one"},
        {"{\"meters\":[{\"address\":1}]}", "\"set\""},
        {"{\"meters\":[{\"address\":1,\"set\":{\"address\":251}}]}", "from 0 to 250"},
        {"{\"meters\":[{\"address\":1,\"set\":{\"address\":2.5}}]}", "whole number"},
        {"{\"meters\":[{\"address\":1,\"set\":{\"id\":\"1234567A\"}}]}", "eight decimal digits"},
        {"{\"meters\":[{\"address\":1,\"set\":{\"id\":12345678}}]}", "eight decimal digits"},
        {"{\"meters\":[{\"address\":1,\"set\":{\"datetime\":\"tomorrow\"}}]}", "\"now\""},
        {"{\"meters\":[{\"address\":1,\"set\":{\"storage-date\":\"2026-02-30\"}}]}", "YYYY-MM-DD"},
        {"{\"meters\":[{\"address\":1,\"set\":{\"bus-credit\":\"yes\"}}]}", "\"on\""},
        {"{\"meters\":[{\"address\":1,\"baud\":2401,\"set\":{}}]}", "baud"},
        {"{\"meters\":[{\"secondary_address\":\"1234-QXA\",\"set\":{}}]}", "ID-MAN-VE-ME"},
        {"{\"meters\":[{\"address\":1,\"set\":{\"device\":[]}}]}", "device config"},
        {"{\"meters\":[{\"address\":1,\"set\":{\"address\":5}},{\"address\":2,\"set\":{\"address\":5}}]}",
         "Meter 1 and meter 2 would both have primary address 5"},
        {"{\"meters\":[{\"address\":1,\"set\":{\"address\":2}},{\"address\":2,\"set\":{}}]}",
         "would both have primary address 2"},
        {"{\"meters\":[{\"secondary_address\":\"12345678-QXA-60-04\",\"set\":{}},"
         "{\"secondary_address\":\"12345678-qxa-60-04\",\"set\":{}}]}",
         "twice"},
        {"{\"meters\":[{\"address\":1,\"set\":{}}", "no JSON document"},
    };
    for (const Case &c : cases) {
        const auto parsed = ParsePlan(QByteArray(c.json));
        // Stops at the first plan wrongly accepted, since std::get on the next line would throw.
        ASSERT_TRUE(std::holds_alternative<TPlanError>(parsed)) << c.json;
        const QString message = std::get<TPlanError>(parsed).Message;
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.names))) << c.json << " -> " << message.toStdString();
    }
}
