#include "app/AppContainer.h"
#include "app/DictionaryApp.h"
#include "application/WordReadingsService.h"
#include "host/CommandLine.h"
#include "host/DesktopIntegration.h"
#include "host/RegisterGeneratedPlugins.h"
#include "host/SingleInstance.h"
#include "host/WindowPlacement.h"
#include "infrastructure/files/AnkiPackage.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "platform/SqliteKeyValueStore.h"
#include "presentation/kit/AppTheme.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStandardPaths>
#include <QThreadPool>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The desktop entry, the icon and the metadata are all named by this.
const QString appId = u"org.mivora.Mivora"_s;

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

QIcon appIcon() {
    QIcon fallback;
    for (int size : {16, 32, 48, 64, 128, 256}) fallback.addFile(u":/icons/png/%1-%2.png"_s.arg(appId).arg(size));
    return QIcon::fromTheme(appId, fallback);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) rawArguments.append(QString::fromLocal8Bit(argv[i]));
    // Help and the version need no display, so they are answered before Qt looks for one.
    switch (earlyAction(rawArguments)) {
        case CommandLine::Action::ShowHelp:
            print(stdout, helpText(u"mivora_cn_jp"_s));
            return 0;
        case CommandLine::Action::ShowVersion:
            print(stdout, versionText(AppSettings::fromBuild().appVersion));
            return 0;
        case CommandLine::Action::Run:
        case CommandLine::Action::Refuse:
            break;
    }

    preferPortalFileDialogs();
    QApplication app(argc, argv);
    loadQtJapaneseTranslations(app);
    QApplication::setOrganizationName(u"Mivora"_s);
    QApplication::setApplicationName(u"Mivora"_s);
    QApplication::setApplicationVersion(AppSettings::fromBuild().appVersion);
    QGuiApplication::setDesktopFileName(appId);
    QApplication::setWindowIcon(appIcon());
    QApplication::setQuitOnLastWindowClosed(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const CommandLine line = parseCommandLine(QApplication::arguments());
    if (line.action == CommandLine::Action::Refuse) {
        print(stderr, line.problem + u'\n');
        return 2;
    }

    // Before the preferences file is opened: a second run on it hands over its files and ends.
    SingleInstance instance(SingleInstance::serverNameFor(SqliteKeyValueStore::defaultFilePath()));
    switch (instance.start(line.files)) {
        case SingleInstance::Start::Forwarded:
            return 0;
        case SingleInstance::Start::RunningButSilent:
            print(stderr,
                  u"Mivora はすでに起動していますが、応答がありません。開いているウィンドウを確認してください。\n"_s);
            return 1;
        case SingleInstance::Start::First:
            break;
    }

    kit::applyAppTheme(app);
    // Deck reads killed with the app leave their extracted collections behind, up to a gigabyte each.
    QThreadPool::globalInstance()->start(&ankiPackage::removeLeftovers);
    Platform platform;
    RegisterGeneratedPlugins(platform);
    KeyValueStore& preferences = *platform.preferences;
    AppContainer container(AppSettings::fromBuild(), std::move(platform));

    DictionaryApp window(container);
    QObject::connect(&window, &DictionaryApp::closing, &window,
                     [&window, &preferences] { rememberPlacement(window, preferences); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window](const QStringList& files) {
        window.bringToFront();
        if (!files.isEmpty()) window.importFiles(files);
    });
    auto shown = restoreAndShow(window, preferences);
    // Readings of words that have none cached are computed on a worker from the start.
    auto readings = container.wordReadingsProvider.read().prepare(container.userRepositoryProvider.read());
    if (!line.files.isEmpty()) window.importFiles(line.files);
    return app.exec();
}
