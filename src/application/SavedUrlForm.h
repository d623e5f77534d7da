#pragma once

#include <QString>

#include <optional>

// The checks of the add/edit dialog of the saved URLs screen, run when the user confirms.
namespace savedUrlForm {

// "タイトルを入力してください" when the title is blank after trimming; none otherwise.
std::optional<QString> titleError(const QString& title);
// "URLを入力してください" when blank after trimming; "Google スプレッドシートの URL 形式で入力してください" unless
// the trimmed text parses as a URL whose host contains `docsHost` and whose path contains "/spreadsheets/d/".
std::optional<QString> urlError(const QString& url, const QString& docsHost);

}  // namespace savedUrlForm
