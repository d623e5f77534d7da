/*
 * Holds the user's choice of AI service as an immutable value, converts it to and from JSON, and
 * judges the server addresses it may contain. Changes go through the with-methods, which build a
 * new object through the one trimming constructor, as does reading from JSON. The typed address is
 * stored even when it is unusable; aiServerUrl decides separately whether requests can go to it.
 */
#include "domain/AiServiceSettings.h"

#include "domain/JsonText.h"

using namespace Qt::StringLiterals;

namespace {

// These strings are the stored format: toJson writes them and fromJson compares against them, so
// changing one makes settings already saved under it unreadable.
const char* kindName(AiServiceKind kind) {
    return kind == AiServiceKind::standard ? "standard" : "openAiCompatible";
}

}  // namespace

AiServiceSettings::AiServiceSettings(AiServiceKind kind, QString baseUrl, QString model)
    : m_kind(kind), m_baseUrl(std::move(baseUrl).trimmed()), m_model(std::move(model).trimmed()) {}

AiServiceSettings AiServiceSettings::defaults(bool standardAvailable) {
    return AiServiceSettings(standardAvailable ? AiServiceKind::standard : AiServiceKind::openAiCompatible, {}, {});
}

AiServiceSettings AiServiceSettings::withKind(AiServiceKind kind) const {
    return AiServiceSettings(kind, m_baseUrl, m_model);
}

AiServiceSettings AiServiceSettings::withBaseUrl(QString baseUrl) const {
    return AiServiceSettings(m_kind, std::move(baseUrl), m_model);
}

AiServiceSettings AiServiceSettings::withModel(QString model) const {
    return AiServiceSettings(m_kind, m_baseUrl, std::move(model));
}

// Overrides the stored choice without changing it, so a user who picked the standard service gets
// it back in a build that has it.
AiServiceKind AiServiceSettings::effectiveKind(bool standardAvailable) const {
    return standardAvailable ? m_kind : AiServiceKind::openAiCompatible;
}

nlohmann::ordered_json AiServiceSettings::toJson() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["service"] = kindName(m_kind);
    map["baseUrl"] = jsonText::toStd(m_baseUrl);
    map["model"] = jsonText::toStd(m_model);
    return map;
}

std::optional<AiServiceSettings> AiServiceSettings::fromJson(const nlohmann::ordered_json& map) {
    if (!map.is_object()) return std::nullopt;
    const std::optional<QString> service = jsonText::stringMember(map, "service");
    const std::optional<QString> baseUrl = jsonText::stringMember(map, "baseUrl");
    const std::optional<QString> model = jsonText::stringMember(map, "model");
    if (!service || !baseUrl || !model) return std::nullopt;
    AiServiceKind kind;
    if (*service == QLatin1StringView(kindName(AiServiceKind::standard))) {
        kind = AiServiceKind::standard;
    } else if (*service == QLatin1StringView(kindName(AiServiceKind::openAiCompatible))) {
        kind = AiServiceKind::openAiCompatible;
    } else {
        return std::nullopt;
    }
    return AiServiceSettings(kind, *baseUrl, *model);
}

std::optional<QUrl> aiServerUrl(const QString& typed) {
    const QUrl url(typed.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != u"http"_s && url.scheme() != u"https"_s) return std::nullopt;
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) return std::nullopt;
    return url;
}

bool isOnThisComputer(const QUrl& url) {
    const QString host = url.host().toLower();
    if (host == u"localhost"_s || host.endsWith(u".localhost"_s)) return true;
    if (host == u"::1"_s || host == u"0:0:0:0:0:0:0:1"_s) return true;
    // QUrl gives IPv4 hosts in their dotted form, so a prefix test is enough for 127.0.0.0/8.
    const QStringList parts = host.split(u'.');
    // Requiring four numeric parts keeps names that merely begin with 127 out: "127.example.com"
    // has three parts, and "127.a.b.c" fails the number test.
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255) return false;
    }
    return parts.first() == u"127"_s;
}
