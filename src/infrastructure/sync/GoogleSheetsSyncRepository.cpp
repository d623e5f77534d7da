#include "infrastructure/sync/GoogleSheetsSyncRepository.h"

#include "application/SheetImportRows.h"

#include "domain/JsonText.h"
#include "domain/StateError.h"
#include "infrastructure/sync/SheetsReplies.h"
#include "infrastructure/sync/UnsupportedDocumentError.h"
#include "platform/GoogleSignIn.h"

#include <QCoroFuture>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// As Google's own client libraries encode a path parameter: everything but A-Z a-z 0-9 - . _ ~.
QByteArray encoded(const QString& text) {
    return QUrl::toPercentEncoding(text);
}

// Every cell is written as a JSON string, also when it looks like a number: "12" goes out as "12"
// in quotes. Short rows are not padded.
json rowsJson(const SheetRows& rows) {
    json values = json::array();
    for (const QStringList& row : rows) {
        json cells = json::array();
        for (const QString& cell : row) cells.push_back(jsonText::toStd(cell));
        values.push_back(std::move(cells));
    }
    return values;
}

// The body of a values.update, written out on a worker: fifty thousand rows take longer than a frame. Given the
// only reference to the rows, the worker frees them too, which also takes longer than a frame.
QCoro::Task<QByteArray> valuesBodyOf(SheetRows rows) {
    auto write = [rows = std::move(rows)] { return GoogleSheetsSyncRepository::valuesUpdateBody(rows); };
    QFuture<QByteArray> writing = QtConcurrent::run(std::move(write));
    co_return co_await writing;
}

}  // namespace

// One operation's client: the access token of that operation on the shared network access manager.
class GoogleSheetsSyncRepository::Api {
public:
    Api(QNetworkAccessManager& network, QUrl root, QString accessToken, HttpTimeouts timeouts)
        : m_http(network), m_root(std::move(root)), m_accessToken(std::move(accessToken)), m_timeouts(timeouts) {}

    QCoro::Task<json> get(QByteArray path) { co_return co_await call("GET", std::move(path), std::nullopt); }
    QCoro::Task<json> post(QByteArray path, json body) {
        co_return co_await call("POST", std::move(path), std::move(body));
    }
    QCoro::Task<json> put(QByteArray path, json body) {
        co_return co_await call("PUT", std::move(path), std::move(body));
    }
    // The reply's bytes unread, for replies large enough to be read on a worker.
    QCoro::Task<QByteArray> getRaw(QByteArray path) {
        HttpResponse response = co_await send("GET", std::move(path), std::nullopt);
        co_return std::move(response.body);
    }
    // A body already written out, for bodies large enough to be written on a worker; gives the reply read.
    QCoro::Task<json> putRaw(QByteArray path, QByteArray body) {
        HttpResponse response = co_await send("PUT", std::move(path), std::move(body));
        co_return objectOf(response);
    }

private:
    QCoro::Task<json> call(QByteArray method, QByteArray pathAndQuery, std::optional<json> body) {
        std::optional<QByteArray> bytes;
        // Text that is not valid UTF-8 is written with replacement characters; the default handler
        // of dump would throw instead.
        if (body) bytes = QByteArray::fromStdString(body->dump(-1, ' ', false, json::error_handler_t::replace));
        HttpResponse response = co_await send(std::move(method), std::move(pathAndQuery), std::move(bytes));
        co_return objectOf(response);
    }

    // Gives callers a reply that is certainly an object, so they can look up members without
    // checking first. It applies to putRaw too, so a write whose reply cannot be read is reported
    // as a failure although its content is not used.
    static json objectOf(const HttpResponse& response) {
        std::optional<json> reply = response.json();
        if (!reply || !reply->is_object()) {
            throw AppException(u"Google Sheets API の応答を読み取れませんでした（HTTP %1）"_s.arg(response.status));
        }
        return std::move(*reply);
    }

