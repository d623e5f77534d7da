#pragma once

#include <QStringList>

class QCoreApplication;

// True when one of `dataDirs` (the XDG data folders) holds the desktop portal's service and a portal backend
// that implements its file chooser.
bool portalOffersFileChooser(const QStringList& dataDirs);

// Before the application object exists: lets file dialogs go through the desktop portal when the session has
// one with a file chooser and no platform theme was asked for. Without a portal Qt's own dialog stays.
void preferPortalFileDialogs();

// Loads Qt's own Japanese texts (file dialogs, context menus, message boxes); false when they are not installed.
bool loadQtJapaneseTranslations(QCoreApplication& app);
