/*
 * Checks the Sheets gateway end to end against a fake API on the local machine, with a scripted
 * sign-in in place of the real one. A test calls one gateway operation, waits for its coroutine,
 * and then inspects both the result and the requests the fake recorded, so the wire format is
 * pinned as firmly as the return value. The fixture is rebuilt before each test function and each
 * data row, which is why request counts start from zero. Tests steer a run by changing the shared
 * account, token or fake before the call, since the gateway reads them when an operation starts.
 */
#include "domain/StateError.h"
#include "infrastructure/sync/GoogleSheetsSyncRepository.h"
#include "infrastructure/sync/UnsupportedDocumentError.h"
#include "support/FakeSheetsApi.h"
#include "support/OutputCapture.h"
#include "support/ScriptedGoogleSignIn.h"
#include "support/TestAsync.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// The same id is embedded in the address below, so a request target containing exactly this text
// proves that the id was cut out of the address and its trailing fragment dropped.
const QString id = u"1AbC-dEf_GhI9"_s;
const QString url = u"https://docs.google.com/spreadsheets/d/1AbC-dEf_GhI9/edit#gid=0"_s;
// A heading row and one data row. No cell is empty, so what is read back can be compared with this
// table directly, without allowing for omitted trailing cells.
const QList<QStringList> words{{u"ソース言語"_s, u"ターゲット言語"_s, u"メモ"_s, u"カテゴリ"_s},
                               {u"鍋"_s, u"锅"_s, u"料理に使う"_s, u"生活//台所"_s}};

GoogleAccount aiko() {
    return {u"田中 愛子"_s, u"aiko.tanaka@example.com"_s, u"108976543210"_s, std::nullopt, u"id-token"_s};
}

// Rethrowing is the only way to reach the object behind an exception_ptr, so the pointer must not
// be null. An AppException supplies its QString directly, while other standard exceptions are read
// as UTF-8. Anything not derived from either type passes on to the caller.
QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Flattens a finished call into plain values, so that one table of expectations can cover
// different exception types. The status stays 0 unless an HttpException was caught, and an
// exception type not named below gives the kind "other".
struct Outcome {
    QString kind;  // "none", "StateError", "UnsupportedDocumentError", "HttpException", "GoogleSignInException"
    QString message;
    int status = 0;
};

// Waits for the task and discards its value, because callers only ask how it ended. The task is
// taken by value and moved on, so it is consumed here. The specific handlers must stand before the
// std::exception one, which would otherwise swallow those derived from it and report them as
// "other".
template <typename T>
Outcome outcomeOf(QCoro::Task<T> task) {
    try {
        testing::waitFor(std::move(task));
        return {u"none"_s, {}};
    } catch (const StateError& e) {
        return {u"StateError"_s, e.message()};
    } catch (const UnsupportedDocumentError& e) {
        return {u"UnsupportedDocumentError"_s, e.message()};
    } catch (const HttpException& e) {
        return {u"HttpException"_s, e.message(), e.status()};
    } catch (const GoogleSignInException& e) {
        return {u"GoogleSignInException"_s, e.message()};
    } catch (const std::exception&) {
        return {u"other"_s, failureText(std::current_exception())};
    }
}

}  // namespace

