#!/usr/bin/env bash
# Installs the pinned npm packages of the player tests (no browser download:
# the tests drive Debian's chromium). Does nothing while node_modules holds
# exactly what package-lock.json names.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=tests/player
[[ -f $dir/package.json ]] || exit 0
stamp=$dir/node_modules/.installed-from
want=$(sha256sum "$dir/package.json" "$dir/package-lock.json" | sha256sum | cut -d' ' -f1)
if [[ ! -f $stamp || $(cat "$stamp") != "$want" ]]; then
  (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  echo "$want" > "$stamp"
fi
