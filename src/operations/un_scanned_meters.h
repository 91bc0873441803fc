#pragma once

// The list of meters a bus scan found. Both the window (its "scanned meters"
// list) and the command-line tool keep one; the scan asks it whether a meter
// is known already and hands it every meter that answered alone. Scanned
// meters are never stored in the settings.

#include "mbus/un_mbusp.h"
#include "meters/Unit_Meter.h"

#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class TScannedMeters {
public:
    // True when a meter with this identification number is in the list; its
    // baud rate is then raised to currentBaud when it was found at a lower one.
    bool IsKnownMeter(uint32_t id, int currentBaud);
    // Adds the meter that answered: its type detected from the answer, its
    // baud rate the line's current one, its addresses and identification from
    // the answer, and a copy of the records read.
    TMeter &MeterFound(const TReadState &answer, const TCounterList &records, TFoundBy foundBy, int currentBaud);
    // Primary addresses at which several meters answered during the scan.
    void AddCollision(int address);
    // A meter that answered a probe alone but could not be read.
    void AddUnread(const TUnreadMeter &meter);

    void Clear();
    int Count() const { return int(m_meters.size()); }
    TMeter &At(int index) { return *m_meters.at(size_t(index)); }
    const TMeter &At(int index) const { return *m_meters.at(size_t(index)); }
    const QVector<int> &Collisions() const { return m_collisions; }
    const QVector<TUnreadMeter> &Unread() const { return m_unread; }

    // Told when a meter was added, and when a listed meter's row changed
    // (its baud rate); the window updates its rows from these.
    std::function<void(int index)> OnAdded;
    std::function<void(int index)> OnChanged;

private:
    std::vector<std::unique_ptr<TMeter>> m_meters;
    QVector<int> m_collisions;
    QVector<TUnreadMeter> m_unread;
};
