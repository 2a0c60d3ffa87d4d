#!/usr/bin/env bash
# Installs the Debian packages that the Windows cross-build, its tests under Wine and the
# installer need, skipping those already present, and makes Debian's source packages
# reachable (the Qt build for Windows starts from the qt6-base source package, its libxml2
# from the libxml2 one). Runs as root (CI) or through sudo.
set -euo pipefail

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

packages=(cmake ninja-build perl dpkg-dev
  # The cross compiler (POSIX threads: std::thread and std::mutex need them) and windres.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  # GoogleTest's sources, built into the Windows tests.
  googletest nlohmann-json3-dev
  # libxml2: its version is the one whose Debian source the Windows build compiles
  # (scripts/libxml2-source.sh).
  libxml2
  # Qt's own Portuguese texts, shipped beside the programs.
  qt6-translations-l10n
  # The host Qt tools (moc, uic, rcc) that the Qt build for Windows and Verifax use.
  qt6-base-dev qt6-base-dev-tools
  # Wine to run the Windows build, Xvfb for its windows, and the fonts a Windows user sees.
  wine wine64 xvfb xauth xdotool unzip fonts-wine
  # The installer.
  nsis)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# A deb-src entry for the archive that the machine's deb entries already name.
src_list=/etc/apt/sources.list.d/verifax-deb-src.sources
need_update=0
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  first=/etc/apt/sources.list.d/debian.sources
  if [[ -f $first ]]; then
    # The deb822 stanzas of the machine's own archive, as deb-src.
    sed -n '/^Types:/,/^$/p' "$first" | sed 's/^Types: deb$/Types: deb-src/' |
      $SUDO tee "$src_list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/verifax-deb-src.list >/dev/null
  fi
  need_update=1
fi

if ((${#missing[@]} || need_update)); then
  $SUDO apt-get update -qq
fi
if ((${#missing[@]})); then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
