#pragma once

#include <QCoroTask>
#include <QString>

// The system clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual QCoro::Task<> setText(QString text) = 0;
    // The plain text it holds; empty when it holds none.
    virtual QCoro::Task<QString> text() = 0;
};

class SystemClipboard final : public Clipboard {
public:
    QCoro::Task<> setText(QString text) override;
    QCoro::Task<QString> text() override;
};
