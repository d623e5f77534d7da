#pragma once

#include "app/Platform.h"

#include <QList>
#include <QUrl>

#include <functional>

// A clock the test sets; starts at 2025-03-07 09:05:00 local time.
class FakeClock final : public Clock {
public:
    qint64 nowMicrosecondsSinceEpoch() const override { return m_now; }
    void set(qint64 microsecondsSinceEpoch) { m_now = microsecondsSinceEpoch; }
    void advance(qint64 microseconds) { m_now += microseconds; }

private:
    qint64 m_now;

public:
    FakeClock();
};

// A recogniser that reports what the test scripts, when the test says so.
class ScriptedSpeechRecognizer final : public SpeechRecognizer {
public:
    QCoro::Task<bool> initialize() override { co_return available; }
    QCoro::Task<> listen(QString localeId, bool partialResults, ResultHandler onResult) override;
    QCoro::Task<> stop() override;
    void cancel() override;

    // Delivers one result to the current listener, as the platform would.
    void emitResult(const QString& words, bool isFinal);

    bool available = true;
    bool listening = false;
    QString lastLocale;
    bool lastPartialResults = false;
    int stopCount = 0;
    int cancelCount = 0;

private:
    ResultHandler m_onResult;
};

// A speech engine with the voices the test gives it, which records what it was asked to say.
class RecordingTextToSpeech final : public TextToSpeech {
public:
    struct Utterance {
        QString text;
        SpeechVoice voice;
        double rate = 0;
    };

    QCoro::Task<QList<SpeechVoice>> voices() override {
        ++listings;
        if (unreachable) throw SpeechServiceUnreachable(QStringLiteral("音声エンジンが応答しません"));
        co_return engineVoices;
    }
    void say(const QString& text, const SpeechVoice& voice, double rate) override {
        spoken.append({text, voice, rate});
    }
    bool readsKanjiPoorly(const SpeechVoice& voice) const override {
        return voice.locale.startsWith(QStringLiteral("ja")) && kanjiPoorly;
    }

    // One Japanese and two Mandarin voices, as a desktop with espeak-ng would list among others.
    QList<SpeechVoice> engineVoices{{QStringLiteral("English (America)"), QStringLiteral("en-US")},
                                    {QStringLiteral("Japanese"), QStringLiteral("ja")},
                                    {QStringLiteral("Chinese (Mandarin)"), QStringLiteral("cmn")},
                                    {QStringLiteral("Chinese (Taiwan)"), QStringLiteral("zh-TW")}};
    QList<Utterance> spoken;
    // The service cannot be reached: every listing fails as a hung one does after its time limit.
    bool unreachable = false;
    int listings = 0;
    bool kanjiPoorly = false;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> open(QUrl url) override {
        opened.append(url);
        co_return succeeds;
    }
    QList<QUrl> opened;
    bool succeeds = true;
};

class RecordingClipboard final : public Clipboard {
public:
    QCoro::Task<> setText(QString text) override {
        texts.append(text);
        co_return;
    }
    // What the last setText put there, unless a test puts something else.
    QCoro::Task<QString> text() override { co_return texts.isEmpty() ? QString() : texts.last(); }
    QList<QString> texts;
};

// Answers the file dialogs with the paths the test sets; none means the user cancelled.
class ScriptedFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFileToOpen(QString title, QStringList nameFilters) override {
        lastTitle = title;
        lastNameFilters = nameFilters;
        ++openCount;
        co_return fileToOpen;
    }
    QCoro::Task<std::optional<QString>> chooseFileToSave(QString title, QString suggestedName,
                                                         QStringList nameFilters) override {
        lastTitle = title;
        lastSuggestedName = suggestedName;
        lastNameFilters = nameFilters;
        ++saveCount;
        co_return fileToSave;
    }
    std::optional<QString> fileToOpen;
    std::optional<QString> fileToSave;
    QString lastTitle;
    QString lastSuggestedName;
    QStringList lastNameFilters;
    int openCount = 0;
    int saveCount = 0;
};

class InMemoryKeyValueStore;
class InMemoryCredentialStore;

// A whole platform of fakes; the raw pointers stay valid while the Platform (or the container it moved into)
// lives.
struct FakePlatform {
    Platform platform;
    InMemoryKeyValueStore* preferences = nullptr;
    ScriptedSpeechRecognizer* speech = nullptr;
    RecordingTextToSpeech* textToSpeech = nullptr;
    RecordingUrlOpener* urls = nullptr;
    RecordingClipboard* clipboard = nullptr;
    FakeClock* clock = nullptr;
    GoogleSignIn* googleSignIn = nullptr;
    InMemoryCredentialStore* credentials = nullptr;
    ScriptedFileChooser* files = nullptr;

    FakePlatform();
};
