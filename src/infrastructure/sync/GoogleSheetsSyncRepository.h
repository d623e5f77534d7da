#pragma once

#include "domain/GoogleAccount.h"
#include "infrastructure/sync/SyncRepository.h"
#include "platform/HttpClient.h"

#include <QUrl>

#include <functional>
#include <optional>

class GoogleSignIn;
class QNetworkAccessManager;

// The Google Sheets API v4 on the account of the moment. Every operation asks the sign-in facility for the
// spreadsheet scope again, so no token is kept between operations. API failures are HttpException with
// Google's own message and the HTTP status; nothing is retried.
class GoogleSheetsSyncRepository final : public SyncRepository {
public:
    using CurrentAccount = std::function<std::optional<GoogleAccount>()>;

    static constexpr HttpTimeouts defaultTimeouts{std::chrono::seconds(30), std::chrono::seconds(120)};
    static inline const QString spreadsheetsScope = QStringLiteral("https://www.googleapis.com/auth/spreadsheets");

    // `docsHost` builds the spreadsheet URLs handed back; `sheetsApiRoot` is where "v4/..." is sent.
    GoogleSheetsSyncRepository(GoogleSignIn& signIn, CurrentAccount currentAccount, QNetworkAccessManager& network,
                               QString docsHost, QUrl sheetsApiRoot, HttpTimeouts timeouts = defaultTimeouts);
    Q_DISABLE_COPY_MOVE(GoogleSheetsSyncRepository)

    QCoro::Task<SpreadsheetSheets> listSheetNames(QString spreadsheetUrl) override;
    QCoro::Task<SheetRows> importRowsFromSheet(QString sheetName, QString spreadsheetUrl) override;
    QCoro::Task<QString> exportRowsToNewSpreadsheet(QString title, SheetRows rows) override;
    QCoro::Task<QString> exportRowsToNewSheet(QString sheetName, SheetRows rows, QString spreadsheetUrl) override;

    // The identifier inside a spreadsheet URL (the segment after "/d/"), or the trimmed text itself.
    static QString extractSpreadsheetId(const QString& url);
    // An A1 range on `sheetName`, always quoted, as A1 notation needs for names with blanks, punctuation or
    // the look of a cell reference: "Jon's list" and "A:Z" give 'Jon''s list'!A:Z.
    static QString rangeOn(const QString& sheetName, const QString& cells);
    // The JSON body of a values.update writing `rows`; the export builds it on a worker.
    static QByteArray valuesUpdateBody(const SheetRows& rows);

private:
    class Api;
    QCoro::Task<Api> sheetsApi();
    QString editUrl(const QString& spreadsheetId) const;

    GoogleSignIn& m_signIn;
    CurrentAccount m_currentAccount;
    QNetworkAccessManager& m_network;
    QString m_docsHost;
    QUrl m_sheetsApiRoot;
    HttpTimeouts m_timeouts;
};
