#pragma once

#include "platform/KeyValueStore.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace fuzzing {

// A property the code promises did not hold: libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz property violated: %s\n", what);
    std::abort();
}

inline QString utf8Text(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A copy of the text in a buffer of exactly its length, so that AddressSanitizer sees a read past its end
// (a QString keeps a terminating zero and spare room behind its characters).
class ExactText {
public:
    explicit ExactText(QStringView text) : m_size(text.size()), m_units(new char16_t[std::size_t(text.size())]) {
        std::copy(text.utf16(), text.utf16() + text.size(), m_units.get());
    }
    QStringView view() const { return QStringView(m_units.get(), m_size); }

private:
    qsizetype m_size;
    std::unique_ptr<char16_t[]> m_units;
};

// Preferences that answer at once, so a store's coroutine has finished when its call returns.
class HeldKeyValueStore final : public KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        const auto it = m_values.constFind(key);
        co_return it == m_values.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        m_values.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> m_values;
};

template <typename T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::optional<T>& out) {
    out = co_await std::move(task);
}

inline QCoro::Task<> awaitInto(QCoro::Task<> task, bool& done) {
    co_await std::move(task);
    done = true;
}

// The result of a task that finishes without waiting.
template <typename T>
T finished(QCoro::Task<T> task) {
    std::optional<T> out;
    awaitInto(std::move(task), out);
    if (!out) fail("a store waited or threw although its preferences answer at once");
    return std::move(*out);
}

inline void finished(QCoro::Task<> task) {
    bool done = false;
    awaitInto(std::move(task), done);
    if (!done) fail("a store waited or threw although its preferences answer at once");
}

}  // namespace fuzzing
