/*
 * Checks how the container wires the app: objects appear when first read, stay the same instance
 * and see each other's data, and the service, update and spreadsheet parts follow the settings and
 * the account they are given. Each test moves a FakePlatform into its own AppContainer and then
 * drives the real providers. Pointers kept in the fake still reach the stores the container now
 * owns, so a test can look behind the providers. testing::waitFor() brings an asynchronous call to
 * its result, and testing::outcomeOf() turns its failure into something to compare.
 */
#include "app/AppContainer.h"
#include "application/CreateOrUpdateUserEntryUseCase.h"
#include "application/SearchEntriesUseCase.h"
#include "application/ValidateImportFormatUseCase.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "infrastructure/local/LibrarySearchPrefsStore.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/sync/SyncRepository.h"
#include "support/FakePlatform.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include "application/GetAiExplanationUseCase.h"
#include "domain/BrelkaExceptions.h"
#include "infrastructure/external/brelka/BrelkaAuthRepository.h"
#include "infrastructure/update/UpdateChecker.h"
#include "platform/SqliteKeyValueStore.h"
#include "support/FailureClass.h"
#include "support/FakeSheetsApi.h"
#include "support/FakeWebService.h"
#include "support/InMemoryCredentialStore.h"
#include "support/OutputCapture.h"
#include "support/ScriptedGoogleSignIn.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test of its own, so a new slot needs no registration.
class TestAppContainer : public QObject {
    Q_OBJECT

private slots:
    void createsProvidersOnFirstUseAndKeepsOneInstance() {
        FakePlatform fake;
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        QVERIFY(!container.userRepositoryProvider.isCreated());
        QVERIFY(!container.dictionaryRepositoryProvider.isCreated());

        // Reading the use case alone has to bring in both repositories it depends on.
        auto& search = container.searchEntriesUseCaseProvider.read();
        QVERIFY(container.userRepositoryProvider.isCreated());
        QVERIFY(container.dictionaryRepositoryProvider.isCreated());
        // Addresses are compared, not values, so a second object with equal content would fail.
        QCOMPARE(&container.searchEntriesUseCaseProvider.read(), &search);
        QCOMPARE(&container.userRepositoryProvider.read(), &container.userRepositoryProvider.read());
    }

    void startsFromAnEmptyPreferencesStoreWithoutFailures() {
        FakePlatform fake;
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        QVERIFY(container.searchResultsProvider.value().isEmpty());
        // Both histories are created before the waits below and checked after them, so entries
        // that turn up in the meantime would be noticed too.
        auto& history = container.searchHistoryProvider.read();
        auto& aiHistory = container.aiHistoryProvider.read();
        const auto options = testing::waitFor(container.librarySearchPrefsStoreProvider.read().load());
        QCOMPARE(options.matchMode(), LibraryMatchMode::contains);
        QVERIFY(testing::waitFor(container.userRepositoryProvider.read().listAll()).isEmpty());
        QVERIFY(history.state().isEmpty());
        QVERIFY(aiHistory.state().isEmpty());
    }

