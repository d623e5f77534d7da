#pragma once

#include "domain/GeminiResult.h"
#include "platform/HttpClient.h"

#include <QString>

#include <optional>

// What the web service's replies and its stored token mean, apart from the requests that fetch them.
namespace brelkaReply {

// The service token of a successful "/auth/google" reply: the body's non-empty "token" text, else the value of
// the first non-empty cookie named "token". None when the reply carries neither.
std::optional<QString> serviceToken(const HttpResponse& response);

// The answer of a successful "/v1/gemini" reply. Throws BrelkaApiException when the body holds no "message"
// text, and a plain AppException when a count is of the wrong type or out of range.
GeminiResult geminiResult(const HttpResponse& response);

// True when the stored token cannot be read or its `exp` is less than `marginSeconds` away from `now`.
bool isTokenDue(const QString& jwt, qint64 nowMicrosecondsSinceEpoch, qint64 marginSeconds);

}  // namespace brelkaReply
