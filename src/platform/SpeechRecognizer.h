#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// Voice input. A recogniser that the machine does not have reports itself unavailable.
class SpeechRecognizer {
public:
    using ResultHandler = std::function<void(const QString& recognizedWords, bool isFinal)>;

    virtual ~SpeechRecognizer() = default;

    // Whether voice input can be used on this machine.
    virtual QCoro::Task<bool> initialize() = 0;
    // Starts listening; `onResult` receives every partial and the final result. Completes once listening has
    // started; the recogniser's own pause and length limits apply.
    virtual QCoro::Task<> listen(QString localeId, bool partialResults, ResultHandler onResult) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual void cancel() = 0;
};

// For platforms without a recogniser.
class UnavailableSpeechRecognizer final : public SpeechRecognizer {
public:
    QCoro::Task<bool> initialize() override { co_return false; }
    QCoro::Task<> listen(QString, bool, ResultHandler) override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    void cancel() override {}
};
