#pragma once

#include "domain/AppException.h"

#include <QString>

#include <optional>

// The signed-in Google user as the sign-in facility reports it.
struct GoogleAccount {
    QString displayName;
    QString email;
    QString id;
    std::optional<QString> photoUrl;
    // Sent to the web service to obtain its own token; none when the facility has none.
    std::optional<QString> idToken;

    friend bool operator==(const GoogleAccount&, const GoogleAccount&) = default;
};

// A sign-in the facility ended: `code` names the reason (for example "canceled").
class GoogleSignInException : public AppException {
public:
    GoogleSignInException(QString code, std::optional<QString> description)
        : AppException(description && !description->isEmpty() ? code + QStringLiteral(": ") + *description : code),
          m_code(std::move(code)),
          m_description(std::move(description)) {}

    const QString& code() const { return m_code; }
    const std::optional<QString>& description() const { return m_description; }

private:
    QString m_code;
    std::optional<QString> m_description;
};
