#pragma once

#include "domain/AppException.h"

// Failures of the maker's web service; `message()` is the text form the AI screens show.
class BrelkaApiException : public AppException {
public:
    explicit BrelkaApiException(QString reason)
        : AppException(QStringLiteral("BrelkaApiException: ") + reason), m_reason(std::move(reason)) {}

    // The message without the class name.
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// The service refused the Google ID token or the service token, or nobody is signed in.
class BrelkaUnauthorizedException : public AppException {
public:
    BrelkaUnauthorizedException() : AppException(QStringLiteral("BrelkaUnauthorizedException: 認証されていません")) {}
};

// The account may not use the AI features.
class BrelkaForbiddenException : public AppException {
public:
    BrelkaForbiddenException()
        : AppException(QStringLiteral("BrelkaForbiddenException: AI機能の利用が許可されていません")) {}
};

// The monthly allowance is used up.
class BrelkaRateLimitException : public AppException {
public:
    BrelkaRateLimitException()
        : AppException(QStringLiteral("BrelkaRateLimitException: 今月のAI利用回数の上限に達しました")) {}
};
