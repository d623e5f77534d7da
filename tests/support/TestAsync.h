#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

namespace testing {

// Runs a task to completion on a local event loop; throws when it has not finished within `timeoutMs`,
// and rethrows what the task threw. QtTest reports a thrown exception as a failure of the test function.
template <typename T>
T waitFor(QCoro::Task<T> task, int timeoutMs = 10000) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto watcher = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                result = co_await task;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    }();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) throw std::runtime_error("the task did not finish in time");
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Spins the event loop until `condition` holds or the time is up; returns whether it holds.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 10000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (condition()) return true;
    poll.start(1);
    loop.exec();
    return condition();
}

}  // namespace testing
