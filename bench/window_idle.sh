#!/bin/sh
# Host CPU of the window front end while a program waits for a key: the glyph chart in a window
# under Xvfb (SDL's X11 driver), its user and system time read from /proc over a quiet stretch
# after start-up. Goal: under 2% of one core, measured over 10 s. With "browser-sound",
# tessera's browser over the gallery instead, its music playing into SDL's dummy sound device,
# which calls back in real time as a card does. Goal: at most 3%.
#   bench/window_idle.sh [BUILD_DIR] [SECONDS] [browser-sound]
#   (default: build, beside this script's bench/)
# Exits 1 when the goal is missed, 2 when the measure cannot be taken.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build}
seconds=${2:-10}
mode=${3:-chart}
goal_percent=2
chart=$build/workbench/glyphchart
what="glyph chart waiting for a key"
if [ "$mode" = browser-sound ]; then
  goal_percent=3
  chart=$(cd "$build" && pwd)/host/tessera
  what="tessera's browser with sound"
fi

if [ ! -x "$chart" ]; then
  echo "window_idle: no $chart; build it first" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "window_idle: Xvfb is not installed" >&2
  exit 2
fi

# A display number that nobody uses.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done

xvfb_pid=""
chart_pid=""
cleanup() {
  set +e
  [ -n "$chart_pid" ] && kill "$chart_pid" 2>/dev/null && wait "$chart_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 2' INT TERM

Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
tries=0
while [ ! -e "/tmp/.X11-unix/X$display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ]; then
    echo "window_idle: Xvfb :$display did not start" >&2
    exit 2
  fi
  sleep 0.05
done

if [ "$mode" = browser-sound ]; then
  (cd "$top/gallery" && DISPLAY=":$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    exec "$chart" --window) >/dev/null 2>&1 &
else
  DISPLAY=":$display" SDL_VIDEODRIVER=x11 "$chart" --window >/dev/null 2>&1 &
fi
chart_pid=$!
# Start-up (SDL, the window, the first frames) is not part of the wait.
sleep 1
if ! kill -0 "$chart_pid" 2>/dev/null; then
  echo "window_idle: the $what did not stay up" >&2
  exit 2
fi

# utime + stime in clock ticks, fields 14 and 15 of /proc/PID/stat (after the name's ")").
cpu_ticks() {
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

hz=$(getconf CLK_TCK)
chart_before=$(cpu_ticks "$chart_pid")
xvfb_before=$(cpu_ticks "$xvfb_pid")
start=$(date +%s.%N)
sleep "$seconds"
chart_after=$(cpu_ticks "$chart_pid")
xvfb_after=$(cpu_ticks "$xvfb_pid")
end=$(date +%s.%N)

status=0
awk -v c0="$chart_before" -v c1="$chart_after" -v x0="$xvfb_before" -v x1="$xvfb_after" \
    -v hz="$hz" -v t0="$start" -v t1="$end" -v goal="$goal_percent" -v what="$what" 'BEGIN {
  wall = t1 - t0
  chart = (c1 - c0) / hz / wall * 100
  xvfb = (x1 - x0) / hz / wall * 100
  printf "window_idle: %s: %.2f%% of one core over %.1f s (goal: under %d%%)\n", what, chart, wall, goal
  printf "window_idle: the X server meanwhile: %.2f%% of one core\n", xvfb
  if (chart < goal) exit 0
  exit 1
}' || status=$?
exit $status
