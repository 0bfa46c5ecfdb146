#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quelvo need,
# when any of them is missing. Safe to run again: it does nothing then.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libicu-dev libgtest-dev libgmock-dev
)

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
