#include "host/RegisterGeneratedPlugins.h"

#include "app/AppSettings.h"
#include "app/DesktopFileChooser.h"
#include "app/Platform.h"
#include "application/SpeechVoices.h"
#include "platform/DesktopGoogleSignIn.h"
#include "platform/GoogleOAuthClientFile.h"
#include "platform/PlatformTextToSpeech.h"
#include "platform/SqliteKeyValueStore.h"

#include <QtDebug>

namespace {

DesktopGoogleSignInOptions googleSignInOptions(const AppSettings& settings) {
    DesktopGoogleSignInOptions options;
    options.clientId = settings.googleDesktopClientId;
    options.clientSecret = settings.googleDesktopClientSecret;
    options.authorizationEndpoint = settings.googleAuthorizationEndpoint;
    options.tokenEndpoint = settings.googleTokenEndpoint;
    // A client of one's own, downloaded from Google Cloud's console, wins over the one built in.
    GoogleOAuthClientFileReading file = GoogleOAuthClientFile::read(GoogleOAuthClientFile::defaultFilePath());
    if (file.client) {
        options.clientId = file.client->clientId;
        options.clientSecret = file.client->clientSecret;
    }
    if (file.problem) qWarning().noquote() << *file.problem;
    options.setupProblem = std::move(file.problem);
    return options;
}

}  // namespace

void RegisterGeneratedPlugins(Platform& platform) {
    // The sign-in holds references to these; moving the pointers below keeps the objects where they are.
    auto urlOpener = std::make_unique<DesktopUrlOpener>();
    auto clock = std::make_unique<SystemClock>();
    auto credentialStore = std::make_unique<KeychainCredentialStore>(QStringLiteral("Mivora"));

    platform.preferences = std::make_unique<SqliteKeyValueStore>(SqliteKeyValueStore::defaultFilePath());
    platform.googleSignIn = std::make_unique<DesktopGoogleSignIn>(
        googleSignInOptions(AppSettings::fromBuild()), *urlOpener, *credentialStore, *platform.preferences, *clock);
    // No speech recogniser on this platform: the search screen then offers no microphone.
    platform.speechRecognizer = std::make_unique<UnavailableSpeechRecognizer>();
    // Only the voices of the two languages words are spoken in are listed.
    platform.textToSpeech = std::make_unique<PlatformTextToSpeech>([](const QString& locale) {
        const SpeechVoice voice{QString(), locale};
        return voiceSpeaks(voice, SpeechLanguage::japanese) || voiceSpeaks(voice, SpeechLanguage::chinese);
    });
    platform.urlOpener = std::move(urlOpener);
    platform.clipboard = std::make_unique<SystemClipboard>();
    platform.clock = std::move(clock);
    platform.credentialStore = std::move(credentialStore);
    platform.fileChooser = std::make_unique<DesktopFileChooser>();
}
