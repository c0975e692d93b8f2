# Sourced by the scripts that run the built programs: `programs_of TOOL BUILD_DIR PROGRAM...`
# sets `top` (the checkout) and `build` (BUILD_DIR, default build, taken from the checkout when
# relative), and stops with a line naming TOOL when a program is not built.
programs_of() {
  tool=$1
  top=$(pwd)
  build=${2:-build}
  case "$build" in
    /*) ;;
    *) build=$top/$build ;;
  esac
  shift 2
  for program in "$@"; do
    if [ ! -x "$build/host/$program" ]; then
      echo "$tool: no $build/host/$program; build first (./build.sh build)" >&2
      exit 2
    fi
  done
}
