// The other stored records, each read from the same text: the keyword and AI histories, the link settings and
// the search options. What a store reads, it must write back so that it reads the same again.
#include "FuzzInput.h"
#include "domain/DictLinkSettings.h"
#include "domain/JsonText.h"
#include "infrastructure/local/AiHistoryStore.h"
#include "infrastructure/local/LibrarySearchPrefsStore.h"
#include "infrastructure/local/SearchHistoryStore.h"

using namespace Qt::StringLiterals;

namespace {

template <typename Store, typename List>
void checkHistory(const QString& key, const QString& text, qsizetype kept) {
    fuzzing::HeldKeyValueStore prefs;
    fuzzing::finished(prefs.write(key, text));
    Store store(prefs);
    const List list = fuzzing::finished(store.load());
    fuzzing::finished(store.save(list));
    if (fuzzing::finished(store.load()) != list.first(qMin(list.size(), kept))) {
        fuzzing::fail("a history written and read back is not the history that was read");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzzing::utf8Text(data, size);

    checkHistory<SearchHistoryStore, SearchHistoryList>(u"search_history_v1"_s, text,
                                                        SearchHistoryStore::maxStoredEntries);
    checkHistory<AiHistoryStore, AiHistoryList>(u"ai_history_v1"_s, text, AiHistoryStore::maxStoredEntries);

    const DictLinkSettings links = DictLinkSettings::fromJsonString(text);
    if (DictLinkSettings::fromJsonString(jsonText::dump(links.toJson())) != links) {
        fuzzing::fail("link settings written and read back differ");
    }

    fuzzing::HeldKeyValueStore prefs;
    fuzzing::finished(prefs.write(u"library_search_options_v1"_s, text));
    LibrarySearchPrefsStore options(prefs);
    const LibrarySearchOptions read = fuzzing::finished(options.load());
    fuzzing::finished(options.save(read));
    if (fuzzing::finished(options.load()) != read) fuzzing::fail("search options written and read back differ");
    return 0;
}
