#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The parts of OpenAI's chat completions replies that the app reads.
namespace chatReply {

// What one event of a streamed reply says.
struct Chunk {
    QString text;                  // choices[0].delta.content, empty when absent
    bool done = false;             // the "[DONE]" event
    std::optional<QString> error;  // the message of an "error" object (or an error text)
    bool unreadable = false;       // not JSON
};

// One event's data. A server that leaves out the blank lines between events puts several JSON objects into
// one event, one a line; their texts are joined.
Chunk readChunk(const QByteArray& data);

// choices[0].message.content of a plain reply; none when the body is not such a JSON object.
std::optional<QString> plainAnswer(const QByteArray& body);

// The message a server put into a failing reply: error.message, an "error" text, "message" or "detail"
// (the forms of OpenAI, Ollama, llama-server, LM Studio and vLLM).
std::optional<QString> errorMessage(const QByteArray& body);
// error.code when it is a text, as OpenAI's "model_not_found".
std::optional<QString> errorCode(const QByteArray& body);

// The "id" of each entry of "data" in a reply to GET /models.
std::optional<QStringList> modelNames(const QByteArray& body);

}  // namespace chatReply
