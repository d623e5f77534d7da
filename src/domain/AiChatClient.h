#pragma once

#include "domain/Cancellation.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

struct AiChatMessage {
    QString role;  // "system" or "user"
    QString content;
};

// Where a chat request goes: the server's base URL (ending before "/chat/completions"), the model and the
// API key, empty when the server needs none.
struct AiChatServer {
    QUrl baseUrl;
    QString model;
    QString apiKey;
};

// A server that speaks OpenAI's chat completions API.
class AiChatClient {
public:
    // Receives each piece of the answer as it arrives.
    using TextSink = std::function<void(const QString& piece)>;

    virtual ~AiChatClient() = default;

    // The whole answer. With a sink the reply is streamed and every piece goes to the sink before the answer
    // returns; without, the server is asked for one plain reply. Throws AiServiceException, or
    // CancelledException once `cancellation` fires.
    virtual QCoro::Task<QString> complete(AiChatServer server, QList<AiChatMessage> messages, TextSink sink,
                                          Cancellation* cancellation) = 0;
    // The model names the server offers, in its order. Throws AiServiceException.
    virtual QCoro::Task<QStringList> listModels(AiChatServer server) = 0;
};
