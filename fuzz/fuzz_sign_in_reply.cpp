// The web service's sign-in reply. Input: the Set-Cookie header as the network layer joins it (one cookie a
// line), a zero byte, then the body; without a zero byte the whole input is the body.
#include "FuzzInput.h"
#include "infrastructure/external/brelka/BrelkaReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    HttpResponse response;
    response.status = 200;
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) {
        response.headers.append({"Set-Cookie", bytes.first(zero)});
        response.body = bytes.sliced(zero + 1);
    } else {
        response.body = bytes;
    }
    const std::optional<QString> token = brelkaReply::serviceToken(response);
    if (token && token->isEmpty()) fuzzing::fail("an empty service token was taken");
    return 0;
}
