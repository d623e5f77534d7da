#pragma once

#include "domain/FormatValidationResult.h"
#include "domain/ImportValidationError.h"

#include <QStringList>

// Finds the standard columns in a sheet's header row. Headers are compared trimmed and case-sensitive; only the
// first source, target and memo header counts.
class ValidateImportFormatUseCase final {
public:
    ValidateImportFormatUseCase() = default;
    Q_DISABLE_COPY_MOVE(ValidateImportFormatUseCase)

    // Throws ImportValidationError when the source or the target column is missing.
    FormatValidationResult execute(const QStringList& headerRow) const;
};
