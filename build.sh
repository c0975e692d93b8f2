#!/bin/sh
# The project's one entry point. Each verb first installs the Debian packages it needs that are
# missing (scripts/setup-debian.sh --list VERB names them), then builds what it runs:
#   ./build.sh run [ARGS]   build and start tessera (on the bundled gallery by default)
#   ./build.sh test         build with the tests and run every test
#   ./build.sh sanitize     the tests once more, built with AddressSanitizer and UBSan
#   ./build.sh fuzz         bounded runs of the fuzz targets (clang), side by side
#   ./build.sh package      build for release and make the Debian package build-package/tessera_*.deb
#   ./build.sh build        build the programs only
#   ./build.sh web          build the web page into build-web/site (emscripten)
#   ./build.sh web-test     build the web page and test it in headless chromium
set -eu
caller=$(pwd)
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# A developer's build: warnings are errors (the package build leaves them warnings).
configure_and_build() {
  dir=$1
  shift
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSERA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
# The programs alone, or with the tests and benchmarks, in the same build tree.
programs_only="-DTESSERA_TESTS=OFF -DTESSERA_BENCH=OFF"
with_tests="-DTESSERA_TESTS=ON -DTESSERA_BENCH=ON"

# The web page, from the native build's generated data. Debian's emscripten finds its acorn
# in Debian's node modules even when the machine's node is another one.
build_web() {
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
  web/fetch-sources.sh
  if [ ! -f build-web/CMakeCache.txt ]; then
    echo "build.sh: configuring the web build" >&2
  fi
  emcmake cmake -S "$top/web" -B build-web -DTESSERA_NATIVE_BUILD="$top/build" \
    -DTESSERA_WERROR=ON
  cmake --build build-web -j "$jobs"
}

command=${1:-run}
[ $# -gt 0 ] && shift
case "$command" in
  run | test | sanitize | fuzz | package | build | web | web-test) scripts/setup-debian.sh "$command" ;;
esac

case "$command" in
  build)
    # shellcheck disable=SC2086
    configure_and_build build $programs_only
    ;;
  run)
    # shellcheck disable=SC2086
    configure_and_build build $programs_only
    # In the caller's directory: relative arguments and screenshots mean what they say there.
    cd "$caller"
    [ $# -eq 0 ] && set -- "$top/gallery"
    exec "$top/build/host/tessera" "$@"
    ;;
  test)
    # shellcheck disable=SC2086
    configure_and_build build $with_tests
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
  sanitize)
    configure_and_build build-sanitize -DTESSERA_SANITIZE=ON -DTESSERA_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    ;;
  fuzz)
    cmake -S "$top" -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DTESSERA_FUZZ=ON -DTESSERA_BENCH=OFF -DTESSERA_WERROR=ON >/dev/null
    cmake --build build-fuzz -j "$jobs" --target ansi_fuzz loader_fuzz terminal_keys_fuzz \
      key_script_fuzz archive_fuzz
    # Side by side: each run is bounded by time, not by work.
    ctest --test-dir build-fuzz --output-on-failure -R fuzz_smoke -j 5
    ;;
  web)
    # shellcheck disable=SC2086
    configure_and_build build $programs_only
    build_web
    ;;
  web-test)
    # The page's test compares with the native build's headless host.
    # shellcheck disable=SC2086
    configure_and_build build $programs_only
    build_web
    # The test's own modules (puppeteer-core drives the system's chromium; no browser download).
    if [ ! web/node_modules/.package-lock.json -nt web/package-lock.json ]; then
      (cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
    fi
    ctest --test-dir build-web --output-on-failure
    ;;
  package)
    # For release: a newer compiler's new warning is no reason to fail.
    # shellcheck disable=SC2086
    cmake -S "$top" -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSERA_WERROR=OFF \
      $programs_only >/dev/null
    cmake --build build-package -j "$jobs"
    (cd build-package && cpack -G DEB >/dev/null)
    ls "$top"/build-package/tessera_*.deb
    ;;
  *)
    echo "usage: ./build.sh run [ARGS] | test | sanitize | fuzz | package | build | web | web-test" >&2
    exit 2
    ;;
esac
