#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

// A service or state holder made by its factory on first read and kept until the container goes away.
template<typename T>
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
template<typename T>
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
