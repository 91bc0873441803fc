/*
 * Boils the two meter lists down to counts and one hash, by which a later state can be told from
 * an earlier one. ResultsState walks the supported list, then the scanned one, asks HasReadData
 * about each meter and feeds the hash through AddMeter. The meters are only read, and nothing is
 * kept between calls.
 */
#include "operations/un_unsaved_results.h"

#include "meters/Unit_Meter.h"

#include <cstring>

namespace {

// FNV-1a over the values that change when results come.
class TFingerprint {
public:
    // T must be a plain value without padding bytes, since its raw memory is hashed. The order of
    // the calls matters too.
    template <typename T>
    void Add(const T &value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) {
            m_hash ^= b;
            m_hash *= 1099511628211ull;
        }
    }
    quint64 Value() const { return m_hash; }

private:
    quint64 m_hash = 14695981039346656037ull;
};

void AddMeter(TFingerprint &fp, const TMeter &meter)
{
    fp.Add(meter.SecondaryAddress.Id);
    fp.Add(qint64(meter.Readout.size()));
    // A repeated readout with equally many records still alters the hash when its read time
    // differs.
    fp.Add(double(meter.LastReadTime));
    fp.Add(qint64(meter.DailyConsumption.Values.size()));
    for (const auto &logger : meter.Loggers)
        fp.Add(qint64(logger.Values.size()));
}

}  // namespace

bool HasReadData(const TMeter &meter)
{
    if (!meter.Readout.isEmpty() || meter.HasDailyConsumption())
        return true;
    for (int n = 0; n < int(meter.Loggers.size()); ++n)
        if (meter.HasLoggerData(n))
            return true;
    return false;
}

TResultsState ResultsState(const std::vector<std::unique_ptr<TMeter>> &supported,
                           const std::vector<std::unique_ptr<TMeter>> &scanned)
{
    TResultsState state;
    TFingerprint fp;
    for (const auto &meter : supported) {
        if (HasReadData(*meter)) {
            ++state.MetersWithData;
            AddMeter(fp, *meter);
        } else {
            // Holds the place of a meter without data, so the positions of those with data count
            // as well.
            fp.Add(qint64(-1));
        }
    }
    fp.Add(qint64(scanned.size()));
    for (const auto &meter : scanned) {
        ++state.ScannedMeters;
        if (HasReadData(*meter)) {
            ++state.MetersWithData;
            ++state.ScannedWithData;
        }
        // Scanned meters are hashed even without data, because being found is already a result.
        // Three scanned meters, one of them read, beside one read supported meter give
        // ScannedMeters 3, ScannedWithData 1 and MetersWithData 2.
        AddMeter(fp, *meter);
    }
    state.Fingerprint = state.HasResults() ? fp.Value() : 0;
    return state;
}

bool ScanLosesResults(const TResultsState &state) { return state.ScannedMeters > 0; }
