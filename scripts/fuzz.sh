#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build-fuzz/) and runs each for MIVORA_FUZZ_SECONDS seconds
# (20 unless set) from its seeds in fuzz/corpus/<target>/. Fails when a target finds a crash, a leak, a hang or
# a broken property; the input that did it is kept under build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${MIVORA_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${MIVORA_FUZZ_SECONDS:-10}
started=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DMIVORA_FUZZ=ON
cmake --build "$build" --parallel "$(nproc)"
echo "fuzz: built in $((SECONDS - started)) s"

# One target a core: each is a single process, so they run side by side for the same time each.
run_target() {
    local target=$1 name=${1#fuzz_}
    local work="$build/corpus/$name" artifacts="$build/artifacts/$name/" log="$build/$1.log"
    mkdir -p "$work" "$artifacts"
    # New inputs go to the first folder, so the committed seeds stay as they are.
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$work" "fuzz/corpus/$name" >"$log" 2>&1
}

targets=()
for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
jobs=$(nproc)
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    rm -f "$build/$target.status"
    (if run_target "$target"; then echo 0; else echo 1; fi >"$build/$target.status") &
done
wait

failed=()
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    log="$build/$target.log"
    if [ "$(cat "$build/$target.status" 2>/dev/null)" = 0 ]; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz: $name: ${runs:-?} executions in $seconds s, nothing found"
    else
        echo "fuzz: $name FOUND A FAULT; the input is in $build/artifacts/$name/, the whole log in $log" >&2
        grep -E -A 12 '^==[0-9]+==ERROR|runtime error|fuzz property violated|ALARM|out-of-memory' "$log" | head -n 40 >&2 || true
        failed+=("$name")
    fi
done
echo "fuzz: done in $((SECONDS - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: faults found by: ${failed[*]}" >&2
    exit 1
fi
