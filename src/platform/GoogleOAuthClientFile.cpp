/*
 * Reads the OAuth client from a JSON file and turns each way the file can be unusable into a
 * message for the user. An absent file gives an empty reading, a usable one only a client, a
 * rejected one only a problem. The checks run one after another, and the first that fails decides
 * the message.
 */
#include "platform/GoogleOAuthClientFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Far more than any client file; a larger one is not what the console gave.
constexpr qint64 maxFileBytes = 64 * 1024;

GoogleOAuthClientFileReading unusable(const QString& reason) {
    // The callers pass fixed texts as the reason, which keeps the file's own values out of the
    // message.
    return {std::nullopt,
            u"Googleのクライアント設定ファイル（%1）を使えません: %2"_s.arg(GoogleOAuthClientFile::fileName, reason)};
}

}  // namespace

QString GoogleOAuthClientFile::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(fileName);
}

GoogleOAuthClientFileReading GoogleOAuthClientFile::read(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return unusable(u"ファイルを開けません"_s);
    // Checked before readAll() so that a huge file is never loaded; exactly 65536 bytes still
    // passes.
    if (file.size() > maxFileBytes) return unusable(u"ファイルが大きすぎます"_s);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return unusable(u"JSONとして読めません"_s);
    }
    const QJsonValue installed = document.object().value(u"installed"_s);
    if (!installed.isObject()) {
        return unusable(
            u"「installed」の項目がありません。種類「デスクトップ アプリ」のクライアントのファイルを置いてください"_s);
    }
    const QJsonObject fields = installed.toObject();
    const QJsonValue clientId = fields.value(u"client_id"_s);
    // An identifier of nothing but spaces counts as missing. The secret below is taken as written,
    // without trimming.
    if (!clientId.isString() || clientId.toString().trimmed().isEmpty()) return unusable(u"client_id がありません"_s);
    const QJsonValue clientSecret = fields.value(u"client_secret"_s);
    // Google's token endpoint refuses a desktop client without its secret.
    if (!clientSecret.isString() || clientSecret.toString().isEmpty()) return unusable(u"client_secret がありません"_s);
    return {GoogleOAuthClient{clientId.toString().trimmed(), clientSecret.toString()}, std::nullopt};
}
