#pragma once

#include "domain/AppException.h"

#include <QStringList>

// A header row without a source or a target column: not a failure for the user, the import then asks for the
// columns instead.
class ImportValidationError : public AppException {
public:
    explicit ImportValidationError(QStringList unrecognizedHeaders)
        : AppException(QStringLiteral("標準ヘッダーが見つかりません")),
          m_unrecognizedHeaders(std::move(unrecognizedHeaders)) {}

    // Trimmed, non-empty headers that name no known column, in header order.
    const QStringList& unrecognizedHeaders() const { return m_unrecognizedHeaders; }

private:
    QStringList m_unrecognizedHeaders;
};
