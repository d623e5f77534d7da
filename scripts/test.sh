#!/usr/bin/env bash
# Sets up a fresh machine, builds Mivora with its tests and benchmarks, checks the formatting and runs every test,
# runs each fuzz target for 10 seconds (MIVORA_FUZZ=0 skips them), then runs the tests again in a build with the
# address and undefined-behaviour sanitizers (MIVORA_SANITIZE=0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${MIVORA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVORA_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"

bash scripts/check-format.sh
bash scripts/check-coroutines.sh

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

if [[ "${MIVORA_PACKAGE_TEST:-1}" != 0 ]]; then
    bash scripts/test-package.sh "$build"
fi

if [[ "${MIVORA_FUZZ:-1}" != 0 ]]; then
    bash scripts/fuzz.sh
fi

if [[ "${MIVORA_SANITIZE:-1}" != 0 ]]; then
    sanitized=${MIVORA_SANITIZE_BUILD_DIR:-build-sanitize}
    # Line tables are all a sanitizer report needs; full debug information only slows the compiles and links.
    cmake -S . -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DMIVORA_WERROR=ON \
        -DMIVORA_SANITIZE=ON -DMIVORA_BUILD_BENCH=OFF
    cmake --build "$sanitized" --parallel "$(nproc)"
    # Qt and its plugins keep some allocations for the life of the process, so leaks are not counted.
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$sanitized" --output-on-failure --parallel "$(nproc)"
fi
