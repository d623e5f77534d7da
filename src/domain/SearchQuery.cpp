/*
 * Builds the comparable form of a query once, at construction, with helpers for trimming and
 * lower-casing.
 */
#include "domain/SearchQuery.h"

SearchQuery::SearchQuery(QString text) : m_text(std::move(text)), m_normalized(normalize(m_text)) {}

QString SearchQuery::normalize(QStringView text) {
    const QString lowered = lowerCased(text.trimmed());
    QString out;
    out.reserve(lowered.size());
    bool inSpace = false;
    // A run of white space is written as one plain space, so a tab between two spaces gives a
    // single space.
    for (const QChar c : lowered) {
        if (c.isSpace()) {
            if (!inSpace) out += u' ';
            inSpace = true;
        } else {
            out += c;
            inSpace = false;
        }
    }
    return out;
}

QString trimmedText(QStringView text) {
    return text.trimmed().toString();
}

QString lowerCased(QStringView text) {
    return text.toString().toLower();
}
