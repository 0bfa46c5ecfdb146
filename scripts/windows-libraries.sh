#!/usr/bin/env bash
# Cross-builds for the Windows programs the libraries that Debian packages
# for Linux only: expat (XML), minizip (zip) and libxlsxwriter (workbooks).
# Each comes from its Debian source package (`apt-get source`, which applies
# Debian's own patches), is built static with mingw-w64 and installed into
# PREFIX; zlib is Debian's own mingw-w64 package. Sources and builds are kept
# in FOLDER, so that a second run only checks the version it built:
#   windows-libraries.sh FOLDER     (PREFIX is FOLDER/prefix)
# The source lists must be known to apt (scripts/install-deps.sh windows).
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
folder=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$folder/prefix
toolchain=$project/cmake/mingw-w64-x86_64.cmake
mkdir -p "$folder/src" "$folder/build" "$prefix/include"

# FindMINIZIP of libxlsxwriter reads zlib's version beside minizip's headers,
# where Debian's own packages put both.
for header in zlib.h zconf.h; do
  ln -sf "/usr/x86_64-w64-mingw32/include/$header" "$prefix/include/$header"
done

# Prints the folder of the unpacked source of package, fetching it when it is
# not there yet: the newest version the lists offer that can be fetched (a
# mirror may not hold every version its lists name; one that could not be
# fetched is not tried again while this folder is kept).
source_of() {
  local package=$1 version tried=()
  for version in $(apt-cache showsrc --only-source "$package" | sed -n 's/^Version: //p' | sort -urV); do
    local into=$folder/src/$package/$version
    [ -f "$into/.not-fetched" ] && { tried+=("$version"); continue; }
    if [ ! -f "$into/.unpacked" ]; then
      rm -rf "$into" && mkdir -p "$into"
      if ! (cd "$into" && apt-get source --only-source "$package=$version" >&2); then
        rm -rf "$into" && mkdir -p "$into" && touch "$into/.not-fetched"
        tried+=("$version")
        continue
      fi
      touch "$into/.unpacked"
    fi
    find "$into" -mindepth 1 -maxdepth 1 -type d -name "$package-*" -print -quit
    return
  done
  echo "windows-libraries.sh: no source of $package could be fetched (tried: ${tried[*]:-no version listed});" \
       "run scripts/install-deps.sh windows, which adds Debian's source lists" >&2
  return 1
}

version_of() { basename "$(dirname "$1")"; }

# Whether this version of a library is still to be built.
needed() { [ ! -f "$prefix/.built-$1-$2" ]; }

configure() {
  local name=$1 source=$2
  shift 2
  echo "Cross-building $name from its Debian source" >&2
  rm -rf "$folder/build/$name"
  cmake -S "$source" -B "$folder/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DQUELVO_WINDOWS_LIBRARIES="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
}

build_and_install() {
  cmake --build "$folder/build/$1" -j "$(nproc)" >/dev/null
  cmake --install "$folder/build/$1" >/dev/null
  touch "$prefix/.built-$1-$2"
}

expat=$(source_of expat)
if needed expat "$(version_of "$expat")"; then
  configure expat "$expat/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
  # Debian builds expat with autotools, whose header defines XML_DTD as 1,
  # and its security patches test `XML_DTD == 1`; CMake's header defines it
  # empty.
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$folder/build/expat/expat_config.h"
  build_and_install expat "$(version_of "$expat")"
fi

minizip=$(source_of minizip)
if needed minizip "$(version_of "$minizip")"; then
  configure minizip "$project/cmake/minizip" -DMINIZIP_SOURCE="$minizip"
  build_and_install minizip "$(version_of "$minizip")"
fi

# As Debian builds it (with the system's minizip), less the MD5 of images,
# which a listing has none of and which would need OpenSSL.
xlsxwriter=$(source_of libxlsxwriter)
if needed libxlsxwriter "$(version_of "$xlsxwriter")"; then
  configure libxlsxwriter "$xlsxwriter" -DUSE_SYSTEM_MINIZIP=ON -DUSE_NO_MD5=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  build_and_install libxlsxwriter "$(version_of "$xlsxwriter")"
fi
