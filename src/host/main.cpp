#include "app/AppContainer.h"
#include "app/DictionaryApp.h"
#include "application/WordReadingsService.h"
#include "host/RegisterGeneratedPlugins.h"
#include "host/WindowPlacement.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/kit/AppTheme.h"

#include <QApplication>
#include <QLocale>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"Mivora"_s);
    QApplication::setApplicationName(u"Mivora"_s);
    QApplication::setApplicationVersion(AppSettings::fromBuild().appVersion);
    QApplication::setQuitOnLastWindowClosed(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    kit::applyAppTheme(app);

    Platform platform;
    RegisterGeneratedPlugins(platform);
    KeyValueStore& preferences = *platform.preferences;
    AppContainer container(AppSettings::fromBuild(), std::move(platform));

    DictionaryApp window(container);
    QObject::connect(&window, &DictionaryApp::closing, &window,
                     [&window, &preferences] { rememberPlacement(window, preferences); });
    auto shown = restoreAndShow(window, preferences);
    // Readings of words that have none cached are computed on a worker from the start.
    auto readings = container.wordReadingsProvider.read().prepare(container.userRepositoryProvider.read());
    return app.exec();
}
