// The stored speech settings: what decodes is written back and decodes the same again.
#include "FuzzInput.h"
#include "domain/JsonText.h"
#include "domain/SpeechSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = jsonText::parse(fuzzing::utf8Text(data, size));
    if (!json) return 0;
    const std::optional<SpeechSettings> settings = SpeechSettings::fromJson(*json);
    if (!settings) return 0;
    const auto written = jsonText::parse(jsonText::dump(settings->toJson()));
    if (!written) fuzzing::fail("written settings are no JSON");
    if (SpeechSettings::fromJson(*written) != settings) fuzzing::fail("speech settings read back differently");
    return 0;
}
