/*
 * Wires the services of one run together. The constructor stores the settings and the platform,
 * gives the state cells their starting values, and hands each provider a factory for its object. A
 * factory gets what it needs by calling read() on other providers, so the first read of a use case
 * also makes the stores and clients below it. The stores share the platform's one preferences
 * object, and the HTTP clients share one QNetworkAccessManager. Values that can change during the
 * run, such as the signed-in account, are passed on as functions and not as copies.
 */
#include "app/AppContainer.h"

#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "application/GetAiChatAnswerUseCase.h"
#include "application/GetAiExplanationUseCase.h"
#include "application/GetEntryDetailUseCase.h"
#include "application/ListFlashcardsUseCase.h"
#include "application/SearchEntriesUseCase.h"
#include "application/ValidateImportFormatUseCase.h"
#include "application/WordReadingsService.h"
#include "infrastructure/external/brelka/BrelkaApiClient.h"
#include "infrastructure/external/brelka/BrelkaAuthRepository.h"
#include "infrastructure/external/hokujiro/HokujiroApiClient.h"
#include "infrastructure/external/openai/OpenAiChatClient.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/AiHistoryStore.h"
#include "infrastructure/local/AiServiceSettingsNotifier.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "infrastructure/local/InMemoryDictionaryRepository.h"
#include "infrastructure/local/LibrarySearchPrefsStore.h"
#include "infrastructure/local/ReviewSettingsNotifier.h"
#include "infrastructure/local/ReviewStatesNotifier.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "infrastructure/local/SavedUrlsStore.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SearchHistoryStore.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/local/SpeechSettingsNotifier.h"
#include "infrastructure/local/WordReadingsStore.h"
#include "infrastructure/reading/LocalReadingDictionaries.h"
#include "infrastructure/sync/GoogleSheetsSyncRepository.h"
#include "infrastructure/update/UpdateChecker.h"

#include <QNetworkAccessManager>

