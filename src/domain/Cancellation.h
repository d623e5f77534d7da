#pragma once

#include "domain/AppException.h"

#include <QObject>

// Asked once to stop an operation; whoever runs the operation watches cancelled() and gives up promptly.
class Cancellation final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isCancelled() const { return m_cancelled; }
    void cancel() {
        if (m_cancelled) return;
        m_cancelled = true;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// The operation stopped because it was cancelled.
class CancelledException : public AppException {
public:
    CancelledException() : AppException(QStringLiteral("停止しました")) {}
};
