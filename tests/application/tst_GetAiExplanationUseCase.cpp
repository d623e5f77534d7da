/*
 * Runs the use case on the real auth repository and API client, with a fake web service, a fake
 * clock and an in-memory credential store around them. A call takes the stored token or signs in
 * for one, asks its question, and after a 401 may sign in and ask once more. The tests script the
 * service's replies through the shared fixture, then compare the failure class with what the
 * service recorded and what is left in the store. Tokens, accounts and scripted replies must be
 * set before the call that should meet them.
 */
#include "application/GeminiPromptBuilder.h"
#include "application/GetAiExplanationUseCase.h"
#include "infrastructure/external/brelka/BrelkaApiClient.h"
#include "infrastructure/external/brelka/BrelkaAuthRepository.h"
#include "support/FailureClass.h"
#include "support/FakePlatform.h"
#include "support/FakeWebService.h"
#include "support/InMemoryCredentialStore.h"
#include "support/TestAsync.h"
#include "support/TestJwt.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;
using Reply = FakeWebService::Reply;

namespace {

const QString credential = u"brelka_jwt_v1"_s;

// The last field is the Google ID token, which Fixture registers as accepted with the service; the
// two literals must stay equal or the sign-ins in these tests would be refused.
GoogleAccount signedInAccount() {
    return GoogleAccount{u"Aiko"_s, u"aiko@example.com"_s, u"g-1"_s, std::nullopt, u"google-id-token"_s};
}

// The use case on the real clients, against the fake service; `account` is what the sign-in cell holds.
struct Fixture {
    // Members are built in the order they are declared. The service needs the clock, both clients
    // need the service's base URL, and the use case needs both clients, so a reordering would read
    // objects that do not exist yet.
    FakeClock clock;
    FakeWebService service{clock};
    InMemoryCredentialStore credentials;
    QNetworkAccessManager network;
    BrelkaAuthRepository auth{network, credentials, clock, service.baseUrl()};
    BrelkaApiClient api{network, service.baseUrl()};
    std::optional<GoogleAccount> account;
    // The lambda captures this fixture and reads the account each time it is called, so a test can
    // sign somebody in after construction. A copied or moved fixture would leave the lambda
    // reading the old object.
    GetAiExplanationUseCase useCase{auth, api, [this] { return account; }};

    Fixture() { service.acceptedIdTokens.insert(u"google-id-token"_s); }

    // A token that looks fresh but that the service never issued, as one left from an earlier run.
    QString storeUnknownToken() {
        // The clock counts microseconds and a JWT expiry counts seconds, hence the division; 3600
        // puts the expiry one hour ahead of the fake clock.
        const QString token = testing::jwtExpiringAt(clock.nowMicrosecondsSinceEpoch() / 1'000'000 + 3600, "old");
        credentials.setValue(credential, token);
        return token;
    }
};

// What the credential store should hold when the call is over: no token, the one the test put
// there, or the one the service issued during the call.
enum class StoredAfter { nothing, original, issued };

}  // namespace

// The enum serves as a data column, which needs a metatype. The macro specialises a template of
// the global namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(StoredAfter)

class TestGetAiExplanationUseCase : public QObject {
    Q_OBJECT

private slots:
    void signsInWhenNoTokenIsStoredAndAsksTheDictionaryPrompt() {
        Fixture f;
        f.account = signedInAccount();
        const GeminiResult result = testing::waitFor(f.useCase.execute(u"火锅"_s));
        const QString prompt = GeminiPromptBuilder::forDictionaryWord(u"火锅"_s);
        QCOMPARE(result, (GeminiResult{FakeWebService::answerTo(prompt), 9, 10, u"2025-04-01"_s}));
        // QCOMPARE leaves the test function when it fails, so the size checks keep the indexing
        // after them within the lists.
        QCOMPARE(f.service.signIns.size(), 1);
        QCOMPARE(f.service.signIns[0].idToken, u"google-id-token"_s);
        QCOMPARE(f.service.questions.size(), 1);
        QCOMPARE(f.service.questions[0].prompt, prompt);
        QCOMPARE(f.service.questions[0].authorization, "Bearer " + f.service.issuedTokens[0].toLatin1());
        QCOMPARE(f.credentials.value(credential), f.service.issuedTokens[0]);
    }

