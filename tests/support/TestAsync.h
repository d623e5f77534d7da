#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

namespace testing {

namespace detail {

template <typename T, typename Result>
QCoro::Task<> driveTask(QCoro::Task<T> task, Result* result, std::exception_ptr* failure, bool* done,
                        QEventLoop* loop) {
    // Parameters, not lambda captures: a coroutine outlives the closure object that started it.
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            *result = co_await task;
        }
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
    loop->quit();
}

}  // namespace detail

// Runs a task to completion on a local event loop; throws when it has not finished within `timeoutMs`,
// and rethrows what the task threw.
template <typename T>
T waitFor(QCoro::Task<T> task, int timeoutMs = 10000) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto driver = detail::driveTask(std::move(task), &result, &failure, &done, &loop);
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
