#!/usr/bin/env bash
# Renders both property pages in Wine's property frame under Xvfb, with Wine's
# X11 driver in a prefix of its own (the test prefix keeps the null driver),
# and saves build/screenshots/page-settings.png and page-about.png.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

. "$root/scripts/build-log.sh"
run_logged build/win32-configure.log cmake --preset win32
run_logged build/win32-build.log cmake --build --preset win32 --target page_showcase
showcase=$root/build/win32/tests/win/pages/page_showcase.exe
out=$root/build/screenshots
marks=$out/marks
mkdir -p "$out"
rm -rf "$marks"
mkdir -p "$marks"

display=:${ZELO_SCREENSHOT_DISPLAY:-97}
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!

export WINEPREFIX=$root/build/win32/wineprefix-x11
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export DISPLAY=$display
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 50); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && break
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

if [ ! -f "$WINEPREFIX/.zelo-ready" ]; then
  wineboot -i >"$out/wineboot.log" 2>&1
  wineserver -w
  touch "$WINEPREFIX/.zelo-ready"
fi

wine "$showcase" "Z:${marks//\//\\}" >"$out/showcase.log" 2>&1 &
showcase_pid=$!

names=(settings about)
for tab in 0 1; do
  for _ in $(seq 600); do
    [ -e "$marks/ready$tab" ] && break
    sleep 0.1
  done
  [ -e "$marks/ready$tab" ] || { echo "page-screenshots: tab $tab never appeared" >&2; exit 1; }
  import -display "$display" -window root "$out/page-${names[$tab]}.png"
  touch "$marks/shot$tab"
done
wait "$showcase_pid"
rm -rf "$marks"
echo "page-screenshots: $out/page-settings.png $out/page-about.png"
