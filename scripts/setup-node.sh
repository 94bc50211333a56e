#!/usr/bin/env bash
# Installs the pinned npm packages of the player tests (no browser download:
# the tests drive Debian's chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=tests/player
[[ -f $dir/package.json ]] || exit 0
if [[ ! -d $dir/node_modules || $dir/package-lock.json -nt $dir/node_modules ]]; then
  (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  touch "$dir/node_modules"
fi
