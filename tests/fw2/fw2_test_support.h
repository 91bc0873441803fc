#pragma once

// What the second-generation tests share: the frames a master sends to a
// simulated meter handled directly, the memory bytes of its image answer,
// and for the tests over the bus a meter record at an address and the
// message of a failing step.

#include "sim_meter.h"

#include "meters/Unit_Meter.h"
#include "transport/un_exception.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace fw2test {

inline QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A SND_UD with CI 51h and a REQ_UD2 to address 5.
inline TSimFrame SndUd(const QByteArray &data)
{
    TSimFrame f;
    f.Long = true;
    f.C = 0x53;
    f.A = 5;
    f.CI = 0x51;
    f.Data = data;
    return f;
}

inline TSimFrame ReqUd2()
{
    TSimFrame f;
    f.C = 0x5B;
    f.A = 5;
    return f;
}

inline const TSimTime kNow{};

// The memory bytes of an image answer to a request with command bytes of commandLength.
inline QByteArray ImageData(const QByteArray &reply, int commandLength)
{
    return reply.mid(19 + commandLength, reply.size() - 21 - commandLength);
}

// A meter of type at address on the test bus's rate, without wake-up.
inline TMeter Fw2At(uint8_t type, uint8_t address, int baud, uint8_t variant = 0)
{
    TMeter m(type);
    m.CommParams.Baud = baud;
    m.CommParams.UseWakeup = false;
    m.Address = address;
    m.Fw2Variant = variant;
    return m;
}

// The message step fails with, or "no failure".
inline QString Message(const std::function<void()> &step)
{
    try {
        step();
    } catch (const EQuillonException &e) {
        return e.Message();
    }
    return QStringLiteral("no failure");
}

}  // namespace fw2test
