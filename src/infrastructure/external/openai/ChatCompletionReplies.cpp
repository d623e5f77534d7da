/*
 * Picks answers, errors and model names out of reply bodies. The public functions parse their
 * bytes with parse(), walk down with path() and take texts with text(), so that a missing step or
 * a wrong type turns into none. Events of a streamed reply go through readChunk(), which fills a
 * Chunk by way of readObject(); whole bodies go through the other functions.
 */
#include "infrastructure/external/openai/ChatCompletionReplies.h"

#include "domain/JsonText.h"

#include <nlohmann/json.hpp>

namespace chatReply {

namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> parse(QByteArrayView text) {
    auto parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// The result points into `root`, so it is valid only as long as that document lives and stays
// unchanged.
const Json* path(const Json& root, std::initializer_list<const char*> keys) {
    const Json* at = &root;
    for (const char* key : keys) {
        if (!at->is_object()) return nullptr;
        at = jsonText::member(*at, key);
        if (!at) return nullptr;
    }
    return at;
}

const Json* firstChoice(const Json& root) {
    const Json* choices = path(root, {"choices"});
    if (!choices || !choices->is_array() || choices->empty()) return nullptr;
    return &(*choices)[0];
}

// Accepts a null pointer, so the result of path() can be passed straight in.
std::optional<QString> text(const Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return jsonText::fromStd(value->get_ref<const std::string&>());
}

// A null "error" counts as no error. An error object without a "message" text is given back as
// compact JSON, so its content is not lost; replacing invalid UTF-8 keeps dump() from throwing.
std::optional<QString> errorIn(const Json& root) {
    if (!root.is_object()) return std::nullopt;
    const Json* error = jsonText::member(root, "error");
    if (!error || error->is_null()) return std::nullopt;
    if (auto message = text(path(*error, {"message"}))) return message;
    if (auto plain = text(error)) return plain;
    return jsonText::fromStd(error->dump(-1, ' ', false, Json::error_handler_t::replace));
}

// An error wins over content: the choices of an object that carries one are not read.
void readObject(const Json& root, Chunk& chunk) {
    if (auto error = errorIn(root)) {
        chunk.error = error;
        return;
    }
    const Json* choice = firstChoice(root);
    if (!choice) return;
    if (auto piece = text(path(*choice, {"delta", "content"}))) chunk.text += *piece;
}

}  // namespace

Chunk readChunk(const QByteArray& data) {
    Chunk chunk;
    if (data.trimmed() == "[DONE]") {
        chunk.done = true;
        return chunk;
    }
    // The whole data is tried first, so one object spread over several lines is read as one. Only
    // when that fails is each line parsed by itself.
    if (const auto root = parse(data)) {
        readObject(*root, chunk);
        return chunk;
    }
    for (const QByteArray& line : data.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        if (trimmed == "[DONE]") {
            chunk.done = true;
            break;
        }
        const auto root = parse(trimmed);
        if (!root) {
            chunk.unreadable = true;
            return chunk;
        }
        readObject(*root, chunk);
        if (chunk.error) break;
    }
    return chunk;
}

std::optional<QString> plainAnswer(const QByteArray& body) {
    const auto root = parse(body);
    if (!root) return std::nullopt;
    const Json* choice = firstChoice(*root);
    if (!choice) return std::nullopt;
    const Json* content = path(*choice, {"message", "content"});
    // A null content is an answer without text, not a malformed reply, so it gives an empty string
    // instead of none.
    if (content && content->is_null()) return QString();
    return text(content);
}

std::optional<QString> errorMessage(const QByteArray& body) {
    const auto root = parse(body);
    if (!root || !root->is_object()) return std::nullopt;
    if (auto error = errorIn(*root)) return error;
    if (auto message = text(path(*root, {"message"}))) return message;
    if (auto detail = text(path(*root, {"detail"}))) return detail;
    return std::nullopt;
}

std::optional<QString> errorCode(const QByteArray& body) {
    const auto root = parse(body);
    if (!root) return std::nullopt;
    return text(path(*root, {"error", "code"}));
}

std::optional<QStringList> modelNames(const QByteArray& body) {
    const auto root = parse(body);
    if (!root) return std::nullopt;
    const Json* data = path(*root, {"data"});
    // Ollama's own listing, for a base URL without "/v1".
    if (!data) data = path(*root, {"models"});
    if (!data || !data->is_array()) return std::nullopt;
    QStringList names;
    for (const Json& entry : *data) {
        std::optional<QString> name = text(path(entry, {"id"}));
        if (!name) name = text(path(entry, {"name"}));
        if (name && !name->isEmpty()) names.append(*name);
    }
    return names;
}

}  // namespace chatReply
