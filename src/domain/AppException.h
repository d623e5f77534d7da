#pragma once

#include <QString>

#include <exception>
#include <string>

// Base of every failure the app raises; `message()` is the text form a screen may show or log. `detail()` is the
// technical cause (a library's own English text, say), for the log and the "エラー詳細" dialog only; `what()` holds
// both.
class AppException : public std::exception {
public:
    explicit AppException(QString message, QString detail = {})
        : m_message(std::move(message)),
          m_detail(std::move(detail)),
          m_utf8((m_detail.isEmpty() ? m_message : m_message + QStringLiteral(" (") + m_detail + QLatin1Char(')'))
                     .toStdString()) {}

    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    QString m_detail;
    std::string m_utf8;
};

// The preferences store could not read or write.
class StorageException : public AppException {
public:
    using AppException::AppException;
};
