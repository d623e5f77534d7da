#pragma once

#include "domain/AiAnswerClient.h"
#include "domain/GoogleAccount.h"
#include "domain/ServiceTokenRepository.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Asks the AI service about one word with the service token, signing in once more when the service refuses
// the token.
class GetAiExplanationUseCase final {
public:
    // Returns the account signed in at the moment of the call.
    using CurrentAccount = std::function<std::optional<GoogleAccount>()>;

    GetAiExplanationUseCase(ServiceTokenRepository& auth, AiAnswerClient& api, CurrentAccount currentAccount);
    Q_DISABLE_COPY_MOVE(GetAiExplanationUseCase)

    // The short explanation of the AI sheet. The word is used as given.
    QCoro::Task<GeminiResult> execute(QString word);
    // The detailed analysis of the inline search.
    QCoro::Task<GeminiResult> executeSuper(QString word);

private:
    QCoro::Task<GeminiResult> query(QString prompt);
    QCoro::Task<QString> signIn();

    ServiceTokenRepository& m_auth;
    AiAnswerClient& m_api;
    CurrentAccount m_currentAccount;
};
