/*
 * Walks an array of flat objects once, front to back, and adds key lengths, string lengths,
 * integers and true booleans into one sum, which forces the lazy parser to decode what it passes.
 */
#include "SimdjsonWalk.h"

#include <cstdint>
#include <string_view>

std::size_t visitEveryValue(const simdjson::padded_string& text) {
    // Keeping one parser per thread reuses its buffers between calls; string views taken from it
    // last only until its next document.
    thread_local simdjson::ondemand::parser parser;
    std::size_t seen = 0;
    auto doc = parser.iterate(text);
    for (auto element : doc.get_array()) {
        for (auto field : element.get_object()) {
            std::string_view name = field.unescaped_key();
            seen += name.size();
            auto value = field.value();
            switch (value.type()) {
                case simdjson::ondemand::json_type::string:
                    seen += std::string_view(value.get_string()).size();
                    break;
                case simdjson::ondemand::json_type::number:
                    // A negative number wraps around in the unsigned sum, which is well defined
                    // and still repeatable.
                    seen += std::size_t(int64_t(value.get_int64()));
                    break;
                case simdjson::ondemand::json_type::boolean:
                    seen += bool(value.get_bool()) ? 1 : 0;
                    break;
                case simdjson::ondemand::json_type::array:
                    for (auto item : value.get_array()) seen += std::string_view(item.get_string()).size();
                    break;
                default:
                    break;  // the stored form has no other kinds; moving on skips the value
            }
        }
    }
    return seen;
}
