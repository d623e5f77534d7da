// The service token as the credential store hands it back, and the same input as the payload of a well-formed
// token, which reaches the JSON reading far more often than random text does.
#include "FuzzInput.h"
#include "infrastructure/external/brelka/BrelkaReplies.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr qint64 now = 1'741'305'900'000'000;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    brelkaReply::isTokenDue(fuzzing::utf8Text(data, size), now, 300);

    const auto base64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QString wrapped = QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9." + bytes.toBase64(base64) + ".c2lnbmF0dXJl");
    brelkaReply::isTokenDue(wrapped, now, 300);
    brelkaReply::isTokenDue(wrapped, std::numeric_limits<qint64>::max(), 300);
    brelkaReply::isTokenDue(wrapped, std::numeric_limits<qint64>::min(), 300);
    return 0;
}
