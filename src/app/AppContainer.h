#pragma once

#include "app/AppSettings.h"
#include "app/Platform.h"
#include "app/Providers.h"
#include "domain/BrelkaAiUsage.h"
#include "domain/DictionaryEntry.h"
#include "domain/GoogleAccount.h"
#include "infrastructure/update/UpdateInfo.h"

#include <optional>

class QNetworkAccessManager;
class SharedPrefsUserDictionaryRepository;
class HokujiroApiClient;
class InMemoryDictionaryRepository;
class SearchEntriesUseCase;
class WordReadingsStore;
class WordReadingsService;
class CreateOrUpdateUserEntryUseCase;
class GetEntryDetailUseCase;
class ListFlashcardsUseCase;
class SearchHistoryStore;
class SearchHistoryNotifier;
class AiHistoryStore;
class AiHistoryNotifier;
class LibrarySearchPrefsStore;
class BrelkaAuthRepository;
class BrelkaApiClient;
class GetAiExplanationUseCase;
class UpdateChecker;
class DictLinkSettingsNotifier;
class ValidateImportFormatUseCase;
class SyncRepository;
class SavedUrlsStore;
class SavedUrlsNotifier;
class SpeechSettingsNotifier;
class AiServiceSettingsNotifier;
class AiChatClient;
class GetAiChatAnswerUseCase;
class ReviewStatesNotifier;
class ReviewSettingsNotifier;

// Owns every service and every piece of shared state of one run, each made on first use. Members are declared
// after what they depend on, so they are destroyed before it.
class AppContainer {
public:
    AppContainer(AppSettings settings, Platform platform);
    ~AppContainer();
    Q_DISABLE_COPY_MOVE(AppContainer)

    const AppSettings& settings() const { return m_settings; }
    // Factories pass references to the objects behind its pointers, so do not exchange those
    // pointers once services have been made.
    Platform& platform() { return m_platform; }

private:
    // These two stand above the public providers because the factories read them: they must be
    // built first and destroyed last.
    AppSettings m_settings;
    Platform m_platform;

public:
    Provider<QNetworkAccessManager> httpClientProvider;
    Provider<SharedPrefsUserDictionaryRepository> userRepositoryProvider;
    Provider<HokujiroApiClient> hokujiroClientProvider;
    Provider<InMemoryDictionaryRepository> dictionaryRepositoryProvider;
    Provider<WordReadingsStore> wordReadingsStoreProvider;
    // The readings of the words and the second tier of the search; dictionaries load on its worker.
    Provider<WordReadingsService> wordReadingsProvider;
    Provider<SearchEntriesUseCase> searchEntriesUseCaseProvider;
    Provider<CreateOrUpdateUserEntryUseCase> createOrUpdateUserEntryUseCaseProvider;
    Provider<GetEntryDetailUseCase> getEntryDetailUseCaseProvider;
    Provider<ListFlashcardsUseCase> listFlashcardsUseCaseProvider;
    StateCell<DictionaryEntryList> searchResultsProvider;
    Provider<SearchHistoryStore> searchHistoryStoreProvider;
    Provider<SearchHistoryNotifier> searchHistoryProvider;
    Provider<AiHistoryStore> aiHistoryStoreProvider;
    Provider<AiHistoryNotifier> aiHistoryProvider;
    Provider<LibrarySearchPrefsStore> librarySearchPrefsStoreProvider;
    ServiceRef<GoogleSignIn> googleSignInProvider;
    StateCell<std::optional<GoogleAccount>> googleAccountProvider;
    StateCell<bool> googleSignInInitializedProvider;
    Provider<BrelkaAuthRepository> brelkaAuthRepositoryProvider;
    Provider<BrelkaApiClient> brelkaApiClientProvider;
    Provider<GetAiExplanationUseCase> getAiExplanationUseCaseProvider;
    StateCell<std::optional<BrelkaAiUsage>> brelkaAiUsageProvider;
    // Not yet known (none) counts as enabled.
    StateCell<std::optional<bool>> brelkaAiEnabledProvider;
    Provider<UpdateChecker> updateCheckerProvider;
    AsyncValue<std::optional<UpdateInfo>> updateInfoProvider;
    Provider<DictLinkSettingsNotifier> dictLinkSettingsProvider;
    Provider<ValidateImportFormatUseCase> validateImportFormatUseCaseProvider;
    Provider<SyncRepository> syncRepositoryProvider;
    Provider<SavedUrlsStore> savedUrlsStoreProvider;
    Provider<SavedUrlsNotifier> savedUrlsProvider;
    Provider<SpeechSettingsNotifier> speechSettingsProvider;
    Provider<ReviewStatesNotifier> reviewStatesProvider;
    Provider<ReviewSettingsNotifier> reviewSettingsProvider;
    // The speech engine's voices, listed once per run on first watch.
    AsyncValue<QList<SpeechVoice>> speechVoicesProvider;
    // The AI service chosen on the settings screen, and the OpenAI-compatible server's client and use case.
    Provider<AiServiceSettingsNotifier> aiServiceSettingsProvider;
    Provider<AiChatClient> aiChatClientProvider;
    Provider<GetAiChatAnswerUseCase> getAiChatAnswerUseCaseProvider;
    // Counts the restores from a backup in this run; screens that keep stored options read them again.
    StateCell<int> backupRestoredProvider;
};
