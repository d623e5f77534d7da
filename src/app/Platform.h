#pragma once

#include "domain/Clock.h"
#include "platform/Clipboard.h"
#include "platform/CredentialStore.h"
#include "platform/FileChooser.h"
#include "platform/GoogleSignIn.h"
#include "platform/KeyValueStore.h"
#include "platform/SpeechRecognizer.h"
#include "platform/TextToSpeech.h"
#include "platform/UrlOpener.h"

#include <memory>

// The platform services the host registers and tests replace.
struct Platform {
    std::unique_ptr<KeyValueStore> preferences;
    std::unique_ptr<SpeechRecognizer> speechRecognizer;
    std::unique_ptr<TextToSpeech> textToSpeech;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<CredentialStore> credentialStore;
    std::unique_ptr<FileChooser> fileChooser;
    // Last, so it goes first: the sign-in holds references to the URL opener, the clock and the credentials.
    std::unique_ptr<GoogleSignIn> googleSignIn;
};
