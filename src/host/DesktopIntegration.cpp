/*
 * Fits the application into the desktop session: file dialogs through the portal, and Qt's own
 * texts in Japanese. The portal choice is passed on through an environment variable that Qt reads
 * while the application object is constructed, so it has to be made earlier. The translations need
 * that object to exist.
 */
#include "host/DesktopIntegration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

bool portalOffersFileChooser(const QStringList& dataDirs) {
    bool service = false;
    bool fileChooser = false;
    for (const QString& dir : dataDirs) {
        // An empty entry, as in "/a::/b", would otherwise turn into paths at the file system root.
        if (dir.isEmpty()) continue;
        // The service and the backend may be found in different data folders.
        service = service || QFile::exists(dir + u"/dbus-1/services/org.freedesktop.portal.Desktop.service"_s);
        const QDir portals(dir + u"/xdg-desktop-portal/portals"_s);
        const QStringList backends = portals.entryList({u"*.portal"_s}, QDir::Files);
        for (const QString& backend : backends) {
            // A desktop entry style file: its Interfaces line lists what the backend implements, split by ';'.
            QFile file(portals.filePath(backend));
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                // 11 is the length of "Interfaces=". Whole list items are compared, so a longer
                // interface name does not match.
                if (line.startsWith(u"Interfaces="_s) &&
                    line.mid(11).split(u';').contains(u"org.freedesktop.impl.portal.FileChooser"_s))
                    fileChooser = true;
            }
        }
    }
    return service && fileChooser;
}

void preferPortalFileDialogs() {
#if defined(Q_OS_LINUX)
    // A theme the user set is kept, and without a session bus address the portal is not tried.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = u"/usr/local/share:/usr/share"_s;
    if (portalOffersFileChooser(dirs.split(u':'))) qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
#endif
}

bool loadQtJapaneseTranslations(QCoreApplication& app) {
    // installTranslator does not take ownership; as a child of the application the translator
    // lives as long as it is needed.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), u"qt"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
