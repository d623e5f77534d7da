#pragma once

#include <string>

// The pieces of JavaScript that the reference scheduler's interval fuzz depends on, reproduced bit for bit: its
// seed is a JavaScript string built from numbers, and the fuzz factor is the first draw of the Alea generator
// seeded with that string.
namespace fsrsFuzz {

// What JavaScript's String(x) gives for a number: the shortest digits that read back as `x`, in plain decimal
// from 1e-6 up to 1e21 and in exponent form ("1.5e-7", "1e+21") outside.
std::string jsNumberToString(double x);

// JavaScript's Math.round: halves go towards positive infinity.
double jsRound(double x);

// The first number in [0, 1) that Alea draws for `seed` (its characters taken as UTF-16 code units; the seeds
// here are ASCII).
double aleaFirst(const std::string& seed);

}  // namespace fsrsFuzz
