// Stored date-times: what parses must write a text that parses to the same value.
#include "FuzzInput.h"
#include "domain/LocalDateTime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::ExactText text(fuzzing::utf8Text(data, size));
    const std::optional<LocalDateTime> parsed = LocalDateTime::parse(text.view());
    // Input that does not parse passes at once, so both checks below concern accepted values only.
    if (!parsed) return 0;
    const qint64 microseconds = parsed->toMicrosecondsSinceEpoch();
    if (LocalDateTime::fromMicrosecondsSinceEpoch(microseconds, true).toMicrosecondsSinceEpoch() != microseconds) {
        fuzzing::fail("a date-time does not survive its microsecond count");
    }
    // Both sides are optionals and parsed holds a value here, so a written text that no longer
    // parses also compares unequal and fails.
    if (LocalDateTime::parse(parsed->toIso8601()) != parsed) {
        fuzzing::fail("a date-time written and read back differs");
    }
    return 0;
}
