// The stored word list: whole texts and, for every text that decodes, each of its prefixes, which is what a
// file cut off by a crash or a full disk holds.
#include "FuzzInput.h"
#include "infrastructure/local/EntryListCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzzing::utf8Text(data, size);
    const fuzzing::ExactText exact(text);
    const std::optional<DictionaryEntryList> whole = entryListCodec::decode(exact.view());

    const std::optional<DictionaryEntryList> parallel = entryListCodec::decodeInParallel(exact.view(), 2);
    if (whole.has_value() != parallel.has_value() ||
        (whole && entryListCodec::encode(*whole) != entryListCodec::encode(*parallel))) {
        fuzzing::fail("the parallel decoder reads a list differently");
    }
    if (!whole) return 0;

    for (qsizetype cut = 0; cut < text.size(); ++cut) {
        const fuzzing::ExactText prefix(QStringView(text).first(cut));
        entryListCodec::decode(prefix.view());
    }

    const QString written = entryListCodec::encode(*whole);
    const std::optional<DictionaryEntryList> reread = entryListCodec::decode(written);
    if (!reread || entryListCodec::encode(*reread) != written) {
        fuzzing::fail("a list written and read back is not the list that was written");
    }
    return 0;
}
