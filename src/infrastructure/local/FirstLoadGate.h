#pragma once

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

// The first read of a state holder, which the holder's operations wait for. Waiting operations resume in the
// order they were issued, so a change made before the read has completed neither loses the stored records nor
// is undone by them.
class FirstLoadGate {
public:
    // `read` fetches the stored state and puts it in place; it throws when the store cannot be read.
    explicit FirstLoadGate(std::function<QCoro::Task<>()> read);
    ~FirstLoadGate();
    FirstLoadGate(const FirstLoadGate&) = delete;
    FirstLoadGate& operator=(const FirstLoadGate&) = delete;

    // Starts the read without waiting for it; a failure is kept for the next ready().
    void start();
    // Returns once the state has been read and the operations issued earlier have had their turn. A failed read
    // is tried again, and rethrown when it fails again, so that no operation overwrites records it could not read.
    QCoro::Task<> ready();

private:
    class Wait;
    QCoro::Task<> run();

    std::function<QCoro::Task<>()> m_read;
    bool m_loaded = false;
    bool m_loading = false;
    std::exception_ptr m_failure;
    std::deque<std::coroutine_handle<>> m_waiting;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
