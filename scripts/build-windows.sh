#!/usr/bin/env bash
# Cross-builds the Windows programs (64-bit) into build-windows/, Release:
# build-windows/bin/quelvo.exe (the window) and quelvo-cli.exe, statically
# linked (nothing to install beside them but the optional Skin.dll), and the
# package build-windows/Quelvo-<version>-windows-x64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
# The workbook's libraries, which Debian packages for Linux only, from
# Debian's sources (once; kept in build-windows/libraries).
bash scripts/windows-libraries.sh build-windows/libraries

cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUELVO_WINDOWS_LIBRARIES="$PWD/build-windows/libraries/prefix" "$@"
cmake --build build-windows -j "$(nproc)"
echo "Built: $PWD/build-windows/bin/quelvo.exe, $PWD/build-windows/bin/quelvo-cli.exe"
ls "$PWD"/build-windows/Quelvo-*-windows-x64.zip
