#include "infrastructure/local/BackupValues.h"

#include "application/ReviewStates.h"
#include "domain/AiServiceSettings.h"
#include "domain/DictLinkSettings.h"
#include "domain/JsonText.h"
#include "domain/LibrarySearchOptions.h"
#include "domain/ReviewSettings.h"
#include "domain/SpeechSettings.h"
#include "domain/WordReadings.h"
#include "infrastructure/local/AiHistoryStore.h"
#include "infrastructure/local/EntryListCodec.h"
#include "infrastructure/local/SavedUrlsStore.h"
#include "infrastructure/local/SearchHistoryStore.h"

#include <QThread>

using namespace Qt::StringLiterals;

namespace backupValues {

namespace {

template <typename List>
std::optional<qsizetype> sizeOf(const std::optional<List>& list) {
    if (!list) return std::nullopt;
    return list->size();
}

// Settings count as one record; a value their store would replace by the defaults as none.
template <typename Settings>
std::optional<qsizetype> settings(const QString& text) {
    const auto json = jsonText::parse(text);
    if (!json || !Settings::fromJson(*json)) return std::nullopt;
    return 1;
}

std::optional<qsizetype> words(const QString& text) {
    return sizeOf(entryListCodec::decodeInParallel(text, qBound(1, QThread::idealThreadCount(), 8)));
}

std::optional<qsizetype> reviewCards(const QString& text) {
    const std::optional<ReviewStatesCount> count = decodeReviewStates(text);
    if (!count) return std::nullopt;
    return count->cards;
}

std::optional<qsizetype> wordReadings(const QString& text) {
    const std::optional<WordReadingsMap> readings = decodeWordReadings(text);
    if (!readings) return std::nullopt;
    return readings->size();
}

std::optional<qsizetype> flag(const QString& text) {
    const auto json = jsonText::parse(text);
    if (!json || !json->is_boolean()) return std::nullopt;
    return 1;
}

std::optional<qsizetype> aiHistory(const QString& text) {
    const std::optional<AiHistoryList> list = AiHistoryStore::decode(text);
    if (!list) return std::nullopt;
    // The store skips elements that are not records; a list of nothing else would be read as empty.
    if (list->isEmpty()) {
        const auto json = jsonText::parse(text);
        if (!json || !json->empty()) return std::nullopt;
    }
    return list->size();
}

}  // namespace

const backup::StoredValues& all() {
    static const backup::StoredValues table{
        {u"user_dictionary_v1"_s, u"単語リスト"_s, u"単語"_s, words},
        {u"search_history_v1"_s, u"検索履歴"_s, u"検索履歴"_s,
         [](const QString& text) { return sizeOf(SearchHistoryStore::decode(text)); }},
        {u"ai_history_v1"_s, u"AI 履歴"_s, u"AI 履歴"_s, aiHistory},
        {u"saved_sync_urls_v1"_s, u"保存した URL"_s, u"保存した URL"_s,
         [](const QString& text) { return sizeOf(SavedUrlsStore::decode(text)); }},
        {u"dict_link_settings_v1"_s, u"辞書リンク設定"_s, QString(), settings<DictLinkSettings>},
        {u"library_search_options_v1"_s, u"検索オプション"_s, QString(), settings<LibrarySearchOptions>},
        {u"speech_settings_v1"_s, u"読み上げの設定"_s, QString(), settings<SpeechSettings>},
        // Not counted in the question, whose counts stay those of the lists it has always named.
        {u"review_states_v1"_s, u"復習の記録"_s, QString(), reviewCards},
        {u"review_settings_v1"_s, u"復習の設定"_s, QString(), settings<ReviewSettings>},
        // Readings the user typed live here beside the computed ones.
        {u"word_readings_v1"_s, u"読み"_s, QString(), wordReadings},
        {u"library_search_readings_v1"_s, u"読み・字形の検索"_s, QString(), flag},
        // The server's address and model only: its API key lives in the credential store and never comes here.
        {u"ai_service_settings_v1"_s, u"AI の設定"_s, QString(), settings<AiServiceSettings>},
    };
    return table;
}

}  // namespace backupValues
