#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Asks the user for a file to read or a place to write one.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file's path; none when the user cancelled. `nameFilters` as in "名前 (*.csv *.tsv)".
    virtual QCoro::Task<std::optional<QString>> chooseFileToOpen(QString title, QStringList nameFilters) = 0;
    // `suggestedName` is the file name offered in the user's documents folder.
    virtual QCoro::Task<std::optional<QString>> chooseFileToSave(QString title, QString suggestedName,
                                                                 QStringList nameFilters) = 0;
};
