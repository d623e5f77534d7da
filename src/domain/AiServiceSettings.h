#pragma once

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

// Which AI service answers: the maker's web service, or a server that speaks OpenAI's chat completions API
// (OpenAI itself, or a local one such as llama-server, Ollama or LM Studio).
enum class AiServiceKind { standard, openAiCompatible };

// The AI service chosen on the settings screen, stored under `ai_service_settings_v1`. The API key of an
// OpenAI-compatible server is a secret and lives in the credential store, never here.
class AiServiceSettings {
public:
    AiServiceSettings() = default;
    AiServiceSettings(AiServiceKind kind, QString baseUrl, QString model);

    // The standard service when the build knows its address, else an OpenAI-compatible server not yet set up.
    static AiServiceSettings defaults(bool standardAvailable);

    AiServiceKind kind() const { return m_kind; }
    // As typed, trimmed; e.g. "http://127.0.0.1:11434/v1".
    const QString& baseUrl() const { return m_baseUrl; }
    const QString& model() const { return m_model; }

    AiServiceSettings withKind(AiServiceKind kind) const;
    AiServiceSettings withBaseUrl(QString baseUrl) const;
    AiServiceSettings withModel(QString model) const;

    // The service that answers in a build with or without the standard service.
    AiServiceKind effectiveKind(bool standardAvailable) const;

    // {"service": "standard" | "openAiCompatible", "baseUrl": text, "model": text}
    nlohmann::ordered_json toJson() const;
    // None when a member is missing, of another type, or names an unknown service; other members are ignored.
    static std::optional<AiServiceSettings> fromJson(const nlohmann::ordered_json& map);

    friend bool operator==(const AiServiceSettings&, const AiServiceSettings&) = default;

private:
    AiServiceKind m_kind = AiServiceKind::openAiCompatible;
    QString m_baseUrl;
    QString m_model;
};

// The credential item that holds the API key of the OpenAI-compatible server.
inline const QString aiApiKeyCredentialName = QStringLiteral("openai_api_key_v1");

// The base URL typed on the settings screen as an address requests can go to; none unless it is http or https
// with a host.
std::optional<QUrl> aiServerUrl(const QString& typed);

// Whether requests to `url` stay on this computer (a loopback address or "localhost").
bool isOnThisComputer(const QUrl& url);