    void theDetailedSearchAsksTheDetailedPrompt() {
        Fixture f;
        f.account = signedInAccount();
        // The spaces around the word are deliberate: the prompt must carry them as typed, so a
        // trim inside the use case would fail this test.
        const GeminiResult result = testing::waitFor(f.useCase.executeSuper(u" 鍋 "_s));
        QCOMPARE(f.service.questions.size(), 1);
        QCOMPARE(f.service.questions[0].prompt, GeminiPromptBuilder::forSuperSearch(u" 鍋 "_s));
        QCOMPARE(result.message, FakeWebService::answerTo(GeminiPromptBuilder::forSuperSearch(u" 鍋 "_s)));
    }

    void aStoredTokenIsUsedWithoutSigningInAgain() {
        Fixture f;
        f.account = signedInAccount();
        testing::waitFor(f.useCase.execute(u"一"_s));
        // The second call must find the token that the first one stored, which shows as one
        // sign-in for two questions and the first issued token in the second header.
        testing::waitFor(f.useCase.execute(u"二"_s));
        QCOMPARE(f.service.signIns.size(), 1);
        QCOMPARE(f.service.questions.size(), 2);
        QCOMPARE(f.service.questions[1].authorization, "Bearer " + f.service.issuedTokens[0].toLatin1());
    }

    // The account is read when the request runs, not when the use case was made.
    void usesTheAccountSignedInAtTheTimeOfTheCall() {
        Fixture f;
        // With no token and no account the call fails; the same use case object then succeeds once
        // the account is set, so neither the missing account nor the failure may be remembered.
        QCOMPARE(testing::outcomeOf(f.useCase.execute(u"鍋"_s)).failureClass, u"BrelkaUnauthorizedException"_s);
        f.account = signedInAccount();
        QCOMPARE(testing::outcomeOf(f.useCase.execute(u"鍋"_s)).failureClass, u"none"_s);
    }

