#pragma once

#include <simdjson.h>

#include <cstddef>

// Parses `text` with simdjson's on-demand API and visits every value, so that all of it is validated; returns a
// checksum of what it saw. Built for the machine it runs on, since on-demand picks its kernel when compiling.
std::size_t visitEveryValue(const simdjson::padded_string& text);
