/*
 * Reads the release announcement out of a page's meta tags and judges it against the running
 * version. Both judgements go through one numeric comparison, so "1.10.0" ranks above "1.9.2",
 * which plain text order would reverse.
 */
#include "infrastructure/update/UpdateInfo.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The first matching tag wins. Empty content never matches, since the pattern asks for at least
// one character, so an empty tag counts as missing.
std::optional<QString> metaContent(const QString& html, const QString& name) {
    const QRegularExpression pattern(
        u"<meta\\s+name=\""_s + QRegularExpression::escape(name) + u"\"\\s+content=\"([^\"]+)\""_s,
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(html);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

qint64 pieceAt(const QStringList& pieces, qsizetype index) {
    // A short version is padded with zeros: "1.2" equals "1.2.0".
    if (index >= pieces.size()) return 0;
    bool ok = false;
    const qint64 value = pieces[index].toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

UpdateInfo::UpdateInfo(QString version, QString downloadUrl, std::optional<QString> minVersion, QString appVersion)
    : m_version(std::move(version)),
      m_downloadUrl(std::move(downloadUrl)),
      m_minVersion(std::move(minVersion)),
      m_appVersion(std::move(appVersion)) {}

std::optional<UpdateInfo> UpdateInfo::fromHtml(const QString& html, const QString& appVersion) {
    auto version = metaContent(html, u"mivora:version"_s);
    auto downloadUrl = metaContent(html, u"mivora:download-url"_s);
    if (!version || !downloadUrl) return std::nullopt;
    return UpdateInfo(std::move(*version), std::move(*downloadUrl), metaContent(html, u"mivora:min-version"_s),
                      appVersion);
}

int UpdateInfo::compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (qsizetype i = 0; i < 3; ++i) {
        const qint64 l = pieceAt(left, i);
        const qint64 r = pieceAt(right, i);
        // The first differing piece decides: for "2.0.5" and "2.1.0" the middle pair 0 and 1 gives
        // -1, and the 5 is not looked at.
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

bool UpdateInfo::isUpdateAvailable() const {
    return compareVersions(m_version, m_appVersion) > 0;
}

bool UpdateInfo::isForceUpdate() const {
    // Without a minimum on the page no update is forced.
    return m_minVersion && compareVersions(*m_minVersion, m_appVersion) > 0;
}
