#!/usr/bin/env bash
# Installs the Debian packages that building and testing Verifax needs, skipping those
# already present. Runs as root (CI) or through sudo.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev time util-linux
  # verifax-cli's JSON report.
  nlohmann-json3-dev
  # The schema check's XML parser; xmllint for the bench's side-by-side figure; the XSD 1.1
  # reference that the check's tests compare with on small files.
  libxml2-dev libxml2-utils python3-xmlschema
  # The desktop program: Qt 6 Widgets (with its platform plugins, offscreen for the tests)
  # and a font; Xvfb for tools/screenshots.sh.
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core xvfb xauth
  # The sanitised test build and the fuzz run: Clang with its sanitiser and libFuzzer
  # runtimes.
  clang libclang-rt-14-dev
  # Installing: Qt's own Portuguese texts; the manual pages (scdoc) and the menu icons
  # (rsvg-convert) built from their sources; the desktop's own checkers for what is
  # installed (desktop-file-validate, appstreamcli, man); and for the package test, lintian
  # and what starts the installed program from its menu entry and presses its keys.
  qt6-translations-l10n scdoc librsvg2-bin desktop-file-utils appstream man-db
  lintian dex xdotool)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
