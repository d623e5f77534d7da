#pragma once

#include "domain/AiChatClient.h"
#include "domain/AiServiceSettings.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// Asks an OpenAI-compatible server about one word, with a Japanese system message and the app's prompts.
class GetAiChatAnswerUseCase final {
public:
    // The server as set on the settings screen, with its API key; read at each call.
    using CurrentServer = std::function<QCoro::Task<AiChatServer>()>;

    static const QString systemMessage;
    static const QString connectionCheckPrompt;

    GetAiChatAnswerUseCase(AiChatClient& client, CurrentServer currentServer);
    Q_DISABLE_COPY_MOVE(GetAiChatAnswerUseCase)

    // The short explanation of the AI sheet, streamed into `sink`. The word is used as given.
    QCoro::Task<QString> execute(QString word, AiChatClient::TextSink sink, Cancellation* cancellation);
    // The detailed analysis of the inline search, returned whole.
    QCoro::Task<QString> executeSuper(QString word, Cancellation* cancellation);
    // One tiny plain request to `server`; returns what it answered.
    QCoro::Task<QString> checkConnection(AiChatServer server);

    // The messages of one question: the system message, then the prompt.
    static QList<AiChatMessage> messagesFor(const QString& prompt);
    // The server that `settings` and `apiKey` describe. Throws AiServiceException (notConfigured) without an
    // address or a model.
    static AiChatServer serverFrom(const AiServiceSettings& settings, const QString& apiKey);

private:
    AiChatClient& m_client;
    CurrentServer m_currentServer;
};