    // Writes through one use case, then reads through the repository and the search. The last
    // check goes past both, to the raw key in the preferences store.
    void aWordRegisteredThroughOneProviderIsSeenThroughTheOthers() {
        FakePlatform fake;
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        const DictionaryEntry word({.id = u"user-1"_s, .lang1 = u"鍋"_s, .lang2 = u"锅"_s});
        testing::waitFor(container.createOrUpdateUserEntryUseCaseProvider.read().execute(word));
        const auto listed = testing::waitFor(container.userRepositoryProvider.read().listAll());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().lang1(), u"鍋"_s);
        const auto found = testing::waitFor(container.searchEntriesUseCaseProvider.read().execute(u"鍋"_s));
        // The search may also return entries from elsewhere, so the count is left open. What
        // matters is that the user's own word comes first.
        QVERIFY(!found.isEmpty());
        QCOMPARE(found.first().id(), u"user-1"_s);
        QVERIFY(fake.preferences->value(u"user_dictionary_v1"_s).has_value());
    }
    void theSignInAndWebServiceProvidersStartEmpty() {
        FakePlatform fake;
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        QCOMPARE(container.googleAccountProvider.value(), std::nullopt);
        QCOMPARE(container.googleSignInInitializedProvider.value(), false);
        QCOMPARE(container.brelkaAiUsageProvider.value(), std::nullopt);
        QCOMPARE(container.brelkaAiEnabledProvider.value(), std::nullopt);
        // A provider that nobody has watched already reports loading, so the status alone does not
        // tell whether a fetch is under way; isStarted() does.
        QVERIFY(!container.updateInfoProvider.isStarted());
        QCOMPARE(container.updateInfoProvider.status(), AsyncValue<std::optional<UpdateInfo>>::Status::loading);
        // The provider hands out the very object the platform brought, not another one.
        QCOMPARE(&container.googleSignInProvider.read(), fake.googleSignIn);

        QVERIFY(!container.brelkaAuthRepositoryProvider.isCreated());
        // One read creates the whole chain, down to the sign-in repository and the service client.
        auto& useCase = container.getAiExplanationUseCaseProvider.read();
        QVERIFY(container.brelkaAuthRepositoryProvider.isCreated());
        QVERIFY(container.brelkaApiClientProvider.isCreated());
        QCOMPARE(&container.getAiExplanationUseCaseProvider.read(), &useCase);
    }

    // Without configured addresses the app fails with a clear connection failure, and no update is announced.
    void anUnconfiguredBuildFailsWithAConnectionFailure() {
        const AppSettings settings = AppSettings::fromBuild();
        // Names under .invalid are reserved and never resolve, so the request fails without
        // reaching a server. A build with a real address would contact it, and is skipped.
        if (!settings.serviceBaseUrl.host().endsWith(u".invalid"_s)) QSKIP("this build has a configured service");
        FakePlatform fake;
        AppContainer container(settings, std::move(fake.platform));
        // With an account in place the call gets as far as the connection, so the failure is not
        // one about signing in.
        container.googleAccountProvider.set(
            GoogleAccount{u"Aiko"_s, u"aiko@example.com"_s, u"g-1"_s, std::nullopt, u"id-token"_s});
        const auto outcome = testing::outcomeOf(container.getAiExplanationUseCaseProvider.read().execute(u"鍋"_s));
        QCOMPARE(outcome.failureClass, u"BrelkaApiException"_s);
        QCOMPARE(outcome.message,
                 u"BrelkaApiException: サーバーに接続できませんでした（%1）"_s.arg(settings.serviceBaseUrl.host()));

        // The spy exists before watch() starts the check, so the one signal cannot be missed.
        QSignalSpy changed(&container.updateInfoProvider, &AsyncValueSignals::changed);
        container.updateInfoProvider.watch();
        QVERIFY(testing::waitUntil([&] { return changed.count() == 1; }));
        // A failed update check ends as a value holding nothing, not as an error, so the watcher
        // sees simply no update.
        QCOMPARE(container.updateInfoProvider.status(), AsyncValue<std::optional<UpdateInfo>>::Status::value);
        QCOMPARE(container.updateInfoProvider.value(), std::nullopt);
    }

    // The token reaches the credential store and the service, and nothing else: not the preferences file, not
    // the output.
    void theAiFlowKeepsTheTokenOutOfPreferencesAndOutput() {
        // Sends standard paths to test locations, so the user's own files are not touched.
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir dir;
        FakePlatform fake;
        const QString preferencesPath = dir.filePath(u"preferences.sqlite"_s);
        // A real SQLite file takes the place of the in-memory store, because the test searches the
        // bytes on disk. It has to be swapped in before the platform moves into the container.
        fake.platform.preferences = std::make_unique<SqliteKeyValueStore>(preferencesPath);
        FakeWebService service(*fake.clock);
        // The same ID token as in the account set below; the service has to know it to issue its
        // own token.
        service.acceptedIdTokens.insert(u"id-token"_s);
        service.tokenInCookie = true;
        AppSettings settings = AppSettings::fromBuild();
        settings.serviceBaseUrl = service.baseUrl();
        settings.apiBaseUrl = service.baseUrl();
        AppContainer container(settings, std::move(fake.platform));

        // Capturing starts before the account is set, so the output of the sign-in and of the
        // request is covered from the beginning.
        OutputCapture output;
        container.googleAccountProvider.set(
            GoogleAccount{u"Aiko"_s, u"aiko@example.com"_s, u"g-1"_s, std::nullopt, u"id-token"_s});
        const GeminiResult result = testing::waitFor(container.getAiExplanationUseCaseProvider.read().execute(u"鍋"_s));
        // Something is written, so the file is there to search.
        testing::waitFor(container.searchHistoryProvider.read().record(u"鍋"_s, 1, QStringList{u"鍋"_s}));
        QCOMPARE(result.remaining, 9);
        QCOMPARE(service.issuedTokens.size(), 1);
        const QString token = service.issuedTokens.first();
        // Shows that the token really arrived and was kept, which gives the searches below
        // something to look for.
        QCOMPARE(fake.credentials->value(BrelkaAuthRepository::credentialName), token);

        // The middle one of the parts between dots: "a.b.c" gives "b". Looking for this part alone
        // also finds a token that was written incompletely or with another ending.
        const QString payload = token.section(u'.', 1, 1);
        QVERIFY(!output.text().contains(payload));
        // The whole directory is searched, not just the database, since SQLite may hold recent
        // writes in a journal file beside it.
        QDirIterator files(dir.path(), QDir::Files | QDir::Hidden);
        int scanned = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++scanned;
            QVERIFY2(!file.readAll().contains(payload.toLatin1()), qPrintable(file.fileName()));
        }
        // With no file to read the loop would pass without having checked anything.
        QVERIFY(scanned > 0);
    }

    // Two watches come before the answer and one after it, so neither a fetch under way nor a
    // finished one may lead to another request. The final count shows that the late watch causes
    // no further signal either.
    void theUpdateInformationIsFetchedOnceOnFirstWatch() {
        FakePlatform fake;
        FakeWebService service(*fake.clock);
        service.releasePage = FakeWebService::Reply{
            200, R"(<meta name="mivora:version" content="9.0.0"><meta name="mivora:download-url" content="u">)",
            "text/html"};
        AppSettings settings = AppSettings::fromBuild();
        settings.serviceBaseUrl = service.baseUrl();
        AppContainer container(settings, std::move(fake.platform));
        QSignalSpy changed(&container.updateInfoProvider, &AsyncValueSignals::changed);
        container.updateInfoProvider.watch();
        container.updateInfoProvider.watch();
        QVERIFY(testing::waitUntil([&] { return changed.count() == 1; }));
        container.updateInfoProvider.watch();
        QCOMPARE(service.releasePageRequests, 1);
        QVERIFY(container.updateInfoProvider.value().has_value());
        QVERIFY(container.updateInfoProvider.value()->isUpdateAvailable());
        QCOMPARE(changed.count(), 1);
    }

    void theLinkSettingsStartAsTheDefaultsAndThenShowWhatIsStored() {
        FakePlatform fake;
        // Stored before the container exists, as an earlier run of the app would have left it.
        fake.preferences->setValue(u"dict_link_settings_v1"_s, u"{\"showCtrans\":true}"_s);
        AppContainer container(AppSettings::fromBuild(), std::move(fake.platform));
        QVERIFY(!container.dictLinkSettingsProvider.isCreated());
        DictLinkSettingsNotifier& notifier = container.dictLinkSettingsProvider.read();
        // Nothing has waited since read(), so the stored value has not been taken over yet and the
        // defaults show. QTRY_VERIFY then keeps the event loop going until the flag changes, or
        // fails after its timeout.
        QVERIFY(notifier.state() == DictLinkSettings::defaults());
        QTRY_VERIFY(notifier.state().showCtrans());
        QCOMPARE(&container.dictLinkSettingsProvider.read(), &notifier);
    }

    // The repository is created once, before anyone signs in, and used again afterwards. It
    // therefore has to look up the account at each call instead of keeping the one from its
    // creation.
    void theSheetsGatewayFollowsTheAccountCellAndTheSheetsSettings() {
        const AppSettings built = AppSettings::fromBuild();
        QCOMPARE(built.googleDocsHost, u"docs.google.com"_s);
        QCOMPARE(built.sheetsApiRoot, QUrl(u"https://sheets.googleapis.com/"_s));

        FakeSheetsApi api;
        api.addSpreadsheet(u"abc"_s, {u"単語帳"_s, {FakeSheetsApi::textSheet(u"Sheet1"_s, {})}});
        AppSettings settings = built;
        settings.sheetsApiRoot = api.rootUrl();
        FakePlatform fake;
        // Put in place before the platform moves into the container, which takes whatever sign-in
        // object is there at that moment.
        auto signIn = std::make_unique<ScriptedGoogleSignIn>();
        signIn->accessToken = u"ya29.container"_s;
        fake.platform.googleSignIn = std::move(signIn);
        AppContainer container(settings, std::move(fake.platform));
        SyncRepository& sheets = container.syncRepositoryProvider.read();
        QCOMPARE(&container.syncRepositoryProvider.read(), &sheets);

        // Before anyone signs in, the gateway sees no account and asks nothing of the API.
        const testing::Outcome before = testing::outcomeOf(sheets.listSheetNames(u"abc"_s));
        QCOMPARE(before.failureClass, u"AppException"_s);
        QVERIFY(before.message.startsWith(u"Google アカウントにサインインしていません。"_s));
        QVERIFY(api.requests.isEmpty());

        // The account itself brings no token here. The one in the request header below comes from
        // the sign-in object.
        container.googleAccountProvider.set(GoogleAccount{u"愛子"_s, u"aiko@example.com"_s, u"1"_s, {}, {}});
        const SpreadsheetSheets after = testing::waitFor(sheets.listSheetNames(u"abc"_s));
        QCOMPARE(after.sheetNames, QStringList{u"Sheet1"_s});
        QCOMPARE(api.requests.last().authorization, QByteArray("Bearer ya29.container"));
        const QString edit = testing::waitFor(sheets.exportRowsToNewSheet(u"追加"_s, {{u"a"_s}}, u"abc"_s));
        // The address for the user is built from the docs host and the spreadsheet's id, although
        // the requests went to the local API root.
        QCOMPARE(edit, u"https://docs.google.com/spreadsheets/d/abc/edit"_s);
        // Columns count from 0, so the Chinese heading in second place is column 1.
        QCOMPARE(container.validateImportFormatUseCaseProvider.read().execute({u"日本語"_s, u"中国語"_s}).targetColumn,
                 1);
    }
};

// The application object made here provides the event loop for the asynchronous calls. The include
// after it holds moc's code for a Q_OBJECT class declared in a .cpp file; without it the test does
// not link.
QTEST_MAIN(TestAppContainer)
#include "tst_AppContainer.moc"
