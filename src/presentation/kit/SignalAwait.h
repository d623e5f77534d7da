#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>

#include <coroutine>

namespace kit {

// Waits until `object` emits `signal` (true) or is destroyed first (false), so that a widget closed together
// with its window never leaves its waiter suspended forever. The waiter resumes on a later turn of the event
// loop, never inside the emission, so it may delete the object straight away.
template <typename T, typename Signal>
QCoro::Task<bool> signalOrDestroyed(T* object, Signal signal) {
    struct Awaiter {
        Awaiter(T* watched, Signal awaited) : object(watched), signal(awaited) {}

        T* object;
        Signal signal;
        bool emitted = false;
        QMetaObject::Connection onSignal;
        QMetaObject::Connection onDestroyed;

        bool await_ready() const noexcept { return object == nullptr; }

        void await_suspend(std::coroutine_handle<> waiter) {
            const auto finish = [this, waiter](bool fromSignal) {
                QObject::disconnect(onSignal);
                QObject::disconnect(onDestroyed);
                emitted = fromSignal;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
            };
            onSignal = QObject::connect(object, signal, QCoreApplication::instance(), [finish] { finish(true); });
            onDestroyed = QObject::connect(object, &QObject::destroyed, QCoreApplication::instance(),
                                           [finish] { finish(false); });
        }

        bool await_resume() const noexcept { return emitted; }
    };
    co_return co_await Awaiter(object, signal);
}

}  // namespace kit
