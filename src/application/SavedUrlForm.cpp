/*
 * Checks each dialog field on its own, giving the message to show, or nullopt when the field
 * passes.
 */
#include "application/SavedUrlForm.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace savedUrlForm {

std::optional<QString> titleError(const QString& title) {
    if (title.trimmed().isEmpty()) return u"タイトルを入力してください"_s;
    return std::nullopt;
}

std::optional<QString> urlError(const QString& url, const QString& docsHost) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) return u"URLを入力してください"_s;
    // An empty `docsHost` has to be ruled out explicitly, because contains() finds an empty string
    // in every host; with none set, no URL passes.
    const QUrl parsed(trimmed, QUrl::StrictMode);
    // QUrl lower-cases the host, so a host typed in capitals still matches.
    const bool spreadsheet = parsed.isValid() && !docsHost.isEmpty() && parsed.host().contains(docsHost.toLower()) &&
                             parsed.path().contains(u"/spreadsheets/d/"_s);
    if (!spreadsheet) return u"Google スプレッドシートの URL 形式で入力してください"_s;
    return std::nullopt;
}

}  // namespace savedUrlForm
