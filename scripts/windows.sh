#!/usr/bin/env bash
# Builds Verifax for Windows x64 with MinGW-w64 (Qt built for Windows once, into a cache),
# runs every Windows test under Wine, makes the installer and the .zip in dist/ with CPack,
# and checks the installer under Wine: silent install, a repair by the installed
# verifax-cli.exe, the installed desktop program started and closed, silent uninstall.
# Exits non-zero when anything fails.
#
# Environment:
#   WIN_BUILD_DIR   build folder (default build-win)
#   VERIFAX_CACHE   cache folder for Qt and the Wine prefix (default ~/.cache/verifax)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${WIN_BUILD_DIR:-build-win}

scripts/install-windows-deps.sh
QT_WIN=$(scripts/build-qt-windows.sh | tail -n 1)
export QT_WIN
# Debian's libxml2 source, compiled into the programs (the schema check's parser).
libxml2_src=$(scripts/libxml2-source.sh | tail -n 1)
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
wine_ready

echo "windows: building in $build (Qt from $QT_WIN)"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$QT_WIN/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=Release -DVERIFAX_BUILD_GUI=ON -DVERIFAX_GTEST_SOURCE=/usr/src/googletest \
  -DVERIFAX_LIBXML2_SOURCE="$libxml2_src" \
  >/dev/null
cmake --build "$build" --parallel

echo "windows: tests under Wine"
# One wineserver and one desktop for the whole test run, in the display the tests use,
# ended again however the run ends (scripts/wine-session.sh).
# A test that fails is run once more (and named below): in about one run in five, one
# test program of some 700 died under Wine as it started, before printing anything, a
# different one each time. A test that fails twice fails the run; a hang still hits the
# timeout.
xvfb-run -a -s "-screen 0 1280x1024x24" scripts/wine-session.sh \
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300 \
  --repeat until-pass:2 |
  tee "$build/ctest.log"
tests=$(sed -nE 's/.* tests passed, 0 tests failed out of ([0-9]+)$/\1/p' "$build/ctest.log")
# (CTest marks a failure and a skip alike with "***"; a skip is not run again.)
retried=$(grep -E 'Test +#[0-9]+: .*\*\*\*' "$build/ctest.log" | grep -v '\*\*\*Skipped' |
  sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/' | sort -u || true)
if [[ -n $retried ]]; then
  echo "windows: passed on a second attempt (the first failed):" >&2
  printf '  %s\n' $retried >&2
fi

echo "windows: installer and .zip"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -f dist/verifax-"$version"-win64*
(cd "$build" && cpack >/dev/null)
setup=dist/verifax-$version-win64-setup.exe
zip=dist/verifax-$version-win64.zip
[[ -f $setup && -f $zip ]] || { echo "windows: CPack made no $setup or $zip" >&2; exit 1; }

scripts/check-windows-installer.sh "$setup" "$zip"
ls -l "$setup" "$zip"
# The installer check counts as one test beside CTest's.
echo "windows: $((${tests:-0} + 1)) passed, 0 failed"
