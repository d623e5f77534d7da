#pragma once

#include <QByteArray>
#include <QString>

namespace testing {

// "header.payload.signature" around the given payload JSON, base64url without padding unless asked; the
// signature is a fixed dummy, as the app does not check it.
inline QString jwtWithPayload(const QByteArray& payloadJson, bool padded = false) {
    const auto options =
        padded ? QByteArray::Base64UrlEncoding : QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray header = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})").toBase64(options);
    return QString::fromLatin1(header + '.' + payloadJson.toBase64(options) + ".c2lnbmF0dXJl");
}

inline QString jwtExpiringAt(qint64 expSeconds, const QByteArray& subject = "user-1") {
    return jwtWithPayload(R"({"sub":")" + subject + R"(","exp":)" + QByteArray::number(expSeconds) + "}");
}

}  // namespace testing
