#!/usr/bin/env bash
# Installs the Debian packages that Quelvo needs, when any is missing; safe to
# run again (it does nothing then).
#   install-deps.sh        what building and testing need
#   install-deps.sh run    that, and what showing the window without a display needs
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libicu-dev libgtest-dev libgmock-dev
  qt6-base-dev libcli11-dev nlohmann-json3-dev
  fonts-arphic-ukai fonts-wqy-microhei
  strace clang libclang-rt-14-dev libbenchmark-dev acl
)
if [ "${1:-}" = run ]; then
  packages+=(xvfb xauth imagemagick openbox)
fi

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
