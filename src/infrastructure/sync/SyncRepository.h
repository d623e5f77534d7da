#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The sheets of a spreadsheet, in the spreadsheet's order, and its title when it has one.
struct SpreadsheetSheets {
    QStringList sheetNames;
    std::optional<QString> title;

    friend bool operator==(const SpreadsheetSheets&, const SpreadsheetSheets&) = default;
};

// Rows of text cells, left to right from column A; rows may be shorter than one another.
using SheetRows = QList<QStringList>;

// Reading and writing Google Sheets spreadsheets. A spreadsheet is named by the URL the user typed or by its
// bare identifier.
class SyncRepository {
public:
    virtual ~SyncRepository() = default;

    // Throws UnsupportedDocumentError for a file that is not a native spreadsheet.
    virtual QCoro::Task<SpreadsheetSheets> listSheetNames(QString spreadsheetUrl) = 0;
    // Columns A to Z only.
    virtual QCoro::Task<SheetRows> importRowsFromSheet(QString sheetName, QString spreadsheetUrl) = 0;
    // Writes `rows` from cell A1 of the only sheet, "Sheet1", of a new spreadsheet; gives its URL.
    virtual QCoro::Task<QString> exportRowsToNewSpreadsheet(QString title, SheetRows rows) = 0;
    // Adds a sheet and writes `rows` from its cell A1; gives the spreadsheet's URL. An existing sheet name is
    // refused by the API.
    virtual QCoro::Task<QString> exportRowsToNewSheet(QString sheetName, SheetRows rows, QString spreadsheetUrl) = 0;
};
