#!/usr/bin/env bash
# Sets up a fresh machine, builds Mivora with its tests and benchmarks, checks the formatting and runs every test.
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
