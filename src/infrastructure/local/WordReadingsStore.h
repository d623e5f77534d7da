#pragma once

#include "domain/WordReadingsRepository.h"
#include "platform/KeyValueStore.h"

#include <memory>

// The readings of the words under `word_readings_v1`, beside the word list and never inside it.
class WordReadingsStore final : public WordReadingsRepository {
public:
    explicit WordReadingsStore(KeyValueStore& prefs);

    // Never throws: an unreadable value gives an empty map, and the next save replaces it.
    QCoro::Task<WordReadingsMap> load() override;
    // Throws StorageException when the value was not stored.
    QCoro::Task<> save(WordReadingsMap readings) override;

private:
    KeyValueStore& m_prefs;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