    // `pathAndQuery` is already percent-encoded and relative to the API root.
    QCoro::Task<HttpResponse> send(QByteArray method, QByteArray pathAndQuery, std::optional<QByteArray> body) {
        QByteArray root = m_root.toEncoded();
        if (!root.endsWith('/')) root += '/';
        HttpRequest request;
        request.method = method;
        request.url = QUrl::fromEncoded(root + pathAndQuery, QUrl::StrictMode);
        request.headers = {{"Authorization", "Bearer " + m_accessToken.toUtf8()}};
        if (body) {
            request.headers.append(HttpHeader("Content-Type", "application/json; charset=utf-8"));
            request.body = std::move(*body);
        }
        request.timeouts = m_timeouts;
        try {
            co_return co_await m_http.send(std::move(request));
        } catch (const HttpException& failure) {
            if (failure.kind() != HttpException::Kind::status) throw;
            const std::optional<QString> said = sheetsReply::googleMessage(failure.body());
            if (!said) throw;
            throw HttpException(
                failure.kind(), failure.status(),
                u"Google Sheets API エラー（HTTP %1）: %2"_s.arg(QString::number(failure.status()), *said),
                failure.body());
        }
    }

    HttpClient m_http;
    QUrl m_root;
    QString m_accessToken;
    HttpTimeouts m_timeouts;
};

GoogleSheetsSyncRepository::GoogleSheetsSyncRepository(GoogleSignIn& signIn, CurrentAccount currentAccount,
                                                       QNetworkAccessManager& network, QString docsHost,
                                                       QUrl sheetsApiRoot, HttpTimeouts timeouts)
    : m_signIn(signIn),
      m_currentAccount(std::move(currentAccount)),
      m_network(network),
      m_docsHost(std::move(docsHost)),
      m_sheetsApiRoot(std::move(sheetsApiRoot)),
      m_timeouts(timeouts) {}

QString GoogleSheetsSyncRepository::extractSpreadsheetId(const QString& url) {
    // The same rule as the import identifiers, so both name one spreadsheet alike.
    return sheetImport::spreadsheetIdFrom(url.trimmed());
}

QString GoogleSheetsSyncRepository::rangeOn(const QString& sheetName, const QString& cells) {
    QString quoted = sheetName;
    quoted.replace(u'\'', u"''"_s);
    return u"'"_s + quoted + u"'!"_s + cells;
}

QString GoogleSheetsSyncRepository::editUrl(const QString& spreadsheetId) const {
    return u"https://"_s + m_docsHost + u"/spreadsheets/d/"_s + QString::fromLatin1(encoded(spreadsheetId)) +
           u"/edit"_s;
}

// Every operation awaits this first, so a missing account or token ends it before a request goes
// to the API. The sign-in's lightweight attempt is made only when there is no current account, and
// StateError follows when that gives none either.
QCoro::Task<GoogleSheetsSyncRepository::Api> GoogleSheetsSyncRepository::sheetsApi() {
    std::optional<GoogleAccount> account = m_currentAccount();
    if (!account) account = co_await m_signIn.attemptLightweightAuthentication();
    if (!account) {
        throw StateError(
            u"Google アカウントにサインインしていません。\n右上のアカウントアイコンからサインインしてください。"_s);
    }
    qInfo().noquote() << u"[SheetsRepo] using account: "_s + account->email;
    // Built before the wait: a braced list inside a co_await expression trips the compiler.
    const QStringList scopes{spreadsheetsScope};
    const QString accessToken = co_await m_signIn.authorizeScopes(*account, scopes);
    // An empty token would otherwise go out as a bare "Bearer " header and come back as a refusal
    // that says less to the user.
    if (accessToken.isEmpty()) {
        throw StateError(u"Sheets API のアクセストークンが空です。ログアウトして再ログインしてください。"_s);
    }
    co_return Api(m_network, m_sheetsApiRoot, accessToken, m_timeouts);
}

QCoro::Task<SpreadsheetSheets> GoogleSheetsSyncRepository::listSheetNames(QString spreadsheetUrl) {
    Api api = co_await sheetsApi();
    const QString id = extractSpreadsheetId(spreadsheetUrl);
    json spreadsheet;
    try {
        spreadsheet = co_await api.get("v4/spreadsheets/" + encoded(id));
    } catch (const AppException& failure) {
        if (failure.message().contains(u"not supported for this document"_s)) throw UnsupportedDocumentError();
        throw;
    }
    co_return sheetsReply::sheets(spreadsheet);
}

