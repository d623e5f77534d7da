#pragma once

#include <QString>
#include <QStringView>

// A query as typed and in its normalised form: trimmed, lower-cased, inner white space collapsed.
class SearchQuery {
public:
    explicit SearchQuery(QString text);

    const QString& text() const { return m_text; }
    const QString& normalized() const { return m_normalized; }

    static QString normalize(QStringView text);

private:
    QString m_text;
    QString m_normalized;
};

// Unicode white space at both ends removed (the ideographic and the no-break space included).
QString trimmedText(QStringView text);
// Full Unicode lower-case mapping, independent of locale.
QString lowerCased(QStringView text);
