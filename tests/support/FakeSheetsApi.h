#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

// The Google Sheets API v4 on 127.0.0.1 at a free port, behaving as Google does for the calls the app makes:
// spreadsheets.get, spreadsheets.create, spreadsheets.batchUpdate with addSheet, spreadsheets.values.get and
// spreadsheets.values.update. Ranges are read in A1 notation, with the quoting rules of sheet names; errors
// come as Google's JSON error body with the HTTP status. It keeps what was written, so a sheet exported can be
// read back. Every request is recorded as it arrived.
class FakeSheetsApi final : public QAbstractHttpServer {
public:
    using Cell = nlohmann::ordered_json;
    struct Sheet {
        std::optional<QString> title;  // none: listed without a title
        QList<QList<Cell>> rows;
    };
    struct Spreadsheet {
        std::optional<QString> title;
        QList<Sheet> sheets;
        // An uploaded Excel file in Drive: every call is refused with Google's "not supported" answer.
        bool native = true;
        // Shared with somebody else only: every call is refused with 403.
        bool accessible = true;
    };
    struct Request {
        QByteArray method;
        // Path and query as sent. Qt keeps these bytes as they came, except percent-encoded unreserved
        // characters (%41 reads "A"), which no client sends.
        QByteArray target;
        QByteArray authorization;
        QByteArray contentType;
        QByteArray body;
        // None when the body is empty or not JSON.
        std::optional<nlohmann::ordered_json> json;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
    };

    FakeSheetsApi();
    Q_DISABLE_COPY_MOVE(FakeSheetsApi)

    // "http://127.0.0.1:PORT/"; API paths such as "v4/spreadsheets" follow it.
    QUrl rootUrl() const;

    // A spreadsheet of text rows under `id`.
    void addSpreadsheet(const QString& id, Spreadsheet spreadsheet);
    static Sheet textSheet(const QString& title, const QList<QStringList>& rows);
    // None when there is no such spreadsheet.
    std::optional<Spreadsheet> spreadsheet(const QString& id) const;
    // A sheet's cells as text; none when there is no such sheet.
    std::optional<QList<QStringList>> sheetText(const QString& id, const QString& sheetTitle) const;

    // Bearer tokens accepted; empty accepts any non-empty one.
    QStringList acceptedTokens;
    // Reads every request and never answers it.
    bool stalls = false;
    // How long every answer is held back, as a slow network would.
    std::chrono::milliseconds replyDelay{0};
    // Replies used front to back before the behaviour above.
    QList<Reply> scriptedReplies;

    QList<Request> requests;
    // Identifiers of the spreadsheets created, in order.
    QStringList createdIds;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Reply serve(const Request& request);
    Reply get(const QString& id);
    Reply create(const Request& request);
    Reply batchUpdate(const QString& id, const Request& request);
    Reply valuesGet(const QString& id, const QString& range);
    Reply valuesUpdate(const QString& id, const QString& range, const QByteArray& query, const Request& request);
    std::optional<Reply> refusal(const QString& id) const;
    nlohmann::ordered_json spreadsheetJson(const QString& id) const;

    quint16 m_port = 0;
    QList<QString> m_order;
    QHash<QString, Spreadsheet> m_spreadsheets;
};
