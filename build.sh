#!/bin/sh
# The project's one entry point:
#   ./build.sh run [ARGS]   set up, build and start tessera (on the bundled gallery by default)
#   ./build.sh test         set up, build and run every test
#   ./build.sh sanitize     the tests once more, built with AddressSanitizer and UBSan
#   ./build.sh fuzz         bounded runs of the fuzz targets (clang)
#   ./build.sh package      set up, build and make the Debian package build/tessera_*.deb
#   ./build.sh build        set up and build only
#   ./build.sh web          build the web page into build-web/site (emscripten)
#   ./build.sh web-test     build the web page and test it in headless chromium
set -eu
caller=$(pwd)
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

configure_and_build() {
  dir=$1
  shift
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The web page, from the native build's generated data. Debian's emscripten finds its acorn
# in Debian's node modules even when the machine's node is another one.
build_web() {
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
  emcmake cmake -S "$top/web" -B build-web -DTESSERA_NATIVE_BUILD="$top/build" >/dev/null
  cmake --build build-web -j "$jobs"
}

command=${1:-run}
[ $# -gt 0 ] && shift
scripts/setup-debian.sh

case "$command" in
  build)
    configure_and_build build
    ;;
  run)
    configure_and_build build
    # In the caller's directory: relative arguments and screenshots mean what they say there.
    cd "$caller"
    [ $# -eq 0 ] && set -- "$top/gallery"
    exec "$top/build/host/tessera" "$@"
    ;;
  test)
    configure_and_build build
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
  sanitize)
    configure_and_build build-sanitize -DTESSERA_SANITIZE=ON -DTESSERA_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    ;;
  fuzz)
    cmake -S "$top" -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DTESSERA_FUZZ=ON -DTESSERA_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs" --target ansi_fuzz loader_fuzz terminal_keys_fuzz \
      key_script_fuzz archive_fuzz
    ctest --test-dir build-fuzz --output-on-failure -R fuzz_smoke
    ;;
  web)
    configure_and_build build
    build_web
    ;;
  web-test)
    configure_and_build build
    build_web
    # The test's own modules (puppeteer-core drives the system's chromium; no browser download).
    if [ ! web/node_modules/.package-lock.json -nt web/package-lock.json ]; then
      (cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
    fi
    ctest --test-dir build-web --output-on-failure
    ;;
  package)
    configure_and_build build
    (cd build && cpack -G DEB >/dev/null)
    ls "$top"/build/tessera_*.deb
    ;;
  *)
    echo "usage: ./build.sh run [ARGS] | test | sanitize | fuzz | package | build | web | web-test" >&2
    exit 2
    ;;
esac
