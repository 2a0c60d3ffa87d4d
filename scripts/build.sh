#!/usr/bin/env bash
# Configures and builds Verifax with its tests in build/ (Release by default;
# BUILD_TYPE=Debug to change; BUILD_DIR for another folder). Further arguments go to cmake's
# configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Tests and installed files on, also in a folder that scripts/run.sh configured without them.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DBUILD_TESTING=ON -DVERIFAX_DESKTOP_FILES=ON "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel
