#pragma once

#include "domain/LocalDateTime.h"

// The one source of "now", so tests can fix the time that records and identifiers carry.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMicrosecondsSinceEpoch() const = 0;

    LocalDateTime now() const { return LocalDateTime::fromMicrosecondsSinceEpoch(nowMicrosecondsSinceEpoch()); }
};

class SystemClock final : public Clock {
public:
    qint64 nowMicrosecondsSinceEpoch() const override;
};
