#!/bin/sh
# Installs the Debian packages one verb of ./build.sh needs, only those that are missing:
# through sudo when not root, or it prints the apt-get line and stops. Nothing missing means
# nothing is run, so a machine that has them all needs neither root nor the network.
#   scripts/setup-debian.sh [VERB]          install what VERB needs (default: run)
#   scripts/setup-debian.sh --list [VERB]   print those packages, one a line
# VERB: run, build, test, sanitize, fuzz, web, web-test, package, or ci (all of them and lintian).
set -eu

# Building and running the programs: the compiler, the libraries they link, the font the
# build draws its glyphs from.
build_packages="build-essential cmake pkg-config libsdl2-dev libadplug-dev libbinio-dev \
libpng-dev zlib1g-dev libdeflate-dev libarchive-dev unifont"
# The tests: GoogleTest, the benchmarks' library, an X server and tmux for the window and the
# terminal, the archivers and the reference renderer some cases compare with, and dpkg-dev for
# the package the package test looks at.
test_packages="libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool tmux ansilove zip \
lhasa 7zip dpkg-dev file"
# libFuzzer and the sanitizers' run-time for clang; the fuzz targets are defined beside the
# tests, whose configuration wants GoogleTest.
fuzz_packages="clang libclang-rt-dev libgtest-dev libgmock-dev"
# The web page: emscripten, and dpkg-dev for the source packages web/fetch-sources.sh fetches
# and unpacks. Its test adds a browser; node's package manager is Debian's unless the machine
# has its own.
web_packages="emscripten nodejs dpkg-dev"
web_test_packages="chromium"
package_packages="dpkg-dev file"

list=false
if [ "${1:-}" = "--list" ]; then
  list=true
  shift
fi
verb=${1:-run}

case "$verb" in
  run | build) packages=$build_packages ;;
  test | sanitize) packages="$build_packages $test_packages" ;;
  fuzz) packages="$build_packages $fuzz_packages" ;;
  web) packages="$build_packages $web_packages" ;;
  web-test) packages="$build_packages $web_packages $web_test_packages" ;;
  package) packages="$build_packages $package_packages" ;;
  ci)
    packages="$build_packages $test_packages $fuzz_packages $web_packages $web_test_packages \
$package_packages lintian"
    ;;
  *)
    echo "setup-debian: no verb $verb (run, build, test, sanitize, fuzz, web, web-test, package, ci)" >&2
    exit 2
    ;;
esac
case "$verb" in
  web-test | ci) command -v npm >/dev/null 2>&1 || packages="$packages npm" ;;
esac
# Each package once, in the order named.
# shellcheck disable=SC2086
packages=$(printf '%s\n' $packages | awk '!seen[$0]++')

if $list; then
  printf '%s\n' "$packages"
  exit 0
fi

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run="sudo"
else
  echo "These packages are missing for ./build.sh $verb. Install them with:" >&2
  echo "  sudo apt-get install -y --no-install-recommends$missing" >&2
  exit 1
fi

echo "setup-debian: installing$missing" >&2
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
if ! $run apt-get install -y --no-install-recommends $missing; then
  $run apt-get update
  # shellcheck disable=SC2086
  $run apt-get install -y --no-install-recommends $missing
fi
