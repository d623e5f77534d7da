/*
 * Reads the system's wall clock, which can jump when the time is adjusted.
 */
#include "domain/Clock.h"

#include <chrono>

qint64 SystemClock::nowMicrosecondsSinceEpoch() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
