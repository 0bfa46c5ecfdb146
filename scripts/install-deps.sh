#!/usr/bin/env bash
# Installs the Debian packages that Quelvo needs, when any is missing; safe to
# run again (it does nothing then).
#   install-deps.sh          what building and testing need (both systems)
#   install-deps.sh run      what building the Linux tool and showing its window need
#   install-deps.sh windows  what cross-building the Windows programs needs
#   install-deps.sh bench    what the benchmarks and their reports need
set -euo pipefail

common=(cmake ninja-build pkg-config nlohmann-json3-dev)
linux=(
  g++ libicu-dev libgtest-dev libgmock-dev qt6-base-dev
  libxlsxwriter-dev libminizip-dev libexpat1-dev zlib1g-dev
  fonts-arphic-ukai fonts-wqy-microhei
)
display=(xvfb xauth imagemagick openbox)
# dpkg-dev unpacks the Debian sources of the libraries that the Windows build
# cross-builds (scripts/windows-libraries.sh).
windows=(g++-mingw-w64-x86-64-posix googletest locales libz-mingw-w64-dev dpkg-dev)
bench=(libbenchmark-dev hyperfine time python3 python3-matplotlib)
testing=(
  strace clang libclang-rt-14-dev acl
  wine wine64 fonts-wine xdotool xclip
)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# The Windows build fetches Debian's sources of its libraries: the lists of
# source packages of the same archives as the binary ones, added once beside
# Debian's own (deb822 debian.sources and sources.list alike).
source_lists() {
  apt-cache showsrc --only-source libxlsxwriter 2>/dev/null | grep -q '^Package:' && return
  local added=/etc/apt/sources.list.d/quelvo-sources.sources
  if [ ! -f "$added" ]; then
    echo "Adding the lists of Debian's source packages: $added"
    {
      if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources
        echo
      fi
      if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)$/\1/p' /etc/apt/sources.list | while read -r uri suite components; do
          printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n' "$uri" "$suite" "$components"
        done
      fi
    } | "${as_root[@]}" tee "$added" >/dev/null
  fi
  "${as_root[@]}" apt-get update
}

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
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

case "${1:-}" in
  run | bench) ;;
  *) source_lists ;;
esac
