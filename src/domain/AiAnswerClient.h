#pragma once

#include "domain/GeminiResult.h"

#include <QCoroTask>
#include <QString>

// Asks the web service's AI endpoint one prompt.
class AiAnswerClient {
public:
    virtual ~AiAnswerClient() = default;

    // Throws BrelkaUnauthorizedException (token refused), BrelkaForbiddenException, BrelkaRateLimitException or
    // BrelkaApiException.
    virtual QCoro::Task<GeminiResult> getGeminiResponse(QString prompt, QString jwt) = 0;
};
