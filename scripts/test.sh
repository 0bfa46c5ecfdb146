#!/usr/bin/env bash
# Builds Quelvo and runs every test: two bounded fuzz sessions of the engine
# (clang, libFuzzer), the whole suite in a normal build and once more with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows build
# (cross-built with mingw-w64) and its tests under Wine, the window's on a
# virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_FUZZ=ON
cmake --build build-fuzz -j "$jobs"
(cd build-fuzz && ctest --output-on-failure)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELVO_SANITIZE=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

# Windows: one Wine server for the whole run, started and warmed first (a
# cold one makes every test wait for Wine's services), stopped at the end;
# all of it on a virtual display, with a window manager for the frames, as
# the window tests need one (and Wine's desktop is made with the first
# program).
bash scripts/build-windows.sh -DQUELVO_BUILD_TESTS=ON
bash scripts/wine-prefix.sh build-windows/wineprefix
export QUELVO_WINEPREFIX=$PWD/build-windows/wineprefix WINEPREFIX=$PWD/build-windows/wineprefix
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  openbox >/dev/null 2>&1 &
  sleep 1
  # The services Wine starts outlive this shell: they must not hold its output.
  wineserver -p >/dev/null 2>&1
  scripts/wine-run.sh cmd /c exit >/dev/null 2>&1
  cd build-windows && ctest --output-on-failure -j "$1"
' _ "$jobs"
