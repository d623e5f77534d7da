// The saved spreadsheet URLs under their key. What the store reads, it writes back so that it reads the same again.
#include "FuzzInput.h"
#include "infrastructure/local/SavedUrlsStore.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzzing::utf8Text(data, size);
    const std::optional<SavedSyncUrlList> decoded = SavedUrlsStore::decode(text);
    fuzzing::HeldKeyValueStore prefs;
    fuzzing::finished(prefs.write(u"saved_sync_urls_v1"_s, text));
    SavedUrlsStore store(prefs);
    const SavedSyncUrlList loaded = fuzzing::finished(store.load());
    if (loaded != decoded.value_or(SavedSyncUrlList{})) fuzzing::fail("the store reads other records than it decodes");
    if (!decoded) return 0;
    fuzzing::finished(store.save(loaded));
    if (fuzzing::finished(store.load()) != loaded) fuzzing::fail("saved URLs read back differently");
    return 0;
}
