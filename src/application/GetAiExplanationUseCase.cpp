/*
 * Builds a prompt, obtains a service token and sends both to the AI client. A stored token is
 * preferred; without one the current account signs in. When the service refuses the token, it is
 * cleared and the request is repeated once with a fresh one.
 */
#include "application/GetAiExplanationUseCase.h"

#include "application/GeminiPromptBuilder.h"
#include "domain/BrelkaExceptions.h"

GetAiExplanationUseCase::GetAiExplanationUseCase(ServiceTokenRepository& auth, AiAnswerClient& api,
                                                 CurrentAccount currentAccount)
    : m_auth(auth), m_api(api), m_currentAccount(std::move(currentAccount)) {}

QCoro::Task<GeminiResult> GetAiExplanationUseCase::execute(QString word) {
    co_return co_await query(GeminiPromptBuilder::forDictionaryWord(word));
}

QCoro::Task<GeminiResult> GetAiExplanationUseCase::executeSuper(QString word) {
    co_return co_await query(GeminiPromptBuilder::forSuperSearch(word));
}

QCoro::Task<GeminiResult> GetAiExplanationUseCase::query(QString prompt) {
    std::optional<QString> token = co_await m_auth.getValidJwt();
    // Afterwards the token holds a value, since signing in either returns one or throws.
    if (!token) token = co_await signIn();
    try {
        co_return co_await m_api.getGeminiResponse(prompt, *token);
    } catch (const BrelkaUnauthorizedException&) {
        // Handled below: a coroutine cannot wait inside a handler.
    }
    co_await m_auth.clearJwt();
    const QString fresh = co_await signIn();
    // Outside the try block: a second refusal goes to the caller, so there is no endless retry.
    co_return co_await m_api.getGeminiResponse(prompt, fresh);
}

QCoro::Task<QString> GetAiExplanationUseCase::signIn() {
    const std::optional<GoogleAccount> account = m_currentAccount();
    if (!account) throw BrelkaUnauthorizedException();
    co_return co_await m_auth.authenticate(*account);
}
