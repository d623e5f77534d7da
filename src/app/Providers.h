#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A service or state holder made by its factory on first read and kept until the container goes away.
template <typename T>
class Provider {
public:
    using Factory = std::function<std::unique_ptr<T>()>;

    explicit Provider(Factory factory) : m_factory(std::move(factory)) {}
    Q_DISABLE_COPY_MOVE(Provider)

    T& read() {
        if (!m_instance) m_instance = m_factory();
        return *m_instance;
    }
    bool isCreated() const { return m_instance != nullptr; }

private:
    Factory m_factory;
    std::unique_ptr<T> m_instance;
};

// The signal half of a state cell; a template cannot carry signals itself.
class StateCellSignals : public QObject {
    Q_OBJECT

signals:
    void changed();
};

// A single watchable value that any screen may set.
template <typename T>
class StateCell : public StateCellSignals {
public:
    explicit StateCell(T initial = T()) : m_value(std::move(initial)) {}

    const T& value() const { return m_value; }
    void set(T value) {
        m_value = std::move(value);
        emit changed();
    }

private:
    T m_value;
};

// A service the container hands out but does not make or own, such as a platform service; it is looked up on
// each read.
template <typename T>
class ServiceRef {
public:
    using Lookup = std::function<T&()>;

    explicit ServiceRef(Lookup lookup) : m_lookup(std::move(lookup)) {}
    Q_DISABLE_COPY_MOVE(ServiceRef)

    T& read() const { return m_lookup(); }

private:
    Lookup m_lookup;
};

// The signal half of an async value.
class AsyncValueSignals : public QObject {
    Q_OBJECT

signals:
    void changed();
};

// The result of one asynchronous computation, started the first time it is watched: loading, then the value or
// the failure. changed() is emitted when it leaves loading, and when restart() puts it back to loading.
template <typename T>
class AsyncValue : public AsyncValueSignals {
public:
    enum class Status { loading, value, failure };
    using Computation = std::function<QCoro::Task<T>()>;

    explicit AsyncValue(Computation computation) : m_computation(std::move(computation)) {}
    Q_DISABLE_COPY_MOVE(AsyncValue)

    // Starts the computation unless it has started before. Connect to changed() first: a computation that
    // completes at once emits it from within this call.
    void watch() {
        if (m_started) return;
        m_started = true;
        m_running = run();
    }
    // Runs the computation again (after a failure, say); the result of a run still under way is dropped.
    void restart() {
        m_started = true;
        ++m_run;
        m_status = Status::loading;
        m_value.reset();
        m_failure = nullptr;
        emit changed();
        m_running = run();
    }
    bool isStarted() const { return m_started; }
    Status status() const { return m_status; }
    // Only while status() is value.
    const T& value() const { return *m_value; }
    // Only while status() is failure.
    std::exception_ptr failure() const { return m_failure; }

private:
    QCoro::Task<> run() {
        QPointer<AsyncValueSignals> self(this);
        const quint64 run = m_run;
        // The computation outlives this call, so it is kept by value in the coroutine frame.
        Computation computation = m_computation;
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            result = co_await computation();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || run != m_run) co_return;
        if (failure) {
            m_failure = failure;
            m_status = Status::failure;
        } else {
            m_value = std::move(result);
            m_status = Status::value;
        }
        emit changed();
    }

    Computation m_computation;
    bool m_started = false;
    Status m_status = Status::loading;
    std::optional<T> m_value;
    std::exception_ptr m_failure;
    quint64 m_run = 0;
    QCoro::Task<> m_running;
};
