#pragma once

// Helpers of the set-command tests on the simulated bus.

#include "ops_test_support.h"

namespace ops {

// The long frames (SND_UD) the simulator received, whole.
inline QVector<QByteArray> LongFrames(TSimulator &sim)
{
    QVector<QByteArray> out;
    for (const QByteArray &f : ReceivedFrames(sim))
        if (f.size() >= 9 && uint8_t(f.at(0)) == 0x68)
            out << f;
    return out;
}

inline QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

}  // namespace ops
