#pragma once

#include "domain/AppException.h"

// The URL names a file in Drive that is not a native Google spreadsheet, such as an uploaded Excel file; the
// message tells the user how to convert it.
class UnsupportedDocumentError : public AppException {
public:
    UnsupportedDocumentError()
        : AppException(QStringLiteral(
              "このURLのファイルはGoogle スプレッドシート形式に対応していません。\n\nExcel ファイル（.xlsx）"
              "などをアップロードした場合は、Google ドライブ上で 右クリック →「アプリで開く」→「Google "
              "スプレッドシート」で変換してから、変換後のURLを使用してください。")) {}
};
