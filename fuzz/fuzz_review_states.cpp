// The stored review schedule: what decodes must encode to a text that decodes to the same schedule.
#include "FuzzInput.h"
#include "application/ReviewStates.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<ReviewStates> decoded = ReviewStates::decode(text);
    if (!decoded) return 0;
    const std::string encoded = decoded->encode();
    const std::optional<ReviewStates> again = ReviewStates::decode(encoded);
    if (!again) fuzzing::fail("an encoded schedule does not decode");
    if (again->encode() != encoded) fuzzing::fail("a schedule encoded twice differs");
    if (again->cardCount() != decoded->cardCount() || again->log().size() != decoded->log().size())
        fuzzing::fail("a schedule lost cards or ratings on the way");
    return 0;
}
