#!/usr/bin/env bash
# Builds Quelvo and runs every test, in three builds:
#  - build/: the normal build (gcc) and its whole suite, with the sweep that
#    kills quelvo-cli at, or fails, every file call of every command (strace);
#  - build-asan/: one clang build with AddressSanitizer and
#    UndefinedBehaviorSanitizer: the whole suite but that sweep, and the
#    bounded fuzz sessions of the engine, side by side;
#  - build-windows/: the Windows build (cross-built with mingw-w64) and its
#    tests under Wine, the window's on a virtual display.
# The Wine prefix is made once per clone, while the Linux builds run.
#
#   bash scripts/test.sh          all of it (what CI runs)
#   bash scripts/test.sh --quick  the normal build's suite alone, for the inner loop
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
jobs=$(nproc)

if ! $quick; then
  # Making the prefix mostly waits on Wine's services: it runs beside the
  # builds. It is waited for on any exit, so that none is left half-made.
  mkdir -p build-windows
  bash scripts/wine-prefix.sh build-windows/wineprefix >build-windows/wine-prefix.log 2>&1 &
  prefix_maker=$!
  trap 'wait "$prefix_maker" 2>/dev/null || true' EXIT
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_BUILD_BENCH=OFF
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
if $quick; then exit 0; fi

# The sanitizer build is clang's, as libFuzzer needs; a folder left by an
# older gcc sanitizer build is made anew.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^QUELVO_FUZZ:BOOL=ON' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
# -O1 and line tables only: what the sanitizers' reports need, and quicker
# to build than -O2 with full debug information.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DQUELVO_SANITIZE=ON -DQUELVO_FUZZ=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

# Windows: one Wine server for the whole run, started and warmed first (a
# cold one makes every test wait for Wine's services), stopped at the end;
# all of it on a virtual display, with a window manager for the frames, as
# the window tests need one (and Wine's desktop is made with the first
# program).
bash scripts/build-windows.sh -DQUELVO_BUILD_TESTS=ON
if ! wait "$prefix_maker"; then
  cat build-windows/wine-prefix.log
  echo "The Wine prefix could not be made: build-windows/wineprefix" >&2
  exit 1
fi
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