// The gateway works on objects owned by this fixture and asks it for the account through a
// callback, so those objects have to outlive the gateway. Tests may change them after the gateway
// has been built.
class TestGoogleSheetsSyncRepository : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row. The fake and the
    // sign-in must exist before the gateway is built, because it is given both the sign-in object
    // and the address of the fake.
    void init() {
        m_api = std::make_unique<FakeSheetsApi>();
        m_signIn = std::make_unique<ScriptedGoogleSignIn>();
        m_signIn->accessToken = u"ya29.sheets-token"_s;
        // The fake must accept the very token that the sign-in hands out. A test that changes one
        // of them has to consider the other as well.
        m_api->acceptedTokens = {u"ya29.sheets-token"_s};
        m_account = aiko();
        FakeSheetsApi::Spreadsheet book{u"中国語 単語帳"_s, {}};
        // The names cover the quoting cases: plain, with a space, with an apostrophe, with slashes
        // and outside ASCII. They share the same rows, so a read test tells the sheets apart by
        // the request target and not by the content.
        for (const QString& name : {u"Sheet1"_s, u"My words"_s, u"Jon's list"_s, u"24/12/31"_s, u"単語帳"_s}) {
            book.sheets.append(FakeSheetsApi::textSheet(name, words));
        }
        m_api->addSpreadsheet(id, book);
        m_repo = makeRepository({std::chrono::seconds(5), std::chrono::seconds(5)});
    }
    // The gateway goes first, so that it does not outlive the fake it talks to or the sign-in
    // object that the next init() replaces.
    void cleanup() {
        m_repo.reset();
        m_api.reset();
    }

    // The range is built in two steps: the name is quoted as in a formula, then the whole range is
    // percent-encoded. Jon's list becomes 'Jon''s list'!A:Z and then
    // %27Jon%27%27s%20list%27%21A%3AZ. Slashes in a name must become %2F, or they would split the
    // URL path into further segments.
    void readsASheetThroughAQuotedEncodedRange_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("a plain sheet name is quoted too")
            << u"Sheet1"_s << QByteArray("/v4/spreadsheets/1AbC-dEf_GhI9/values/%27Sheet1%27%21A%3AZ");
        QTest::newRow("a name with a space")
            << u"My words"_s << QByteArray("/v4/spreadsheets/1AbC-dEf_GhI9/values/%27My%20words%27%21A%3AZ");
        QTest::newRow("a name with a quote has it doubled")
            << u"Jon's list"_s << QByteArray("/v4/spreadsheets/1AbC-dEf_GhI9/values/%27Jon%27%27s%20list%27%21A%3AZ");
        QTest::newRow("a name with slashes, like the export's default name")
            << u"24/12/31"_s << QByteArray("/v4/spreadsheets/1AbC-dEf_GhI9/values/%2724%2F12%2F31%27%21A%3AZ");
        QTest::newRow("a Japanese name is sent as percent-encoded UTF-8")
            << u"単語帳"_s
            << QByteArray("/v4/spreadsheets/1AbC-dEf_GhI9/values/%27%E5%8D%98%E8%AA%9E%E5%B8%B3%27%21A%3AZ");
    }

    // Comparing the raw request target, and not a decoded URL, is what makes the encoding visible.
    // The single recorded request also shows that the rows are fetched without first looking up
    // the sheet names.
    void readsASheetThroughAQuotedEncodedRange() {
        QFETCH(QString, sheet);
        QFETCH(QByteArray, target);
        const SheetRows rows = testing::waitFor(m_repo->importRowsFromSheet(sheet, url));
        QCOMPARE(rows, words);
        QCOMPARE(m_api->requests.size(), 1);
        const FakeSheetsApi::Request& request = m_api->requests.first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, target);
        QCOMPARE(request.authorization, QByteArray("Bearer ya29.sheets-token"));
        QVERIFY(request.body.isEmpty());
    }

    void listsTheSheetsWithOneGetOfTheSpreadsheet() {
        // The surrounding blanks and the line break imitate a pasted address. The target checked
        // below still contains nothing but the id.
        const SpreadsheetSheets sheets = testing::waitFor(m_repo->listSheetNames(u"  "_s + url + u"\n"_s));
        QCOMPARE(sheets.sheetNames,
                 (QStringList{u"Sheet1"_s, u"My words"_s, u"Jon's list"_s, u"24/12/31"_s, u"単語帳"_s}));
        QCOMPARE(sheets.title, std::optional<QString>(u"中国語 単語帳"_s));
        QCOMPARE(m_api->requests.size(), 1);
        QCOMPARE(m_api->requests.first().method, QByteArray("GET"));
        QCOMPARE(m_api->requests.first().target, QByteArray("/v4/spreadsheets/1AbC-dEf_GhI9"));
        QCOMPARE(m_api->requests.first().authorization, QByteArray("Bearer ya29.sheets-token"));
    }

    // Creating takes two requests that depend on each other: the POST makes the spreadsheet with
    // one sheet, and the PUT can only be addressed once the reply has delivered the new id. The
    // returned address is built from that same id.
    void createsASpreadsheetWithSheet1AndWritesFromA1() {
        // The cells are chosen to reveal any interpretation by the service: a formula, a number
        // with leading zeros, a line break and an empty cell. With RAW input they are stored as
        // given, so 0012 does not become 12 and the formula is not evaluated.
        const QList<QStringList> rows{words.at(0), {u"=SUM(A1:A2)"_s, u"0012"_s, u"一行目\n二行目"_s, u""_s}};
        const QString created = testing::waitFor(m_repo->exportRowsToNewSpreadsheet(u"Mivora Export 20250307"_s, rows));
        QCOMPARE(m_api->createdIds.size(), 1);
        const QString newId = m_api->createdIds.first();
        QCOMPARE(created, u"https://docs.google.com/spreadsheets/d/"_s + newId + u"/edit"_s);

        QCOMPARE(m_api->requests.size(), 2);
        const FakeSheetsApi::Request& create = m_api->requests.at(0);
        QCOMPARE(create.method, QByteArray("POST"));
        QCOMPARE(create.target, QByteArray("/v4/spreadsheets"));
        // QVERIFY leaves the test function when it fails, which protects the dereference of the
        // parsed body in the next check.
        QVERIFY(create.json);
        // Comparing the dumped text pins the order of the keys and rules out additional fields,
        // which a lookup of single values would not notice.
        QCOMPARE(
            QString::fromStdString(create.json->dump()),
            uR"({"properties":{"title":"Mivora Export 20250307"},"sheets":[{"properties":{"title":"Sheet1"}}]})"_s);
        const FakeSheetsApi::Request& update = m_api->requests.at(1);
        QCOMPARE(update.method, QByteArray("PUT"));
        QCOMPARE(update.target,
                 "/v4/spreadsheets/" + newId.toLatin1() + "/values/%27Sheet1%27%21A1?valueInputOption=RAW");
        QVERIFY(update.json);
        // The raw string needs its own delimiter because the formula cell contains a closing
        // parenthesis followed by a quote, which would end a plain raw string. The \n in it is a
        // backslash and a letter, just as JSON writes a line break.
        QCOMPARE(
            QString::fromStdString(update.json->dump()),
            uR"json({"values":[["ソース言語","ターゲット言語","メモ","カテゴリ"],["=SUM(A1:A2)","0012","一行目\n二行目",""]]})json"_s);
        for (const auto& request : m_api->requests)
            QCOMPARE(request.authorization, QByteArray("Bearer ya29.sheets-token"));
        // Written as text: read back, every cell is what was sent, the empty one left out as Google does.
        QCOMPARE(m_api->sheetText(newId, u"Sheet1"_s), std::optional<QList<QStringList>>(rows));
    }

    // The sheet has to be added before its rows are written, because the PUT names it in its
    // range. Unlike the creation of a spreadsheet, the id comes from the given address, and the
    // returned address carries no fragment.
    void addsASheetAndWritesItsRows() {
        const QString written = testing::waitFor(m_repo->exportRowsToNewSheet(u"25/03/07"_s, words, url));
        QCOMPARE(written, u"https://docs.google.com/spreadsheets/d/1AbC-dEf_GhI9/edit"_s);
        QCOMPARE(m_api->requests.size(), 2);
        const FakeSheetsApi::Request& add = m_api->requests.at(0);
        QCOMPARE(add.method, QByteArray("POST"));
        QCOMPARE(add.target, QByteArray("/v4/spreadsheets/1AbC-dEf_GhI9:batchUpdate"));
        QCOMPARE(QString::fromStdString(add.json->dump()),
                 uR"({"requests":[{"addSheet":{"properties":{"title":"25/03/07"}}}]})"_s);
        const FakeSheetsApi::Request& update = m_api->requests.at(1);
        QCOMPARE(update.method, QByteArray("PUT"));
        QCOMPARE(update.target,
                 QByteArray("/v4/spreadsheets/1AbC-dEf_GhI9/values/%2725%2F03%2F07%27%21A1?valueInputOption=RAW"));
        // This looks into the fake's own storage, while the check after it goes through the
        // gateway. Together they separate a writing error from a reading error.
        QCOMPARE(m_api->sheetText(id, u"25/03/07"_s), std::optional<QList<QStringList>>(words));
        // The sheet exported reads back through the same gateway.
        QCOMPARE(testing::waitFor(m_repo->importRowsFromSheet(u"25/03/07"_s, url)), words);
    }

    // Covers replies that are less regular than the fixture's tables: missing titles, typed cells,
    // rows of unequal length and a sheet without values.
    void readsTheRepliesAsGoogleSendsThem() {
        // A sheet entry without a title. It has no name to offer, so it is expected to be left out
        // of the list and not to appear as an empty string.
        FakeSheetsApi::Sheet untitled{std::nullopt, {}};
        FakeSheetsApi::Sheet typed{u"型"_s, {}};
        QList<FakeSheetsApi::Cell> wide;
        // Thirty cells, c0 to c29, are four more than the columns A to Z can hold. The read range
        // therefore ends at the 26th cell, which is c25.
        for (int i = 0; i < 30; ++i) wide.append(FakeSheetsApi::Cell("c" + std::to_string(i)));
        typed.rows = {
            {FakeSheetsApi::Cell(12), FakeSheetsApi::Cell(true), FakeSheetsApi::Cell(3.5), FakeSheetsApi::Cell(false)},
            wide,
            {FakeSheetsApi::Cell("短い")}};
        // The bare word serves as id and as address in this test, because input without a /d/
        // segment is passed on unchanged.
        m_api->addSpreadsheet(u"typed"_s, {std::nullopt, {untitled, typed, FakeSheetsApi::textSheet(u"空"_s, {})}});

        const SpreadsheetSheets sheets = testing::waitFor(m_repo->listSheetNames(u"typed"_s));
        QCOMPARE(sheets.sheetNames, (QStringList{u"型"_s, u"空"_s}));
        QCOMPARE(sheets.title, std::nullopt);

        const SheetRows rows = testing::waitFor(m_repo->importRowsFromSheet(u"型"_s, u"typed"_s));
        QCOMPARE(rows.size(), 3);
        // Cells that arrive as JSON numbers and booleans become text: 12 turns into "12" without a
        // decimal part, and true into the lowercase word.
        QCOMPARE(rows.at(0), (QStringList{u"12"_s, u"true"_s, u"3.5"_s, u"false"_s}));
        QCOMPARE(rows.at(1).size(), 26);
        QCOMPARE(rows.at(1).last(), u"c25"_s);
        // A short row stays short. Readers of the rows must not assume that each one has as many
        // cells as the widest.
        QCOMPARE(rows.at(2), QStringList{u"短い"_s});
        QVERIFY(m_api->requests.last().target.endsWith("%21A%3AZ"));

        // An empty sheet is a valid result with no rows, not a failure.
        QCOMPARE(testing::waitFor(m_repo->importRowsFromSheet(u"空"_s, u"typed"_s)), SheetRows());
    }

    // The operation column selects the call made in the test body, and the other three describe
    // the expected outcome. The status is 0 where the failure is not an HttpException, matching
    // the default in Outcome.
    void failuresSayWhatHappened_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("an uploaded Excel file is an unsupported document with the conversion steps")
            << u"listExcel"_s << u"UnsupportedDocumentError"_s << 0
            << u"このURLのファイルはGoogle スプレッドシート形式に対応していません。\n\nExcel ファイル（.xlsx）"
               u"などをアップロードした場合は、Google ドライブ上で 右クリック →「アプリで開く」→「Google "
               u"スプレッドシート」で変換してから、変換後のURLを使用してください。"_s;
        // The same document as in the row above, but reached through another operation. Only
        // listing turns the refusal into conversion advice, while reading keeps the HTTP failure
        // with its status and message.
        QTest::newRow("reading rows of an Excel file gives Google's own message")
            << u"importExcel"_s << u"HttpException"_s << 400
            << u"Google Sheets API エラー（HTTP 400）: This operation is not supported for this document"_s;
        QTest::newRow("a spreadsheet shared with somebody else gives 403 with Google's message")
            << u"listForbidden"_s << u"HttpException"_s << 403
            << u"Google Sheets API エラー（HTTP 403）: The caller does not have permission"_s;
        QTest::newRow("an unknown spreadsheet gives 404 with Google's message")
            << u"listUnknown"_s << u"HttpException"_s << 404
            << u"Google Sheets API エラー（HTTP 404）: Requested entity was not found."_s;
        QTest::newRow("a sheet name that exists already is refused by the API")
            << u"addExisting"_s << u"HttpException"_s << 400
            << u"Google Sheets API エラー（HTTP 400）: Invalid requests[0].addSheet: A sheet with the name "
               u"\"Sheet1\" already exists. Please enter another name."_s;
        QTest::newRow("a sheet that is not there cannot be read")
            << u"importUnknownSheet"_s << u"HttpException"_s << 400
            << u"Google Sheets API エラー（HTTP 400）: Unable to parse range: 'なし'!A:Z"_s;
        // There is no JSON error to quote from, so the text falls back to the general message that
        // names only the status.
        QTest::newRow("a reply without Google's error body keeps the status")
            << u"htmlError"_s << u"HttpException"_s << 502 << u"サーバーがエラーを返しました（HTTP 502）"_s;
        // The reply has status 200, so the failure comes from the gateway's own check of the
        // content. Without an id there is no spreadsheet to write to or to link.
        QTest::newRow("a created spreadsheet without an id")
            << u"createWithoutId"_s << u"StateError"_s << 0 << u"スプレッドシート作成に失敗しました。"_s;
    }

    // Both additional documents are registered for each row, although a row uses at most one of
    // them. Registering them makes no request, so the count at the end is unaffected.
    void failuresSayWhatHappened() {
        QFETCH(QString, operation);
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        m_api->addSpreadsheet(u"excel"_s, {u"単語.xlsx"_s, {FakeSheetsApi::textSheet(u"Sheet1"_s, words)}, false});
        m_api->addSpreadsheet(u"private"_s, {u"他人の表"_s, {}, true, false});

        // Starts with an empty kind. An operation name that matches none of the branches leaves it
        // so, and the comparison of kinds then fails instead of passing unnoticed.
        Outcome outcome;
        if (operation == u"listExcel"_s) outcome = outcomeOf(m_repo->listSheetNames(u"excel"_s));
        if (operation == u"importExcel"_s) outcome = outcomeOf(m_repo->importRowsFromSheet(u"Sheet1"_s, u"excel"_s));
        if (operation == u"listForbidden"_s) outcome = outcomeOf(m_repo->listSheetNames(u"private"_s));
        if (operation == u"listUnknown"_s) outcome = outcomeOf(m_repo->listSheetNames(u"nothing-here"_s));
        if (operation == u"addExisting"_s) outcome = outcomeOf(m_repo->exportRowsToNewSheet(u"Sheet1"_s, words, url));
        if (operation == u"importUnknownSheet"_s) outcome = outcomeOf(m_repo->importRowsFromSheet(u"なし"_s, url));
        if (operation == u"htmlError"_s) {
            // The scripted reply has to be queued before the call, because the fake answers while
            // outcomeOf is waiting. It takes the place of the regular answer for an otherwise
            // valid spreadsheet.
            m_api->scriptedReplies.append({502, "<html><body>Bad Gateway</body></html>"});
            outcome = outcomeOf(m_repo->listSheetNames(url));
        }
        if (operation == u"createWithoutId"_s) {
            m_api->scriptedReplies.append({200, R"({"properties":{"title":"t"}})"});
            outcome = outcomeOf(m_repo->exportRowsToNewSpreadsheet(u"t"_s, words));
        }
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.status, status);
        // Nothing is retried, and a refused first step is not followed by the second.
        QCOMPARE(m_api->requests.size(), 1);
    }

    // Each situation breaks a different stage: finding an account, obtaining a usable token, and
    // being granted the permission. The first two end as StateError, while the sign-in's own
    // exception reaches the caller unchanged.
    void signInProblemsFailBeforeAnyRequest_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no account and the silent sign-in finds none")
            << u"noAccount"_s << u"StateError"_s
            << u"Google アカウントにサインインしていません。\n右上のアカウントアイコンからサインインしてください。"_s;
        QTest::newRow("an empty access token")
            << u"emptyToken"_s << u"StateError"_s
            << u"Sheets API のアクセストークンが空です。ログアウトして再ログインしてください。"_s;
        QTest::newRow("the user refuses the scope")
            << u"refused"_s << u"GoogleSignInException"_s << u"scopeNotGranted: 必要な権限が許可されませんでした"_s;
    }

    void signInProblemsFailBeforeAnyRequest() {
        QFETCH(QString, situation);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // Clearing the fixture's account is enough, because the gateway asks for it on each call.
        // The scripted sign-in has no remembered account either, so the silent attempt also comes
        // back empty.
        if (situation == u"noAccount"_s) m_account.reset();
        if (situation == u"emptyToken"_s) m_signIn->accessToken.clear();
        if (situation == u"refused"_s) {
            // The code and the text are passed separately. The expected message joins them with a
            // colon and a blank.
            m_signIn->authorizeFailure = std::make_exception_ptr(
                GoogleSignInException(u"scopeNotGranted"_s, u"必要な権限が許可されませんでした"_s));
        }
        // The unary plus turns each lambda into a function pointer. Lambdas have distinct types,
        // and the braced list needs a common one. The conversion works only without captures,
        // which is possible because the address and the rows are at namespace scope.
        for (auto run : {+[](SyncRepository& r) { return outcomeOf(r.listSheetNames(url)); },
                         +[](SyncRepository& r) { return outcomeOf(r.importRowsFromSheet(u"Sheet1"_s, url)); },
                         +[](SyncRepository& r) { return outcomeOf(r.exportRowsToNewSpreadsheet(u"t"_s, words)); },
                         +[](SyncRepository& r) { return outcomeOf(r.exportRowsToNewSheet(u"s"_s, words, url)); }}) {
            const Outcome outcome = run(*m_repo);
            QCOMPARE(outcome.kind, kind);
            QCOMPARE(outcome.message, message);
        }
        // Checked after the four operations have run, so a single request from one of them would
        // be enough to fail it.
        QVERIFY(m_api->requests.isEmpty());
    }

    void withoutAnAccountTheSilentSignInIsAskedAndItsAccountUsed() {
        m_account.reset();
        GoogleAccount remembered = aiko();
        // The different address distinguishes the account found by the silent sign-in from the
        // fixture's usual one, both in the authorization and in the log line.
        remembered.email = u"remembered@example.com"_s;
        m_signIn->signedIn = remembered;
        // Capturing has to begin before the call, since the line to be checked is printed while
        // the operation runs.
        OutputCapture output;
        testing::waitFor(m_repo->listSheetNames(url));
        QCOMPARE(m_signIn->lightweightCount, 1);
        QCOMPARE(m_signIn->authorizedAccounts.size(), 1);
        QCOMPARE(m_signIn->authorizedAccounts.first().email, u"remembered@example.com"_s);
        QVERIFY(output.text().contains(u"[SheetsRepo] using account: remembered@example.com"_s));
    }

    // Authorization belongs to each operation and is not remembered by the gateway. Two operations
    // must therefore leave two scope requests, and the second must pick up a token that changed in
    // between.
    void everyOperationAsksForTheSpreadsheetScopeAgain() {
        OutputCapture output;
        testing::waitFor(m_repo->listSheetNames(url));
        // A token renewed between two operations is the one the next operation sends.
        m_signIn->accessToken = u"ya29.renewed"_s;
        // The old token remains accepted, so a gateway that kept using it would still get its
        // rows. Only the comparison of the two authorization headers reveals which token was sent.
        m_api->acceptedTokens.append(u"ya29.renewed"_s);
        testing::waitFor(m_repo->importRowsFromSheet(u"Sheet1"_s, url));
        QCOMPARE(m_signIn->authorizedScopes, (QList<QStringList>{{u"https://www.googleapis.com/auth/spreadsheets"_s},
                                                                 {u"https://www.googleapis.com/auth/spreadsheets"_s}}));
        // With an account at hand the silent sign-in is not consulted.
        QCOMPARE(m_signIn->lightweightCount, 0);
        QCOMPARE(m_api->requests.at(0).authorization, QByteArray("Bearer ya29.sheets-token"));
        QCOMPARE(m_api->requests.at(1).authorization, QByteArray("Bearer ya29.renewed"));
        const QString printed = output.text();
        QCOMPARE(printed.count(u"[SheetsRepo] using account: aiko.tanaka@example.com"_s), 2);
        // The log may name the account but must not contain the token. Looking for the prefix
        // shared by both tokens covers the old and the renewed one.
        QVERIFY(!printed.contains(u"ya29"_s));
        QVERIFY(!printed.contains(u"Bearer"_s));
    }

    void aStalledReplyTimesOutAndIsNotRetried() {
        // Replaces the gateway from init() by one with a short receive limit, so the test ends
        // after about 300 milliseconds. The send limit stays at 5 seconds and cannot be the one
        // that expires first.
        m_repo = makeRepository({std::chrono::seconds(5), std::chrono::milliseconds(300)});
        m_api->stalls = true;
        const Outcome outcome = outcomeOf(m_repo->importRowsFromSheet(u"Sheet1"_s, url));
        QCOMPARE(outcome.kind, u"HttpException"_s);
        QCOMPARE(outcome.message, u"応答がタイムアウトしました（127.0.0.1、300ミリ秒）"_s);
        // The one recorded request shows that the call did reach the fake before it timed out, and
        // that no second attempt followed.
        QCOMPARE(m_api->requests.size(), 1);
    }

    void theGatewayWaitsLongEnoughForGoogle() {
        // 30 seconds to send, 120 to receive: a large sheet on a slow line still arrives, a dead one ends.
        QCOMPARE(GoogleSheetsSyncRepository::defaultTimeouts.send, std::chrono::milliseconds(30'000));
        QCOMPARE(GoogleSheetsSyncRepository::defaultTimeouts.receive, std::chrono::milliseconds(120'000));
    }

    // The id is the path segment after "d", wherever that segment stands. An account-scoped
    // address with /u/1/d/abc123/edit thus yields abc123. When nothing follows the "d", the
    // trimmed input is returned as it is, so a bare id works and a wrong address is left for the
    // API to refuse.
    void findsTheSpreadsheetIdInAUrl_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("spreadsheetId");
        QTest::newRow("the edit URL") << u"https://docs.google.com/spreadsheets/d/1AbC-dEf_GhI9/edit"_s
                                      << u"1AbC-dEf_GhI9"_s;
        QTest::newRow("a query and a fragment after the id")
            << u"https://docs.google.com/spreadsheets/d/1AbC-dEf_GhI9/edit?usp=sharing#gid=42"_s << u"1AbC-dEf_GhI9"_s;
        QTest::newRow("the id as the last segment")
            << u"https://docs.google.com/spreadsheets/d/1AbC-dEf_GhI9"_s << u"1AbC-dEf_GhI9"_s;
        QTest::newRow("a bare id is used unchanged") << u"1AbC-dEf_GhI9"_s << u"1AbC-dEf_GhI9"_s;
        QTest::newRow("blanks around the URL are trimmed")
            << u"  https://docs.google.com/spreadsheets/d/xyz/edit \n"_s << u"xyz"_s;
        QTest::newRow("a URL ending in d is passed on trimmed")
            << u" https://docs.google.com/spreadsheets/d "_s << u"https://docs.google.com/spreadsheets/d"_s;
        QTest::newRow("a URL ending in d and a slash is passed on trimmed")
            << u"https://docs.google.com/spreadsheets/d/"_s << u"https://docs.google.com/spreadsheets/d/"_s;
        QTest::newRow("an account-scoped URL")
            << u"https://docs.google.com/spreadsheets/u/1/d/abc123/edit"_s << u"abc123"_s;
    }

    void findsTheSpreadsheetIdInAUrl() {
        QFETCH(QString, input);
        QFETCH(QString, spreadsheetId);
        QCOMPARE(GoogleSheetsSyncRepository::extractSpreadsheetId(input), spreadsheetId);
    }

private:
    // Requests go to the fake's root address, while the separate host name is used for the
    // addresses returned to the user. The callback reads the account at the time of the call, so a
    // test can replace or clear it after construction. The sign-in and the fake must already exist
    // here.
    std::unique_ptr<GoogleSheetsSyncRepository> makeRepository(HttpTimeouts timeouts) {
        return std::make_unique<GoogleSheetsSyncRepository>(
            *m_signIn, [this] { return m_account; }, m_network, u"docs.google.com"_s, m_api->rootUrl(), timeouts);
    }

    // Shared by the gateways of all tests in this class. It is declared before m_repo, so it is
    // destroyed after it.
    QNetworkAccessManager m_network;
    std::unique_ptr<FakeSheetsApi> m_api;
    std::unique_ptr<ScriptedGoogleSignIn> m_signIn;
    // Empty means that nobody is signed in, which sends the gateway to the silent sign-in.
    std::optional<GoogleAccount> m_account;
    std::unique_ptr<GoogleSheetsSyncRepository> m_repo;
};

// The core application it creates provides the event loop that network replies and timers depend
// on, without needing a display. The moc file has to be included below because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestGoogleSheetsSyncRepository)
#include "tst_GoogleSheetsSyncRepository.moc"
