#!/usr/bin/env bash
# Installs what building and running the two programs needs (scripts/install-deps.sh run),
# builds just them, and then, without arguments on a machine with a display, opens the
# desktop program verifax; otherwise runs verifax-cli with the given arguments, in the
# folder it was called from. Installing and building write to stderr alone: stdout is the
# program's (`scripts/run.sh --report - FOLDER` prints the JSON report and nothing else).
#
# Environment:
#   BUILD_DIR   build folder (default build, inside the checkout). One that scripts/test.sh
#               or scripts/build.sh configured is used as it is, tests and all, so nothing
#               is rebuilt that need not be; a new one is configured in release mode
#               without the tests and the installed-only files (manual pages, icons).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
[[ $build == /* ]] || build=$root/$build

{
  "$root/scripts/install-deps.sh" run
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DVERIFAX_DESKTOP_FILES=OFF
  fi
  targets=(verifax-cli)
  grep -q '^VERIFAX_BUILD_GUI:BOOL=ON$' "$build/CMakeCache.txt" && targets+=(verifax)
  cmake --build "$build" --parallel --target "${targets[@]}"
} >&2

if [[ $# -eq 0 && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  exec "$build/src/app/verifax"
fi
exec "$build/src/cli/verifax-cli" "$@"
