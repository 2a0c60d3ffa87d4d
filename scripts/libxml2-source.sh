#!/usr/bin/env bash
# Unpacks Debian's libxml2 source package (Debian's patches applied) of the libxml2 version
# installed here, once, into a cache folder outside the checkout, and prints that folder as
# the last line of its output. The Windows cross-build compiles it into the programs
# (-DVERIFAX_LIBXML2_SOURCE, see cmake/libxml2.cmake), as it does GoogleTest from Debian's
# googletest package.
#
# When the archive no longer holds the installed version, the newest source it holds is
# taken instead, and stderr says so.
#
# Environment:
#   VERIFAX_CACHE   cache folder (default ${XDG_CACHE_HOME:-~/.cache}/verifax)
# Needs scripts/install-windows-deps.sh first (libxml2, dpkg-dev and the deb-src entry).
set -euo pipefail

cache=${VERIFAX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/verifax}
mkdir -p "$cache"

version=$(dpkg-query -W -f='${Version}' libxml2 2>/dev/null) ||
  { echo "libxml2-source: libxml2 is not installed (scripts/install-windows-deps.sh)" >&2; exit 1; }
src=$cache/libxml2-${version//:/_}
if [[ -f $src/.verifax-unpacked ]]; then
  echo "libxml2-source: Debian's libxml2 $version source already in $src" >&2
  echo "$src"
  exit 0
fi

# Fetched and unpacked beside the cache's other entries, then moved into place in one
# step, so that builds running at the same time never see half a tree.
work=$(mktemp -d "$cache/libxml2-fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "libxml2-source: fetching Debian's libxml2 $version source into $src" >&2
if ! (cd "$work" && apt-get source -qq "libxml2=$version" >/dev/null); then
  echo "libxml2-source: the archive has no libxml2 $version source; taking its newest" >&2
  rm -rf "${work:?}"/*
  (cd "$work" && apt-get source -qq libxml2 >/dev/null) ||
    { echo "libxml2-source: apt-get source libxml2 failed (is there a deb-src entry?)" >&2; exit 1; }
fi
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libxml2*' | head -n 1)
[[ -n $unpacked && -f $unpacked/CMakeLists.txt ]] ||
  { echo "libxml2-source: apt-get source libxml2 unpacked no CMake source tree" >&2; exit 1; }
touch "$unpacked/.verifax-unpacked"
# -T: when another build has just put its tree there, this one is left and removed.
mv -T "$unpacked" "$src" 2>/dev/null || [[ -f $src/.verifax-unpacked ]] ||
  { echo "libxml2-source: could not move the source to $src" >&2; exit 1; }
echo "$src"