// Uses no members, so it can run on a worker. The rows ("a", "b") and ("c") give
// {"values":[["a","b"],["c"]]}, and an empty list gives {"values":[]}.
QByteArray GoogleSheetsSyncRepository::valuesUpdateBody(const SheetRows& rows) {
    const json body{{"values", rowsJson(rows)}};
    return QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace));
}

QCoro::Task<SheetRows> GoogleSheetsSyncRepository::importRowsFromSheet(QString sheetName, QString spreadsheetUrl) {
    Api api = co_await sheetsApi();
    const QString id = extractSpreadsheetId(spreadsheetUrl);
    const QByteArray body =
        co_await api.getRaw("v4/spreadsheets/" + encoded(id) + "/values/" + encoded(rangeOn(sheetName, u"A:Z"_s)));
    // Ten thousand rows take longer than a frame to read, so they are read on a worker.
    auto read = [body] { return sheetsReply::rows(body); };
    QFuture<std::optional<SheetRows>> reading = QtConcurrent::run(read);
    co_await reading;
    // Taken out, so that the caller holds the only reference and freeing the rows stays in its hands.
    std::optional<SheetRows> rows = reading.takeResult();
    if (!rows) throw AppException(u"Google Sheets API の応答を読み取れませんでした（HTTP 200）"_s);
    co_return std::move(*rows);
}

// Takes two requests: one creates the spreadsheet, the other writes the rows. When the second
// fails, its exception reaches the caller and the spreadsheet, already created, stays without a
// URL being returned.
QCoro::Task<QString> GoogleSheetsSyncRepository::exportRowsToNewSpreadsheet(QString title, SheetRows rows) {
    Api api = co_await sheetsApi();
    // Bodies are built before the waits: a braced list inside a co_await expression trips the compiler.
    const json createBody{{"properties", {{"title", jsonText::toStd(title)}}},
                          {"sheets", json::array({json{{"properties", {{"title", "Sheet1"}}}}})}};
    const json created = co_await api.post("v4/spreadsheets", createBody);
    const json* idValue = jsonText::member(created, "spreadsheetId");
    const QString id = idValue && idValue->is_string() ? jsonText::fromStd(idValue->get<std::string>()) : QString();
    if (id.isEmpty()) throw StateError(u"スプレッドシート作成に失敗しました。"_s);
    QByteArray valuesBody = co_await valuesBodyOf(std::move(rows));
    // The range names the sheet that createBody asked for, so the two names must change together.
    // RAW stores the cells as the text they are: "=A1" does not become a formula and "1/2" does
    // not become a date.
    co_await api.putRaw("v4/spreadsheets/" + encoded(id) + "/values/" + encoded(rangeOn(u"Sheet1"_s, u"A1"_s)) +
                            "?valueInputOption=RAW",
                        std::move(valuesBody));
    co_return editUrl(id);
}

// The sheet is added before the rows are encoded or sent. A refused name therefore ends the
// operation here, and the existing sheet of that name is not written over.
QCoro::Task<QString> GoogleSheetsSyncRepository::exportRowsToNewSheet(QString sheetName, SheetRows rows,
                                                                      QString spreadsheetUrl) {
    Api api = co_await sheetsApi();
    const QString id = extractSpreadsheetId(spreadsheetUrl);
    const json addSheet{{"addSheet", {{"properties", {{"title", jsonText::toStd(sheetName)}}}}}};
    // json::array makes the single request a list for certain; a braced list with one element can
    // be taken as a copy of that element.
    const json batchBody{{"requests", json::array({addSheet})}};
    // ":batchUpdate" is added after encoding because its colon belongs to the API's path; encoded,
    // it would become "%3A".
    co_await api.post("v4/spreadsheets/" + encoded(id) + ":batchUpdate", batchBody);
    QByteArray valuesBody = co_await valuesBodyOf(std::move(rows));
    co_await api.putRaw(
        "v4/spreadsheets/" + encoded(id) + "/values/" + encoded(rangeOn(sheetName, u"A1"_s)) + "?valueInputOption=RAW",
        std::move(valuesBody));
    // The URL is built anew from the identifier, so a bare identifier typed by the user also comes
    // back as a full link.
    co_return editUrl(id);
}
