#!/usr/bin/env bash
# g++ 12 destroys a lambda or brace-built temporary twice when it is created inside a co_await expression.
# Such code must bind the temporary to a local first; this check rejects the form on a single line.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(bash scripts/source-files.sh)
[ ${#files[@]} -eq 0 ] && exit 0
if grep -HnE 'co_await[^;]*(\[[^]]*\][ ]*(\(|\{|mutable)|[A-Za-z_>][ ]*\{)' -- "${files[@]}"; then
  echo "check-coroutines: create lambdas and brace-built temporaries before the co_await, not inside it" >&2
  exit 1
fi
