#!/usr/bin/env bash
# Installs the Debian packages that Quelvo needs, when any is missing; safe to
# run again (it does nothing then).
#   install-deps.sh          what building and testing need (both systems)
#   install-deps.sh run      what building the Linux tool and showing its window need
#   install-deps.sh windows  what cross-building the Windows programs needs
#   install-deps.sh bench    what the benchmarks and their reports need
set -euo pipefail

common=(cmake ninja-build pkg-config libcli11-dev nlohmann-json3-dev)
linux=(
  g++ libicu-dev libgtest-dev libgmock-dev qt6-base-dev
  fonts-arphic-ukai fonts-wqy-microhei
)
display=(xvfb xauth imagemagick openbox)
windows=(g++-mingw-w64-x86-64-posix googletest locales)
bench=(libbenchmark-dev hyperfine time python3 python3-matplotlib)
testing=(
  strace clang libclang-rt-14-dev acl
  wine wine64 fonts-wine xdotool xclip
)

case "${1:-}" in
  run) packages=("${common[@]}" "${linux[@]}" "${display[@]}") ;;
  windows) packages=("${common[@]}" "${windows[@]}") ;;
  bench) packages=("${common[@]}" "${linux[@]}" "${bench[@]}") ;;
  *) packages=("${common[@]}" "${linux[@]}" "${display[@]}" "${windows[@]}" "${testing[@]}") ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
