// A streamed or plain reply of an OpenAI-compatible server. The first byte says where the rest is cut in two,
// as the network may cut it; the events found must not depend on the cut.
#include "FuzzInput.h"
#include "infrastructure/external/openai/ChatCompletionReplies.h"
#include "infrastructure/external/openai/ServerSentEvents.h"

namespace {

QList<QByteArray> eventsOf(const QList<QByteArrayView>& pieces) {
    ServerSentEvents parser;
    QList<QByteArray> events;
    for (QByteArrayView piece : pieces) events.append(parser.feed(piece));
    if (const auto last = parser.finish()) events.append(*last);
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = body.isEmpty() ? 0 : qsizetype(data[0]) % (body.size() + 1);
    const QList<QByteArray> whole = eventsOf({body});
    if (eventsOf({QByteArrayView(body).first(cut), QByteArrayView(body).sliced(cut)}) != whole) {
        fuzzing::fail("the events depend on where the stream was cut");
    }
    for (const QByteArray& event : whole) chatReply::readChunk(event);
    chatReply::plainAnswer(body);
    chatReply::errorMessage(body);
    chatReply::errorCode(body);
    chatReply::modelNames(body);
    return 0;
}
