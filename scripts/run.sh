#!/usr/bin/env bash
# Sets up a fresh machine, builds Mivora and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${MIVORA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target mivora_cn_jp

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Mivora is built, but this machine has no display to show its window on.
Run it on a virtual display instead (xvfb-run comes with the setup):

    xvfb-run -a -s "-screen 0 1280x800x24" ./scripts/run.sh
MSG
  exit 1
fi

exec "$build/src/host/mivora_cn_jp" "$@"
