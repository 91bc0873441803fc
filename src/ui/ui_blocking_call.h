#pragma once

// A call from the operation thread that must run on the GUI thread (a
// dialog, a question): it runs in the thread of receiver and the caller
// waits for its result. Called in that thread already, it runs at once. A
// receiver that is gone gives the result type's empty value.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

template <typename F>
auto CallInThreadOf(QObject *receiver, F f) -> decltype(f())
{
    using R = decltype(f());
    if (receiver && QThread::currentThread() == receiver->thread())
        return f();
    if constexpr (std::is_void_v<R>) {
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(f), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(f), Qt::BlockingQueuedConnection, &result);
        return result;
    }
}
