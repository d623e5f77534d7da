/*
 * Fills a Platform with in-memory and recording services and keeps a raw pointer to each, through
 * which a test scripts input and inspects calls. The speech fake stores the handler passed to
 * listen and sends words to it when the test calls emitResult. Its coroutines finish without
 * waiting for anything.
 */
#include "support/FakePlatform.h"

#include "support/InMemoryCredentialStore.h"
#include "support/InMemoryKeyValueStore.h"

FakeClock::FakeClock() : m_now(LocalDateTime::fromFields(2025, 3, 7, 9, 5)->toMicrosecondsSinceEpoch()) {}

QCoro::Task<> ScriptedSpeechRecognizer::listen(QString localeId, bool partialResults, ResultHandler onResult) {
    lastLocale = localeId;
    lastPartialResults = partialResults;
    m_onResult = std::move(onResult);
    listening = true;
    co_return;
}

QCoro::Task<> ScriptedSpeechRecognizer::stop() {
    ++stopCount;
    // The handler is kept, so a final result can still arrive after stop; cancel drops it.
    listening = false;
    co_return;
}

void ScriptedSpeechRecognizer::cancel() {
    ++cancelCount;
    listening = false;
    m_onResult = nullptr;
}

void ScriptedSpeechRecognizer::emitResult(const QString& words, bool isFinal) {
    if (!m_onResult) return;
    // A copy is called because the handler may call cancel or listen, which would replace
    // m_onResult while it runs.
    auto handler = m_onResult;
    if (isFinal) listening = false;
    handler(words, isFinal);
}

FakePlatform::FakePlatform() {
    auto prefs = std::make_unique<InMemoryKeyValueStore>();
    auto recognizer = std::make_unique<ScriptedSpeechRecognizer>();
    auto opener = std::make_unique<RecordingUrlOpener>();
    auto voices = std::make_unique<RecordingTextToSpeech>();
    auto board = std::make_unique<RecordingClipboard>();
    auto fakeClock = std::make_unique<FakeClock>();
    auto signIn = std::make_unique<NotConfiguredGoogleSignIn>();
    auto secrets = std::make_unique<InMemoryCredentialStore>();
    // Pointers are taken before the moves below, which leave these unique_ptrs null.
    preferences = prefs.get();
    speech = recognizer.get();
    urls = opener.get();
    textToSpeech = voices.get();
    clipboard = board.get();
    clock = fakeClock.get();
    googleSignIn = signIn.get();
    credentials = secrets.get();
    platform.preferences = std::move(prefs);
    platform.speechRecognizer = std::move(recognizer);
    platform.urlOpener = std::move(opener);
    platform.textToSpeech = std::move(voices);
    platform.clipboard = std::move(board);
    platform.clock = std::move(fakeClock);
    platform.googleSignIn = std::move(signIn);
    platform.credentialStore = std::move(secrets);
    auto chooser = std::make_unique<ScriptedFileChooser>();
    files = chooser.get();
    platform.fileChooser = std::move(chooser);
}
