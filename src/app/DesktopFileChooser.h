#pragma once

#include "platform/FileChooser.h"

#include <QString>

// The platform's file dialog over the active window, opened without a nested event loop: the desktop's own
// where its platform theme offers one, else Qt's, in the app's language and with Qt's looks.
class DesktopFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFileToOpen(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> chooseFileToSave(QString title, QString suggestedName,
                                                         QStringList nameFilters) override;

    // The folder a dialog starts in: the documents folder when it exists, else the home folder.
    static QString startFolder();
};
