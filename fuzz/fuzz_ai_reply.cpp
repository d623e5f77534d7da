// The body of the web service's AI answer.
#include "FuzzInput.h"
#include "domain/AppException.h"
#include "infrastructure/external/brelka/BrelkaReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HttpResponse response;
    response.status = 200;
    response.body = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        brelkaReply::geminiResult(response);
    } catch (const AppException&) {
        // Refused as the app refuses it: with a message for the AI screens.
    }
    return 0;
}
