#!/usr/bin/env bash
# Installs the Debian packages that Verifax needs, skipping those already present. Runs as
# root (CI) or through sudo; apt-get's output goes to stderr.
#
#   scripts/install-deps.sh             everything: building, running, testing, packaging
#   scripts/install-deps.sh run         only what building and running the two programs
#                                       needs (scripts/run.sh)
#   scripts/install-deps.sh --list [run]  prints those packages, one a line; installs nothing
set -euo pipefail

# Building and running the two programs.
run_packages=(build-essential cmake ninja-build pkg-config
  # verifax-cli's JSON report.
  nlohmann-json3-dev
  # The schema check's XML parser.
  libxml2-dev
  # The desktop program: Qt 6 Widgets with its platform plugins, Qt's own Portuguese texts,
  # and a font.
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core)

# Testing, measuring and packaging, on top of those.
test_packages=(libgtest-dev libgmock-dev time util-linux
  # xmllint for the bench's side-by-side figure; the XSD 1.1 reference that the schema
  # check's tests compare with on small files.
  libxml2-utils python3-xmlschema
  # Qt's offscreen platform plugin comes with qt6-qpa-plugins; Xvfb for tools/screenshots.sh
  # and the package test.
  xvfb xauth
  # The sanitised test build and the fuzz run: Clang with its sanitiser and libFuzzer
  # runtimes.
  clang libclang-rt-14-dev
  # Installing: the manual pages (scdoc) and the menu icons (rsvg-convert) built from their
  # sources; the desktop's own checkers for what is installed (desktop-file-validate,
  # appstreamcli, man); and for the package test, lintian and what starts the installed
  # program from its menu entry and presses its keys.
  scdoc librsvg2-bin desktop-file-utils appstream man-db
  lintian dex xdotool)

list=0
if [[ ${1:-} == --list ]]; then
  list=1
  shift
fi
case ${1:-} in
  run) packages=("${run_packages[@]}") ;;
  "") packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [--list] [run]" >&2
    exit 64
    ;;
esac

if ((list)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  {
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  } >&2
fi
