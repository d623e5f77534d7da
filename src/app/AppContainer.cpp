#include "app/AppContainer.h"

#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "application/GetEntryDetailUseCase.h"
#include "application/ListFlashcardsUseCase.h"
#include "application/SearchEntriesUseCase.h"
#include "infrastructure/external/hokujiro/HokujiroApiClient.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/AiHistoryStore.h"
#include "infrastructure/local/InMemoryDictionaryRepository.h"
#include "infrastructure/local/LibrarySearchPrefsStore.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SearchHistoryStore.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"

#include <QNetworkAccessManager>

AppContainer::AppContainer(AppSettings settings, Platform platform)
    : m_settings(std::move(settings)),
      m_platform(std::move(platform)),
      httpClientProvider([] { return std::make_unique<QNetworkAccessManager>(); }),
      userRepositoryProvider(
          [this] { return std::make_unique<SharedPrefsUserDictionaryRepository>(*m_platform.preferences); }),
      hokujiroClientProvider([this] { return std::make_unique<HokujiroApiClient>(httpClientProvider.read()); }),
      dictionaryRepositoryProvider(
          [this] { return std::make_unique<InMemoryDictionaryRepository>(hokujiroClientProvider.read()); }),
      searchEntriesUseCaseProvider([this] {
          return std::make_unique<SearchEntriesUseCase>(dictionaryRepositoryProvider.read(),
                                                        userRepositoryProvider.read());
      }),
      createOrUpdateUserEntryUseCaseProvider([this] {
          return std::make_unique<CreateOrUpdateUserEntryUseCase>(userRepositoryProvider.read(),
                                                                  dictionaryRepositoryProvider.read());
      }),
      getEntryDetailUseCaseProvider([this] {
          return std::make_unique<GetEntryDetailUseCase>(dictionaryRepositoryProvider.read(),
                                                         userRepositoryProvider.read());
      }),
      listFlashcardsUseCaseProvider(
          [this] { return std::make_unique<ListFlashcardsUseCase>(userRepositoryProvider.read()); }),
      searchHistoryStoreProvider(
          [this] { return std::make_unique<SearchHistoryStore>(*m_platform.preferences); }),
      searchHistoryProvider([this] {
          return std::make_unique<SearchHistoryNotifier>(searchHistoryStoreProvider.read(), *m_platform.clock);
      }),
      aiHistoryStoreProvider([this] { return std::make_unique<AiHistoryStore>(*m_platform.preferences); }),
      aiHistoryProvider([this] { return std::make_unique<AiHistoryNotifier>(aiHistoryStoreProvider.read()); }),
      librarySearchPrefsStoreProvider(
          [this] { return std::make_unique<LibrarySearchPrefsStore>(*m_platform.preferences); }) {}

AppContainer::~AppContainer() = default;
