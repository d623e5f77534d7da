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

class InMemoryKeyValueStore;
class InMemoryCredentialStore;

// A whole platform of fakes; the raw pointers stay valid while the Platform (or the container it moved into)
// lives.
struct FakePlatform {
    Platform platform;
    InMemoryKeyValueStore* preferences = nullptr;
    ScriptedSpeechRecognizer* speech = nullptr;
    RecordingUrlOpener* urls = nullptr;
    RecordingClipboard* clipboard = nullptr;
    FakeClock* clock = nullptr;
    GoogleSignIn* googleSignIn = nullptr;
    InMemoryCredentialStore* credentials = nullptr;

    FakePlatform();
};
