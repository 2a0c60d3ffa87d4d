#!/usr/bin/env bash
# Builds the Debian package of Verifax: installs what is missing, builds in release mode
# with Debian's hardening flags in PACKAGE_BUILD_DIR (default build-package), makes the
# package with CPack from the install rules, and leaves dist/verifax_<version>_amd64.deb.
# Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=${PACKAGE_BUILD_DIR:-build-package}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" --parallel
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$dir/CMakeCache.txt")
name=verifax_${version}_$(dpkg --print-architecture).deb
rm -f "$dir/$name"
(cd "$dir" && cpack -G DEB >/dev/null)
mkdir -p dist
mv "$dir/$name" dist/
echo "dist/$name"
