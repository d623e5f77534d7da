#!/usr/bin/env bash
# Installs the pinned reference scheduler into a folder of the build (never the source tree) and writes the
# reviews it expects. usage: run-reference.sh <build folder for the oracle>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dir="$1"
mkdir -p "$dir"
cp "$here/package.json" "$dir/package.json"
wanted="$(node -p "require('$here/package.json').dependencies['ts-fsrs']")"
have="$(node -p "try { require('$dir/node_modules/ts-fsrs/package.json').version } catch (e) { '' }")"
if [ "$have" != "$wanted" ]; then
  (cd "$dir" && npm install --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
node "$here/generate.cjs" "$dir/node_modules" "$dir/reviews.jsonl.part"
mv "$dir/reviews.jsonl.part" "$dir/reviews.jsonl"
