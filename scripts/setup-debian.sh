#!/bin/sh
# Installs the Debian packages that the build, the programs and the tests need, only those
# that are missing: through sudo when not root, or it prints the apt-get line and stops.
set -eu

packages="build-essential cmake pkg-config clang clang-format libclang-rt-14-dev \
libsdl2-dev libadplug-dev libbinio-dev libpng-dev zlib1g-dev libarchive-dev unifont \
libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth tmux xdotool ansilove emscripten chromium zip lhasa"
# The web page's build also fetches the Debian sources of AdPlug, libbinio, libarchive and
# zlib (built for the page, not installed), and its tests need node and npm, from Debian
# unless the machine has its own.
fetch_web_sources="$(dirname "$0")/../web/fetch-sources.sh"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
command -v npm >/dev/null 2>&1 || missing="$missing nodejs npm"
[ -z "$missing" ] && exec "$fetch_web_sources"

if [ "$(id -u)" -eq 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run="sudo"
else
  echo "These packages are missing. Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
if ! $run apt-get install -y --no-install-recommends $missing; then
  $run apt-get update
  # shellcheck disable=SC2086
  $run apt-get install -y --no-install-recommends $missing
fi
exec "$fetch_web_sources"
