#!/usr/bin/env bash
# Builds Qt (Core, Gui, Widgets, Test) for Windows x64 with MinGW-w64 from Debian's qt6-base
# source package, once, into a cache folder outside the checkout, and prints the folder
# it is installed in as the last line of its output. A build with the same Qt version and
# the same switches is reused; so is an archive of one (see below); an interrupted build
# resumes where it stopped.
#
# Environment:
#   VERIFAX_CACHE   cache folder (default ${XDG_CACHE_HOME:-~/.cache}/verifax)
#   QT_BUILD_JOBS   parallel build jobs (default: number of CPUs)
#   VERIFAX_QT_ARCHIVES  folder of archives of earlier builds (default ../shared/cache)
# Needs scripts/install-windows-deps.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
toolchain=$root/cmake/mingw-w64-x86_64.cmake

cache=${VERIFAX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/verifax}
mkdir -p "$cache"

# The host Qt (moc, rcc, uic and its CMake files) must be the same version as the one built.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
upstream=${version%%-*}
upstream=${upstream#*:}
upstream=${upstream%%+*}

switches=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  # No OpenGL: switching off FEATURE_opengl alone breaks the Windows platform plugin.
  -DINPUT_opengl=no -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF
  # Debian's source lacks the header that the tablet support needs.
  -DFEATURE_tabletevent=OFF
  # The modules that Verifax does not use.
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF
  # The copies of these libraries that come with Qt, in place of system ones.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
)
key=$( { echo "$version"; printf '%s\n' "${switches[@]}"; cat "$toolchain"; } |
  sha256sum | cut -c1-12)
prefix=$cache/qt-$upstream-win64-$key

if [[ -f $prefix/.verifax-complete ]]; then
  echo "build-qt-windows: Qt for Windows already in $prefix" >&2
  echo "$prefix"
  exit 0
fi

# A build made earlier by this script on another machine, kept as an archive named after
# its key (VERIFAX_QT_ARCHIVES, default ../shared/cache beside the checkout): restored when
# the key is the same, since the same key means the same Debian source, switches and
# toolchain file.
archives=${VERIFAX_QT_ARCHIVES:-$root/../shared/cache}
archive=$archives/qt-$upstream-win64-$key.tar.xz
if [[ -f $archive ]]; then
  echo "build-qt-windows: restoring Qt for Windows from $archive (key $key)" >&2
  rm -rf "$prefix" "$prefix.partial"
  mkdir -p "$prefix.partial"
  if tar -xJf "$archive" -C "$prefix.partial" && [[ -f $prefix.partial/qt-$upstream-win64-$key/.verifax-complete ]]; then
    mv "$prefix.partial/qt-$upstream-win64-$key" "$prefix"
    rm -rf "$prefix.partial"
    echo "$prefix"
    exit 0
  fi
  rm -rf "$prefix.partial"
  echo "build-qt-windows: $archive could not be restored; building from source" >&2
else
  echo "build-qt-windows: no archive for key $key in $archives; building Qt from source" >&2
fi

src=$cache/src/qt6-base-$version
if [[ ! -f $src/.verifax-unpacked ]]; then
  rm -rf "$cache/src"
  mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get source -qq "qt6-base=$version" >/dev/null)
  unpacked=$(find "$cache/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base*' | head -n 1)
  [[ -n $unpacked ]] || { echo "build-qt-windows: apt-get source qt6-base unpacked nothing" >&2; exit 1; }
  [[ $unpacked == "$src" ]] || mv "$unpacked" "$src"
  touch "$src/.verifax-unpacked"
fi

build=$cache/build-qt-$upstream-win64-$key
if [[ ! -f $build/build.ninja ]]; then
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${switches[@]}" >"$cache/qt-configure.log" 2>&1 ||
    { tail -n 40 "$cache/qt-configure.log" >&2; exit 1; }
fi
echo "build-qt-windows: building Qt $upstream for Windows in $build (once; about half an hour)" >&2
cmake --build "$build" --parallel "${QT_BUILD_JOBS:-$(nproc)}" >"$cache/qt-build.log" 2>&1 ||
  { tail -n 40 "$cache/qt-build.log" >&2; exit 1; }
rm -rf "$prefix"
cmake --install "$build" >"$cache/qt-install.log" 2>&1 ||
  { tail -n 40 "$cache/qt-install.log" >&2; exit 1; }
touch "$prefix/.verifax-complete"
rm -rf "$build" "$src" "$cache/src"
echo "$prefix"
