#!/usr/bin/env bash
# Builds Quelvo and runs every test, in three builds:
#  - build/: the normal build (gcc) and its whole suite, with the sweep that
#    kills quelvo-cli at, or fails, every file call of every command (strace);
#  - build-windows/: the Windows build (cross-built with mingw-w64) and its
#    tests under Wine, the window's on a virtual display;
#  - build-asan/: one clang build with AddressSanitizer and
#    UndefinedBehaviorSanitizer: the whole suite but that sweep, and the
#    bounded fuzz sessions of the engine, side by side.
# The strace sweep and the Wine tests mostly wait (on the tracer, on Wine's
# services and the window), so each runs beside the next build, and the
# Wine tests beside the sanitizer suite too, which keeps both cores busy;
# the Wine prefix, made once per clone, likewise.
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
# Each step's end, in seconds since the start, for the budget in
# docs/development.md.
SECONDS=0
mark() { echo "[test.sh +${SECONDS}s] $*"; }

# A stage run in the background writes to its log in build-logs/, shown
# when it is waited for; any stage still running when the script ends is
# waited for too, so that nothing (a Wine prefix, a test) is left half-done.
mkdir -p build-logs
declare -A stages=()
in_background() {
  local name=$1
  shift
  "$@" >"build-logs/$name.log" 2>&1 &
  stages[$name]=$!
}
finish() {
  local name=$1 status=0
  wait "${stages[$name]}" || status=$?
  unset "stages[$name]"
  echo "=== $name ==="
  cat "build-logs/$name.log"
  mark "$name done"
  if ((status != 0)); then
    echo "=== $name failed (exit status $status): build-logs/$name.log ===" >&2
  fi
  return "$status"
}
stop() {
  for pid in "${stages[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "${QUELVO_WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
}
trap stop EXIT

# The Windows build's libraries are mostly a download of Debian's sources:
# fetched and cross-built beside the normal build.
if ! $quick; then
  mkdir -p build-windows
  in_background windows-libraries bash scripts/windows-libraries.sh build-windows/libraries
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_BUILD_BENCH=OFF
cmake --build build -j "$jobs"
mark "normal build done"
if $quick; then
  cd build && exec ctest --output-on-failure -j "$jobs"
fi

normal_tests() { cd build && ctest --output-on-failure -j "$jobs"; }
in_background wine-prefix bash scripts/wine-prefix.sh build-windows/wineprefix
in_background normal-tests normal_tests
finish windows-libraries || exit
bash scripts/build-windows.sh -DQUELVO_BUILD_TESTS=ON
mark "Windows build done"
status=0
finish wine-prefix || status=$?
finish normal-tests || status=$?
((status == 0)) || exit "$status"

# Windows: one Wine server for the whole run, started and warmed first (a
# cold one makes every test wait for Wine's services), stopped at the end;
# all of it on a virtual display, with a window manager for the frames, as
# the window tests need one (and Wine's desktop is made with the first
# program).
export QUELVO_WINEPREFIX=$PWD/build-windows/wineprefix WINEPREFIX=$PWD/build-windows/wineprefix
windows_tests() {
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    # The services Wine starts outlive this shell: they must not hold its output.
    wineserver -p >/dev/null 2>&1
    scripts/wine-run.sh cmd /c exit >/dev/null 2>&1
    # Under load Wine now and then fails to start a process (exit 126, no
    # output): a failing test is run once more, and the log keeps both runs.
    cd build-windows && ctest --output-on-failure -j "$1" --repeat until-pass:2
  ' _ "$jobs"
}
in_background windows-tests windows_tests

# The sanitizer build is clang's, as libFuzzer needs; a folder left by an
# older gcc sanitizer build is made anew. -O0 (the engine -O1, for the fuzz
# sessions: CMakeLists.txt) and line tables only: what the sanitizers'
# reports need, and half the compile time of -O1.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^QUELVO_FUZZ:BOOL=ON' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -gline-tables-only" -DQUELVO_SANITIZE=ON -DQUELVO_FUZZ=ON
cmake --build build-asan -j "$jobs"
mark "sanitizer build done"
# Beside the Windows tests still running: the window tests among them run
# one at a time and mostly wait for the window.
# Its failure waits for the Windows tests' end, so that both are reported.
sanitizer_status=0
(cd build-asan && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs") || sanitizer_status=$?
mark "sanitizer tests done"
if ((sanitizer_status != 0)); then
  echo "=== the sanitizer suite failed (exit status $sanitizer_status) ===" >&2
fi
finish windows-tests || exit
exit "$sanitizer_status"
