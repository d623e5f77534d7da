#pragma once

#include "platform/FileChooser.h"

// The platform's file dialog over the active window, opened without a nested event loop.
class DesktopFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFileToOpen(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> chooseFileToSave(QString title, QString suggestedName,
                                                         QStringList nameFilters) override;
};
