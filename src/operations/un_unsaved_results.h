#pragma once

// What the technician has in the window and would lose: the meters a scan
// found and every readout, daily consumption and logger read since the
// start. The window asks before a scan empties the "Scanned" list and before
// it quits with results that were neither exported nor saved; this unit
// decides when, without widgets.

#include <QtGlobal>

#include <memory>
#include <vector>

class TMeter;

// The results in the two meter lists at one moment.
struct TResultsState {
    int ScannedMeters = 0;     // meters in the "Scanned" list
    int ScannedWithData = 0;   // of them: with a readout, daily consumption or logger entries
    int MetersWithData = 0;    // in both lists: with a readout, daily consumption or logger entries
    // Changes whenever a meter is found, read or gets history data.
    quint64 Fingerprint = 0;

    bool HasResults() const { return ScannedMeters > 0 || MetersWithData > 0; }
};

// Whether a meter holds anything read from it (readout records, daily
// consumption, logger entries).
bool HasReadData(const TMeter &meter);

TResultsState ResultsState(const std::vector<std::unique_ptr<TMeter>> &supported,
                           const std::vector<std::unique_ptr<TMeter>> &scanned);

// Whether a scan would lose work: the "Scanned" list it empties holds meters.
// The supported list keeps its readouts over a scan.
bool ScanLosesResults(const TResultsState &state);

// Remembers which results were kept (exported or saved) and which the user
// chose to leave once (a "No" to quitting), so that quitting asks only about
// results that are new since.
class TKeptResults {
public:
    // An export or a saved log: what is there now is kept.
    void MarkKept(const TResultsState &state) { m_kept = state.Fingerprint; }
    // The user answered "No" to quitting: the same results do not ask again.
    void MarkDeclined(const TResultsState &state) { m_declined = state.Fingerprint; }
    // Quitting now has to ask first.
    bool MustAskOnQuit(const TResultsState &state) const
    {
        return state.HasResults() && state.Fingerprint != m_kept && state.Fingerprint != m_declined;
    }

private:
    quint64 m_kept = 0;
    quint64 m_declined = 0;
};
