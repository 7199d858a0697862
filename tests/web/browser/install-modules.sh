#!/usr/bin/env bash
# Installs the browser tests' Node modules exactly as package-lock.json pins
# them; does nothing when the installed ones came from the same lock file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stamp=$here/node_modules/.installed-lock.sha256
sum=$(sha256sum "$here/package-lock.json" | cut -d' ' -f1)
if [[ -f $stamp && $(cat "$stamp") == "$sum" ]]; then exit 0; fi
npm ci --prefix "$here" --no-audit --no-fund
echo "$sum" >"$stamp"
