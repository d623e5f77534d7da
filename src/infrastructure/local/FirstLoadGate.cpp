/*
 * Callers of ready() park their coroutine handles in a queue, and run() resumes them one by one
 * from the front once the read has ended, even if it threw.
 */
#include "infrastructure/local/FirstLoadGate.h"

class FirstLoadGate::Wait {
public:
    explicit Wait(FirstLoadGate& gate) : m_gate(gate) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { m_gate.m_waiting.push_back(waiter); }
    void await_resume() const noexcept {}

private:
    FirstLoadGate& m_gate;
};

FirstLoadGate::FirstLoadGate(std::function<QCoro::Task<>()> read) : m_read(std::move(read)) {}

FirstLoadGate::~FirstLoadGate() = default;

void FirstLoadGate::start() {
    run();
}

QCoro::Task<> FirstLoadGate::run() {
    // Held in the coroutine frame, so it can still be checked after the read or a resumed waiter
    // has destroyed the gate.
    const std::weak_ptr<int> alive = m_lifetime;
    m_loading = true;
    std::exception_ptr failure;
    try {
        co_await m_read();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    m_loading = false;
    m_loaded = !failure;
    m_failure = failure;
    // A waiter may start a new read after a failure; the rest then wait for that one.
    while (!m_waiting.empty() && !m_loading) {
        const std::coroutine_handle<> waiter = m_waiting.front();
        m_waiting.pop_front();
        waiter.resume();
        if (alive.expired()) co_return;
    }
}

QCoro::Task<> FirstLoadGate::ready() {
    // While run() is still draining the queue, a late caller lines up behind it even though the
    // state is loaded.
    if (m_loaded && m_waiting.empty()) co_return;
    if (!m_loaded && !m_loading) start();
    Wait wait(*this);
    co_await wait;
    if (!m_loaded) std::rethrow_exception(m_failure);
}
