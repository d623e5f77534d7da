#include "host/RegisterGeneratedPlugins.h"

#include "app/Platform.h"
#include "platform/SqliteKeyValueStore.h"

void RegisterGeneratedPlugins(Platform& platform) {
    platform.googleSignIn = std::make_unique<NotConfiguredGoogleSignIn>();
    platform.preferences = std::make_unique<SqliteKeyValueStore>(SqliteKeyValueStore::defaultFilePath());
    // No speech recogniser on this platform: the search screen then offers no microphone.
    platform.speechRecognizer = std::make_unique<UnavailableSpeechRecognizer>();
    platform.urlOpener = std::make_unique<DesktopUrlOpener>();
    platform.clipboard = std::make_unique<SystemClipboard>();
    platform.clock = std::make_unique<SystemClock>();
    platform.credentialStore = std::make_unique<KeychainCredentialStore>(QStringLiteral("Mivora"));
}
