#pragma once

// A call from the operation thread that must run on the GUI thread (a
// dialog, a question): it runs in the thread of receiver and the caller
// waits for its result. Called in that thread already, it runs at once. A
// receiver that is gone gives the result type's empty value.

#include <QDialog>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <optional>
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

// Opens a dialog of type Dialog (made from a record and a parent, giving its
// edited record by Config()) on config in the thread of context; true with
// the edited record on OK.
template <typename Dialog, typename Config>
bool EditInThreadOf(QObject *context, QWidget *parent, Config &config)
{
    const Config in = config;
    const auto out = CallInThreadOf(context, [parent, in]() -> std::optional<Config> {
        Dialog dialog(in, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Config();
    });
    if (!out)
        return false;
    config = *out;
    return true;
}
