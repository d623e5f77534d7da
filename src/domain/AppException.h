#pragma once

#include <QString>

#include <exception>
#include <string>

// Base of every failure the app raises; `message()` is the text form a screen may show or log.
class AppException : public std::exception {
public:
    explicit AppException(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The preferences store could not read or write.
class StorageException : public AppException {
public:
    using AppException::AppException;
};
