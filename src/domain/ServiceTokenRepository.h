#pragma once

#include "domain/GoogleAccount.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The web service's own token: obtained with a Google sign-in, kept between runs, forgotten on request.
class ServiceTokenRepository {
public:
    virtual ~ServiceTokenRepository() = default;

    // Signs in at the service with the account's ID token and stores the token it returns.
    // Throws BrelkaUnauthorizedException, BrelkaForbiddenException or BrelkaApiException.
    virtual QCoro::Task<QString> authenticate(GoogleAccount account) = 0;
    // The stored token while it has more than five minutes left; a stale or unreadable one is removed.
    virtual QCoro::Task<std::optional<QString>> getValidJwt() = 0;
    virtual QCoro::Task<> clearJwt() = 0;
};
