#pragma once

#include "domain/AiChatClient.h"
#include "platform/HttpClient.h"

#include <chrono>

class QNetworkAccessManager;

// When a request that failed with 429 or 5xx is sent again: at most `retries` times, never once any part of
// the answer has arrived; after the server's retry-after when it asks for one no longer than `longestWait`
// (a longer one ends the attempts), else after `firstDelay`, doubled each time.
struct AiRetryPolicy {
    int retries = 2;
    std::chrono::milliseconds firstDelay{std::chrono::seconds(1)};
    std::chrono::milliseconds longestWait{std::chrono::seconds(10)};
};

// OpenAI's chat completions API: POST {base}/chat/completions with the model and the messages, the API key as
// bearer when there is one, "stream": true for a streamed reply, read as server-sent events; a plain JSON
// reply is read as well, for servers that do not stream. GET {base}/models lists the models.
class OpenAiChatClient final : public AiChatClient {
public:
    static constexpr HttpTimeouts listTimeouts{std::chrono::seconds(10), std::chrono::seconds(30)};

    explicit OpenAiChatClient(QNetworkAccessManager& network, HttpStreamTimeouts timeouts = {},
                              AiRetryPolicy retry = {});
    Q_DISABLE_COPY_MOVE(OpenAiChatClient)

    QCoro::Task<QString> complete(AiChatServer server, QList<AiChatMessage> messages, TextSink sink,
                                  Cancellation* cancellation) override;
    QCoro::Task<QStringList> listModels(AiChatServer server) override;

private:
    QCoro::Task<QString> completeOnce(const HttpRequest& request, const AiChatServer& server, const TextSink& sink,
                                      Cancellation* cancellation);

    HttpClient m_http;
    HttpStreamTimeouts m_timeouts;
    AiRetryPolicy m_retry;
};
