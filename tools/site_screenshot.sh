#!/bin/sh
# Regenerates the README's picture of a site's index page: tessera --site over the gallery,
# its top page taken by headless chromium at a desktop window's size.
#   tools/site_screenshot.sh [BUILD_DIR]     (default: build, beside this script's tools/)
set -eu
cd "$(dirname "$0")/.."
. tools/built_programs.sh
programs_of site_screenshot "${1:-}" tessera
tessera=$build/host/tessera
chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ]; then
  echo "site_screenshot: no chromium on PATH" >&2
  exit 2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
"$tessera" --site "$scratch/site" "$top/gallery" 2>/dev/null || true
# As root, chromium runs only without its sandbox.
sandbox=
if [ "$(id -u)" = 0 ]; then sandbox=--no-sandbox; fi
# The page's own lazy thumbnails load within the time budget, and the shot waits for them.
"$chromium" $sandbox --headless --disable-gpu --no-first-run --hide-scrollbars \
  --user-data-dir="$scratch/profile" --window-size=1280,720 --virtual-time-budget=5000 \
  --screenshot="$scratch/tessera-site.png" "file://$scratch/site/index.html" >"$scratch/chromium.log" 2>&1 || {
  cat "$scratch/chromium.log" >&2
  exit 1
}
mkdir -p "$top/docs"
mv "$scratch/tessera-site.png" "$top/docs/tessera-site.png"
echo "docs/tessera-site.png"
