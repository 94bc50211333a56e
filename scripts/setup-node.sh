#!/usr/bin/env bash
# Installs the pinned npm packages of the player tests (no browser download:
# the tests drive Debian's chromium). Does nothing while node_modules holds
# exactly what package-lock.json names.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=tests/player
[[ -f $dir/package.json ]] || exit 0
# Node.js may come from Debian (npm is a package of its own there) or from a
# build that bundles npm; only ask apt for npm when there is none.
if ! command -v npm > /dev/null; then
  if [[ $(id -u) -eq 0 ]]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm
  else
    echo "npm is missing: install it with: sudo apt-get install npm" >&2
    exit 1
  fi
fi
stamp=$dir/node_modules/.installed-from
want=$(sha256sum "$dir/package.json" "$dir/package-lock.json" | sha256sum | cut -d' ' -f1)
if [[ ! -f $stamp || $(cat "$stamp") != "$want" ]]; then
  (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  echo "$want" > "$stamp"
fi
