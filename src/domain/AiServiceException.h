#pragma once

#include "domain/AppException.h"

// A failure of an OpenAI-compatible server. `message()` is the short text a person can act on; `detail()` is
// what the server itself said (its error.message), or the network's own account, for the "エラー詳細" dialog.
class AiServiceException : public AppException {
public:
    enum class Kind {
        notConfigured,  // no address or no model set
        unauthorized,   // 401, 403
        modelNotFound,  // 404 naming the model
        notFound,       // another 404: most likely a wrong base URL
        rateLimited,    // 429
        serverError,    // 5xx
        refused,        // other 4xx
        notRunning,     // connection refused by a server on this computer
        connection,     // no connection otherwise
        tls,            // the TLS handshake failed
        timeout,        // no connection, no first byte or no next byte in time
        interrupted,    // the connection broke off
        notJson,        // a reply that is neither JSON nor an event stream of JSON
        streamError,    // the server put an error object into the event stream
        incomplete,     // the event stream ended without "[DONE]"
    };

    AiServiceException(Kind kind, QString message, QString detail = {})
        : AppException(std::move(message)), m_kind(kind), m_detail(std::move(detail)) {}

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_detail;
};
