/*
 * Gathers the outcome of a bus scan in three lists and reports added meters and raised baud rates
 * by index through optional callbacks. MeterFound appends without looking for duplicates, so
 * asking IsKnownMeter first is what keeps an identification number from being listed twice. Clear
 * empties all three lists without calling back.
 */
#include "operations/un_scanned_meters.h"

#include "meters/Unit_MeterType.h"

bool TScannedMeters::IsKnownMeter(uint32_t id, int currentBaud)
{
    for (size_t i = 0; i < m_meters.size(); ++i) {
        TMeter &m = *m_meters[i];
        if (m.SecondaryAddress.Id != id)
            continue;
        // The higher rate wins: a meter listed at 300 and met again at 2400 becomes 2400, while
        // the reverse changes nothing and calls nobody.
        if (m.CommParams.Baud < currentBaud) {
            m.CommParams.Baud = currentBaud;
            if (OnChanged)
                OnChanged(int(i));
        }
        return true;
    }
    return false;
}

TMeter &TScannedMeters::MeterFound(const TReadState &answer, const TCounterList &records, TFoundBy foundBy,
                                   int currentBaud)
{
    const TDataStructure structure = answer.FixedStructure ? TDataStructure::Fixed : TDataStructure::Variable;
    auto meter = std::make_unique<TMeter>(DetectType(answer.Header, records, structure));
    meter->CommParams.UseWakeup = false;
    meter->CommParams.Baud = currentBaud;
    meter->Address = answer.Address;
    meter->LastAddress = answer.Address;
    meter->SecondaryAddress = answer.Header;
    meter->FixedStructure = answer.FixedStructure;
    meter->Mode2 = answer.Mode2;
    meter->UseSecondaryAddress = foundBy == TFoundBy::Secondary;
    meter->Readout = records;
    m_meters.push_back(std::move(meter));
    // Called after the append, so the index is already valid for At; the first meter gets 0.
    if (OnAdded)
        OnAdded(int(m_meters.size()) - 1);
    // The list owns each meter on the heap, so this reference survives later additions but not
    // Clear.
    return *m_meters.back();
}

void TScannedMeters::AddCollision(int address)
{
    if (!m_collisions.contains(address))
        m_collisions.append(address);
}

void TScannedMeters::AddUnread(const TUnreadMeter &meter)
{
    m_unread.append(meter);
}

void TScannedMeters::Clear()
{
    m_meters.clear();
    m_collisions.clear();
    m_unread.clear();
}
