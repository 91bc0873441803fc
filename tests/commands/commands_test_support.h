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

// A second-generation meter at 9600 baud with the device part fw2 and its
// telegrams (a JSON list of telegram objects, without the brackets).
inline QString Fw2Meter(int type, int address, int version, const QString &fw2, const QString &telegrams)
{
    return QStringLiteral(
               R"({"type":%1,"address":%2,"id":"2026%3","manufacturer":"QXA","version":%4,"medium":4,"baud":9600,)"
               R"("telegrams":[%5],"device":{"fw2":{%6}}})")
        .arg(type)
        .arg(address)
        .arg(address, 4, 10, QLatin1Char('0'))
        .arg(version)
        .arg(telegrams, fw2);
}

inline QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

}  // namespace ops
