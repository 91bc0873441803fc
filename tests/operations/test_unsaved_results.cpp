// When the window asks before work is lost: a scan that would empty the
// "Scanned" list, and quitting with results that were neither exported nor
// saved (asked once; again only when new results came).

#include "operations/un_unsaved_results.h"

#include "meters/Unit_Meter.h"

#include <gtest/gtest.h>

namespace {

using TList = std::vector<std::unique_ptr<TMeter>>;

std::unique_ptr<TMeter> NewMeter(uint32_t id = 0)
{
    auto m = std::make_unique<TMeter>(uint8_t(1));
    m->SecondaryAddress.Id = id;
    return m;
}

void GiveReadout(TMeter &m, double readTime)
{
    m.Readout.append(TCounterResult{});
    m.LastReadTime = readTime;
}

}  // namespace

TEST(UnsavedResults, WhatCountsAsResults)
{
    TList supported;
    supported.push_back(NewMeter());
    supported.push_back(NewMeter());
    TList scanned;
    TResultsState empty = ResultsState(supported, scanned);
    EXPECT_FALSE(empty.HasResults());
    EXPECT_FALSE(ScanLosesResults(empty));

    // A supported meter's readout is a result, but a scan does not touch it.
    GiveReadout(*supported[1], 46000.5);
    TResultsState read = ResultsState(supported, scanned);
    EXPECT_TRUE(read.HasResults());
    EXPECT_EQ(read.MetersWithData, 1);
    EXPECT_FALSE(ScanLosesResults(read));

    // Scanned meters, read or not, are lost by a scan.
    scanned.push_back(NewMeter(0x20260001));
    scanned.push_back(NewMeter(0x20260002));
    scanned[1]->DailyConsumption.Values = {1.5, 2.5};
    TResultsState found = ResultsState(supported, scanned);
    EXPECT_EQ(found.ScannedMeters, 2);
    EXPECT_EQ(found.ScannedWithData, 1);
    EXPECT_EQ(found.MetersWithData, 2);
    EXPECT_TRUE(ScanLosesResults(found));

    // Each kind of new data changes the fingerprint.
    const quint64 before = found.Fingerprint;
    scanned[0]->Loggers[2].Values.append(TFw2LoggerEntry{});
    EXPECT_NE(ResultsState(supported, scanned).Fingerprint, before);
    const quint64 withLogger = ResultsState(supported, scanned).Fingerprint;
    GiveReadout(*supported[1], 46000.75);  // read again later
    EXPECT_NE(ResultsState(supported, scanned).Fingerprint, withLogger);
}

TEST(UnsavedResults, QuitAsksOnceAndAgainOnlyForNewResults)
{
    TList supported;
    supported.push_back(NewMeter());
    TList scanned;
    TKeptResults kept;
    EXPECT_FALSE(kept.MustAskOnQuit(ResultsState(supported, scanned)));  // nothing to lose

    GiveReadout(*supported[0], 46001.0);
    const TResultsState first = ResultsState(supported, scanned);
    EXPECT_TRUE(kept.MustAskOnQuit(first));
    kept.MarkDeclined(first);  // "No": stays, and the same results do not ask again
    EXPECT_FALSE(kept.MustAskOnQuit(ResultsState(supported, scanned)));

    scanned.push_back(NewMeter(0x20260005));  // a new result came
    const TResultsState second = ResultsState(supported, scanned);
    EXPECT_TRUE(kept.MustAskOnQuit(second));

    kept.MarkKept(second);  // exported or saved
    EXPECT_FALSE(kept.MustAskOnQuit(ResultsState(supported, scanned)));
    GiveReadout(*scanned[0], 46001.5);
    EXPECT_TRUE(kept.MustAskOnQuit(ResultsState(supported, scanned)));
}