    void renewsTheTokenOnceAfterARefusalAndOtherwisePassesFailuresOn_data() {
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QList<int>>("scriptedStatuses");
        QTest::addColumn<QString>("failureClass");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("signIns");
        QTest::addColumn<StoredAfter>("storedAfter");
        // Nothing is scripted, so the 401 comes from the service not knowing the stored token. The
        // old token is refused, one sign-in issues a new one, and the second question is answered:
        // two questions, one sign-in.
        QTest::newRow("a refused token is replaced and the question is asked once more")
            << true << true << QList<int>{} << u"none"_s << 2 << 1 << StoredAfter::issued;
        // The first 401 meets the old token and the second meets the newly issued one. There is no
        // third question, and the second refusal does not remove the token again.
        QTest::newRow("a second refusal reaches the caller and the new token stays")
            << true << true << QList<int>{401, 401} << u"BrelkaUnauthorizedException"_s << 2 << 1
            << StoredAfter::issued;
        // The refused token is dropped although nothing can replace it. The question count stays
        // at 1 because without an account there is no sign-in and so nothing to ask again with.
        QTest::newRow("a refusal with nobody signed in removes the token")
            << true << false << QList<int>{401} << u"BrelkaUnauthorizedException"_s << 1 << 0 << StoredAfter::nothing;
        QTest::newRow("no token and nobody signed in asks nothing")
            << false << false << QList<int>{} << u"BrelkaUnauthorizedException"_s << 0 << 0 << StoredAfter::nothing;
        // This row and the two after it hold the rule that 401 is the status that triggers a
        // renewal: a 403, 429 or 500 costs one question and no sign-in and leaves the stored token
        // alone.
        QTest::newRow("403 is not retried")
            << true << true << QList<int>{403} << u"BrelkaForbiddenException"_s << 1 << 0 << StoredAfter::original;
        QTest::newRow("429 is not retried")
            << true << true << QList<int>{429} << u"BrelkaRateLimitException"_s << 1 << 0 << StoredAfter::original;
        QTest::newRow("another failed status is not retried")
            << true << true << QList<int>{500} << u"BrelkaApiException"_s << 1 << 0 << StoredAfter::original;
    }
    void renewsTheTokenOnceAfterARefusalAndOtherwisePassesFailuresOn() {
        QFETCH(bool, tokenStored);
        QFETCH(bool, signedIn);
        QFETCH(QList<int>, scriptedStatuses);
        QFETCH(QString, failureClass);
        QFETCH(int, questions);
        QFETCH(int, signIns);
        QFETCH(StoredAfter, storedAfter);
        Fixture f;
        // Stays a null string when no token is stored. That is enough because the rows expecting
        // StoredAfter::original all store one.
        const QString original = tokenStored ? f.storeUnknownToken() : QString();
        if (signedIn) f.account = signedInAccount();
        // Each question takes the next scripted reply, so {401, 401} refuses the first question
        // and the repeated one.
        for (int status : scriptedStatuses) f.service.geminiReplies.append(Reply{status, R"({"error":"x"})"});

        QCOMPARE(testing::outcomeOf(f.useCase.execute(u"鍋"_s)).failureClass, failureClass);
        QCOMPARE(f.service.questions.size(), questions);
        QCOMPARE(f.service.signIns.size(), signIns);
        switch (storedAfter) {
            case StoredAfter::nothing:
                QCOMPARE(f.credentials.value(credential), std::nullopt);
                break;
            case StoredAfter::original:
                QCOMPARE(f.credentials.value(credential), original);
                break;
            case StoredAfter::issued:
                QCOMPARE(f.credentials.value(credential), f.service.issuedTokens.value(0));
                // The stored token alone would not show that it was used, so the last question's
                // header is checked as well.
                QCOMPARE(f.service.questions.last().authorization, "Bearer " + f.service.issuedTokens[0].toLatin1());
                break;
        }
        // The repeated question must carry the same prompt as the refused one, with just the token
        // changed.
        if (questions == 2) QCOMPARE(f.service.questions[1].prompt, f.service.questions[0].prompt);
    }

    void aRefusedSignInPassesThroughWithoutAQuestion() {
        Fixture f;
        f.account = signedInAccount();
        // The ID token now stands in both the accepted and the forbidden set, and the expected
        // failure relies on the forbidden one deciding.
        f.service.forbiddenIdTokens.insert(u"google-id-token"_s);
        QCOMPARE(testing::outcomeOf(f.useCase.execute(u"鍋"_s)).failureClass, u"BrelkaForbiddenException"_s);
        QVERIFY(f.service.questions.isEmpty());
    }

    void aRenewalThatIsRefusedPassesThroughWithoutAThirdQuestion() {
        Fixture f;
        f.storeUnknownToken();
        f.account = signedInAccount();
        // Scripts the sign-in, not the question: the unknown token is refused first, and the
        // renewal that follows then gets this 403.
        f.service.signInReplies.append(Reply{403, {}});
        QCOMPARE(testing::outcomeOf(f.useCase.execute(u"鍋"_s)).failureClass, u"BrelkaForbiddenException"_s);
        QCOMPARE(f.service.questions.size(), 1);
        // The old token is already gone when the renewal fails, so a later call would start with a
        // sign-in instead of repeating the refused token.
        QCOMPARE(f.credentials.value(credential), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestGetAiExplanationUseCase)
#include "tst_GetAiExplanationUseCase.moc"
