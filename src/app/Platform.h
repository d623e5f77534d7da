#pragma once

#include "domain/Clock.h"
#include "platform/KeyValueStore.h"

#include <memory>

// The platform services the host registers and tests replace.
struct Platform {
    std::unique_ptr<KeyValueStore> preferences;
    std::unique_ptr<Clock> clock;

    // The real services of this machine.
    static Platform native();
};
