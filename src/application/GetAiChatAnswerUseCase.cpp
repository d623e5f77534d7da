/*
 * Puts a question about a word to a chat server and returns the answer. The two question methods
 * first await the current server, then wrap a built prompt with messagesFor and hand both to the
 * client. The connection check skips these steps and uses the server it is given, while serverFrom
 * turns settings into such a server or throws.
 */
#include "application/GetAiChatAnswerUseCase.h"

#include "application/GeminiPromptBuilder.h"
#include "domain/AiServiceException.h"

using namespace Qt::StringLiterals;

const QString GetAiChatAnswerUseCase::systemMessage =
    u"あなたは日本語と中国語を学ぶ人を助ける辞書アシスタントです。日本語で、簡潔に答えてください。"_s;
const QString GetAiChatAnswerUseCase::connectionCheckPrompt = u"「OK」とだけ答えてください。"_s;

GetAiChatAnswerUseCase::GetAiChatAnswerUseCase(AiChatClient& client, CurrentServer currentServer)
    : m_client(client), m_currentServer(std::move(currentServer)) {}

// The word and the sink are taken by value because the coroutine may suspend before using them.
// The cancellation is only a pointer, so its object must outlive the task.
QCoro::Task<QString> GetAiChatAnswerUseCase::execute(QString word, AiChatClient::TextSink sink,
                                                     Cancellation* cancellation) {
    AiChatServer server = co_await m_currentServer();
    co_return co_await m_client.complete(std::move(server), messagesFor(GeminiPromptBuilder::forDictionaryWord(word)),
                                         std::move(sink), cancellation);
}

QCoro::Task<QString> GetAiChatAnswerUseCase::executeSuper(QString word, Cancellation* cancellation) {
    AiChatServer server = co_await m_currentServer();
    // Streamed all the same, so that a slow local model is held to the idle limit rather than the first-byte one.
    co_return co_await m_client.complete(
        std::move(server), messagesFor(GeminiPromptBuilder::forSuperSearch(word)), [](const QString&) {}, cancellation);
}

// Sends no system message, an empty sink and no cancellation.
QCoro::Task<QString> GetAiChatAnswerUseCase::checkConnection(AiChatServer server) {
    QList<AiChatMessage> messages{AiChatMessage{u"user"_s, connectionCheckPrompt}};
    co_return co_await m_client.complete(std::move(server), std::move(messages), {}, nullptr);
}

QList<AiChatMessage> GetAiChatAnswerUseCase::messagesFor(const QString& prompt) {
    return {AiChatMessage{u"system"_s, systemMessage}, AiChatMessage{u"user"_s, prompt}};
}

// The address is checked first, so its message wins when the model is missing too. The key is
// passed on unchecked, even when empty.
AiChatServer GetAiChatAnswerUseCase::serverFrom(const AiServiceSettings& settings, const QString& apiKey) {
    using Kind = AiServiceException::Kind;
    const std::optional<QUrl> url = aiServerUrl(settings.baseUrl());
    if (!url) {
        throw AiServiceException(Kind::notConfigured,
                                 u"設定の「AI」でサーバーのベース URL（http:// または https://）を入力してください"_s);
    }
    if (settings.model().isEmpty())
        throw AiServiceException(Kind::notConfigured, u"設定の「AI」でモデルを選んでください"_s);
    return AiChatServer{*url, settings.model(), apiKey};
}
