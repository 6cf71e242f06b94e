#!/usr/bin/env bash
# The demo: builds the Windows configuration, sets up a private Wine prefix in
# build/demo/, registers ZeloFilter.ax and the simulated camera there, plays a
# generated interlaced-looking 720 x 576 clip through a real filter graph
# (File Source (Async.), AVI Splitter, Zelo Renderer) into a 640 x 480 camera
# with de-interlacing and keep-aspect on, and writes what the camera received
# as PNG pictures into build/demo/.
#
#   bash scripts/demo.sh [FRAMES]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
frames=${1:-100}

"$root/scripts/setup.sh"
. "$root/scripts/build-log.sh"
run_logged build/win32-configure.log cmake --preset win32
run_logged build/win32-build.log cmake --build --preset win32 -j "$(nproc)"

out=$root/build/demo
mkdir -p "$out"
export ZELO_WINEPREFIX=$out/wineprefix
. "$root/scripts/wine-env.sh"
wine_env_init
wine_prefix_ensure
wine_session_start "$out/wineserver.log"

bin=$root/build/win32
wine "$bin/camsim/bin/camsim_setup.exe" install >>"$out/wineserver.log" 2>&1
wine regsvr32 /s "$bin/module/ZeloFilter.ax"

rm -f "$out"/*.bgr "$out"/*.png
wine "$bin/demo/zelo_demo.exe" "$(winepath -w "$out")" "$frames"

# The camera's frames are bottom-up BGR; PNG wants top-down RGB.
to_png() { convert -size "$2" -depth 8 "bgr:$out/$1.bgr" -flip "$out/$1.png"; }
to_png clip_first 720x576
for f in camera_first camera_middle camera_last; do to_png "$f" 640x480; done
sheet=()
for f in "$out"/sheet_*.bgr; do
  name=$(basename "$f" .bgr)
  to_png "$name" 640x480
  sheet+=("$out/$name.png")
done
montage "${sheet[@]}" -tile 4x -geometry 320x240+4+4 -background gray30 "$out/contact_sheet.png"
rm -f "$out"/*.bgr "$out"/sheet_*.png "$out/clip.avi"
echo "pictures: $out/clip_first.png (the clip's first frame, as played)"
echo "          $out/camera_first.png $out/camera_middle.png $out/camera_last.png"
echo "          $out/contact_sheet.png"
