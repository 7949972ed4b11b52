#!/usr/bin/env bash
# Installs what the browser test needs, and nothing that is already there:
# Debian's Chromium (/usr/bin/chromium), Node.js with npm, and this folder's
# npm packages (playwright-core only, as pinned in package-lock.json; it never
# downloads a browser of its own). Runs as root (CI) or through sudo.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../scripts/lib.sh"

# Chromium and Node.js from Debian, unless they are there already (a Node.js
# from elsewhere serves as well).
missing=(chromium)
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
install_missing "${missing[@]}"

cd "$here"
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
