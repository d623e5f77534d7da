#pragma once

#include "domain/AiAnswerClient.h"
#include "platform/HttpClient.h"

#include <QUrl>

class QNetworkAccessManager;

// The web service's AI endpoint, GET "/v1/gemini" with the prompt as "q" and the service token as bearer.
class BrelkaApiClient final : public AiAnswerClient {
public:
    static constexpr HttpTimeouts defaultTimeouts{std::chrono::seconds(4), std::chrono::seconds(15)};

    BrelkaApiClient(QNetworkAccessManager& network, QUrl apiBaseUrl, HttpTimeouts timeouts = defaultTimeouts);
    Q_DISABLE_COPY_MOVE(BrelkaApiClient)

    // A member of the wrong type ("remaining" as text) throws a plain AppException, none of the service's
    // failure classes.
    QCoro::Task<GeminiResult> getGeminiResponse(QString prompt, QString jwt) override;

private:
    HttpClient m_http;
    QUrl m_apiBaseUrl;
    HttpTimeouts m_timeouts;
};
