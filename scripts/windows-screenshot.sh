#!/usr/bin/env bash
# Opens the Windows window (build-windows/bin/quelvo.exe, under Wine) on the
# demo archive on a virtual display and saves a screenshot of it:
# scripts/windows-screenshot.sh [OUT.png] (default build-windows/screenshot.png).
# Needs the Linux build's demo writer and the Windows build (the README's
# commands make both).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-windows/screenshot.png}")
bash scripts/install-deps.sh run
bash scripts/wine-prefix.sh build-windows/wineprefix
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
cp build-windows/bin/quelvo.exe "$demo/"
build/tools/make_demo_archive "$demo/Korvel.res" >/dev/null
export QUELVO_WINEPREFIX=$PWD/build-windows/wineprefix
xvfb-run -a -s "-screen 0 640x480x24" bash -c '
  openbox >/dev/null 2>&1 &
  sleep 1
  (cd "$1" && exec "$2" quelvo.exe) &
  for i in $(seq 50); do xdotool search --name "Tarnwick" >/dev/null 2>&1 && break; sleep 0.2; done
  sleep 2
  import -window root "$3"
  wineserver -k 2>/dev/null
' _ "$demo" "$PWD/scripts/wine-run.sh" "$out" 2>/dev/null
echo "Screenshot of the Windows window: $out"