// The factories capture this and use m_settings and m_platform, because both parameters are moved
// from here. The container must therefore stay at one address for as long as a factory may run.
// The preferences, credential store, clock and Google sign-in are dereferenced without a test, so
// the platform must supply them; only textToSpeech may be null. The initializers run in the
// header's order of declaration, whatever their order here.
AppContainer::AppContainer(AppSettings settings, Platform platform)
    : m_settings(std::move(settings)),
      m_platform(std::move(platform)),
      httpClientProvider([] { return std::make_unique<QNetworkAccessManager>(); }),
      userRepositoryProvider(
          [this] { return std::make_unique<SharedPrefsUserDictionaryRepository>(*m_platform.preferences); }),
      hokujiroClientProvider([this] { return std::make_unique<HokujiroApiClient>(httpClientProvider.read()); }),
      dictionaryRepositoryProvider(
          [this] { return std::make_unique<InMemoryDictionaryRepository>(hokujiroClientProvider.read()); }),
      wordReadingsStoreProvider([this] { return std::make_unique<WordReadingsStore>(*m_platform.preferences); }),
      wordReadingsProvider([this] {
          // The dictionaries are made here and handed over as a shared pointer, with no provider
          // of their own, while the store comes from its provider.
          return std::make_unique<WordReadingsService>(std::make_shared<LocalReadingDictionaries>(),
                                                       wordReadingsStoreProvider.read());
      }),
      searchEntriesUseCaseProvider([this] {
          // The first search sets off a long chain: the dictionary repository makes the Hokujiro
          // client, which makes the network manager, and the readings service makes its store. C++
          // leaves the order in which the arguments are evaluated open, so no factory may count on
          // another argument having been made first.
          return std::make_unique<SearchEntriesUseCase>(dictionaryRepositoryProvider.read(),
                                                        userRepositoryProvider.read(), &wordReadingsProvider.read());
      }),
      createOrUpdateUserEntryUseCaseProvider([this] {
          // Takes the same user repository and readings service as the search, so both work on one
          // set of words and readings.
          return std::make_unique<CreateOrUpdateUserEntryUseCase>(userRepositoryProvider.read(),
                                                                  &wordReadingsProvider.read());
      }),
      getEntryDetailUseCaseProvider([this] {
          return std::make_unique<GetEntryDetailUseCase>(dictionaryRepositoryProvider.read(),
                                                         userRepositoryProvider.read());
      }),
      listFlashcardsUseCaseProvider(
          [this] { return std::make_unique<ListFlashcardsUseCase>(userRepositoryProvider.read()); }),
      searchHistoryStoreProvider([this] { return std::make_unique<SearchHistoryStore>(*m_platform.preferences); }),
      searchHistoryProvider([this] {
          return std::make_unique<SearchHistoryNotifier>(searchHistoryStoreProvider.read(), *m_platform.clock);
      }),
      aiHistoryStoreProvider([this] { return std::make_unique<AiHistoryStore>(*m_platform.preferences); }),
      aiHistoryProvider([this] { return std::make_unique<AiHistoryNotifier>(aiHistoryStoreProvider.read()); }),
      librarySearchPrefsStoreProvider(
          [this] { return std::make_unique<LibrarySearchPrefsStore>(*m_platform.preferences); }),
      googleSignInProvider([this]() -> GoogleSignIn& { return *m_platform.googleSignIn; }),
      googleAccountProvider(std::nullopt),
      googleSignInInitializedProvider(false),
      brelkaAuthRepositoryProvider([this] {
          // Signing in to the service goes to serviceBaseUrl, while the API client below calls
          // apiBaseUrl. The two settings are independent and may name different hosts.
          return std::make_unique<BrelkaAuthRepository>(httpClientProvider.read(), *m_platform.credentialStore,
                                                        *m_platform.clock, m_settings.serviceBaseUrl);
      }),
      brelkaApiClientProvider(
          [this] { return std::make_unique<BrelkaApiClient>(httpClientProvider.read(), m_settings.apiBaseUrl); }),
      getAiExplanationUseCaseProvider([this] {
          // Read at each call, so the use case always sees the account signed in at that moment.
          auto currentAccount = [this] { return googleAccountProvider.value(); };
          // The function captures only this, which stays valid because the container owns the use
          // case.
          return std::make_unique<GetAiExplanationUseCase>(brelkaAuthRepositoryProvider.read(),
                                                           brelkaApiClientProvider.read(), currentAccount);
      }),
      brelkaAiUsageProvider(std::nullopt),
      brelkaAiEnabledProvider(std::nullopt),
      updateCheckerProvider([this] {
          // The checker gets the running version along with the service address;
          // updateInfoProvider below starts its check().
          return std::make_unique<UpdateChecker>(httpClientProvider.read(), m_settings.serviceBaseUrl,
                                                 m_settings.appVersion);
      }),
      updateInfoProvider([this] { return updateCheckerProvider.read().check(); }),
      dictLinkSettingsProvider([this] { return std::make_unique<DictLinkSettingsNotifier>(*m_platform.preferences); }),
      validateImportFormatUseCaseProvider([] { return std::make_unique<ValidateImportFormatUseCase>(); }),
      syncRepositoryProvider([this] {
          // Passed as a function for the same reason as above: an account copied here would stay
          // the one from the repository's creation, even after the user signs in or out.
          auto currentAccount = [this] { return googleAccountProvider.value(); };
          // The provider is typed on the SyncRepository interface, so its readers do not see the
          // Google class. It takes two addresses: the host of spreadsheet URLs and the root of the
          // API paths.
          return std::make_unique<GoogleSheetsSyncRepository>(googleSignInProvider.read(), currentAccount,
                                                              httpClientProvider.read(), m_settings.googleDocsHost,
                                                              m_settings.sheetsApiRoot);
      }),
      savedUrlsStoreProvider([this] { return std::make_unique<SavedUrlsStore>(*m_platform.preferences); }),
      savedUrlsProvider(
          [this] { return std::make_unique<SavedUrlsNotifier>(savedUrlsStoreProvider.read(), *m_platform.clock); }),
      speechSettingsProvider([this] { return std::make_unique<SpeechSettingsNotifier>(*m_platform.preferences); }),
      reviewStatesProvider([this] { return std::make_unique<ReviewStatesNotifier>(*m_platform.preferences); }),
      reviewSettingsProvider([this] { return std::make_unique<ReviewSettingsNotifier>(*m_platform.preferences); }),
      speechVoicesProvider([this]() -> QCoro::Task<QList<SpeechVoice>> {
          // Without a speech engine the list is empty and no error is raised. The inner lambda is
          // a coroutine whose closure is destroyed at the end of this statement, so it must
          // capture nothing; a captured variable would dangle once the coroutine resumed.
          if (!m_platform.textToSpeech) return []() -> QCoro::Task<QList<SpeechVoice>> { co_return {}; }();
          return m_platform.textToSpeech->voices();
      }),
      aiServiceSettingsProvider([this] {
          // The defaults depend on the build: with an apiBaseUrl on a host such as "api.invalid",
          // hasStandardAiService() is false and the defaults are made for an app without the
          // standard service.
          return std::make_unique<AiServiceSettingsNotifier>(
              *m_platform.preferences, AiServiceSettings::defaults(m_settings.hasStandardAiService()));
      }),
      aiChatClientProvider([this] { return std::make_unique<OpenAiChatClient>(httpClientProvider.read()); }),
      getAiChatAnswerUseCaseProvider([this] {
          // Works out the server anew at each call, so a changed choice or key counts from the
          // next question on. This lambda is a coroutine and reaches this through its closure, so
          // whoever holds the function must keep it alive until the task has ended.
          auto currentServer = [this]() -> QCoro::Task<AiChatServer> {
              AiServiceSettingsNotifier& choice = aiServiceSettingsProvider.read();
              // The stored choice is awaited first, so that state() is not taken before loading
              // has ended.
              co_await choice.loaded();
              // A copy, taken before the next suspension: a change on the settings screen while
              // the key is being read cannot alter the choice halfway through.
              const AiServiceSettings chosen = choice.state();
              const std::optional<QString> key = co_await m_platform.credentialStore->read(aiApiKeyCredentialName);
              // A missing key is passed on as an empty text, so serverFrom has to deal with that
              // case.
              co_return GetAiChatAnswerUseCase::serverFrom(chosen, key.value_or(QString()));
          };
          return std::make_unique<GetAiChatAnswerUseCase>(aiChatClientProvider.read(), currentServer);
      }),
      backupRestoredProvider(0) {}

// Defined here because deleting the services needs their complete types, which this file includes
// and the header only forward-declares.
AppContainer::~AppContainer() = default;
