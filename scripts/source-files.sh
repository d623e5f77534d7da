#!/usr/bin/env bash
# Prints the C++ sources and headers of the project, one a line, for the check scripts.
# In a git checkout: the tracked and the untracked files that are not ignored; elsewhere (an unpacked tarball,
# a machine without git): every such file found under the source folders.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=(src tests bench fuzz)

if command -v git >/dev/null 2>&1 && top=$(git rev-parse --show-toplevel 2>/dev/null) &&
    [ "$(cd "$top" && pwd -P)" = "$(pwd -P)" ]; then
    patterns=()
    for d in "${folders[@]}"; do patterns+=("$d/*.h" "$d/*.cpp"); done
    git ls-files -co --exclude-standard -- "${patterns[@]}" | while IFS= read -r f; do
        [ -f "$f" ] && printf '%s\n' "$f"
    done
else
    existing=()
    for d in "${folders[@]}"; do [ -d "$d" ] && existing+=("$d"); done
    [ ${#existing[@]} -eq 0 ] && exit 0
    find "${existing[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort
fi
