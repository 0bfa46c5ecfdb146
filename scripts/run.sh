#!/usr/bin/env bash
# Builds Quelvo and opens its window. When no Korvel.res lies beside the
# executable, a demo archive is written there first. Without a display the
# window opens on a virtual one (Xvfb) and a screenshot is saved instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

bin=build/bin
if [ ! -e "$bin/Korvel.res" ]; then
  ./build/tools/make_demo_archive "$bin/Korvel.res"
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$bin/quelvo"
fi

shot=$PWD/build/screenshot.png
xvfb-run -a -s "-screen 0 640x480x24" bash -c '
  openbox >/dev/null 2>&1 &
  sleep 1
  "$1" &
  app=$!
  sleep 3
  import -window root "$2"
  kill "$app"
' _ "$bin/quelvo" "$shot"
echo "No display: the window was opened on a virtual display. Screenshot: $shot"
